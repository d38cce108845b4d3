#pragma once

#include "TolvaneEditorGlobal.h"

#include <QList>
#include <QMainWindow>

class MiniSplitter;
class QAction;
class QComboBox;
class QKeySequence;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QSplashScreen;
class QToolBar;
class QToolButton;
class UIFlowViewManager;
class UIMDIWindow;
class UISearchableToolBox;

// The one main window of the editor: the node toolbox beside the project
// windows, the tool bar and menus, and the layout kept in the user's settings.
class TOLVANE_EDITOR_EXPORT UIMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The splash screen, when given, shows the set-up's progress and is
    // closed before the migration check.
    explicit UIMainWindow(QSplashScreen* splash = nullptr);
    ~UIMainWindow() override;

    // Whether the built-in node functions could be loaded during set-up.
    bool builtInLibrary() const { return m_builtInLibrary; }

    // Opens a build file in a new project window, or brings forward the
    // window that shows it already; the window, null for an empty name.
    UIMDIWindow* open(const QString& file);
    // The project window of the active sub-window; null while none is
    // active, which is the case whenever this window is minimized or inactive.
    UIMDIWindow* activeMDIWindow() const;
    UIMDIWindow* findMDIWindow(const QString& file);
    void setDrawTool(int mode);

    // Batch mode: whether the event loop ends when a run stops.
    void setAutoQuit(bool autoQuit) { m_autoQuit = autoQuit; }
    // Whether the last run that stopped succeeded; false until one stopped.
    // It is kept for the whole process, since this window deletes itself on
    // close before the program reports the result.
    static bool buildResult();

public slots:
    UIMDIWindow* newDoc();
    void load();
    void save();
    void saveAs();
    void saveAll();
    void setupPath();
    void about();
    void onEnvVarEdit();
    void clear();
    void onDelete();
    void copy();
    void paste();
    void onSnap();
    void onMoveTogether();
    void enlarge();
    void shrink();
    void zoomIn();
    void zoomOut();
    void mirror();
    void moveL();
    void moveR();
    void moveU();
    void moveD();
    void print();
    void onPreference();
    void setStartNode();
    void addBreakpoint();
    void removeBreakpoint();
    void removeAllBreakpoint();
    void onAddNode(QString& nodeId);
    void start();
    void debugStart();
    void pause();
    void step();
    void go();
    void stop();
    void onZoomFactorChange(int index);
    void onRunStop();
    void onUpdateToolBar();
    void windowsMenuAboutToShow();
    void windowsMenuActivated(QWidget* window);
    void onMDIWindowActivate(QMdiSubWindow* window);
    void onDrawTool();
    void onHelpGettingStarted();
    void migrate();
    void onSkelder();
    void updateRunTools();
    void onUpdateRunToolbar();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init();
    void loadBuiltins();
    void createActions();
    void createFileMenu();
    void createEditMenu();
    void createSettingTools();
    void createDrawTools();
    void createRunTools();
    void createZoomTools();
    void createWindowsMenu();
    void createHelpMenu();
    void initToolBox();
    void migrateOnce();
    void showProgress(const QString& message);
    QString baseTitle() const;
    void nameFrontWindowWhileMinimized();
    QAction* makeAction(const QString& text, const QString& shortcut = QString(),
                        const QString& iconName = QString());
    QAction* makeAction(const QString& text, const QKeySequence& shortcut, const QString& iconName = QString());
    // A settings switch of the tool bar, checked from its global setting.
    QAction* makeSwitch(const QString& text, const QString& iconName, const QString& key);
    QToolButton* addToolButton(QAction* action);
    bool activeWindowRuns() const;
    static bool isBuildSucceeded(UIMDIWindow* window);
    QList<UIMDIWindow*> projectWindows() const;

    MiniSplitter* m_splitter = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_windowsMenu = nullptr;
    UISearchableToolBox* m_toolBox = nullptr;
    UIFlowViewManager* m_flowViewManager = nullptr;
    QList<QAction*> m_drawToolActions;
    bool m_builtInLibrary = false;
    int m_untitledCount = 1;
    QMenu* m_runMenu = nullptr;

    QAction* m_runAction = nullptr;
    QAction* m_runDebugAction = nullptr;
    QAction* m_pauseAction = nullptr;
    QAction* m_stepAction = nullptr;
    QAction* m_continueAction = nullptr;
    QAction* m_stopAction = nullptr;
    QList<QToolButton*> m_runButtons;

    QComboBox* m_zoomCombo = nullptr;

    QAction* m_closeAction = nullptr;
    QAction* m_closeAllAction = nullptr;
    QAction* m_tileAction = nullptr;
    QAction* m_cascadeAction = nullptr;

    QSplashScreen* m_splash = nullptr;
    bool m_autoQuit = false;
    bool m_namingFrontWindow = false;
    // The title names the front window by this window's own doing.
    bool m_frontWindowNamed = false;
};
