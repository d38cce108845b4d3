// The dashboard with the real editor's batch mode: builds its triggers start,
// watch, stop and kill, and take on again after a restart. Each build waits
// in a command node for a gate file the test creates, so that it runs exactly
// as long as a case needs it to.
#include "RunnerFixtures.h"

#include "BuildRecordFile.h"
#include "DashboardClock.h"
#include "EditorProcess.h"
#include "KDateTimeText.h"
#include "KLogListView.h"
#include "ProcessEndWatcher.h"
#include "ProjectList.h"
#include "ProjectVariables.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"
#include "UIBuildHistory.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "UIBuildsPieChart.h"
#include "UIProjectPieChart.h"
#include "WindowFixtures.h"

#include "DescriptorCapture.h"
#include "ModalDialogDriver.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

using ListFixtures::dailyAt;
using ListFixtures::fileTrigger;
using ListFixtures::namedBuildDocument;
using ListFixtures::readBytes;
using ListFixtures::setModified;
using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;

namespace {

const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich");
constexpr int BuildTimeoutMs = 60000;

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

// The arguments (without the program) of every live run of this test's
// editor: its program is <application directory>/Tolvane (also a file that
// was there and has been replaced since: "<path> (deleted)") and it was
// started with this test's application directory, so that runs of other
// tests on the same program are not counted.
QList<QStringList> editorRuns()
{
    const QString appDir = TestEnvironment::current()->applicationDirectory();
    const QString editor = QFileInfo(appDir + QStringLiteral("/Tolvane")).canonicalFilePath();
    const QByteArray ownEnvironment = "TOLVANE_APP_DIR=" + QFile::encodeName(appDir);
    QList<QStringList> runs;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toLong(&isNumber));
        const QString process = QStringLiteral("/proc/") + entry;
        if (!isNumber || processGone(pid))
            continue;
        QString program = QFileInfo(process + QStringLiteral("/exe")).symLinkTarget();
        if (program.endsWith(QLatin1String(" (deleted)")))
            program.chop(int(qstrlen(" (deleted)")));
        if (program != editor)
            continue;
        if (!readBytes(process + QStringLiteral("/environ")).split('\0').contains(ownEnvironment))
            continue;
        QList<QByteArray> arguments = readBytes(process + QStringLiteral("/cmdline")).split('\0');
        if (!arguments.isEmpty() && arguments.constLast().isEmpty())
            arguments.removeLast();
        QStringList decoded;
        for (int i = 1; i < arguments.size(); ++i)
            decoded << QFile::decodeName(arguments.at(i));
        runs << decoded;
    }
    return runs;
}

pid_t parentOf(pid_t pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return pid_t(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
}

pid_t pidIn(const QString& file)
{
    return pid_t(readBytes(file).trimmed().toLongLong());
}

QList<BuildHistoryRecord> recordsIn(const QString& history)
{
    QStringList lines;
    BuildRecordFile::readRecords(history, -1, -1, lines);
    QList<BuildHistoryRecord> result;
    for (const QString& line : lines)
        result << BuildHistoryRecord::fromLine(line);
    return result;
}

int recordsWithStatusIn(const QString& history, const QString& status)
{
    int count = 0;
    for (const BuildHistoryRecord& record : recordsIn(history))
        count += record.status == status ? 1 : 0;
    return count;
}

} // namespace

class TestDashboardBuilds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dailyTriggerBuildsOnce();
    void fileChangedDuringTheBuild_data();
    void fileChangedDuringTheBuild();
    void closedWindowLeavesTheBuildToFinish();
    void restartedDashboardTakesTheBuildOn_data();
    void restartedDashboardTakesTheBuildOn();
    void stopOrKillEndsTheBuild_data();
    void stopOrKillEndsTheBuild();
    void tryStopDuringAPluginStep();
    void terminatedProgramLeavesListAndBuild_data();
    void terminatedProgramLeavesListAndBuild();
    void dashboardEndingWhileItCleansUp_data();
    void dashboardEndingWhileItCleansUp();
    void buildOfADeadEditorIsClosed_data();
    void buildOfADeadEditorIsClosed();
    void recordOfALiveEditorIsLeftAlone_data();
    void recordOfALiveEditorIsLeftAlone();
    void buildOfAnyDeadEditorIsClosed_data();
    void buildOfAnyDeadEditorIsClosed();
    void recordLeftOpenBeforeLaterBuildsIsClosedAtStart();
    void killedBuildLeavesALiveEditorsRecord();
    void editorsEndingTogetherKeepEveryRecord();
    void killEndsTheBuildNotItsUsersSession_data();
    void killEndsTheBuildNotItsUsersSession();
    void killOfAnEditorLeadingAScriptsSessionLeavesTheSession_data();
    void killOfAnEditorLeadingAScriptsSessionLeavesTheSession();
    void nestedBuildOutlivesADeadEditorsRecord_data();
    void nestedBuildOutlivesADeadEditorsRecord();
    void foregroundNestedBuildOutlivesItsKilledOuterEditor_data();
    void foregroundNestedBuildOutlivesItsKilledOuterEditor();
    void leftoversOfABuildRunThroughAnotherPathEnd_data();
    void leftoversOfABuildRunThroughAnotherPathEnd();
    void killedTakenOnBuildIsStopedBehindALaterRecord();
    void buildAfterACutRecordFile_data();
    void buildAfterACutRecordFile();
    void recordsNameTheFilesWritten_data();
    void recordsNameTheFilesWritten();

private:
    QString listPath() const { return m_appDir + QStringLiteral("/projects.list"); }
    QString gateFile() const { return m_gates + QStringLiteral("/open"); }
    QString childPidFile() const { return m_gates + QStringLiteral("/child.pid"); }
    void writeList(const TriggerList& triggers);
    // The build's records in the history file, oldest first.
    QList<BuildHistoryRecord> records() const;
    QString historyFile() const;
    // The pid of the build's command, once it runs; 0 when it did not start in time.
    pid_t waitForCommand() const;
    static bool waitForBuildEnd(UIProjectViewItem* item);
    // A build file whose node starts a program in a session of its own,
    // then (with `crash`) crashes its editor, then waits for the gate.
    void writeLeavingBuild(bool crash);
    QString leftoverPidFile() const { return m_gates + QStringLiteral("/leftover.pid"); }
    // The processes that carry this case's build file in their environment.
    QList<pid_t> processesOfTheBuild() const;
    QString detailLog() const { return m_logDir + QStringLiteral("/build.log"); }
    // Programs a case starts beside its builds, by the name they run: a
    // user's shell and the programs in its session, a program that cleared
    // its environment.
    QList<QPair<QString, QByteArray>> strayPrograms() const
    {
        return {{m_gates + QStringLiteral("/shell.pid"), "sh"},
                {m_gates + QStringLiteral("/unrelated.pid"), "sleep"},
                {m_gates + QStringLiteral("/unmarked.pid"), "sleep"}};
    }

    // One run of a build written by writeNotingBuild().
    struct Run
    {
        pid_t editor = 0;
        pid_t command = 0;
        pid_t leftover = 0; // the program it started in a session of its own
    };
    QString runsFile() const { return m_gates + QStringLiteral("/runs"); }
    // A build file whose command starts a program in a session of its own,
    // notes its run in the runs file and waits for the gate: several editors
    // may run it at once.
    void writeNotingBuild();
    QList<Run> runs() const;
    // Starts an editor on the build: "run" by the dashboard's Run, "by hand"
    // as a user starts it to run the file, "batch by hand" in batch mode.
    // Its run, once its command runs; none (pids 0) when it did not.
    Run startRun(MainDashboard* window, const QString& how) const;
    int recordsWithStatus(const QString& status) const;
    // The listed project's running build killed as the user does it:
    // "&Kill" in the box that its stop asks.
    static void killListedBuild(MainDashboard* window, ModalDialogDriver& driver);
    // Kills `editor` as a crash would, then ticks the window as its timer
    // does until `history` holds a "Fail" record, three ticks at most.
    static void killEditorAndTick(MainDashboard* window, pid_t editor, const QString& history);

    QString m_appDir;
    QString m_folder;
    QString m_gates;
    QString m_buildFile;
    QString m_logDir;
};

void TestDashboardBuilds::initTestCase()
{
    m_appDir = TestEnvironment::current()->applicationDirectory();
    const QString editor = m_appDir + QStringLiteral("/Tolvane");
    QVERIFY2(QFileInfo(editor).isExecutable(), qPrintable(editor));
}

