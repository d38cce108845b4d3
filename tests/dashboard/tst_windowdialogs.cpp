// The window's own boxes and its settings pane: New and Open refused while
// an editor or a build they would collide with runs, and the pane's edits,
// which reach the project and the list file only through "Save project
// settings". Editors that stay open are played by the stand-in.
#include "BuildRecordFile.h"
#include "ProjectList.h"
#include "TriggerItemTime.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "UITriggerDialog.h"
#include "WindowFixtures.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDir>
#include <QSettings>
#include <QTimeEdit>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

using ListFixtures::dailyAt;
using ListFixtures::readBytes;
using ListFixtures::rows;
using ListFixtures::triggerText;
using ListFixtures::writeBuildFile;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;
using WindowFixtures::openWindow;
using WindowFixtures::standInRuns;

namespace {

// Maps triggers to their texts in list order, so two lists compare equal only when they hold the
// same triggers in the same order.
QStringList triggerTexts(const TriggerList& triggers)
{
    QStringList texts;
    for (const XPtr<TriggerItem>& trigger : triggers)
        texts << triggerText(trigger);
    return texts;
}

// The processes whose environment names this log: the stand-ins this case
// started, and no other test's.
QList<pid_t> standInsWritingTo(const QString& runLog)
{
    // Matching the whole variable exactly means a log path that is only a prefix of another does
    // not count. The test's own qputenv does not show in its /proc environ, which holds only the
    // environment a program started with, so only processes started after init set the variable
    // are found.
    const QByteArray marker = "TOLVANE_STANDIN_LOG=" + QFile::encodeName(runLog);
    QList<pid_t> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        // Entries such as self, which are not numbers, are skipped.
        const pid_t pid = pid_t(entry.toLongLong(&isPid));
        if (!isPid)
            continue;
        for (const QByteArray& variable : readBytes(QStringLiteral("/proc/%1/environ").arg(entry)).split('\0')) {
            if (variable == marker) {
                pids << pid;
                break;
            }
        }
    }
    return pids;
}

// Which runs the next case starts: a build (through Run) or an edit (Open).
enum Collider { NoCollider = 0, BuildRuns = 1, EditorOpen = 2 };

} // namespace

class TestWindowDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs once for the whole class, before any case sets its folder.
    void initTestCase();
    void init();
    void cleanup();

    void newWhileItsEditorIsOpenKeepsThatEditor();
    void editingForgetsTheNewProject();
    void openRefusesWhileACollidingRunGoes_data();
    void openRefusesWhileACollidingRunGoes();

    void saveButtonHiddenUntilASettingDiffers_data();
    void saveButtonHiddenUntilASettingDiffers();
    void typedNameShowsInTheRowAsTyped();
    void typedNameOutlivesABuildsEnd();
    void anotherProjectDiscardsTypedValues_data();
    void anotherProjectDiscardsTypedValues();
    void triggerEditsShowTheSaveButton_data();
    void triggerEditsShowTheSaveButton();
    void saveStoresThePaneInTheListFile();

private:
    QString listPath() const { return m_appDir + QStringLiteral("/projects.list"); }
    // The runs logged to this case's log. As the cases read them, each entry is the argument list
    // one started run received.
    QList<QStringList> runs() const { return standInRuns(m_runLog); }
    void addProject(ProjectList& list, const QString& name, const TriggerList& triggers);
    UIProjectViewItem* rowNamed(const MainDashboard& window, const QString& name) const;

    QString m_appDir;
    QString m_folder;
    // Per-case log path. It is exported into the environment and also identifies this case's
    // processes in standInsWritingTo.
    QString m_runLog;
};

void TestWindowDialogs::initTestCase()
{
    m_appDir = TestEnvironment::current()->applicationDirectory();
    // The window starts the program of this name in the application directory. It is linked to
    // STANDIN_EDITOR, so each run gets logged rather than doing real work.
    const QString program = m_appDir + QStringLiteral("/Tolvane");
    // QFile::link does not replace an existing file, so any earlier link is removed first.
    QFile::remove(program);
    QVERIFY(QFile::link(QStringLiteral(STANDIN_EDITOR), program));
}

