#include "EditorProcess.h"

#include "AppPaths.h"

#include <QProcess>

#include <cerrno>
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

void EditorProcess::release()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = 0;
    m_session = -1;
}
