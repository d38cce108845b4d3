// The window and its list file: a damaged list told once at start-up, a list
// that could not be saved written again at the next tick and at close, and
// the chart legends of an empty list.
#include "ProjectList.h"
#include "ProjectListFixtures.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "WindowFixtures.h"

#include "DescriptorCapture.h"
#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using ListFixtures::fileTrigger;
using ListFixtures::fixtureList;
using ListFixtures::readBytes;
using ListFixtures::writeBuildFile;
using ListFixtures::writeBytes;
using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::SmallFileSystem;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;

namespace {

const QString NoSpace = QStringLiteral("No space left on device");

QStringList legends(const MainDashboard& window)
{
    QStringList texts;
    for (const QLabel* label : {window._lblSuccess, window._lblFail, window._lblRunning, window._lblInActive,
                                window._lblSuccess_Project, window._lblFail_Project, window._lblRunning_Project,
                                window._lblInActive_Project})
        texts << label->text();
    return texts;
}

// Each legend with every count at 0, compared character for character, including "Unknow" exactly
// as the window writes it.
const QStringList NoCounts{"0 Project Success", "0 Project Fail", "0 Project Running",
                           "0 Project Inactive/Unknown", "0 Builds Success", "0 Builds Fail",
                           "0 Builds Running", "0 Builds Unknow"};

// Returns bare file names, not paths, sorted by name; the pattern "<name>.bad*" matches both
// "projects.list.bad" and "projects.list.bad.1", so callers that remove or count backups see every
// one.
QStringList backupsOf(const QString& listPath)
{
    const QFileInfo info(listPath);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".bad*")}, QDir::Files,
                                               QDir::Name);
}

} // namespace

// Every slot works on the one "projects.list" in the application directory, so init and cleanup
// remove that file and its backups to keep one test's list from reaching the next.
class TestListWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void damagedListIsToldOnce_data();
    void damagedListIsToldOnce();
    void projectWithoutABuildFileStays();
    void unsavedListIsSavedAtTheNextTick();
    void unsavedListAtClose_data();
    void unsavedListAtClose();
    void unsavedListAtATerminationSignal();
    void goneReaderOfErrorsIsNoEnd();
    void legendsShowTheRealCounts_data();
    void legendsShowTheRealCounts();
    void projectActionsNeedAProject();

private:
    // The list file the dashboard reads when a window opens.
    QString listPath() const { return m_appDir + QStringLiteral("/projects.list"); }
    // The list of one project, on a small file system that the application
    // directory's "projects.list" leads to; the file system is then full.
    bool listOnAFullDisk(SmallFileSystem& disk, const TriggerList& triggers = {});
    // Removes the current project, answering the question; the save fails.
    void removeWithAFailingSave(MainDashboard& window);

    QString m_appDir;
    // A scratch directory per test function, holding the build file, its logs folder and any
    // watched file.
    QString m_folder;
    // The file name holds a space, so it reaches the list and the fields unchanged only if nothing
    // splits on spaces.
    QString m_buildFile;
};

void TestListWindow::initTestCase()
{
    // The trace lines looked for are problems.
    qputenv("TOLVANE_LOG_LEVEL", "1");
    // Read once, since every test's list and backups live in this one directory.
    m_appDir = TestEnvironment::current()->applicationDirectory();
}

void TestListWindow::init()
{
    // Naming the directory after the running function keeps the build files of different tests
    // apart.
    m_folder = TestEnvironment::current()->makeScratchDirectory(QString::fromLatin1(QTest::currentTestFunction()));
    m_buildFile = m_folder + QStringLiteral("/main build.tvp");
    QVERIFY(writeBuildFile(m_buildFile, QStringLiteral("Main"), m_folder + QStringLiteral("/logs")));
    // Each test starts with no list at all; a test that needs one writes it itself.
    QFile::remove(listPath());
}

void TestListWindow::cleanup()
{
    QFile::remove(listPath());
    // The names from backupsOf are joined to m_appDir, because QDir::entryList gives names only.
    for (const QString& backup : backupsOf(listPath()))
        QFile::remove(m_appDir + QLatin1Char('/') + backup);
}

