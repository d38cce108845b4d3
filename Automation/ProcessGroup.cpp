/*
 * Finds the processes of a node in two ways, by reading /proc. One way is its process group, which
 * kill with a negative id reaches as a whole. The other is a job mark: environment variables that
 * name the jobs, build file and history a process belongs to, and which descendants inherit even
 * after they leave the group. JobMark scans every process of the system except this one and reads
 * each one's state, parent, group, name, owner and mark. ProcessGroup keeps a group id and a job
 * mark for one node and uses them to signal its processes, to tell whether any still live, and to
 * report descendants that neither way reaches.
 */
#include "ProcessGroup.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pause between two sweeps of signalMatching.
constexpr int SweepPauseMs = 20;

struct ProcessStatus
{
    char state = 0;
    long parent = 0;
    long group = 0;
    unsigned long long startTime = 0;
    QByteArray name;
};

QByteArray readWhole(const char* path, bool* opened)
{
    // opened tells a file that could not be opened apart from one that is empty. A read error
    // partway through returns what was read so far.
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    *opened = file >= 0;
    if (file < 0)
        return QByteArray();
    QByteArray content;
    char buffer[4096];
    ssize_t size = 0;
    while ((size = ::read(file, buffer, sizeof buffer)) > 0)
        content.append(buffer, qsizetype(size));
    ::close(file);
    return content;
}

// Fields of "/proc/<pid>/stat": "pid (name) state ppid pgrp ...", the start
// time being field 22. The name may hold blanks and parentheses: the fields
// are counted from the last parenthesis.
bool readStatus(const char* pid, ProcessStatus& status, bool withStartTime = false)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char line[1024];
    // One read of at most 1023 bytes, which leaves room for the terminating NUL.
    const ssize_t size = ::read(file, line, sizeof line - 1);
    ::close(file);
    if (size <= 0)
        return false;
    line[size] = '\0';
    const char* nameStart = std::strchr(line, '(');
    // The first "(" and the last ")" bound the name. For example, "12 (a) (b) S 1 12" gives the
    // name "a) (b", and the fields are read from " S 1 12".
    const char* fields = std::strrchr(line, ')');
    if (!nameStart || !fields)
        return false;
    status.name = QByteArray(nameStart + 1, int(fields - nameStart - 1));
    // sscanf counts only assigned fields, and the %*s fields are skipped without being counted, so
    // the long form succeeds with 4.
    if (!withStartTime)
        return std::sscanf(fields + 1, " %c %ld %ld", &status.state, &status.parent, &status.group) == 3;
    // Fields 3 to 22: state, ppid, pgrp and seventeen more before the start time.
    return std::sscanf(fields + 1,
                       " %c %ld %ld %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                       &status.state, &status.parent, &status.group, &status.startTime)
        == 4;
}

bool isEnded(char state)
{
    // Zombie and dead processes count as ended, and the scan leaves them out.
    return state == 'Z' || state == 'X';
}

template <typename Visit>
void forEachProcess(Visit visit)
{
    // The directory is closed on every path. If /proc cannot be opened, nothing is visited.
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (!processes)
        return;
    while (const dirent* entry = ::readdir(processes.get())) {
        // Only numeric entries name processes; entries such as "self" are skipped.
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            visit(entry->d_name);
    }
}

} // namespace

// ---------------------------------------------------------------- the mark

