/*
 * Shows a multi-flow build document as tabs, one flowchart view per named flow plus a
 * build-variables page, under a tool bar of tab buttons, variable buttons and a search field.
 * setupUi throws away and rebuilds the tabs, tool bar, views and value view from m_doc, so clear
 * and load change the document first and then call it. Most editing commands go only to the view
 * of the current tab, found by tab text in m_views, while run progress and drawing mode go to
 * every view. The property pane shares m_doc and must let go of any shown node or link before the
 * views that own them are deleted. Find keeps its place across calls in m_findView.
 */
#include "UIMultiFlowchartView.h"

#include "EditorMessages.h"
#include "LoadWarnings.h"
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UIIconMap.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"

#include "BException.h"
#include "Bramble.h"
#include "KSearchWidget.h"
#include "KVariableManager.h"
#include "UITabWidget.h"
#include "UIValueView.h"

#include <QAction>
#include <QEvent>
#include <QGridLayout>
#include <QPrinter>
#include <QSignalBlocker>
#include <QToolBar>
#include <QToolButton>

namespace {
// Text of the variables tab and of its button; refreshActionsStatus tells the variables tab apart
// from flow tabs by comparing the current button's text with this.
const char VariablesTab[] = "Build Variables";
}

// Starts on an empty document, so the pane and setupUi always have a document; setupUi then builds
// at least the variables tab.
UIMultiFlowchartView::UIMultiFlowchartView(Bramble* runner, UIPropertyPane* propertyPane, QWidget* parent)
    : QFrame(parent)
    , m_runner(runner)
    , m_propertyPane(propertyPane)
    , m_doc(new KMultiFlowDoc)
{
    // A class selector matches this exact class only, so the border is not passed on to child
    // frames.
    setStyleSheet(QStringLiteral(".UIMultiFlowchartView{ border: 1px solid #aca899;border-radius: 4px;}"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    setLineWidth(0);
    // setupUi puts the tool bar in row 0 and the tabs in row 1 of this grid.
    m_layout = new QGridLayout(this);
    m_layout->setObjectName(QStringLiteral("gridLayout"));
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The run's result and build number are set after its last step.
    if (m_runner)
        connect(m_runner, &Bramble::finished, this, &UIMultiFlowchartView::refreshValueView);
    if (m_propertyPane) {
        m_propertyPane->setDocument(m_doc);
        // Any edit made in the pane reports this view as modified.
        connect(m_propertyPane, &UIPropertyPane::modelEdited, this, [this] { emit flowViewModified(true); });
    }
    // Needs m_layout and m_doc set first, since it reads both.
    setupUi();
}

UIMultiFlowchartView::~UIMultiFlowchartView()
{
    // Runs before the tabs, and the views in them, are deleted, so the pane keeps no item of a
    // deleted view.
    releaseShownItems();
    // The pages go while this frame is still whole, so that no relayed
    // signal reaches a half-destroyed object.
    if (m_tabs) {
        m_tabs->disconnect(this);
        delete m_tabs;
    }
}

void UIMultiFlowchartView::clear()
{
    releaseShownItems();
    m_views.clear();
    // Empties the same document object, so the pane's document pointer stays valid; setupUi then
    // rebuilds the tabs from what is left.
    m_doc->clearDocs(true);
    setupUi();
}

bool UIMultiFlowchartView::load(const QString& fileName)
{
    // Returns false on an empty name, on a missing document, or when the user answers anything
    // other than Continue (button 0) to a parse error.
    if (fileName.isEmpty() || !m_doc)
        return false;

    // A fresh document: a load that fails or is given up must leave the shown
    // one, and the file name the runner saves to, as they were.
    XPtr<KMultiFlowDoc> loaded(new KMultiFlowDoc);
    const std::string error = loaded->loadXML(fileName.toLocal8Bit().toStdString());
    // loadXML reports failure as error text; an empty string means the file parsed cleanly.
    if (!error.empty()) {
        const int answer = EditorMessages::warning(
            this, QStringLiteral("Open Build File Error"),
            QStringLiteral("File %1 can not be Opened properly, error info:\r\n%2. \r\nDo you still want to continue "
                           "opening the project (may cause node lost)?")
                .arg(fileName, QString::fromStdString(error)),
            {QStringLiteral("Continue"), QStringLiteral("Cancel Open")}, 1, 0);
        if (answer != 0)
            return false;
    }

    // The order matters: the pane lets go of old items, the old view pointers are dropped, the new
    // document takes over and goes to the pane, and only then are the tabs rebuilt on it.
    releaseShownItems();
    m_views.clear();
    m_doc = loaded;
    if (m_propertyPane)
        m_propertyPane->setDocument(m_doc);
    setupUi();
    // A document with no version string counts as the old format, and each view builds its scene
    // for that format.
    const bool oldFormat = m_doc->getVersion().empty();
    for (UIFlowchartView* view : std::as_const(m_views))
        view->buildScene(oldFormat);
    // Warnings are reported only after every view has built its scene.
    reportLoadWarnings(this, *m_doc);
    return true;
}

bool UIMultiFlowchartView::save(const QString& fileName)
{
    // Pending pane edits must reach the model before the required-variable check and the write, or
    // they would be lost.
    if (m_propertyPane)
        m_propertyPane->applyEdits();

    // Collects every required global whose value is empty, one per line; for example, if required
    // A is blank and required B holds "x", only "A" is listed and the save stops.
    QString blankRequired;
    if (const XPtr<KVariable> globals = variableManager() ? variableManager()->getGlobalVarialbes() : XPtr<KVariable>()) {
        for (const auto& [name, item] : globals->snapshot()) {
            if (item.required && item.value.empty())
                blankRequired += QString::fromStdString(name) + QLatin1String("\r\n");
        }
    }
    if (!blankRequired.isEmpty()) {
        EditorMessages::warning(this, QStringLiteral("Save Build File Error"),
                                QStringLiteral("File can not be saved properly, The following global variables are "
                                               "required and should not be blank: \r\n %1")
                                    .arg(blankRequired),
                                QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }

    // Each view writes its layout into the document before the XML is written.
    for (UIFlowchartView* view : std::as_const(m_views))
        view->writeToModel();
    try {
        // A false result fails quietly, while a thrown BException is shown to the user; both leave
        // the views marked modified.
        if (!m_doc->saveXML(fileName.toUtf8().toStdString()))
            return false;
    } catch (const BException& failure) {
        EditorMessages::warning(this, QStringLiteral("Save Build File Error"),
                                QStringLiteral("File %1 can not be saved properly, error info:\r\n%2")
                                    .arg(fileName, QString::fromStdString(failure.GetErrorString())),
                                QMessageBox::Ok, QMessageBox::Ok);
        return false;
    }
    // Only a written file clears the modified marks.
    for (UIFlowchartView* view : std::as_const(m_views))
        view->markSaved();
    return true;
}

bool UIMultiFlowchartView::start(bool debug, UINodeWidget* from)
{
    // Old run marks are cleared even when the run then fails to start.
    for (UIFlowchartView* view : std::as_const(m_views))
        view->clearRunMarks();
    if (!m_doc || !m_runner)
        return false;
    const QString logFile =
        QString::fromStdString(m_doc->getVariableManager()->getResolvedVariable("BUILDLOGFILENAME"));
    // A given node widget makes the run start from its node; otherwise an empty pointer is passed.
    if (!m_runner->assignTask(m_doc, logFile, from ? from->node() : XPtr<KBaseNode>()))
        return false;
    m_runner->start(debug);
    // Reports whether the runner is running right after start, not whether the run will succeed.
    return m_runner->isRunning();
}

KVariableManager* UIMultiFlowchartView::variableManager() const
{
    return m_doc ? m_doc->getVariableManager() : nullptr;
}

UIFlowchartView* UIMultiFlowchartView::currentView() const
{
    if (!m_tabs || m_tabs->currentIndex() < 0)
        return nullptr;
    // The variables tab's text has no entry in m_views, so value() gives null there, and every
    // command forwarded through currentView does nothing on that tab.
    return m_views.value(m_tabs->tabText(m_tabs->currentIndex()));
}

double UIMultiFlowchartView::zoomFactor() const
{
    const UIFlowchartView* view = currentView();
    // Reads the horizontal scale of the view's transform, with 1.0 when no flow view is current.
    return view ? view->transform().m11() : 1.0;
}

void UIMultiFlowchartView::zoom(double factor)
{
    if (UIFlowchartView* view = currentView())
        view->zoom(factor);
}

void UIMultiFlowchartView::scale(double sx, double sy)
{
    UIFlowchartView* view = currentView();
    // Zero or negative factors are ignored, so the view can never collapse to nothing or flip.
    if (view && sx > 0 && sy > 0)
        view->scale(sx, sy);
}

void UIMultiFlowchartView::translate(double dx, double dy)
{
    if (UIFlowchartView* view = currentView())
        view->translate(dx, dy);
}

void UIMultiFlowchartView::enlarge()
{
    if (UIFlowchartView* view = currentView())
        view->enlarge();
}

void UIMultiFlowchartView::print()
{
    UIFlowchartView* view = currentView();
    if (!view)
        return;
    // The printer is made on the first print and kept, so its settings carry over to later prints
    // from this frame.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>();
    view->print(m_printer.get());
}

void UIMultiFlowchartView::setStartNode()
{
    if (UIFlowchartView* view = currentView())
        view->setStartNode();
}

void UIMultiFlowchartView::addNode(const QString& pluginName)
{
    if (UIFlowchartView* view = currentView())
        view->addNode(pluginName);
}

void UIMultiFlowchartView::addBreakpoint()
{
    if (UIFlowchartView* view = currentView())
        view->addBreakpoint();
}

void UIMultiFlowchartView::removeBreakpoint()
{
    if (UIFlowchartView* view = currentView())
        view->removeBreakpoint();
}

void UIMultiFlowchartView::removeAllBreakpoint()
{
    if (UIFlowchartView* view = currentView())
        view->removeAllBreakpoint();
}

void UIMultiFlowchartView::setDrawingMode(DRAWINGMODE mode)
{
    // Sets every view, so the mode stays the same when the user switches tabs.
    for (UIFlowchartView* view : std::as_const(m_views))
        view->setDrawingMode(mode);
}

DRAWINGMODE UIMultiFlowchartView::drawingMode() const
{
    const UIFlowchartView* view = currentView();
    // Falls back to SelectionMode when the variables tab is current.
    return view ? view->drawingMode() : SelectionMode;
}

void UIMultiFlowchartView::onDelete()
{
    if (UIFlowchartView* view = currentView())
        view->onDeleteWidget();
}

void UIMultiFlowchartView::copy()
{
    if (UIFlowchartView* view = currentView())
        view->copy();
}

void UIMultiFlowchartView::paste()
{
    UIFlowchartView* view = currentView();
    // Pastes only while the view or its viewport has keyboard focus, so a paste shortcut typed
    // into another widget, such as the search field, adds no nodes.
    if (view && (view->hasFocus() || view->viewport()->hasFocus()))
        view->paste();
}

void UIMultiFlowchartView::onEnvVarEdit()
{
    if (UIFlowchartView* view = currentView())
        view->onEnvVarEdit();
}

void UIMultiFlowchartView::applyNodeSize()
{
    for (UIFlowchartView* view : std::as_const(m_views))
        view->applyNodeSize();
}

// Lists the tab-switching actions in tool bar order: each tool bar entry is mapped back to its
// button's action, and plain buttons such as the variable ones are left out.
QList<QAction*> UIMultiFlowchartView::tabButtons() const
{
    QList<QAction*> buttons;
    if (!m_toolbar)
        return buttons;
    for (QAction* entry : m_toolbar->actions()) {
        for (auto it = m_toolbarEntries.cbegin(); it != m_toolbarEntries.cend(); ++it) {
            if (it.value() == entry && m_tabActions.contains(it.key()))
                buttons << it.key();
        }
    }
    return buttons;
}

QList<QAction*> UIMultiFlowchartView::variableActions() const
{
    return {m_editVarAction, m_addVarAction, m_deleteVarAction, m_refreshVarAction};
}

void UIMultiFlowchartView::onNodeChange(bool bonNode)
{
    if (!m_valueView)
        return;
    // While a run goes, the node level holds the running node's variables,
    // which its worker pushed: taking them away would fail its step.
    if (!bonNode && !(m_runner && m_runner->isRunning()))
        variableManager()->popVariables(KVariableManager::NodeLevel);
    refreshValueView();
}

void UIMultiFlowchartView::refreshValueView()
{
    if (!m_valueView)
        return;
    // Filling the view lays out every variable, which costs more than a
    // quick step of a run: nobody sees it in a minimized window.
    if (window()->isMinimized()) {
        m_valueViewStale = true;
        if (m_minimizedWindow != window()) {
            if (m_minimizedWindow)
                m_minimizedWindow->removeEventFilter(this);
            m_minimizedWindow = window();
            m_minimizedWindow->installEventFilter(this);
        }
        return;
    }
    m_valueViewStale = false;
    m_valueView->update(variableManager(), true);
}

bool UIMultiFlowchartView::eventFilter(QObject* watched, QEvent* event)
{
    // Refills only once, when the watched window leaves the minimized state while the view is
    // stale; the event itself is always passed on.
    if (watched == m_minimizedWindow && event->type() == QEvent::WindowStateChange && m_valueViewStale
        && m_valueView && !m_minimizedWindow->isMinimized()) {
        m_valueViewStale = false;
        m_valueView->update(variableManager(), true);
    }
    return QFrame::eventFilter(watched, event);
}

void UIMultiFlowchartView::onNodeSelectionChange(UINodeWidget* pNode)
{
    if (!m_propertyPane)
        return;
    // Skips reselecting the node already shown, which would otherwise build a new config dialog.
    if (m_propertyPane->kind() == UIPropertyPane::ShowsNode && m_propertyPane->currentNode() == pNode)
        return;
    // Only a selection signalled by a flowchart view shows the node; a direct call, where sender()
    // is null, or a null node clears the pane.
    if (qobject_cast<UIFlowchartView*>(sender()) && pNode)
        m_propertyPane->showNode(pNode, pNode->createConfigDialog(m_runner, variableManager()));
    else
        m_propertyPane->showNode(nullptr, nullptr);
}

void UIMultiFlowchartView::onLinkSelectionChange(UILinkWidget* pLink)
{
    if (!m_propertyPane)
        return;
    // Same rule as for nodes: the link already shown is kept, and a null sender or link clears the
    // pane.
    if (m_propertyPane->kind() == UIPropertyPane::ShowsLink && m_propertyPane->currentLink() == pLink)
        return;
    if (qobject_cast<UIFlowchartView*>(sender()) && pLink)
        m_propertyPane->showLink(pLink);
    else
        m_propertyPane->showLink(nullptr);
}

void UIMultiFlowchartView::onExecuting(const KBaseNodeXPtr& workingNode, const KBaseLinkXPtr& workingLink)
{
    // Every view is told, since the running node may sit in any flow.
    for (UIFlowchartView* view : std::as_const(m_views))
        view->onExecuting(workingNode, workingLink);
}

void UIMultiFlowchartView::onExeResult(const KBaseNodeXPtr& workingNode, const QString& result)
{
    for (UIFlowchartView* view : std::as_const(m_views))
        view->onExeResult(workingNode, result);
}

void UIMultiFlowchartView::onTabChange()
{
    emit updateToolbar();
    refreshActionsStatus();
}

void UIMultiFlowchartView::onActionTriggered()
{
    // Maps the clicked button's action to its tab index; actions that are not tab buttons are
    // ignored.
    const auto it = m_tabActions.constFind(qobject_cast<QAction*>(sender()));
    if (it == m_tabActions.cend())
        return;
    m_tabs->setCurrentIndex(it.value());
    // A click on the current tab's button unchecked it and changed no tab.
    refreshActionsStatus();
}

void UIMultiFlowchartView::refreshActionsStatus()
{
    const int current = m_tabs ? m_tabs->currentIndex() : -1;
    // Only the current tab's button ends up checked; if no tab is current (index -1), none matches
    // and m_variablesShown keeps its old value.
    for (auto it = m_tabActions.cbegin(); it != m_tabActions.cend(); ++it) {
        QAction* action = it.key();
        const bool isCurrent = it.value() == current;
        action->setChecked(isCurrent);
        if (isCurrent) {
            m_variablesShown = action->text() == QLatin1String(VariablesTab);
            setVariableActionsVisible(m_variablesShown);
        }
    }
}

void UIMultiFlowchartView::onFindNext()
{
    const QString text = m_search->getSearchString();
    const bool caseSensitive = m_search->isCaseSensitive();
    const bool wholeWord = m_search->isWholeWord();
    // On the variables tab the search runs in the value view and leaves the flow position alone.
    if (m_variablesShown) {
        m_valueView->find(text, true, caseSensitive, wholeWord);
        return;
    }
    const QList<UIFlowchartView*> views = m_views.values();
    // m_findView stays on the view that matched, so the next call searches that view again and its
    // own find moves on from its last hit; for example, with three views and a hit in view 1, tab
    // 1 is shown and the next call starts in view 1.
    if (m_findView < 0)
        m_findView = 0;
    // No wrap-around: past the last view only a new find text starts again.
    for (; m_findView < views.size(); ++m_findView) {
        if (views.at(m_findView)->find(text, true, caseSensitive, wholeWord)) {
            m_tabs->setCurrentIndex(m_findView);
            return;
        }
    }
}

void UIMultiFlowchartView::onFindPrevious()
{
    const QString text = m_search->getSearchString();
    const bool caseSensitive = m_search->isCaseSensitive();
    const bool wholeWord = m_search->isWholeWord();
    if (m_variablesShown) {
        m_valueView->find(text, false, caseSensitive, wholeWord);
        return;
    }
    const QList<UIFlowchartView*> views = m_views.values();
    // Read as unsigned, a reset position (-1) starts at the last view too.
    if (unsigned(m_findView) >= unsigned(views.size()))
        m_findView = int(views.size()) - 1;
    for (; m_findView >= 0; --m_findView) {
        if (views.at(m_findView)->find(text, false, caseSensitive, wholeWord)) {
            m_tabs->setCurrentIndex(m_findView);
            return;
        }
    }
}

void UIMultiFlowchartView::onResetFind()
{
    for (UIFlowchartView* view : std::as_const(m_views))
        view->resetFind();
    // With -1, the next forward search starts at view 0 and a backward one starts at the last
    // view.
    m_findView = -1;
}

void UIMultiFlowchartView::setupUi()
{
    // The old tabs take their pages, views and value view with them; the tool bar takes its
    // buttons and actions, so both maps must be cleared as well.
    if (m_tabs) {
        m_tabs->disconnect(this);
        delete m_tabs;
    }
    delete m_toolbar;
    m_tabActions.clear();
    m_toolbarEntries.clear();
    m_views.clear();
    m_findView = 0;

    m_tabs = new UITabWidget(this);
    m_toolbar = new QToolBar(this);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar{background-color:#bababa;border: 0px;}"));
    m_toolbar->setObjectName(QStringLiteral("mainviewtoolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMinimumHeight(24);
    m_toolbar->setMaximumHeight(24);
    m_toolbar->setContentsMargins(0, 0, 0, 0);

    // Flow tabs are added in the document's own order, and null flows are skipped.
    for (const auto& [name, flow] : *m_doc) {
        if (flow)
            addFlowTab(QString::fromStdString(name), flow);
    }

    auto variablesPage = new QWidget;
    variablesPage->setObjectName(QStringLiteral("_variables"));
    auto variablesLayout = new QGridLayout(variablesPage);
    variablesLayout->setObjectName(QStringLiteral("gridLayout2"));
    variablesLayout->setSpacing(0);
    variablesLayout->setContentsMargins(0, 0, 0, 0);
    m_valueView = new UIValueView(variablesPage);
    connect(m_valueView, &UIValueView::varModified, this, &UIMultiFlowchartView::flowViewModified);
    refreshValueView();
    variablesLayout->addWidget(m_valueView, 0, 0);
    const int variablesIndex = m_tabs->addTab(variablesPage, QLatin1String(VariablesTab));
    addTabButton(QLatin1String(VariablesTab), variablesIndex, QStringLiteral("EnvVar"));

    // Index -1 makes plain buttons that switch no tab; they stay hidden until the variables tab
    // becomes current.
    m_editVarAction = addTabButton(QStringLiteral("Edit Variable"), -1, QStringLiteral("EnvVarEdit"));
    connect(m_editVarAction, &QAction::triggered, m_valueView, &UIValueView::onEditVar);
    m_addVarAction = addTabButton(QStringLiteral("Add Variable"), -1, QStringLiteral("EnvVarAdd"));
    connect(m_addVarAction, &QAction::triggered, m_valueView, &UIValueView::onAddVar);
    m_deleteVarAction = addTabButton(QStringLiteral("Delete Variable"), -1, QStringLiteral("EnvVarDelete"));
    connect(m_deleteVarAction, &QAction::triggered, m_valueView, &UIValueView::onDeleteVar);
    m_refreshVarAction = addTabButton(QStringLiteral("Refresh Variables"), -1, QStringLiteral("EnvVarRefresh"));
    connect(m_refreshVarAction, &QAction::triggered, m_valueView, &UIValueView::onRefresh);
    setVariableActionsVisible(false);

    m_search = new KSearchWidget(this);
    connect(m_search, &KSearchWidget::findNext, this, &UIMultiFlowchartView::onFindNext);
    connect(m_search, &KSearchWidget::findPrevious, this, &UIMultiFlowchartView::onFindPrevious);
    connect(m_search, &KSearchWidget::findTextChanged, this, &UIMultiFlowchartView::onResetFind);
    m_toolbar->addWidget(m_search);
    m_toolbar->addSeparator();

    m_layout->addWidget(m_toolbar, 0, 0);
    m_layout->addWidget(m_tabs, 1, 0);
    // Connected only after every tab exists, since adding the first tab to an empty tab widget
    // already changes the current index.
    connect(m_tabs, &QTabWidget::currentChanged, this, &UIMultiFlowchartView::onTabChange);
    // A document without flows opens on the variables tab.
    refreshActionsStatus();
}

void UIMultiFlowchartView::addFlowTab(const QString& name, const XPtr<KFlowDoc>& flow)
{
    auto page = new QWidget;
    page->setObjectName(QStringLiteral("_oneView"));
    auto pageLayout = new QGridLayout(page);
    pageLayout->setObjectName(QStringLiteral("gridLayout3"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    // Each view gets its own flow, the whole document and the runner; its canvas is a fixed 1000
    // by 2000 area from the origin.
    auto view = new UIFlowchartView(flow, m_doc, m_runner, page);
    connect(view, &UIFlowchartView::flowViewModified, this, &UIMultiFlowchartView::flowViewModified);
    connect(view, &UIFlowchartView::nodeChanged, this, &UIMultiFlowchartView::onNodeChange);
    connect(view, &UIFlowchartView::selectNode, this, &UIMultiFlowchartView::onNodeSelectionChange);
    connect(view, &UIFlowchartView::selectLink, this, &UIMultiFlowchartView::onLinkSelectionChange);
    view->setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    view->show();

    m_views.insert(name, view);
    pageLayout->addWidget(view, 0, 0);
    const int index = m_tabs->addTab(page, name);
    addTabButton(name, index, QStringLiteral("FlowView"));
}

// Makes a tool bar button for the action and records the tool bar's own entry for it in
// m_toolbarEntries, which is what hides the button later.
QAction* UIMultiFlowchartView::addTabButton(const QString& text, int index, const QString& iconName)
{
    auto action = new QAction(text, m_toolbar);
    auto button = new QToolButton(m_toolbar);
    button->setDefaultAction(action);
    m_toolbarEntries.insert(action, m_toolbar->addWidget(button));
    // An index of 0 or more makes a checkable tab-switching button with its text beside the icon,
    // followed by a separator.
    if (index >= 0) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        action->setCheckable(true);
        action->setChecked(false);
        connect(action, &QAction::triggered, this, &UIMultiFlowchartView::onActionTriggered);
        m_toolbar->addSeparator();
        m_tabActions.insert(action, index);
    }
    action->setIcon(UIIconMap::instance()->icon(iconName));
    // The first tab is made current with its button checked; with flows "A" and "B", A gets index
    // 0, B index 1 and the variables tab index 2, while a document with no flows gives the
    // variables tab index 0.
    if (index == 0) {
        m_tabs->setCurrentIndex(0);
        action->setChecked(true);
    }
    return action;
}

void UIMultiFlowchartView::setVariableActionsVisible(bool visible)
{
    for (QAction* action : variableActions()) {
        // Actions not yet made by setupUi are null and are skipped.
        if (!action)
            continue;
        action->setVisible(visible);
        // The button stands in the tool bar through its own entry.
        if (QAction* entry = m_toolbarEntries.value(action))
            entry->setVisible(visible);
    }
}

void UIMultiFlowchartView::releaseShownItems()
{
    // The pane may show an item of a view that is about to go: it shows
    // nothing from here on, its edits applied while the item lives. They
    // land in a document on its way out, which no one marks modified.
    if (m_propertyPane && (m_propertyPane->currentNode() || m_propertyPane->currentLink())) {
        // Blocks the pane's signals while it is cleared, so that applying its edits does not emit
        // modelEdited and mark this view modified.
        const QSignalBlocker quiet(m_propertyPane.data());
        m_propertyPane->showNode(nullptr, nullptr);
    }
}
