// The programs' writer of standard output and error (KStandardStream.h),
// on standard error redirected into a pipe of one page that the test reads
// only when it wants: a slow reader gets every line whole, and a stop ends a
// write that waits for a reader who never reads.

#include "KStandardStream.h"

#include "TestMain.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Generous: only there to catch a write that never returns.
constexpr int HangLimitMs = 20000;

// Standard error goes into a fresh pipe of one page while this lives.
class ErrorIntoPipe
{
public:
    ErrorIntoPipe()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            return;
        ::fcntl(m_ends[0], F_SETPIPE_SZ, 4096);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_ends[1], STDERR_FILENO);
    }
    ~ErrorIntoPipe()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
        for (const int end : m_ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    ErrorIntoPipe(const ErrorIntoPipe&) = delete;
    ErrorIntoPipe& operator=(const ErrorIntoPipe&) = delete;

    bool isOpen() const { return m_saved >= 0; }
    int bytesWaiting() const
    {
        int count = 0;
        return ::ioctl(m_ends[0], FIONREAD, &count) == 0 ? count : -1;
    }
    bool writingEndIsNonBlocking() const { return ::fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK; }
    // Up to `most` bytes; false when nothing came within the hang limit.
    bool read(QByteArray& into, int most)
    {
        pollfd readable = {m_ends[0], POLLIN, 0};
        if (::poll(&readable, 1, HangLimitMs) != 1)
            return false;
        QByteArray bytes(most, Qt::Uninitialized);
        const ssize_t count = ::read(m_ends[0], bytes.data(), size_t(most));
        if (count <= 0)
            return false;
        into += bytes.left(count);
        return true;
    }

private:
    int m_ends[2] = {-1, -1};
    int m_saved = -1;
};

QByteArray lineOf(int thread, int number)
{
    return "thread " + QByteArray::number(thread) + " line " + QByteArray::number(number) + ' '
        + QByteArray(60 + number % 50, char('a' + thread)) + '\n';
}

void onStopSignal(int)
{
    stopWaitingForStandardStreams();
}

} // namespace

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
        ErrorIntoPipe pipe;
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

    // A write held by a reader who never reads returns once a stop signal
    // came, and later writes no longer wait; the bytes that did go are a
    // whole beginning. The descriptor's flags stay as they were. Last: the
    // stop is for good.
    void stopEndsAHeldWrite()
    {
        ErrorIntoPipe pipe;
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
