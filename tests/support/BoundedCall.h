#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cerrno>
#include <csignal>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tolvane::Testing {

// The end of a call made in a child process.
struct BoundedOutcome
{
    bool ended = false;    // the call returned within the time
    QByteArray answer;     // what it returned, when it ended
    QString failure;       // else why not: out of time, or how the child died
};

// Makes `call` in a forked child and waits at most `timeoutMs` for it. A call
// that blocks for ever (opening a FIFO) or reads without end (a device) ends
// as a failure of the test, with the child killed, instead of hanging or
// filling the memory of the test program: the child may take only a few
// hundred megabytes more than it started with (not under the address
// sanitizer, which reserves its memory up front).
//
//     const BoundedOutcome outcome = boundedCall([&] { return QByteArray::number(reader.read(path)); });
//     QVERIFY2(outcome.ended, qPrintable(outcome.failure));
inline BoundedOutcome boundedCall(const std::function<QByteArray()>& call, int timeoutMs = 10000)
{
    BoundedOutcome outcome;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        outcome.failure = QStringLiteral("no pipe");
        return outcome;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
#if !defined(__SANITIZE_ADDRESS__)
        rlimit memory;
        if (::getrlimit(RLIMIT_AS, &memory) == 0) {
            QFile status(QStringLiteral("/proc/self/statm"));
            const qint64 pages =
                status.open(QIODevice::ReadOnly) ? status.readAll().split(' ').value(0).toLongLong() : 0;
            if (pages > 0) {
                memory.rlim_cur = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + 512ll * 1024 * 1024);
                ::setrlimit(RLIMIT_AS, &memory);
            }
        }
#endif
        const QByteArray answer = call();
        qsizetype written = 0;
        while (written < answer.size()) {
            const ssize_t count = ::write(channel[1], answer.constData() + written, size_t(answer.size() - written));
            if (count <= 0)
                ::_exit(2);
            written += count;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    if (child < 0) {
        ::close(channel[0]);
        outcome.failure = QStringLiteral("no child process");
        return outcome;
    }

    QElapsedTimer clock;
    clock.start();
    QByteArray answer;
    bool open = true;
    while (open && clock.elapsed() < timeoutMs) {
        pollfd wait{channel[0], POLLIN, 0};
        if (::poll(&wait, 1, int(qMax<qint64>(1, timeoutMs - clock.elapsed()))) <= 0)
            continue;
        char buffer[4096];
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count > 0)
            answer.append(buffer, count);
        else
            open = false;
    }
    ::close(channel[0]);
    if (open)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (open) {
        outcome.failure = QStringLiteral("the call did not end within %1 ms").arg(timeoutMs);
    } else if (WIFSIGNALED(status)) {
        outcome.failure = QStringLiteral("the call died of signal %1").arg(WTERMSIG(status));
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.failure = QStringLiteral("the call could not say its answer");
    } else {
        outcome.ended = true;
        outcome.answer = answer;
    }
    return outcome;
}

// Kinds of thing a user may name where a file belongs, made at `path`:
// a FIFO nobody writes to, a folder, or a link to /dev/zero.
enum class NotAFile { Fifo, Folder, EndlessDevice };

inline bool makeNotAFile(NotAFile kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case NotAFile::Fifo:
        return ::mkfifo(name.constData(), 0644) == 0;
    case NotAFile::Folder:
        return ::mkdir(name.constData(), 0755) == 0;
    case NotAFile::EndlessDevice:
        return ::symlink("/dev/zero", name.constData()) == 0;
    }
    return false;
}

} // namespace Tolvane::Testing
