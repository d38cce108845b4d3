#include "EditorProcess.h"

#include "AppPaths.h"
#include "KChildProcess.h"
#include "ProcessGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int openPidfd(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int sendSignal(int pidfd, int signalNumber)
{
#ifdef SYS_pidfd_send_signal
    return int(::syscall(SYS_pidfd_send_signal, pidfd, signalNumber, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

QList<pid_t> allProcesses();

constexpr int LeftoverTerminateWaitMs = 1000;
constexpr int LeftoverKillWaitMs = 3000;

// A job of the editor `stamp`, or of any editor gone when it is empty.
bool isJobOfEditor(const QByteArray& job, const QByteArray& stamp)
{
    return stamp.isEmpty() ? JobMark::editorGone(job) : JobMark::editorOf(job) == stamp;
}

// The path a file is known by whatever link or "." named it; the absolute
// path for one that is gone.
QString comparablePath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// The processes of a session, from /proc: field 6 of each stat line.
QList<pid_t> processesOfSession(pid_t session)
{
    QList<pid_t> processes;
    for (pid_t pid : allProcesses()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name (field 2) may hold spaces and parentheses: count after its end.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // A process that has ended (a zombie) is gone for this purpose.
        if (fields.size() > 3 && fields.at(0) != "Z" && fields.at(3).toLong() == session)
            processes << pid;
    }
    return processes;
}

QList<pid_t> allProcesses()
{
    QList<pid_t> processes;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toLong(&isNumber));
        if (isNumber)
            processes << pid;
    }
    return processes;
}

// Whether the run leads a session that a dashboard made for it: a dashboard
// sets SessionVariable to the pid of each run it starts so. An editor that a
// user or a service made lead its session has no such mark, and one started
// from a build could inherit only another editor's pid.
bool leadsSessionMadeForIt(pid_t pid)
{
    if (::getsid(pid) != pid)
        return false;
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environment.open(QIODevice::ReadOnly))
        return false;
    const QByteArray prefix = QByteArray(JobMark::SessionVariable) + '=';
    for (const QByteArray& entry : environment.readAll().split('\0')) {
        // The first one is the one the program sees.
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size()) == QByteArray::number(pid);
    }
    return false;
}

// The build file of a batch run of the editor: its program is the editor
// (also one replaced since it started) and its arguments are exactly "-r",
// "-q", "-m" and one path. Empty otherwise.
QString buildFileOf(qint64 pid, const EditorProgram& editor)
{
    if (!editor.runsIn(pid_t(pid)))
        return QString();
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!commandLine.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> arguments = commandLine.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.constLast().isEmpty())
        arguments.removeLast();
    if (arguments.size() != 5 || arguments.at(1) != "-r" || arguments.at(2) != "-q" || arguments.at(3) != "-m")
        return QString();
    return QFile::decodeName(arguments.at(4));
}

// What the processes of a detached start tell the dashboard through a pipe.
struct StartReport
{
    enum Kind : int { Started, ForkFailed, ExecFailed };
    int kind = Started;
    int value = 0; // the pid when started, errno otherwise
};

