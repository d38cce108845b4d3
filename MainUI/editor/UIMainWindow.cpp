/*
 * Builds the program's main window: a tool box of nodes beside an MDI area that holds one
 * UIMDIWindow per build file, with menus and a tool bar whose actions mostly forward to the active
 * project window. init() must keep its order. The MDI area and tool box exist before the actions
 * that connect to them, and the actions exist before the saved layout is restored and before the
 * first empty project window is made. The run buttons follow the active window's runner after each
 * run command and on each sub-window activation. A finished run stores its BUILDRESULT outcome for
 * buildResult(), and ends the process when m_autoQuit is set. Layouts, the last used directory and
 * the two editing switches persist in the settings store, and while minimized the title names the
 * single project window.
 */
#include "UIMainWindow.h"

#include "EditorMessages.h"
#include "MiniSplitter.h"
#include "UIFlowViewManager.h"
#include "UIIconMap.h"
#include "UICommandPathView.h"
#include "UIMDIWindow.h"
#include "UIMigrationWizard.h"
#include "UIMultiFlowchartView.h"
#include "UIPreference.h"
#include "UISearchableToolBox.h"

#include "UIGlobalSetting.h"

#include "AppPaths.h"
#include "Bramble.h"
#include "BuiltinLibrary.h"
#include "KLog.h"
#include "KStandardStream.h"
#include "KVariableManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSettings>
#include <QSplashScreen>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <string>

namespace {

const char organisation[] = "Varnholt";
// Only read: a last directory stored under this older name tells migrateOnce() that an older
// installation exists.
const char olderOrganisation[] = "Quenmar";
const char application[] = "Tolvane";

const char splitterSizesKey[] = "MainSplitterSizes";
const char layoutKey[] = "MainwindowLayout";
// Settings hold the migration flag under exactly this text; a different text would read as not
// migrated and offer the wizard again.
const char migratedKey[] = "Migarated";
// The project windows' save dialogs keep their last directory under the same key in the same
// store, so opening and saving share one directory.
const char lastUsedDirKey[] = "LastUsedDir";
// This key and the next are read and written through UIGlobalSetting, not through userSettings().
const char snapKey[] = "SnapToNode";
const char moveTogetherKey[] = "MoveTogether";

// Shown in the About box.
const char version[] = "3.0.246";

// The result of the last run that stopped, for UIMainWindow::buildResult().
bool lastRunSucceeded = false;

// Each call opens a new handle on the same store; values written through one handle are read by
// the next.
QSettings userSettings()
{
    return QSettings(QString::fromLatin1(organisation), QString::fromLatin1(application));
}

// QSplitter::restoreState takes a cut-off value halfway and collapses the
// panes; only a whole state with a size for every pane is restored.
bool splitterStateFits(const QByteArray& state, int panes)
{
    // Reads the fields in the order QSplitter::saveState writes them. An empty array, as on a
    // first start, fails on the first read and leaves the status non-Ok, so the result is false. A
    // state with sizes for two panes fits a splitter of count 2, and one with three sizes does
    // not.
    QDataStream stream(state);
    qint32 marker = 0;
    qint32 version = 0;
    QList<int> sizes;
    bool childrenCollapsible = false;
    qint32 handleWidth = 0;
    bool opaqueResize = false;
    qint32 orientation = 0;
    stream >> marker >> version >> sizes >> childrenCollapsible >> handleWidth >> opaqueResize >> orientation;
    return stream.status() == QDataStream::Ok && sizes.size() == panes;
}

} // namespace

UIMainWindow::UIMainWindow(QSplashScreen* splash)
    : QMainWindow(nullptr)
    , m_splash(splash)
{
    // Once closeEvent accepts, Qt deletes this window, so the run result is kept outside it.
    setAttribute(Qt::WA_DeleteOnClose);
    // A new main window starts with no successful run; a result from a window made earlier in the
    // process does not carry over.
    lastRunSucceeded = false;
    init();
}

// The built-in library stays loaded: the registry holds pointers into it.
UIMainWindow::~UIMainWindow()
{
    // The MDI area outlives this part of the window and reports its last
    // sub-windows going.
    disconnect(m_mdiArea, nullptr, this, nullptr);
}

