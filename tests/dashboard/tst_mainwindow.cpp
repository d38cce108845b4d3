// The dashboard window: its start-up order, the tick that asks the triggers
// and starts builds (through a stand-in for the editor's batch mode), and how
// a build that does not start and a list that is not saved are reported.
#include "BuildRecordFile.h"
#include "DashboardClock.h"
#include "KDateTimeText.h"
#include "EditorProcess.h"
#include "FileStamp.h"
#include "ProcessEndWatcher.h"
#include "ProjectList.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"
#include "UIAddProject.h"
#include "UIIconMap.h"
#include "UIBuildHistory.h"
#include "UIBuildsPieChart.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "UIProjectPieChart.h"
#include "WindowFixtures.h"

#include "DescriptorCapture.h"
#include "ModalDialogDriver.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDialog>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using ListFixtures::dailyAt;
using ListFixtures::fileTrigger;
using ListFixtures::readBytes;
using ListFixtures::setModified;
using ListFixtures::writeBuildFile;
using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;
using WindowFixtures::standInRuns;

namespace {

const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich");

// Counts the lines of text that contain part at least once, so that a trace repeated on every tick
// shows as several lines; for example "a x\nb\nx x" with part "x" gives 2.
int linesWith(const QString& text, const QString& part)
{
    int count = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        count += line.contains(part) ? 1 : 0;
    return count;
}

// A history file as the runner leaves it: one closed record per status.
bool writeHistory(const QString& logDir, const QString& projectName, const QStringList& statuses)
{
    // The path comes from BuildRecordFile, so the window reads this file exactly where it looks
    // for the project's history.
    QFile file(BuildRecordFile::historyFileInFolder(logDir, projectName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Numbering starts at 1 and fills the label, start time and duration, so the third status gets
    // "Build 3" and the duration "00:00:03".
    int number = 0;
    for (const QString& status : statuses) {
        BuildHistoryRecord record;
        record.project = projectName;
        record.label = QStringLiteral("Build %1").arg(++number);
        record.startTime = QStringLiteral("2026-03-0%1 10:00:00").arg(number);
        record.briefLogFile = logDir + QStringLiteral("/brief.log");
        record.status = status;
        record.briefStart = 0;
        record.briefEnd = 0;
        record.duration = QStringLiteral("00:00:0%1").arg(number);
        file.write(record.toLine().toUtf8() + '\n');
    }
    // Success is judged from the device's error state after the last write; false also when the
    // file could not be opened.
    return file.error() == QFileDevice::NoError;
}

// The fields of /proc/<pid>/stat after the name: state, parent, process
// group, session, ...; empty when the process is gone.
QList<QByteArray> processStatus(qint64 pid)
{
    // The stat line is read whole; an empty result means the /proc entry no longer exists.
    const QByteArray line = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    if (line.isEmpty())
        return {};
    // The name in parentheses may itself hold spaces or ')', so the split starts two bytes past
    // the last ')'; "42 (x y) S 1 42 42" yields [S, 1, 42, 42], so index 1 is the parent, 2 the
    // process group and 3 the session.
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void iconsAreCompiledIn_data();
    void iconsAreCompiledIn();
    void selectedProjectShowsItsHistoryAndCounts();
    void migrationComesBeforeTheListAndTheTimer();
    void dailyTriggerStartsOneBuildPerOccurrence();
    void fileChangedDuringABuildBuildsAfterIt();
    void ownBuildFileRewrittenByTheBuildIsNoChange();
    void ownBuildFileRewrittenByATakenOnBuildIsNoChange_data();
    void ownBuildFileRewrittenByATakenOnBuildIsNoChange();
    void missingBuildFileIsTracedOnceFromTheTick();
    void programThatCannotStartIsReported_data();
    void programThatCannotStartIsReported();
    void failedSaveIsReported();
    void runWhileBuildingAsksToStop_data();
    void runWhileBuildingAsksToStop();
    void killClosesTheBuildsRecord();
    void killBeforeTheBuildsRecordLeavesOtherRecords();
    void buildOfAnEarlierDashboardIsTakenOn_data();
    void buildOfAnEarlierDashboardIsTakenOn();
    void newProjectEditorsEndOpensTheAddDialog();
    void terminationSignalClosesTheProgram();

private:
    // One list file in the application directory shared by all cases; init and cleanup remove it
    // so no case loads another's projects.
    QString listPath() const { return m_appDir + QStringLiteral("/projects.list"); }
    void writeList(const QString& buildFile, const TriggerList& triggers);
    QList<QStringList> runs() const { return standInRuns(m_runLog); }
    // Polls the first project row only; the cases that use it keep a single project in the list.
    bool waitForBuildEnd(MainDashboard& window);
    void installStandIn();

    QString m_appDir;
    // Per-case scratch folder whose name holds spaces and quotes; build file, logs and run log all
    // live under it.
    QString m_folder;
    QString m_buildFile;
    QString m_logDir;
    QString m_runLog;
};

void TestMainWindow::initTestCase()
{
    // The trace lines looked for are problems.
    qputenv("TOLVANE_LOG_LEVEL", "1");
    m_appDir = TestEnvironment::current()->applicationDirectory();
}

void TestMainWindow::installStandIn()
{
    // The window starts its builds from this path, so the link placed here decides which program
    // runs.
    const QString program = m_appDir + QStringLiteral("/Tolvane");
    // Removes what is there, makes it owner-writable, and removes again, so a file left by an
    // earlier case is also cleared; QFile::link does not replace an existing file and would fail
    // otherwise.
    QFile::remove(program);
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::remove(program);
    QVERIFY(QFile::link(QStringLiteral(STANDIN_EDITOR), program));
}

void TestMainWindow::init()
{
    // Counts the cases run so far, so each one gets a fresh folder and no build left over from an
    // earlier case writes into this case's files.
    static int count = 0;
    // Spaces, quotes and non-ASCII letters: the path reaches the editor bare.
    m_folder = TestEnvironment::current()->makeScratchDirectory(
        QStringLiteral("case %1 \"Bau\" \xc3\x9c" "bung's").arg(++count));
    m_buildFile = m_folder + QStringLiteral("/main build.tvp");
    m_logDir = m_folder + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(m_logDir));
    // The build file names the project and its log folder, which the window uses to find the
    // history file.
    QVERIFY(writeBuildFile(m_buildFile, ProjectName, m_logDir));
    m_runLog = m_folder + QStringLiteral("/runs.log");
    qputenv("TOLVANE_STANDIN_LOG", QFile::encodeName(m_runLog));
    qputenv("TOLVANE_STANDIN_HISTORY", QFile::encodeName(m_logDir + QLatin1Char('/') + ProjectName
                                                         + QStringLiteral(".BuildHistory")));
    // Default run length; cases that need a build still going while they tick raise it before
    // opening the window.
    qputenv("TOLVANE_STANDIN_MS", "200");
    // Options a case may have set are cleared so they do not carry into the next case.
    qunsetenv("TOLVANE_STANDIN_TOUCH");
    qunsetenv("TOLVANE_STANDIN_CHILD");
    qunsetenv("TOLVANE_STANDIN_SAVED");
    QFile::remove(listPath());
    installStandIn();
}

void TestMainWindow::cleanup()
{
    QFile::remove(listPath());
    // failedSaveIsReported puts a folder in the list's place; a plain remove leaves that folder
    // behind.
    QDir(listPath()).removeRecursively();
    // Builds still going would write into the next case's files.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(m_logDir).entryList({QStringLiteral("*.BuildHistory")}).isEmpty()
                                 || !readBytes(m_logDir + QLatin1Char('/') + ProjectName
                                               + QStringLiteral(".BuildHistory"))
                                         .contains("Running"),
                             10000);
}

// Saves a list holding one project, the case's build file under ProjectName with the given
// triggers, before a window is opened to load it.
void TestMainWindow::writeList(const QString& buildFile, const TriggerList& triggers)
{
    ProjectList list(listPath());
    list.addProject(buildFile, ProjectName, m_logDir, triggers, true);
    QVERIFY(list.saveProjects());
}

// qWait runs the event loop between checks so the item can learn that its process ended; gives up
// after 10 s and returns whether the build has stopped.
bool TestMainWindow::waitForBuildEnd(MainDashboard& window)
{
    UIProjectViewItem* item = window._projectListView->projectAt(0);
    QDeadlineTimer deadline(10000);
    while (item->isBuildRunning() && !deadline.hasExpired())
        QTest::qWait(20);
    return !item->isBuildRunning();
}

void TestMainWindow::iconsAreCompiledIn_data()
{
    // One row per icon name the window asks for, so a missing resource names itself in the failing
    // row.
    QTest::addColumn<QString>("name");
    for (const char* name : {"FileNew", "AddProject", "FileEdit", "RemoveProject", "VarRefresh", "run", "help",
                             "ScheduleEnabled", "ScheduleDisabled", "RedFlag", "FailFlag", "RunningFlag",
                             "Inactive", "Unknown", "RedFlagBig", "FailFlagBig", "RunningFlagBig", "InactiveBig",
                             "UnknownBig", "Timer", "FolderOpen", "FileSave", "splash"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestMainWindow::iconsAreCompiledIn()
{
    QFETCH(QString, name);
    // A null pixmap means the name is absent from the compiled-in resources.
    QVERIFY(!UIIconMap::instance()->pixmap(name).isNull());
}

void TestMainWindow::selectedProjectShowsItsHistoryAndCounts()
{
    // A second project beside the usual one, each with a history of its own.
    const QString otherName = QStringLiteral("Zweites \xc3\x9c" "bungsprojekt");
    const QString otherLogDir = m_folder + QStringLiteral("/other logs");
    const QString otherBuildFile = m_folder + QStringLiteral("/other build.tvp");
    QVERIFY(QDir().mkpath(otherLogDir));
    QVERIFY(writeBuildFile(otherBuildFile, otherName, otherLogDir));
    QVERIFY(writeHistory(m_logDir, ProjectName, {QStringLiteral("Success")}));
    const QStringList otherStatuses {QStringLiteral("Success"), QStringLiteral("Fail"), QStringLiteral("Stoped"),
                                     QStringLiteral("Fail")};
    QVERIFY(writeHistory(otherLogDir, otherName, otherStatuses));
    {
        ProjectList list(listPath());
        list.addProject(m_buildFile, ProjectName, m_logDir, {}, true);
        list.addProject(otherBuildFile, otherName, otherLogDir, {}, true);
        QVERIFY(list.saveProjects());
    }

    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* other = nullptr;
    // The rows are searched by name because the list view's order is not fixed by the order of
    // addProject.
    for (int row = 0; row < window->_projectListView->projectCount(); ++row) {
        if (window->_projectListView->projectAt(row)->project()->projectName() == otherName)
            other = window->_projectListView->projectAt(row);
    }
    QVERIFY(other);
    // Selecting the row is what makes the window fill the history view and the two charts.
    window->_projectListView->setCurrentItem(other);

    const UIBuildHistory* view = window->buildHistoryView();
    QVERIFY(view);
    QVERIFY(view->isVisibleTo(window->_buildHistoryPlace));
    QStringList shown;
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        shown << view->topLevelItem(row)->text(1);
    // Column 1 holds the status, one row per record, in file order.
    QCOMPARE(shown, otherStatuses);
    // The newest record, the last row, is the one selected.
    QCOMPARE(view->currentItem(), view->topLevelItem(otherStatuses.size() - 1));

    // The builds chart counts the selected project's records: one Success, two Fail, one Stoped
    // give {1, 2, 1, 0}.
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts {1, 2, 1, 0}));
    QCOMPARE(window->_lblFail_Project->text(), QStringLiteral("2 Builds Fail"));
    // The project chart counts projects, one per project: the first ended in Success and the
    // second in Fail, giving {1, 1, 0, 0}.
    QCOMPARE(window->projectChart()->counts(), (UIPieChart::Counts {1, 1, 0, 0}));
    QCOMPARE(window->_lblSuccess->text(), QStringLiteral("1 Project Success"));
}

void TestMainWindow::migrationComesBeforeTheListAndTheTimer()
{
    // A last-used folder under the older settings and the migrated flag set to false make the
    // window's constructor open the migration wizard.
    QSettings(QStringLiteral("Quenmar"), QStringLiteral("Tolvane"))
        .setValue(QStringLiteral("LastUsedDir"), m_folder);
    QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane")).setValue(QStringLiteral("Migarated"), false);

    ModalDialogDriver driver;
    bool tickingDuringWizard = true;
    // Runs while the wizard is modal inside the constructor, so the window exists but must not yet
    // have a timer; the list written here only shows up later if it is loaded after the wizard
    // closes.
    driver.onNextModal([&](QWidget* wizard) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<MainDashboard*>(widget))
                tickingDuringWizard = window->tickTimer() != nullptr;
        }
        // What the wizard copies is the list the window is to load.
        writeList(m_buildFile, {dailyAt(QTime(3, 0))});
        static_cast<QDialog*>(wizard)->reject();
    });
    MainDashboard window;
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // Exactly one dialog, the wizard, opened during construction.
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(!tickingDuringWizard);

    // The list written during the wizard is the one loaded, so loading follows migration.
    QCOMPARE(window._projectListView->projectCount(), 1);
    QCOMPARE(window._projectListView->projectAt(0)->project()->buildFile(), m_buildFile);
    QVERIFY(window.tickTimer()->isActive());
    // The tick runs every two seconds.
    QCOMPARE(window.tickTimer()->interval(), 2000);
    // Declining the wizard still marks migration done, so the wizard is not shown again.
    QVERIFY(QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"))
                .value(QStringLiteral("Migarated"))
                .toBool());
    // Removes the older setting so later cases do not start the wizard.
    QSettings(QStringLiteral("Quenmar"), QStringLiteral("Tolvane")).remove(QStringLiteral("LastUsedDir"));
}