void TestWindowDialogs::init()
{
    // The folder name ends in a space and a non-ASCII suffix, so every path handed to a started
    // process carries both.
    m_folder = TestEnvironment::current()->makeScratchDirectory(
        QString::fromLatin1(QTest::currentTestFunction()) + QString::fromUtf8(" \xc3\xa4"));
    m_runLog = m_folder + QStringLiteral("/runs.log");
    // Started processes inherit this variable and log their runs to it.
    qputenv("TOLVANE_STANDIN_LOG", QFile::encodeName(m_runLog));
    qputenv("TOLVANE_STANDIN_HISTORY", "");
    // An editor stays open until the case ends it.
    qputenv("TOLVANE_STANDIN_MS", "60000");
    // Clears the LastSavedFile setting so no earlier case's value reaches this one; only
    // editingForgetsTheNewProject sets it.
    QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane")).remove(QStringLiteral("LastSavedFile"));
    QFile::remove(listPath());
}

void TestWindowDialogs::cleanup()
{
    // Every process still holding this case's log in its environment is killed. The case then
    // waits until none is left before the list file is removed.
    for (pid_t pid : standInsWritingTo(m_runLog))
        ::kill(pid, SIGKILL);
    // Retries for QTRY's default time, so processes that take a moment to go away do not fail the
    // case at once.
    QTRY_VERIFY(standInsWritingTo(m_runLog).isEmpty());
    QFile::remove(listPath());
}

// A project whose build file names it and its log folder, as the editor
// saves them.
void TestWindowDialogs::addProject(ProjectList& list, const QString& name, const TriggerList& triggers)
{
    // The build file is <name>.tvp and the log folder is <name> logs, a name with a space, both in
    // the case's folder.
    const QString buildFile = m_folder + QLatin1Char('/') + name + QStringLiteral(".tvp");
    const QString logDir = m_folder + QLatin1Char('/') + name + QStringLiteral(" logs");
    QVERIFY(QDir().mkpath(logDir));
    QVERIFY(writeBuildFile(buildFile, name, logDir));
    list.addProject(buildFile, name, logDir, triggers, true);
}

// Searches the rows by stored project name, not by the text typed in the pane, and returns null
// when no row has it.
UIProjectViewItem* TestWindowDialogs::rowNamed(const MainDashboard& window, const QString& name) const
{
    for (int row = 0; row < window._projectListView->projectCount(); ++row) {
        if (window._projectListView->projectAt(row)->project()->projectName() == name)
            return window._projectListView->projectAt(row);
    }
    return nullptr;
}