void TestDashboardBuilds::init()
{
    static int count = 0;
    ++count;
    // Spaces, quotes and non-ASCII letters: the path reaches the editor bare.
    m_folder = TestEnvironment::current()->makeScratchDirectory(
        QStringLiteral("case %1 \"Bau\" \xc3\x9c" "bung's").arg(count));
    m_buildFile = m_folder + QStringLiteral("/main build.tvp");
    m_logDir = m_folder + QStringLiteral("/logs");
    // The command's files, on a path the shell takes without quoting.
    m_gates = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("gates-%1").arg(count));
    QVERIFY(QDir().mkpath(m_logDir));

    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    // The wait is bounded (a minute): a test that dies before opening the gate
    // leaves no loop behind. No "$name" in it: the runner would expand it.
    const QString script =
        QStringLiteral("echo $$ > %1; while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
            .arg(childPidFile(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Wait for the gate", script.toStdString())
        ->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    QFile::remove(listPath());
}

void TestDashboardBuilds::cleanup()
{
    // A build still waiting would write into the next case's files.
    touch(gateFile());
    // An editor started to run the file stays open after its run.
    for (const Run& run : runs()) {
        const QList<QByteArray> arguments = readBytes(QStringLiteral("/proc/%1/cmdline").arg(run.editor)).split('\0');
        if (!processGone(run.editor) && arguments.contains("-r") && !arguments.contains("-q"))
            ::kill(run.editor, SIGKILL);
    }
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    // What a build whose editor died left, also when its case failed.
    for (const QString& file : {childPidFile(), leftoverPidFile()}) {
        const pid_t pid = pid_t(readBytes(file).trimmed().toLongLong());
        if (pid > 0 && !readBytes(QStringLiteral("/proc/%1/environ").arg(pid)).isEmpty())
            ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : processesOfTheBuild())
        ::kill(pid, SIGKILL);
    for (const auto& stray : strayPrograms()) {
        const pid_t pid = pidIn(stray.first);
        const QList<QByteArray> arguments = readBytes(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        if (pid > 0 && !processGone(pid) && QFileInfo(QFile::decodeName(arguments.value(0))).fileName() == stray.second)
            ::kill(pid, SIGKILL);
    }
    QFile::remove(listPath());
}

QList<pid_t> TestDashboardBuilds::processesOfTheBuild() const
{
    const QByteArray mark = "TOLVANE_BUILD_FILE=" + QFile::encodeName(m_buildFile);
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toLong(&isNumber));
        if (isNumber && !processGone(pid)
            && readBytes(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(mark))
            found << pid;
    }
    return found;
}

void TestDashboardBuilds::writeLeavingBuild(bool crash)
{
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const QString script = QStringLiteral("setsid sleep 300 & echo $! > %1; echo $$ > %2; %3"
                                          "while [ ! -e %4 ]; do sleep 0.05; done")
                               .arg(leftoverPidFile(), childPidFile(),
                                    crash ? QStringLiteral("kill -SEGV $PPID; ") : QString(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Leave a program", script.toStdString())
        ->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
}

void TestDashboardBuilds::writeNotingBuild()
{
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const QString script = QStringLiteral("setsid sleep 300 & echo $PPID $$ $! >> %1; "
                                          "while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
                               .arg(runsFile(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Note the run", script.toStdString())->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
}

QList<TestDashboardBuilds::Run> TestDashboardBuilds::runs() const
{
    QList<Run> found;
    for (const QByteArray& line : readBytes(runsFile()).split('\n')) {
        const QList<QByteArray> pids = line.split(' ');
        if (pids.size() == 3)
            found.append({pid_t(pids.at(0).toLongLong()), pid_t(pids.at(1).toLongLong()), pid_t(pids.at(2).toLongLong())});
    }
    return found;
}

TestDashboardBuilds::Run TestDashboardBuilds::startRun(MainDashboard* window, const QString& how) const
{
    const int before = int(runs().size());
    if (how == QLatin1String("run")) {
        window->onRunProject();
    } else {
        const QStringList arguments = how == QLatin1String("by hand")
            ? QStringList{QStringLiteral("-r"), m_buildFile}
            : EditorProcess::buildArguments(m_buildFile);
        qint64 editor = 0;
        if (!ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"), arguments, &editor))
            return Run();
    }
    if (!QTest::qWaitFor([&] { return runs().size() > before; }, BuildTimeoutMs))
        return Run();
    return runs().constLast();
}

void TestDashboardBuilds::killListedBuild(MainDashboard* window, ModalDialogDriver& driver)
{
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    QVERIFY(item->isBuildRunning());
    driver.clickButton(QStringLiteral("&Kill"));
    QVERIFY(item->stopBuild(window));
}

void TestDashboardBuilds::killEditorAndTick(MainDashboard* window, pid_t editor, const QString& history)
{
    QCOMPARE(::kill(editor, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(editor), 10000);
    // A killed editor's last threads may still hold its files a moment
    // after it shows as ended.
    for (int tick = 0; tick < 3 && recordsWithStatusIn(history, QStringLiteral("Fail")) == 0; ++tick) {
        QTest::qWait(MainDashboard::TickInterval);
        window->onTimer();
    }
}

int TestDashboardBuilds::recordsWithStatus(const QString& status) const
{
    return recordsWithStatusIn(historyFile(), status);
}

void TestDashboardBuilds::writeList(const TriggerList& triggers)
{
    ProjectList list(listPath());
    list.addProject(m_buildFile, ProjectName, m_logDir, triggers, true);
    QVERIFY(list.saveProjects());
}

QString TestDashboardBuilds::historyFile() const
{
    return BuildRecordFile::historyFileInFolder(m_logDir, ProjectName);
}

QList<BuildHistoryRecord> TestDashboardBuilds::records() const
{
    return recordsIn(historyFile());
}

pid_t TestDashboardBuilds::waitForCommand() const
{
    // An editor that ends without running it (a build file it cannot load)
    // gives up the wait at once.
    bool editorSeen = false;
    const bool started = QTest::qWaitFor(
        [&] {
            if (readBytes(childPidFile()).endsWith('\n'))
                return true;
            const bool editorRunning = !editorRuns().isEmpty();
            editorSeen = editorSeen || editorRunning;
            return editorSeen && !editorRunning;
        },
        BuildTimeoutMs);
    if (!started || !readBytes(childPidFile()).endsWith('\n'))
        return 0;
    return pid_t(readBytes(childPidFile()).trimmed().toLongLong());
}

bool TestDashboardBuilds::waitForBuildEnd(UIProjectViewItem* item)
{
    return QTest::qWaitFor([item] { return !item->isBuildRunning(); }, BuildTimeoutMs);
}

void TestDashboardBuilds::dailyTriggerBuildsOnce()
{
    const QTime buildTime(10, 0);
    writeList({dailyAt(buildTime)});
    // Today, so that the build's own start time (the real clock's) does not
    // hold the trigger back: only the window's memory may.
    QDateTime now(QDate::currentDate(), buildTime.addSecs(-3));
    const ScopedDashboardClock clock([&now]() { return now; });
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    const DashboardProject* project = item->project();

    window->onTimer();
    QVERIFY(item->isBuildRunning());
    QVERIFY(waitForCommand() > 0);
    const QStringList expected{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m"), m_buildFile};
    QCOMPARE(editorRuns(), QList<QStringList>{expected});

    now = now.addSecs(2);
    window->onTimer();
    QCOMPARE(project->state(), int(StateRunning));
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts{0, 0, 0, 1}));

    QVERIFY(touch(gateFile()));
    QVERIFY(waitForBuildEnd(item));
    // The build ended inside the window; its last ticks start nothing.
    for (int seconds : {2, 3}) {
        now = QDateTime(QDate::currentDate(), buildTime.addSecs(seconds));
        window->onTimer();
        QVERIFY(!item->isBuildRunning());
    }

    const QList<BuildHistoryRecord> history = records();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().status, QStringLiteral("Success"));
    QCOMPARE(project->state(), int(StateSuccess));
    QCOMPARE(item->background(1).color(), QColor(0, 170, 0));
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts{1, 0, 0, 0}));
    QCOMPARE(project->lastBuildDTime(), history.constFirst().startTime);
    QVERIFY(project->lastBuildTime().isValid());
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::fileChangedDuringTheBuild_data()
{
    QTest::addColumn<bool>("watchBuildFile");
    QTest::addColumn<int>("builds");
    QTest::newRow("another file: built again") << false << 2;
    // Every run rewrites its build file as it ends: one build, not a series.
    QTest::newRow("the build file itself: once") << true << 1;
}

void TestDashboardBuilds::fileChangedDuringTheBuild()
{
    QFETCH(bool, watchBuildFile);
    QFETCH(int, builds);
    const QString watched = watchBuildFile ? m_buildFile : m_folder + QStringLiteral("/watched.txt");
    QVERIFY(touch(watched));
    const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
    QVERIFY(setModified(watched, base));
    writeList({fileTrigger(watched, FileTriggerItem::FileModified)});
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);

    window->onTimer(); // first sight
    QVERIFY(!item->isBuildRunning());
    QVERIFY(setModified(watched, base.addSecs(100)));
    window->onTimer();
    QVERIFY(item->isBuildRunning());
    QVERIFY(waitForCommand() > 0);

    QVERIFY(setModified(watched, base.addSecs(200)));
    window->onTimer(); // the build runs: the change waits for its end
    QVERIFY(touch(gateFile()));
    QVERIFY(waitForBuildEnd(item));
    QCOMPARE(records().size(), 1);
    for (int tick = 0; tick < 3; ++tick) {
        window->onTimer();
        QVERIFY(waitForBuildEnd(item));
    }

    const QList<BuildHistoryRecord> history = records();
    QCOMPARE(history.size(), builds);
    for (const BuildHistoryRecord& record : history)
        QCOMPARE(record.status, QStringLiteral("Success"));
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::closedWindowLeavesTheBuildToFinish()
{
    writeList({});
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window = openWindow();
    window->onRunProject();
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);

    window.reset();
    QVERIFY(!processGone(command));
    QCOMPARE(editorRuns().size(), 1);
    QVERIFY(touch(gateFile()));
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    const QList<BuildHistoryRecord> history = records();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().status, QStringLiteral("Success"));
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::restartedDashboardTakesTheBuildOn_data()
{
    QTest::addColumn<bool>("programReplaced");
    QTest::newRow("the same program") << false;
    // An update or a rebuild while the build runs: the running editor's
    // program file is no longer at its path.
    QTest::newRow("the program replaced") << true;
}

void TestDashboardBuilds::restartedDashboardTakesTheBuildOn()
{
    QFETCH(bool, programReplaced);
    const QString program = m_appDir + QStringLiteral("/Tolvane");
    const QString built = QFileInfo(program).canonicalFilePath();
    // The program a file of its own, as installed, and the link to the one
    // built back in place however the case ends.
    const auto relink = qScopeGuard([program, built] {
        if (QFileInfo(program).canonicalFilePath() != built) {
            QFile::remove(program);
            QFile::link(built, program);
        }
    });
    if (programReplaced) {
        QVERIFY(QFile::remove(program));
        QVERIFY(QFile::copy(built, program));
    }
    // Fires on every tick while the file is there.
    const QString go = m_folder + QStringLiteral("/go");
    QVERIFY(touch(go));
    writeList({fileTrigger(go, FileTriggerItem::FileExist)});
    ModalDialogDriver driver;
    {
        const std::unique_ptr<MainDashboard> first = openWindow();
        first->onTimer();
        QVERIFY(first->_projectListView->projectAt(0)->isBuildRunning());
        QVERIFY(waitForCommand() > 0);
    }
    if (programReplaced) {
        // As an update installs it: a new file renamed over the old one.
        const QString next = program + QStringLiteral(".new");
        QFile::remove(next);
        QVERIFY(QFile::copy(built, next));
        QVERIFY(::rename(QFile::encodeName(next).constData(), QFile::encodeName(program).constData()) == 0);
        QVERIFY(QFileInfo(QStringLiteral("/proc/%1/exe").arg(parentOf(pidIn(childPidFile()))))
                    .symLinkTarget()
                    .endsWith(QLatin1String(" (deleted)")));
    }

    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    QVERIFY(item->isBuildRunning());
    for (int tick = 0; tick < 2; ++tick)
        window->onTimer();
    QCOMPARE(editorRuns().size(), 1);
    QCOMPARE(item->project()->state(), int(StateRunning));

    QVERIFY(QFile::remove(go));
    QVERIFY(touch(gateFile()));
    QVERIFY(QTest::qWaitFor(
        [&] {
            window->onTimer();
            return item->project()->state() == StateSuccess;
        },
        BuildTimeoutMs));
    // The record is closed a moment before the editor ends.
    QVERIFY(waitForBuildEnd(item));
    QCOMPARE(records().size(), 1);
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts{1, 0, 0, 0}));
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::stopOrKillEndsTheBuild_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("stop") << QStringLiteral("Try &Stop");
    QTest::newRow("kill") << QStringLiteral("&Kill");
}

void TestDashboardBuilds::stopOrKillEndsTheBuild()
{
    QFETCH(QString, answer);
    // Its program in a session of its own is part of the build all the same.
    writeLeavingBuild(false);
    writeList({});
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    window->onRunProject();
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    QVERIFY(!processGone(command));
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(leftoverPidFile()).endsWith('\n'), BuildTimeoutMs);
    const pid_t leftover = pid_t(readBytes(leftoverPidFile()).trimmed().toLongLong());
    QVERIFY(leftover > 0 && !processGone(leftover));
    const QList<BuildHistoryRecord> running = records();
    QCOMPARE(running.size(), 1);
    QCOMPARE(running.constFirst().status, QStringLiteral("Running"));

    driver.clickButton(answer);
    QVERIFY(item->stopBuild(window.get()));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!item->isBuildRunning(), BuildTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(command), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(records().value(0).status, QStringLiteral("Stoped"), 10000);
    const QList<BuildHistoryRecord> closed = records();
    QCOMPARE(closed.size(), 1);
    QCOMPARE(closed.constFirst().label, running.constFirst().label);
    QCOMPARE(closed.constFirst().startTime, running.constFirst().startTime);
    QVERIFY(editorRuns().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(processGone(leftover), 1000);
}

// "Try &Stop" while the build's file editor step computes: the editor's
// detailed log keeps what the plug-in said when it saw the stop and says
// that the step was stopped, by the termination signal that the dashboard
// sends; the file stays as it was, with no scratch file beside it.
void TestDashboardBuilds::tryStopDuringAPluginStep()
{
    const QString folder = m_folder + QStringLiteral("/edited");
    QVERIFY(QDir().mkpath(folder));
    const QString edited = folder + QStringLiteral("/lines.txt");
    // Each run of "a" is tried every way before the pattern fails.
    const QByteArray text = (QByteArray(22, 'a') + "b\n").repeated(2000);
    {
        QFile file(edited);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const XPtr<PluginConfig> config = Fixtures::makeConfig("plugin", "Grind", "Quillmere.dll");
    Fixtures::addParameter(config, IConfigItem::NormalItem, "-f", edited.toStdString());
    Fixtures::addParameter(config, IConfigItem::NormalItem, "-i", "(a|a)+$");
    Fixtures::addParameter(config, IConfigItem::NormalItem, "-o", "X");
    XPtr<IConfigItem> regularExpression = IConfigItem::create("CheckBox");
    regularExpression->setType(IConfigItem::NormalItem);
    regularExpression->setAttribute("name", "regular");
    regularExpression->setAttribute("relatedParameter", "-r");
    regularExpression->setValue("TRUE");
    config->addParaConfigItem(regularExpression);
    Fixtures::addNode(Fixtures::mainFlow(document), config)->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    writeList({});

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    window->onRunProject();
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(detailLog()).contains("Start Executing Step"), BuildTimeoutMs);
    QTest::qWait(500);
    QVERIFY2(item->isBuildRunning() && !readBytes(detailLog()).contains("execution finished"),
             "the plug-in step ended before the stop");

    driver.clickButton(QStringLiteral("Try &Stop"));
    QVERIFY(item->stopBuild(window.get()));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!item->isBuildRunning(), BuildTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(records().value(0).status, QStringLiteral("Stoped"), 10000);
    const QByteArray detail = readBytes(detailLog());
    QVERIFY2(detail.contains("Fail: The run was stopped, the input file was left unchanged, "),
             detail.right(2000).constData());
    QCOMPARE(detail.count("The step was stopped by a termination signal"), 1);
    QVERIFY(detail.indexOf("Fail: The run was stopped") < detail.indexOf("The step was stopped by"));
    QVERIFY2(readBytes(edited) == text, "the edited file changed");
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"lines.txt"});
}

void TestDashboardBuilds::terminatedProgramLeavesListAndBuild_data()
{
    QTest::addColumn<bool>("closedStreams");
    QTest::newRow("standard streams open") << false;
    // As a service manager or a job starter may leave them: `<&- >&- 2>&-`.
    QTest::newRow("standard streams closed") << true;
}

void TestDashboardBuilds::terminatedProgramLeavesListAndBuild()
{
    QFETCH(bool, closedStreams);
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    const QString go = m_folder + QStringLiteral("/go");
    QVERIFY(touch(go));
    writeList({fileTrigger(go, FileTriggerItem::FileExist)});
    const QByteArray list = readBytes(listPath());

    QProcess dashboard;
    dashboard.setProgram(program);
    dashboard.setProcessChannelMode(QProcess::ForwardedChannels);
    if (closedStreams) {
        dashboard.setChildProcessModifier([] {
            for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::close(descriptor);
        });
    }
    dashboard.start();
    QVERIFY(dashboard.waitForStarted());
    // The first tick comes two seconds after the start.
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    QCOMPARE(editorRuns(),
             (QList<QStringList>{{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m"), m_buildFile}}));
    // A closed stream is /dev/null, not whatever the dashboard opened next.
    if (closedStreams) {
        for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            const QString stream = QStringLiteral("/proc/%1/fd/%2").arg(dashboard.processId()).arg(descriptor);
            QCOMPARE(QFileInfo(stream).symLinkTarget(), QStringLiteral("/dev/null"));
        }
    }

    QCOMPARE(::kill(pid_t(dashboard.processId()), SIGTERM), 0);
    QVERIFY(dashboard.waitForFinished(20000));
    QCOMPARE(dashboard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dashboard.exitCode(), 0);
    QCOMPARE(readBytes(listPath()), list);

    QVERIFY(!processGone(command));
    QVERIFY(touch(gateFile()));
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    const QList<BuildHistoryRecord> history = records();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().status, QStringLiteral("Success"));
}

void TestDashboardBuilds::dashboardEndingWhileItCleansUp_data()
{
    QTest::addColumn<int>("signalNumber");
    // A crash or a power cut: the record stays open, and the next dashboard
    // ends the leftover and closes it.
    QTest::newRow("killed") << int(SIGKILL);
    // Kept until the start is done, then the window closes as the user
    // would close it.
    QTest::newRow("terminated") << int(SIGTERM);
}

// The dashboard ends while its start-up ends what a dead editor's build left
// (a program slow to go, which ignores the first signal; a sleep of its,
// which does not, tells that it came; its own output would go to the dead
// editor): the record of that build reads as
// closed only once the leftover has ended.
void TestDashboardBuilds::dashboardEndingWhileItCleansUp()
{
    QFETCH(int, signalNumber);
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));
    const QString termed = m_gates + QStringLiteral("/termed");
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const QString script =
        QStringLiteral("setsid sh -c 'trap \"\" TERM; while [ $((n += 1)) -le 2400 ]; do "
                       "env --default-signal=TERM sleep 0.05 || echo >> %1; done' 2>/dev/null & "
                       "echo $! > %2; echo $$ > %3; kill -SEGV $PPID; while [ ! -e %4 ]; do sleep 0.05; done")
            .arg(termed, leftoverPidFile(), childPidFile(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Leave a slow program", script.toStdString())
        ->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    writeList({});
    qint64 editor = 0;
    QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                             EditorProcess::buildArguments(m_buildFile), &editor));
    QVERIFY(waitForCommand() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid_t(editor)), 10000);
    const pid_t leftover = pidIn(leftoverPidFile());
    QVERIFY(leftover > 0 && !processGone(leftover));
    QCOMPARE(records().value(0).status, QStringLiteral("Running"));
    QTest::qWait(300);


    QProcess dashboard;
    dashboard.setProgram(program);
    dashboard.setProcessChannelMode(QProcess::ForwardedChannels);
    dashboard.start();
    QVERIFY(dashboard.waitForStarted());
    // Its start-up asks the leftover to end.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(termed), BuildTimeoutMs);
    QCOMPARE(::kill(pid_t(dashboard.processId()), signalNumber), 0);
    QVERIFY(dashboard.waitForFinished(BuildTimeoutMs));
    if (signalNumber == SIGKILL) {
        QCOMPARE(dashboard.exitStatus(), QProcess::CrashExit);
        // Killed before it got to kill the leftover (as it is, but for a
        // test that comes late), the record is still open.
        if (!processGone(leftover))
            QCOMPARE(records().value(0).status, QStringLiteral("Running"));
        dashboard.start();
        QVERIFY(dashboard.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(records().value(0).status, QStringLiteral("Fail"), BuildTimeoutMs);
        QVERIFY(processGone(leftover));
        QCOMPARE(::kill(pid_t(dashboard.processId()), SIGTERM), 0);
        QVERIFY(dashboard.waitForFinished(BuildTimeoutMs));
    }
    QCOMPARE(dashboard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dashboard.exitCode(), 0);
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().constFirst().status, QStringLiteral("Fail"));
    QVERIFY(processGone(leftover));
}

