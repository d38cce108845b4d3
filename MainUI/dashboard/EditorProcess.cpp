#include "EditorProcess.h"

#include "AppPaths.h"
#include "ProcessGroup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/syscall.h>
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

// The build file of a batch run of the editor: its program is the editor and
// its arguments are exactly "-r", "-q", "-m" and one path. Empty otherwise.
QString buildFileOf(qint64 pid)
{
    const QString process = QStringLiteral("/proc/%1").arg(pid);
    const QString program = QFileInfo(process + QStringLiteral("/exe")).canonicalFilePath();
    if (program.isEmpty() || program != QFileInfo(EditorProcess::editorProgram()).canonicalFilePath())
        return QString();
    QFile commandLine(process + QStringLiteral("/cmdline"));
    if (!commandLine.open(QIODevice::ReadOnly))
        return QString();
    QList<QByteArray> arguments = commandLine.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.constLast().isEmpty())
        arguments.removeLast();
    if (arguments.size() != 5 || arguments.at(1) != "-r" || arguments.at(2) != "-q" || arguments.at(3) != "-m")
        return QString();
    return QFile::decodeName(arguments.at(4));
}

} // namespace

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
    QProcess process;
    process.setProgram(editorProgram());
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error = QStringLiteral("Cannot start %1: %2").arg(editorProgram(), process.errorString());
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
    for (pid_t pid : allProcesses()) {
        const QString buildFile = buildFileOf(pid);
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
    if (m_pidfd < 0 || buildFileOf(pid) != buildFile || !isRunning()) {
        release();
        return false;
    }
    m_pid = pid;
    m_session = ::getsid(pid_t(pid));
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
    // Never the dashboard's own session, whatever went wrong before.
    const bool ownSession = m_session > 0 && m_session != ::getsid(0);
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

void EditorProcess::endLeftoverProcesses(const QString& buildFile, const QByteArray& editorStamp)
{
    const QByteArray file = QFile::encodeName(QFileInfo(buildFile).absoluteFilePath());
    const auto leftover = [&](const JobMark::Process& process) {
        if (process.buildFile != file)
            return false;
        for (const QByteArray& job : process.jobs) {
            if (isJobOfEditor(job, editorStamp))
                return true;
        }
        return false;
    };
    if (!JobMark::signalMatching(leftover, SIGTERM, LeftoverTerminateWaitMs))
        JobMark::signalMatching(leftover, SIGKILL, LeftoverKillWaitMs);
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
