/*
 * Models one dashboard project and keeps it in step with three files. The project list is read
 * from XML or from the older line format and written back as XML. The build file is read again for
 * name and log folder when its modification time changes. The last record of the history file
 * gives the state, build number, duration and last build time, and it is read again only when the
 * file's nanosecond modification time moves. The project also remembers the time-trigger
 * occurrence it last started a build for, and notices when a running build ends.
 */
#include "DashboardProject.h"

#include "BuildHistory.h"
#include "FileStamp.h"
#include "BuildRecordFile.h"
#include "KDateTimeText.h"
#include "KLog.h"
#include "ProjectVariables.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"

#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QXmlStreamWriter>

#include <sys/stat.h>

namespace {

// The smallest qint64 stands for "no file". m_historyModified starts at the same value, so a
// history that never existed shows no change.
const qint64 NoTime = std::numeric_limits<qint64>::min();

// A file's modification time in nanoseconds from one stat; NoTime when the
// file is missing, so that a missing file equals one never seen. A history
// file can change twice within a millisecond.
qint64 modificationTime(const QString& path)
{
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return NoTime;
    // Seconds and nanoseconds are combined into one comparable number: 12 s and 500 ns give
    // 12000000500.
    return qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

bool isFolder(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isStorable(char16_t c)
{
    // Keeps what XML 1.0 allows in one UTF-16 unit: tab, line feed, carriage return and everything
    // from 0x20 up, except the noncharacters U+FFFE and U+FFFF. Surrogates are handled by the
    // caller.
    return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0xfffe && c != 0xffff;
}

// The text without the characters XML cannot hold: the list is saved as XML,
// and one of them would make the saved file unreadable.
QString storableText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is copied whole. A lone high or low surrogate is dropped because it
        // stands for no character.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result += c;
            result += text.at(++i);
        } else if (!c.isSurrogate() && isStorable(c.unicode())) {
            result += c;
        }
    }
    return result;
}

const QString EnableText = QStringLiteral("Enable");
const QString DisableText = QStringLiteral("Disable");

void writeParameter(QXmlStreamWriter& writer, const QString& name, const QString& value)
{
    writer.writeStartElement(QStringLiteral("Parameter"));
    writer.writeAttribute(QStringLiteral("Name"), name);
    writer.writeAttribute(QStringLiteral("Value"), storableText(value));
    writer.writeEndElement();
}

// Reads the triggers of a "triggers" element; false when one was skipped.
bool readTriggers(const QDomElement& element, TriggerList& triggers)
{
    bool complete = true;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const XPtr<TriggerItem> trigger = createTriggerItem(child);
        // A trigger that createTriggerItem cannot make, or whose XML does not read, is left out
        // and marks the list incomplete.
        if (trigger && trigger->readXml(child))
            triggers.append(trigger);
        else
            complete = false;
    }
    return complete;
}

} // namespace

DashboardProject::DashboardProject() = default;
DashboardProject::~DashboardProject() = default;

void DashboardProject::setLastBuildDTime(const QString& text)
{
    if (text == m_lastBuildDTime)
        return;
    m_lastBuildDTime = text;
    m_lastBuildTime = KDateTimeText::fromText(text);
}

QString DashboardProject::buildStartTime() const
{
    // While a build runs, m_lastBuildDTime still holds the previous finished build, because
    // readLastRecord leaves that text alone for a running record.
    return m_state == StateRunning ? m_lastRecordStartTime : m_lastBuildDTime;
}

QString DashboardProject::stateText(int state)
{
    switch (state) {
    case StateSuccess: return tr("Success");
    case StateFail: return tr("Fail");
    case StateRunning: return tr("Running");
    case StateInactive: return tr("Inactive");
    default: return tr("Unknown");
    }
}

