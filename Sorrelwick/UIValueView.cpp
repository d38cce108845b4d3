/*
 * Shows a variable manager's sets as tabs, each page holding one VarListView, with add, delete and
 * refresh tool buttons in the tab bar's corner. update() walks the manager's set list by position:
 * it refills existing tabs, adds tabs for extra sets and removes surplus tabs from the end, so
 * m_views stays index-aligned with the tab widget. The add, edit and delete slots and the context
 * menu forward to the current tab's view, and add and delete emit varModified(true) when the view
 * reports a change. find() searches one tab after another, starting at the current tab.
 */
#include "UIValueView.h"

#include "VarListView.h"

#include "AppPaths.h"
#include "KVariableManager.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>
#include <QTabWidget>
#include <QToolButton>

namespace {

// Adds a separator only when the directory text ends in neither slash nor backslash, so "C:/app"
// and "C:/app/" both give "C:/app/pixmaps/".
QString pixmapDirectory()
{
    QString directory = QString::fromStdString(GetApplicationDirectory());
    if (!directory.endsWith(QLatin1Char('/')) && !directory.endsWith(QLatin1Char('\\')))
        directory += QLatin1Char('/');
    return directory + QLatin1String("pixmaps/");
}

// Each button is a fixed 16x16 auto-raise button, owned by `parent`. Its icon file is looked up by
// `image` under the pixmaps directory.
QToolButton* makeButton(QWidget* parent, const QString& image, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(16, 16);
    button->setAutoRaise(true);
    button->setIcon(QIcon(pixmapDirectory() + image));
    button->setToolTip(toolTip);
    return button;
}

} // namespace

UIValueView::UIValueView(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setTabPosition(QTabWidget::South);
    m_tabWidget->setTabShape(QTabWidget::Triangular);
    // The tab widget spans three columns of row 0 and fills the view, because the margins and
    // spacing are zero.
    m_layout->addWidget(m_tabWidget, 0, 0, 1, 3);

    auto* corner = new QWidget(m_tabWidget);
    auto* cornerLayout = new QGridLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    cornerLayout->setSpacing(0);
    m_addButton = makeButton(corner, QStringLiteral("VarAdd"), tr("Add Variable"));
    m_deleteButton = makeButton(corner, QStringLiteral("VarDelete"), tr("Delete Variable"));
    m_refreshButton = makeButton(corner, QStringLiteral("VarRefresh"), tr("Refresh Variables"));
    cornerLayout->addWidget(m_addButton, 0, 0);
    cornerLayout->addWidget(m_deleteButton, 0, 1);
    cornerLayout->addWidget(m_refreshButton, 0, 2);
    // The tabs sit at the bottom (South), so the buttons go in the bottom-right corner.
    m_tabWidget->setCornerWidget(corner, Qt::BottomRightCorner);

    connect(m_addButton, &QToolButton::clicked, this, &UIValueView::onAddVar);
    connect(m_deleteButton, &QToolButton::clicked, this, &UIValueView::onDeleteVar);
    connect(m_refreshButton, &QToolButton::clicked, this, &UIValueView::onRefresh);
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &UIValueView::onTabChange);

    // Everything starts hidden. The corner widget is a child of the tab widget, so the refresh
    // button stays out of sight until update() shows the tabs.
    m_tabWidget->hide();
    m_addButton->hide();
    m_deleteButton->hide();
    resize(QSize(486, 396).expandedTo(minimumSizeHint()));
}

UIValueView::~UIValueView() = default;

void UIValueView::update(KVariableManager* vm, bool editable)
{
    // The manager is stored before the null check, so a null `vm` also clears the pointer that
    // onRefresh uses, and the tabs stay as they were.
    m_varManager = vm;
    if (!vm)
        return;

    // A copy of the stack: the worker replaces the node's set during a run.
    const KVariableManager::SetList sets = vm->sets();
    // Tabs are matched to sets by position. With 3 tabs and 2 sets, tabs 0 and 1 are refilled and
    // tab 2 is removed. With 1 tab and 3 sets, tab 0 is refilled and two tabs are added.
    const int oldCount = m_tabWidget->count();
    int i = 0;
    for (const KVariableManager::VariableSet& set : sets) {
        const QString title = QString::fromStdString(set.name);
        // A set at level 0 gets a read-only view; any other level gets an editable one.
        const bool editFlag = set.level != 0;
        if (i < oldCount)
            updateVarTab(i, title, set.variables, vm, editFlag);
        else
            addVarTab(title, set.variables, vm, editFlag);
        ++i;
    }
    // Removing from the highest index down keeps the lower indices valid while removeTab takes
    // entries out of m_views.
    for (int index = oldCount - 1; index >= i; --index)
        removeTab(index);

    m_tabWidget->show();
    if (editable) {
        m_addButton->show();
        m_deleteButton->show();
    }
    // With two or more sets the second tab (index 1) is selected. onTabChange then sets the add
    // and delete buttons from that view's editable flag.
    if (m_tabWidget->count() > 1)
        m_tabWidget->setCurrentIndex(1);
    onTabChange();
}