void sendReport(int pipe, StartReport::Kind kind, int value)
{
    const StartReport report{kind, value};
    // Smaller than the pipe's atomic size: never interleaved with the other's.
    while (::write(pipe, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// Writes `number` in decimal and a terminating zero at `text`, with
// async-signal-safe code only.
void writeDecimal(char* text, long number)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (count > 0)
        *text++ = digits[--count];
    *text = '\0';
}

// Starts `program` detached (left to init, so that it outlives the
// dashboard) and leading a session of its own, its standard streams on the
// null device, and SessionVariable set to its own pid. QProcess::startDetached
// leaves the session to a middle process that ends at once; led by the run
// itself and marked so, the session can be told, also by a later dashboard,
// from one a user or a service started the run in.
bool startInOwnSession(const QString& program, const QStringList& arguments, qint64* pid, QString* error)
{
    // Everything the children use is made before the fork: after it, in a
    // process with threads, only async-signal-safe calls are allowed.
    std::vector<QByteArray> encoded;
    encoded.push_back(QFile::encodeName(program));
    for (const QString& argument : arguments)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& part : encoded)
        argv.push_back(part.data());
    argv.push_back(nullptr);
    // This process's environment as it is, but for a session mark it got
    // itself (started from an editor a dashboard started); the run's pid is
    // known only in the run, which writes its digits into the room left.
    const QByteArray sessionPrefix = QByteArray(JobMark::SessionVariable) + '=';
    std::vector<QByteArray> environment;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, sessionPrefix.constData(), size_t(sessionPrefix.size())) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(sessionPrefix + QByteArray(24, '\0'));
    std::vector<char*> envp;
    for (QByteArray& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* const sessionDigits = envp.at(envp.size() - 2) + sessionPrefix.size();

    const int nullDevice = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int reports[2] = {-1, -1};
    if (nullDevice < 0 || ::pipe2(reports, O_CLOEXEC) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (nullDevice >= 0)
            ::close(nullDevice);
        return false;
    }
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(reports[0]);
        const pid_t run = ::fork();
        if (run == 0) {
            ::setsid();
            for (int stream = 0; stream < 3; ++stream)
                ::dup2(nullDevice, stream);
            resetStopSignalsForExec();
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::signal(SIGPIPE, SIG_DFL);
            writeDecimal(sessionDigits, long(::getpid()));
            ::execve(argv.front(), argv.data(), envp.data());
            sendReport(reports[1], StartReport::ExecFailed, errno);
            ::_exit(127);
        }
        if (run > 0)
            sendReport(reports[1], StartReport::Started, int(run));
        else
            sendReport(reports[1], StartReport::ForkFailed, errno);
        ::_exit(0);
    }
    const int forkError = errno;
    ::close(reports[1]);
    ::close(nullDevice);
    if (middle < 0) {
        ::close(reports[0]);
        *error = QString::fromLocal8Bit(std::strerror(forkError));
        return false;
    }
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    // Ends once the run has started its program (the pipe closes on exec)
    // or has failed to.
    pid_t started = 0;
    int failure = 0;
    StartReport report;
    for (;;) {
        const ssize_t size = ::read(reports[0], &report, sizeof report);
        if (size < 0 && errno == EINTR)
            continue;
        if (size != ssize_t(sizeof report))
            break;
        if (report.kind == StartReport::Started)
            started = pid_t(report.value);
        else
            failure = report.value;
    }
    ::close(reports[0]);
    if (started <= 0 || failure != 0) {
        *error = QString::fromLocal8Bit(std::strerror(failure != 0 ? failure : ECHILD));
        return false;
    }
    *pid = started;
    return true;
}

} // namespace

EditorProgram::EditorProgram()
    : m_path(comparablePath(EditorProcess::editorProgram()))
{
    struct stat installed;
    if (::stat(QFile::encodeName(m_path).constData(), &installed) == 0) {
        m_device = installed.st_dev;
        m_inode = installed.st_ino;
        m_found = true;
    }
}

bool EditorProgram::runsIn(pid_t pid) const
{
    const QByteArray exe = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    struct stat running;
    if (::stat(exe.constData(), &running) != 0)
        return false;
    if (m_found && running.st_dev == m_device && running.st_ino == m_inode)
        return true;
    char target[PATH_MAX];
    const ssize_t size = ::readlink(exe.constData(), target, sizeof target);
    if (size <= 0 || size == ssize_t(sizeof target))
        return false;
    const QByteArray link(target, size);
    const QByteArray replaced = " (deleted)";
    return link.endsWith(replaced) && QFile::decodeName(link.chopped(replaced.size())) == m_path;
}

LeftoverOfProject::LeftoverOfProject(const QString& buildFile, const QString& historyFile,
                                     const QByteArray& editorStamp)
    : m_buildFile(comparablePath(buildFile))
    , m_history(comparablePath(historyFile))
    , m_editorStamp(editorStamp)
{
}

