// The main window's command surface: every action's menu, text, shortcuts,
// icon and tool-bar place, the shortcuts and the zoom box reaching the active
// flow, the enabled states, the settings switches, and the commands that the
// main window answers itself (paths, preferences, help, about, online update).
#include "ExampleBuildFile.h"
#include "UIMainWindow.h"

#include "Bramble.h"
#include "UIGlobalSetting.h"

#include "EditorMessages.h"
#include "HelpPageFixture.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UICommandPathView.h"
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMigrationWizard.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPreference.h"
#include "UISearchableToolBox.h"

#include "../Automation/RunnerFixtures.h"

#include "PluginManager.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

using Tolvane::Testing::HelpPageFixture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// A separator has no text, so every entry list built here writes this marker in its place, and the
// expected lists put it wherever a separator must stand.
const QString separator = QStringLiteral("|");
// The zoom combo box has no action text of its own; toolBarEntries writes this marker where the
// combo sits so the expected tool bar order can name it.
const QString zoomBox = QStringLiteral("zoom box");

// findChildren searches all descendants, so menu and tool bar actions are found alike; the text
// must match exactly, mnemonic ampersands included. Actions that carry a submenu are skipped
// because a menu's title action has the menu's text. Returns the first match or nullptr; callers
// that call trigger() straight away rely on the text existing.
QAction* findAction(QWidget* window, const QString& text)
{
    const QList<QAction*> actions = window->findChildren<QAction*>();
    for (QAction* action : actions)
        if (action->text() == text && !action->menu())
            return action;
    return nullptr;
}

// Any tool button under the window counts, so callers that care about the tool bar also check
// isAncestorOf on the result; nullptr when no button carries the action.
QToolButton* buttonOf(QWidget* window, QAction* action)
{
    const QList<QToolButton*> buttons = window->findChildren<QToolButton*>();
    for (QToolButton* button : buttons)
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

// Looked up by object name, not by the title the user sees, which toolBarOrder checks separately;
// nullptr when no tool bar has that name.
QToolBar* toolBarOf(QWidget* window)
{
    return window->findChild<QToolBar*>(QStringLiteral("Main toolbar"));
}

// Takes the first combo box inside the tool bar and yields nullptr rather than crashing when the
// tool bar is missing.
QComboBox* zoomBoxOf(QWidget* window)
{
    QToolBar* toolBar = toolBarOf(window);
    return toolBar ? toolBar->findChild<QComboBox*>() : nullptr;
}

QString entryText(QAction* action)
{
    return action->isSeparator() ? separator : action->text();
}

// Top-level menu bar entries in order, with separators as the marker, so the spacer before the
// Help menu shows up in the compared list.
QStringList menuTitles(QMainWindow* window)
{
    QStringList titles;
    const QList<QAction*> entries = window->menuBar()->actions();
    for (QAction* entry : entries)
        titles << entryText(entry);
    return titles;
}

// Matches the title exactly, ampersand included, and only among top-level menus; nullptr when no
// menu has that title.
QMenu* menuOf(QMainWindow* window, const QString& title)
{
    const QList<QAction*> entries = window->menuBar()->actions();
    for (QAction* entry : entries)
        if (entry->menu() && entry->text() == title)
            return entry->menu();
    return nullptr;
}

// Only direct entries of each top-level menu are searched. An action held by two menus yields both
// titles, so a comparison with a single title also proves the action sits in no other menu.
QStringList menusHolding(QMainWindow* window, QAction* action)
{
    QStringList titles;
    const QList<QAction*> entries = window->menuBar()->actions();
    for (QAction* entry : entries)
        if (entry->menu() && entry->menu()->actions().contains(action))
            titles << entry->text();
    return titles;
}

// The tool bar's entries left to right: a tool button stands for its action.
QStringList toolBarEntries(QToolBar* toolBar)
{
    QStringList entries;
    const QList<QAction*> actions = toolBar->actions();
    for (QAction* action : actions) {
        QWidget* widget = toolBar->widgetForAction(action);
        // A button added as a widget is wrapped by a tool bar action of its own, so its default
        // action differs and supplies the text; a button the tool bar made from the action itself
        // has the same default action and falls through to the last branch.
        if (auto* button = qobject_cast<QToolButton*>(widget); button && button->defaultAction() != action)
            entries << entryText(button->defaultAction());
        else if (qobject_cast<QComboBox*>(widget))
            entries << zoomBox;
        else
            entries << entryText(action);
    }
    return entries;
}

// Renders at the tool bar's 16x16 size and converts to one pixel format, so comparing against the
// resource image is not thrown off by differing formats; main fixes the DPI so the pixmap size
// does not follow the screen.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Sorted so the result does not depend on findChildren order; the sort is case-sensitive, so
// "Pause" comes before "continue", "step" and "stop".
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* action : actions)
        texts << action->text();
    texts.sort();
    return texts;
}