void TestMainWindow::dailyTriggerStartsOneBuildPerOccurrence()
{
    const QTime buildTime(10, 0);
    writeList(m_buildFile, {dailyAt(buildTime)});
    // Today, so that the build's own start time (the real clock's) does not
    // hold the trigger back: only the window's memory may.
    QDateTime now(QDate::currentDate(), buildTime.addSecs(-3));
    const ScopedDashboardClock clock([&now]() { return now; });
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();

    // The first tick, still before 10:00, already starts the build for this occurrence.
    window->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().constFirst(),
             (QStringList{QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m"), m_buildFile}));
    QVERIFY(waitForBuildEnd(*window));

    // The build ended inside the window; its other ticks start nothing.
    for (int seconds : {-1, 1, 3}) {
        now = QDateTime(QDate::currentDate(), buildTime.addSecs(seconds));
        window->onTimer();
    }
    QTest::qWait(300);
    QCOMPARE(runs().size(), 1);

    const DashboardProject* project = window->_projectListView->projectAt(0)->project();
    QCOMPARE(project->state(), int(StateSuccess));
    const QList<QByteArray> fields = readBytes(project->historyFilePath()).trimmed().split('|');
    QCOMPARE(project->lastBuildDTime(), QString::fromUtf8(fields.value(4)));
    QCOMPARE(window->_lblProjectResult->text(), QStringLiteral("Success"));
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestMainWindow::fileChangedDuringABuildBuildsAfterIt()
{
    const QString watched = m_folder + QStringLiteral("/watched.txt");
    QVERIFY(QFile(watched).open(QIODevice::WriteOnly));
    // A stamp well in the past, so that the later stamps set by hand are all changes and none
    // lands in the future.
    const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
    QVERIFY(setModified(watched, base));
    writeList(m_buildFile, {fileTrigger(watched, FileTriggerItem::FileModified)});
    // A build of 1.5 s leaves time to tick while it runs.
    qputenv("TOLVANE_STANDIN_MS", "1500");
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);

    window->onTimer(); // first sight: remembered, and saved at the tick's end
    // The saved list holds the stamp in seconds since the epoch, which shows it was saved within
    // that tick.
    QVERIFY(readBytes(listPath()).contains(QByteArray::number(base.toSecsSinceEpoch())));
    QVERIFY(setModified(watched, base.addSecs(100)));
    window->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QVERIFY(item->isBuildRunning());

    // Changed while the build runs; that tick must not start a second process at once.
    QVERIFY(setModified(watched, base.addSecs(200)));
    window->onTimer(); // the build runs: the change waits for its end
    QVERIFY(waitForBuildEnd(*window));
    QCOMPARE(runs().size(), 1);
    // The first tick after the end picks up the held change and starts the second build.
    window->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, 10000);
    QVERIFY(waitForBuildEnd(*window));
}

void TestMainWindow::ownBuildFileRewrittenByTheBuildIsNoChange()
{
    const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
    QVERIFY(setModified(m_buildFile, base));
    writeList(m_buildFile, {fileTrigger(m_buildFile, FileTriggerItem::FileModified)});
    qputenv("TOLVANE_STANDIN_TOUCH", QFile::encodeName(m_buildFile));
    const std::unique_ptr<MainDashboard> window = openWindow();

    // The first tick only records the stamp; the change 100 s later is what starts the build.
    window->onTimer(); // first sight
    QVERIFY(setModified(m_buildFile, base.addSecs(100)));
    window->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QVERIFY(waitForBuildEnd(*window));
    // The build moved its build file on as it ended: one build, not a series.
    for (int tick = 0; tick < 3; ++tick)
        window->onTimer();
    QTest::qWait(300);
    QCOMPARE(runs().size(), 1);
    qunsetenv("TOLVANE_STANDIN_TOUCH");
}

void TestMainWindow::ownBuildFileRewrittenByATakenOnBuildIsNoChange_data()
{
    QTest::addColumn<bool>("tickWhileRunning");
    QTest::newRow("ticked while it ran") << true;
    QTest::newRow("ended before the first tick") << false;
}

void TestMainWindow::ownBuildFileRewrittenByATakenOnBuildIsNoChange()
{
    // True ticks the new window while the taken-on build still runs; false lets it end before any
    // tick.
    QFETCH(bool, tickWhileRunning);
    const QDateTime base = QDateTime::currentDateTime().addSecs(-1000);
    QVERIFY(setModified(m_buildFile, base));
    writeList(m_buildFile, {fileTrigger(m_buildFile, FileTriggerItem::FileModified)});
    qputenv("TOLVANE_STANDIN_TOUCH", QFile::encodeName(m_buildFile));
    // A 1.5 s build keeps it running after the earlier window closes.
    qputenv("TOLVANE_STANDIN_MS", "1500");
    {
        // The earlier dashboard starts the build for a save and is closed.
        const std::unique_ptr<MainDashboard> earlier = openWindow();
        earlier->onTimer(); // first sight
        QVERIFY(setModified(m_buildFile, base.addSecs(100)));
        earlier->onTimer();
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
        QVERIFY(earlier->_projectListView->projectAt(0)->isBuildRunning());
    }

    const std::unique_ptr<MainDashboard> window = openWindow();
    // The new window finds the running build at start-up and takes it on as the project's build.
    QVERIFY(window->_projectListView->projectAt(0)->isBuildRunning());
    if (tickWhileRunning)
        window->onTimer();
    QVERIFY(waitForBuildEnd(*window));
    // The build moved its build file on as it ended: that starts nothing.
    QCOMPARE(FileStamp::of(m_buildFile).modifiedSecs(), base.addSecs(160).toSecsSinceEpoch());
    for (int tick = 0; tick < 3; ++tick)
        window->onTimer();
    QTest::qWait(300);
    QCOMPARE(runs().size(), 1);
    // The window saved that touched stamp as seen, which is why the ticks that follow build
    // nothing.
    QVERIFY(readBytes(listPath()).contains(QByteArray::number(base.addSecs(160).toSecsSinceEpoch())));
}

void TestMainWindow::missingBuildFileIsTracedOnceFromTheTick()
{
    const QString missing = m_folder + QStringLiteral("/gone.tvp");
    // The build file named in the list does not exist, while the trigger watches the case's real
    // build file, which does, so the trigger asks for a build on every tick.
    writeList(missing, {fileTrigger(m_buildFile, FileTriggerItem::FileExist)});
    qputenv("TOLVANE_STANDIN_HISTORY", "");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    {
        // Captures standard error while in scope; the text must be read before the block ends.
        DescriptorCapture trace(STDERR_FILENO);
        for (int tick = 0; tick < 3; ++tick)
            window->onTimer();
        const QString traced = trace.text();
        // Three ticks, one trace line naming the path: the report is not repeated while the file
        // stays missing.
        QVERIFY2(linesWith(traced, missing) == 1, qPrintable(traced));
    }
    QVERIFY(driver.seenDialogs().isEmpty());
    QVERIFY(runs().isEmpty());

    // Back, then missing again: traced again.
    QVERIFY(QFile::copy(m_buildFile, missing));
    window->onTimer();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QVERIFY(waitForBuildEnd(*window));
    QVERIFY(QFile::remove(missing));
    {
        DescriptorCapture trace(STDERR_FILENO);
        window->onTimer();
        window->onTimer();
        QCOMPARE(linesWith(trace.text(), missing), 1);
    }
    QVERIFY(driver.seenDialogs().isEmpty());

    // The user's Run gets the box.
    driver.clickButton(QStringLiteral("OK"));
    window->onRunProject();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().constFirst().contains(QStringLiteral("Project build file missing..")));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestMainWindow::programThatCannotStartIsReported_data()
{
    QTest::addColumn<bool>("programExists");
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

void TestMainWindow::programThatCannotStartIsReported()
{
    QFETCH(bool, programExists);
    const QString program = m_appDir + QStringLiteral("/Tolvane");
    QVERIFY(QFile::remove(program));
    if (programExists) {
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Owner read and write only, so the file exists but cannot be executed.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    writeList(m_buildFile, {fileTrigger(m_buildFile, FileTriggerItem::FileExist)});
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);

    QString error;
    // Called directly, startBuild reports the failure through its result and its error text, which
    // names the program path.
    QCOMPARE(item->startBuild(&error), UIProjectViewItem::CannotStart);
    QVERIFY(error.contains(program));
    {
        DescriptorCapture trace(STDERR_FILENO);
        for (int tick = 0; tick < 3; ++tick)
            window->onTimer();
        // Three ticks, one trace line: a program that cannot start is reported once from the tick.
        QCOMPARE(linesWith(trace.text(), program), 1);
    }
    QVERIFY(driver.seenDialogs().isEmpty());
    QVERIFY(!item->isBuildRunning());

    driver.clickButton(QStringLiteral("OK"));
    window->onRunProject();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().constFirst().contains(program));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// With no reachable list file the tick's save fails; a tick reports that only as a trace line,
// while an action from the user shows a box.
void TestMainWindow::failedSaveIsReported()
{
    const QString watched = m_folder + QStringLiteral("/watched.txt");
    QVERIFY(QFile(watched).open(QIODevice::WriteOnly));
    writeList(m_buildFile, {fileTrigger(watched, FileTriggerItem::FileModified)});
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    // A folder in the list's place: every write fails, even as root.
    QVERIFY(QFile::remove(listPath()));
    QVERIFY(QDir().mkdir(listPath()));
    {
        DescriptorCapture trace(STDERR_FILENO);
        window->onTimer(); // the trigger's first sight is a change to save
        QCOMPARE(linesWith(trace.text(), QStringLiteral("project list is not saved")), 1);
    }
    QVERIFY(driver.seenDialogs().isEmpty());

    driver.clickButton(QStringLiteral("OK"));
    // Enabling or disabling a project saves the list as well, and this save, made for the user, is
    // reported in a box.
    window->onEnableDisable();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().constFirst().contains(QStringLiteral("Save Project List")));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestMainWindow::runWhileBuildingAsksToStop_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("runsAfter");
    // The button text as in the dialog; stop and kill end the running build and start a new one,
    // two runs in all, while cancel leaves the first build and its single run.
    QTest::newRow("stop") << QStringLiteral("Try &Stop") << 2;
    QTest::newRow("kill") << QStringLiteral("&Kill") << 2;
    QTest::newRow("cancel") << QStringLiteral("&Cancel") << 1;
}

void TestMainWindow::runWhileBuildingAsksToStop()
{
    QFETCH(QString, answer);
    QFETCH(int, runsAfter);
    writeList(m_buildFile, {});
    // Stopped stand-ins leave no record to close.
    qputenv("TOLVANE_STANDIN_HISTORY", "");
    // Twenty seconds keeps every build running for the whole case.
    qputenv("TOLVANE_STANDIN_MS", "20000");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    window->onRunProject();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    const qint64 first = item->isBuildRunning() ? 1 : 0;
    QCOMPARE(first, 1);

    driver.clickButton(answer);
    // A second Run while the build runs opens the stop dialog, answered by the button queued
    // above.
    window->onRunProject();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().constFirst().contains(QStringLiteral("Stop Process")));
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), runsAfter, 10000);
    // After every answer a build is running: the new one after stop or kill, the first one after
    // cancel.
    QVERIFY(item->isBuildRunning());

    driver.clickButton(QStringLiteral("&Kill"));
    // Kills the last build so it does not outlive the case.
    QVERIFY(item->stopBuild(window.get()));
    QVERIFY(!item->isBuildRunning());
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestMainWindow::killClosesTheBuildsRecord()
{
    writeList(m_buildFile, {});
    qputenv("TOLVANE_STANDIN_MS", "20000");
    const QString childPidFile = m_folder + QStringLiteral("/child.pid");
    qputenv("TOLVANE_STANDIN_CHILD", QFile::encodeName(childPidFile));
    // Also when the case fails before it reads the pid: the sleeper must not
    // outlive the test.
    const auto noSleeperLeft = qScopeGuard([childPidFile]() {
        // No pid yet reads as 0, and nothing is killed.
        const qint64 sleeper = readBytes(childPidFile).toLongLong();
        if (sleeper > 0 && !processGone(pid_t(sleeper)))
            ::kill(pid_t(sleeper), SIGKILL);
    });
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    const QString history = item->project()->historyFilePath();
    window->onRunProject();
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(history).contains("Running"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!readBytes(childPidFile).isEmpty(), 10000);
    const qint64 child = readBytes(childPidFile).toLongLong();
    // The build's child leads a group of its own, in the build's session: a
    // signal to the build's group would miss it.
    const QList<QByteArray> childStatus = processStatus(child);
    QVERIFY(childStatus.size() > 3);
    // The child's parent is the build process.
    const pid_t build = pid_t(childStatus.at(1).toLong());
    // The child leads its own process group, whose id is its own pid.
    QCOMPARE(childStatus.at(2).toLong(), long(child));
    QVERIFY(childStatus.at(2).toLong() != long(::getpgid(build)));
    // Yet it stays in the build's session, so a kill that covers the session reaches it.
    QCOMPARE(childStatus.at(3).toLong(), long(::getsid(build)));
    const BuildHistoryRecord running
        = BuildHistoryRecord::fromLine(QString::fromUtf8(readBytes(history).trimmed()));
    // A build of whole seconds has a duration text; one of none has none.
    QTest::qWait(1100);

    driver.clickButton(QStringLiteral("&Kill"));
    QVERIFY(item->stopBuild(window.get()));
    QVERIFY(!item->isBuildRunning());
    // Killing the build also ended the child in its own group.
    QVERIFY(processGone(pid_t(child)));
    const BuildHistoryRecord closed = BuildHistoryRecord::fromLine(QString::fromUtf8(readBytes(history).trimmed()));
    // The killed build's record is closed as Stoped, keeping the fields it had while running.
    QCOMPARE(closed.status, QStringLiteral("Stoped"));
    QCOMPARE(closed.project, running.project);
    QCOMPARE(closed.label, running.label);
    QCOMPARE(closed.startTime, running.startTime);
    QCOMPARE(closed.briefStart, running.briefStart);
    // No brief-log end is written for a killed build.
    QCOMPARE(closed.briefEnd, qint64(0));
    // The 1.1 s wait gives a duration of at least one whole second, which is written as a text
    // with "Seconds".
    QVERIFY2(closed.duration.contains(QStringLiteral("Seconds")), qPrintable(closed.duration));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// A build killed before it opened its record has none to close: a record
// that a dead editor left open after the build started is closed as failed,
// not taken for the killed build's.
void TestMainWindow::killBeforeTheBuildsRecordLeavesOtherRecords()
{
    writeList(m_buildFile, {});
    qputenv("TOLVANE_STANDIN_HISTORY", "");
    qputenv("TOLVANE_STANDIN_MS", "20000");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    const QString history = item->project()->historyFilePath();
    window->onRunProject();
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    BuildHistoryRecord open;
    open.project = ProjectName;
    // A Running record added after the build started, as an editor that died would leave it.
    open.label = QStringLiteral("Build 3");
    open.startTime = KDateTimeText::toText(QDateTime::currentDateTime());
    open.status = QStringLiteral("Running");
    open.briefStart = 0;
    QVERIFY(BuildRecordFile::appendRecord(history, open.toLine()) >= 0);

    driver.clickButton(QStringLiteral("&Kill"));
    // The kill finds no record of the killed build and must leave this one open.
    QVERIFY(item->stopBuild(window.get()));
    QVERIFY(!item->isBuildRunning());
    QStringList lines;
    // The window deals with the left-open record on a later tick, so the check ticks until the
    // single record is no longer Running or 10 s pass.
    QVERIFY(QTest::qWaitFor(
        [&] {
            window->onTimer();
            lines.clear();
            BuildRecordFile::readRecords(history, -1, -1, lines);
            return lines.size() == 1 && !lines.constFirst().contains(QStringLiteral("||Running||"));
        },
        10000));
    const BuildHistoryRecord closed = BuildHistoryRecord::fromLine(lines.constFirst());
    QCOMPARE(closed.label, open.label);
    // The left-open record is closed as Fail and not as Stoped, so it was not taken for the killed
    // build's.
    QCOMPARE(closed.status, QStringLiteral("Fail"));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestMainWindow::buildOfAnEarlierDashboardIsTakenOn_data()
{
    QTest::addColumn<bool>("batchOfThisProject");
    QTest::addColumn<int>("runsAfterTick");
    // A batch build of this build file is taken on, so the tick starts nothing; with other
    // arguments the window ignores it and the FileExist trigger starts a second run.
    QTest::newRow("its batch build") << true << 1;
    QTest::newRow("other arguments") << false << 2;
}

void TestMainWindow::buildOfAnEarlierDashboardIsTakenOn()
{
    QFETCH(bool, batchOfThisProject);
    QFETCH(int, runsAfterTick);
    writeList(m_buildFile, {fileTrigger(m_buildFile, FileTriggerItem::FileExist)});
    qputenv("TOLVANE_STANDIN_MS", "3000");
    // -m goes in after -q so that the taken-on case gives the same arguments as a build the window
    // starts itself.
    QStringList arguments{QStringLiteral("-r"), QStringLiteral("-q"), m_buildFile};
    if (batchOfThisProject)
        arguments.insert(2, QStringLiteral("-m"));
    // Started apart from any window, as a build a dashboard closed earlier could have left
    // running.
    QVERIFY(QProcess::startDetached(m_appDir + QStringLiteral("/Tolvane"), arguments));
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);

    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    // Taken on only when its arguments match this project's batch build.
    QCOMPARE(item->isBuildRunning(), batchOfThisProject);
    window->onTimer();
    QTest::qWait(300);
    QCOMPARE(runs().size(), runsAfterTick);
    QVERIFY(waitForBuildEnd(*window));
}

void TestMainWindow::newProjectEditorsEndOpensTheAddDialog()
{
    const QString saved = m_folder + QStringLiteral("/new project.tvp");
    QVERIFY(writeBuildFile(saved, QStringLiteral("Neu"), m_logDir));
    // This process has read the settings before the editor's save replaced them.
    QSettings settings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
    // The settings this process holds show a stale saved file, m_buildFile, before the editor
    // replaces them.
    settings.setValue(QStringLiteral("LastSavedFile"), m_buildFile);
    settings.sync();
    qputenv("TOLVANE_STANDIN_HISTORY", "");
    qputenv("TOLVANE_STANDIN_SAVED", QFile::encodeName(saved));
    qputenv("TOLVANE_STANDIN_MS", "300");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();

    window->onNewProject();
    const auto* watcher = window->findChild<ProcessEndWatcher*>();
    QVERIFY(watcher);
    bool endReported = false;
    // Connected after the window's own connection, so this slot runs after the window has handled
    // the end.
    connect(watcher, &ProcessEndWatcher::ended, this, [&endReported]() { endReported = true; });
    QString shownBuildFile;
    bool openedByTheEnd = false;
    // The dialog opening while the watcher no longer runs and before this test's slot has run
    // shows that the window opened it within its own handling of the end.
    driver.onNextModal([&](QWidget* dialog) {
        if (auto* addProject = qobject_cast<UIAddProject*>(dialog))
            shownBuildFile = addProject->_ibBuildFile->text();
        // The window hears of the end first, and opens the dialog right then.
        openedByTheEnd = !watcher->isRunning() && !endReported;
        static_cast<QDialog*>(dialog)->reject();
    });
    QTRY_COMPARE_WITH_TIMEOUT(driver.seenDialogs().size(), 1, 10000);
    // The run log holds one empty line: a single run with no arguments.
    QCOMPARE(readBytes(m_runLog), QByteArray("\n")); // one run, with no arguments
    QCOMPARE(shownBuildFile, saved);
    QVERIFY(openedByTheEnd);
    QVERIFY(endReported);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestMainWindow::terminationSignalClosesTheProgram()
{
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    // The separate dashboard program is built only in some setups, so the case is skipped without
    // it.
    if (!QFileInfo::exists(program))
        QSKIP("TolvaneDashboard is not built");
    writeList(m_buildFile, {fileTrigger(m_buildFile, FileTriggerItem::FileExist)});
    // The list's bytes before the run, to show that termination rewrites nothing.
    const QByteArray list = readBytes(listPath());
    QProcess dashboard;
    dashboard.setProgram(program);
    // The dashboard's output goes straight to this test's output.
    dashboard.setProcessChannelMode(QProcess::ForwardedChannels);
    dashboard.start();
    QVERIFY(dashboard.waitForStarted());
    // The first tick comes two seconds after the start.
    QTRY_VERIFY_WITH_TIMEOUT(!runs().isEmpty(), 20000);
    QCOMPARE(::kill(pid_t(dashboard.processId()), SIGTERM), 0);
    QVERIFY(dashboard.waitForFinished(20000));
    // SIGTERM ends the dashboard through a normal exit with code 0, not by the signal.
    QCOMPARE(dashboard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dashboard.exitCode(), 0);
    QCOMPARE(readBytes(listPath()), list);
}

TOLVANE_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
