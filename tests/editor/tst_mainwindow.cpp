// The main window's set-up: its splitter, the built-ins, the menus and tools,
// the layout kept in the user's settings, the one-time migration and closing.
#include "ExampleBuildFile.h"
#include "UIMainWindow.h"

#include "Bramble.h"

#include "EditorMessages.h"
#include "MiniSplitter.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIMigrationWizard.h"
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMultiFlowchartView.h"
#include "UISearchableToolBox.h"
#include "UISplashScreen.h"

#include "BuildInFuncFactory.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Name of the variable that, when set, makes main run builtinChild instead of the tests; its value
// is the application folder the child uses.
const char builtinChildVariable[] = "TOLVANE_TEST_MAINWINDOW_APP_DIR";

// Sends what the process writes to standard error into a file while it lives.
class StandardErrorCapture
{
public:
    // Flushes stderr so that output buffered so far goes to the real stream, then keeps a copy of
    // descriptor 2 and points descriptor 2 at the temporary file until restore.
    StandardErrorCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }

    // Ends the capture first, which also flushes buffered output into the file, then reads the
    // file from its start. After text(), later output goes to the real stream.
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Does nothing once restored, as m_saved is then -1, so text() and the destructor can both
    // call it. The flush before dup2 puts buffered output into the file rather than the restored
    // stream.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // Copy of the real standard error descriptor, or -1 while nothing is redirected.
    int m_saved = -1;
};

// Sets unattended mode for its lifetime and always turns it off at the end of scope, even when a
// failing check leaves the test early.
class UnattendedSwitch
{
public:
    explicit UnattendedSwitch(bool on) { EditorMessages::setUnattended(on); }
    ~UnattendedSwitch() { EditorMessages::setUnattended(false); }
};

// A sub-window that refuses to close, as a project window does while its
// build runs.
class RefusingWindow : public QWidget
{
public:
    // While true, the window ignores close requests, and a close of it is refused.
    bool refuse = true;

protected:
    void closeEvent(QCloseEvent* event) override { event->setAccepted(!refuse); }
};

// The settings store the window uses now; init clears it and the older one before each test.
QSettings currentStore()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

// Store kept under another organisation name; a LastUsedDir value in it makes a first start offer
// the migration wizard.
QSettings olderStore()
{
    return QSettings(QStringLiteral("Quenmar"), QStringLiteral("Tolvane"));
}

// First child action whose text equals text exactly, '&' included, or nullptr when none has it.
QAction* findAction(QWidget* window, const QString& text)
{
    const QList<QAction*> actions = window->findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->text() == text)
            return action;
    return nullptr;
}

// The tool button showing action, or nullptr when no button does.
QToolButton* buttonOf(QWidget* window, QAction* action)
{
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>();
    for (QToolButton* button : buttons)
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

// Menu of the menu-bar entry whose title matches exactly, '&' included, or nullptr.
QMenu* menuOf(QMainWindow* window, const QString& title)
{
    const QList<QAction*> entries = window->menuBar()->actions();
    for (QAction* entry : entries)
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    return nullptr;
}

QMdiArea* mdiAreaOf(QMainWindow* window)
{
    return window->findChild<QMdiArea*>();
}

// Titles of the MDI area's sub-windows in the order they were made, not their stacking order.
QStringList subWindowTitles(QMainWindow* window)
{
    QStringList titles;
    const QList<QMdiSubWindow*> windows = mdiAreaOf(window)->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* subWindow : windows)
        titles.append(subWindow->windowTitle());
    return titles;
}

// Waits until the example's first step, run from `file`, has written its log.
bool stepStarted(const QString& file)
{
    // Polls for up to 20 seconds until logs/Hello.log beside the build file holds "started", which
    // the step text given to exampleCopy echoes; returns false on timeout.
    const QString log = QFileInfo(file).path() + QStringLiteral("/logs/Hello.log");
    return QTest::qWaitFor(
        [&log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("started");
        },
        20000);
}

// The run controller inside a project window, or nullptr for no window.
Bramble* runnerOf(UIMDIWindow* window)
{
    return window ? window->findChild<Bramble*>() : nullptr;
}