bool DashboardProject::readXml(const QDomElement& element)
{
    if (element.tagName() != QLatin1String("project"))
        return false;
    // Only the triggers are cleared, so a project element without a triggers child ends with none,
    // while the other fields keep whatever they held before.
    m_triggers.clear();
    m_editTriggers.clear();
    bool complete = true;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        if (child.tagName() == QLatin1String("Parameter")) {
            const QString name = child.attribute(QStringLiteral("Name"));
            const QString value = storableText(child.attribute(QStringLiteral("Value")));
            // "enabled" turns false only for the exact text Disable; any other value enables the
            // project.
            if (name == QLatin1String("projectName"))
                m_projectName = value;
            else if (name == QLatin1String("buildFile"))
                m_buildFile = value;
            else if (name == QLatin1String("LogDir"))
                m_logDir = value;
            else if (name == QLatin1String("lastBuildDTime"))
                setLastBuildDTime(value);
            else if (name == QLatin1String("enabled"))
                m_enabled = value != DisableText;
            else if (name == QLatin1String("buildFileModifiedDT"))
                m_buildFileModifiedDT = KDateTimeText::fromText(value);
            else
                complete = false;
        } else if (child.tagName() == QLatin1String("triggers")) {
            // readTriggers is called first so that its triggers are still read when complete is
            // already false.
            complete = readTriggers(child, m_triggers) && complete;
            m_editTriggers = m_triggers;
        } else {
            complete = false;
        }
    }
    // The history path depends on the log folder and name just read, so the history is read last.
    // Its last record replaces the saved lastBuildDTime unless the file does not read or the
    // record is a running build.
    updateFromHistory();
    return complete;
}

void DashboardProject::writeXml(QXmlStreamWriter& writer) const
{
    writer.writeStartElement(QStringLiteral("project"));
    writeParameter(writer, QStringLiteral("projectName"), m_projectName);
    writeParameter(writer, QStringLiteral("buildFile"), m_buildFile);
    writeParameter(writer, QStringLiteral("buildFileModifiedDT"), m_buildFileModifiedDT.toString(Qt::ISODateWithMs));
    writeParameter(writer, QStringLiteral("LogDir"), m_logDir);
    writeParameter(writer, QStringLiteral("lastBuildDTime"), m_lastBuildDTime);
    writeParameter(writer, QStringLiteral("enabled"), m_enabled ? EnableText : DisableText);
    writer.writeStartElement(QStringLiteral("triggers"));
    for (const XPtr<TriggerItem>& trigger : m_triggers) {
        if (trigger)
            trigger->writeXml(&writer);
    }
    writer.writeEndElement();
    writer.writeEndElement();
}

bool DashboardProject::readListLine(const QString& line)
{
    QString rest = storableText(line);
    bool complete = rest.size() == line.size();
    const auto nextField = [&rest, &complete]() {
        // Each field must still have a separator ahead of it in the text, or the line counts as
        // incomplete.
        complete = complete && rest.contains(BuildRecordFile::Separator);
        return BuildRecordFile::takeField(rest);
    };
    m_projectName = nextField();
    m_buildFile = nextField();
    m_logDir = nextField();
    const QString daysText = nextField();
    const QString timeText = nextField();
    setLastBuildDTime(nextField());
    const QString enabledText = nextField();
    m_enabled = enabledText != DisableText;

    bool isNumber = false;
    // A days field that is no decimal number still builds the trigger with toInt's 0, but the line
    // then reads as false. Text left after the seventh field also makes it false.
    const int everyNDays = daysText.toInt(&isNumber, 10);
    m_triggers = {XPtr<TriggerItem>(new TimeTriggerItem(everyNDays, timeText))};
    m_editTriggers = m_triggers;
    updateFromHistory();
    return complete && rest.isEmpty() && isNumber
        && (enabledText == EnableText || enabledText == DisableText);
}

QString DashboardProject::historyFilePath() const
{
    // A log folder that is not an existing folder gives no path. readLastRecord turns that into
    // Inactive.
    if (m_logDir.isEmpty() || !isFolder(m_logDir))
        return QString();
    // Every tick asks: the path is made once for a folder and name. A
    // relative folder depends on the working folder, so it is made each time.
    if (m_historyPath.isEmpty() || m_historyPathFolder != m_logDir || m_historyPathName != m_projectName
        || QDir::isRelativePath(m_logDir)) {
        m_historyPath = BuildRecordFile::historyFileInFolder(m_logDir, m_projectName);
        m_historyPathFolder = m_logDir;
        m_historyPathName = m_projectName;
    }
    return m_historyPath;
}