void TestDashboardBuilds::buildOfADeadEditorIsClosed_data()
{
    QTest::addColumn<QString>("death");
    QTest::newRow("killed") << QStringLiteral("kill");
    QTest::newRow("crashed") << QStringLiteral("crash");
    QTest::newRow("killed before the dashboard started") << QStringLiteral("kill before start");
}

// A build whose editor is killed or crashes cannot close its record: the
// dashboard closes it as failed, once, and ends what the build left.
void TestDashboardBuilds::buildOfADeadEditorIsClosed()
{
    QFETCH(QString, death);
    const bool crash = death == QLatin1String("crash");
    const bool beforeStart = death == QLatin1String("kill before start");
    writeLeavingBuild(crash);
    writeList({});
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window;
    if (beforeStart) {
        qint64 editor = 0;
        QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                                 EditorProcess::buildArguments(m_buildFile), &editor));
    } else {
        window = openWindow();
        window->onRunProject();
    }
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(leftoverPidFile()).endsWith('\n'), BuildTimeoutMs);
    const pid_t leftover = pid_t(readBytes(leftoverPidFile()).trimmed().toLongLong());
    QVERIFY(leftover > 0);
    if (!crash) {
        QCOMPARE(editorRuns().size(), 1);
        // The command's parent is the editor.
        const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(command));
        const pid_t editor = pid_t(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
        QVERIFY(editor > 0);
        QCOMPARE(::kill(editor, SIGKILL), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    QCOMPARE(records().value(0).status, QStringLiteral("Running"));
    QVERIFY(!processGone(leftover));

    if (beforeStart)
        window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    QVERIFY(QTest::qWaitFor(
        [&] {
            window->onTimer();
            return records().value(0).status != QLatin1String("Running");
        },
        20000));
    QList<BuildHistoryRecord> history = records();
    QCOMPARE(history.size(), 1);
    QCOMPARE(history.constFirst().status, QStringLiteral("Fail"));
    QVERIFY(history.constFirst().briefEnd >= history.constFirst().briefStart);
    QVERIFY(processGone(command));
    QVERIFY(processGone(leftover));
    QVERIFY(processesOfTheBuild().isEmpty());
    const QByteArray closedLine = "The editor ended without closing the build";
    QCOMPARE(readBytes(detailLog()).count(closedLine), 1);
    window->onTimer();
    QCOMPARE(item->project()->state(), int(StateFail));
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts{0, 1, 0, 0}));
    // The selected project's history view and its chart.
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts{0, 1, 0, 0}));

    // Closed once: neither a later tick nor a later dashboard closes it again.
    window.reset();
    window = openWindow();
    item = window->_projectListView->projectAt(0);
    window->onTimer();
    QCOMPARE(records().size(), 1);
    QCOMPARE(readBytes(detailLog()).count(closedLine), 1);

    // The next run is one build, asked nothing.
    writeLeavingBuild(false);
    QFile::remove(childPidFile());
    QVERIFY(touch(gateFile()));
    window->onRunProject();
    QCOMPARE(editorRuns().size(), 1);
    QVERIFY(waitForBuildEnd(item));
    history = records();
    QCOMPARE(history.size(), 2);
    QCOMPARE(history.at(0).status, QStringLiteral("Fail"));
    QCOMPARE(history.at(1).status, QStringLiteral("Success"));
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::recordOfALiveEditorIsLeftAlone_data()
{
    QTest::addColumn<bool>("endsWhileTheDashboardRuns");
    QTest::newRow("the editor ends before the next dashboard starts") << false;
    // Also an editor that is still dying when the dashboard starts.
    QTest::newRow("the editor ends while the dashboard runs") << true;
}