// The flow view of the project window's current tab; nullptr when the window is null or holds no
// multi-view.
UIFlowchartView* viewOf(UIMDIWindow* window)
{
    auto* tabs = window ? window->findChild<UIMultiFlowchartView*>() : nullptr;
    return tabs ? tabs->currentView() : nullptr;
}

} // namespace

// Each test builds its own main window in m_window; cleanup deletes it and fails the test if any
// modal box came up that no queued handler expected.
class TestMenus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menuBarOrder();
    void menuEntries_data();
    void menuEntries();
    void actions_data();
    void actions();
    void toolBarOrder();
    void zoomShortcuts();
    void canvasShortcuts_data();
    void canvasShortcuts();
    void zoomBoxRows_data();
    void zoomBoxRows();
    void zoomBoxTyped_data();
    void zoomBoxTyped();
    void enabledStates();
    void switchesFromTheSettings_data();
    void switchesFromTheSettings();
    void switchStoredAtOnce_data();
    void switchStoredAtOnce();
    void forwardsWithoutAWindow();
    void help_data();
    void help();
    void aboutBox();
    void onlineUpdateWarnsAtOnce();
    void setupPathOpensTheCommandPaths();
    void preferenceResizesEveryNode();
    void migrateOpensTheWizard();
    void toolBoxAddsToTheActiveFlow();

private:
    UIMainWindow* shownWindow();

    // A QPointer becomes null if the window is destroyed elsewhere, so the delete in cleanup never
    // acts on a dangling pointer.
    QPointer<UIMainWindow> m_window;
    // Made anew for every test; tests queue answers for modal boxes with clickButton or
    // onNextModal before the command that raises them, because the box blocks the trigger call
    // until answered.
    std::unique_ptr<ModalDialogDriver> m_driver;
    // Filled only on the first init and reread before every test, so a test that switches the
    // settings to a scratch file does not leak them into the next.
    QString m_settingsFile;
};

void TestMenus::init()
{
    // Later tests point the settings singleton at scratch files, so asking for its file name again
    // would return one of those rather than the starting file.
    if (m_settingsFile.isEmpty())
        m_settingsFile = UIGlobalSetting::instance().fileName();
    UIGlobalSetting::instance().read(m_settingsFile);
    m_driver = std::make_unique<ModalDialogDriver>();
}

void TestMenus::cleanup()
{
    // The driver is still alive while the window tears down, so a box raised while it closes is
    // still recorded and reported.
    delete m_window;
    const QStringList unexpected = m_driver->unexpectedDialogs();
    m_driver.reset();
    // Failing in cleanup fails the current test, naming every unexpected box with " | " between
    // them.
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1String(" | "))));
}

// The window must be active for key clicks to reach its shortcuts; on timeout this returns nullptr
// so callers can QVERIFY it, while m_window stays set for cleanup to delete.
UIMainWindow* TestMenus::shownWindow()
{
    m_window = new UIMainWindow;
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window))
        return nullptr;
    return m_window;
}

void TestMenus::menuBarOrder()
{
    m_window = new UIMainWindow;
    QCOMPARE(menuTitles(m_window),
             QStringList({"&File", "&Edit", "&Project Setting", "&Run", "&View", "&Windows", separator, "&Help"}));
}

// No row checks the Windows menu, whose entries follow the window list; the Help menu ends in a
// separator.
void TestMenus::menuEntries_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("file") << "&File"
                          << QStringList({"&New", "&Open...", "&Save...", "Save &As...", "Save All...", separator,
                                          "Preference...", separator, "&Print...", separator,
                                          "&Migrate from old Tolvane...", "&Quit"});
    QTest::newRow("edit") << "&Edit" << QStringList({"&Delete", "&Copy", "&Paste"});
    QTest::newRow("project setting") << "&Project Setting"
                                     << QStringList({"Setup A&pplication Paths", "&Set Start Node"});
    QTest::newRow("run") << "&Run"
                         << QStringList({"Add Breakpoint", "Remove Breakpoint", "Remove All Breakpoint", separator,
                                         "Run", "Run Debug", separator, "Pause", "step", "continue", "stop"});
    QTest::newRow("view") << "&View"
                          << QStringList({"&Enlarge canvas", "Shr&ink canvas", separator, "ZoomOut", "ZoomIn"});
    QTest::newRow("help") << "&Help" << QStringList({"&About", "&Online Help", separator});
}

void TestMenus::menuEntries()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    m_window = new UIMainWindow;
    QMenu* owner = menuOf(m_window, menu);
    QVERIFY(owner);
    QStringList shown;
    const QList<QAction*> actions = owner->actions();
    for (QAction* action : actions)
        shown << entryText(action);
    QCOMPARE(shown, entries);
}