namespace JobMark {

const char JobVariable[] = "TOLVANE_JOB";
const char BuildFileVariable[] = "TOLVANE_BUILD_FILE";
const char HistoryVariable[] = "TOLVANE_BUILD_HISTORY";
const char SessionVariable[] = "TOLVANE_SESSION";

QByteArray processStamp(qint64 pid)
{
    ProcessStatus status;
    const QByteArray number = QByteArray::number(pid);
    // Pid 1234 started at tick 5678 gives "1234.5678". A later process that reuses 1234 has
    // another start time and so another stamp. An unreadable or ended process, or a pid of zero or
    // less, gives an empty stamp.
    if (pid <= 0 || !readStatus(number.constData(), status, true) || isEnded(status.state))
        return QByteArray();
    return number + '.' + QByteArray::number(status.startTime);
}

QByteArray editorOf(const QByteArray& job)
{
    // The text before the first "-". For example, "1234.5678-3" gives "1234.5678". A job with no
    // "-", or with "-" first, gives an empty text.
    const int end = job.indexOf('-');
    return end > 0 ? job.left(end) : QByteArray();
}

bool editorGone(const QByteArray& job)
{
    const QByteArray editor = editorOf(job);
    const int dot = editor.indexOf('.');
    bool isNumber = false;
    const qint64 pid = editor.left(dot).toLongLong(&isNumber);
    // A job whose editor part has no number before a dot is never reported as gone. Otherwise the
    // editor is gone when its current stamp differs, and an empty stamp also differs.
    return dot > 0 && isNumber && processStamp(pid) != editor;
}

namespace {

// The process `pidText` names, with its mark; false when it has ended.
bool readProcess(const char* pidText, Process& process)
{
    ProcessStatus status;
    if (!readStatus(pidText, status) || isEnded(status.state))
        return false;
    process.pid = pid_t(std::atol(pidText));
    process.parent = pid_t(status.parent);
    process.group = pid_t(status.group);
    process.name = status.name;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s", pidText);
    struct stat info;
    // Same user here means that the owner of /proc/<pid> is the real uid of this program.
    process.sameUser = ::stat(path, &info) == 0 && info.st_uid == ::getuid();
    std::snprintf(path, sizeof path, "/proc/%s/environ", pidText);
    const QByteArray environment = readWhole(path, &process.environmentRead);
    // The environment of another user's process is often unreadable. Such a process is still
    // reported, with an empty mark and environmentRead false.
    if (!process.environmentRead)
        return true;
    static const QByteArray jobPrefix = QByteArray(JobVariable) + '=';
    static const QByteArray buildFilePrefix = QByteArray(BuildFileVariable) + '=';
    static const QByteArray historyPrefix = QByteArray(HistoryVariable) + '=';
    for (const QByteArray& entry : environment.split('\0')) {
        if (entry.startsWith(jobPrefix))
            process.jobs = entry.mid(jobPrefix.size()).split(',');
        else if (entry.startsWith(buildFilePrefix))
            process.buildFile = entry.mid(buildFilePrefix.size());
        else if (entry.startsWith(historyPrefix))
            process.history = entry.mid(historyPrefix.size());
    }
    return true;
}

} // namespace

QList<Process> scan()
{
    QList<Process> found;
    const pid_t self = ::getpid();
    forEachProcess([&](const char* pidText) {
        // This program never counts among the processes it finds.
        if (std::atol(pidText) == self)
            return;
        Process process;
        if (readProcess(pidText, process))
            found << process;
    });
    return found;
}

std::optional<Process> processOf(pid_t pid)
{
    Process process;
    const QByteArray number = QByteArray::number(qint64(pid));
    if (pid <= 0 || !readProcess(number.constData(), process))
        return std::nullopt;
    return process;
}

bool Process::sameMark(const Process& other) const
{
    // Name, parent and group take no part, so two readings of one process compare equal while its
    // mark stays the same.
    return pid == other.pid && environmentRead == other.environmentRead && jobs == other.jobs
        && buildFile == other.buildFile && history == other.history;
}

bool signalMatching(const Matcher& matches, int signal, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    // There is always at least one sweep. A sweep that finds no matching process returns true.
    // Once boundMs has passed, the result is false, so a process that ignores the signal keeps the
    // loop going until the bound.
    for (;;) {
        bool any = false;
        for (const Process& process : scan()) {
            if (process.sameUser && matches(process)) {
                any = true;
                ::kill(process.pid, signal);
            }
        }
        if (!any)
            return true;
        if (clock.elapsed() >= boundMs)
            return false;
        QThread::msleep(SweepPauseMs);
    }
}

} // namespace JobMark

