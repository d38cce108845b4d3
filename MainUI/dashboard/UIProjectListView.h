#pragma once

#include "TolvaneDashboardGlobal.h"

#include "BuildRecordFile.h"
#include "EditorProcess.h"
#include "LeftOpenRecords.h"
#include "ProjectList.h"

#include <QCoreApplication>
#include <QHash>
#include <QIcon>
#include <QTreeWidget>

#include <memory>
#include <optional>

class UIProjectListView;

// One row of the project list: shows a project's state and name, and starts
// and watches its builds.
class TOLVANE_DASHBOARD_EXPORT UIProjectViewItem : public QTreeWidgetItem
{
    Q_DECLARE_TR_FUNCTIONS(UIProjectViewItem)
public:
    enum StartResult { Started, BuildFileMissing, AlreadyRunning, CannotStart };

    UIProjectViewItem(UIProjectListView* view, DashboardProject* project);
    ~UIProjectViewItem() override;

    DashboardProject* project() const { return m_project; }

    // Shows the project's name, state icon and state colour (grey when the
    // schedule is off).
    void refresh();

    bool isBuildRunning() const;
    // Counts a batch run of the editor on this project's build file, started
    // before this dashboard, as its running build. True when one was found.
    bool attachBuild(const QList<QPair<qint64, QString>>& runningBuilds);
    // Starts a build unless one runs. *error (when given) tells why not.
    StartResult startBuild(QString* error = nullptr);
    // Asks the user whether to stop or kill the running build, and does it
    // to that build only (its editor's pid and start time): one that ended
    // while a box was open is left as its editor closed it, and one that a
    // trigger started meanwhile is asked about in turn. False when the user
    // cancelled; true when no build runs, or when the user chose to wait
    // for one that did not stop.
    bool stopBuild(QWidget* parent);

    // The tick's trigger pass for this project, with the tick's one reading
    // of the clock. Asks the triggers of an enabled project whose build does
    // not run and starts a build for the first that fires. Opens no box: a
    // build that does not start is a trace line, once until it starts or its
    // reason changes. True when the project changed in a way the list file
    // keeps (the list is then saved at the tick's end).
    bool checkTriggers(const QDateTime& now);

    // The builds whose editors ended without closing their records (killed,
    // crashed), however those editors were started (this dashboard's run or
    // trigger, its Open, by hand) and wherever their records stand in the
    // history: each record is closed as failed, with a line in its detailed
    // log, and the processes those builds left are ended. The record of an
    // editor that still runs is never touched. Asked at start-up and at each
    // tick. True when one was closed.
    bool closeBuildOfEndedEditor();

private:
    struct OpenRecord
    {
        qint64 position = -1;
        QByteArray line;
        BuildHistoryRecord record;
    };
    // The row's build's record, while it is still "Running", read while
    // `lock` holds the history exclusively.
    std::optional<OpenRecord> openRecordOf(const BuildRecordFile::RecordFileLock& lock) const;
    // The record that begins at `position`, while it is "Running" and no
    // editor holds it.
    std::optional<OpenRecord> recordAt(const BuildRecordFile::RecordFileLock& lock, qint64 position) const;
    // Closes that record (the one at `position` when given) with `status`,
    // adding `detailLine` (when given) to the build's detailed log. False
    // when there was none to close.
    bool closeOpenRecord(const QString& status, const QString& detailLine = QString(), qint64 position = -1);
    static constexpr int CloseLockWaitMs = 500;
    // Far more than a record holds.
    static constexpr qint64 MaximumRecordBytes = 1 << 20;
    UIProjectListView* view() const;
    void traceOnce(StartResult result, const QString& problem);
    enum class StopAnswer { TryStop, Kill, Cancel };
    StopAnswer askStop(QWidget* parent);
    // The box after a stop that did not end the build: true for "Kill".
    bool askKillAfterStop(QWidget* parent);
    // Whether the running build is still the one whose stamp is `asked`.
    bool isBuildAskedAbout(const QByteArray& asked) const;
    // Kills the build, while it is the one asked about.
    void killBuildAskedAbout(const QByteArray& asked);
    // Where the record the running build holds begins; -1 when it holds
    // none; none when that cannot be told.
    std::optional<qint64> recordHeldByBuild() const;
    // A killed build could not close its record: it is closed as stopped,
    // unless the editor closed it after all. The record it held, wherever it
    // stands in the history; none for a build that had not opened one yet;
    // the one openRecordOf() finds when which it held cannot be told.
    void closeKilledRecord(std::optional<qint64> position);
    void forgetTraced();

    DashboardProject* m_project;
    // The state whose icon the row shows; none yet.
    int m_shownState = -1;
    std::unique_ptr<EditorProcess> m_build;
    // The history file's size when the build started: its record begins there
    // or later. -1 for a build taken on at start-up, and before any build
    // started here: its record is the last.
    qint64 m_historySizeAtStart = -1;
    // The records of the history that editors left open.
    LeftOpenRecords m_leftOpen;
    // The history's modification time when m_leftOpen last read it: a
    // history that did not change since, with no record open, is not looked at.
    std::optional<qint64> m_leftOpenReadAt;
    // The last refusal traced from a tick, so that each is traced once.
    StartResult m_tracedResult = Started;
    QString m_tracedProblem;
};

// The dashboard's projects, one row each, kept in "projects.list".
class TOLVANE_DASHBOARD_EXPORT UIProjectListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit UIProjectListView(QWidget* parent = nullptr);
    ~UIProjectListView() override;

    // The list file; set before loading.
    void setFilePath(const QString& path);
    QString filePath() const;
    // The list behind the rows; null before setFilePath().
    const ProjectList* list() const { return m_list.get(); }

    // Replaces the rows with the file's projects. False when the file did
    // not load cleanly (it is kept before the first save replaces it).
    bool loadProjects();
    // Writes the list; on failure the old file stays and *error says why.
    bool saveProjects(QString* error = nullptr);

    // Appends a project and makes it current.
    UIProjectViewItem* addProject(const QString& buildFile, const QString& projectName, const QString& logDir,
                                  const TriggerList& triggers, bool enabled);
    // Deletes the row and its project; a running build goes on.
    void removeProject(UIProjectViewItem* item);

    int projectCount() const { return topLevelItemCount(); }
    UIProjectViewItem* projectAt(int row) const;
    UIProjectViewItem* currentProject() const;

    ProjectCounts countProjects() const;
    // Closes the builds whose editors ended without closing them; true when
    // any was closed. See UIProjectViewItem::closeBuildOfEndedEditor().
    bool closeBuildsOfEndedEditors();

    // Lays the rows out once, after the changes being made now. The header
    // sizes its sections to the contents of all rows; doing that for each
    // changed row would make a tick that changes many rows take time growing
    // with the square of their number.
    void layOutLater();
    // The icon of a project state, loaded once.
    QIcon stateIcon(int state) const;

private:
    std::unique_ptr<ProjectList> m_list;
    mutable QHash<int, QIcon> m_stateIcons;
};
