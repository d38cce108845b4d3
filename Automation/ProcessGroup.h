#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

#include <sys/types.h>

// The mark a command node's processes carry in their environment, which
// every process they start inherits, whatever group or session it moves to:
//   TOLVANE_JOB=<editor pid>.<editor start time>-<run>-<node>
//   TOLVANE_BUILD_FILE=<absolute path of the build file>
//   TOLVANE_BUILD_HISTORY=<absolute path of the build history the run writes>
// A node started inside another build keeps the mark it inherited ahead of
// its own, separated by ",". Process ids recur; with the start time (field 22
// of /proc/<pid>/stat) the value names one editor for ever, so that a build
// whose editor is gone is still recognised.
namespace JobMark {

extern const char JobVariable[];       // "TOLVANE_JOB"
extern const char BuildFileVariable[]; // "TOLVANE_BUILD_FILE"
extern const char HistoryVariable[];   // "TOLVANE_BUILD_HISTORY"
// No part of the mark: the dashboard gives it to an editor it starts in a
// session of its own, with that editor's pid as its value, so that a later
// dashboard can tell that session from one a user or a service made. The
// runner passes it on to no command.
extern const char SessionVariable[];   // "TOLVANE_SESSION"

// "<pid>.<start time>" of a live process; empty when it has gone.
QByteArray processStamp(qint64 pid);
// The editor part of one job: "<pid>.<start time>".
QByteArray editorOf(const QByteArray& job);
// Whether the editor that a job names has gone (or its pid names another process).
bool editorGone(const QByteArray& job);

// A process as /proc shows it, with the mark it carries.
struct Process
{
    pid_t pid = 0;
    pid_t parent = 0;
    pid_t group = 0;
    bool sameUser = false;
    bool environmentRead = false;
    QByteArray name;
    QList<QByteArray> jobs; // the elements of TOLVANE_JOB
    QByteArray buildFile;   // TOLVANE_BUILD_FILE
    QByteArray history;     // TOLVANE_BUILD_HISTORY; none in marks of older runners

    // The same process with the same mark: a program it ran since would
    // show another one.
    bool sameMark(const Process& other) const;
};

// Every live process but this one; ended processes (zombies) are left out.
QList<Process> scan();
// One live process as scan() sees it; none once it has ended.
std::optional<Process> processOf(pid_t pid);

using Matcher = std::function<bool(const Process&)>;
// Sends `signal` to the processes of this user that match, until none is
// left or `boundMs` has passed (one round when it is 0). True when none is left.
bool signalMatching(const Matcher& matches, int signal, int boundMs = 0);

} // namespace JobMark

// The processes of one command node: the process group that the node's
// program leads, and every process that carries the node's job mark. Most
// programs keep what they start in their group (make does), so that one
// signal reaches the whole build; ninja and anything that calls setsid move
// their children into groups of their own, which only the mark still finds.
// A process outside the group that lacks the mark is never signalled.
class ProcessGroup
{
public:
    // Runs in the child between fork and exec: the child leads a new group.
    static void leadNewGroup();

    // Remembers the group that the started process `leader` leads, and the
    // job mark its environment got. Puts the leader there from this side as
    // well: a signal sent before the child has done so itself would miss the
    // group.
    void adopt(qint64 leader, const QByteArray& job = QByteArray());
    void forget();
    bool isKnown() const { return m_id > 0; }
    bool contains(qint64 pid) const;

    // Sends `signal` to every process of the group first (so that a program
    // like ninja can end its children in order), then to every marked one;
    // false when none got it.
    bool signal(int signal) const;
    // A process of the group or a marked one has not ended. Ended processes
    // that wait for their parent to collect them do not count.
    bool hasLiveMembers() const;

    // Processes that descend from the node but that a stop cannot reach:
    // their environment cannot be read or holds no mark, and they left the
    // group. Told once each.
    struct Unreached
    {
        pid_t pid = 0;
        QByteArray name;
        bool environmentRead = false;
    };
    QList<Unreached> newlyUnreached();

private:
    bool isMarked(const JobMark::Process& process) const;

    pid_t m_id = 0;
    QByteArray m_job;
    QList<pid_t> m_told;
};