// ---------------------------------------------------------------- the group

void ProcessGroup::leadNewGroup()
{
    ::setpgid(0, 0);
}

void ProcessGroup::adopt(qint64 leader, const QByteArray& job)
{
    // A leader of zero or less clears the mark as well. Clearing m_told lets the new node's
    // unreached processes be reported again.
    m_id = leader > 0 ? pid_t(leader) : 0;
    m_job = m_id > 0 ? job : QByteArray();
    m_told.clear();
    // Fails harmlessly once the child has got there first and run its
    // program, or has already ended.
    if (m_id > 0)
        ::setpgid(m_id, m_id);
}

void ProcessGroup::forget()
{
    m_id = 0;
    m_job.clear();
    m_told.clear();
}

bool ProcessGroup::contains(qint64 pid) const
{
    // getpgid returns -1 on failure, which never equals a positive group id.
    return m_id > 0 && pid > 0 && ::getpgid(pid_t(pid)) == m_id;
}

bool ProcessGroup::isMarked(const JobMark::Process& process) const
{
    // An empty job mark matches no process, and processes of other users are never counted.
    return !m_job.isEmpty() && process.sameUser && process.jobs.contains(m_job);
}

bool ProcessGroup::signal(int signal) const
{
    // A negative id sends the signal to the whole group.
    bool reached = m_id > 0 && ::kill(-m_id, signal) == 0;
    if (m_job.isEmpty())
        return reached;
    for (const JobMark::Process& process : JobMark::scan()) {
        if (isMarked(process))
            reached = ::kill(process.pid, signal) == 0 || reached;
    }
    return reached;
}

bool ProcessGroup::hasLiveMembers() const
{
    // Signal 0 only checks whether the group exists. Only ESRCH counts as gone; an error such as
    // EPERM still counts as a group that is there.
    const bool groupThere = m_id > 0 && !(::kill(-m_id, 0) != 0 && errno == ESRCH);
    if (!groupThere && m_job.isEmpty())
        return false;
    // Ended members of the group count as well until their parent (or init,
    // for orphans) collects them, which may take a while: those are left
    // out, as the scan leaves out every ended process.
    for (const JobMark::Process& process : JobMark::scan()) {
        if ((m_id > 0 && process.group == m_id) || isMarked(process))
            return true;
    }
    return false;
}

QList<ProcessGroup::Unreached> ProcessGroup::newlyUnreached()
{
    QList<Unreached> unreached;
    if (m_id <= 0 && m_job.isEmpty())
        return unreached;
    const QList<JobMark::Process> processes = JobMark::scan();
    // The node's processes, and whatever descends from them; a descendant
    // that a stop reaches neither by group nor by mark is unreached.
    QSet<pid_t> ofNode;
    if (m_id > 0)
        ofNode.insert(m_id);
    for (const JobMark::Process& process : processes) {
        if ((m_id > 0 && process.group == m_id) || isMarked(process))
            ofNode.insert(process.pid);
    }
    // The loop repeats until a pass adds nothing. For example, group 100 holds 101, and 101 starts
    // 102 in a new session: 102 is added and reported, and 102's own children are added in that
    // pass or the next.
    for (bool grown = true; grown;) {
        grown = false;
        for (const JobMark::Process& process : processes) {
            if (ofNode.contains(process.parent) && !ofNode.contains(process.pid)) {
                ofNode.insert(process.pid);
                grown = true;
                // m_told reports each pid once for each adopted node.
                if (!m_told.contains(process.pid)) {
                    m_told << process.pid;
                    unreached << Unreached{process.pid, process.name, process.environmentRead};
                }
            }
        }
    }
    return unreached;
}
