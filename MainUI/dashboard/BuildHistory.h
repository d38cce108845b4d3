#pragma once

#include "TolvaneDashboardGlobal.h"

#include "BuildRecordFile.h"
#include "ProjectState.h"

#include <QList>
#include <QString>

// Builds of one status, counted over a project's history.
struct BuildCounts
{
    int success = 0;
    int fail = 0;
    int running = 0;
    int unknown = 0;
};

// A project's build history as the dashboard reads it: the records of its
// ".BuildHistory" file, which the running build writes meanwhile. Each read
// takes the file as it is at that moment. Lines of spaces only are records
// the runner moved to the end of the file; they are no builds. Nor are lines
// that are no whole record (cut short by a crash or a full disk): they are
// skipped, and traced once per file.
class TOLVANE_DASHBOARD_EXPORT BuildHistory
{
public:
    // "Success" 0, "Fail" 1, "Running" 2 (exact, case-sensitive), else 4.
    static int statusOf(const QString& status);

    // The project state from the last record of a history file, read from
    // the file's end: what reading it line by line would leave as the last
    // record (an empty last line gives Unknown with empty fields). Fills the
    // build number (field 2) and duration (field 8), and the last build time
    // (field 3) unless that build is still running; `startTime`, when given,
    // takes field 3 running or not. A file that cannot be read gives
    // Inactive and leaves the texts unchanged.
    static int readLastRecord(const QString& historyFile, QString& lastBuildTime,
                              QString& buildNumber, QString& duration, QString* startTime = nullptr);

    // Replaces the records with those of the file, in file order. False, with
    // no records, when the file cannot be read.
    bool readHistoryFile(const QString& historyFile);
    void clear();

    QString historyFile() const { return m_historyFile; }
    const QList<BuildHistoryRecord>& records() const { return m_records; }
    bool isEmpty() const { return m_records.isEmpty(); }
    // Lines of the last read that are no whole record.
    int damagedLines() const { return m_damagedLines; }

    BuildCounts countBuilds() const;

private:
    QString m_historyFile;
    QList<BuildHistoryRecord> m_records;
    int m_damagedLines = 0;
};
