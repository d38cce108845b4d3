// Stopping runs (the questions answered by the dialog driver), refusing a
// second start, and what a stopped run leaves behind.
#include "BuildInFuncFactory.h"
#include "KLogListView.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "ModalDialogDriver.h"
#include "PluginCall.h"
#include "RunnerHarness.h"

#include "TestMain.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Fixtures;
using Tolvane::Testing::ModalDialogDriver;

namespace {

Bramble* s_waitingRunner = nullptr;

// A file that the file editor grinds through with the pattern "(a|a)+$":
// each line, a run of "a" and a "b", is tried every way before the pattern
// fails, a while per line yet within the regular-expression engine's limit.
QByteArray grindingLines()
{
    return (QByteArray(22, 'a') + "b\n").repeated(2000);
}

// How long the test plug-in that never looks for a stop computes: longer
// than a stop may take.
constexpr int BusySeconds = 12;

// A built-in that waits, with the GUI thread answering, until its run has
// ended, the way a built-in waits for a file to appear. It stops the run
// itself shortly after it starts.
long waitUntilStopped(int, char**, KMultiFlowDoc*, std::string& log)
{
    QTimer::singleShot(100, s_waitingRunner, &Bramble::stop);
    QElapsedTimer clock;
    clock.start();
    while (s_waitingRunner->isRunning() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    log += "waited\r\n";
    return 0;
}

// The processes of one build, told apart by a mark in their environment,
// which every process the build starts inherits, whatever its name or group.
// None outlives the object, also when a test fails half-way.
class MarkedProcesses
{
public:
    MarkedProcesses()
        : m_mark("TOLVANE_STOP_MARK=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces))
    {
    }
    MarkedProcesses(const MarkedProcesses&) = delete;
    MarkedProcesses& operator=(const MarkedProcesses&) = delete;

    ~MarkedProcesses()
    {
        // New ones may start while the others go (make starts the next job).
        for (int round = 0; round < 10 && !alive().isEmpty(); ++round) {
            if (m_group > 0 && m_group != ::getpgrp())
                ::kill(-m_group, SIGKILL);
            for (const pid_t pid : alive())
                ::kill(pid, SIGKILL);
            QThread::msleep(50);
        }
    }

    QByteArray mark() const { return m_mark; }
    void setGroup(pid_t group) { m_group = group; }

    // Ended processes have no environment left to read.
    QList<pid_t> alive() const
    {
        QList<pid_t> found;
        for (QDirIterator it(QStringLiteral("/proc")); it.hasNext();) {
            bool isProcess = false;
            const pid_t pid = it.next().section(QLatin1Char('/'), -1).toInt(&isProcess);
            if (!isProcess)
                continue;
            QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
            if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(m_mark))
                found << pid;
        }
        return found;
    }

private:
    QByteArray m_mark;
    pid_t m_group = 0;
};

// Processes of the same user that belong to no build, each ended with the
// object. The runner's own group holds them, as it holds anything that the
// program running the runner starts.
class Bystanders
{
public:
    Bystanders() = default;
    Bystanders(const Bystanders&) = delete;
    Bystanders& operator=(const Bystanders&) = delete;
    ~Bystanders()
    {
        for (const auto& process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

    // A long sleep with TOLVANE_JOB set to `job` (none when empty).
    bool start(const QString& job)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TOLVANE_JOB"));
        if (!job.isEmpty())
            environment.insert(QStringLiteral("TOLVANE_JOB"), job);
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        const bool started = process->waitForStarted();
        m_processes.push_back(std::move(process));
        return started;
    }

    int running() const
    {
        int count = 0;
        for (const auto& process : m_processes)
            count += process->state() == QProcess::Running ? 1 : 0;
        return count;
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The value of one variable in a process's environment.
QByteArray environmentValue(pid_t pid, const QByteArray& name)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith(name + '='))
            return entry.mid(name.size() + 1);
    }
    return QByteArray();
}

} // namespace

class TestRunnerStop : public QObject
{
    Q_OBJECT
private:
    // A node that prints "started" and then runs for a long time, and one after it.
    XPtr<KMultiFlowDoc> longRun(const std::string& script = "echo started; exec sleep 30")
    {
        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        const XPtr<KBaseNode> first = addShellNode(mainFlow(doc), "Long", script);
        const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
        mainFlow(doc)->linkNode(first, after, "");
        return doc;
    }

    void beginAndWaitForOutput(RunnerHarness& harness, const XPtr<KMultiFlowDoc>& doc)
    {
        QVERIFY(harness.begin(doc));
        QTRY_VERIFY_WITH_TIMEOUT(harness.logContains("\nstarted\n"), 20000);
    }

