#include "KStandardStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by the stop, never cleared.
std::atomic<bool> waitingStopped{false};
// The writing end of the wake-up pipe for the stop; -1 until it is made.
std::atomic<int> wakeUpWriteEnd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the stop is set from a signal handler");

// How long a write that the descriptor refused right after it polled
// writable waits before it tries again: a terminal with one byte of room
// polls writable but takes no line end ("\r\n" in its usual mode).
constexpr int RefusedRetryMs = 10;

// One write at a time, for both streams: they may be one pipe (2>&1).
std::mutex& writeMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reading end of the wake-up pipe, made at the first write (under the
// write lock); -1 when it cannot be made, and the writes then wait as a
// plain write does. The stop writes a byte that nobody reads, so every wait
// from then on ends at once.
int wakeUpReadEnd()
{
    static int readEnd = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return -1;
        wakeUpWriteEnd.store(ends[1]);
        return ends[0];
    }();
    return readEnd;
}

// One standard descriptor and the way to write to it without a write()
// that waits, which nothing could end. A descriptor that polls writable
// may still block a write: a terminal (writable once any room is free, and
// write() then waits until every byte is queued), a socket, a pipe that
// other processes fill too. The inherited descriptor's flags are shared with
// whoever made it, so they stay as they are; instead the writes go through
// an open file description of the program's own, made non-blocking, on the
// same pipe or terminal, or with send()'s own non-blocking flag to a socket.
// A file never waits for a reader and is written as it is.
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
        if (m_known && now.st_dev == m_device && now.st_ino == m_inode)
            return;
        forget();
        m_known = true;
        m_device = now.st_dev;
        m_inode = now.st_ino;
        if (S_ISREG(now.st_mode) || S_ISBLK(now.st_mode)) {
            m_way = Way::Plain;
        } else if (S_ISSOCK(now.st_mode)) {
            m_way = Way::Socket;
        } else if (S_ISFIFO(now.st_mode) || ::isatty(m_descriptor)) {
            // Another device than a terminal may act on being opened (a
            // tape rewinds when closed): those are only polled.
            m_own = openOwnDescription(now);
            m_way = m_own >= 0 ? Way::OwnDescription : Way::PollFirst;
        } else {
            m_way = Way::PollFirst;
        }
    }

    // Bytes written, or -1 with errno (EAGAIN: none could go without a wait).
    ssize_t write(const char* bytes, size_t size)
    {
        switch (m_way) {
        case Way::Socket:
            return ::send(m_descriptor, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        case Way::OwnDescription:
            return ::write(m_own, bytes, size);
        case Way::Plain:
        case Way::PollFirst:
            return ::write(m_descriptor, bytes, size);
        }
        return -1;
    }
    // Whether a write waits for the descriptor to poll writable first,
    // where a stop can end the wait.
    bool pollsFirst() const { return m_way == Way::PollFirst; }
    // The descriptor to poll for room.
    int polled() const { return m_way == Way::OwnDescription ? m_own : m_descriptor; }

private:
    enum class Way { Plain, OwnDescription, Socket, PollFirst };

    // The same pipe or terminal opened again, non-blocking, through /proc;
    // -1 when it cannot be (no /proc, another user's terminal, a FIFO whose
    // reader has gone). O_NOCTTY: never the controlling terminal of a
    // program that has none. Another user's terminal (after su) that is the
    // program's controlling terminal is open to it as /dev/tty.
    int openOwnDescription(const struct stat& named) const
    {
        constexpr int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", m_descriptor);
        const int own = ::open(path, flags);
        if (own >= 0 || !S_ISCHR(named.st_mode))
            return own;
        // The terminal controls a session: this program's, when /dev/tty
        // is that terminal.
        pid_t session = 0;
        if (::ioctl(m_descriptor, TIOCGSID, &session) != 0 || session != ::getsid(0))
            return -1;
        return ::open("/dev/tty", flags);
    }

    void forget()
    {
        if (m_own >= 0)
            ::close(m_own);
        m_own = -1;
        m_known = false;
    }

    const int m_descriptor;
    Way m_way = Way::PollFirst;
    int m_own = -1;
    bool m_known = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

Channel& channelOf(int descriptor)
{
    // Never destroyed: a thread may still write while the statics go.
    static Channel* const output = new Channel(STDOUT_FILENO);
    static Channel* const error = new Channel(STDERR_FILENO);
    return descriptor == STDOUT_FILENO ? *output : *error;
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
    const int wakeUp = wakeUpReadEnd();
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    bool roomSeen = false;
    while (left > 0) {
        // Polled first, a descriptor this program cannot write without a
        // wait takes at most PIPE_BUF bytes: what a pipe that polls writable
        // takes at once. In every way, the pieces of one line stay whole
        // among other writers of the same pipe.
        if (channel.pollsFirst() && !waitForRoom(channel, wakeUp, -1))
            return;
        const ssize_t written = channel.write(next, size_t(std::min<qsizetype>(left, PIPE_BUF)));
        if (written > 0) {
            next += written;
            left -= written;
            roomSeen = false;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0 || errno != EAGAIN)
            return; // the reader went away (EPIPE), a full disk, ...
        // Refused right after the descriptor polled writable: a pause, so
        // that the wait does not spin.
        if (!waitForRoom(channel, wakeUp, roomSeen ? RefusedRetryMs : -1))
            return;
        roomSeen = true;
    }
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
    errno = savedErrno;
}