bool TestListWindow::listOnAFullDisk(SmallFileSystem& disk, const TriggerList& triggers)
{
    const QString onDisk = disk.filePath(QStringLiteral("projects.list"));
    ProjectList list(onDisk);
    list.addProject(m_buildFile, QStringLiteral("Main"), m_folder, triggers, true);
    // Order matters: the save must come while the small disk still has room, the link must exist
    // before any window opens, and only then is the disk filled; && stops at the first step that
    // fails and returns false.
    return list.saveProjects() && QFile::link(onDisk, listPath()) && disk.leaveFree(0);
}

void TestListWindow::removeWithAFailingSave(MainDashboard& window)
{
    ModalDialogDriver driver;
    // Answers are queued before the call: "&Yes" for the removal question, then "OK" for the box
    // reporting the failed save.
    driver.clickButton(QStringLiteral("&Yes"));
    driver.clickButton(QStringLiteral("OK"));
    window.onRemoveProject();
    // No handler left over means both boxes appeared and were answered.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.seenDialogs().size(), 2);
    // Dialogs are recorded as "title / text", so the second one must be the save box, and its text
    // must carry the disk-full reason.
    QVERIFY2(driver.seenDialogs().at(1).startsWith(QStringLiteral("Save Project List / ")),
             qPrintable(driver.seenDialogs().at(1)));
    QVERIFY2(driver.seenDialogs().at(1).contains(NoSpace), qPrintable(driver.seenDialogs().at(1)));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // The view drops the project even though its save failed, so memory and file now disagree,
    // which is the state the callers build on.
    QCOMPARE(window._projectListView->projectCount(), 0);
}

void TestListWindow::damagedListIsToldOnce_data()
{
    const QByteArray fixture = fixtureList();
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("backup");
    const QString first = QString::fromUtf8("N\xc3\xa4" "chtlich & <Co> \"x\"");
    const QStringList all{first, "Release || 2", "Third"};
    // The cut offsets rely on the fixture's layout: nothing survives a cut at 4 bytes, the first
    // project ends before byte 1600 and the second before 2000.
    QTest::newRow("cut in the root tag") << fixture.left(4) << QStringList() << "projects.list.bad";
    QTest::newRow("cut in a parameter") << fixture.left(1600) << all.mid(0, 1) << "projects.list.bad";
    QTest::newRow("cut in a trigger") << fixture.left(2000) << all.mid(0, 2) << "projects.list.bad";
    // +4 keeps only "</pr", so all three projects are whole but the closing tag is broken.
    QTest::newRow("cut before the end of the list")
        << fixture.left(fixture.lastIndexOf("</projects>") + 4) << all << "projects.list.bad";
    // The explicit length 8 is needed because the replacement holds a NUL, which a plain C-string
    // constructor would stop at.
    QTest::newRow("random bytes in the middle")
        << QByteArray(fixture).replace(1500, 8, QByteArray("\x01\xfe<&\x00\x9f\"'", 8)) << all.mid(0, 1)
        << "projects.list.bad";
    QByteArray binary(4096, '\0');
    // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (char& byte : binary)
        byte = char(random.bounded(256));
    binary[0] = '\x90';
    QTest::newRow("binary") << binary << QStringList() << "projects.list.bad";
    // An older backup is never replaced: the next name is told.
    QTest::newRow("0 bytes, a backup already there") << QByteArray() << QStringList() << "projects.list.bad.1";
    // Well-formed XML whose root is not the list's root still counts as damage, with nothing
    // recovered.
    QTest::newRow("XML of another root") << QByteArray("<settings><projects/></settings>") << QStringList()
                                         << "projects.list.bad";
    // The older "||" line format is still read; the whitespace-only line between the two entries
    // must produce no row.
    QTest::newRow("old line list with a blank line")
        << QByteArray("Nightly||/srv/n.tvp||/srv/logs||1||10:00:00||||Enable||\n"
                      " \t \n"
                      "Weekly||/srv/w.tvp||/srv/wlogs||7||23:15:00||||Disable||\n")
        << QStringList{"Nightly", "Weekly"} << "projects.list.bad";
}