void UIMainWindow::init()
{
    m_splitter = new MiniSplitter(this);
    m_splitter->setObjectName(QStringLiteral("Nodes Box"));
    m_splitter->setOrientation(Qt::Horizontal);
    m_toolBox = new UISearchableToolBox(this);
    // Made without a parent; adding it to the splitter gives it one.
    m_mdiArea = new QMdiArea;
    m_splitter->addWidget(m_toolBox);
    m_splitter->addWidget(m_mdiArea);

    QSettings settings = userSettings();
    const QByteArray splitterState = settings.value(QLatin1String(splitterSizesKey)).toByteArray();
    // Restored before the splitter becomes the central widget; a state that does not fit keeps
    // Qt's default sizes.
    if (splitterStateFits(splitterState, m_splitter->count()))
        m_splitter->restoreState(splitterState);
    setCentralWidget(m_splitter);

    // Three slots follow each activation: the draw buttons take the new window's mode, the run
    // buttons its runner's state, and a minimized title its name.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &UIMainWindow::onMDIWindowActivate);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &UIMainWindow::updateRunTools);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, &UIMainWindow::nameFrontWindowWhileMinimized);
    // This also follows this window's own title; the guard in nameFrontWindowWhileMinimized()
    // keeps the title it sets from looping back here.
    connect(this, &QWidget::windowTitleChanged, this, &UIMainWindow::nameFrontWindowWhileMinimized);
    connect(m_toolBox, &UISearchableToolBox::addNode, this, &UIMainWindow::onAddNode);

    loadBuiltins();
    // createActions() needs m_mdiArea, because the Windows menu connects its actions to it.
    createActions();
    initToolBox();
    // The saved layout places the tool bar by its object name, so it is restored only after
    // createActions() has made it.
    restoreState(settings.value(QLatin1String(layoutKey)).toByteArray(), 0);
    m_flowViewManager = new UIFlowViewManager(this);

    // Set before newDoc(), which numbers the first window 1.
    m_untitledCount = 1;
    // Closed, not finished: finishing waits for this window to be shown,
    // which happens only after the set-up. The wizard must not sit under it.
    if (m_splash)
        m_splash->close();
    // The wizard runs before any project window exists. newDoc() comes last, once the run actions
    // it updates are in place.
    migrateOnce();
    newDoc();
}

void UIMainWindow::loadBuiltins()
{
    const std::string path = GetApplicationDirectory() + "/libHollyfet.so";
    KLog(KLogProgress, "Loading buildin funcitons(%s) ...", path.c_str());
    // A failure is logged with its reason where it happens.
    m_builtInLibrary = loadBuiltinLibrary(nullptr);
}

void UIMainWindow::showProgress(const QString& message)
{
    // Does nothing when the window was made without a splash screen.
    if (m_splash)
        m_splash->showMessage(message, Qt::AlignBottom | Qt::AlignHCenter, Qt::black);
}

QAction* UIMainWindow::makeAction(const QString& text, const QString& shortcut, const QString& iconName)
{
    // The text is parsed into a key sequence; an empty text gives an empty sequence and so no
    // shortcut.
    return makeAction(text, QKeySequence(shortcut), iconName);
}

QAction* UIMainWindow::makeAction(const QString& text, const QKeySequence& shortcut, const QString& iconName)
{
    // Owned by this window, so every action lives as long as it does; menus and the tool bar only
    // show it.
    auto* action = new QAction(text, this);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (!iconName.isEmpty())
        action->setIcon(QIcon(UIIconMap::instance()->pixmap(iconName)));
    return action;
}

QAction* UIMainWindow::makeSwitch(const QString& text, const QString& iconName, const QString& key)
{
    QAction* action = makeAction(text, QString(), iconName);
    action->setCheckable(true);
    // A switch whose key was never stored starts checked.
    action->setChecked(UIGlobalSetting::instance().get(key, true));
    return action;
}

QToolButton* UIMainWindow::addToolButton(QAction* action)
{
    // The button follows its action's text, icon, enabled and checked state.
    auto* button = new QToolButton(this);
    button->setDefaultAction(action);
    m_toolBar->addWidget(button);
    return button;
}

// Menus and tool bar are filled group by group in their order on screen.
void UIMainWindow::createActions()
{
    showProgress(tr("initializing menu bars......"));

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("Main toolbar"));
    m_toolBar->setWindowTitle(tr("Regular Toolbar"));
    m_toolBar->setIconSize(QSize(16, 16));
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    createFileMenu();
    createEditMenu();
    createSettingTools();
    createDrawTools();
    createRunTools();
    createZoomTools();
    createWindowsMenu();
    menuBar()->addSeparator();
    createHelpMenu();

    // No project window exists yet, so this only checks the Selection button.
    setDrawTool(0);
}

