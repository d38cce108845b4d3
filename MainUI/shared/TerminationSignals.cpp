#include "TerminationSignals.h"

#include "KStandardStream.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The pipe's writing end for the handler; -1 while nothing catches.
volatile std::sig_atomic_t signalPipe = -1;
// The process that set the catch. A child it starts has the handler, and
// the pipe, until the child runs its program.
volatile std::sig_atomic_t catchingProcess = 0;

// What catches the signals, for the whole process: the handler, the pipe it
// writes into and the handlers it replaced. Made by catchFromStart() or by
// the first object, undone when that object goes.
class Catch
{
public:
    bool isSet() const { return m_pipe[0] >= 0; }
    int readingEnd() const { return m_pipe[0]; }

    bool set()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            m_pipe[0] = m_pipe[1] = -1;
            return false;
        }
        signalPipe = m_pipe[1];
        catchingProcess = ::getpid();
        struct sigaction action = {};
        action.sa_handler = &handle;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGTERM, &action, &m_previousTerm) != 0 || ::sigaction(SIGINT, &action, &m_previousInt) != 0
            || ::sigaction(SIGHUP, &action, &m_previousHup) != 0) {
            const int reason = errno;
            undo();
            errno = reason;
            return false;
        }
        return true;
    }

    void undo()
    {
        if (!isSet())
            return;
        ::sigaction(SIGTERM, &m_previousTerm, nullptr);
        ::sigaction(SIGINT, &m_previousInt, nullptr);
        ::sigaction(SIGHUP, &m_previousHup, nullptr);
        signalPipe = -1;
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
        m_pipe[0] = m_pipe[1] = -1;
    }

private:
    // Only async-signal-safe calls here.
    static void handle(int signalNumber)
    {
        const int savedErrno = errno;
        // In a child between fork and exec the signal is meant for the
        // child: it ends the child, as the default action would once the
        // child runs its program, and never reaches this program's pipe.
        if (::getpid() != catchingProcess) {
            struct sigaction byDefault = {};
            byDefault.sa_handler = SIG_DFL;
            sigemptyset(&byDefault.sa_mask);
            ::sigaction(signalNumber, &byDefault, nullptr);
            // Held while the handler runs: acted on as it returns.
            ::raise(signalNumber);
            errno = savedErrno;
            return;
        }
        // A write to standard output or error that waits for a reader who
        // does not read must not hold the program: it ends, and the signal
        // is told.
        stopWaitingForStandardStreams();
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        const int pipe = signalPipe;
        if (pipe >= 0) {
            // A full pipe holds enough signals already.
            [[maybe_unused]] const ssize_t written = ::write(pipe, &number, 1);
        }
        errno = savedErrno;
    }

    int m_pipe[2] = {-1, -1};
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
    struct sigaction m_previousHup = {};
};

Catch& processCatch()
{
    static Catch caught;
    return caught;
}

// Whether an object listens.
bool listening = false;

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    if (listening) {
        writeStandardError("Termination signals are handled already.\n");
        return;
    }
    Catch& caught = processCatch();
    if (!caught.isSet() && !caught.set()) {
        reportFailure();
        return;
    }
    listening = true;
    m_notifier = new QSocketNotifier(caught.readingEnd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

void TerminationSignals::reportFailure()
{
    const QByteArray reason = QByteArray(std::strerror(errno));
    writeStandardError("Termination signals cannot be handled: " + reason + '\n');
}

bool TerminationSignals::catchFromStart()
{
    Catch& caught = processCatch();
    if (caught.isSet() || caught.set())
        return true;
    reportFailure();
    return false;
}

void TerminationSignals::takePending()
{
    if (m_notifier)
        readPipe();
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    processCatch().undo();
    listening = false;
}

void TerminationSignals::readPipe()
{
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(processCatch().readingEnd(), numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}
