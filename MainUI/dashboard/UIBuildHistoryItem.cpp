/*
 * A history row copies the fields of one build record. Four of them are shown as column text, and
 * every column is painted with the colour of the record's status. The status text is turned into a
 * state number by BuildHistory::statusOf each time it is asked for. showBriefLog passes the
 * record's start and end to the runner, looking for a missing log file beside the history file
 * first.
 */
#include "UIBuildHistoryItem.h"

#include "Bramble.h"
#include "BuildHistory.h"
#include "BuildRecordFile.h"

#include <QBrush>
#include <QDir>
#include <QFileInfo>

namespace {

bool isFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

} // namespace

UIBuildHistoryItem::UIBuildHistoryItem(QTreeWidget* view, const BuildHistoryRecord& record,
                                       const QString& historyFile)
    : QTreeWidgetItem(view)
    , m_title(record.project)
    , m_buildNumber(record.label)
    , m_startTime(record.startTime)
    , m_briefLogFile(record.briefLogFile)
    , m_status(record.status)
    , m_briefLogStart(record.briefStart)
    , m_briefLogEnd(record.briefEnd)
    , m_buildDuration(record.duration)
    , m_historyFile(historyFile)
{
    setText(BuildNumberColumn, m_buildNumber);
    setText(StatusColumn, m_status);
    setText(StartTimeColumn, m_startTime);
    setText(DurationColumn, m_buildDuration);
    // One brush for all four columns, so the whole row carries the status colour.
    const QBrush background(statusColour(statusNumber()));
    for (int column = BuildNumberColumn; column <= DurationColumn; ++column)
        setBackground(column, background);
}

UIBuildHistoryItem::~UIBuildHistoryItem() = default;

int UIBuildHistoryItem::statusNumber() const
{
    return BuildHistory::statusOf(m_status);
}

QColor UIBuildHistoryItem::statusColour(int status)
{
    switch (status) {
    case StateSuccess: return QColor(0, 170, 0);
    case StateFail: return QColor(255, 85, 0);
    case StateRunning: return QColor(132, 177, 90);
    // Any status that is not success, fail or running, unknown included, is drawn almost white.
    default: return QColor(245, 245, 245);
    }
}

bool UIBuildHistoryItem::showBriefLog(Bramble* runner)
{
    // A record without a start has no range: the runner would read the
    // whole file, every build's steps.
    if (!runner || m_briefLogStart < 0)
        return false;
    if (!isFile(m_briefLogFile)) {
        const QString name = QFileInfo(m_briefLogFile).fileName();
        if (name.isEmpty())
            return false;
        // Keeps only the file name and looks for it in the history file's folder. A log recorded
        // as /old/logs/app.brief with history /new/logs/x.BuildHistory is looked for as
        // /new/logs/app.brief.
        const QString moved = QFileInfo(m_historyFile).absoluteDir().filePath(name);
        if (!isFile(moved))
            return false;
        m_briefLogFile = moved;
    }
    // A nonzero answer from readBriefLog counts as shown; the range is narrowed to int for that
    // call.
    return runner->readBriefLog(m_briefLogFile, int(m_briefLogStart), int(m_briefLogEnd)) != 0;
}