// An empty menu means the action sits in no top-level menu, an empty icon means the action has no
// icon, and an empty place means it is not on the tool bar.
void TestMenus::actions_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QKeySequence>>("shortcuts");
    QTest::addColumn<QString>("icon");
    // "action": in the tool bar as itself; "button": through a tool button.
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("statusTip");

    using Keys = QList<QKeySequence>;
    // Parses portable shortcut text into a one-entry list, e.g. "Ctrl+N" gives one sequence.
    const auto key = [](const char* text) { return Keys{QKeySequence(QString::fromLatin1(text))}; };
    const Keys none;
    const QString noIcon;

    QTest::newRow("new") << "&File" << "&New" << key("Ctrl+N") << "FileNew" << "action" << "";
    QTest::newRow("open") << "&File" << "&Open..." << key("Ctrl+O") << "FileOpen" << "action" << "";
    QTest::newRow("save") << "&File" << "&Save..." << key("Ctrl+S") << "FileSave" << "action" << "";
    QTest::newRow("save as") << "&File" << "Save &As..." << none << noIcon << "" << "";
    QTest::newRow("save all") << "&File" << "Save All..." << none << "FileSaveAll" << "action" << "";
    QTest::newRow("preference") << "&File" << "Preference..." << none << noIcon << "" << "";
    QTest::newRow("print") << "&File" << "&Print..." << key("Ctrl+P") << "FilePrint" << "action" << "";
    QTest::newRow("migrate") << "&File" << "&Migrate from old Tolvane..." << none << noIcon << "" << "";
    QTest::newRow("quit") << "&File" << "&Quit" << key("Ctrl+Q") << noIcon << "" << "";

    // shortcuts() is compared as an ordered list, so Backspace must come before Delete.
    QTest::newRow("delete") << "&Edit" << "&Delete"
                            << Keys{QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)} << noIcon << ""
                            << "";
    QTest::newRow("copy") << "&Edit" << "&Copy" << key("Ctrl+C") << noIcon << ""
                          << "Copy the current selected node to the clipboard";
    QTest::newRow("paste") << "&Edit" << "&Paste" << key("Ctrl+V") << noIcon << ""
                           << "Paste the clipboard's node into the current doc";

    QTest::newRow("setup paths") << "&Project Setting" << "Setup A&pplication Paths" << none << "SetupPath"
                                 << "action" << "";
    QTest::newRow("start node") << "&Project Setting" << "&Set Start Node" << none << "SetStartNode" << "action"
                                << "";
    // The switch actions and the three tool choices appear on the tool bar only, never in a menu.
    QTest::newRow("snap") << "" << "Snap to Nodes" << none << "snap" << "action" << "";
    QTest::newRow("move together") << "" << "Move the connected nodes together" << none << "movetogether"
                                   << "action" << "";
    QTest::newRow("selection") << "" << "Selection" << none << "PointerTool" << "button" << "";
    QTest::newRow("add connection") << "" << "Add Connection" << none << "Connector" << "button" << "";
    QTest::newRow("add text note") << "" << "Add Text Note" << none << "TextTool" << "button" << "";

    QTest::newRow("add breakpoint") << "&Run" << "Add Breakpoint" << key("F9") << "AddBreakpoint" << "action"
                                    << "";
    QTest::newRow("remove breakpoint") << "&Run" << "Remove Breakpoint" << key("Shift+F9") << "RMBreakpoint"
                                       << "action" << "";
    QTest::newRow("remove all breakpoints") << "&Run" << "Remove All Breakpoint" << key("Ctrl+Shift+F9")
                                            << "RMAllBreakpoint" << "action" << "";
    QTest::newRow("run") << "&Run" << "Run" << key("Ctrl+F5") << "run" << "button" << "";
    QTest::newRow("run debug") << "&Run" << "Run Debug" << key("F5") << "runDebug" << "button" << "";
    QTest::newRow("pause") << "&Run" << "Pause" << key("Shift+F6") << "pause" << "button" << "";
    QTest::newRow("step") << "&Run" << "step" << key("F10") << "step" << "button" << "";
    QTest::newRow("continue") << "&Run" << "continue" << key("F6") << "continue" << "button" << "";
    QTest::newRow("stop") << "&Run" << "stop" << key("Shift+F5") << "stop" << "button" << "";

    QTest::newRow("enlarge") << "&View" << "&Enlarge canvas"
                             << Keys{QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Period)} << noIcon << "" << "";
    QTest::newRow("shrink") << "&View" << "Shr&ink canvas" << Keys{QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Comma)}
                            << noIcon << "" << "";
    QTest::newRow("zoom out") << "&View" << "ZoomOut" << Keys{QKeySequence(Qt::CTRL | Qt::Key_Comma)} << "ZoomOut"
                              << "action" << "";
    QTest::newRow("zoom in") << "&View" << "ZoomIn" << Keys{QKeySequence(Qt::CTRL | Qt::Key_Period)} << "ZoomIn"
                             << "action" << "";
    QTest::newRow("online update") << "" << "Online Update" << none << "searchmorenodes" << "action" << "";

    // These status tips end in "window" or "windows", which enabledStates uses to leave them out.
    QTest::newRow("close") << "&Windows" << "Cl&ose" << key("Ctrl+F4") << noIcon << ""
                           << "Close the active window";
    QTest::newRow("close all") << "&Windows" << "Close &All" << none << noIcon << "" << "Close all the windows";
    QTest::newRow("tile") << "&Windows" << "&Tile" << none << noIcon << "" << "Tile the windows";
    QTest::newRow("cascade") << "&Windows" << "&Cascade" << none << noIcon << "" << "Cascade the windows";

    QTest::newRow("about") << "&Help" << "&About" << key("F2") << noIcon << "" << "";
    QTest::newRow("online help") << "&Help" << "&Online Help" << key("F1") << noIcon << "" << "";
}