void DashboardProject::updateFromHistory()
{
    const QString path = historyFilePath();
    updateFromHistory(path, modificationTime(path));
}

void DashboardProject::updateFromHistory(const QString& path, qint64 modified)
{
    // Starts from the current text because readLastRecord leaves it untouched for a running build
    // or an unreadable file. setLastBuildDTime then parses again only if the text changed.
    QString lastBuild = m_lastBuildDTime;
    m_state = BuildHistory::readLastRecord(path, lastBuild, m_buildNumber, m_buildDuration, &m_lastRecordStartTime);
    setLastBuildDTime(lastBuild);
    // The time seen before reading: a build that writes meanwhile changes
    // the file again, and the next check reads it again.
    m_historyModified = modified;
}

bool DashboardProject::refreshFromHistory()
{
    const QString path = historyFilePath();
    const qint64 modified = modificationTime(path);
    // Equal times, NoTime included, skip the read: a history that is still missing is not read
    // again until it appears.
    if (modified == m_historyModified)
        return false;
    updateFromHistory(path, modified);
    return true;
}

bool DashboardProject::refreshFromBuildFile()
{
    return refreshFromBuildFile(FileStamp::of(m_buildFile));
}

bool DashboardProject::refreshFromBuildFile(const FileStamp& stamp)
{
    // Nothing is read when the file's existence agrees with having a valid stored time and, for an
    // existing file, the milliseconds match. For example, a stored invalid time with a file that
    // now exists differs, and the file is read.
    if (stamp.exists() == m_buildFileModifiedDT.isValid()
        && (!stamp.exists() || stamp.modifiedMSecs() == m_buildFileModifiedDT.toMSecsSinceEpoch()))
        return false;
    QString name = m_projectName;
    QString folder = m_logDir;
    // On failure neither the name, the folder nor the stored time changes, so the next call sees
    // the same difference and tries again. m_buildFileFailing limits the log line to the first
    // failure in a row.
    if (!readProjectVariables(m_buildFile, name, folder)) {
        if (!m_buildFileFailing)
            KLog(KLogProblem, "Project %s: cannot read the build file %s; its name and log folder stay as they are",
                 qUtf8Printable(m_projectName), qUtf8Printable(m_buildFile));
        m_buildFileFailing = true;
        return false;
    }
    m_buildFileFailing = false;
    if (name != m_projectName)
        m_projectName = name;
    if (folder != m_logDir)
        m_logDir = folder;
    m_buildFileModifiedDT = QDateTime::fromMSecsSinceEpoch(stamp.modifiedMSecs());
    return true;
}

namespace {
TriggerItem::Occurrence withMidnightForNull(const TriggerItem::Occurrence& occurrence)
{
    // A null time stands for midnight: (day, null) and (day, 00:00) compare equal.
    return occurrence.time().isNull() ? TriggerItem::Occurrence(occurrence.date(), QTime(0, 0)) : occurrence;
}
} // namespace

bool DashboardProject::hasStartedFor(const TriggerItem::Occurrence& occurrence) const
{
    return m_started.isValid() && m_started == withMidnightForNull(occurrence);
}

void DashboardProject::rememberStartFor(const TriggerItem::Occurrence& occurrence)
{
    m_started = withMidnightForNull(occurrence);
}

bool DashboardProject::noteBuildRunning(bool running)
{
    // Only true after true reports an end. False after false, or a first call with false, returns
    // false.
    const bool ended = m_buildWasRunning && !running;
    m_buildWasRunning = running;
    return ended;
}

bool DashboardProject::takeBuildFileTimes()
{
    bool moved = false;
    for (const XPtr<TriggerItem>& trigger : std::as_const(m_triggers)) {
        // dynamic_cast skips triggers of other kinds; only file triggers that watch this project's
        // build file take its time.
        auto* fileTrigger = dynamic_cast<FileTriggerItem*>(&*trigger);
        // takeCurrentTime runs for each matching trigger even after one has moved, because it
        // stands before the ||.
        if (fileTrigger && fileTrigger->watches(m_buildFile))
            moved = fileTrigger->takeCurrentTime() || moved;
    }
    return moved;
}