void TestWindowDialogs::newWhileItsEditorIsOpenKeepsThatEditor()
{
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    window->onNewProject();
    // The new-project run starts asynchronously. It must be logged with no arguments, and be the
    // only process running.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, 10000);
    QCOMPARE(runs().constFirst(), QStringList());
    const QList<pid_t> first = standInsWritingTo(m_runLog);
    QCOMPARE(first.size(), 1);

    // The click is queued before the call because the box is modal and would block onNewProject
    // until answered.
    driver.clickButton(QStringLiteral("OK"));
    window->onNewProject();
    // The second request raises exactly one box and starts nothing: after 300 ms the log still
    // holds one run, and the same single process is running.
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY2(driver.seenDialogs().constFirst().startsWith(QStringLiteral("Already creating new project / You are "
                                                                         "already creating a new build")),
             qPrintable(driver.seenDialogs().constFirst()));
    QTest::qWait(300);
    QCOMPARE(runs().size(), 1);
    QCOMPARE(standInsWritingTo(m_runLog), first);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestWindowDialogs::editingForgetsTheNewProject()
{
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Edited"), {});
        QVERIFY(list.saveProjects());
    }
    // What the new-project editor would have saved: a dialog would offer it.
    QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"))
        .setValue(QStringLiteral("LastSavedFile"), m_folder + QStringLiteral("/Edited.tvp"));
    // Runs now end on their own after 800 ms, instead of the 60 s set in init.
    qputenv("TOLVANE_STANDIN_MS", "800");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    window->onNewProject();
    window->onEditProject();
    // Two runs, the new-project one and then the edit one, must both be logged, and both processes
    // must be gone.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(standInsWritingTo(m_runLog).isEmpty(), 10000);
    // The extra wait covers the time after both runs end. No box at all may appear, even though
    // the setting names a saved file.
    QTest::qWait(1200);
    QVERIFY2(driver.seenDialogs().isEmpty(), qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
}

void TestWindowDialogs::openRefusesWhileACollidingRunGoes_data()
{
    // colliders is a Collider mask; box is the expected "title / text" of the refusal, empty when
    // opening should go ahead.
    QTest::addColumn<int>("colliders");
    QTest::addColumn<QString>("box");
    QTest::newRow("nothing runs") << int(NoCollider) << QString();
    QTest::newRow("build runs") << int(BuildRuns)
                                << QStringLiteral("Already Running  project / Current project is runing, please "
                                                  "wait or stop it before editing");
    QTest::newRow("editor open") << int(EditorOpen)
                                 << QStringLiteral("Already Editing project / You are already editing a build "
                                                   "project, please finish that one before editing another project");
    // The build is asked about before any editor.
    QTest::newRow("both") << int(BuildRuns | EditorOpen)
                          << QStringLiteral("Already Running  project / Current project is runing, please wait or "
                                            "stop it before editing");
}

void TestWindowDialogs::openRefusesWhileACollidingRunGoes()
{
    QFETCH(int, colliders);
    QFETCH(QString, box);
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Opened"), {});
        QVERIFY(list.saveProjects());
    }
    const QString buildFile = m_folder + QStringLiteral("/Opened.tvp");
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = window->_projectListView->projectAt(0);
    // The editor is started before the build, yet when both are running the refusal names the
    // build.
    if (colliders & EditorOpen)
        window->onEditProject();
    if (colliders & BuildRuns)
        window->onRunProject();
    // One logged run per flag set, for example 2 when both are set.
    QTRY_COMPARE_WITH_TIMEOUT(runs().size(), (colliders & EditorOpen ? 1 : 0) + (colliders & BuildRuns ? 1 : 0),
                              10000);
    // The row reports a running build exactly when the build flag is set.
    QCOMPARE(item->isBuildRunning(), bool(colliders & BuildRuns));
    const int before = runs().size();

    // A click is queued only when a box is expected; otherwise any box counts as unexpected.
    if (!box.isEmpty())
        driver.clickButton(QStringLiteral("OK"));
    window->onEditProject();
    if (box.isEmpty()) {
        QVERIFY(driver.seenDialogs().isEmpty());
        // The editor gets the bare path, nothing else.
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), before + 1, 10000);
        QCOMPARE(runs().constLast(), QStringList{buildFile});
    } else {
        QCOMPARE(driver.seenDialogs(), QStringList{box});
        // After the refusal, 300 ms pass without a new run being logged.
        QTest::qWait(300);
        QCOMPARE(runs().size(), before);
    }
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestWindowDialogs::saveButtonHiddenUntilASettingDiffers_data()
{
    QTest::addColumn<QString>("field");
    // The first three rows name line edits by object name; the schedule row names the check box,
    // which is handled separately.
    QTest::newRow("name") << QStringLiteral("_ibProjectName");
    QTest::newRow("build file") << QStringLiteral("_ibBuildFile");
    QTest::newRow("log folder") << QStringLiteral("_ibBuildLog");
    QTest::newRow("schedule") << QStringLiteral("_enableSchedule");
}

void TestWindowDialogs::saveButtonHiddenUntilASettingDiffers()
{
    QFETCH(QString, field);
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Pane"), {});
        QVERIFY(list.saveProjects());
    }
    // Snapshot of the list file as saved, to show the pane's edit leaves it untouched.
    const QByteArray stored = readBytes(listPath());
    const std::unique_ptr<MainDashboard> window = openWindow();
    QVERIFY(window->_btnSave->isHidden());

    if (field == QLatin1String("_enableSchedule")) {
        // The project was added enabled, so the box starts checked and the click unchecks it.
        QVERIFY(window->_enableSchedule->isChecked());
        window->_enableSchedule->click();
    } else {
        auto* edit = window->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        // keyClicks appends to the text shown, so the value now differs from the stored one.
        QTest::keyClicks(edit, QStringLiteral("x"));
    }
    // The save button appears as soon as one field differs from the project's stored value.
    QVERIFY(!window->_btnSave->isHidden());
    // Only the save stores it.
    QCOMPARE(window->_projectListView->projectAt(0)->project()->projectName(), QStringLiteral("Pane"));
    QCOMPARE(readBytes(listPath()), stored);
}