void TestMenus::actions()
{
    QFETCH(QString, menu);
    QFETCH(QString, text);
    QFETCH(QList<QKeySequence>, shortcuts);
    QFETCH(QString, icon);
    QFETCH(QString, place);
    QFETCH(QString, statusTip);

    m_window = new UIMainWindow;
    QAction* action = findAction(m_window, text);
    QVERIFY(action);
    // The action must be a direct child of the window; enabledStates searches direct children only
    // and would miss it otherwise.
    QCOMPARE(action->parent(), m_window.data());
    QCOMPARE(action->shortcuts(), shortcuts);
    QCOMPARE(action->statusTip(), statusTip);
    // An expected icon is the resource image of that base name; the size is compared first so a
    // wrong-sized icon gives a clearer failure than the pixel comparison.
    if (icon.isEmpty()) {
        QVERIFY(action->icon().isNull());
    } else {
        const QImage expected(QStringLiteral(":/Tolvane/pixmaps/%1.png").arg(icon));
        QVERIFY2(!expected.isNull(), qPrintable(icon));
        const QImage shown = iconImage(action->icon());
        QCOMPARE(shown.size(), expected.size());
        QCOMPARE(shown, expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    QCOMPARE(menusHolding(m_window, action), menu.isEmpty() ? QStringList() : QStringList(menu));

    QToolBar* toolBar = toolBarOf(m_window);
    QVERIFY(toolBar);
    QString shownAs;
    // The action itself in the tool bar's list means it was added as an action; otherwise a tool
    // button inside the tool bar must carry it, and finding neither leaves shownAs empty.
    if (toolBar->actions().contains(action))
        shownAs = QStringLiteral("action");
    else if (QToolButton* button = buttonOf(m_window, action); button && toolBar->isAncestorOf(button))
        shownAs = QStringLiteral("button");
    QCOMPARE(shownAs, place);
}

void TestMenus::toolBarOrder()
{
    m_window = new UIMainWindow;
    QToolBar* toolBar = toolBarOf(m_window);
    QVERIFY(toolBar);
    // The title the user sees differs from the object name toolBarOf looks up.
    QCOMPARE(toolBar->windowTitle(), QStringLiteral("Regular Toolbar"));
    QCOMPARE(toolBar->iconSize(), QSize(16, 16));
    QCOMPARE(m_window->toolBarArea(toolBar), Qt::TopToolBarArea);
    const QStringList expected = {
        "&New", "&Open...", "&Save...", "Save All...", "&Print...", separator,
        "Setup A&pplication Paths", "&Set Start Node", separator,
        "Snap to Nodes", "Move the connected nodes together", separator,
        "Selection", "Add Connection", "Add Text Note", separator,
        "Add Breakpoint", "Remove Breakpoint", "Remove All Breakpoint", separator,
        "Run", "Run Debug", "Pause", "step", "continue", "stop", separator,
        "ZoomOut", zoomBox, "ZoomIn", separator,
        "Online Update"};
    QCOMPARE(toolBarEntries(toolBar), expected);
}

// The keys are sent to the window as a user types them: the text of the
// zoom box follows the flow's new factor.
void TestMenus::zoomShortcuts()
{
    // The path returned is opened as a project, so each test works on its own copy.
    const QString file = exampleCopy();
    QVERIFY(shownWindow());
    UIMDIWindow* project = m_window->open(file);
    QVERIFY(project);
    QComboBox* combo = zoomBoxOf(m_window);
    QVERIFY(combo);
    QCOMPARE(combo->currentText(), QStringLiteral("100%"));

    QTest::keyClick(m_window, Qt::Key_Period, Qt::ControlModifier);
    QCOMPARE(combo->currentText(), QStringLiteral("125%"));
    QCOMPARE(project->zoomFactor(), 1.25);
    QTest::keyClick(m_window, Qt::Key_Comma, Qt::ControlModifier);
    QCOMPARE(combo->currentText(), QStringLiteral("100%"));
    QCOMPARE(project->zoomFactor(), 1.0);
}

void TestMenus::canvasShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("shift ctrl period") << int(Qt::Key_Period) << "&Enlarge canvas";
    QTest::newRow("shift ctrl comma") << int(Qt::Key_Comma) << "Shr&ink canvas";
}

// The canvas only grows: shrinking forwards to the same growth.
void TestMenus::canvasShortcuts()
{
    // Both keys are pressed with Ctrl and Shift; each must trigger its own action once and grow
    // the scene by a third in both directions, e.g. 1200 by 900 becomes 1600 by 1200.
    QFETCH(int, key);
    QFETCH(QString, action);
    const QString file = exampleCopy();
    QVERIFY(shownWindow());
    UIMDIWindow* project = m_window->open(file);
    UIFlowchartView* view = viewOf(project);
    QVERIFY(view);
    // The spy proves the key went through the menu action rather than straight to the view.
    QSignalSpy triggered(findAction(m_window, action), &QAction::triggered);
    const QRectF before = view->sceneRect();

    QTest::keyClick(m_window, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(triggered.size(), 1);
    // QCOMPARE on doubles is fuzzy, so the 4/3 product need not match to the last bit.
    QCOMPARE(view->sceneRect().width(), before.width() * 4 / 3);
    QCOMPARE(view->sceneRect().height(), before.height() * 4 / 3);
}

void TestMenus::zoomBoxRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("alreadyCurrent");
    QTest::addColumn<double>("factor"); // -1 fit window, -2 fit width
    // Rows 0 to 11 hold these factors in order; the last row, "Actual size", gives 1.0 just as the
    // 100% row does.
    const double factors[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 4.0, 8.0, -1.0, -2.0, 1.0};
    const char* texts[] = {"25%", "50%", "75%", "100%", "125%", "150%", "200%", "400%", "800%",
                           "Fit window", "Fit Width", "Actual size"};
    for (int row = 0; row < 12; ++row)
        QTest::newRow(texts[row]) << row << false << factors[row];
    // Right after start-up "25%" is current while the text shows 100%.
    QTest::newRow("25% while current") << 0 << true << 0.25;
}

// Each row must apply its factor when picked, except when it is already current: then picking it
// again changes nothing.
void TestMenus::zoomBoxRows()
{
    QFETCH(int, row);
    QFETCH(bool, alreadyCurrent);
    QFETCH(double, factor);
    const QString file = exampleCopy();
    QVERIFY(shownWindow());
    UIMDIWindow* project = m_window->open(file);
    UIFlowchartView* view = viewOf(project);
    QVERIFY(view);
    QComboBox* combo = zoomBoxOf(m_window);
    QCOMPARE(combo->itemData(row).toDouble(), factor);

    // The flow shows another factor than any row gives.
    if (!alreadyCurrent) {
        // Blocked so moving to a neighbouring row does not zoom; row 1 moves to 2 and every other
        // row to 1, so the row under test is never current beforehand.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(row == 1 ? 2 : 1);
    }
    QCOMPARE(combo->currentIndex() == row, alreadyCurrent);
    // With the view at 3x, every factor a row gives differs from what the flow shows, so the
    // comparison proves the pick took effect.
    view->setTransform(QTransform::fromScale(3.0, 3.0));
    // QComboBox emits no index change when the index is already current, which is why the
    // already-current row keeps 3.0.
    combo->setCurrentIndex(row);
    if (alreadyCurrent) {
        QCOMPARE(project->zoomFactor(), 3.0);
        return;
    }

    const QSizeF size = view->sceneRect().size();
    // The fit factor divides the viewport by the scene size plus 20, truncated to an integer: a
    // viewport 800 wide and a scene 1180.5 wide give 800 / 1200, about 0.667.
    const double width = view->viewport()->width() / double(int(size.width() + 20));
    const double height = view->viewport()->height() / double(int(size.height() + 20));
    // Fit window takes the smaller of the width and height ratios, so the whole scene fits; fit
    // width takes the width ratio alone.
    const double expected = factor == -1.0 ? std::min(width, height) : factor == -2.0 ? width : factor;
    QCOMPARE(project->zoomFactor(), expected);
}

void TestMenus::zoomBoxTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("current");
    QTest::addColumn<double>("factor");
    // An unknown text becomes a new last row without a factor: the flow
    // shows its actual size.
    QTest::newRow("unknown text") << "33 percent" << 13 << 12 << 1.0;
    // Typing a row's text selects that row, index 5 for 150%, without adding a row, so the count
    // stays 12.
    QTest::newRow("a row's text") << "150%" << 12 << 5 << 1.5;
}