// Run and Run Debug must be enabled exactly when nothing runs, and Pause, step, continue and stop
// exactly when a build runs; each is checked both on the action and on its tool button.
void checkRunTools(QMainWindow* window, bool running)
{
    for (const char* text : {"Run", "Run Debug"}) {
        QAction* action = findAction(window, QString::fromLatin1(text));
        QVERIFY2(action && action->isEnabled() != running, text);
        QVERIFY2(buttonOf(window, action) && buttonOf(window, action)->isEnabled() != running, text);
    }
    for (const char* text : {"Pause", "step", "continue", "stop"}) {
        QAction* action = findAction(window, QString::fromLatin1(text));
        QVERIFY2(action && action->isEnabled() == running, text);
        QVERIFY2(buttonOf(window, action) && buttonOf(window, action)->isEnabled() == running, text);
    }
}

// Child process: builds the main window with the given application folder and
// prints whether the built-ins were loaded.
int builtinChild(int argc, char** argv)
{
    // Copies the folder into TOLVANE_APP_DIR before QApplication and the window exist, so the
    // window's set-up looks for built-ins there; the parent reads the one line printed.
    qputenv("TOLVANE_APP_DIR", qgetenv(builtinChildVariable));
    QApplication app(argc, argv);
    EditorMessages::setUnattended(true);
    QPointer<UIMainWindow> window = new UIMainWindow;
    std::printf("built-ins loaded: %s\n", window->builtInLibrary() ? "yes" : "no");
    delete window;
    return 0;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nodesBoxSplitter();
    void builtinsRegistered();
    void builtinLoadFailureLogged();
    void actions_data();
    void actions();
    void drawToolsFollowTheChoice();
    void runToolsIdle();
    void runToolsWhileRunning();
    void untitledNumbers();
    void openFileOnce_data();
    void openFileOnce();
    void zoomText_data();
    void zoomText();
    void closeWhileABuildRuns_data();
    void closeWhileABuildRuns();
    void loadAsksInTheLastUsedFolder_data();
    void loadAsksInTheLastUsedFolder();
    void splashShowsTheSetUp();
    void splashClosedBeforeTheMigration();
    void drawToolsFollowTheActiveWindow();
    void windowsMenu();
    void layoutKeysWrittenAndRestored();
    void damagedLayoutLeavesDefaults_data();
    void damagedLayoutLeavesDefaults();
    void migration_data();
    void migration();
    void closeRefusedWhileAWindowStays_data();
    void closeRefusedWhileAWindowStays();

private:
    // Guarded pointer: it turns null when the window deletes itself after a close, so cleanup can
    // delete it whether or not it is still there.
    QPointer<UIMainWindow> m_window;
};

void TestMainWindow::init()
{
    // Both stores start empty, so layout, last folder and migration state do not carry over from
    // one test to the next.
    currentStore().clear();
    olderStore().clear();
}

void TestMainWindow::cleanup()
{
    // Deleting a null QPointer does nothing, which covers tests in which the window closed and
    // deleted itself.
    delete m_window;
}

void TestMainWindow::nodesBoxSplitter()
{
    m_window = new UIMainWindow;
    // The central widget is a horizontal splitter with the searchable toolbox on the left and the
    // MDI area on the right; the window also deletes itself on close, which the layout and close
    // tests rely on.
    auto* splitter = qobject_cast<MiniSplitter*>(m_window->centralWidget());
    QVERIFY(splitter);
    QCOMPARE(splitter->objectName(), QStringLiteral("Nodes Box"));
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
    QCOMPARE(splitter->count(), 2);
    QVERIFY(qobject_cast<UISearchableToolBox*>(splitter->widget(0)));
    QVERIFY(qobject_cast<QMdiArea*>(splitter->widget(1)));
    QVERIFY(m_window->testAttribute(Qt::WA_DeleteOnClose));
}

void TestMainWindow::builtinsRegistered()
{
    // Captures standard error only while the window is built; text() ends the capture before the
    // checks, so a failing check's message reaches the real stream.
    StandardErrorCapture capture;
    m_window = new UIMainWindow;
    const QByteArray errors = capture.text();
    QVERIFY(m_window->builtInLibrary());
    // After the set-up, the process-wide factory instance must hold 18 names.
    QCOMPARE(int(BuildInFuncFactory::instance()->names().size()), 18);
    // The loading trace must name the library by its full path in the test environment's
    // application folder.
    const QByteArray trace = "Loading buildin funcitons("
        + QDir(TestEnvironment::current()->applicationDirectory()).filePath(QStringLiteral("libHollyfet.so")).toUtf8()
        + ") ...";
    QVERIFY2(errors.contains(trace), errors.constData());
}