void UIMainWindow::createFileMenu()
{
    QMenu* fileMenu = menuBar()->addMenu(tr("&File"));
    QAction* newAction = makeAction(tr("&New"), QStringLiteral("Ctrl+N"), QStringLiteral("FileNew"));
    QAction* openAction = makeAction(tr("&Open..."), QStringLiteral("Ctrl+O"), QStringLiteral("FileOpen"));
    QAction* saveAction = makeAction(tr("&Save..."), QStringLiteral("Ctrl+S"), QStringLiteral("FileSave"));
    QAction* saveAsAction = makeAction(tr("Save &As..."));
    QAction* saveAllAction = makeAction(tr("Save All..."), QString(), QStringLiteral("FileSaveAll"));
    QAction* preferenceAction = makeAction(tr("Preference..."));
    QAction* printAction = makeAction(tr("&Print..."), QStringLiteral("Ctrl+P"), QStringLiteral("FilePrint"));
    QAction* migrateAction = makeAction(tr("&Migrate from old Tolvane..."));
    QAction* quitAction = makeAction(tr("&Quit"), QStringLiteral("Ctrl+Q"));
    connect(newAction, &QAction::triggered, this, &UIMainWindow::newDoc);
    connect(openAction, &QAction::triggered, this, &UIMainWindow::load);
    connect(saveAction, &QAction::triggered, this, &UIMainWindow::save);
    connect(saveAsAction, &QAction::triggered, this, &UIMainWindow::saveAs);
    connect(saveAllAction, &QAction::triggered, this, &UIMainWindow::saveAll);
    connect(preferenceAction, &QAction::triggered, this, &UIMainWindow::onPreference);
    connect(printAction, &QAction::triggered, this, &UIMainWindow::print);
    connect(migrateAction, &QAction::triggered, this, &UIMainWindow::migrate);
    // Closes every top-level window through its own closeEvent, so a window that refuses keeps the
    // program running.
    connect(quitAction, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    // Save As, Preference, Migrate and Quit are menu-only; the tool bar gets the others listed
    // below.
    fileMenu->addActions({newAction, openAction, saveAction, saveAsAction, saveAllAction});
    fileMenu->addSeparator();
    fileMenu->addAction(preferenceAction);
    fileMenu->addSeparator();
    fileMenu->addAction(printAction);
    fileMenu->addSeparator();
    fileMenu->addActions({migrateAction, quitAction});
    m_toolBar->addActions({newAction, openAction, saveAction, saveAllAction, printAction});
    m_toolBar->addSeparator();
}

void UIMainWindow::createEditMenu()
{
    QMenu* editMenu = menuBar()->addMenu(tr("&Edit"));
    QAction* deleteAction = makeAction(tr("&Delete"));
    // Both keys delete; setShortcuts replaces the single shortcut makeAction could set.
    deleteAction->setShortcuts({QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_Delete)});
    QAction* copyAction = makeAction(tr("&Copy"), QStringLiteral("Ctrl+C"));
    copyAction->setStatusTip(tr("Copy the current selected node to the clipboard"));
    QAction* pasteAction = makeAction(tr("&Paste"), QStringLiteral("Ctrl+V"));
    pasteAction->setStatusTip(tr("Paste the clipboard's node into the current doc"));
    connect(deleteAction, &QAction::triggered, this, &UIMainWindow::onDelete);
    connect(copyAction, &QAction::triggered, this, &UIMainWindow::copy);
    connect(pasteAction, &QAction::triggered, this, &UIMainWindow::paste);
    editMenu->addActions({deleteAction, copyAction, pasteAction});
}

void UIMainWindow::createSettingTools()
{
    QMenu* settingMenu = menuBar()->addMenu(tr("&Project Setting"));
    QAction* setupPathAction = makeAction(tr("Setup A&pplication Paths"), QString(), QStringLiteral("SetupPath"));
    QAction* startNodeAction = makeAction(tr("&Set Start Node"), QString(), QStringLiteral("SetStartNode"));
    // Checkable switches whose start state comes from the stored setting; their slots store each
    // new state.
    QAction* snapAction = makeSwitch(tr("Snap to Nodes"), QStringLiteral("snap"), QLatin1String(snapKey));
    QAction* moveTogetherAction = makeSwitch(tr("Move the connected nodes together"), QStringLiteral("movetogether"),
                                             QLatin1String(moveTogetherKey));
    connect(setupPathAction, &QAction::triggered, this, &UIMainWindow::setupPath);
    connect(startNodeAction, &QAction::triggered, this, &UIMainWindow::setStartNode);
    connect(snapAction, &QAction::triggered, this, &UIMainWindow::onSnap);
    connect(moveTogetherAction, &QAction::triggered, this, &UIMainWindow::onMoveTogether);

    settingMenu->addActions({setupPathAction, startNodeAction});
    m_toolBar->addActions({setupPathAction, startNodeAction});
    m_toolBar->addSeparator();
    m_toolBar->addActions({snapAction, moveTogetherAction});
    m_toolBar->addSeparator();
}

void UIMainWindow::createDrawTools()
{
    // setDrawTool() and onDrawTool() cast each tool's index here to DRAWINGMODE, so this order
    // must follow the mode's values.
    const struct {
        const char* text;
        const char* icon;
    } tools[] = {
        {QT_TR_NOOP("Selection"), "PointerTool"},
        {QT_TR_NOOP("Add Connection"), "Connector"},
        {QT_TR_NOOP("Add Text Note"), "TextTool"},
    };
    for (const auto& tool : tools) {
        QAction* action = makeAction(tr(tool.text), QString(), QString::fromLatin1(tool.icon));
        // Checkable but in no action group: setDrawTool() and onDrawTool() uncheck the other tools
        // themselves.
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, &UIMainWindow::onDrawTool);
        addToolButton(action);
        m_drawToolActions.append(action);
    }
    m_toolBar->addSeparator();
}