void UIValueView::addVarTab(const QString& name, const XPtr<KVariable>& set, KVariableManager* vm, bool editFlag)
{
    // The view is appended to m_views right after addTab, so index i of both lists names the same
    // tab.
    auto* page = new QWidget(m_tabWidget);
    auto* pageLayout = new QGridLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* view = new VarListView(page);
    connect(view, &VarListView::varModified, this, &UIValueView::varModified);
    view->setEditable(editFlag);
    view->setQuickUpdate(m_quickUpdate);
    view->show();
    pageLayout->addWidget(view, 0, 0);
    m_tabWidget->addTab(page, name);
    view->setVar(set, vm);
    m_views.append(view);
}

void UIValueView::updateVarTab(int index, const QString& name, const XPtr<KVariable>& set, KVariableManager* vm,
                               bool editFlag)
{
    // If the tab and view lists are out of step, the method returns and leaves that tab as it was.
    if (index >= m_tabWidget->count() || index >= m_views.size() || !m_views.at(index))
        return;
    VarListView* view = m_views.at(index);
    m_tabWidget->setTabText(index, name);
    view->setEditable(editFlag);
    view->setQuickUpdate(m_quickUpdate);
    view->setVar(set, vm);
}

void UIValueView::removeTab(int index)
{
    if (index < 0 || index >= m_tabWidget->count())
        return;
    QWidget* page = m_tabWidget->widget(index);
    // The view is taken out of m_views before its tab goes, so the later indices of both lists
    // still match.
    VarListView* view = index < m_views.size() ? m_views.takeAt(index) : nullptr;
    m_tabWidget->removeTab(index);
    // A view with its edit dialog or question open is still running; it
    // deletes its page when the box closes.
    if (view && view->getBlockUpdate())
        view->deleteAfterBox(page);
    else
        delete page;
}

void UIValueView::clear()
{
    // m_varManager is kept, so onRefresh can rebuild the tabs afterwards.
    m_tabWidget->hide();
    m_addButton->hide();
    m_deleteButton->hide();
    for (int index = m_tabWidget->count() - 1; index >= 0; --index)
        removeTab(index);
}

VarListView* UIValueView::currentView() const
{
    // The current index is -1 when there are no tabs, and the method then returns null.
    const int index = m_tabWidget->currentIndex();
    if (index < 0 || index >= m_views.size())
        return nullptr;
    return m_views.at(index);
}

void UIValueView::onTabChange()
{
    VarListView* view = currentView();
    if (!view)
        return;
    m_addButton->setVisible(view->getEditable());
    m_deleteButton->setVisible(view->getEditable());
}

bool UIValueView::onAddVar()
{
    VarListView* view = currentView();
    if (!view)
        return false;
    const bool added = view->onAddVar();
    if (added)
        emit varModified(true);
    return added;
}

bool UIValueView::onDeleteVar()
{
    VarListView* view = currentView();
    if (!view)
        return false;
    const bool deleted = view->onDeleteVar();
    if (deleted)
        emit varModified(true);
    return deleted;
}

bool UIValueView::onEditVar()
{
    VarListView* view = currentView();
    if (!view)
        return false;
    // The view emits its own varModified, which reaches this view's signal through the connection
    // made in addVarTab. With no current row, the view's dynamic_cast fails and the call returns
    // false.
    return view->onEditVar(view->currentItem(), 0);
}

bool UIValueView::onRefresh()
{
    // Passes editable as true, so the add and delete buttons are shown again and onTabChange then
    // adjusts them. The method returns true even when no manager is bound.
    update(m_varManager, true);
    return true;
}

void UIValueView::contextMenuEvent(QContextMenuEvent* event)
{
    Q_UNUSED(event)
    auto* menu = new QMenu(this);
    // The menu deletes itself when closed. It pops up at the cursor position, not at the event's
    // position.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(tr("Add Variable"), this, &UIValueView::onAddVar);
    menu->addAction(tr("Edit Variable"), this, &UIValueView::onEditVar);
    menu->addSeparator();
    menu->addAction(tr("Delete Variable"), this, &UIValueView::onDeleteVar);
    menu->addSeparator();
    menu->addAction(tr("Refresh"), this, &UIValueView::onRefresh);
    menu->popup(QCursor::pos());
}

bool UIValueView::find(const QString& text, bool forward, bool caseSensitive, bool flag3)
{
    // The search starts at the current tab and steps one tab at a time in the chosen direction,
    // stopping at either end without wrapping. Each view is told whether its tab differs from the
    // starting one.
    m_findTab = m_tabWidget->currentIndex();
    if (m_findTab < 0)
        return false;
    const int step = forward ? 1 : -1;
    for (int tab = m_findTab; tab >= 0 && tab < m_tabWidget->count(); tab += step) {
        VarListView* view = tab < m_views.size() ? m_views.at(tab) : nullptr;
        if (view && view->find(text, forward, caseSensitive, flag3, tab != m_findTab)) {
            m_findTab = tab;
            m_tabWidget->setCurrentIndex(tab);
            return true;
        }
    }
    return false;
}