void TestMainWindow::builtinLoadFailureLogged()
{
    // Runs this same program as a child with the variable set to an empty scratch folder, so main
    // takes the builtinChild path and the window finds no built-ins.
    const QString emptyFolder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("no built-ins"));
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(builtinChildVariable), emptyFolder);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Waits up to 60 seconds; the child must exit normally with code 0, print that no built-ins
    // were loaded, and write both the loading trace and the "[1]" error line for the missing
    // library to standard error.
    QVERIFY(child.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
    QCOMPARE(QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed(), QStringLiteral("built-ins loaded: no"));
    QVERIFY2(errors.contains(QStringLiteral("Loading buildin funcitons(%1/libHollyfet.so) ...").arg(emptyFolder)),
             qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("[1] built-in library %1/libHollyfet.so cannot be loaded: ").arg(emptyFolder)),
             qPrintable(errors));
}

void TestMainWindow::actions_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("hasIcon");
    QTest::addColumn<bool>("inToolBar");

    // Columns: the menu-bar menu holding the action (empty skips the menu check), its exact text,
    // its shortcut (empty for none), whether it has an icon and whether the main toolbar shows it.
    QTest::newRow("new") << "&File" << "&New" << "Ctrl+N" << true << true;
    QTest::newRow("open") << "&File" << "&Open..." << "Ctrl+O" << true << true;
    QTest::newRow("save") << "&File" << "&Save..." << "Ctrl+S" << true << true;
    QTest::newRow("save as") << "&File" << "Save &As..." << "" << false << false;
    QTest::newRow("save all") << "&File" << "Save All..." << "" << true << true;
    QTest::newRow("quit") << "&File" << "&Quit" << "Ctrl+Q" << false << false;
    QTest::newRow("run") << "&Run" << "Run" << "Ctrl+F5" << true << true;
    QTest::newRow("run debug") << "&Run" << "Run Debug" << "F5" << true << true;
    QTest::newRow("pause") << "&Run" << "Pause" << "Shift+F6" << true << true;
    QTest::newRow("step") << "&Run" << "step" << "F10" << true << true;
    QTest::newRow("continue") << "&Run" << "continue" << "F6" << true << true;
    QTest::newRow("stop") << "&Run" << "stop" << "Shift+F5" << true << true;
    QTest::newRow("selection") << "" << "Selection" << "" << true << true;
    QTest::newRow("add connection") << "" << "Add Connection" << "" << true << true;
    QTest::newRow("add text note") << "" << "Add Text Note" << "" << true << true;
    QTest::newRow("close") << "&Windows" << "Cl&ose" << "Ctrl+F4" << false << false;
    QTest::newRow("close all") << "&Windows" << "Close &All" << "" << false << false;
    QTest::newRow("tile") << "&Windows" << "&Tile" << "" << false << false;
    QTest::newRow("cascade") << "&Windows" << "&Cascade" << "" << false << false;
}

void TestMainWindow::actions()
{
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, hasIcon);
    QFETCH(bool, inToolBar);

    m_window = new UIMainWindow;
    QAction* action = findAction(m_window, text);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(!action->icon().isNull(), hasIcon);
    if (!menu.isEmpty()) {
        QMenu* owner = menuOf(m_window, menu);
        QVERIFY(owner);
        QVERIFY(owner->actions().contains(action));
    }
    auto* toolBar = m_window->findChild<QToolBar*>(QStringLiteral("Main toolbar"));
    QVERIFY(toolBar);
    // Counts as shown when the toolbar lists the action or any tool button carries it.
    const bool shown = toolBar->actions().contains(action) || buttonOf(m_window, action);
    QCOMPARE(shown, inToolBar);
}

void TestMainWindow::drawToolsFollowTheChoice()
{
    m_window = new UIMainWindow;
    QAction* selection = findAction(m_window, QStringLiteral("Selection"));
    QAction* connection = findAction(m_window, QStringLiteral("Add Connection"));
    QAction* note = findAction(m_window, QStringLiteral("Add Text Note"));
    QVERIFY(selection && connection && note);
    // Selection starts checked, and exactly one draw tool is checked at any time.
    QVERIFY(selection->isChecked() && !connection->isChecked() && !note->isChecked());

    note->trigger();
    QVERIFY(!selection->isChecked() && !connection->isChecked() && note->isChecked());
    // Choosing the checked tool again keeps it the one tool checked.
    note->trigger();
    QVERIFY(!selection->isChecked() && !connection->isChecked() && note->isChecked());

    // setDrawTool(1) checks Add Connection, just as choosing it does.
    m_window->setDrawTool(1);
    QVERIFY(!selection->isChecked() && connection->isChecked() && !note->isChecked());
}