// An editor that runs the build holds its history file while the record is
// open, whether the dashboard started it or a user works in it: its record
// is never closed behind its back, and is closed once it has ended.
void TestDashboardBuilds::recordOfALiveEditorIsLeftAlone()
{
    QFETCH(bool, endsWhileTheDashboardRuns);
    writeList({});
    BuildHistoryRecord open;
    open.project = ProjectName;
    open.label = QStringLiteral("Build 7");
    open.startTime = KDateTimeText::toText(QDateTime::currentDateTime().addSecs(-60));
    open.briefLogFile = detailLog() + QStringLiteral(".brief");
    open.status = QStringLiteral("Running");
    open.briefStart = 0;
    QVERIFY(BuildRecordFile::appendRecord(historyFile(), open.toLine()) >= 0);
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window;
    {
        BuildRecordFile::RecordFileLock editorHolds;
        QVERIFY(editorHolds.acquire(historyFile(), BuildRecordFile::RecordFileLock::Shared));
        window = openWindow();
        window->onTimer();
        window->onTimer();
        QCOMPARE(records().value(0).status, QStringLiteral("Running"));
    }
    if (endsWhileTheDashboardRuns) {
        window->onTimer();
    } else {
        window.reset();
        window = openWindow();
    }
    QCOMPARE(records().value(0).status, QStringLiteral("Fail"));
    QCOMPARE(records().size(), 1);
    window->onTimer();
    QCOMPARE(records().size(), 1);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::buildOfAnyDeadEditorIsClosed_data()
{
    QTest::addColumn<QString>("killed");
    QTest::addColumn<QString>("alive");
    QTest::newRow("started by hand") << QStringLiteral("by hand") << QString();
    QTest::newRow("started by hand, beside the dashboard's run") << QStringLiteral("by hand") << QStringLiteral("run");
    QTest::newRow("the dashboard's run, beside one started by hand")
        << QStringLiteral("run") << QStringLiteral("by hand");
}

// An editor killed with its build's record open, however it was started: the
// dashboard closes that record as failed within a few ticks and ends what the
// build left, while an editor that still runs the same build beside it keeps
// its record open and closes it itself.
void TestDashboardBuilds::buildOfAnyDeadEditorIsClosed()
{
    QFETCH(QString, killed);
    QFETCH(QString, alive);
    writeNotingBuild();
    writeList({});
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    Run live;
    if (!alive.isEmpty()) {
        live = startRun(window.get(), alive);
        QVERIFY(live.editor > 0);
    }
    const Run dying = startRun(window.get(), killed);
    QVERIFY(dying.editor > 0);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), alive.isEmpty() ? 1 : 2);
    window->onTimer();
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), alive.isEmpty() ? 1 : 2);

    killEditorAndTick(window.get(), dying.editor, historyFile());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), alive.isEmpty() ? 0 : 1);
    QVERIFY(processGone(dying.command));
    QVERIFY(processGone(dying.leftover));
    const QByteArray closedLine = "The editor ended without closing the build";
    QCOMPARE(readBytes(detailLog()).count(closedLine), 1);

    if (!alive.isEmpty()) {
        // The live editor's build goes on, its record open, tick after tick.
        for (int tick = 0; tick < 3; ++tick) {
            window->onTimer();
            QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);
        }
        QVERIFY(!processGone(live.editor));
        QVERIFY(!processGone(live.command));
        QVERIFY(!processGone(live.leftover));
        QVERIFY(touch(gateFile()));
        QTRY_COMPARE_WITH_TIMEOUT(recordsWithStatus(QStringLiteral("Success")), 1, BuildTimeoutMs);
        if (alive == QLatin1String("run"))
            QVERIFY(waitForBuildEnd(item));
        else
            QCOMPARE(::kill(live.editor, SIGKILL), 0); // it stays open after its run
        QTRY_VERIFY_WITH_TIMEOUT(processGone(live.editor), 10000);
    }
    window->onTimer();
    QCOMPARE(records().size(), alive.isEmpty() ? 1 : 2);
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 0);
    QCOMPARE(readBytes(detailLog()).count(closedLine), 1);
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts{alive.isEmpty() ? 0 : 1, 1, 0, 0}));
    QVERIFY(driver.seenDialogs().isEmpty());
}