void TestMenus::zoomBoxTyped()
{
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(int, current);
    QFETCH(double, factor);
    const QString file = exampleCopy();
    QVERIFY(shownWindow());
    UIMDIWindow* project = m_window->open(file);
    UIFlowchartView* view = viewOf(project);
    QVERIFY(view);
    QComboBox* combo = zoomBoxOf(m_window);
    // Starting at 3x means both 1.0 and 1.5 show a change.
    view->setTransform(QTransform::fromScale(3.0, 3.0));

    // Cleared first so the typed text does not append to the shown "100%".
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), typed);
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(combo->count(), count);
    QCOMPARE(combo->currentIndex(), current);
    QCOMPARE(project->zoomFactor(), factor);
}

// Only the run tools change with a run; every other command stays enabled.
void TestMenus::enabledStates()
{
    // The script writes "started" and then sleeps, so the run stays alive long enough to read the
    // enabled states during it.
    const QString file = exampleCopy(QStringLiteral("echo started; exec sleep 30"));
    QVERIFY(!file.isEmpty());
    QVERIFY(shownWindow());
    UIMDIWindow* project = m_window->open(file);
    QVERIFY(project);

    // Collects actions that are disabled, plus those whose tool bar button disagrees with the
    // action's state; menu title actions and separators are left out.
    const auto disabled = [this] {
        QList<QAction*> actions;
        const QList<QAction*> all = m_window->findChildren<QAction*>(Qt::FindDirectChildrenOnly);
        QToolBar* toolBar = toolBarOf(m_window);
        for (QAction* action : all) {
            // The Windows menu's own entries follow the window list.
            if (action->menu() || action->isSeparator() || action->statusTip().endsWith(QLatin1String("windows"))
                || action->statusTip().endsWith(QLatin1String("window")))
                continue;
            if (!action->isEnabled())
                actions << action;
            QToolButton* button = buttonOf(m_window, action);
            if (button && toolBar->isAncestorOf(button) && button->isEnabled() != action->isEnabled())
                actions << action;
        }
        return actionTexts(actions);
    };
    // At rest only the tools of a run in progress are off.
    QCOMPARE(disabled(), QStringList({"Pause", "continue", "step", "stop"}));

    findAction(m_window, QStringLiteral("Run"))->trigger();
    QVERIFY(project->isRunning());
    QCOMPARE(disabled(), QStringList({"Run", "Run Debug"}));
    // The log lies in a logs folder beside the flow file; waiting for "started" makes sure the
    // process really runs before it is stopped.
    const QString log = QFileInfo(file).path() + QStringLiteral("/logs/Hello.log");
    QVERIFY(QTest::qWaitFor(
        [&log] {
            QFile f(log);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("started");
        },
        20000));

    // stop is expected to bring up a modal box, so its answer is queued first.
    m_driver->clickButton(QStringLiteral("&Kill"));
    findAction(m_window, QStringLiteral("stop"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!project->isRunning(), 20000);
    // Retried because the states change only once the run has ended, which happens after stop
    // returns.
    QTRY_COMPARE(disabled(), QStringList({"Pause", "continue", "step", "stop"}));
}

// A missing key leaves the switch on; any stored number other than 0 turns it on, as 1 and 5 do,
// while 0 and text that is not a number turn it off.
void TestMenus::switchesFromTheSettings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored"); // none: the key is missing
    QTest::addColumn<bool>("checked");
    const struct {
        const char* text;
        const char* key;
    } switches[] = {{"Snap to Nodes", "SnapToNode"}, {"Move the connected nodes together", "MoveTogether"}};
    for (const auto& s : switches) {
        QTest::addRow("%s missing", s.key) << s.text << s.key << QString() << true;
        QTest::addRow("%s 0", s.key) << s.text << s.key << "0" << false;
        QTest::addRow("%s 1", s.key) << s.text << s.key << "1" << true;
        QTest::addRow("%s 5", s.key) << s.text << s.key << "5" << true;
        QTest::addRow("%s no number", s.key) << s.text << s.key << "yes" << false;
    }
}