void TestMainWindow::runToolsIdle()
{
    m_window = new UIMainWindow;
    // Idle with the first, empty project window, and with none active.
    checkRunTools(m_window, false);
    // With every sub-window closed, no project is active, and updateRunTools must still leave the
    // tools idle.
    mdiAreaOf(m_window)->closeAllSubWindows();
    m_window->updateRunTools();
    checkRunTools(m_window, false);
}

void TestMainWindow::runToolsWhileRunning()
{
    // The step echoes "started", which stepStarted waits for, and then sleeps 30 seconds so the
    // build still runs during the checks; an empty path means the copy failed.
    const QString file = exampleCopy(QStringLiteral("echo started; exec sleep 30"));
    QVERIFY(!file.isEmpty());
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    UIMDIWindow* project = m_window->open(file);
    QVERIFY(project);
    QCOMPARE(m_window->activeMDIWindow(), project);
    checkRunTools(m_window, false);

    findAction(m_window, QStringLiteral("Run"))->trigger();
    QVERIFY(runnerOf(project)->isRunning());
    checkRunTools(m_window, true);
    QVERIFY(stepStarted(file));

    // Stopping asks for confirmation, so "&Kill" is registered before stop is triggered and the
    // handler is waiting when the question appears.
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("&Kill"));
    findAction(m_window, QStringLiteral("stop"))->trigger();
    // The run ends asynchronously, so the test polls up to 20 seconds, then polls again until Run
    // is enabled before checking all tools.
    QTRY_VERIFY_WITH_TIMEOUT(!runnerOf(project)->isRunning(), 20000);
    QTRY_VERIFY(findAction(m_window, QStringLiteral("Run"))->isEnabled());
    checkRunTools(m_window, false);
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
}

void TestMainWindow::untitledNumbers()
{
    m_window = new UIMainWindow;
    for (int i = 0; i < 3; ++i)
        findAction(m_window, QStringLiteral("&New"))->trigger();
    // The window starts with "Untitled Build 1", so three New give 2 to 4.
    QCOMPARE(subWindowTitles(m_window),
             QStringList({QStringLiteral("Untitled Build 1"), QStringLiteral("Untitled Build 2"),
                          QStringLiteral("Untitled Build 3"), QStringLiteral("Untitled Build 4")}));
    // Numbers are not reused after a window closed.
    mdiAreaOf(m_window)->closeAllSubWindows();
    // Closing is not immediate, so the test waits for the list to empty before making the next
    // window, which gets number 5.
    QTRY_VERIFY(mdiAreaOf(m_window)->subWindowList().isEmpty());
    m_window->newDoc();
    QCOMPARE(subWindowTitles(m_window), QStringList(QStringLiteral("Untitled Build 5")));
}

void TestMainWindow::openFileOnce_data()
{
    QTest::addColumn<QString>("again");
    QTest::addColumn<bool>("sameWindow");
    // Opening the same path again brings back the window that has it; the same file reached
    // through "/./" is not matched and opens another window.
    QTest::newRow("same path") << "" << true;
    QTest::newRow("written differently") << "/./" << false;
}

void TestMainWindow::openFileOnce()
{
    QFETCH(QString, again);
    QFETCH(bool, sameWindow);
    const QString file = exampleCopy();
    QVERIFY(!file.isEmpty());
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    UIMDIWindow* first = m_window->open(file);
    QVERIFY(first);
    m_window->newDoc();
    // The initial untitled window, the opened file and the new one make three.
    QCOMPARE(mdiAreaOf(m_window)->subWindowList().size(), 3);

    const QString otherSpelling = again.isEmpty() ? file : QFileInfo(file).path() + again + QFileInfo(file).fileName();
    UIMDIWindow* second = m_window->open(otherSpelling);
    QVERIFY(second);
    QCOMPARE(second == first, sameWindow);
    QCOMPARE(mdiAreaOf(m_window)->subWindowList().size(), sameWindow ? 3 : 4);
    // Either way, the window opened or found is made active.
    QCOMPARE(m_window->activeMDIWindow(), second);
}