// The box once at start-up, with the same text on standard error: what was
// recovered and where the file is kept. No blank row; the file kept byte for
// byte at the first save, and a later save keeps that backup.
void TestListWindow::damagedListIsToldOnce()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, names);
    QFETCH(QString, backup);
    // The backup name is relative to the application directory, where the list lives.
    const QString backupPath = m_appDir + QLatin1Char('/') + backup;
    // For the ".1" row an older backup is placed first, so the dashboard has to take the next free
    // name.
    if (backup.endsWith(QLatin1String(".1")))
        QVERIFY(writeBytes(listPath() + QStringLiteral(".bad"), "older"));
    QVERIFY(writeBytes(listPath(), content));

    // "OK" is queued before the window exists because the box comes up while the window opens.
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));
    QString traced;
    std::unique_ptr<MainDashboard> window;
    {
        // Standard error is captured only while the window opens; leaving the block ends the
        // capture before the text is compared.
        DescriptorCapture trace(STDERR_FILENO);
        window = openWindow();
        // QTRY waits until the queued answer has been used, that is, until the box has come and
        // gone.
        QTRY_COMPARE(driver.pendingHandlers(), 0);
        traced = trace.text();
    }
    QCOMPARE(driver.seenDialogs().size(), 1);
    const QString box = driver.seenDialogs().constFirst();
    QVERIFY2(box.startsWith(QStringLiteral("Project List / ")), qPrintable(box));
    // Cuts off the "Project List / " title, keeping only the text.
    const QString text = box.mid(box.indexOf(QLatin1String(" / ")) + 3);
    QVERIFY2(text.contains(QStringLiteral(" damaged")), qPrintable(text));
    QVERIFY2(text.contains(listPath()), qPrintable(text));
    // The trailing space makes ".../projects.list.bad" fail to match when the text names
    // ".../projects.list.bad.1".
    QVERIFY2(text.contains(backupPath + QLatin1Char(' ')), qPrintable(text));
    // For example, 1 name gives "1 project was recovered", 3 give "3 projects were recovered" and
    // 0 give "0 projects were recovered".
    const QString recovered = names.size() == 1 ? QStringLiteral("1 project was recovered")
                                                : QStringLiteral("%1 projects were recovered").arg(names.size());
    QVERIFY2(text.contains(recovered), qPrintable(text));
    // Standard error must carry the same text as the box, word for word.
    QVERIFY2(traced.contains(text), qPrintable(traced));

    QStringList shown;
    for (int row = 0; row < window->_projectListView->projectCount(); ++row) {
        const UIProjectViewItem* item = window->_projectListView->projectAt(row);
        // A recovered row with an empty build file would be a blank row, which must not appear.
        QVERIFY(!item->project()->buildFile().isEmpty());
        // Column 1 of a row holds the project name.
        shown << item->text(1);
    }
    QCOMPARE(shown, names);
    // Loading keeps the file as it is.
    QCOMPARE(readBytes(listPath()), content);

    // Ticks and saves tell nothing more.
    window->onTimer();
    QString error;
    // The first save is what writes the backup; the damaged bytes must land there unchanged.
    QVERIFY2(window->_projectListView->saveProjects(&error), qPrintable(error));
    QCOMPARE(readBytes(backupPath), content);
    window->onTimer();
    QVERIFY2(window->_projectListView->saveProjects(&error), qPrintable(error));
    // The wait lets any box that was queued during the ticks show up before the boxes are counted.
    QTest::qWait(50);
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(readBytes(backupPath), content);
    // With the older backup present there are two files, "bad" and "bad.1"; otherwise only one.
    QCOMPARE(backupsOf(listPath()).size(), backup.endsWith(QLatin1String(".1")) ? 2 : 1);

    // The saved list starts the next window without a word.
    window.reset();
    // A fresh driver records only what the second window shows.
    ModalDialogDriver quiet;
    window = openWindow();
    QTest::qWait(50);
    QVERIFY(quiet.seenDialogs().isEmpty());
    QCOMPARE(window->_projectListView->projectCount(), names.size());
}