void TestMenus::switchesFromTheSettings()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(bool, checked);
    // The scratch folder is named after the data row, so each row reads its own file; the
    // missing-key row writes no file at all.
    const QString file = TestEnvironment::current()->makeScratchDirectory(QString::fromLatin1(QTest::currentDataTag()))
        + QStringLiteral("/settings.ini");
    if (!stored.isNull()) {
        // The block ends the QSettings object, which writes the file before the settings singleton
        // reads it.
        QSettings written(file, QSettings::IniFormat);
        written.setValue(key, stored);
    }
    UIGlobalSetting::instance().read(file);

    m_window = new UIMainWindow;
    QAction* action = findAction(m_window, text);
    QVERIFY(action);
    QVERIFY(action->isCheckable());
    QCOMPARE(action->isChecked(), checked);
}

void TestMenus::switchStoredAtOnce_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("snap") << "Snap to Nodes" << "SnapToNode";
    QTest::newRow("move together") << "Move the connected nodes together" << "MoveTogether";
}

// The store holds the change at once; its file waits for the next write.
void TestMenus::switchStoredAtOnce()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    const QString file = TestEnvironment::current()->makeScratchDirectory(QString::fromLatin1(QTest::currentDataTag()))
        + QStringLiteral("/settings.ini");
    // The scratch file does not exist yet, so both switches start from their default of on.
    UIGlobalSetting::instance().read(file);
    m_window = new UIMainWindow;
    QAction* action = findAction(m_window, text);
    QVERIFY(action && action->isChecked());

    action->trigger();
    QVERIFY(!action->isChecked());
    // The default passed is the opposite of the expected value, so the result proves the stored
    // value rather than the default.
    QCOMPARE(UIGlobalSetting::instance().get(key, true), false);
    // The change reached the store, but the file stays absent until write() is called.
    QVERIFY(!QFileInfo::exists(file));
    action->trigger();
    QCOMPARE(UIGlobalSetting::instance().get(key, false), true);

    // A third trigger turns the switch off again, so write() must store it as "0".
    action->trigger();
    QVERIFY(UIGlobalSetting::instance().write());
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(key).toString(), QStringLiteral("0"));
}