void TestWindowDialogs::typedNameShowsInTheRowAsTyped()
{
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Named"), {});
        QVERIFY(list.saveProjects());
    }
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* row = window->_projectListView->projectAt(0);
    QTest::keyClicks(window->_ibProjectName, QStringLiteral("X"));
    // Column 1 of the row follows the name field as it is typed, though the project itself is not
    // renamed.
    QCOMPARE(row->text(1), QStringLiteral("NamedX"));
    // Typed back to the stored name: the row follows.
    QTest::keyClick(window->_ibProjectName, Qt::Key_Backspace);
    // Typing back to the stored name shows the stored name again, and at no point did the
    // project's own name change.
    QCOMPARE(window->_ibProjectName->text(), QStringLiteral("Named"));
    QCOMPARE(row->text(1), QStringLiteral("Named"));
    QCOMPARE(row->project()->projectName(), QStringLiteral("Named"));
}

void TestWindowDialogs::typedNameOutlivesABuildsEnd()
{
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Named"), {});
        QVERIFY(list.saveProjects());
    }
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* row = window->_projectListView->projectAt(0);
    QTest::keyClicks(window->_ibProjectName, QStringLiteral(" typed"));

    // A build ends meanwhile: the tick shows its record, not the stored name.
    BuildHistoryRecord record;
    record.project = QStringLiteral("Named");
    record.label = QStringLiteral("Build 1");
    record.startTime = QStringLiteral("2026-03-01 10:00:00");
    record.status = QStringLiteral("Success");
    // appendRecord reports failure with a negative result, so any value of 0 or more passes.
    QVERIFY(BuildRecordFile::appendRecord(row->project()->historyFilePath(), record.toLine()) >= 0);
    // The tick reads the ended record and sets the state to success, yet leaves the field, the row
    // text and the save button as the typing left them.
    window->onTimer();
    QCOMPARE(row->project()->state(), int(StateSuccess));
    QCOMPARE(window->_ibProjectName->text(), QStringLiteral("Named typed"));
    QCOMPARE(row->text(1), QStringLiteral("Named typed"));
    QVERIFY(!window->_btnSave->isHidden());
    QCOMPARE(row->project()->projectName(), QStringLiteral("Named"));
}

void TestWindowDialogs::anotherProjectDiscardsTypedValues_data()
{
    QTest::addColumn<bool>("typed");
    QTest::newRow("typed") << true;
    QTest::newRow("untouched") << false;
}

