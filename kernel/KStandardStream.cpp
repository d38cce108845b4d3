#include "KStandardStream.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Set by the stop, never cleared.
std::atomic<bool> waitingStopped{false};
// The writing end of the wake-up pipe for the stop; -1 until it is made.
std::atomic<int> wakeUpWriteEnd{-1};
// The thread inside a write() that may wait (see Channel::writeBlocking);
// 0 when none is.
std::atomic<pid_t> blockedWriter{0};
// Whether the interrupt signal has its handler: sent only then.
std::atomic<bool> interruptHandled{false};
// Whether the thread that repeats the interrupt runs in this process (a
// forked child has none until its own first such write).
std::atomic<bool> repeaterRunning{false};
// Whether the stop made SIGTTOU ignored. Read in a child between fork and
// exec, which may share the parent's memory and a small stack: a plain
// variable, so that the read resolves no symbol there.
volatile std::sig_atomic_t terminalStopIgnored = 0;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free
                  && std::atomic<pid_t>::is_always_lock_free,
              "the stop is set from a signal handler");

// Ends a write() that waits: its handler does nothing and does not restart
// the call. Ignored by default, so a stray one harms nobody.
constexpr int InterruptSignal = SIGURG;
// How often the stop interrupts a thread still inside its write(): the
// signal may land just before the call starts.
constexpr int InterruptRepeatMs = 2;
// How long, after the stop, a write that is about to start may wait before
// the interrupt comes.
constexpr int InterruptIdleMs = 20;

// How long a write that the descriptor refused right after it polled
// writable waits before it tries again: a terminal with one byte of room
// polls writable but takes no line end ("\r\n" in its usual mode), and a
// terminal left non-blocking by its shell refuses while another writer
// holds it.
constexpr int RefusedRetryMs = 10;

// How often, after the stop, a write that the interrupt met while the
// descriptor had room is tried again: the interrupt is meant for a write
// that waits, but may land on one that would go out at once (the result
// line after the stop).
constexpr int RetriesWithRoomAfterStop = 3;

pid_t currentThread()
{
    return pid_t(::syscall(SYS_gettid));
}

// One write at a time, for both streams: they may be one pipe (2>&1).
std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reading end of the wake-up pipe; -1 until it is made.
std::atomic<int> wakeUpReadEnd{-1};

bool makeWakeUpPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    wakeUpReadEnd.store(ends[0]);
    wakeUpWriteEnd.store(ends[1]);
    return true;
}

// A forked child has a wake-up pipe of its own, lest a stop of the parent
// or of the child end the other's waits (the byte is never read), and makes
// its own repeating thread: it has none of its parent's threads.
void renewInTheChild()
{
    const int readEnd = wakeUpReadEnd.exchange(-1);
    const int writeEnd = wakeUpWriteEnd.exchange(-1);
    if (readEnd >= 0) {
        ::close(readEnd);
        ::close(writeEnd);
        makeWakeUpPipe();
    }
    repeaterRunning.store(false);
    blockedWriter.store(0);
}

// The reading end of the wake-up pipe, made at the first write (under the
// write lock); -1 when it cannot be made, and the writes then wait as a
// plain write does. The stop writes a byte that nobody reads, so every wait
// from then on ends at once.
int wakeUpEnd()
{
    static const bool made = [] {
        ::pthread_atfork(nullptr, nullptr, &renewInTheChild);
        return makeWakeUpPipe();
    }();
    (void)made;
    return wakeUpReadEnd.load();
}

void onInterrupt(int) {}

// Once the stop came, interrupts the thread inside a write() that waits
// until it has left it. Runs for the rest of the program.
void repeatInterrupts(int wakeUp)
{
    while (!waitingStopped.load()) {
        pollfd woken = {wakeUp, POLLIN, 0};
        ::poll(&woken, wakeUp >= 0 ? 1 : 0, wakeUp >= 0 ? -1 : InterruptIdleMs);
    }
    const pid_t process = ::getpid();
    for (;;) {
        const pid_t writer = blockedWriter.load();
        if (writer != 0)
            ::syscall(SYS_tgkill, process, writer, InterruptSignal);
        ::poll(nullptr, 0, writer != 0 ? InterruptRepeatMs : InterruptIdleMs);
    }
}

// The interrupt's handler, once, and the thread that repeats it, made at
// the first write that may wait in write() (under the write lock). Without
// the thread the stop still interrupts such a write once, from the signal
// handler.
void prepareInterrupt(int wakeUp)
{
    [[maybe_unused]] static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = &onInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the interrupted write() returns
        if (::sigaction(InterruptSignal, &action, nullptr) != 0)
            return false;
        interruptHandled.store(true);
        return true;
    }();
    if (!interruptHandled.load() || repeaterRunning.load())
        return;
    // The thread takes no signal meant for the program.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    try {
        // Never joined: the writer's statics are never destroyed.
        std::thread(&repeatInterrupts, wakeUp).detach();
        repeaterRunning.store(true);
    } catch (const std::system_error&) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool pollsWritableNow(int descriptor)
{
    pollfd watched = {descriptor, POLLOUT, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & POLLOUT);
}