// A project saved with its build file cleared is there after a restart, with
// no word of damage; it cannot run, nor be enabled, and each refusal says why.
void TestListWindow::projectWithoutABuildFileStays()
{
    // The list is written directly, so the window starts from a valid, enabled project.
    ProjectList list(listPath());
    list.addProject(m_buildFile, QStringLiteral("Main"), m_folder, {}, true);
    QVERIFY(list.saveProjects());
    ModalDialogDriver driver;
    std::unique_ptr<MainDashboard> window = openWindow();
    QCOMPARE(window->_projectListView->projectCount(), 1);
    window->_ibBuildFile->clear();
    window->_enableSchedule->setChecked(false);
    // The save button is visible only while the fields hold unsaved edits, and clicking it must
    // hide it again.
    QVERIFY(!window->_btnSave->isHidden());
    window->_btnSave->click();
    QVERIFY(window->_btnSave->isHidden());
    // Destroying the window and opening a new one reads back what the edit wrote to the file.
    window.reset();

    window = openWindow();
    QTest::qWait(50);
    // An empty build file must not be taken for damage, so no box appears.
    QVERIFY2(driver.seenDialogs().isEmpty(), qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
    QCOMPARE(window->_projectListView->projectCount(), 1);
    const UIProjectViewItem* item = window->_projectListView->projectAt(0);
    QCOMPARE(item->text(1), QStringLiteral("Main"));
    QCOMPARE(item->project()->buildFile(), QString());
    QCOMPARE(window->_ibBuildFile->text(), QString());

    driver.clickButton(QStringLiteral("OK"));
    window->onRunProject();
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY2(driver.seenDialogs().at(0).startsWith(QStringLiteral("Project build file missing.. / ")),
             qPrintable(driver.seenDialogs().at(0)));
    // The refused run must leave no build running.
    QVERIFY(!item->isBuildRunning());

    driver.clickButton(QStringLiteral("OK"));
    window->onEnableDisable();
    QCOMPARE(driver.seenDialogs().size(), 2);
    QVERIFY2(driver.seenDialogs().at(1).startsWith(QStringLiteral("Enable Project / ")),
             qPrintable(driver.seenDialogs().at(1)));
    // The enable request is refused, so the project stays disabled.
    QVERIFY(!item->project()->isEnabled());
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    // No backup means loading never treated the file as damaged.
    QVERIFY(backupsOf(listPath()).isEmpty());
}

// A save that failed is tried again at each tick, without another box or
// trace line while the reason stays; with room again the tick saves. The
// file is never cut.
void TestListWindow::unsavedListIsSavedAtTheNextTick()
{
    SmallFileSystem disk;
    // The small file system may be unavailable on this machine, so the test is skipped rather than
    // failed.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    QVERIFY(listOnAFullDisk(disk));
    const QByteArray before = readBytes(listPath());
    const std::unique_ptr<MainDashboard> window = openWindow();
    removeWithAFailingSave(*window);
    // A failed save must leave the earlier bytes exactly as they were.
    QCOMPARE(readBytes(listPath()), before);

    // Created after the removal, so it records only boxes raised by the ticks.
    ModalDialogDriver driver;
    {
        DescriptorCapture trace(STDERR_FILENO);
        window->onTimer();
        window->onTimer();
        // While the reason stays the same, a retry at a tick logs nothing new.
        QVERIFY2(!trace.text().contains(QStringLiteral("not saved")), qPrintable(trace.text()));
    }
    QCOMPARE(readBytes(listPath()), before);

    disk.makeRoom();
    // With room again, one tick writes the list, which reloads with 0 projects.
    window->onTimer();
    ProjectList onDisk(listPath());
    QVERIFY(onDisk.loadProjects());
    QCOMPARE(onDisk.count(), 0);
    QTest::qWait(50);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestListWindow::unsavedListAtClose_data()
{
    QTest::addColumn<bool>("roomAtClose");
    QTest::newRow("still full") << false;
    QTest::newRow("room again") << true;
}

// Closing saves a list the last save failed to write; when that fails too,
// a box says the changes are lost and why, and the window closes all the same.
void TestListWindow::unsavedListAtClose()
{
    QFETCH(bool, roomAtClose);
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    QVERIFY(listOnAFullDisk(disk));
    const QByteArray before = readBytes(listPath());
    const std::unique_ptr<MainDashboard> window = openWindow();
    // Shown, so that a false isVisible afterwards proves the close really happened.
    window->show();
    removeWithAFailingSave(*window);

    if (roomAtClose)
        disk.makeRoom();
    ModalDialogDriver driver;
    // An answer is queued only when a box is expected; an extra handler would show up as a pending
    // one.
    if (!roomAtClose)
        driver.clickButton(QStringLiteral("OK"));
    // close() must succeed even when the save at close fails.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    ProjectList onDisk(listPath());
    QVERIFY(onDisk.loadProjects());
    if (roomAtClose) {
        QVERIFY(driver.seenDialogs().isEmpty());
        QCOMPARE(onDisk.count(), 0);
    } else {
        QCOMPARE(driver.seenDialogs().size(), 1);
        const QString box = driver.seenDialogs().constFirst();
        QVERIFY2(box.startsWith(QStringLiteral("Save Project List / The changes to the project list are not saved")),
                 qPrintable(box));
        QVERIFY2(box.contains(NoSpace), qPrintable(box));
        // The failed save at close leaves the old file whole.
        QCOMPARE(readBytes(listPath()), before);
    }
}

// A termination signal finds nobody to answer a box: the program says it on
// standard error and ends normally, its list file whole.
void TestListWindow::unsavedListAtATerminationSignal()
{
    // The dashboard binary is expected beside the tests in the application directory.
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    if (!QFileInfo::exists(program))
        QSKIP("TolvaneDashboard is not built");
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    // The trigger's first sight changes the project: the first tick saves.
    const QString watched = m_folder + QStringLiteral("/watched.txt");
    QVERIFY(writeBytes(watched, "x"));
    QVERIFY(listOnAFullDisk(disk, {fileTrigger(watched, FileTriggerItem::FileModified)}));
    const QByteArray before = readBytes(listPath());

    QProcess dashboard;
    dashboard.setProgram(program);
    dashboard.start();
    QVERIFY(dashboard.waitForStarted());
    QByteArray errors;
    // The first tick comes two seconds after the start.
    QTRY_VERIFY_WITH_TIMEOUT((errors += dashboard.readAllStandardError()).contains("project list is not saved"),
                             20000);
    // SIGTERM is sent directly, so the program has to handle the signal with no box to answer.
    QCOMPARE(::kill(pid_t(dashboard.processId()), SIGTERM), 0);
    const bool ended = dashboard.waitForFinished(20000);
    // A hung process is killed before the check fails, so no dashboard is left running.
    if (!ended)
        dashboard.kill();
    QVERIFY2(ended, errors.constData());
    // Whatever was written while the program was shutting down is collected before the checks.
    errors += dashboard.readAllStandardError();
    QCOMPARE(dashboard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dashboard.exitCode(), 0);
    QVERIFY2(errors.contains("The changes to the project list are not saved: "), errors.constData());
    QVERIFY2(errors.contains(NoSpace.toUtf8()), errors.constData());
    QCOMPARE(readBytes(listPath()), before);
}

// The message at start-up goes to a standard error whose reader went away
// (`TolvaneDashboard 2>&1 | true`): it is dropped, and the dashboard goes on.
void TestListWindow::goneReaderOfErrorsIsNoEnd()
{
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    if (!QFileInfo::exists(program))
        QSKIP("TolvaneDashboard is not built");
    // A line naming no build file makes the list damaged, so a message goes to standard error at
    // start-up.
    QVERIFY(writeBytes(listPath(), "a line that names no build file\n"));

    // How long this dashboard takes to say so where it is read.
    QElapsedTimer clock;
    QProcess read;
    read.setProgram(program);
    read.start();
    QVERIFY(read.waitForStarted());
    clock.start();
    QByteArray errors;
    QTRY_VERIFY_WITH_TIMEOUT((errors += read.readAllStandardError()).contains("is damaged"), 20000);
    // How long this dashboard takes to report the damage where the output is read; it sets the
    // wait below.
    const qint64 toldAfterMs = clock.elapsed();
    QCOMPARE(::kill(pid_t(read.processId()), SIGTERM), 0);
    QVERIFY(read.waitForFinished(20000));
    QCOMPARE(read.exitCode(), 0);

    // The read end is closed at once, so every write to the other end fails because no reader is
    // left.
    int ends[2] = {-1, -1};
    // O_CLOEXEC keeps the pipe out of other children; dup2 in the child makes a new descriptor 2
    // without that flag, so the dashboard keeps it across exec.
    QVERIFY(::pipe2(ends, O_CLOEXEC) == 0);
    ::close(ends[0]);
    const int writingEnd = ends[1];
    QProcess dashboard;
    dashboard.setProgram(program);
    // Setting a file means QProcess opens no pipe of its own for standard error; the modifier then
    // puts the pipe's writing end on descriptor 2.
    dashboard.setStandardErrorFile(QProcess::nullDevice());
    dashboard.setChildProcessModifier([writingEnd] { ::dup2(writingEnd, STDERR_FILENO); });
    dashboard.start();
    ::close(writingEnd);
    QVERIFY(dashboard.waitForStarted());
    // Well past the time its message came above.
    QTest::qWait(int(3 * toldAfterMs));
    // Still running means the failed write at start-up did not end the dashboard.
    QCOMPARE(dashboard.state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(dashboard.processId()), SIGTERM), 0);
    QVERIFY(dashboard.waitForFinished(20000));
    QCOMPARE(dashboard.exitStatus(), QProcess::NormalExit);
    QCOMPARE(dashboard.exitCode(), 0);
}

void TestListWindow::legendsShowTheRealCounts_data()
{
    QTest::addColumn<QString>("start");
    QTest::newRow("no list") << "none";
    QTest::newRow("an empty list") << "empty";
    QTest::newRow("after removing the last project") << "one";
}

// Every legend tells its count from the start, also when every count is 0.
void TestListWindow::legendsShowTheRealCounts()
{
    QFETCH(QString, start);
    if (start == QLatin1String("empty"))
        QVERIFY(writeBytes(listPath(), "<projects/>\n"));
    if (start == QLatin1String("one")) {
        ProjectList list(listPath());
        list.addProject(m_buildFile, QStringLiteral("Main"), m_folder, {}, true);
        QVERIFY(list.saveProjects());
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    if (start == QLatin1String("one")) {
        // A freshly loaded project counts as inactive/unknown before any tick.
        QCOMPARE(window->_lblInActive->text(), QStringLiteral("1 Project Inactive/Unknown"));
        driver.clickButton(QStringLiteral("&Yes"));
        window->onRemoveProject();
        QCOMPARE(window->_projectListView->projectCount(), 0);
    }
    QCOMPARE(legends(*window), NoCounts);
    // A tick with no projects must not change any legend.
    window->onTimer();
    QCOMPARE(legends(*window), NoCounts);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

// What acts on the current project is offered only while there is one.
void TestListWindow::projectActionsNeedAProject()
{
    // Seven flags in a fixed order: the four actions, then the name field, the add-trigger button
    // and the schedule box.
    const auto offered = [](const MainDashboard& window) {
        QList<bool> enabled;
        for (const QAction* action : {window._btnEditProject, window._btnRemoveProject, window._btnRunProject,
                                      window._btnEnable})
            enabled << action->isEnabled();
        enabled << window._ibProjectName->isEnabled() << window._tbAddTrigger->isEnabled()
                << window._enableSchedule->isEnabled();
        return enabled;
    };
    const QList<bool> none(7, false);
    const QList<bool> all(7, true);
    ModalDialogDriver driver;
    {
        const std::unique_ptr<MainDashboard> window = openWindow();
        QCOMPARE(offered(*window), none);
        // Adding or creating a project needs no current project, so both stay available.
        QVERIFY(window->_btnAddProject->isEnabled());
        QVERIFY(window->_btnNewProject->isEnabled());
    }
    ProjectList list(listPath());
    list.addProject(m_buildFile, QStringLiteral("Main"), m_folder, {}, true);
    QVERIFY(list.saveProjects());
    const std::unique_ptr<MainDashboard> window = openWindow();
    QCOMPARE(offered(*window), all);
    driver.clickButton(QStringLiteral("&Yes"));
    window->onRemoveProject();
    QCOMPARE(window->_projectListView->projectCount(), 0);
    // Removing the last project turns every project action off again.
    QCOMPARE(offered(*window), none);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestListWindow)
#include "tst_listwindow.moc"