// With no project window every command that acts on one does nothing: no
// box, no crash.
void TestMenus::forwardsWithoutAWindow()
{
    m_window = new UIMainWindow;
    // Closing may finish later, so the emptiness of the window list is retried before the test
    // goes on.
    m_window->findChild<QMdiArea*>()->closeAllSubWindows();
    QTRY_VERIFY(m_window->findChild<QMdiArea*>()->subWindowList().isEmpty());
    QVERIFY(!m_window->activeMDIWindow());

    const char* forwarded[] = {"&Save...", "Save &As...", "Save All...", "&Print...", "&Delete", "&Copy", "&Paste",
                               "&Set Start Node", "Add Breakpoint", "Remove Breakpoint", "Remove All Breakpoint",
                               "&Enlarge canvas", "Shr&ink canvas", "ZoomOut", "ZoomIn", "Run", "Run Debug",
                               "Pause", "step", "continue", "stop"};
    for (const char* text : forwarded) {
        QAction* action = findAction(m_window, QString::fromLatin1(text));
        QVERIFY2(action, text);
        // A disabled action emits nothing when triggered, so each one is enabled first to reach
        // its slot.
        action->setEnabled(true);
        action->trigger();
    }
    QComboBox* combo = zoomBoxOf(m_window);
    // Row 5 is the 150% row; the text must still read 150% at the end, showing the pick was kept
    // even though no flow took it.
    combo->setCurrentIndex(5);
    m_window->clear();
    m_window->mirror();
    m_window->moveL();
    m_window->moveR();
    m_window->moveU();
    m_window->moveD();
    m_window->onEnvVarEdit();
    QString node = QStringLiteral("General/Run Command");
    m_window->onAddNode(node);
    // Lets queued work run before the test checks that no window opened and no box came up.
    QCoreApplication::processEvents();

    QVERIFY(m_window->findChild<QMdiArea*>()->subWindowList().isEmpty());
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    QCOMPARE(combo->currentText(), QStringLiteral("150%"));
}

void TestMenus::help_data()
{
    // The fixture adds the pagePresent, desktopLauncher and opens columns and their rows.
    HelpPageFixture::addRows();
}

// The page opens with the desktop's own program; when it can not be opened,
// a box says so and names the file.
void TestMenus::help()
{
    QFETCH(bool, pagePresent);
    QFETCH(bool, desktopLauncher);
    QFETCH(bool, opens);
    const HelpPageFixture help(pagePresent, desktopLauncher);
    QVERIFY(help.isReady());

    m_window = new UIMainWindow;
    // The box is modal and would block the trigger, so its OK click is queued first.
    if (!opens)
        m_driver->clickButton(QStringLiteral("OK"));
    findAction(m_window, QStringLiteral("&Online Help"))->trigger();
    // On success exactly one URL is handed over: the page as a local file URL; on failure none is.
    QCOMPARE(help.opened(), opens ? QList<QUrl>{QUrl::fromLocalFile(help.page())} : QList<QUrl>());
    // The driver records each box as its title and text with " / " between them.
    QCOMPARE(m_driver->seenDialogs(),
             opens ? QStringList()
                   : QStringList(QStringLiteral("Online Help / The help file %1 can not be opened.").arg(help.page())));
}

void TestMenus::aboutBox()
{
    m_window = new UIMainWindow;
    // Guarded so a box deleted after closing leaves a null pointer rather than a dangling one.
    QPointer<QWidget> parent;
    m_driver->onNextModal([&parent](QWidget* box) {
        parent = box->parentWidget();
        box->close();
    });
    findAction(m_window, QStringLiteral("&About"))->trigger();
    QCOMPARE(m_driver->seenDialogs(), QStringList(QStringLiteral("Tolvane / \nTolvane 3.0.246")));
    QCOMPARE(parent.data(), static_cast<QWidget*>(m_window.data()));
}