// A record left open by an editor that died before the dashboard started is
// closed at its start, also when later builds follow it in the history.
void TestDashboardBuilds::recordLeftOpenBeforeLaterBuildsIsClosedAtStart()
{
    writeNotingBuild();
    writeList({});
    const Run dying = startRun(nullptr, QStringLiteral("batch by hand"));
    QVERIFY(dying.editor > 0);
    QCOMPARE(::kill(dying.editor, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    // A later build, which ends.
    QVERIFY(touch(gateFile()));
    QVERIFY(startRun(nullptr, QStringLiteral("batch by hand")).editor > 0);
    QTRY_VERIFY_WITH_TIMEOUT(editorRuns().isEmpty(), BuildTimeoutMs);
    QCOMPARE(records().size(), 2);
    QCOMPARE(records().at(0).status, QStringLiteral("Running"));
    QCOMPARE(records().at(1).status, QStringLiteral("Success"));
    QVERIFY(!processGone(dying.leftover));

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Success")), 1);
    QCOMPARE(records().size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(dying.leftover), 1000);
    QCOMPARE(readBytes(detailLog()).count("The editor ended without closing the build"), 1);
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts{1, 1, 0, 0}));
    window->onTimer();
    QCOMPARE(records().size(), 2);
    QCOMPARE(readBytes(detailLog()).count("The editor ended without closing the build"), 1);
    QVERIFY(driver.seenDialogs().isEmpty());
}

// "&Kill" on a build taken on after a restart closes that build's record as
// stopped, not the later record of an editor that still runs the same build.
void TestDashboardBuilds::killedBuildLeavesALiveEditorsRecord()
{
    writeNotingBuild();
    writeList({});
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window = openWindow();
    const Run killed = startRun(window.get(), QStringLiteral("run"));
    QVERIFY(killed.editor > 0);
    const Run live = startRun(window.get(), QStringLiteral("by hand"));
    QVERIFY(live.editor > 0);
    window.reset();
    window = openWindow();
    killListedBuild(window.get(), driver);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(processGone(killed.editor));
    window->onTimer();
    QCOMPARE(recordsWithStatus(QStringLiteral("Stoped")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);
    QVERIFY(!processGone(live.command));
    QVERIFY(touch(gateFile()));
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithStatus(QStringLiteral("Success")), 1, BuildTimeoutMs);
    QCOMPARE(recordsWithStatus(QStringLiteral("Stoped")), 1);
    QCOMPARE(records().size(), 2);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// Editors that run the project at once end together, every record write
// slowed to widen the moment between deciding where a record goes and
// writing it, while the dashboard ticks and closes the records of those
// killed: every record stays whole, and each is closed once, with its own
// run's result.
void TestDashboardBuilds::editorsEndingTogetherKeepEveryRecord()
{
    writeNotingBuild();
    writeList({});
    const QByteArray delay = "TOLVANE_TEST_RECORD_WRITE_DELAY_MS";
    qputenv(delay.constData(), "20");
    const auto noDelay = qScopeGuard([&] { qunsetenv(delay.constData()); });
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    constexpr int Editors = 6;
    const QList<int> killed{1, 4};
    QList<Run> started;
    for (int editor = 0; editor < Editors; ++editor) {
        started << startRun(nullptr, QStringLiteral("batch by hand"));
        QVERIFY(started.constLast().editor > 0);
    }
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), Editors);
    for (const int editor : killed) {
        QCOMPARE(::kill(started.at(editor).editor, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(started.at(editor).editor), 10000);
    }

    QVERIFY(touch(gateFile()));
    QElapsedTimer clock;
    clock.start();
    while (!editorRuns().isEmpty() && clock.elapsed() < BuildTimeoutMs) {
        window->onTimer();
        QTest::qWait(20);
    }
    QVERIFY(editorRuns().isEmpty());
    for (int tick = 0; tick < 3 && recordsWithStatus(QStringLiteral("Running")) > 0; ++tick) {
        QTest::qWait(MainDashboard::TickInterval);
        window->onTimer();
    }

    for (const QString& file : {historyFile(), detailLog() + QStringLiteral(".brief")}) {
        QStringList lines;
        int damaged = 0;
        QVERIFY(BuildRecordFile::readRecords(file, -1, -1, lines, &damaged));
        QVERIFY2(damaged == 0, qPrintable(file));
    }
    QCOMPARE(records().size(), Editors);
    QCOMPARE(recordsWithStatus(QStringLiteral("Success")), Editors - int(killed.size()));
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), int(killed.size()));
    QCOMPARE(readBytes(detailLog()).count("The editor ended without closing the build"), int(killed.size()));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestDashboardBuilds::killEndsTheBuildNotItsUsersSession_data()
{
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<bool>("restarted"); // the dashboard is closed and opened again before the kill
    QTest::newRow("started by the dashboard, in a session of its own") << false << false;
    QTest::newRow("started by hand, in a shell's session") << true << false;
    QTest::newRow("started by an earlier dashboard, in a session of its own") << false << true;
}

// "&Kill" ends the build: its editor and every process marked as its
// build's, also one in a session of its own. The editor's session goes with
// it only when a dashboard made it for the editor, as one started by this
// dashboard or an earlier one: a build started by hand shares its session
// with the user's shell and programs, which live on.
void TestDashboardBuilds::killEndsTheBuildNotItsUsersSession()
{
    QFETCH(bool, byHand);
    QFETCH(bool, restarted);
    const QString shellPid = strayPrograms().at(0).first;
    const QString unrelatedPid = strayPrograms().at(1).first;
    const QString unmarkedPid = strayPrograms().at(2).first;
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const QString script =
        QStringLiteral("setsid sleep 300 & echo $! > %1; env -i sleep 300 & echo $! > %2; echo $$ > %3; "
                       "while [ ! -e %4 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
            .arg(leftoverPidFile(), unmarkedPid, childPidFile(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Leave programs", script.toStdString())->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    writeList({});
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window;
    if (byHand) {
        // A shell that runs another program, then the build in the background.
        const QString session = QStringLiteral("sleep 300 & echo $! > %1; \"$1\" -r -q -m \"$2\" & echo $$ > %2; "
                                               "while [ ! -e %3 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
                                    .arg(unrelatedPid, shellPid, gateFile());
        qint64 shell = 0;
        QVERIFY(ProcessEndWatcher::startDetached(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), session, QStringLiteral("sh"), m_appDir + QStringLiteral("/Tolvane"), m_buildFile},
            &shell));
    } else {
        window = openWindow();
        window->onRunProject();
    }
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(unmarkedPid).endsWith('\n'), BuildTimeoutMs);
    const pid_t editor = parentOf(command);
    const pid_t leftover = pidIn(leftoverPidFile());
    const pid_t unmarked = pidIn(unmarkedPid);
    QVERIFY(editor > 0 && leftover > 0 && unmarked > 0);
    QCOMPARE(::getsid(editor) == editor, !byHand);
    QCOMPARE(::getsid(unmarked), ::getsid(editor));
    // The dashboard marks the editor whose session it made; the runner gives
    // that mark to no command.
    const QByteArray sessionMark = "TOLVANE_SESSION=" + QByteArray::number(editor);
    QCOMPARE(readBytes(QStringLiteral("/proc/%1/environ").arg(editor)).split('\0').contains(sessionMark), !byHand);
    QVERIFY(!readBytes(QStringLiteral("/proc/%1/environ").arg(command)).contains("TOLVANE_SESSION="));
    if (byHand) {
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(shellPid).endsWith('\n'), BuildTimeoutMs);
        QCOMPARE(::getsid(pidIn(unrelatedPid)), ::getsid(editor));
    }
    if (byHand || restarted) {
        window.reset();
        window = openWindow();
    }
    killListedBuild(window.get(), driver);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QVERIFY(processGone(editor));
    QVERIFY(processGone(command));
    QVERIFY(processGone(leftover));
    // Only the session finds a program that cleared its environment.
    QCOMPARE(processGone(unmarked), !byHand);
    if (byHand) {
        QVERIFY(!processGone(pidIn(shellPid)));
        QVERIFY(!processGone(pidIn(unrelatedPid)));
    }
    window->onTimer();
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().constFirst().status, QStringLiteral("Stoped"));
    QCOMPARE(readBytes(detailLog()).count("The editor ended without closing the build"), 0);
}