    void verifyStopped(RunnerHarness& harness, const XPtr<KMultiFlowDoc>& doc)
    {
        QCOMPARE(harness.finished.count(), 1);
        QVERIFY(!harness.runner.isRunning());
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));
        const QList<BuildHistoryRecord> history = harness.history("Stopping");
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].status, QString("Stoped"));
        QVERIFY(!harness.logContains("after-marker\n"));
        QVERIFY(harness.logContains("All the job finished"));
        // The step that was running is closed with the run.
        const QList<BriefLogRecord> steps = harness.briefLog();
        QVERIFY(!steps.isEmpty());
        for (const BriefLogRecord& step : steps)
            QVERIFY(step.endPosition >= step.startPosition);
        QCOMPARE(steps.last().result, QString("Stoped"));
        QVERIFY(!steps.last().finishTime.isEmpty());
    }

    // A build as make runs it: four jobs at once, each a shell that writes its
    // marker and runs a long program. The node's program is make itself, or
    // a shell that runs make and ends at once when asked to.
    XPtr<KMultiFlowDoc> parallelBuild(const QString& folder, const MarkedProcesses& marked, bool workersIgnoreTerm,
                                      bool leaderEndsFirst)
    {
        QFile makefile(folder + "/Makefile");
        if (!makefile.open(QIODevice::WriteOnly))
            return XPtr<KMultiFlowDoc>();
        // The job goes on after the long program, so its shell waits for it
        // instead of replacing itself with it.
        makefile.write(QByteArray(".PHONY: all w1 w2 w3 w4\nall: w1 w2 w3 w4\nw1 w2 w3 w4:\n\t")
                       + (workersIgnoreTerm ? "trap '' TERM; " : "") + "touch $@.started; sleep 30; echo $@ done\n");
        makefile.close();
        const QString make = "make -j4 -C '" + folder + "'";
        const QString script = "export " + QString::fromLatin1(marked.mark()) + "; "
            + (leaderEndsFirst ? "trap 'exit 0' TERM; " + make + " & wait" : "exec " + make);
        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        const XPtr<KBaseNode> build = addShellNode(mainFlow(doc), "Build", script.toStdString());
        const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
        mainFlow(doc)->linkNode(build, after, "");
        return doc;
    }

    enum Detached { NoneDetached, Detaches, DetachesIgnoringTerminate };

    // A build as ninja runs it: four jobs at once, each command in a process
    // group of its own, each a shell with two long programs; with `detached`,
    // one job's program moves into a session of its own as well.
    XPtr<KMultiFlowDoc> ninjaBuild(const QString& folder, const MarkedProcesses& marked, Detached detached)
    {
        QFile buildFile(folder + "/build.ninja");
        if (!buildFile.open(QIODevice::WriteOnly))
            return XPtr<KMultiFlowDoc>();
        buildFile.write("rule work\n"
                        "  command = touch $out.started; sleep 30 & sleep 30; wait; touch $out\n"
                        "rule detach\n"
                        "  command = touch $out.started; setsid sleep 60 & sleep 30; wait; touch $out\n"
                        "rule stubborn\n"
                        "  command = touch $out.started; setsid sh -c \"trap '' TERM; sleep 60\" & sleep 30; wait\n"
                        "build w1: work\n"
                        "build w2: work\n"
                        "build w3: work\n");
        buildFile.write(detached == Detaches                      ? "build w4: detach\n"
                        : detached == DetachesIgnoringTerminate ? "build w4: stubborn\n"
                                                                : "build w4: work\n");
        buildFile.write("default w1 w2 w3 w4\n");
        buildFile.close();
        const QString script = "export " + QString::fromLatin1(marked.mark()) + "; exec ninja -j4 -C '" + folder + "'";
        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        const XPtr<KBaseNode> build = addShellNode(mainFlow(doc), "Build", script.toStdString());
        const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
        mainFlow(doc)->linkNode(build, after, "");
        return doc;
    }