// No online-update program is shipped: the warning comes at once, and the
// command can be given again.
void TestMenus::onlineUpdateWarnsAtOnce()
{
    m_window = new UIMainWindow;
    QAction* update = findAction(m_window, QStringLiteral("Online Update"));
    // Each round queues an OK click and then triggers; since no handler is left afterwards, both
    // warnings came up during their triggers.
    for (int i = 0; i < 2; ++i) {
        m_driver->clickButton(QStringLiteral("OK"));
        update->trigger();
    }
    QCOMPARE(m_driver->pendingHandlers(), 0);
    const QString warning = QStringLiteral("Onile Update / Can't start online update application");
    QCOMPARE(m_driver->seenDialogs(), QStringList({warning, warning}));
}

void TestMenus::setupPathOpensTheCommandPaths()
{
    m_window = new UIMainWindow;
    bool checked = false;
    // checked stays false if no modal came up, so the one QVERIFY covers both the box appearing
    // and its type, name, parent, modality and empty selection.
    m_driver->onNextModal([this, &checked](QWidget* dialog) {
        auto* view = qobject_cast<UICommandPathView*>(dialog);
        checked = view && view->objectName() == QLatin1String("commandPathView") && view->parentWidget() == m_window
            && view->isModal() && view->tree()->selectedItems().isEmpty();
        view->reject();
    });
    findAction(m_window, QStringLiteral("Setup A&pplication Paths"))->trigger();
    QCOMPARE(m_driver->pendingHandlers(), 0);
    QVERIFY(checked);
}

// Whatever the dialog's answer, every node of every open flow takes the node
// size of the settings at once.
void TestMenus::preferenceResizesEveryNode()
{
    const QString first = exampleCopy();
    const QString second = exampleCopy();
    m_window = new UIMainWindow;
    UIMDIWindow* projects[] = {m_window->open(first), m_window->open(second)};
    bool shown = false;
    // The node size is changed while the dialog is open and the dialog is then rejected, so the
    // resize cannot depend on accepting.
    m_driver->onNextModal([&shown](QWidget* dialog) {
        shown = qobject_cast<UIPreference*>(dialog) != nullptr;
        UIGlobalSetting::instance().set(QStringLiteral("NodeWidth"), 200);
        UIGlobalSetting::instance().set(QStringLiteral("NodeHeight"), 60);
        qobject_cast<QDialog*>(dialog)->reject();
    });
    findAction(m_window, QStringLiteral("Preference..."))->trigger();
    QVERIFY(shown);
    for (UIMDIWindow* project : projects) {
        UIFlowchartView* view = viewOf(project);
        QVERIFY(view);
        const QList<UINodeWidget*> nodes = view->nodeItems();
        QVERIFY(!nodes.isEmpty());
        // Every node of both flows must take the new 200 by 60 size.
        for (UINodeWidget* node : nodes)
            QCOMPARE(node->nodeSceneRect().size(), QSizeF(200, 60));
    }
}

void TestMenus::migrateOpensTheWizard()
{
    m_window = new UIMainWindow;
    bool wizard = false;
    m_driver->onNextModal([&wizard](QWidget* dialog) {
        wizard = dynamic_cast<UIMigrationWizard*>(dialog) != nullptr;
        qobject_cast<QDialog*>(dialog)->reject();
    });
    findAction(m_window, QStringLiteral("&Migrate from old Tolvane..."))->trigger();
    QCOMPARE(m_driver->pendingHandlers(), 0);
    QVERIFY(wizard);
}

// A node type chosen in the toolbox lands in the active flow only.
void TestMenus::toolBoxAddsToTheActiveFlow()
{
    // The loaded plugin's index is what the toolbox passes when a node type is chosen.
    const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(Fixtures::shellConfig("Shell", "exit 0"));
    QVERIFY(plugin);
    QString index = QString::fromStdString(plugin->pluginIndex());
    const QString first = exampleCopy();
    const QString second = exampleCopy();
    QVERIFY(shownWindow());
    UIFlowchartView* background = viewOf(m_window->open(first));
    // The flow opened last is the active one; the first stays in the background.
    UIFlowchartView* active = viewOf(m_window->open(second));
    QVERIFY(background && active);
    const qsizetype backgroundNodes = background->nodeItems().size();
    const qsizetype activeNodes = active->nodeItems().size();

    // Emitting the toolbox's signal directly stands for the user's choice.
    emit m_window->findChild<UISearchableToolBox*>()->addNode(index);
    QCOMPARE(active->nodeItems().size(), activeNodes + 1);
    QCOMPARE(background->nodeItems().size(), backgroundNodes);
}

int main(int argc, char** argv)
{
    // The environment is set up before the application exists.
    TestEnvironment environment;
    QApplication app(argc, argv);
    // A fixed DPI keeps pixel sizes, such as the 16x16 icons, the same on every screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestMenus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menus.moc"
