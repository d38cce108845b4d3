#include "TerminationSignals.h"

#include "KStandardStream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// The pipe's writing end for the handler; -1 while no object listens.
volatile std::sig_atomic_t signalPipe = -1;

sigset_t handledSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (signalPipe != -1) {
        writeStandardError("Termination signals are handled already.\n");
        return;
    }
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        reportFailure();
        m_pipe[0] = m_pipe[1] = -1;
        return;
    }
    signalPipe = m_pipe[1];

    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &m_previousTerm) != 0 || ::sigaction(SIGINT, &action, &m_previousInt) != 0
        || ::sigaction(SIGHUP, &action, &m_previousHup) != 0) {
        reportFailure();
        restore();
        return;
    }
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    // A signal held since the start reaches the handler now.
    const sigset_t handled = handledSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

void TerminationSignals::reportFailure()
{
    const QByteArray reason = QByteArray(std::strerror(errno));
    writeStandardError("Termination signals cannot be handled: " + reason + '\n');
}

void TerminationSignals::holdUntilHandled()
{
    const sigset_t handled = handledSignals();
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
}

void TerminationSignals::takePending()
{
    if (m_notifier)
        readPipe();
}

TerminationSignals::~TerminationSignals()
{
    restore();
}

void TerminationSignals::restore()
{
    if (m_pipe[1] < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    ::sigaction(SIGHUP, &m_previousHup, nullptr);
    signalPipe = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    m_pipe[0] = m_pipe[1] = -1;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(m_pipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

// Only async-signal-safe calls here.
void TerminationSignals::handle(int signalNumber)
{
    const int savedErrno = errno;
    // A write to standard output or error that waits for a reader who does
    // not read must not hold the program: it ends, and the signal is told.
    stopWaitingForStandardStreams();
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    const int pipe = signalPipe;
    if (pipe >= 0) {
        // A full pipe holds enough signals already.
        [[maybe_unused]] const ssize_t written = ::write(pipe, &number, 1);
    }
    errno = savedErrno;
}