void TestWindowDialogs::anotherProjectDiscardsTypedValues()
{
    QFETCH(bool, typed);
    // Kept so the first project's stored triggers can be compared with it at the end.
    const TriggerList firstTriggers{dailyAt(QTime(3, 0))};
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("First"), firstTriggers);
        addProject(list, QStringLiteral("Second"), {dailyAt(QTime(4, 0)), dailyAt(QTime(5, 0))});
        QVERIFY(list.saveProjects());
    }
    const QByteArray stored = readBytes(listPath());
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* first = rowNamed(*window, QStringLiteral("First"));
    UIProjectViewItem* second = rowNamed(*window, QStringLiteral("Second"));
    QVERIFY(first && second);
    window->_projectListView->setCurrentItem(first);
    const QString firstLogDir = first->project()->logDir();
    // The first project's stored values, for comparing with the pane after switching back to it.
    const QString firstBuildFile = first->project()->buildFile();

    QStringList editedRows = rows(window->_listTriggers);
    if (typed) {
        QTest::keyClicks(window->_ibProjectName, QStringLiteral(" typed"));
        QTest::keyClicks(window->_ibBuildLog, QStringLiteral("/typed"));
        window->_enableSchedule->click();
        // The accept is queued so the trigger dialog opened by onAddTrigger closes with its
        // defaults, adding a second row.
        driver.accept();
        window->onAddTrigger();
        QCOMPARE(window->_listTriggers->topLevelItemCount(), 2);
        editedRows = rows(window->_listTriggers);
    }
    const bool shown = !window->_btnSave->isHidden();
    // The save button shows exactly when something was typed.
    QCOMPARE(shown, typed);

    window->_projectListView->setCurrentItem(second);
    // Selecting the second project fills the pane with its own values and its two triggers.
    QCOMPARE(window->_ibProjectName->text(), QStringLiteral("Second"));
    QCOMPARE(window->_ibBuildLog->text(), second->project()->logDir());
    QCOMPARE(window->_listTriggers->topLevelItemCount(), 2);
    // The save button keeps whatever state it had before the switch.
    QCOMPARE(!window->_btnSave->isHidden(), shown);
    // The first row no longer shows the discarded name.
    QCOMPARE(first->text(1), QStringLiteral("First"));

    window->_projectListView->setCurrentItem(first);
    QCOMPARE(window->_ibProjectName->text(), QStringLiteral("First"));
    QCOMPARE(window->_ibBuildFile->text(), firstBuildFile);
    QCOMPARE(window->_ibBuildLog->text(), firstLogDir);
    // Back on the first project, name, build file, log folder and schedule show its stored values
    // again, so the typed values are gone.
    QVERIFY(window->_enableSchedule->isChecked());
    // The trigger edits wait in the project's edited list for its save.
    QCOMPARE(rows(window->_listTriggers), editedRows);
    // The stored trigger list is still the single 3:00 trigger, and nothing reached the project or
    // the list file.
    QCOMPARE(triggerTexts(first->project()->triggers()), triggerTexts(firstTriggers));
    QCOMPARE(first->project()->projectName(), QStringLiteral("First"));
    QCOMPARE(first->project()->logDir(), firstLogDir);
    QVERIFY(first->project()->isEnabled());
    QCOMPARE(readBytes(listPath()), stored);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestWindowDialogs::triggerEditsShowTheSaveButton_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("rowsAfter");
    // Rows start from two triggers. An accepted add makes 3 and a confirmed delete makes 1, while
    // edits and refused actions keep 2.
    QTest::newRow("add") << QStringLiteral("add") << true << 3;
    QTest::newRow("add cancelled") << QStringLiteral("add") << false << 2;
    QTest::newRow("edit") << QStringLiteral("edit") << true << 2;
    QTest::newRow("edit cancelled") << QStringLiteral("edit") << false << 2;
    QTest::newRow("delete") << QStringLiteral("delete") << true << 1;
    QTest::newRow("delete refused") << QStringLiteral("delete") << false << 2;
}

