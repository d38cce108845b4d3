#pragma once

#include "TolvaneEditorGlobal.h"

#include "DrawingMode.h"

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KMultiFlowDoc.h"
#include "XPtr.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <memory>

class Bramble;
class KSearchWidget;
class KVariableManager;
class QAction;
class QGridLayout;
class QPrinter;
class QToolBar;
class UIFlowchartView;
class UILinkWidget;
class UINodeWidget;
class UIPropertyPane;
class UITabWidget;
class UIValueView;

// The editing area of one project window: the build file's document, one
// flowchart view per flow in its own tab and a last tab with the build
// variables. A tool bar of tab buttons, variable actions and a find bar sits
// above the tabs (the tab bar itself is hidden). Edits, view and run
// commands go to the view of the current tab.
class TOLVANE_EDITOR_EXPORT UIMultiFlowchartView : public QFrame
{
    Q_OBJECT
public:
    // The runner and the property pane are borrowed from the project window.
    UIMultiFlowchartView(Bramble* runner, UIPropertyPane* propertyPane, QWidget* parent = nullptr);
    ~UIMultiFlowchartView() override;

    // Drops every view and empties the document.
    void clear();
    // Loads the build file into a new document. A failed load keeps the
    // document and the tabs as they were, unless the user chose to continue
    // with what could be read. True when the loaded document is shown.
    bool load(const QString& fileName);
    // Writes the build file; false (reported to the user) when blank
    // required variables or the file system refuse it. Views stay modified
    // until the file is written.
    bool save(const QString& fileName);
    // Starts the runner on the document, at the node of `from` or, without
    // one, at the start node of the main flow. True when a run is going
    // afterwards (false: the runner refused the assignment or did not start).
    bool start(bool debug, UINodeWidget* from = nullptr);

    XPtr<KMultiFlowDoc> document() const { return m_doc; }
    KVariableManager* variableManager() const;

    // The view of the current tab; null on the variables tab.
    UIFlowchartView* currentView() const;
    double zoomFactor() const;
    void zoom(double factor);
    void scale(double sx, double sy);
    void translate(double dx, double dy);
    void enlarge();
    void print();
    void setStartNode();
    void addNode(const QString& pluginName);
    void addBreakpoint();
    void removeBreakpoint();
    void removeAllBreakpoint();
    // Every view takes the mode, not only the current one.
    void setDrawingMode(DRAWINGMODE mode);
    DRAWINGMODE drawingMode() const;
    void onDelete();
    void copy();
    // Pastes only while the current view has the keyboard focus.
    void paste();
    void onEnvVarEdit();
    void applyNodeSize();

    // The parts of the tool bar and the tabs, for the project window.
    QToolBar* toolBar() const { return m_toolbar; }
    UITabWidget* tabWidget() const { return m_tabs; }
    UIValueView* valueView() const { return m_valueView; }
    KSearchWidget* searchWidget() const { return m_search; }
    // The tab buttons in tool-bar order, then the four variable actions.
    QList<QAction*> tabButtons() const;
    QList<QAction*> variableActions() const;
    // The flow views in tab order.
    QList<UIFlowchartView*> flowViews() const { return m_views.values(); }

signals:
    void flowViewModified(bool modified);
    void updateToolbar();

public slots:
    void onNodeChange(bool bonNode);
    void onNodeSelectionChange(UINodeWidget* pNode);
    void onLinkSelectionChange(UILinkWidget* pLink);
    void onExecuting(const KBaseNodeXPtr& workingNode, const KBaseLinkXPtr& workingLink);
    void onExeResult(const KBaseNodeXPtr& workingNode, const QString& result);
    void onTabChange();
    void onActionTriggered();
    void refreshActionsStatus();
    void onFindNext();
    void onFindPrevious();
    void onResetFind();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupUi();
    void addFlowTab(const QString& name, const XPtr<KFlowDoc>& flow);
    QAction* addTabButton(const QString& text, int index, const QString& iconName);
    void setVariableActionsVisible(bool visible);
    // Shows the document's variables as they stand, once the window is
    // restored when it is minimized.
    void refreshValueView();
    void releaseShownItems();

    Bramble* m_runner = nullptr;
    QPointer<UIPropertyPane> m_propertyPane;
    XPtr<KMultiFlowDoc> m_doc;
    // By flow name; a view's position in this order is its tab index.
    QMap<QString, UIFlowchartView*> m_views;
    std::unique_ptr<QPrinter> m_printer;
    QGridLayout* m_layout = nullptr;
    UITabWidget* m_tabs = nullptr;
    UIValueView* m_valueView = nullptr;
    // The value view shows sets that changed while the window was minimized
    // (a batch run changes them at every step): it is filled anew when the
    // window is restored.
    bool m_valueViewStale = false;
    QPointer<QWidget> m_minimizedWindow;
    QToolBar* m_toolbar = nullptr;
    // Tab buttons with the index of their tab.
    QMap<QAction*, int> m_tabActions;
    // The tool-bar entry that holds each button's tool button.
    QHash<QAction*, QAction*> m_toolbarEntries;
    QAction* m_editVarAction = nullptr;
    QAction* m_addVarAction = nullptr;
    QAction* m_deleteVarAction = nullptr;
    QAction* m_refreshVarAction = nullptr;
    KSearchWidget* m_search = nullptr;
    // Where the next find continues, as a position in m_views; -1 after a reset.
    int m_findView = 0;
    bool m_variablesShown = false;
};