void TestDashboardBuilds::killOfAnEditorLeadingAScriptsSessionLeavesTheSession_data()
{
    QTest::addColumn<bool>("inheritedMark");
    QTest::newRow("no session mark") << false;
    // As a program started outside the runner by a dashboard's editor (a
    // terminal, say) passes it on: it names that editor, not this one.
    QTest::newRow("a session mark naming another process") << true;
}

// A build started as a service manager or a script starts one: the editor
// is exec'd into the leader of a session that also holds an unrelated
// program and another build. A dashboard opened afterwards takes the build
// on; its "&Kill" ends that build alone, though its editor leads the
// session: the other build runs on and closes its own record.
void TestDashboardBuilds::killOfAnEditorLeadingAScriptsSessionLeavesTheSession()
{
    QFETCH(bool, inheritedMark);
    const QString unrelatedPid = strayPrograms().at(1).first;
    writeList({});
    // The other build waits for the same gate: the killed one is gone by then.
    const QString otherFile = m_gates + QStringLiteral("/other.tvp");
    const QString otherLogs = m_folder + QStringLiteral("/other");
    const QString otherName = QStringLiteral("Other");
    const QString otherPidFile = m_gates + QStringLiteral("/other.pid");
    const XPtr<KMultiFlowDoc> other = namedBuildDocument(otherName, otherLogs);
    const QString wait =
        QStringLiteral("echo $$ > %1; while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
            .arg(otherPidFile, gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(other), "Wait for the gate", wait.toStdString())->setStartNode(true);
    QVERIFY(other->saveXML(otherFile.toStdString()));
    const QString otherHistory = BuildRecordFile::historyFileInFolder(otherLogs, otherName);
    const auto otherStatus = [&otherHistory] {
        const QList<BuildHistoryRecord> records = recordsIn(otherHistory);
        return records.size() == 1 ? records.constFirst().status : QString();
    };

    const QString setsid = QStandardPaths::findExecutable(QStringLiteral("setsid"));
    QVERIFY(!setsid.isEmpty());
    const QString session = QStringLiteral("sleep 300 & echo $! > %1; \"$1\" -r -q -m \"$3\" & "
                                           "exec \"$1\" -r -q -m \"$2\"")
                                .arg(unrelatedPid);
    QStringList arguments{QStringLiteral("sh"), QStringLiteral("-c"), session, QStringLiteral("sh"),
                          m_appDir + QStringLiteral("/Tolvane"), m_buildFile, otherFile};
    if (inheritedMark) {
        const QString mark = QStringLiteral("TOLVANE_SESSION=%1").arg(QCoreApplication::applicationPid());
        arguments = QStringList{QStringLiteral("env"), mark} + arguments;
    }
    qint64 leader = 0;
    QVERIFY(ProcessEndWatcher::startDetached(setsid, arguments, &leader));
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(otherPidFile).endsWith('\n'), BuildTimeoutMs);
    const pid_t editor = parentOf(command);
    const pid_t otherCommand = pidIn(otherPidFile);
    const pid_t otherEditor = parentOf(otherCommand);
    const pid_t unrelated = pidIn(unrelatedPid);
    QVERIFY(editor > 0 && otherEditor > 0 && unrelated > 0);
    // One session, which the build's editor leads: the shell became it.
    QCOMPARE(qint64(editor), leader);
    QCOMPARE(::getsid(editor), editor);
    QCOMPARE(::getsid(otherEditor), editor);
    QCOMPARE(::getsid(unrelated), editor);
    QCOMPARE(otherStatus(), QStringLiteral("Running"));

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    killListedBuild(window.get(), driver);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QVERIFY(processGone(editor));
    QVERIFY(processGone(command));
    QVERIFY(!processGone(unrelated));
    QVERIFY(!processGone(otherEditor));
    QVERIFY(!processGone(otherCommand));
    window->onTimer();
    QCOMPARE(records().size(), 1);
    QCOMPARE(records().constFirst().status, QStringLiteral("Stoped"));

    QVERIFY(touch(gateFile()));
    QTRY_COMPARE_WITH_TIMEOUT(otherStatus(), QStringLiteral("Success"), BuildTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(otherEditor), BuildTimeoutMs);
    QVERIFY(!processGone(unrelated));
}

void TestDashboardBuilds::nestedBuildOutlivesADeadEditorsRecord_data()
{
    QTest::addColumn<bool>("outerProject");
    QTest::newRow("a record of its own project is closed") << false;
    QTest::newRow("a record of the outer build's project is closed") << true;
}

// A build that another build started (in a session of its own, left running
// when the outer build ended) carries the outer editor's job first. When a
// record of its project, or of the outer one, is closed because some other
// editor died, that build is no leftover: its editor still runs, and it ends
// as it would.
void TestDashboardBuilds::nestedBuildOutlivesADeadEditorsRecord()
{
    QFETCH(bool, outerProject);
    // On a path the outer build's shell takes bare.
    m_buildFile = m_gates + QStringLiteral("/inner.tvp");
    writeNotingBuild();
    const QString outerFile = m_gates + QStringLiteral("/outer.tvp");
    const QString outerLogs = m_folder + QStringLiteral("/outer");
    const QString outerName = QStringLiteral("Outer");
    const XPtr<KMultiFlowDoc> outer = namedBuildDocument(outerName, outerLogs);
    const QString startInner = QStringLiteral("setsid %1 -r -q -m %2 > /dev/null 2>&1 &")
                                   .arg(m_appDir + QStringLiteral("/Tolvane"), m_buildFile);
    Fixtures::addShellNode(Fixtures::mainFlow(outer), "Start the inner build", startInner.toStdString())
        ->setStartNode(true);
    QVERIFY(outer->saveXML(outerFile.toStdString()));
    if (outerProject) {
        ProjectList list(listPath());
        list.addProject(outerFile, outerName, outerLogs, {}, true);
        QVERIFY(list.saveProjects());
    } else {
        writeList({});
    }
    qint64 outerEditor = 0;
    QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                             EditorProcess::buildArguments(outerFile), &outerEditor));
    QVERIFY(QTest::qWaitFor([&] { return runs().size() == 1; }, BuildTimeoutMs));
    const Run nested = runs().constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid_t(outerEditor)), BuildTimeoutMs);
    const QByteArray jobs = readBytes(QStringLiteral("/proc/%1/environ").arg(nested.command));
    QVERIFY(jobs.contains("TOLVANE_JOB=" + QByteArray::number(outerEditor) + '.'));

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // The editor that dies: another build of the listed project.
    const QString closedHistory =
        outerProject ? BuildRecordFile::historyFileInFolder(outerLogs, outerName) : historyFile();
    const auto closedRecords = [&closedHistory](const QString& status) {
        return recordsWithStatusIn(closedHistory, status);
    };
    pid_t dyingEditor = 0;
    pid_t dyingCommand = 0;
    if (outerProject) {
        const QString dyingFile = m_gates + QStringLiteral("/outer waiting.tvp");
        const XPtr<KMultiFlowDoc> waiting = namedBuildDocument(outerName, outerLogs);
        const QString script =
            QStringLiteral("echo $$ > %1; while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
                .arg(childPidFile(), gateFile());
        Fixtures::addShellNode(Fixtures::mainFlow(waiting), "Wait", script.toStdString())->setStartNode(true);
        QVERIFY(waiting->saveXML(dyingFile.toStdString()));
        qint64 editor = 0;
        QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                                 EditorProcess::buildArguments(dyingFile), &editor));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(childPidFile()).endsWith('\n'), BuildTimeoutMs);
        dyingEditor = pid_t(editor);
        dyingCommand = pidIn(childPidFile());
    } else {
        const Run dying = startRun(window.get(), QStringLiteral("batch by hand"));
        dyingEditor = dying.editor;
        dyingCommand = dying.command;
    }
    QVERIFY(dyingEditor > 0 && dyingCommand > 0);
    QCOMPARE(closedRecords(QStringLiteral("Running")), outerProject ? 1 : 2);
    killEditorAndTick(window.get(), dyingEditor, closedHistory);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(closedRecords(QStringLiteral("Fail")), 1);
    QVERIFY(processGone(dyingCommand));
    QVERIFY(!processGone(nested.editor));
    QVERIFY(!processGone(nested.command));
    QVERIFY(!processGone(nested.leftover));

    QVERIFY(touch(gateFile()));
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithStatus(QStringLiteral("Success")), 1, BuildTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(nested.editor), BuildTimeoutMs);
    window->onTimer();
    QCOMPARE(closedRecords(QStringLiteral("Fail")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), outerProject ? 0 : 1);
    QVERIFY(driver.seenDialogs().isEmpty());
    ::kill(nested.leftover, SIGKILL);
}