// One standard descriptor and the way to write to it so that a stop can end
// any wait. The inherited descriptor's flags are shared with whoever made
// it, so they stay as they are.
class Channel
{
public:
    explicit Channel(int descriptor)
        : m_descriptor(descriptor)
    {
    }

    // Chooses the way anew when the descriptor names another file than
    // before (standard error redirected while the program runs). Before
    // each whole write.
    void follow()
    {
        struct stat now = {};
        if (::fstat(m_descriptor, &now) != 0) {
            forget();
            m_way = Way::Plain; // the write reports the closed descriptor
            return;
        }
        if (m_known && now.st_dev == m_device && now.st_ino == m_inode && now.st_rdev == m_deviceNumber)
            return;
        forget();
        m_known = true;
        m_device = now.st_dev;
        m_inode = now.st_ino;
        m_deviceNumber = now.st_rdev;
        if (S_ISREG(now.st_mode) || S_ISBLK(now.st_mode)) {
            m_way = Way::Plain;
        } else if (S_ISSOCK(now.st_mode)) {
            m_way = Way::Socket;
        } else if (S_ISFIFO(now.st_mode)) {
            m_own = openOwnDescription();
            m_way = m_own >= 0 ? Way::OwnDescription : Way::Blocking;
        } else {
            // A terminal, or another device: written as a file is.
            m_way = Way::Blocking;
        }
    }

    // Bytes written, or -1 with errno (EAGAIN: none could go without a
    // wait; EINTR: interrupted, by the stop or another signal).
    ssize_t write(const char* bytes, size_t size)
    {
        switch (m_way) {
        case Way::Socket:
            return ::send(m_descriptor, bytes, std::min<size_t>(size, PIPE_BUF), MSG_DONTWAIT | MSG_NOSIGNAL);
        case Way::OwnDescription:
            // What a pipe that polls writable takes at once, and whole
            // among other writers of the same pipe.
            return ::write(m_own, bytes, std::min<size_t>(size, PIPE_BUF));
        case Way::Blocking:
            return writeBlocking(bytes, size);
        case Way::Plain:
            return ::write(m_descriptor, bytes, size);
        }
        return -1;
    }
    // Whether a write may wait inside write(), where only the interrupt
    // ends it.
    bool writesBlocking() const { return m_way == Way::Blocking; }
    // The descriptor to poll for room.
    int polled() const { return m_way == Way::OwnDescription ? m_own : m_descriptor; }
    bool sameFileAs(const Channel& other) const
    {
        return m_known && other.m_known && m_device == other.m_device && m_inode == other.m_inode
            && m_deviceNumber == other.m_deviceNumber;
    }

    // A line of this file that the stop cut: the next write begins a line.
    bool lineCut() const { return m_lineCut; }
    // Bytes of a write went out, the last one `last`.
    void noteWritten(char last)
    {
        m_midLine = last != '\n';
        m_lineCut = false;
    }
    // The stop dropped the rest of a write.
    void noteCut()
    {
        if (m_midLine)
            m_lineCut = true;
    }
    // The line was ended through the other stream on the same file.
    void forgetCut() { m_lineCut = false; }

private:
    enum class Way { Plain, OwnDescription, Socket, Blocking };

    // The whole buffer in one blocking write() on the inherited descriptor,
    // as a blocking writer writes: a terminal holds its write lock for the
    // whole call, so the line is not torn by other programs' writes, and the
    // program waits its turn with them. The stop interrupts it; after the
    // stop, only a descriptor with room at once is written.
    ssize_t writeBlocking(const char* bytes, size_t size)
    {
        blockedWriter.store(currentThread());
        ssize_t written = -1;
        if (waitingStopped.load() && !pollsWritableNow(m_descriptor))
            errno = EAGAIN;
        else
            written = ::write(m_descriptor, bytes, size);
        const int reason = errno;
        blockedWriter.store(0);
        errno = reason;
        return written;
    }

    // The same pipe opened again, non-blocking, through /proc; -1 when it
    // cannot be (no /proc, a FIFO whose reader has gone). A pipe opened
    // again is the very same pipe, unlike a device.
    int openOwnDescription() const
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_descriptor);
        return ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }

    void forget()
    {
        if (m_own >= 0)
            ::close(m_own);
        m_own = -1;
        m_known = false;
        m_lineCut = false;
        m_midLine = false;
    }

    const int m_descriptor;
    Way m_way = Way::Plain;
    int m_own = -1;
    bool m_known = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    dev_t m_deviceNumber = 0;
    bool m_lineCut = false;
    // The last byte that went out was no line end.
    bool m_midLine = false;
};

