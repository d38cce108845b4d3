// Watching the end of a program started detached: reported when it ends,
// at once (but queued) when it has gone already, and signals that reach only
// the watched process.
#include "ProcessEndWatcher.h"

#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// A process that runs and has not ended (a zombie has).
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int end = text.lastIndexOf(')');
    return end > 0 && text.size() > end + 2 && text.at(end + 2) != 'Z';
}

} // namespace

class ProcessEndWatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void reportsTheEnd();
    void goneAlreadyIsReportedQueued();
    void signalsThroughTheWatcher();
    void outlivesItsWatcher();
    void programMissing();
};

void ProcessEndWatcherTest::reportsTheEnd()
{
    qint64 pid = 0;
    QVERIFY(ProcessEndWatcher::startDetached(QStringLiteral("sleep"), {QStringLiteral("0.3")}, &pid));
    ProcessEndWatcher watcher(pid);
    QSignalSpy ended(&watcher, &ProcessEndWatcher::ended);
    QVERIFY(watcher.isRunning());
    QCOMPARE(watcher.processId(), pid);
    QVERIFY(ended.wait(10000));
    QVERIFY(!watcher.isRunning());
    QTest::qWait(50);
    QCOMPARE(ended.count(), 1);
}

void ProcessEndWatcherTest::goneAlreadyIsReportedQueued()
{
    // A child of this test that has ended and been collected: its number is free.
    QProcess child;
    child.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    QVERIFY(child.waitForStarted(10000));
    const qint64 pid = child.processId();
    QVERIFY(child.waitForFinished(10000));
    QVERIFY(!isAlive(pid));

    ProcessEndWatcher watcher(pid);
    QSignalSpy ended(&watcher, &ProcessEndWatcher::ended);
    QCOMPARE(ended.count(), 0); // not inside the constructor
    QVERIFY(ended.wait(10000));
    QVERIFY(!watcher.isRunning());
    QVERIFY(!watcher.sendSignal(SIGTERM));
}

void ProcessEndWatcherTest::signalsThroughTheWatcher()
{
    qint64 pid = 0;
    QVERIFY(ProcessEndWatcher::startDetached(QStringLiteral("sleep"), {QStringLiteral("30")}, &pid));
    ProcessEndWatcher watcher(pid);
    QSignalSpy ended(&watcher, &ProcessEndWatcher::ended);
    QVERIFY(watcher.sendSignal(SIGTERM));
    QVERIFY(ended.wait(10000));
    QTRY_VERIFY(!isAlive(pid));
    QVERIFY(!watcher.sendSignal(SIGTERM));
}

void ProcessEndWatcherTest::outlivesItsWatcher()
{
    qint64 pid = 0;
    QVERIFY(ProcessEndWatcher::startDetached(QStringLiteral("sleep"), {QStringLiteral("30")}, &pid));
    {
        ProcessEndWatcher watcher(pid);
        QVERIFY(watcher.isRunning());
    }
    QTest::qWait(100);
    QVERIFY(isAlive(pid));
    ProcessEndWatcher again(pid);
    QSignalSpy ended(&again, &ProcessEndWatcher::ended);
    QVERIFY(again.sendSignal(SIGKILL));
    QVERIFY(ended.wait(10000));
}

void ProcessEndWatcherTest::programMissing()
{
    qint64 pid = 0;
    QVERIFY(!ProcessEndWatcher::startDetached(QStringLiteral("/nonexistent/program"), {}, &pid));
}

TOLVANE_TEST_MAIN(ProcessEndWatcherTest)
#include "tst_processendwatcher.moc"
