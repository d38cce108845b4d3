#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QHash>
#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace JobMark {
struct Process;
}

// Tells the processes that run the editor program, whatever their
// arguments: by its file, or, for one whose file a rebuild or an update has
// replaced since it started (its /proc/<pid>/exe then reads
// "<path> (deleted)"), by the program's path. Only the editor was ever
// started from there. The program is looked up once, for the many processes
// a sweep asks about.
class TOLVANE_DASHBOARD_EXPORT EditorProgram
{
public:
    EditorProgram();
    bool runsIn(pid_t pid) const;

private:
    QString m_path;
    bool m_found = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// Tells the processes that builds of one project left when their editors
// ended (see EditorProcess::endLeftoverProcesses()), one process as a sweep
// saw it at a time.
class TOLVANE_DASHBOARD_EXPORT LeftoverOfProject
{
public:
    LeftoverOfProject(const QString& buildFile, const QString& historyFile, const QByteArray& editorStamp);
    virtual ~LeftoverOfProject();

    bool operator()(const JobMark::Process& seen) const;

protected:
    // Whether the process runs the editor program now.
    virtual bool runsEditor(pid_t pid) const;

private:
    bool condemns(const JobMark::Process& process) const;
    QString resolved(const QByteArray& marked) const;

    QString m_buildFile;
    QString m_history;
    QByteArray m_editorStamp;
    EditorProgram m_editor;
    mutable QHash<QByteArray, QString> m_resolved;
};

// One run of the editor that the dashboard starts: a project's batch build or
// an editing session. It is started detached so that it outlives the
// dashboard (a QProcess would kill it when destroyed). Whether it still runs
// is asked through a pidfd, which never names a later process that happens
// to reuse the pid. Destroying the object leaves the run going.
class TOLVANE_DASHBOARD_EXPORT EditorProcess
{
public:
    EditorProcess();
    ~EditorProcess();

    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    // "<application directory>/Tolvane"
    static QString editorProgram();
    // The editor runs the file at once, minimized, and quits when done. The
    // path goes as it is: the process start needs no quoting.
    static QStringList buildArguments(const QString& buildFile);

    // Starts the editor with the arguments and its standard streams on the
    // null device, so that no closed pipe ever ends it. The run leads a
    // session of its own, which its environment marks as made for it
    // (JobMark::SessionVariable, its pid). False, with the reason in *error
    // (when given), when the program cannot be started.
    bool start(const QStringList& arguments, QString* error = nullptr);

    // Takes on a build started before (by an earlier dashboard, a user or a
    // service): pid must be a batch run of the editor on buildFile, checked
    // again once the pidfd names the process. Its session counts as its own
    // only when it leads one that a dashboard made for it. False, holding
    // nothing, when it is not (any more).
    bool attach(qint64 pid, const QString& buildFile);
    // The batch runs of the editor going on now, by pid, each with its build
    // file, read from /proc once.
    static QList<QPair<qint64, QString>> runningBuilds();

    bool isRunning() const;
    // Asks the run to stop (SIGTERM); the editor's batch mode closes its
    // record then. False when there is no run to ask.
    bool terminate();
    // Kills the run, then every process that carries its build's mark (the
    // programs its build started, also those that left the session), and,
    // when the run leads a session a dashboard made for it (this one or an
    // earlier one started the run), every process left in that session,
    // until none is left; returns once the run has ended, or after a few
    // seconds. A run that a user or a service started leaves their other
    // programs alone, also when it leads their session.
    void kill();
    // Where the record the run holds open in `historyFile` begins (its
    // OpenRecordLock, as /proc shows it); -1 when it holds none; none when
    // that cannot be told (the run has ended, /proc cannot be read).
    std::optional<qint64> heldRecordPosition(const QString& historyFile) const;
    // Ends the processes that builds of one project left behind when their
    // editors ended: those whose mark names the project's history (or, in
    // an older mark that names none, its build file), whatever path named
    // it, and whose own (innermost) job is of the editor `editorStamp`
    // ("<pid>.<start time>"), or, when that is empty, of an editor that no
    // longer runs. A run of the editor program, whatever its arguments
    // (batch or window), is never one: it ends its own build. Asked to end
    // first, then killed.
    static void endLeftoverProcesses(const QString& buildFile, const QString& historyFile,
                                     const QByteArray& editorStamp);
    qint64 pid() const { return m_pid; }
    // "<pid>.<start time>" of the run, the editor part of its builds' marks.
    QByteArray stamp() const { return m_stamp; }
    // The session a dashboard made for the run, which a kill ends with it:
    // the run's pid for a run a dashboard started; -1 for any other.
    pid_t sessionId() const { return m_session; }

private:
    static constexpr int KillEndWaitMs = 5000;

    // True once the run has ended, waiting up to timeoutMs for it.
    bool waitForEnd(int timeoutMs) const;
    void release();

    qint64 m_pid = 0;
    QByteArray m_stamp;
    int m_pidfd = -1;
    pid_t m_session = -1;
};
