#include "KStandardStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Set by the stop, never cleared.
std::atomic<bool> waitingStopped{false};
// The writing end of the wake-up pipe for the stop; -1 until it is made.
std::atomic<int> wakeUpWriteEnd{-1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the stop is set from a signal handler");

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

void writeWhole(int descriptor, QByteArrayView bytes)
{
    std::lock_guard<std::mutex> lock(writeMutex());
    const int wakeUp = wakeUpReadEnd();
    const char* next = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        // Read after the wake-up pipe is there: a stop that came before it
        // was made wrote no byte into it.
        const bool stopped = waitingStopped.load();
        pollfd watched[2] = {{descriptor, POLLOUT, 0}, {wakeUp, POLLIN, 0}};
        const int ready = ::poll(watched, wakeUp >= 0 ? 2 : 1, stopped ? 0 : -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (watched[0].revents & POLLOUT) {
            // A pipe that polls writable takes PIPE_BUF bytes without
            // blocking; a larger write could wait for the reader.
            const ssize_t written = ::write(descriptor, next, size_t(std::min<qsizetype>(left, PIPE_BUF)));
            if (written > 0) {
                next += written;
                left -= written;
            } else if (written == 0 || (errno != EINTR && errno != EAGAIN)) {
                return; // the reader went away (EPIPE), a full disk, ...
            }
            continue;
        }
        if (watched[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            return;
        // Stopped, and the reader takes nothing at once: the rest is dropped.
        if (waitingStopped.load())
            return;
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
