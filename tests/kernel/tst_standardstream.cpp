// The programs' writer of standard output and error (KStandardStream.h),
// on standard error redirected into a pipe of one page (or a FIFO, a
// terminal, a socket) that the test reads only when it wants: a slow reader
// gets every line whole, a held write waits where a stop can end it, and a
// stop ends a write that waits for a reader who never reads.

#include "KChildProcess.h"
#include "KStandardStream.h"

#include "TestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <functional>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Generous: only there to catch a write that never returns.
constexpr int HangLimitMs = 20000;

// What standard error goes into while a test holds its reader.
enum class Reader { Pipe, Fifo, Terminal, Socket };

// Standard error goes into a fresh pipe of one page (or a FIFO, a
// pseudo-terminal, a socket, each with as little room) while this lives;
// the test reads it only when it wants. The writing end is blocking, as a
// shell leaves it.
class ErrorInto
{
public:
    explicit ErrorInto(Reader reader = Reader::Pipe)
    {
        if (!open(reader))
            return;
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_writingEnd, STDERR_FILENO);
    }
    ~ErrorInto()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        for (const int end : {m_readingEnd, m_writingEnd}) {
            if (end >= 0)
                ::close(end);
        }
    }
    ErrorInto(const ErrorInto&) = delete;
    ErrorInto& operator=(const ErrorInto&) = delete;

    bool isOpen() const { return m_saved >= 0; }
    int bytesWaiting() const
    {
        int count = 0;
        return ::ioctl(m_readingEnd, FIONREAD, &count) == 0 ? count : -1;
    }
    bool writingEndIsNonBlocking() const { return ::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK; }
    // Up to `most` bytes, waiting at most `timeoutMs`; false when nothing came.
    bool read(QByteArray& into, int most, int timeoutMs = HangLimitMs)
    {
        pollfd readable = {m_readingEnd, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) != 1)
            return false;
        QByteArray bytes(most, Qt::Uninitialized);
        const ssize_t count = ::read(m_readingEnd, bytes.data(), size_t(most));
        if (count <= 0)
            return false;
        into += bytes.left(count);
        return true;
    }