LeftoverOfProject::~LeftoverOfProject() = default;

bool LeftoverOfProject::operator()(const JobMark::Process& seen) const
{
    // A process between fork and exec still shows the mark of the program
    // it was forked from: a live nested editor's child carries that editor's
    // own mark, whose innermost job is the dead outer one's, until it runs
    // its command. So the mark that condemns it is read again after the
    // program check, and both must be of the same program image: the same
    // mark before and after.
    if (!condemns(seen) || runsEditor(seen.pid))
        return false;
    const std::optional<JobMark::Process> now = JobMark::processOf(seen.pid);
    return now && now->sameMark(seen);
}

bool LeftoverOfProject::runsEditor(pid_t pid) const
{
    return m_editor.runsIn(pid);
}

// Only the innermost job counts: a build started from another build carries
// the outer one's job first, and lives on when that editor ends. Its editor,
// a process of the outer build, runs a build of its own, which ends by
// itself: told by its program, as it may have been started with any
// arguments.
bool LeftoverOfProject::condemns(const JobMark::Process& process) const
{
    if (process.jobs.isEmpty() || !isJobOfEditor(process.jobs.constLast(), m_editorStamp))
        return false;
    // By the history the build writes, or, in an older runner's mark that
    // names no history, by its build file, whatever path named it.
    if (!process.history.isEmpty())
        return !m_history.isEmpty() && resolved(process.history) == m_history;
    return !m_buildFile.isEmpty() && !process.buildFile.isEmpty() && resolved(process.buildFile) == m_buildFile;
}

// Each marked path is resolved once a sweep.
QString LeftoverOfProject::resolved(const QByteArray& marked) const
{
    auto known = m_resolved.constFind(marked);
    if (known == m_resolved.constEnd())
        known = m_resolved.insert(marked, comparablePath(QFile::decodeName(marked)));
    return *known;
}

EditorProcess::EditorProcess() = default;

EditorProcess::~EditorProcess()
{
    release();
}

QString EditorProcess::editorProgram()
{
    return QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/Tolvane");
}