Channel& channelOf(int descriptor)
{
    // Never destroyed: a thread may still write while the statics go.
    static Channel* const output = new Channel(STDOUT_FILENO);
    static Channel* const error = new Channel(STDERR_FILENO);
    return descriptor == STDOUT_FILENO ? *output : *error;
}

Channel& otherChannel(int descriptor)
{
    return channelOf(descriptor == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO);
}

// Waits until the channel may take bytes, a stop came, or `timeoutMs` has
// passed (-1: no limit). False when the descriptor can take no more (its
// reader went away) or the stop ended the wait.
bool waitForRoom(const Channel& channel, int wakeUp, int timeoutMs)
{
    for (;;) {
        // Read after the wake-up pipe is there: a stop that came before it
        // was made wrote no byte into it.
        const bool stopped = waitingStopped.load();
        pollfd watched[2] = {{channel.polled(), timeoutMs < 0 ? short(POLLOUT) : short(0), 0}, {wakeUp, POLLIN, 0}};
        const int ready = ::poll(watched, wakeUp >= 0 ? 2 : 1, stopped ? 0 : timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (watched[0].revents & POLLOUT)
            return true;
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return false;
        // Stopped, and the reader takes nothing at once: the rest is dropped.
        if (waitingStopped.load())
            return false;
        if (ready == 0)
            return true; // the pause is over
    }
}

void writeWhole(int descriptor, QByteArrayView bytes)
{
    std::lock_guard<std::mutex> lock(writeMutex());
    Channel& channel = channelOf(descriptor);
    channel.follow();
    Channel& other = otherChannel(descriptor);
    const bool sharedFile = channel.sameFileAs(other);
    const int wakeUp = wakeUpEnd();
    if (channel.writesBlocking())
        prepareInterrupt(wakeUp);

    // A line that the stop cut, on this file through either stream: what
    // comes next stands on a line of its own, the line end in the same write.
    QByteArray joined;
    if ((channel.lineCut() || (sharedFile && other.lineCut())) && !bytes.empty() && bytes.front() != '\n') {
        joined = '\n' + bytes.toByteArray();
        bytes = joined;
    }
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    bool roomSeen = false;
    int interruptedAfterStop = 0;
    while (left > 0) {
        const ssize_t written = channel.write(next, size_t(left));
        if (written > 0) {
            next += written;
            left -= written;
            roomSeen = false;
            interruptedAfterStop = 0;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            // The stop ended the wait: the rest is dropped, unless the
            // descriptor has room now (the next write looks first).
            if (waitingStopped.load() && channel.writesBlocking()
                && ++interruptedAfterStop > RetriesWithRoomAfterStop)
                break;
            continue;
        }
        if (written == 0 || errno != EAGAIN)
            break; // the reader went away (EPIPE), a full disk, a refusing device, ...
        // Refused right after the descriptor polled writable: a pause, so
        // that the wait does not spin.
        if (!waitForRoom(channel, wakeUp, roomSeen ? RefusedRetryMs : -1))
            break;
        roomSeen = true;
    }

    if (next != bytes.data()) {
        channel.noteWritten(next[-1]);
        if (sharedFile)
            other.forgetCut();
    }
    if (left > 0 && waitingStopped.load())
        channel.noteCut();
}

} // namespace

void writeStandardOutput(QByteArrayView bytes)
{
    writeWhole(STDOUT_FILENO, bytes);
}

void writeStandardError(QByteArrayView bytes)
{
    writeWhole(STDERR_FILENO, bytes);
}

void stopWaitingForStandardStreams() noexcept
{
    const int savedErrno = errno;
    waitingStopped.store(true);
    const int wakeUp = wakeUpWriteEnd.load();
    if (wakeUp >= 0) {
        const char byte = 1;
        // A full pipe has woken every wait already.
        [[maybe_unused]] const ssize_t written = ::write(wakeUp, &byte, 1);
    }
    // The first interrupt at once; the repeating thread sends the rest.
    const pid_t writer = blockedWriter.load();
    if (writer != 0 && interruptHandled.load())
        ::syscall(SYS_tgkill, ::getpid(), writer, InterruptSignal);
    // A background program's writes to a `tostop` terminal no longer stop
    // it: the kernel lets them through while SIGTTOU is ignored.
    struct sigaction current = {};
    if (::sigaction(SIGTTOU, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO)
        && current.sa_handler == SIG_DFL) {
        struct sigaction ignored = {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        if (::sigaction(SIGTTOU, &ignored, nullptr) == 0)
            terminalStopIgnored = 1;
    }
    errno = savedErrno;
}

void restoreTerminalStopForChild() noexcept
{
    if (!terminalStopIgnored)
        return;
    const int savedErrno = errno;
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGTTOU, &standard, nullptr);
    errno = savedErrno;
}