private:
    bool open(Reader reader)
    {
        switch (reader) {
        case Reader::Pipe: {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) != 0)
                return false;
            m_readingEnd = ends[0];
            m_writingEnd = ends[1];
            return ::fcntl(m_readingEnd, F_SETPIPE_SZ, 4096) > 0;
        }
        case Reader::Fifo: {
            if (!m_folder.isValid())
                return false;
            const QByteArray path = QFile::encodeName(m_folder.filePath(QStringLiteral("fifo")));
            if (::mkfifo(path.constData(), 0600) != 0)
                return false;
            m_readingEnd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            m_writingEnd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            return m_readingEnd >= 0 && m_writingEnd >= 0 && ::fcntl(m_readingEnd, F_SETPIPE_SZ, 4096) > 0;
        }
        case Reader::Terminal: {
            // In its usual (cooked) mode, as a terminal window leaves it.
            m_readingEnd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_readingEnd < 0 || ::grantpt(m_readingEnd) != 0 || ::unlockpt(m_readingEnd) != 0)
                return false;
            m_writingEnd = ::open(::ptsname(m_readingEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
            return m_writingEnd >= 0;
        }
        case Reader::Socket: {
            int ends[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
                return false;
            m_readingEnd = ends[0];
            m_writingEnd = ends[1];
            const int size = 4096;
            return ::setsockopt(m_writingEnd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0
                && ::setsockopt(m_readingEnd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == 0;
        }
        }
        return false;
    }

    QTemporaryDir m_folder;
    int m_readingEnd = -1;
    int m_writingEnd = -1;
    int m_saved = -1;
};

// The system call a thread of this process waits in; -1 while it runs.
long waitingCall(pid_t thread)
{
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
    if (!call.open(QIODevice::ReadOnly))
        return -1;
    bool isNumber = false;
    const long number = call.readAll().split(' ').value(0).trimmed().toLong(&isNumber);
    return isNumber ? number : -1;
}

bool isPollCall(long number)
{
#ifdef SYS_poll
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

QByteArray lineOf(int thread, int number)
{
    return "thread " + QByteArray::number(thread) + " line " + QByteArray::number(number) + ' '
        + QByteArray(60 + number % 50, char('a' + thread)) + '\n';
}

void onStopSignal(int)
{
    stopWaitingForStandardStreams();
}

// Stops the writer's waits the way the programs' termination handler does:
// its handler restarts the calls it interrupts (SA_RESTART).
bool catchStopSignal(struct sigaction* previous = nullptr)
{
    struct sigaction action = {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGUSR1, &action, previous) == 0;
}

// Waits until `returned` or the hang limit; true when it returned.
bool waitUntil(const std::atomic<bool>& returned)
{
    QElapsedTimer clock;
    clock.start();
    while (!returned) {
        if (clock.hasExpired(HangLimitMs))
            return false;
        ::usleep(1000);
    }
    return true;
}

// Writes `text` to standard error in a thread while nobody reads, and once
// the write is held sends the stop signal to that very thread. 0 when the
// held write ended, else what went wrong (see heldWriteOutcomes).
int stopTheHeldWriteOf(const QByteArray& text, const std::function<int()>& bytesWaiting)
{
    if (!catchStopSignal())
        return 1;
    const bool nonBlocking = ::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK;
    std::atomic<pid_t> writerThread{0};
    std::atomic<bool> returned{false};
    std::thread writer([&] {
        writerThread = ::gettid();
        writeStandardError(text);
        returned = true;
    });
    QElapsedTimer clock;
    clock.start();
    // Held: inside a system call, with the reader's side full.
    while (!(writerThread != 0 && waitingCall(writerThread) >= 0 && bytesWaiting() > 0)) {
        if (returned || clock.hasExpired(HangLimitMs)) {
            writer.detach();
            return 3;
        }
        ::usleep(10000);
    }
    ::usleep(100000);
    if (returned) {
        writer.join();
        return 3;
    }
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    if (!waitUntil(returned)) {
        writer.detach(); // held for good: the process ends with it
        return 4;
    }
    writer.join();
    const bool nowNonBlocking = ::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK;
    return nowNonBlocking == nonBlocking ? 0 : 5;
}

const QMap<int, const char*> heldWriteOutcomes{{1, "the terminal or the signal could not be set up"},
                                                {2, "the terminal could be opened again by its name"},
                                                {3, "the write was not held"},
                                                {4, "the held write did not end at the stop"},
                                                {5, "the descriptor's flags changed"},
                                                {6, "the next write after the stop did not go out"},
                                                {7, "what came before the stop is no whole beginning"},
                                                {8, "the line after the stop does not stand on its own"}};

// A forked child's exit code, or -1 when it did not end within the limit
// (it is killed then) or was killed.
int exitCodeOf(pid_t child)
{
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 2 * HangLimitMs);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a forked child: leads a session whose controlling terminal is
// `terminal`, with standard error on it, becomes nobody, and writes `text`
// there while nobody reads, then stops the held write (stopTheHeldWriteOf).
int writeAsNobodyOn(int master, const QByteArray& terminal, const QByteArray& text)
{
    constexpr uid_t Nobody = 65534;
    ::setsid();
    const int opened = ::open(terminal.constData(), O_RDWR);
    if (opened < 0 || ::ioctl(opened, TIOCSCTTY, 0) != 0 || ::dup2(opened, STDERR_FILENO) < 0)
        return 1;
    if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
        return 1;
    // Its /proc files, where it sees its writer wait, stay its own.
    ::prctl(PR_SET_DUMPABLE, 1);
    const int again = ::open("/proc/self/fd/2", O_WRONLY | O_NOCTTY);
    if (again >= 0)
        return 2;
    return stopTheHeldWriteOf(text, [master] {
        int count = 0;
        return ::ioctl(master, FIONREAD, &count) == 0 ? count : -1;
    });
}

// In a forked child: standard error into `reader`, a held write stopped
// (stopTheHeldWriteOf), then what the reader holds taken and one more line
// written: the bytes before the stop are a whole beginning of `text`, and
// the line stands on a line of its own.
int stopAndWriteALineInto(Reader reader, const QByteArray& text)
{
    ErrorInto held(reader);
    if (!held.isOpen())
        return 1;
    const int stopped = stopTheHeldWriteOf(text, [&held] { return held.bytesWaiting(); });
    if (stopped != 0)
        return stopped;
    // Read until standard error has room again: a terminal passes what it
    // holds to its reader a little later.
    QByteArray read;
    QElapsedTimer clock;
    clock.start();
    for (pollfd room = {STDERR_FILENO, POLLOUT, 0}; ::poll(&room, 1, 10) != 1;) {
        while (held.bytesWaiting() > 0 && held.read(read, 4096, 0)) {
        }
        if (clock.hasExpired(HangLimitMs))
            return 6;
    }
    while (held.bytesWaiting() > 0 && held.read(read, 4096, 0)) {
    }
    const QByteArray line = "the result line\n";
    writeStandardError(line);
    // A terminal passes a write on in pieces (its line ends apart), each a
    // little later: read until the line is there or nothing more comes.
    const auto received = [&read, reader] {
        QByteArray text = read;
        // A terminal in its usual mode ends each line in "\r\n".
        if (reader == Reader::Terminal)
            text.replace("\r\n", "\n");
        return text;
    };
    while (!received().endsWith(line)) {
        if (!held.read(read, 4096, 1000))
            return 6;
    }
    read = received();
    const QByteArray before = read.chopped(line.size());
    if (!before.endsWith('\n'))
        return 8;
    // The line end the writer put before the line, after a cut one, aside.
    if (!text.startsWith(before) && !text.startsWith(before.chopped(1)))
        return 7;
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Reader)

class TestKStandardStream : public QObject
{
    Q_OBJECT
private slots:
    // Several threads write lines faster than the reader takes them: each
    // waits, and the reader gets every line whole, each thread's in order.
    void slowReaderGetsEveryLine()
    {
        constexpr int Threads = 4;
        constexpr int Lines = 150;
        ErrorInto pipe;
        QVERIFY(pipe.isOpen());
        qsizetype expectedBytes = 0;
        for (int thread = 0; thread < Threads; ++thread) {
            for (int number = 0; number < Lines; ++number)
                expectedBytes += lineOf(thread, number).size();
        }
        std::vector<std::thread> writers;
        for (int thread = 0; thread < Threads; ++thread) {
            writers.emplace_back([thread] {
                for (int number = 0; number < Lines; ++number)
                    writeStandardError(lineOf(thread, number));
            });
        }
        QByteArray read;
        while (read.size() < expectedBytes && pipe.read(read, 300))
            QThread::usleep(200);
        for (std::thread& writer : writers)
            writer.join();
        QCOMPARE(read.size(), expectedBytes);

        int next[Threads] = {};
        const QList<QByteArray> lines = read.chopped(1).split('\n');
        for (const QByteArray& line : lines) {
            const int thread = line.mid(7, 1).toInt();
            QVERIFY2(thread >= 0 && thread < Threads && line + '\n' == lineOf(thread, next[thread]), line.constData());
            ++next[thread];
        }
    }

    // A reader who stops reading holds a write, and once it reads again
    // every byte comes, in order; the descriptor's flags stay as they were.
    // A pipe, FIFO or socket holds it in poll(), where a stop ends it: a
    // write() to a socket that polled writable would wait until all its
    // bytes were taken. A terminal holds it in one blocking write(), which
    // it keeps whole among other programs' writes (the stop interrupts it:
    // stopEndsAHeldWrite).
    void heldWriteWaitsForTheReader_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::newRow("pipe") << Reader::Pipe;
        QTest::newRow("FIFO") << Reader::Fifo;
        QTest::newRow("terminal") << Reader::Terminal;
        QTest::newRow("socket") << Reader::Socket;
    }
    void heldWriteWaitsForTheReader()
    {
        QFETCH(Reader, reader);
        ErrorInto held(reader);
        QVERIFY(held.isOpen());
        QByteArray text;
        for (int number = 0; text.size() < 256 * 1024; ++number)
            text += lineOf(number % 4, number);
        const auto writerThread = std::make_shared<std::atomic<pid_t>>(0);
        const auto returned = std::make_shared<std::atomic<bool>>(false);
        std::thread writer([text, writerThread, returned] {
            *writerThread = ::gettid();
            writeStandardError(text);
            *returned = true;
        });
        // Waiting in a system call (-1: running), with the reader's side full.
        const auto waitsWhereItShould = [&] {
            const long call = *writerThread != 0 ? waitingCall(*writerThread) : -1;
            return reader == Reader::Terminal ? call >= 0 && held.bytesWaiting() > 0 : isPollCall(call);
        };
        const bool waitsInPoll = QTest::qWaitFor(waitsWhereItShould, HangLimitMs);
        const long call = *writerThread != 0 ? waitingCall(*writerThread) : -1;
        QVERIFY2(!*returned, "the write did not wait for the reader");

        // A terminal in its usual mode ends each line in "\r\n".
        const auto asWritten = [reader](QByteArray bytes) {
            return reader == Reader::Terminal ? bytes.replace("\r\n", "\n") : bytes;
        };
        QByteArray read;
        while (asWritten(read).size() < text.size() && held.read(read, 4096)) {
        }
        if (!QTest::qWaitFor([&] { return bool(*returned); }, HangLimitMs)) {
            writer.detach();
            QFAIL("the held write did not end once the reader read");
        }
        writer.join();
        QVERIFY2(waitsInPoll, qPrintable(QStringLiteral("the held write waited in system call %1").arg(call)));
        QVERIFY(!held.writingEndIsNonBlocking());
        read = asWritten(read);
        QCOMPARE(read.size(), text.size());
        QVERIFY(read == text);
    }

    // Another user's terminal, as after su, which the program may not open
    // again by its name, but which is its controlling terminal: a held
    // write ends at the stop all the same, and the terminal's flags stay as
    // they were. In a child that leads a session on a terminal only root may
    // open, and then runs as nobody.
    void anotherUsersControllingTerminal()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to give a terminal to another user");
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const QByteArray terminal = ::ptsname(master);
        QVERIFY(::chown(terminal.constData(), 0, 0) == 0 && ::chmod(terminal.constData(), 0600) == 0);
        QByteArray text;
        for (int number = 0; text.size() < 256 * 1024; ++number)
            text += lineOf(number % 4, number);

        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(writeAsNobodyOn(master, terminal, text));
        QVERIFY(child > 0);
        const int outcome = exitCodeOf(child);
        ::close(master);
        QVERIFY2(outcome == 0, heldWriteOutcomes.value(outcome, "the child did not end"));
    }

    // A write held by a reader who never reads, whatever standard error is,
    // ends once the stop signal comes to the writing thread itself, whose
    // handler restarts what it interrupts; the flags stay as they were. A
    // line the stop cut is not glued to the next: the next write, once the
    // reader reads again, begins on a line of its own. In a forked child
    // each: the stop is for good.
    void stopEndsAHeldWrite_data()
    {
        QTest::addColumn<Reader>("reader");
        QTest::newRow("pipe") << Reader::Pipe;
        QTest::newRow("FIFO") << Reader::Fifo;
        QTest::newRow("terminal") << Reader::Terminal;
        QTest::newRow("socket") << Reader::Socket;
    }
    void stopEndsAHeldWrite()
    {
        QFETCH(Reader, reader);
        QByteArray text;
        for (int number = 0; text.size() < 256 * 1024; ++number)
            text += lineOf(number % 4, number);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(stopAndWriteALineInto(reader, text));
        QVERIFY(child > 0);
        const int outcome = exitCodeOf(child);
        QVERIFY2(outcome == 0, heldWriteOutcomes.value(outcome, "the child did not end"));
    }

    // From the stop on a background program's writes to a `tostop` terminal
    // no longer stop it, but a program it starts then is stopped by its
    // terminal as any program is. In a forked child: the stop is for good.
    void terminalStopsAfterTheStop()
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const auto terminalStop = [] {
                struct sigaction current = {};
                ::sigaction(SIGTTOU, nullptr, &current);
                return current.sa_handler;
            };
            stopWaitingForStandardStreams();
            if (terminalStop() != SIG_IGN)
                ::_exit(1);
            const pid_t started = ::fork();
            if (started == 0) {
                resetStopSignalsForExec();
                ::_exit(terminalStop() == SIG_DFL ? 0 : 1);
            }
            int status = 0;
            while (::waitpid(started, &status, 0) < 0 && errno == EINTR) {
            }
            ::_exit(!WIFEXITED(status) ? 3 : WEXITSTATUS(status) == 0 ? 0 : 2);
        }
        QVERIFY(child > 0);
        const int outcome = exitCodeOf(child);
        QVERIFY2(outcome != 1, "the stop left SIGTTOU at its default action");
        QVERIFY2(outcome != 2, "a program started after the stop ignores SIGTTOU");
        QCOMPARE(outcome, 0);
    }

    // A write held by a reader who never reads returns once a stop signal
    // came, and later writes no longer wait; the bytes that did go are a
    // whole beginning. The descriptor's flags stay as they were. Last: the
    // stop is for good.
    void stopEndsWaitsForGood()
    {
        ErrorInto pipe;
        QVERIFY(pipe.isOpen());
        struct sigaction action = {};
        action.sa_handler = &onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous = {};
        QCOMPARE(::sigaction(SIGUSR1, &action, &previous), 0);

        QByteArray text;
        for (int number = 0; text.size() < 64 * 1024; ++number)
            text += lineOf(number % 4, number);
        // Shared: a writer that never returns is left behind.
        const auto returned = std::make_shared<std::atomic<bool>>(false);
        std::thread writer([text, returned] {
            writeStandardError(text);
            *returned = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return pipe.bytesWaiting() > 0; }, HangLimitMs));
        QTest::qWait(200);
        QVERIFY2(!*returned, "the write did not wait for the reader");

        // To the writing thread, as a signal may come to any thread.
        QCOMPARE(::pthread_kill(writer.native_handle(), SIGUSR1), 0);
        if (!QTest::qWaitFor([&] { return bool(*returned); }, HangLimitMs)) {
            writer.detach();
            QFAIL("the held write did not return after the stop");
        }
        writer.join();
        ::sigaction(SIGUSR1, &previous, nullptr);

        QElapsedTimer clock;
        clock.start();
        writeStandardError(text);
        QVERIFY2(clock.elapsed() < HangLimitMs, "a write after the stop waited");
        QVERIFY(!pipe.writingEndIsNonBlocking());
        QByteArray read;
        while (pipe.bytesWaiting() > 0 && pipe.read(read, 4096)) {
        }
        QVERIFY(!read.isEmpty());
        QVERIFY(text.startsWith(read));
    }
};

TOLVANE_TEST_MAIN(TestKStandardStream)
#include "tst_standardstream.moc"