QStringList EditorProcess::buildArguments(const QString& buildFile)
{
    return {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m"), buildFile};
}

bool EditorProcess::start(const QStringList& arguments, QString* error)
{
    release();
    qint64 pid = 0;
    QString reason;
    if (!startInOwnSession(editorProgram(), arguments, &pid, &reason)) {
        if (error)
            *error = QStringLiteral("Cannot start %1: %2").arg(editorProgram(), reason);
        return false;
    }
    m_pid = pid;
    m_pidfd = openPidfd(pid);
    // Only a run that already ended has no process to name: it no longer runs.
    m_session = m_pidfd >= 0 ? ::getsid(pid_t(pid)) : -1;
    if (m_pidfd >= 0)
        m_stamp = JobMark::processStamp(pid);
    return true;
}

QList<QPair<qint64, QString>> EditorProcess::runningBuilds()
{
    QList<QPair<qint64, QString>> builds;
    const EditorProgram editor;
    for (pid_t pid : allProcesses()) {
        const QString buildFile = buildFileOf(pid, editor);
        if (!buildFile.isEmpty())
            builds.append({qint64(pid), buildFile});
    }
    return builds;
}

bool EditorProcess::attach(qint64 pid, const QString& buildFile)
{
    release();
    m_pidfd = openPidfd(pid);
    // Read again now that the pidfd holds the process: a pid reused between
    // the scan and the open names another program or other arguments.
    if (m_pidfd < 0 || buildFileOf(pid, EditorProgram()) != buildFile || !isRunning()) {
        release();
        return false;
    }
    m_pid = pid;
    // A session is the build's own only when a dashboard made it for the
    // run: an editor that a user or a service made lead its session shares
    // it with their other programs and builds.
    m_session = leadsSessionMadeForIt(pid_t(pid)) ? pid_t(pid) : -1;
    m_stamp = JobMark::processStamp(pid);
    return true;
}

bool EditorProcess::isRunning() const
{
    if (m_pidfd < 0)
        return false;
    pollfd watched = {m_pidfd, POLLIN, 0};
    // The pidfd turns readable when the process has ended.
    return ::poll(&watched, 1, 0) == 0;
}

bool EditorProcess::terminate()
{
    return isRunning() && sendSignal(m_pidfd, SIGTERM) == 0;
}

void EditorProcess::kill()
{
    if (isRunning())
        sendSignal(m_pidfd, SIGKILL);
    // The session is the build's only when a dashboard made it for the run
    // (m_session is none otherwise); a run a user or a service started shares
    // its session with their other programs, also when it leads it. Never
    // the dashboard's own session, whatever went wrong before.
    const bool ownSession = m_session > 0 && m_session == m_pid && m_session != ::getsid(0);
    // A program that called setsid has left the session: its build's mark
    // still names it.
    const QByteArray stamp = m_stamp;
    const auto marked = [&stamp](const JobMark::Process& process) {
        for (const QByteArray& job : process.jobs) {
            if (JobMark::editorOf(job) == stamp)
                return true;
        }
        return false;
    };
    for (int round = 0; round < 100; ++round) {
        const QList<pid_t> left = ownSession ? processesOfSession(m_session) : QList<pid_t>();
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
        const bool markedGone = stamp.isEmpty() || JobMark::signalMatching(marked, SIGKILL);
        if (left.isEmpty() && markedGone)
            break;
        QThread::msleep(10);
    }
    // The editor's main thread shows as a zombie while its other threads are
    // still on their way out; only then does the pidfd report the end, which
    // is what closing the killed build's record waits for.
    waitForEnd(KillEndWaitMs);
}

std::optional<qint64> EditorProcess::heldRecordPosition(const QString& historyFile) const
{
    struct stat history;
    if (!isRunning() || historyFile.isEmpty() || ::stat(QFile::encodeName(historyFile).constData(), &history) != 0)
        return std::nullopt;
    // The lock shows in the information on the descriptor that holds it:
    // "lock:\t1: OFDLCK ADVISORY  READ -1 <device>:<inode> <start> <end>".
    const QString process = QStringLiteral("/proc/%1").arg(m_pid);
    const QStringList descriptors = QDir(process + QStringLiteral("/fd")).entryList(QDir::Files | QDir::System);
    // A running editor has its standard streams at least.
    if (descriptors.isEmpty())
        return std::nullopt;
    for (const QString& descriptor : descriptors) {
        struct stat named;
        const QByteArray link = QFile::encodeName(process + QStringLiteral("/fd/") + descriptor);
        if (::stat(link.constData(), &named) != 0 || named.st_dev != history.st_dev || named.st_ino != history.st_ino)
            continue;
        QFile information(process + QStringLiteral("/fdinfo/") + descriptor);
        if (!information.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : information.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() >= 9 && fields.at(0) == "lock:" && fields.at(2) == "OFDLCK" && fields.at(4) == "READ") {
                bool isNumber = false;
                const qint64 start = fields.at(7).toLongLong(&isNumber);
                if (isNumber && fields.at(7) == fields.at(8))
                    return start;
            }
        }
    }
    return -1;
}

void EditorProcess::endLeftoverProcesses(const QString& buildFile, const QString& historyFile,
                                         const QByteArray& editorStamp)
{
    const LeftoverOfProject leftover(buildFile, historyFile, editorStamp);
    const auto matches = [&leftover](const JobMark::Process& process) { return leftover(process); };
    if (!JobMark::signalMatching(matches, SIGTERM, LeftoverTerminateWaitMs))
        JobMark::signalMatching(matches, SIGKILL, LeftoverKillWaitMs);
}

bool EditorProcess::waitForEnd(int timeoutMs) const
{
    if (m_pidfd < 0)
        return true;
    pollfd watched = {m_pidfd, POLLIN, 0};
    int ready = -1;
    do {
        ready = ::poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;
}

void EditorProcess::release()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    m_stamp.clear();
    m_session = -1;
}