void TestMainWindow::zoomText_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("text");
    // The percentage is cut toward zero, so 0.333 shows as 33% and 0.666 as 66%; 0.8 and 1.25 give
    // 80% and 125%.
    QTest::newRow("a third, cut toward zero") << 0.333 << "33%";
    QTest::newRow("two thirds, cut toward zero") << 0.666 << "66%";
    QTest::newRow("0.8") << 0.8 << "80%";
    QTest::newRow("one and a quarter") << 1.25 << "125%";
}

void TestMainWindow::zoomText()
{
    QFETCH(double, factor);
    QFETCH(QString, text);
    const QString file = exampleCopy();
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    UIMDIWindow* project = m_window->open(file);
    QVERIFY(project);
    // The first combo box found in the window, the one that shows the zoom.
    auto* combo = m_window->findChild<QComboBox*>();
    QCOMPARE(combo->currentText(), QStringLiteral("100%"));
    auto* tabs = project->findChild<UIMultiFlowchartView*>();
    QVERIFY(tabs);
    UIFlowchartView* view = tabs->currentView();
    QVERIFY(view);
    view->setTransform(QTransform::fromScale(factor, factor));
    // Emitting updateToolbar makes the window read the view's scale; the new text must be shown as
    // the combo's first entry, index 0.
    emit project->updateToolbar();
    QCOMPARE(combo->currentText(), text);
    QCOMPARE(combo->currentIndex(), 0);
}

void TestMainWindow::closeWhileABuildRuns_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::newRow("shown") << false;
    // Minimized, with no sub-window active, the window must still find the running build when it
    // is closed.
    QTest::newRow("minimized, no window active") << true;
}

void TestMainWindow::closeWhileABuildRuns()
{
    QFETCH(bool, minimized);
    const QString file = exampleCopy(QStringLiteral("echo started; exec sleep 30"));
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    UIMDIWindow* project = m_window->open(file);
    QVERIFY(project);
    m_window->start();
    QVERIFY(runnerOf(project)->isRunning());
    // Waits for the step to start so the build is truly running when the close comes.
    QVERIFY(stepStarted(file));
    if (minimized) {
        m_window->showMinimized();
        mdiAreaOf(m_window)->setActiveSubWindow(nullptr);
        QVERIFY(!m_window->activeMDIWindow());
    }

    ModalDialogDriver driver;
    // Closing asks two questions in turn; the driver cancels the first and answers the second with
    // OK, after which the close is refused.
    driver.clickButton(QStringLiteral("&Cancel"));
    driver.clickButton(QStringLiteral("OK"));
    // The close returns false, and the window and the build remain, yet both layout keys are
    // already written.
    QVERIFY(!m_window->close());
    QVERIFY(m_window);
    QVERIFY(runnerOf(project)->isRunning());
    QCOMPARE(driver.pendingHandlers(), 0);
    QSettings store = currentStore();
    QVERIFY(store.contains(QStringLiteral("MainSplitterSizes")));
    QVERIFY(store.contains(QStringLiteral("MainwindowLayout")));

    // Kill is registered for the stop confirmation so the build ends before cleanup deletes the
    // window.
    driver.clickButton(QStringLiteral("&Kill"));
    project->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!runnerOf(project)->isRunning(), 20000);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
}

void TestMainWindow::windowsMenu()
{
    m_window = new UIMainWindow;
    QMenu* menu = menuOf(m_window, QStringLiteral("&Windows"));
    QVERIFY(menu);
    QMdiArea* area = mdiAreaOf(m_window);
    // With no sub-windows left, the menu lists Close, Close All, a separator, Tile and Cascade,
    // the last two disabled.
    area->closeAllSubWindows();
    QTRY_VERIFY(area->subWindowList().isEmpty());

    // The menu is rebuilt on aboutToShow, so the signal is emitted by hand before each look.
    emit menu->aboutToShow();
    QList<QAction*> entries = menu->actions();
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Cl&ose"));
    QCOMPARE(entries.at(1)->text(), QStringLiteral("Close &All"));
    QVERIFY(entries.at(2)->isSeparator());
    QCOMPARE(entries.at(3)->text(), QStringLiteral("&Tile"));
    QCOMPARE(entries.at(4)->text(), QStringLiteral("&Cascade"));
    QVERIFY(!entries.at(3)->isEnabled());
    QVERIFY(!entries.at(4)->isEnabled());

    m_window->show();
    // The two new windows are numbered 2 and 3, as number 1 went with the closed first window.
    m_window->newDoc();
    m_window->newDoc();
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(windows.size(), 2);
    QMdiSubWindow* first = windows.at(0);
    area->setActiveSubWindow(windows.at(1));

    emit menu->aboutToShow();
    entries = menu->actions();
    // With windows open, the menu gains a separator and one checkable entry per window in creation
    // order, the active one checked; triggering an entry activates its window.
    QCOMPARE(entries.size(), 8);
    QVERIFY(entries.at(3)->isEnabled());
    QVERIFY(entries.at(4)->isEnabled());
    QVERIFY(entries.at(5)->isSeparator());
    QCOMPARE(entries.at(6)->text(), QStringLiteral("Untitled Build 2"));
    QCOMPARE(entries.at(7)->text(), QStringLiteral("Untitled Build 3"));
    QVERIFY(!entries.at(6)->isChecked());
    QVERIFY(entries.at(7)->isChecked());

    entries.at(6)->trigger();
    QCOMPARE(area->activeSubWindow(), first);
}