void TestDashboardBuilds::foregroundNestedBuildOutlivesItsKilledOuterEditor_data()
{
    // The options the step runs the editor with, before the build file.
    QTest::addColumn<QStringList>("options");
    QTest::newRow("-r -q") << QStringList{"-r", "-q"};
    QTest::newRow("-q -r") << QStringList{"-q", "-r"};
    QTest::newRow("-R -Q -M") << QStringList{"-R", "-Q", "-M"};
    QTest::newRow("-r -q -m --") << QStringList{"-r", "-q", "-m", "--"};
    QTest::newRow("-m -r -q") << QStringList{"-m", "-r", "-q"};
    // As the dashboard starts a build, and takes one on.
    QTest::newRow("-r -q -m") << QStringList{"-r", "-q", "-m"};
}

// A listed project's step runs another build in the foreground: its command
// is the editor, with any options it reads. The outer editor is killed while
// the inner build runs, and the dashboard closes the outer record as failed.
// The inner editor carries the dead editor's job and history as its mark,
// but is no leftover of it: the inner build runs to its last step and
// succeeds.
void TestDashboardBuilds::foregroundNestedBuildOutlivesItsKilledOuterEditor()
{
    QFETCH(QStringList, options);
    const QString lastStep = m_gates + QStringLiteral("/last step ran");
    const XPtr<KMultiFlowDoc> inner = namedBuildDocument(ProjectName, m_logDir);
    const QString wait =
        QStringLiteral("echo $$ > %1; while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
            .arg(childPidFile(), gateFile());
    const XPtr<KBaseNode> first = Fixtures::addShellNode(Fixtures::mainFlow(inner), "Wait for the gate",
                                                         wait.toStdString());
    first->setStartNode(true);
    const XPtr<KBaseNode> last = Fixtures::addShellNode(Fixtures::mainFlow(inner), "Last step",
                                                        QStringLiteral("touch '%1'").arg(lastStep).toStdString());
    Fixtures::mainFlow(inner)->linkNode(first, last, "");
    QVERIFY(inner->saveXML(m_buildFile.toStdString()));

    const QString outerFile = m_folder + QStringLiteral("/outer.tvp");
    const QString outerLogs = m_folder + QStringLiteral("/outer");
    const QString outerName = QStringLiteral("Outer");
    const XPtr<KMultiFlowDoc> outer = namedBuildDocument(outerName, outerLogs);
    const XPtr<PluginConfig> runInner = Fixtures::makeConfig(
        "command", "Run the inner build", (m_appDir + QStringLiteral("/Tolvane")).toStdString());
    for (const QString& argument : options + QStringList{m_buildFile})
        Fixtures::addParameter(runInner, IConfigItem::NormalItem, "", argument.toStdString());
    Fixtures::addNode(Fixtures::mainFlow(outer), runInner)->setStartNode(true);
    QVERIFY(outer->saveXML(outerFile.toStdString()));
    {
        ProjectList list(listPath());
        list.addProject(outerFile, outerName, outerLogs, {}, true);
        QVERIFY(list.saveProjects());
    }
    const QString outerHistory = BuildRecordFile::historyFileInFolder(outerLogs, outerName);
    const auto outerRecords = [&outerHistory](const QString& status) {
        return recordsWithStatusIn(outerHistory, status);
    };

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    window->onRunProject();
    const pid_t command = waitForCommand();
    QVERIFY(command > 0);
    const pid_t innerEditor = parentOf(command);
    const pid_t outerEditor = parentOf(innerEditor);
    QVERIFY(innerEditor > 0 && outerEditor > 0);
    QCOMPARE(editorRuns().size(), 2);
    QVERIFY(editorRuns().contains(options + QStringList{m_buildFile}));
    QCOMPARE(outerRecords(QStringLiteral("Running")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);

    killEditorAndTick(window.get(), outerEditor, outerHistory);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outerRecords(QStringLiteral("Fail")), 1);
    QVERIFY(!processGone(innerEditor));
    QVERIFY(!processGone(command));

    QVERIFY(touch(gateFile()));
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithStatus(QStringLiteral("Success")), 1, BuildTimeoutMs);
    QVERIFY(QFile::exists(lastStep));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(innerEditor), BuildTimeoutMs);
    window->onTimer();
    QCOMPARE(records().size(), 1);
    QCOMPARE(outerRecords(QStringLiteral("Fail")), 1);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::leftoversOfABuildRunThroughAnotherPathEnd_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("the build file through a linked folder") << true;
    QTest::newRow("a second build file writing the same history") << false;
}

// An editor killed while it ran the project's build through another path
// than the listed one: its record is closed, and what its build left is
// ended as for the listed path.
void TestDashboardBuilds::leftoversOfABuildRunThroughAnotherPathEnd()
{
    QFETCH(bool, throughLink);
    writeNotingBuild();
    writeList({});
    QString runPath;
    if (throughLink) {
        const QString link = m_gates + QStringLiteral("/linked");
        QVERIFY(QFile::link(m_folder, link));
        runPath = link + QStringLiteral("/main build.tvp");
    } else {
        runPath = m_gates + QStringLiteral("/second build.tvp");
        QVERIFY(QFile::copy(m_buildFile, runPath));
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    qint64 editor = 0;
    QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                             EditorProcess::buildArguments(runPath), &editor));
    QVERIFY(QTest::qWaitFor([&] { return runs().size() == 1; }, BuildTimeoutMs));
    const Run dying = runs().constFirst();
    QCOMPARE(qint64(dying.editor), editor);
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);
    killEditorAndTick(window.get(), dying.editor, historyFile());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), 1);
    QVERIFY(processGone(dying.command));
    QVERIFY(processGone(dying.leftover));
    QVERIFY(driver.seenDialogs().isEmpty());
}