private slots:
    // ninja moves each command into a group of its own: a signal to the
    // node's group reaches ninja alone, and SIGKILL gives it no chance to
    // pass it on. Processes outside the build, in the runner's group or
    // marked with another job, are untouched.
    void stopEndsEveryProcessOfANinjaBuild_data()
    {
        QTest::addColumn<QStringList>("buttons"); // none: an unattended runner
        QTest::addColumn<int>("detached");        // a job calls setsid
        QTest::newRow("try stop") << QStringList{"Try &Stop"} << int(NoneDetached);
        QTest::newRow("kill") << QStringList{"&Kill"} << int(NoneDetached);
        QTest::newRow("unattended") << QStringList() << int(NoneDetached);
        QTest::newRow("try stop, setsid") << QStringList{"Try &Stop"} << int(Detaches);
        QTest::newRow("kill, setsid") << QStringList{"&Kill"} << int(Detaches);
        QTest::newRow("unattended, setsid") << QStringList() << int(Detaches);
        // The stop waits for the marked program and asks before killing it.
        QTest::newRow("try stop, setsid ignoring terminate, then kill")
            << QStringList{"Try &Stop", "Kill"} << int(DetachesIgnoringTerminate);
        QTest::newRow("unattended, setsid ignoring terminate") << QStringList() << int(DetachesIgnoringTerminate);
    }

    void stopEndsEveryProcessOfANinjaBuild()
    {
        QFETCH(QStringList, buttons);
        QFETCH(int, detached);
        MarkedProcesses marked;
        Bystanders bystanders;
        ModalDialogDriver driver(10000);
        RunnerHarness harness("stopninja");
        harness.runner.setUnattended(buttons.isEmpty());
        const XPtr<KMultiFlowDoc> doc = ninjaBuild(harness.folder, marked, Detached(detached));
        QVERIFY(doc);
        QVERIFY(harness.begin(doc));
        for (const char* job : {"w1", "w2", "w3", "w4"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(harness.folder + "/" + job + ".started"), 20000);
        // ninja, and a shell and two programs per job.
        QTRY_VERIFY_WITH_TIMEOUT(marked.alive().size() >= 13, 20000);
        const pid_t ninja = pid_t(harness.runner.getProcess()->processId());
        const QByteArray job = environmentValue(ninja, "TOLVANE_JOB");
        QVERIFY(QRegularExpression("^\\d+\\.\\d+-\\d+-\\d+$").match(QString::fromLatin1(job)).hasMatch());
        QVERIFY(job.startsWith(QByteArray::number(::getpid()) + '.'));
        QVERIFY(bystanders.start(QString()));
        QVERIFY(bystanders.start(QString::fromLatin1(job + "0")));
        QVERIFY(bystanders.start(QString::fromLatin1(job.left(job.lastIndexOf('-')) + "-0")));
        QVERIFY(bystanders.start(QString::fromLatin1("1.1-1-1,-" + job)));

        for (const QString& button : buttons)
            driver.clickButton(button);
        harness.runner.stop();

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), buttons.size());
        QTest::qWait(1000);
        const QList<pid_t> left = marked.alive();
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 processes of the build are left").arg(left.size())));
        verifyStopped(harness, doc);
        QCOMPARE(bystanders.running(), 4);
    }

    // A program that clears its environment and leaves the group is out of
    // reach: the log says which one.
    void unreachedProcessIsLogged()
    {
        RunnerHarness harness("unreached");
        harness.runner.setUnattended(true);
        const QString pidFile = harness.folder + "/escaped.pid";
        struct Escaped
        {
            QString pidFile;
            ~Escaped()
            {
                const pid_t pid = pid_t(RunnerHarness::readText(pidFile).trimmed().toLongLong());
                if (pid > 0)
                    ::kill(pid, SIGKILL);
            }
        } escaped{pidFile};
        const std::string script = "env -i setsid sh -c 'echo $$ > " + pidFile.toStdString()
            + "; exec sleep 60' & echo started; exec sleep 30";
        const XPtr<KMultiFlowDoc> doc = longRun(script);
        beginAndWaitForOutput(harness, doc);
        QTRY_VERIFY_WITH_TIMEOUT(RunnerHarness::readText(pidFile).endsWith('\n'), 20000);
        const pid_t pid = pid_t(RunnerHarness::readText(pidFile).trimmed().toLongLong());
        QTRY_COMPARE_WITH_TIMEOUT(RunnerHarness::readText(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed(),
                                  QStringLiteral("sleep"), 20000);

        harness.runner.stop();

        verifyStopped(harness, doc);
        QVERIFY2(harness.logContains(QStringLiteral("process %1 (sleep) can not be stopped: it cleared its environment")
                                         .arg(pid)),
                 qPrintable(harness.log()));
        QCOMPARE(::kill(pid, 0), 0);
    }

    // A build started from inside a build keeps the outer build's mark, so
    // that the outer build's stop reaches it as well.
    void inheritedJobIsKept()
    {
        const QByteArray outer = qgetenv("TOLVANE_JOB");
        qputenv("TOLVANE_JOB", "1.2-3-4");
        RunnerHarness harness("inherited");
        const XPtr<KMultiFlowDoc> doc = newDocument("Inherited");
        // The runner would put its own variable's value in place of a reference.
        addShellNode(mainFlow(doc), "Show", "printenv TOLVANE_JOB");
        const bool ran = harness.run(doc);
        if (outer.isNull())
            qunsetenv("TOLVANE_JOB");
        else
            qputenv("TOLVANE_JOB", outer);
        QVERIFY(ran);
        const QRegularExpression value("\n1\\.2-3-4," + QString::number(::getpid()) + "\\.\\d+-\\d+-\\d+\n");
        QVERIFY2(value.match(harness.log()).hasMatch(), qPrintable(harness.log()));
    }

    void stopEndsEveryProcessOfTheBuild_data()
    {
        QTest::addColumn<QStringList>("buttons"); // none: an unattended runner
        QTest::addColumn<bool>("workersIgnoreTerm");
        QTest::addColumn<bool>("leaderEndsFirst");
        QTest::newRow("try stop") << QStringList{"Try &Stop"} << false << false;
        QTest::newRow("kill") << QStringList{"&Kill"} << false << false;
        QTest::newRow("unattended") << QStringList() << false << false;
        QTest::newRow("workers ignore terminate, then kill")
            << QStringList{"Try &Stop", "Kill"} << true << false;
        QTest::newRow("leader ends first, workers ignore terminate")
            << QStringList{"Try &Stop", "Kill"} << true << true;
        QTest::newRow("unattended, leader ends first, workers ignore terminate") << QStringList() << true << true;
    }

    void stopEndsEveryProcessOfTheBuild()
    {
        QFETCH(QStringList, buttons);
        QFETCH(bool, workersIgnoreTerm);
        QFETCH(bool, leaderEndsFirst);
        MarkedProcesses marked;
        ModalDialogDriver driver(10000);
        RunnerHarness harness("stopbuild");
        harness.runner.setUnattended(buttons.isEmpty());
        const XPtr<KMultiFlowDoc> doc = parallelBuild(harness.folder, marked, workersIgnoreTerm, leaderEndsFirst);
        QVERIFY(doc);
        QVERIFY(harness.begin(doc));
        for (const char* job : {"w1", "w2", "w3", "w4"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(harness.folder + "/" + job + ".started"), 20000);
        marked.setGroup(::getpgid(pid_t(harness.runner.getProcess()->processId())));
        // make, and a shell and a program per job; a job's program may start
        // a moment after its mark on a busy machine.
        QTRY_VERIFY_WITH_TIMEOUT(marked.alive().size() >= 9, 20000);

        for (const QString& button : buttons)
            driver.clickButton(button);
        harness.runner.stop();

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), buttons.size());
        const QList<pid_t> left = marked.alive();
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 processes of the build are left").arg(left.size())));
        verifyStopped(harness, doc);
    }

    void destroyedRunnerEndsEveryProcessOfTheBuild_data()
    {
        QTest::addColumn<bool>("leaderEndsFirst"); // and the workers ignore terminate
        QTest::addColumn<bool>("ninja");           // with a program that calls setsid
        QTest::newRow("make leads") << false << false;
        QTest::newRow("leader ends first, workers ignore terminate") << true << false;
        QTest::newRow("ninja, setsid") << false << true;
    }

    void destroyedRunnerEndsEveryProcessOfTheBuild()
    {
        QFETCH(bool, leaderEndsFirst);
        QFETCH(bool, ninja);
        MarkedProcesses marked;
        auto harness = std::make_unique<RunnerHarness>("destroybuild");
        const XPtr<KMultiFlowDoc> doc = ninja ? ninjaBuild(harness->folder, marked, Detaches)
                                              : parallelBuild(harness->folder, marked, leaderEndsFirst, leaderEndsFirst);
        QVERIFY(doc);
        QVERIFY(harness->begin(doc));
        for (const char* job : {"w1", "w2", "w3", "w4"})
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(harness->folder + "/" + job + ".started"), 20000);
        marked.setGroup(::getpgid(pid_t(harness->runner.getProcess()->processId())));
        if (ninja)
            QTRY_VERIFY_WITH_TIMEOUT(marked.alive().size() >= 13, 20000);

        harness.reset();

        const QList<pid_t> left = marked.alive();
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("%1 processes of the build are left").arg(left.size())));
    }

    void stopDuringProcess_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("try stop") << "Try &Stop";
        QTest::newRow("kill") << "&Kill";
    }

    void stopDuringProcess()
    {
        QFETCH(QString, button);
        ModalDialogDriver driver;
        RunnerHarness harness("stopprocess");
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(harness, doc);

        driver.clickButton(button);
        harness.runner.stop();

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), 1);
        QVERIFY(driver.seenDialogs().first().startsWith("Stop Process"));
        verifyStopped(harness, doc);
        QCOMPARE(harness.runner.getProcess()->state(), QProcess::NotRunning);
    }

    // The step's process ended by the stop's signal: the log says who
    // stopped it, not that it crashed.
    void stoppedStepSaysWhoStoppedIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("reason");
        QTest::newRow("try stop") << "Try &Stop" << "The step was stopped by the user";
        QTest::newRow("kill") << "&Kill" << "The step was stopped by the user";
        QTest::newRow("unattended") << "" << "The step was stopped by the user";
        QTest::newRow("termination signal") << "signal" << "The step was stopped by a termination signal";
    }

    void stoppedStepSaysWhoStoppedIt()
    {
        QFETCH(QString, way);
        QFETCH(QString, reason);
        ModalDialogDriver driver;
        RunnerHarness harness("stopreason");
        const XPtr<KMultiFlowDoc> doc = longRun();
        harness.runner.setUnattended(way.isEmpty() || way == QLatin1String("signal"));
        beginAndWaitForOutput(harness, doc);

        if (way == QLatin1String("signal")) {
            harness.runner.stopOnTerminationSignal();
        } else {
            if (!way.isEmpty())
                driver.clickButton(way);
            harness.runner.stop();
        }

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        verifyStopped(harness, doc);
        const QString log = harness.log();
        QVERIFY2(log.contains("Error:can not start process error info:Crashed\r\n" + reason + "\r\n"),
                 qPrintable(log));
        QVERIFY(!log.contains("Process crashed"));
        // The cause belongs to that stop alone: the next one is the user's.
        if (way == QLatin1String("signal")) {
            QVERIFY(harness.begin(longRun()));
            QTRY_COMPARE_WITH_TIMEOUT(harness.log().count("\nstarted\n"), 2, 20000);
            harness.runner.stop();
            QCOMPARE(harness.log().count("Crashed\r\nThe step was stopped by the user\r\n"), 1);
        }
    }

    void cancelLeavesTheRunAlone()
    {
        ModalDialogDriver driver;
        RunnerHarness harness("cancel");
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(harness, doc);

        driver.clickButton("&Cancel");
        harness.runner.stop();

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QVERIFY(harness.runner.isRunning());
        QCOMPARE(harness.runner.getProcess()->state(), QProcess::Running);
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Running"));
        const QList<BuildHistoryRecord> history = harness.history("Stopping");
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].status, QString("Running"));
        QCOMPARE(harness.finished.count(), 0);

        harness.runner.setUnattended(true);
        harness.runner.stop();
        verifyStopped(harness, doc);
    }

    void processIgnoringTerminateIsKilled()
    {
        ModalDialogDriver driver(10000);
        RunnerHarness harness("stubborn");
        const XPtr<KMultiFlowDoc> doc = longRun("trap '' TERM; echo started; exec sleep 30");
        beginAndWaitForOutput(harness, doc);

        driver.clickButton("Try &Stop");
        driver.clickButton("Kill");
        harness.runner.stop();

        QVERIFY(driver.unexpectedDialogs().isEmpty());
        QCOMPARE(driver.seenDialogs().size(), 2);
        QVERIFY(driver.seenDialogs().last().contains("Can not stop the process"));
        verifyStopped(harness, doc);
    }

    void unattendedStopAsksNothing()
    {
        ModalDialogDriver driver;
        RunnerHarness harness("unattended");
        harness.runner.setUnattended(true);
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(harness, doc);
        harness.runner.stop();
        QVERIFY(driver.seenDialogs().isEmpty());
        verifyStopped(harness, doc);
    }

    // The row, its record and the report tell the same of the stopped step.
    void stoppedStepIsClosedAsTheRunIs_data()
    {
        QTest::addColumn<bool>("destroyed"); // the window closed during the run
        QTest::newRow("stopped") << false;
        QTest::newRow("runner destroyed") << true;
    }

    void stoppedStepIsClosedAsTheRunIs()
    {
        QFETCH(bool, destroyed);
        auto harness = std::make_unique<RunnerHarness>("stoppedstep");
        harness->runner.setUnattended(true);
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(*harness, doc);
        QTest::qWait(1100); // a duration to show

        const QString logFile = harness->logFile;
        QString row;
        if (destroyed) {
            harness.reset();
        } else {
            harness->runner.stop();
            auto* item = static_cast<KLogListViewItem*>(harness->runner.getBriefLogView()->topLevelItem(0));
            QVERIFY(item);
            QCOMPARE(item->text(KLogListViewItem::ResultColumn), QString("Stoped"));
            QVERIFY(!item->text(KLogListViewItem::DurationColumn).isEmpty());
            row = item->toString();
            QVERIFY(RunnerHarness::readText(harness->runner.getHTMLReportFile()).contains(">Stoped</td>"));
        }

        QStringList lines;
        QVERIFY(BuildRecordFile::readRecords(BuildRecordFile::briefLogFileFor(logFile), -1, -1, lines));
        QCOMPARE(lines.size(), 1);
        const BriefLogRecord step = BriefLogRecord::fromLine(lines.first());
        QCOMPARE(step.stepName, QString("Long"));
        QCOMPARE(step.result, QString("Stoped"));
        QVERIFY(!step.finishTime.isEmpty());
        QVERIFY(step.duration.endsWith("Seconds "));
        QVERIFY(step.startPosition > 0);
        QVERIFY(step.endPosition > step.startPosition);
        QVERIFY(step.endPosition <= QFileInfo(logFile).size());
        QVERIFY(RunnerHarness::readText(logFile).mid(step.startPosition, step.endPosition - step.startPosition)
                    .contains("\nstarted\n"));
        if (!destroyed)
            QCOMPARE(lines.first().trimmed(), row);
    }

    void stopWhenIdle()
    {
        ModalDialogDriver driver;
        RunnerHarness harness("idle");
        QSignalSpy toolbar(&harness.runner, &Bramble::updateRunToolbar);
        harness.runner.stop();
        QCOMPARE(toolbar.count(), 1);
        QVERIFY(driver.seenDialogs().isEmpty());
        QCOMPARE(harness.finished.count(), 0);
        QVERIFY(!QFile::exists(harness.folder + "/Stopping.BuildHistory"));
    }

    void stopDuringDebugWait()
    {
        ModalDialogDriver driver;
        RunnerHarness harness("debugwait");
        const XPtr<KMultiFlowDoc> doc = longRun("echo started");
        mainFlow(doc)->getStartNode()->setBreakpoint(true);
        QVERIFY(harness.begin(doc, true));
        QTRY_COMPARE(harness.runner.getWorker()->debugWaitCount(), quint64(1));

        harness.runner.stop();

        QVERIFY(driver.seenDialogs().isEmpty());
        QCOMPARE(harness.finished.count(), 1);
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));
        QCOMPARE(harness.runner.getBriefLogView()->topLevelItemCount(), 0);
        QVERIFY(!harness.logContains("start process"));
    }

    void debugRunStepsThroughTheFlow()
    {
        RunnerHarness harness("debugsteps");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> a = addShellNode(mainFlow(doc), "A", "echo marker-a");
        const XPtr<KBaseNode> b = addShellNode(mainFlow(doc), "B", "echo marker-b");
        const XPtr<KBaseNode> c = addShellNode(mainFlow(doc), "C", "echo marker-c");
        mainFlow(doc)->linkNode(a, b, "");
        mainFlow(doc)->linkNode(b, c, "");
        b->setBreakpoint(true);
        KWorkerThread* worker = harness.runner.getWorker();

        QVERIFY(harness.begin(doc, true));
        QTRY_COMPARE(worker->debugWaitCount(), quint64(1));
        QVERIFY(harness.logContains("\nmarker-a\n"));
        QVERIFY(!harness.logContains("\nmarker-b\n"));

        harness.runner.step();
        QTRY_COMPARE(worker->debugWaitCount(), quint64(2));
        QVERIFY(harness.logContains("\nmarker-b\n"));
        QVERIFY(!harness.logContains("\nmarker-c\n"));

        harness.runner.go();
        QVERIFY(harness.waitForEnd());
        QVERIFY(harness.logContains("\nmarker-c\n"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
    }

    void stopWhileABuiltInWaits()
    {
        RunnerHarness harness("builtinwait");
        s_waitingRunner = &harness.runner;
        BuildInFuncFactory::instance()->registerClass("tst wait until stopped", &waitUntilStopped);
        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        const XPtr<KBaseNode> waiter = addNode(mainFlow(doc), makeConfig("buildin", "Waiter", "tst wait until stopped"));
        const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
        mainFlow(doc)->linkNode(waiter, after, "");

        QVERIFY(harness.begin(doc));
        QVERIFY(harness.waitForEnd());
        QTRY_VERIFY(harness.logContains("waited"));

        verifyStopped(harness, doc);
        // The built-in's result came after the stop and belongs to no run.
        QVERIFY(!harness.logContains("execution finished with return value"));
        s_waitingRunner = nullptr;
    }

    // A stop while a plug-in step computes ends the run within seconds,
    // whether the plug-in looks for it (the file editor, between lines) or
    // not (it is left to end alone, its result dropped): the run and its step
    // are recorded as stopped, the next step never runs, the file being
    // edited stays as it was with no scratch file beside it, and the runner
    // runs the next build as usual.
    void stopDuringAComputingPlugin_data()
    {
        QTest::addColumn<bool>("looksForStop");
        QTest::addColumn<QString>("way");
        for (const bool looksForStop : {true, false}) {
            for (const char* way : {"stop", "unattended stop", "termination signal", "runner destroyed"}) {
                // The ways that differ for a plug-in left behind.
                if (!looksForStop && QByteArray(way) != "stop" && QByteArray(way) != "runner destroyed")
                    continue;
                QTest::addRow("%s, %s", looksForStop ? "file editor" : "plug-in ignoring the stop", way)
                    << looksForStop << QString::fromLatin1(way);
            }
        }
    }

    void stopDuringAComputingPlugin()
    {
        QFETCH(bool, looksForStop);
        QFETCH(QString, way);
        ModalDialogDriver driver;
        auto harness = std::make_unique<RunnerHarness>("computingplugin");
        const QString logFile = harness->logFile;
        harness->runner.setUnattended(way == QLatin1String("unattended stop"));
        const QString folder = harness->folder + "/edited";
        QVERIFY(QDir().mkpath(folder));
        const QString edited = folder + "/lines.txt";
        const QByteArray lines = grindingLines();
        {
            QFile file(edited);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
        }

        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        XPtr<PluginConfig> config;
        if (looksForStop) {
            config = makeConfig("plugin", "Grind", "Quillmere.dll");
            addParameter(config, IConfigItem::NormalItem, "-f", edited.toStdString());
            addParameter(config, IConfigItem::NormalItem, "-i", "(a|a)+$");
            addParameter(config, IConfigItem::NormalItem, "-o", "X");
            XPtr<IConfigItem> regularExpression = IConfigItem::create("CheckBox");
            regularExpression->setType(IConfigItem::NormalItem);
            regularExpression->setAttribute("name", "regular");
            regularExpression->setAttribute("relatedParameter", "-r");
            regularExpression->setValue("TRUE");
            config->addParaConfigItem(regularExpression);
        } else {
            config = makeConfig("plugin", "Busy", "TolvaneTestBusyPlugin.dll");
            addParameter(config, IConfigItem::NormalItem, "", std::to_string(BusySeconds));
        }
        const XPtr<KBaseNode> plugin = addNode(mainFlow(doc), config);
        const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
        mainFlow(doc)->linkNode(plugin, after, "");

        QVERIFY(harness->begin(doc));
        QTRY_VERIFY_WITH_TIMEOUT(harness->logContains("Start Executing Step"), 20000);
        QTest::qWait(500);
        QVERIFY2(harness->runner.isRunning() && !harness->logContains("execution finished"),
                 "the plug-in step ended before the stop");

        QElapsedTimer clock;
        clock.start();
        if (way == QLatin1String("termination signal"))
            harness->runner.stopOnTerminationSignal();
        else if (way == QLatin1String("runner destroyed"))
            harness.reset();
        else
            harness->runner.stop();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));
        QStringList records;
        QVERIFY(BuildRecordFile::readRecords(BuildRecordFile::historyFileFor(logFile, "Stopping"), -1, -1, records));
        QCOMPARE(records.size(), 1);
        QCOMPARE(BuildHistoryRecord::fromLine(records.first()).status, QString("Stoped"));
        records.clear();
        QVERIFY(BuildRecordFile::readRecords(BuildRecordFile::briefLogFileFor(logFile), -1, -1, records));
        QCOMPARE(records.size(), 1);
        QCOMPARE(BriefLogRecord::fromLine(records.first()).result, QString("Stoped"));
        QFile edit(edited);
        QVERIFY(edit.open(QIODevice::ReadOnly));
        QVERIFY2(edit.readAll() == lines, "the edited file changed");
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"lines.txt"});
        // The plug-in's result, had it come, belongs to no run.
        const QString log = RunnerHarness::readText(logFile);
        QVERIFY(!log.contains("after-marker"));
        QVERIFY(!log.contains("execution finished"));
        // The log says that the step was stopped and by what, and keeps what
        // the plug-in said when it saw the stop.
        const QString reason = way == QLatin1String("termination signal")
            ? QStringLiteral("The step was stopped by a termination signal")
            : QStringLiteral("The step was stopped by the user");
        QVERIFY2(log.count(reason) == 1, qPrintable(log.right(2000)));
        if (looksForStop && way != QLatin1String("runner destroyed"))
            QVERIFY2(log.contains("Fail: The run was stopped, the input file was left unchanged, " + edited + "!"),
                     qPrintable(log.right(2000)));

        if (harness) {
            QVERIFY(driver.unexpectedDialogs().isEmpty());
            QVERIFY(driver.seenDialogs().isEmpty());
            // The runner is free for the next build, also while a plug-in
            // left behind still computes.
            const XPtr<KMultiFlowDoc> next = newDocument("Next");
            addShellNode(mainFlow(next), "Quick", "echo next-marker");
            QVERIFY(harness->run(next));
            QCOMPARE(global(next, "BUILDRESULT"), std::string("Success"));
            QVERIFY(harness->logContains("next-marker"));
        }
        // A plug-in left behind ends by itself, and deletes its call.
        QTRY_COMPARE_WITH_TIMEOUT(PluginCall::abandonedCallsRunning(), 0, (BusySeconds + 10) * 1000);
    }

    // A stop that comes just after a file-editor step replaced its file (the
    // rename seen through inotify) finds the step finished: the step keeps
    // its own result and the run stops before the next step. A step that is
    // recorded as stopped has left its file as it was.
    void stopJustAfterAPluginStepReplacedItsFile_data()
    {
        QTest::addColumn<bool>("terminationSignal");
        QTest::newRow("stop") << false;
        QTest::newRow("termination signal") << true;
    }

    void stopJustAfterAPluginStepReplacedItsFile()
    {
        QFETCH(bool, terminationSignal);
        const QByteArray lines = QByteArray("a cat\n").repeated(1000);
        const QByteArray edits = QByteArray("a dog\n").repeated(1000);
        for (int round = 1; round <= 8; ++round) {
            RunnerHarness harness(QStringLiteral("replaced-%1-%2").arg(QTest::currentDataTag()).arg(round));
            harness.runner.setUnattended(true);
            const QString folder = harness.folder + "/edited";
            QVERIFY(QDir().mkpath(folder));
            const QString edited = folder + "/lines.txt";
            {
                QFile file(edited);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size());
            }
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            QVERIFY(watch >= 0);
            const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_MOVED_TO) >= 0);
            QSocketNotifier notifier(watch, QSocketNotifier::Read);
            bool replaced = false;
            connect(&notifier, &QSocketNotifier::activated, this, [&] {
                notifier.setEnabled(false);
                replaced = true;
                if (terminationSignal)
                    harness.runner.stopOnTerminationSignal();
                else
                    harness.runner.stop();
            });

            const XPtr<KMultiFlowDoc> doc = newDocument("Replacing");
            const XPtr<PluginConfig> config = makeConfig("plugin", "Edit", "Quillmere.dll");
            addParameter(config, IConfigItem::NormalItem, "-f", edited.toStdString());
            addParameter(config, IConfigItem::NormalItem, "-i", "cat");
            addParameter(config, IConfigItem::NormalItem, "-o", "dog");
            const XPtr<KBaseNode> edit = addNode(mainFlow(doc), config);
            const XPtr<KBaseNode> after = addShellNode(mainFlow(doc), "After", "echo after-marker");
            mainFlow(doc)->linkNode(edit, after, "");
            QVERIFY(harness.begin(doc));
            QVERIFY(harness.waitForEnd());

            QVERIFY(replaced);
            QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));
            const QString log = harness.log();
            QVERIFY(!log.contains("after-marker"));
            const QList<BriefLogRecord> steps = harness.briefLog();
            QCOMPARE(steps.size(), 1);
            QFile file(edited);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray now = file.readAll();
            if (now == lines) {
                QCOMPARE(steps.first().result, QString("Stoped"));
                QVERIFY(log.contains("Fail: The run was stopped"));
            } else {
                QVERIFY2(now == edits, "the file was edited only in part");
                QVERIFY2(steps.first().result.endsWith("($RETURN==0)"), qPrintable(steps.first().result));
                QVERIFY(log.contains("Success!"));
                QVERIFY(log.contains("execution finished with return value:0"));
            }
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"lines.txt"});
            if (QTest::currentTestFailed())
                return;
        }
    }

    void secondStartRefused()
    {
        RunnerHarness harness("secondstart");
        harness.runner.setUnattended(true);
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(harness, doc);

        harness.runner.start(false);
        const XPtr<KMultiFlowDoc> other = newDocument("Other");
        addShellNode(mainFlow(other), "X", "echo other-marker");
        QVERIFY(!harness.runner.assignTask(other, harness.logFile, XPtr<KBaseNode>()));
        QTest::qWait(200);

        QCOMPARE(harness.history("Stopping").size(), 1);
        QVERIFY(harness.history("Other").isEmpty());
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Running"));
        harness.runner.stop();
        verifyStopped(harness, doc);
        QVERIFY(!harness.logContains("other-marker"));
    }

    void startWithoutTaskDoesNothing()
    {
        RunnerHarness harness("notask");
        harness.runner.start(false);
        QVERIFY(!harness.runner.isRunning());
        QVERIFY(QDir(harness.folder).isEmpty());

        // A finished run's task is used up as well.
        const XPtr<KMultiFlowDoc> doc = newDocument("Once");
        addShellNode(mainFlow(doc), "A", "echo once-marker");
        QVERIFY(harness.run(doc));
        harness.runner.start(false);
        QVERIFY(!harness.runner.isRunning());
        QCOMPARE(harness.history("Once").size(), 1);
    }

    void queuedJobsOfAStoppedRunAreDropped()
    {
        RunnerHarness harness("queued");
        harness.runner.setUnattended(true);
        const QString marker = harness.folder + "/marker";
        const XPtr<KMultiFlowDoc> doc = newDocument("Stopping");
        addShellNode(mainFlow(doc), "Touch", ("touch '" + marker + "'").toStdString());
        QVERIFY(harness.begin(doc));
        // No event is handled meanwhile: the worker's jobs wait in the queue.
        QThread::msleep(300);

        harness.runner.stop();

        QTest::qWait(300);
        QCOMPARE(harness.finished.count(), 1);
        QVERIFY(!harness.runner.getProcess());
        QVERIFY(!QFile::exists(marker));
        QVERIFY(!harness.logContains("start process"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));
    }

    void runAgainAfterAStop()
    {
        RunnerHarness harness("again");
        harness.runner.setUnattended(true);
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(harness, doc);
        harness.runner.stop();
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Stoped"));

        const XPtr<KMultiFlowDoc> quick = newDocument("Stopping");
        addShellNode(mainFlow(quick), "Quick", "exit 0");
        QVERIFY(harness.run(quick));
        QCOMPARE(global(quick, "BUILDRESULT"), std::string("Success"));
        const QList<BuildHistoryRecord> history = harness.history("Stopping");
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].status, QString("Stoped"));
        QCOMPARE(history[1].status, QString("Success"));
    }

    void destroyedDuringARun()
    {
        auto harness = std::make_unique<RunnerHarness>("destroyed");
        const QString logFile = harness->logFile;
        const XPtr<KMultiFlowDoc> doc = longRun();
        beginAndWaitForOutput(*harness, doc);
        harness.reset();
        QStringList lines;
        QVERIFY(BuildRecordFile::readRecords(BuildRecordFile::historyFileFor(logFile, "Stopping"), -1, -1, lines));
        QList<BuildHistoryRecord> history;
        for (const QString& line : lines)
            history << BuildHistoryRecord::fromLine(line);
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].status, QString("Stoped"));
    }
};

TOLVANE_TEST_MAIN(TestRunnerStop)
#include "tst_runnerstop.moc"