void TestMainWindow::layoutKeysWrittenAndRestored()
{
    m_window = new UIMainWindow;
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* splitter = qobject_cast<MiniSplitter*>(m_window->centralWidget());
    // The sizes are read back after setSizes, since the splitter may adjust the requested 150 and
    // 645.
    splitter->setSizes({150, 645});
    const QList<int> sizes = splitter->sizes();
    m_window->findChild<QToolBar*>(QStringLiteral("Main toolbar"))->hide();

    // Closing writes the splitter sizes and window layout to the current store, and the window
    // then deletes itself, which the poll waits for.
    QVERIFY(m_window->close());
    QTRY_VERIFY(!m_window);
    {
        // In its own block, so the store object ends before the next window reads the settings.
        QSettings store = currentStore();
        QVERIFY(!store.value(QStringLiteral("MainSplitterSizes")).toByteArray().isEmpty());
        QVERIFY(!store.value(QStringLiteral("MainwindowLayout")).toByteArray().isEmpty());
    }

    // A new window at the same size takes the saved splitter sizes and keeps the toolbar hidden.
    m_window = new UIMainWindow;
    m_window->resize(800, 600);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QCOMPARE(qobject_cast<MiniSplitter*>(m_window->centralWidget())->sizes(), sizes);
    QVERIFY(m_window->findChild<QToolBar*>(QStringLiteral("Main toolbar"))->isHidden());
}

void TestMainWindow::damagedLayoutLeavesDefaults_data()
{
    // Each value is stored under both layout keys; the window must ignore it and keep its
    // defaults, the toolbar visible and two splitter panes both wider than zero.
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("garbage") << QByteArray("not a layout");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated header") << QByteArray::fromHex("000000ff0000");
}

void TestMainWindow::damagedLayoutLeavesDefaults()
{
    QFETCH(QByteArray, value);
    {
        // Scoped like the layout test, so this store object ends before the window is built.
        QSettings store = currentStore();
        store.setValue(QStringLiteral("MainSplitterSizes"), value);
        store.setValue(QStringLiteral("MainwindowLayout"), value);
    }
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(m_window->findChild<QToolBar*>(QStringLiteral("Main toolbar"))->isVisible());
    const QList<int> sizes = qobject_cast<MiniSplitter*>(m_window->centralWidget())->sizes();
    QCOMPARE(sizes.size(), 2);
    QVERIFY(sizes.at(0) > 0 && sizes.at(1) > 0);
}

void TestMainWindow::migration_data()
{
    QTest::addColumn<QString>("olderLastUsedDir");
    QTest::addColumn<QVariant>("migrated");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<int>("wizards");
    QTest::addColumn<QVariant>("migratedAfter");

    const QVariant unset;
    // Columns: LastUsedDir in the older store (empty for none), the current "Migarated" before
    // starting, unattended mode, how many wizards must appear over two starts, and "Migarated"
    // afterwards. The wizard comes once when the older store has a value, the flag is unset and
    // the run is attended, and the flag is true afterwards even though the wizard was rejected.
    QTest::newRow("older store, first start") << "/srv/old builds" << unset << false << 1 << QVariant(true);
    QTest::newRow("older store, migrated already") << "/srv/old builds" << QVariant(true) << false << 0
                                                   << QVariant(true);
    QTest::newRow("no older store") << "" << unset << false << 0 << unset;
    // Unattended, no wizard appears and the flag stays unset.
    QTest::newRow("older store, unattended") << "/srv/old builds" << unset << true << 0 << unset;
}