// Dashboard 1 starts a build and is closed; a short build of the same
// project, run by hand, ends after it started; dashboard 2 takes the first
// build on and kills it: that build's record is closed as stopped, though a
// closed record follows it.
void TestDashboardBuilds::killedTakenOnBuildIsStopedBehindALaterRecord()
{
    writeNotingBuild();
    writeList({});
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window = openWindow();
    const Run killed = startRun(window.get(), QStringLiteral("run"));
    QVERIFY(killed.editor > 0);
    window.reset();

    const QString shortBuild = m_gates + QStringLiteral("/short.tvp");
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Build it", "echo built")->setStartNode(true);
    QVERIFY(document->saveXML(shortBuild.toStdString()));
    qint64 shortEditor = 0;
    QVERIFY(ProcessEndWatcher::startDetached(m_appDir + QStringLiteral("/Tolvane"),
                                             EditorProcess::buildArguments(shortBuild), &shortEditor));
    QTRY_COMPARE_WITH_TIMEOUT(recordsWithStatus(QStringLiteral("Success")), 1, BuildTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(processGone(pid_t(shortEditor)), BuildTimeoutMs);
    QCOMPARE(records().size(), 2);
    const BuildHistoryRecord running = records().at(0);
    QCOMPARE(running.status, QStringLiteral("Running"));

    window = openWindow();
    killListedBuild(window.get(), driver);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(processGone(killed.editor));
    QVERIFY(processGone(killed.command));
    QVERIFY(processGone(killed.leftover));
    window->onTimer();
    // A closed record is longer: it may have moved to the end.
    QCOMPARE(records().size(), 2);
    QCOMPARE(recordsWithStatus(QStringLiteral("Stoped")), 1);
    QCOMPARE(recordsWithStatus(QStringLiteral("Success")), 1);
    for (const BuildHistoryRecord& record : records()) {
        if (record.status == QLatin1String("Stoped"))
            QCOMPARE(record.startTime, running.startTime);
    }
    QCOMPARE(readBytes(detailLog()).count("The editor ended without closing the build"), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestDashboardBuilds::buildAfterACutRecordFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("cut");
    for (const char* file : {"history", "brief log"}) {
        for (const char* cut : {"inside a field", "inside a separator", "after the last field",
                                "after the last separator"})
            QTest::addRow("%s: %s", file, cut) << QString::fromLatin1(file) << QString::fromLatin1(cut);
    }
}

// The last line of the history or of the brief log ends mid-record, with no
// line end, as a full disk or a crash leaves it. A build that succeeds then
// is recorded once, as Success; nothing closes it as failed; the cut line is
// shown as no build or step, and the damage is told once.
void TestDashboardBuilds::buildAfterACutRecordFile()
{
    QFETCH(QString, file);
    QFETCH(QString, cut);
    const bool historyCut = file == QLatin1String("history");
    const bool damaged = cut != QLatin1String("after the last separator");
    const QString briefFile = detailLog() + QStringLiteral(".brief");

    // An earlier build with one step, then a build whose last record was cut.
    BriefLogRecord step;
    step.stepName = QStringLiteral("Compile");
    step.result = QStringLiteral("ok");
    step.detailLogFile = detailLog();
    step.startPosition = 0;
    step.endPosition = 0;
    QVERIFY(BuildRecordFile::appendRecord(briefFile, step.toLine()) == 0);
    step.stepName = QStringLiteral("Link");
    BuildHistoryRecord earlier;
    earlier.project = ProjectName;
    earlier.label = QStringLiteral("Build 1");
    earlier.startTime = QDateTime::currentDateTime().addSecs(-600).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    earlier.briefLogFile = briefFile;
    earlier.status = QStringLiteral("Fail");
    earlier.briefStart = 0;
    earlier.duration = QStringLiteral("3 Seconds ");
    BuildHistoryRecord last = earlier;
    last.label = QStringLiteral("Build 2");
    last.status = QStringLiteral("Success");
    const QByteArray whole = (historyCut ? last.toLine() : step.toLine()).toUtf8();
    QByteArray cutLine = whole;
    if (cut == QLatin1String("inside a field"))
        cutLine = whole.left(whole.indexOf("||") + 5);
    else if (cut == QLatin1String("inside a separator"))
        cutLine = whole.left(whole.indexOf("||", whole.indexOf("||") + 2) + 1);
    else if (cut == QLatin1String("after the last field"))
        cutLine = whole.chopped(2);
    if (historyCut) {
        earlier.briefEnd = BuildRecordFile::fileSize(briefFile);
        QVERIFY(BuildRecordFile::appendRecord(historyFile(), earlier.toLine()) == 0);
        QFile history(historyFile());
        QVERIFY(history.open(QIODevice::Append));
        QCOMPARE(history.write(cutLine), cutLine.size());
    } else {
        QFile brief(briefFile);
        QVERIFY(brief.open(QIODevice::Append));
        QCOMPARE(brief.write(cutLine), cutLine.size());
        brief.close();
        earlier.briefEnd = BuildRecordFile::fileSize(briefFile);
        QVERIFY(BuildRecordFile::appendRecord(historyFile(), earlier.toLine()) == 0);
    }
    const QString whereCut = historyCut ? historyFile() : briefFile;
    const QByteArray before = readBytes(whereCut);
    DescriptorCapture errors(STDERR_FILENO);
    writeList({});
    QVERIFY(touch(gateFile()));
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    window->onRunProject();
    QVERIFY(waitForBuildEnd(item));
    for (int tick = 0; tick < 3; ++tick)
        window->onTimer();

    const QList<BuildHistoryRecord> history = records();
    const int earlierBuilds = historyCut && !damaged ? 2 : 1;
    QCOMPARE(history.size(), earlierBuilds + 1);
    QCOMPARE(history.constFirst().status, QStringLiteral("Fail"));
    QCOMPARE(history.constLast().status, QStringLiteral("Success"));
    QVERIFY(!readBytes(historyFile()).contains("Running"));
    QVERIFY(!readBytes(detailLog()).contains("The editor ended without closing the build"));
    // The cut line stays as it was, ended; the build's record has a line of its own.
    const QByteArray after = readBytes(whereCut);
    QVERIFY2(after.startsWith(before + "\r\n"), after.constData());

    // The window shows the build as it ended, and no garbage row.
    QCOMPARE(item->project()->state(), int(StateSuccess));
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts{1, 0, 0, 0}));
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts{earlierBuilds, 1, 0, 0}));
    QCOMPARE(window->buildHistoryView()->topLevelItemCount(), history.size());
    QCOMPARE(window->_lblProjectResult->text(), QStringLiteral("Success"));
    auto* latestSteps = window->_currentBuildLog->findChild<KLogListView*>();
    QVERIFY(latestSteps);
    QCOMPARE(latestSteps->topLevelItemCount(), 1);
    QCOMPARE(latestSteps->topLevelItem(0)->text(KLogListViewItem::StepColumn), QStringLiteral("Wait for the gate"));

    // The earlier build shows its whole steps only.
    window->buildHistoryView()->setCurrentItem(window->buildHistoryView()->topLevelItem(0));
    auto* selectedSteps = window->_selectedBuildLog->findChild<KLogListView*>();
    QVERIFY(selectedSteps);
    QCOMPARE(selectedSteps->topLevelItemCount(), !historyCut && !damaged ? 2 : 1);
    QCOMPARE(selectedSteps->topLevelItem(0)->text(KLogListViewItem::StepColumn), QStringLiteral("Compile"));

    // Told once, however often read; the window marks a damaged history.
    window->onRefresh();
    window->onLoadProject();
    QCOMPARE(window->_lblHistoryDamaged->isVisibleTo(window.get()), historyCut && damaged);
    const QString told = errors.text();
    QCOMPARE(told.count(whereCut + QStringLiteral(" holds damaged lines")), damaged ? 1 : 0);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestDashboardBuilds::recordsNameTheFilesWritten_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("logFileName"); // as the build file holds it
    QTest::addColumn<QString>("detailLog");   // where the run writes it, in the case's folder
    QTest::addColumn<bool>("editorCrashes");
    const QString inLogs = QStringLiteral("logs/$(PROJECTNAME).log");
    QTest::newRow("plain name: as before") << ProjectName << inLogs << QStringLiteral("logs/%1.log").arg(ProjectName)
                                           << false;
    QTest::newRow("bar") << "a|b" << inLogs << "logs/a_b.log" << false;
    QTest::newRow("separator") << "a||b|c" << inLogs << "logs/a__b_c.log" << false;
    QTest::newRow("line break") << "two\nlines" << inLogs << "logs/two_lines.log" << false;
    QTest::newRow("separator in the log's folder") << "a||b" << "logs/$(PROJECTNAME)/build.log" << "logs/a__b/build.log"
                                                   << false;
    // The dashboard closes the record: it sizes the brief log and writes to the detailed log.
    QTest::newRow("separator, the editor crashed") << "a||b|c" << inLogs << "logs/a__b_c.log" << true;
}

// Whatever the project is called, the paths in its records name the files
// the run wrote, and the dashboard shows the build's steps from them.
void TestDashboardBuilds::recordsNameTheFilesWritten()
{
    QFETCH(QString, project);
    QFETCH(QString, logFileName);
    QFETCH(QString, detailLog);
    QFETCH(bool, editorCrashes);
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(project, m_logDir);
    document->getVariableManager()->setGlobalVariable("BUILDLOGFILENAME", logFileName.toStdString());
    const QString script = editorCrashes
        ? QStringLiteral("echo $$ > %1; kill -SEGV $PPID; while [ ! -e %2 ]; do sleep 0.05; done")
              .arg(childPidFile(), gateFile())
        : QStringLiteral("echo built");
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Build it", script.toStdString())->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    // As the dialog that adds a project reads them.
    QString name;
    QString logDir;
    QVERIFY(readProjectVariables(m_buildFile, name, logDir));
    QCOMPARE(name, project);
    {
        ProjectList list(listPath());
        list.addProject(m_buildFile, name, logDir, {}, true);
        QVERIFY(list.saveProjects());
    }

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    window->onRunProject();
    QVERIFY(waitForBuildEnd(item));
    const QString history = BuildRecordFile::historyFileInFolder(logDir, name);
    QStringList lines;
    QVERIFY(QTest::qWaitFor(
        [&] {
            window->onTimer();
            lines.clear();
            BuildRecordFile::readRecords(history, -1, -1, lines);
            return lines.size() == 1
                && BuildHistoryRecord::fromLine(lines.constFirst()).status != QLatin1String("Running");
        },
        20000));
    const BuildHistoryRecord record = BuildHistoryRecord::fromLine(lines.constFirst());
    QCOMPARE(record.status, editorCrashes ? QStringLiteral("Fail") : QStringLiteral("Success"));

    QVERIFY2(QFileInfo(record.briefLogFile).isFile(), qPrintable(record.briefLogFile));
    const QString written = BuildRecordFile::detailLogFileOfBrief(record.briefLogFile);
    QVERIFY2(QFileInfo(written).isFile(), qPrintable(written));
    QStringList steps;
    QVERIFY(BuildRecordFile::readRecords(record.briefLogFile, record.briefStart, record.briefEnd, steps));
    QCOMPARE(steps.size(), 1);
    QCOMPARE(BriefLogRecord::fromLine(steps.constFirst()).detailLogFile, written);
    if (editorCrashes) {
        QCOMPARE(record.briefEnd, BuildRecordFile::fileSize(record.briefLogFile));
        QCOMPARE(readBytes(written).count("The editor ended without closing the build"), 1);
    }
    // Named as the history is: a plain name's files are where they always were.
    QCOMPARE(QFileInfo(written).canonicalFilePath(),
             QFileInfo(m_folder + QLatin1Char('/') + detailLog).canonicalFilePath());

    window->onTimer();
    auto* latestSteps = window->_currentBuildLog->findChild<KLogListView*>();
    QVERIFY(latestSteps);
    QCOMPARE(latestSteps->topLevelItemCount(), 1);
    QCOMPARE(latestSteps->topLevelItem(0)->text(KLogListViewItem::StepColumn), QStringLiteral("Build it"));
    QCOMPARE(window->buildHistoryView()->topLevelItemCount(), 1);
    window->buildHistoryView()->setCurrentItem(window->buildHistoryView()->topLevelItem(0));
    auto* selectedSteps = window->_selectedBuildLog->findChild<KLogListView*>();
    QVERIFY(selectedSteps);
    QCOMPARE(selectedSteps->topLevelItemCount(), 1);
    QCOMPARE(selectedSteps->topLevelItem(0)->text(KLogListViewItem::StepColumn), QStringLiteral("Build it"));
    QVERIFY(driver.seenDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestDashboardBuilds)
#include "tst_dashboardbuilds.moc"