void UIMainWindow::createRunTools()
{
    m_runMenu = menuBar()->addMenu(tr("&Run"));
    QAction* addBreakpointAction = makeAction(tr("Add Breakpoint"), QStringLiteral("F9"),
                                              QStringLiteral("AddBreakpoint"));
    QAction* removeBreakpointAction = makeAction(tr("Remove Breakpoint"), QStringLiteral("Shift+F9"),
                                                 QStringLiteral("RMBreakpoint"));
    QAction* removeAllBreakpointAction = makeAction(tr("Remove All Breakpoint"), QStringLiteral("CTRL+SHIFT+F9"),
                                                    QStringLiteral("RMAllBreakpoint"));
    connect(addBreakpointAction, &QAction::triggered, this, &UIMainWindow::addBreakpoint);
    connect(removeBreakpointAction, &QAction::triggered, this, &UIMainWindow::removeBreakpoint);
    connect(removeAllBreakpointAction, &QAction::triggered, this, &UIMainWindow::removeAllBreakpoint);

    // Kept as members because updateRunTools() enables and disables these six.
    m_runAction = makeAction(tr("Run"), QStringLiteral("CTRL+F5"), QStringLiteral("run"));
    m_runDebugAction = makeAction(tr("Run Debug"), QStringLiteral("F5"), QStringLiteral("runDebug"));
    m_pauseAction = makeAction(tr("Pause"), QStringLiteral("SHIFT+F6"), QStringLiteral("pause"));
    m_stepAction = makeAction(tr("step"), QStringLiteral("F10"), QStringLiteral("step"));
    m_continueAction = makeAction(tr("continue"), QStringLiteral("F6"), QStringLiteral("continue"));
    m_stopAction = makeAction(tr("stop"), QStringLiteral("SHIFT+F5"), QStringLiteral("stop"));

    connect(m_runAction, &QAction::triggered, this, &UIMainWindow::start);
    connect(m_runDebugAction, &QAction::triggered, this, &UIMainWindow::debugStart);
    connect(m_pauseAction, &QAction::triggered, this, &UIMainWindow::pause);
    connect(m_stepAction, &QAction::triggered, this, &UIMainWindow::step);
    connect(m_continueAction, &QAction::triggered, this, &UIMainWindow::go);
    connect(m_stopAction, &QAction::triggered, this, &UIMainWindow::stop);

    m_runMenu->addActions({addBreakpointAction, removeBreakpointAction, removeAllBreakpointAction});
    m_runMenu->addSeparator();
    m_runMenu->addActions({m_runAction, m_runDebugAction});
    m_runMenu->addSeparator();
    m_runMenu->addActions({m_pauseAction, m_stepAction, m_continueAction, m_stopAction});
    m_toolBar->addActions({addBreakpointAction, removeBreakpointAction, removeAllBreakpointAction});
    m_toolBar->addSeparator();
    // Each run action also gets a tool button, kept in m_runButtons.
    for (QAction* action : {m_runAction, m_runDebugAction, m_pauseAction, m_stepAction, m_continueAction,
                            m_stopAction})
        m_runButtons.append(addToolButton(action));
    m_toolBar->addSeparator();
}