void TestWindowDialogs::triggerEditsShowTheSaveButton()
{
    QFETCH(QString, edit);
    QFETCH(bool, confirmed);
    QFETCH(int, rowsAfter);
    const TriggerList triggers{dailyAt(QTime(3, 0)), dailyAt(QTime(4, 30))};
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Triggered"), triggers);
        QVERIFY(list.saveProjects());
    }
    const QByteArray stored = readBytes(listPath());
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    const DashboardProject* project = window->_projectListView->projectAt(0)->project();
    QCOMPARE(window->_listTriggers->topLevelItemCount(), 2);
    // The first trigger row is selected, so edit and delete act on it; before holds its column 1
    // text.
    window->_listTriggers->setCurrentItem(window->_listTriggers->topLevelItem(0));
    const QString before = window->_listTriggers->topLevelItem(0)->text(1);

    if (edit == QLatin1String("delete")) {
        // The box's Yes and No buttons carry their mnemonic ampersand in the text the driver
        // matches.
        driver.clickButton(confirmed ? QStringLiteral("&Yes") : QStringLiteral("&No"));
        window->onDeleteTrigger();
        QCOMPARE(driver.seenDialogs().size(), 1);
        // The box names the first trigger by its type name and description.
        QVERIFY2(driver.seenDialogs().constFirst().startsWith(
                     QStringLiteral("Delete trigger / Do you want to remove this trigger: %1:%2?")
                         .arg(triggers.constFirst()->typeName(), triggers.constFirst()->description())),
                 qPrintable(driver.seenDialogs().constFirst()));
    } else {
        // Any modal that is not a trigger dialog is closed. The trigger dialog gets its time set
        // to 6:15 and is then accepted or rejected as the row says, so an accepted edit changes
        // the first row's text.
        driver.onNextModal([confirmed](QWidget* widget) {
            auto* dialog = qobject_cast<UITriggerDialog*>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            if (auto* time = dialog->findChild<QTimeEdit*>())
                time->setTime(QTime(6, 15));
            if (confirmed)
                dialog->accept();
            else
                dialog->reject();
        });
        if (edit == QLatin1String("add"))
            window->onAddTrigger();
        else
            window->onEditTrigger();
        QCOMPARE(driver.seenDialogs().size(), 1);
    }
    QCOMPARE(window->_listTriggers->topLevelItemCount(), rowsAfter);
    // The pane's rows and the project's edited list stay in step.
    QCOMPARE(project->editTriggers().size(), rowsAfter);
    if (edit == QLatin1String("edit"))
        QCOMPARE(window->_listTriggers->topLevelItem(0)->text(1) != before, confirmed);
    // The save button shows only after an accepted change.
    QCOMPARE(!window->_btnSave->isHidden(), confirmed);
    // Stored only by the save.
    QCOMPARE(triggerTexts(project->triggers()), triggerTexts(triggers));
    QCOMPARE(readBytes(listPath()), stored);
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

void TestWindowDialogs::saveStoresThePaneInTheListFile()
{
    {
        ProjectList list(listPath());
        addProject(list, QStringLiteral("Saved"), {dailyAt(QTime(3, 0))});
        addProject(list, QStringLiteral("Other"), {});
        QVERIFY(list.saveProjects());
    }
    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    UIProjectViewItem* item = rowNamed(*window, QStringLiteral("Saved"));
    QVERIFY(item);
    window->_projectListView->setCurrentItem(item);
    const QString newLogDir = m_folder + QStringLiteral("/moved logs");
    // The new log folder exists before it is entered in the pane.
    QVERIFY(QDir().mkpath(newLogDir));

    window->_ibProjectName->setText(QString::fromUtf8("Renamed \xc3\xa4"));
    window->_ibBuildLog->setText(newLogDir);
    // Unchecks the schedule, so after the save the project is disabled.
    window->_enableSchedule->click();
    driver.accept();
    window->onAddTrigger();
    QVERIFY(!window->_btnSave->isHidden());
    // The edited list, now two triggers, is captured before the save so it can be compared with
    // what reaches the disk.
    const TriggerList edited = item->project()->editTriggers();
    QCOMPARE(edited.size(), 2);

    // Clicking the button as a user would stores the pane. The button then hides, and the enable
    // button offers to enable the schedule again.
    QTest::mouseClick(window->_btnSave, Qt::LeftButton);
    QVERIFY(window->_btnSave->isHidden());
    QCOMPARE(window->_btnEnable->text(), QStringLiteral("Enable Schedule"));
    QCOMPARE(item->text(1), QString::fromUtf8("Renamed \xc3\xa4"));

    // A fresh list read from the file shows exactly what the save stored.
    ProjectList onDisk(listPath());
    QVERIFY(onDisk.loadProjects());
    QCOMPARE(onDisk.count(), 2);
    // The project is looked up by the row's position in the tree, which relies on the list and the
    // tree sharing one order.
    const DashboardProject* saved = onDisk.at(window->_projectListView->indexOfTopLevelItem(item));
    QCOMPARE(saved->projectName(), QString::fromUtf8("Renamed \xc3\xa4"));
    // The build file was not edited, so it stays as it was added.
    QCOMPARE(saved->buildFile(), m_folder + QStringLiteral("/Saved.tvp"));
    QCOMPARE(saved->logDir(), newLogDir);
    QVERIFY(!saved->isEnabled());
    QCOMPARE(triggerTexts(saved->triggers()), triggerTexts(edited));
    QVERIFY(driver.unexpectedDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestWindowDialogs)
#include "tst_windowdialogs.moc"
