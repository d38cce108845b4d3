/*
 * Watches one process through a pidfd opened by number, so that its end can be seen and signals
 * can be sent without reaching a later process that took its number. A QSocketNotifier on the
 * descriptor calls onEnded when the descriptor turns readable. onEnded clears m_running, closes
 * the descriptor and emits ended. From then on sendSignal returns false. startDetached launches a
 * program that is not a child to wait for, and its number can then be given to a new watcher.
 */
#include "ProcessEndWatcher.h"

#include "KChildProcess.h"
#include "KLog.h"

#include <QProcess>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <sys/syscall.h>
#include <unistd.h>

ProcessEndWatcher::ProcessEndWatcher(qint64 pid, QObject* parent)
    : QObject(parent)
    , m_pid(pid)
{
    // pidfd_open returns -1 and sets errno on failure; ESRCH means no such process, so a process
    // that is already gone is not logged as a problem.
    m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
    if (m_pidfd < 0) {
        if (errno != ESRCH)
            KLog(KLogProblem, "can not watch process %lld: %s", static_cast<long long>(pid), std::strerror(errno));
        // Without a descriptor nothing can be known of it any more: ended.
        QMetaObject::invokeMethod(this, &ProcessEndWatcher::onEnded, Qt::QueuedConnection);
        return;
    }
    m_notifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ProcessEndWatcher::onEnded);
}

ProcessEndWatcher::~ProcessEndWatcher()
{
    closeDescriptor();
}

bool ProcessEndWatcher::startDetached(const QString& program, const QStringList& arguments, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Qt runs this modifier in the child after the fork and before the program is executed.
    process.setChildProcessModifier(&resetStopSignalsForExec);
    return process.startDetached(pid);
}

bool ProcessEndWatcher::sendSignal(int signal) const
{
    // Once the process has ended the descriptor is closed, so no signal is sent through a stale
    // descriptor.
    if (!m_running || m_pidfd < 0)
        return false;
    return ::syscall(SYS_pidfd_send_signal, m_pidfd, signal, nullptr, 0) == 0;
}

void ProcessEndWatcher::onEnded()
{
    // Guards against a second report, so ended is emitted at most once for each watcher.
    if (!m_running)
        return;
    m_running = false;
    closeDescriptor();
    emit ended();
}

// The notifier may be the one reporting right now: it goes later.
void ProcessEndWatcher::closeDescriptor()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
    // The -1 marks the descriptor as closed, so the destructor after onEnded does not close it a
    // second time.
    m_pidfd = -1;
}