// The dot and comma shortcuts are built from their keys: their texts
// ("CTRL+Period") name no key Qt knows.
void UIMainWindow::createZoomTools()
{
    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    QAction* enlargeAction = makeAction(tr("&Enlarge canvas"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Period));
    QAction* shrinkAction = makeAction(tr("Shr&ink canvas"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Comma));
    QAction* zoomOutAction = makeAction(tr("ZoomOut"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
                                        QStringLiteral("ZoomOut"));
    QAction* zoomInAction = makeAction(tr("ZoomIn"), QKeySequence(Qt::CTRL | Qt::Key_Period),
                                       QStringLiteral("ZoomIn"));
    QAction* updateAction = makeAction(tr("Online Update"), QString(), QStringLiteral("searchmorenodes"));
    connect(enlargeAction, &QAction::triggered, this, &UIMainWindow::enlarge);
    connect(shrinkAction, &QAction::triggered, this, &UIMainWindow::shrink);
    connect(zoomOutAction, &QAction::triggered, this, &UIMainWindow::zoomOut);
    connect(zoomInAction, &QAction::triggered, this, &UIMainWindow::zoomIn);
    connect(updateAction, &QAction::triggered, this, &UIMainWindow::onSkelder);
    viewMenu->addActions({enlargeAction, shrinkAction});
    viewMenu->addSeparator();
    viewMenu->addActions({zoomOutAction, zoomInAction});

    // Editable, so the text can show a factor no item holds: onUpdateToolBar() writes int(0.333 *
    // 100), which is 33%.
    m_zoomCombo = new QComboBox(this);
    m_zoomCombo->setEditable(true);
    // Fit window and Fit Width carry the negative factors -1 and -2, which reach
    // UIMDIWindow::zoom() unchanged. Actual size repeats 1.0.
    const struct {
        const char* text;
        double factor;
    } items[] = {
        {"25%", 0.25}, {"50%", 0.5},   {"75%", 0.75},  {"100%", 1.0},
        {"125%", 1.25}, {"150%", 1.5}, {"200%", 2.0},  {"400%", 4.0},
        {"800%", 8.0},  {QT_TR_NOOP("Fit window"), -1.0}, {QT_TR_NOOP("Fit Width"), -2.0},
        {QT_TR_NOOP("Actual size"), 1.0},
    };
    for (const auto& item : items)
        m_zoomCombo->addItem(tr(item.text), item.factor);
    // Set before the connection below, so neither filling the combo nor choosing its first index
    // zooms a window.
    m_zoomCombo->setCurrentIndex(0);
    m_zoomCombo->setEditText(QStringLiteral("100%"));
    connect(m_zoomCombo, &QComboBox::currentIndexChanged, this, &UIMainWindow::onZoomFactorChange);

    m_toolBar->addAction(zoomOutAction);
    m_toolBar->addWidget(m_zoomCombo);
    m_toolBar->addAction(zoomInAction);
    m_toolBar->addSeparator();
    m_toolBar->addAction(updateAction);
}

void UIMainWindow::createWindowsMenu()
{
    m_windowsMenu = menuBar()->addMenu(tr("&Windows"));
    // The menu is rebuilt each time it opens, so its list of windows is current.
    connect(m_windowsMenu, &QMenu::aboutToShow, this, &UIMainWindow::windowsMenuAboutToShow);

    m_closeAction = makeAction(tr("Cl&ose"), QStringLiteral("Ctrl+F4"));
    m_closeAction->setStatusTip(tr("Close the active window"));
    connect(m_closeAction, &QAction::triggered, m_mdiArea, &QMdiArea::closeActiveSubWindow);

    m_closeAllAction = makeAction(tr("Close &All"));
    m_closeAllAction->setStatusTip(tr("Close all the windows"));
    connect(m_closeAllAction, &QAction::triggered, m_mdiArea, &QMdiArea::closeAllSubWindows);

    m_tileAction = makeAction(tr("&Tile"));
    m_tileAction->setStatusTip(tr("Tile the windows"));
    connect(m_tileAction, &QAction::triggered, m_mdiArea, &QMdiArea::tileSubWindows);

    m_cascadeAction = makeAction(tr("&Cascade"));
    m_cascadeAction->setStatusTip(tr("Cascade the windows"));
    connect(m_cascadeAction, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);

    // Fills the menu once at creation, so its actions and their shortcuts, such as Ctrl+F4, are in
    // a widget before the menu is first opened.
    windowsMenuAboutToShow();
}

void UIMainWindow::createHelpMenu()
{
    QMenu* helpMenu = menuBar()->addMenu(tr("&Help"));
    QAction* aboutAction = makeAction(tr("&About"), QStringLiteral("F2"));
    QAction* helpAction = makeAction(tr("&Online Help"), QStringLiteral("F1"));
    connect(aboutAction, &QAction::triggered, this, &UIMainWindow::about);
    connect(helpAction, &QAction::triggered, this, &UIMainWindow::onHelpGettingStarted);
    helpMenu->addActions({aboutAction, helpAction});
    helpMenu->addSeparator();
}

void UIMainWindow::windowsMenuAboutToShow()
{
    // Removes the fixed actions, which this window owns and keeps. It deletes the per-window
    // entries the menu owns from its last showing.
    m_windowsMenu->clear();
    m_windowsMenu->addActions({m_closeAction, m_closeAllAction});
    m_windowsMenu->addSeparator();
    m_windowsMenu->addActions({m_tileAction, m_cascadeAction});

    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    // Close and Close All stay enabled with no windows; only Tile and Cascade follow the count.
    m_tileAction->setEnabled(!windows.isEmpty());
    m_cascadeAction->setEnabled(!windows.isEmpty());
    if (windows.isEmpty())
        return;

    m_windowsMenu->addSeparator();
    for (QMdiSubWindow* window : windows) {
        // addAction(text) makes the menu the owner, so the next clear() deletes this entry.
        QAction* action = m_windowsMenu->addAction(window->windowTitle());
        action->setCheckable(true);
        action->setChecked(window == m_mdiArea->activeSubWindow());
        // The lambda holds the sub-window pointer, and the entry lives only until the menu is next
        // rebuilt.
        connect(action, &QAction::triggered, this, [this, window] { windowsMenuActivated(window); });
    }
}

void UIMainWindow::windowsMenuActivated(QWidget* window)
{
    // Anything that is not a sub-window is ignored.
    if (auto* subWindow = qobject_cast<QMdiSubWindow*>(window))
        m_mdiArea->setActiveSubWindow(subWindow);
}

void UIMainWindow::initToolBox()
{
    showProgress(tr("initializing tool box......"));
    m_toolBox->loadToolBox();
}

// The wizard brings over an older installation's files once; in batch mode
// nobody could answer it, so the check waits for an interactive start.
void UIMainWindow::migrateOnce()
{
    if (EditorMessages::isUnattended())
        return;
    QSettings settings = userSettings();
    const QSettings older(QString::fromLatin1(olderOrganisation), QString::fromLatin1(application));
    // The wizard is offered only while the flag is unset and the older settings hold a last
    // directory.
    if (settings.value(QLatin1String(migratedKey)).toBool()
        || older.value(QLatin1String(lastUsedDirKey)).toString().isEmpty())
        return;
    migrate();
    // Set after the wizard whatever it did, so a cancelled wizard is not offered again at the next
    // start; the File menu still opens it.
    settings.setValue(QLatin1String(migratedKey), true);
}

void UIMainWindow::migrate()
{
    // Without a parent and run modally by exec(); it is destroyed when this function returns.
    UIMigrationWizard wizard(nullptr);
    wizard.exec();
}

void UIMainWindow::setDrawTool(int mode)
{
    // Only the button at index mode is checked. setDrawTool(1) checks Add Connection and unchecks
    // the other two. A mode with no button unchecks all three and still goes to the window.
    for (int i = 0; i < m_drawToolActions.size(); ++i)
        m_drawToolActions.at(i)->setChecked(i == mode);
    if (UIMDIWindow* window = activeMDIWindow())
        window->onDrawModeChange(DRAWINGMODE(mode));
}

void UIMainWindow::onDrawTool()
{
    // Called directly, sender() is no action and nothing changes.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    for (QAction* tool : std::as_const(m_drawToolActions))
        tool->setChecked(tool == action);
    if (UIMDIWindow* window = activeMDIWindow())
        window->onDrawModeChange(DRAWINGMODE(qMax(0, m_drawToolActions.indexOf(action))));
}

void UIMainWindow::onMDIWindowActivate(QMdiSubWindow*)
{
    // The argument is not used: the active sub-window is looked up again. setDrawTool() hands that
    // window's own mode back to it.
    if (UIMDIWindow* window = activeMDIWindow())
        setDrawTool(window->drawingMode());
}

void UIMainWindow::onUpdateToolBar()
{
    // The draw buttons are re-checked first, since a window asking for a tool bar update may have
    // changed its mode.
    onMDIWindowActivate(nullptr);
    UIMDIWindow* window = activeMDIWindow();
    const double factor = window ? window->zoomFactor() : 1.0;
    // With no window the text falls back to 100%. While the active window reports zero or less,
    // the combo keeps the text the user picked. Otherwise 1.25 shows as 125%, and int() cuts any
    // fraction.
    if (window && factor <= 0)
        return;
    // No combo signal goes out while its text is set, so showing the factor never zooms the window
    // again.
    const QSignalBlocker blocker(m_zoomCombo);
    m_zoomCombo->setEditText(QStringLiteral("%1%").arg(int(factor * 100)));
}

void UIMainWindow::onZoomFactorChange(int index)
{
    // The item's factor goes to the window unchanged, -1 or -2 for the fit items.
    if (UIMDIWindow* window = activeMDIWindow())
        window->zoom(m_zoomCombo->itemData(index).toDouble());
}

bool UIMainWindow::activeWindowRuns() const
{
    // The project window's runner is its child.
    UIMDIWindow* window = activeMDIWindow();
    // The first Bramble among the window's descendants; if there is none, the window counts as not
    // running.
    Bramble* runner = window ? window->findChild<Bramble*>() : nullptr;
    return runner && runner->isRunning();
}

UIMDIWindow* UIMainWindow::activeMDIWindow() const
{
    // Null when no sub-window is active or when its widget is not a project window.
    QMdiSubWindow* subWindow = m_mdiArea->activeSubWindow();
    return subWindow ? qobject_cast<UIMDIWindow*>(subWindow->widget()) : nullptr;
}

QList<UIMDIWindow*> UIMainWindow::projectWindows() const
{
    QList<UIMDIWindow*> windows;
    // Creation order, so saveAll() and onPreference() visit the windows in the order they were
    // made.
    const QList<QMdiSubWindow*> subWindows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* subWindow : subWindows)
        if (auto* window = qobject_cast<UIMDIWindow*>(subWindow->widget()))
            windows.append(window);
    return windows;
}

