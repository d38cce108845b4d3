#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QColor>
#include <QString>
#include <QTreeWidgetItem>

class Bramble;
struct BuildHistoryRecord;

// One build of a project's history: a record of its ".BuildHistory" file,
// shown as number, status, start time and duration on the status colour.
class TOLVANE_DASHBOARD_EXPORT UIBuildHistoryItem : public QTreeWidgetItem
{
public:
    enum Column { BuildNumberColumn, StatusColumn, StartTimeColumn, DurationColumn };

    UIBuildHistoryItem(QTreeWidget* view, const BuildHistoryRecord& record, const QString& historyFile);
    ~UIBuildHistoryItem() override;

    QString title() const { return m_title; }
    QString buildNumber() const { return m_buildNumber; }
    QString startTime() const { return m_startTime; }
    QString briefLogFile() const { return m_briefLogFile; }
    QString status() const { return m_status; }
    qint64 briefLogStart() const { return m_briefLogStart; }
    qint64 briefLogEnd() const { return m_briefLogEnd; }
    QString buildDuration() const { return m_buildDuration; }
    QString historyFile() const { return m_historyFile; }

    // The status as a project state number (Success, Fail, Running, Unknown).
    int statusNumber() const;
    static QColor statusColour(int status);

    // Shows this build's brief-log records in `runner`; true when it shows
    // some. A brief-log file that is gone is looked for beside the history
    // file (a log folder moved with its files); once found there, the row
    // keeps that path. Without a file or a range the runner is left as is.
    bool showBriefLog(Bramble* runner);

private:
    QString m_title;
    QString m_buildNumber;
    QString m_startTime;
    QString m_briefLogFile;
    QString m_status;
    qint64 m_briefLogStart = -1;
    qint64 m_briefLogEnd = -1;
    QString m_buildDuration;
    QString m_historyFile;
};