void TestMainWindow::migration()
{
    QFETCH(QString, olderLastUsedDir);
    QFETCH(QVariant, migrated);
    QFETCH(bool, unattended);
    QFETCH(int, wizards);
    QFETCH(QVariant, migratedAfter);

    if (!olderLastUsedDir.isEmpty())
        olderStore().setValue(QStringLiteral("LastUsedDir"), olderLastUsedDir);
    if (migrated.isValid())
        currentStore().setValue(QStringLiteral("Migarated"), migrated);

    ModalDialogDriver driver;
    int shown = 0;
    // One handler per expected wizard, each counting a UIMigrationWizard and rejecting it; the
    // checks after the starts want every handler used and no dialog without one.
    for (int i = 0; i < wizards; ++i)
        driver.onNextModal([&shown](QWidget* dialog) {
            shown += dynamic_cast<UIMigrationWizard*>(dialog) ? 1 : 0;
            qobject_cast<QDialog*>(dialog)->reject();
        });
    // Set after the handlers are queued and before any window is built, and turned off when the
    // test ends.
    UnattendedSwitch unattendedSwitch(unattended);
    // Two starts: the wizard comes at most once.
    for (int start = 0; start < 2; ++start) {
        // The first delete is of a null pointer, and the second start deletes the first window.
        delete m_window;
        m_window = new UIMainWindow;
    }
    QCOMPARE(shown, wizards);
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
    const QVariant after = currentStore().value(QStringLiteral("Migarated"));
    QCOMPARE(after.isValid(), migratedAfter.isValid());
    if (migratedAfter.isValid())
        QCOMPARE(after.toBool(), migratedAfter.toBool());
}

void TestMainWindow::closeRefusedWhileAWindowStays_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("staysOpen");

    // A refusing sub-window must make the main window's close fail whether shown or minimized,
    // with nothing active when minimized; a sub-window that closes lets the main window close and
    // delete itself.
    QTest::newRow("minimized, window refuses") << true << true << true;
    QTest::newRow("shown, window refuses") << false << true << true;
    QTest::newRow("minimized, window closes") << true << false << false;
    QTest::newRow("shown, window closes") << false << false << false;
}

void TestMainWindow::closeRefusedWhileAWindowStays()
{
    QFETCH(bool, minimized);
    QFETCH(bool, refuse);
    QFETCH(bool, staysOpen);

    m_window = new UIMainWindow;
    QMdiArea* area = mdiAreaOf(m_window);
    auto* project = new RefusingWindow;
    project->refuse = refuse;
    // Guarded, so the test can tell whether the sub-window still exists, since WA_DeleteOnClose
    // deletes it once it closes.
    QPointer<QMdiSubWindow> sub = area->addSubWindow(project);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    if (minimized) {
        m_window->showMinimized();
        // Minimized, no sub-window is active.
        area->setActiveSubWindow(nullptr);
        QVERIFY(!area->activeSubWindow());
    } else {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        area->setActiveSubWindow(sub);
    }

    QCOMPARE(m_window->close(), !staysOpen);
    if (staysOpen) {
        QVERIFY(m_window);
        QVERIFY(sub);
        QCOMPARE(area->subWindowList().size(), 1);
    } else {
        QTRY_VERIFY(!m_window);
    }
    // Both layout values are saved whether the window stays or goes.
    QSettings store = currentStore();
    QVERIFY(store.contains(QStringLiteral("MainSplitterSizes")));
    QVERIFY(store.contains(QStringLiteral("MainwindowLayout")));
    // Lets the still-open sub-window close if it is asked again.
    if (sub)
        project->refuse = false;
}

void TestMainWindow::loadAsksInTheLastUsedFolder_data()
{
    QTest::addColumn<bool>("choose");
    QTest::newRow("file chosen") << true;
    QTest::newRow("cancelled") << false;
}