UIMDIWindow* UIMainWindow::findMDIWindow(const QString& file)
{
    const QList<QMdiSubWindow*> subWindows = m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow* subWindow : subWindows) {
        auto* window = qobject_cast<UIMDIWindow*>(subWindow->widget());
        // documentTitle() drops a modified window's trailing '*', so a title of /p/x.tvp* matches
        // /p/x.tvp. The path is compared as text, so only the same spelling matches.
        if (window && window->documentTitle() == file) {
            // The match is shown, activated and focused before it is returned, so open() brings an
            // already open file to the front.
            subWindow->show();
            m_mdiArea->setActiveSubWindow(subWindow);
            subWindow->setFocus(Qt::OtherFocusReason);
            return window;
        }
    }
    return nullptr;
}

UIMDIWindow* UIMainWindow::newDoc()
{
    // Made without a parent; addSubWindow() reparents it under a sub-window the MDI area creates.
    auto* window = new UIMDIWindow;
    QMdiSubWindow* subWindow = m_mdiArea->addSubWindow(window);
    // The counter is never reset, so each untitled window gets its own number: the first is
    // Untitled Build 1 and the next is 2, even after the first has closed.
    window->setWindowTitle(QString::asprintf("Untitled Build %d", m_untitledCount++));
    subWindow->showMaximized();
    // runStop's sender is the window that onRunStop() reads the result from.
    connect(window, &UIMDIWindow::runStop, this, &UIMainWindow::onRunStop);
    connect(window, &UIMDIWindow::updateRunToolbar, this, &UIMainWindow::onUpdateRunToolbar);
    connect(window, &UIMDIWindow::updateToolbar, this, &UIMainWindow::onUpdateToolBar);
    connect(window, &QWidget::windowTitleChanged, this, &UIMainWindow::nameFrontWindowWhileMinimized);
    // The new window is active now, so both updates follow it.
    updateRunTools();
    onUpdateToolBar();
    return window;
}

