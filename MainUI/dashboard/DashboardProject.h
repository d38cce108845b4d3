#pragma once

#include "TolvaneDashboardGlobal.h"

#include "ProjectState.h"
#include "TriggerItem.h"
#include "XPtr.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <limits>

class FileStamp;
class QDomElement;
class QXmlStreamWriter;

using TriggerList = QList<XPtr<TriggerItem>>;

// One dashboard project: a build file, its log folder, the schedule switch
// and the ordered triggers, as "projects.list" keeps them, plus what the
// project's history file says about its last build. The list view shows one
// row per project; the project itself knows nothing of widgets.
class TOLVANE_DASHBOARD_EXPORT DashboardProject
{
    Q_DECLARE_TR_FUNCTIONS(DashboardProject)
public:
    DashboardProject();
    ~DashboardProject();

    DashboardProject(const DashboardProject&) = delete;
    DashboardProject& operator=(const DashboardProject&) = delete;

    QString projectName() const { return m_projectName; }
    void setProjectName(const QString& name) { m_projectName = name; }
    QString buildFile() const { return m_buildFile; }
    void setBuildFile(const QString& path) { m_buildFile = path; }
    QString logDir() const { return m_logDir; }
    void setLogDir(const QString& folder) { m_logDir = folder; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // Start time of the last build that is not running: history field 3 as
    // the runner wrote it, and that text parsed (invalid when never built).
    QString lastBuildDTime() const { return m_lastBuildDTime; }
    QDateTime lastBuildTime() const { return m_lastBuildTime; }
    void setLastBuildDTime(const QString& text);
    // The start time that the details show: the running build's while one
    // runs (history field 3 of its record), else lastBuildDTime.
    QString buildStartTime() const;

    // The build file's modification time when it was last read, to the
    // millisecond, so that a restart does not find every build file changed.
    QDateTime buildFileModifiedDT() const { return m_buildFileModifiedDT; }
    void setBuildFileModifiedDT(const QDateTime& time) { m_buildFileModifiedDT = time; }

    const TriggerList& triggers() const { return m_triggers; }
    void setTriggers(const TriggerList& triggers) { m_triggers = triggers; }
    // The copy the settings pane edits.
    const TriggerList& editTriggers() const { return m_editTriggers; }
    void setEditTriggers(const TriggerList& triggers) { m_editTriggers = triggers; }

    // From the last history record.
    QString buildNumber() const { return m_buildNumber; }
    QString buildDuration() const { return m_buildDuration; }
    int state() const { return m_state; }
    void setState(int state) { m_state = state; }
    QString stateText() const { return stateText(m_state); }
    static QString stateText(int state);

    // Reads a "project" element of the list file. False when the element is
    // no "project" or held something this reader skipped (a foreign
    // parameter or trigger), which the next save would drop.
    bool readXml(const QDomElement& element);
    void writeXml(QXmlStreamWriter& writer) const;
    // Reads one line of the older list format: fields ending in "||" (name,
    // build file, log folder, days between builds, build time, last build
    // time, "Enable"/"Disable"), the schedule becoming one daily trigger.
    // False when the line does not have that form.
    bool readListLine(const QString& line);

    // "<log folder>/<project>.BuildHistory"; empty when the folder is missing.
    QString historyFilePath() const;
    // The history file's modification time as the last read of it saw it.
    qint64 historyModifiedSeen() const { return m_historyModified; }
    // Takes state, build number, duration and last build time from the last
    // history record, and remembers the history file's modification time.
    void updateFromHistory();
    // Reads the history again when its file changed since the last read
    // (a missing file never changes). True when it did.
    bool refreshFromHistory();

    // Reads name and log folder again when the build file changed since it
    // was last read. True when it did and was read: the list then needs a
    // save. A build file that does not load keeps everything, the time
    // included, so that the next call tries again; its failure is traced
    // once until it loads.
    bool refreshFromBuildFile();
    // The same, given the build file's stamp as just taken.
    bool refreshFromBuildFile(const FileStamp& stamp);

    // The time-trigger occurrence (a day and a build time) this project last
    // started its build for, so that the ticks inside the same trigger window
    // start no second build. Kept in memory only. A null build time stands
    // for midnight.
    bool hasStartedFor(const TriggerItem::Occurrence& occurrence) const;
    void rememberStartFor(const TriggerItem::Occurrence& occurrence);

    // Tells the project whether its build runs now. True once, when a build
    // seen running before has ended: its own build file's "FileModified"
    // triggers then take the file's time the runner left without firing.
    bool noteBuildRunning(bool running);
    // After a build: the "FileModified" triggers on the project's own build
    // file, which every run rewrites, take the file's present time without
    // firing. True when a remembered time moved (the list needs a save).
    bool takeBuildFileTimes();

private:
    void updateFromHistory(const QString& historyFile, qint64 modified);

    QString m_projectName;
    QString m_buildFile;
    QString m_logDir;
    bool m_enabled = true;
    QString m_lastBuildDTime;
    QDateTime m_lastBuildTime;
    QDateTime m_buildFileModifiedDT;
    TriggerList m_triggers;
    TriggerList m_editTriggers;

    QString m_buildNumber;
    QString m_buildDuration;
    QString m_lastRecordStartTime;
    int m_state = StateUnknown;
    qint64 m_historyModified = std::numeric_limits<qint64>::min();
    // historyFilePath() as last made, and the folder and name it was made of.
    mutable QString m_historyPath;
    mutable QString m_historyPathFolder;
    mutable QString m_historyPathName;

    bool m_buildFileFailing = false;
    TriggerItem::Occurrence m_started;
    bool m_buildWasRunning = false;
};