void TestMainWindow::loadAsksInTheLastUsedFolder()
{
    QFETCH(bool, choose);
    const QString file = exampleCopy();
    const QString lastUsed = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("last used"));
    // The open dialog must start in this stored folder.
    currentStore().setValue(QStringLiteral("LastUsedDir"), lastUsed);
    m_window = new UIMainWindow;

    ModalDialogDriver driver;
    QString startFolder;
    QString caption;
    // Runs on the next modal dialog: anything but a file dialog is closed; for a file dialog its
    // start folder and title are noted, and it is then either cancelled or given the file's path
    // and accepted.
    driver.onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        startFolder = dialog->directory().absolutePath();
        caption = dialog->windowTitle();
        if (!choose) {
            dialog->reject();
            return;
        }
        // Typed as a user does; selectFile() races the dialog's folder model.
        if (QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    // Triggering Open shows the dialog; what the handler noted is checked after the trigger
    // returns.
    findAction(m_window, QStringLiteral("&Open..."))->trigger();
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
    QCOMPARE(caption, QStringLiteral("Open build project"));
    QCOMPARE(startFolder, lastUsed);
    if (choose) {
        // A chosen file opens beside the initial window and the stored folder becomes the file's
        // folder, while cancelling changes neither.
        QCOMPARE(subWindowTitles(m_window), QStringList({QStringLiteral("Untitled Build 1"), file}));
        QCOMPARE(currentStore().value(QStringLiteral("LastUsedDir")).toString(), QFileInfo(file).absolutePath());
    } else {
        QCOMPARE(subWindowTitles(m_window), QStringList(QStringLiteral("Untitled Build 1")));
        QCOMPARE(currentStore().value(QStringLiteral("LastUsedDir")).toString(), lastUsed);
    }
}

void TestMainWindow::splashShowsTheSetUp()
{
    UISplashScreen splash;
    splash.show();
    QStringList messages;
    // Collects every message the splash shows during the window's set-up, in order.
    connect(&splash, &QSplashScreen::messageChanged, this, [&messages](const QString& m) { messages.append(m); });
    m_window = new UIMainWindow(&splash);
    // The toolbox names each form at the top of a page while it loads it.
    QCOMPARE(messages,
             QStringList({QStringLiteral("initializing menu bars......"), QStringLiteral("initializing tool box......"),
                          QStringLiteral("Loading Tool Description File:File Editor.xml......"),
                          QStringLiteral("Loading Tool Description File:Run Command.xml......")}));
}

// The first-run wizard must not sit under the splash screen, and the window's
// set-up closes it itself.
void TestMainWindow::splashClosedBeforeTheMigration()
{
    // A value in the older store makes the set-up offer the migration wizard.
    olderStore().setValue(QStringLiteral("LastUsedDir"), QStringLiteral("/srv/old builds"));
    UISplashScreen splash;
    splash.show();
    QVERIFY(splash.isVisible());
    ModalDialogDriver driver;
    // Starts true, so the check fails if the handler never ran.
    bool splashShownWithWizard = true;
    driver.onNextModal([&](QWidget* dialog) {
        QVERIFY(dynamic_cast<UIMigrationWizard*>(dialog));
        // Noted while the wizard is up; the splash must already be hidden by then.
        splashShownWithWizard = splash.isVisible();
        qobject_cast<QDialog*>(dialog)->reject();
    });
    m_window = new UIMainWindow(&splash);
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(!splashShownWithWizard);
    QVERIFY(!splash.isVisible());
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
}

void TestMainWindow::drawToolsFollowTheActiveWindow()
{
    m_window = new UIMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    UIMDIWindow* first = m_window->activeMDIWindow();
    QVERIFY(first);
    QAction* selection = findAction(m_window, QStringLiteral("Selection"));
    QAction* note = findAction(m_window, QStringLiteral("Add Text Note"));

    note->trigger();
    // Choosing Add Text Note puts the active project window in note mode.
    QCOMPARE(first->drawingMode(), NoteMode);

    // A new window draws in selection mode; the tools follow it, and follow
    // the first window back when it is active again.
    UIMDIWindow* second = m_window->newDoc();
    QCOMPARE(m_window->activeMDIWindow(), second);
    QCOMPARE(second->drawingMode(), SelectionMode);
    QVERIFY(selection->isChecked() && !note->isChecked());
    // Activating the first window again checks its tool, note, while the second window keeps its
    // own selection mode.
    mdiAreaOf(m_window)->setActiveSubWindow(mdiAreaOf(m_window)->subWindowList(QMdiArea::CreationOrder).first());
    QCOMPARE(m_window->activeMDIWindow(), first);
    QVERIFY(!selection->isChecked() && note->isChecked());
    QCOMPARE(second->drawingMode(), SelectionMode);
}

int main(int argc, char** argv)
{
    // The environment is set up before either branch; the child branch returns before any
    // QApplication is made here, since builtinChild makes its own.
    TestEnvironment environment;
    if (qEnvironmentVariableIsSet(builtinChildVariable))
        return builtinChild(argc, argv);
    QApplication app(argc, argv);
    // Fixes the DPI at 96 so sizes do not depend on the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMainWindow test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