void UIMainWindow::load()
{
    QSettings settings = userSettings();
    QFileDialog dialog(this, tr("Open build project"), settings.value(QLatin1String(lastUsedDirKey)).toString(),
                       tr("Build Project File(*.tvp);;All Files(*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    // The directory is remembered even when the load fails.
    open(file);
    settings.setValue(QLatin1String(lastUsedDirKey), QFileInfo(file).absolutePath());
}

UIMDIWindow* UIMainWindow::open(const QString& file)
{
    UIMDIWindow* window = nullptr;
    // An empty name opens nothing and returns null.
    if (!file.isEmpty()) {
        window = findMDIWindow(file);
        if (!window) {
            window = newDoc();
            // A load that fails leaves the new untitled window open, and it is still returned.
            window->load(file);
        }
    }
    updateRunTools();
    return window;
}

void UIMainWindow::save()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->save();
}

void UIMainWindow::saveAs()
{
    // With an empty default name the dialog starts in the last used directory with no file named.
    if (UIMDIWindow* window = activeMDIWindow())
        window->saveAs(QString());
}

void UIMainWindow::saveAll()
{
    const QList<UIMDIWindow*> windows = projectWindows();
    // Each window saves in turn. An untitled one asks for a name, and a refused or failed save
    // does not stop the others.
    for (UIMDIWindow* window : windows)
        window->save();
}

void UIMainWindow::setupPath()
{
    // The name and modal arguments are not applied; exec() makes the dialog modal, and the object
    // name is set on the next line.
    UICommandPathView view(QString(), this, "commandPathView", true);
    view.setObjectName(QStringLiteral("commandPathView"));
    view.exec();
}

void UIMainWindow::about()
{
    EditorMessages::about(this, tr("Tolvane"), tr("\nTolvane %1").arg(QLatin1String(version)));
}

void UIMainWindow::onEnvVarEdit()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->onEnvVarEdit();
}

void UIMainWindow::clear()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->clear();
}

void UIMainWindow::onDelete()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->onDelete();
}

void UIMainWindow::copy()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->copy();
}

void UIMainWindow::paste()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->paste();
}

// The switches reach the settings file with the store's next write; the
// flow views read them anew at each move.
void UIMainWindow::onSnap()
{
    // Stores the action's new checked state; called other than through an action, it stores
    // nothing.
    if (auto* action = qobject_cast<QAction*>(sender()))
        UIGlobalSetting::instance().set(QLatin1String(snapKey), action->isChecked());
}

void UIMainWindow::onMoveTogether()
{
    if (auto* action = qobject_cast<QAction*>(sender()))
        UIGlobalSetting::instance().set(QLatin1String(moveTogetherKey), action->isChecked());
}

void UIMainWindow::enlarge()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->enlarge();
}

void UIMainWindow::shrink()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->shrink();
}

void UIMainWindow::zoomIn()
{
    if (UIMDIWindow* window = activeMDIWindow()) {
        window->zoomIn();
        // The combo then shows the factor the window has reached.
        onUpdateToolBar();
    }
}

void UIMainWindow::zoomOut()
{
    if (UIMDIWindow* window = activeMDIWindow()) {
        window->zoomOut();
        onUpdateToolBar();
    }
}

void UIMainWindow::mirror()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->mirror();
}

void UIMainWindow::moveL()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->moveL();
}

void UIMainWindow::moveR()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->moveR();
}

void UIMainWindow::moveU()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->moveU();
}

void UIMainWindow::moveD()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->moveD();
}

void UIMainWindow::print()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->print();
}

// The dialog may change the node size; every open flow takes it at once.
void UIMainWindow::onPreference()
{
    {
        UIPreference preference(this);
        preference.exec();
    }
    // Every project window takes the node size, not only the active one; a window without a flow
    // tab view is skipped.
    const QList<UIMDIWindow*> windows = projectWindows();
    for (UIMDIWindow* window : windows)
        if (auto* tabs = window->findChild<UIMultiFlowchartView*>())
            tabs->applyNodeSize();
}

void UIMainWindow::setStartNode()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->setStartNode();
}

void UIMainWindow::addBreakpoint()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->addBreakpoint();
}

void UIMainWindow::removeBreakpoint()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->removeBreakpoint();
}

void UIMainWindow::removeAllBreakpoint()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->removeAllBreakpoint();
}

void UIMainWindow::onAddNode(QString& nodeId)
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->onAddNode(nodeId);
}

// The page opens in the desktop's viewer; without the page or without a
// viewer (a machine with no desktop launcher) a box names the file.
void UIMainWindow::onHelpGettingStarted()
{
    const QString page =
        QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/help/Online Help Tolvane.html");
    // The file must be present and the viewer must start; if either fails, the box below appears.
    if (QFileInfo(page).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        return;
    EditorMessages::warning(this, tr("Online Help"), tr("The help file %1 can not be opened.").arg(page),
                            QMessageBox::Ok, QMessageBox::Ok);
}

void UIMainWindow::onSkelder()
{
    if (m_toolBox)
        m_toolBox->onSkelder();
}

void UIMainWindow::start()
{
    // The window's answer is not used: the run buttons follow whether its runner runs afterwards.
    if (UIMDIWindow* window = activeMDIWindow())
        window->start(false);
    updateRunTools();
}

void UIMainWindow::debugStart()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->start(true);
    updateRunTools();
}

void UIMainWindow::pause()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->pause();
    updateRunTools();
}

void UIMainWindow::step()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->step();
    updateRunTools();
}

void UIMainWindow::go()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->go();
    updateRunTools();
}

void UIMainWindow::stop()
{
    if (UIMDIWindow* window = activeMDIWindow())
        window->stop();
    // Like the other run commands, this refreshes the buttons at once; onRunStop() refreshes them
    // again when the run ends.
    updateRunTools();
}

void UIMainWindow::onRunStop()
{
    // The sender is the project window whose runner finished, as connected in newDoc(); a direct
    // call has none and counts as a failure. The exit below uses code 0 whatever the result.
    lastRunSucceeded = isBuildSucceeded(qobject_cast<UIMDIWindow*>(sender()));
    updateRunTools();
    // exit, not quit: quit would close every window first, and one that
    // refused would keep a batch run waiting. Queued, so that it also ends a
    // loop that has yet to start.
    if (m_autoQuit)
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

bool UIMainWindow::buildResult()
{
    // Kept at file level, so the value outlives this window, which deletes itself once closed. It
    // is false until a run ends with BUILDRESULT set to Success.
    return lastRunSucceeded;
}

bool UIMainWindow::isBuildSucceeded(UIMDIWindow* window)
{
    if (!window) {
        // The messages go to standard output, so a batch run shows why the build counts as failed.
        writeStandardOutput("can not find current opening build.\r\n");
        return false;
    }
    KVariableManager* variables = window->variableManager();
    if (!variables) {
        writeStandardOutput("can not find current opening build's variables.\r\n");
        return false;
    }
    // Only the exact value Success counts; any other value, such as success or Failed, is a
    // failure.
    return variables->getGlobalVariable("BUILDRESULT") == "Success";
}

void UIMainWindow::updateRunTools()
{
    // Only the active window counts: a build running in another window leaves Run enabled here.
    const bool running = activeWindowRuns();
    for (QAction* action : {m_runAction, m_runDebugAction})
        action->setEnabled(!running);
    for (QAction* action : {m_pauseAction, m_stepAction, m_continueAction, m_stopAction})
        action->setEnabled(running);
}

void UIMainWindow::onUpdateRunToolbar()
{
    updateRunTools();
}

// A project window whose build runs refuses to close; the main window must
// then stay, even when no sub-window is active (minimized or inactive), or
// it would delete the running window with its thread.
void UIMainWindow::changeEvent(QEvent* event)
{
    // While this window is minimized ("-m"), the MDI area would show a
    // sub-window it activates (a project opened or brought to the front)
    // maximized with its active flag set, which asks the window manager to
    // activate this window, and so to restore it, while Qt still counts it
    // minimized. The sub-windows are maximized by whoever shows them.
    if (event->type() == QEvent::WindowStateChange && m_mdiArea) {
        // While minimized, activation leaves sub-windows in their state; once restored, the area
        // again maximizes what it activates.
        m_mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation, isMinimized());
        // Shown again, the MDI area names its active window itself.
        if (!isMinimized() && m_frontWindowNamed) {
            m_frontWindowNamed = false;
            // Drops the name added while minimized; the MDI area adds its own when it shows the
            // active window again.
            setWindowTitle(baseTitle());
        }
        // Right after a minimize this names the single project window; after a restore it returns
        // at once.
        nameFrontWindowWhileMinimized();
    }
    QMainWindow::changeEvent(event);
}

// The title without the name of a project window that the MDI area added
// ("%1 - [%2]"); the program's own title holds no " - [".
QString UIMainWindow::baseTitle() const
{
    const QString title = windowTitle();
    // Example: "App - [/p/x.tvp]" gives "App"; a title without the marker is returned whole.
    const qsizetype named = title.indexOf(QLatin1String(" - ["));
    return named < 0 ? title : title.left(named);
}

// The MDI area names its maximized active window in this window's title
// only while this window is active. Minimized from the start ("-m") with
// another program's window in front, it never is: the task bar would name
// no build. While minimized with one project window, the title names it.
void UIMainWindow::nameFrontWindowWhileMinimized()
{
    // m_namingFrontWindow keeps the windowTitleChanged connection from entering again while the
    // title is set below.
    if (m_namingFrontWindow || !m_mdiArea || !isMinimized())
        return;
    // With several, each maximized window would put its own name back.
    const QList<QMdiSubWindow*> windows = m_mdiArea->subWindowList();
    // With two or more windows front stays null, and the title is left alone.
    const QMdiSubWindow* front = windows.size() == 1 ? windows.constFirst() : nullptr;
    if (!front || !front->isMaximized() || front->windowTitle().isEmpty())
        return;
    const QString title = QStringLiteral("%1 - [%2]").arg(baseTitle(), front->windowTitle());
    if (title == windowTitle())
        return;
    m_namingFrontWindow = true;
    setWindowTitle(title);
    m_namingFrontWindow = false;
    // Recorded so that changeEvent() puts the base title back when the window is shown again.
    m_frontWindowNamed = true;
}

void UIMainWindow::closeEvent(QCloseEvent* event)
{
    QSettings settings = userSettings();
    // Saved before the sub-windows are asked to close, and kept even when one of them refuses.
    settings.setValue(QLatin1String(layoutKey), saveState(0));
    // A project window may refuse to close when it is modified and not saved or when its build
    // still runs.
    m_mdiArea->closeAllSubWindows();
    // Any sub-window left means one refused, and the main window stays open.
    if (m_mdiArea->subWindowList().isEmpty())
        event->accept();
    else
        event->ignore();
    // Saved whether the close was accepted or not.
    settings.setValue(QLatin1String(splitterSizesKey), m_splitter->saveState());
}
