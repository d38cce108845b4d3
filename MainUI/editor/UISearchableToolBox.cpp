/*
 * Builds a vertical splitter with a top panel (tool bar, a search field hidden until the search
 * tool is checked, and a result tree collapsed to zero height) over a QToolBox with one page per
 * sub-folder of the plugins folder. loadToolBox and refreshToolBox keep the pages in step with
 * that folder: known pages are refreshed, new folders get a page, and pages whose folder has gone
 * are removed. Search results hold raw pointers to pages and items, so they are cleared before any
 * page is rebuilt or removed. A double click on a result selects its page and item. Creating a
 * node starts an external designer detached, waits for its process to end, then finds the saved
 * form by setting or file time and selects it in its page.
 */
#include "UISearchableToolBox.h"

#include "EditorMessages.h"
#include "FancyLineEdit.h"
#include "MiniSplitter.h"
#include "ProcessEndWatcher.h"
#include "UIIconMap.h"
#include "UILoader.h"
#include "UIToolView.h"

#include "AppPaths.h"
#include "KLog.h"
#include "PluginManager.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayout>
#include <QProcess>
#include <QSettings>
#include <QToolBar>
#include <QToolBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Height of the tool bar and of the open search field: the top panel is one such row high, or two
// while the search field shows.
constexpr int PanelHeight = 24;
// Qt's largest widget extent, used to lift the height caps of the result tree and the top panel.
constexpr int MaximumExtent = 32767;
// Compared with page titles, which are folder names, so this names a sub-folder of plugins/.
const char AutoCreatedPage[] = "Automatic Created From Job";

QString applicationDirectory()
{
    return QString::fromStdString(GetApplicationDirectory());
}

QString pluginsFolder()
{
    return applicationDirectory() + QLatin1String("/plugins");
}

QString styleSheetText()
{
    // An unreadable or missing file gives an empty style sheet and so the default look.
    QFile file(applicationDirectory() + QLatin1String("/styles/toolbox.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll());
}

QSettings userSettings()
{
    // The per-user store in which savedNodeFile finds and records the last saved form.
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

QString samePathForm(const QString& path)
{
    // One form for comparing paths: native separators become '/' and cleanPath drops "." and
    // doubled slashes, so "C:\plugins\.\Build\a.xml" and "C:/plugins/Build/a.xml" compare equal.
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}

} // namespace

UISearchItem::UISearchItem(QTreeWidget* tree, UIToolView* page, UIToolViewItem* item)
    : QTreeWidgetItem(tree, 0)
    , m_page(page)
    , m_item(item)
{
}

UISearchItem::~UISearchItem() = default;

UISearchableToolBox::UISearchableToolBox(QWidget* parent, const QString&, Qt::WindowFlags)
    : QFrame(parent)
    , m_mainWindow(parent)
{
    setObjectName(QStringLiteral("searchtoobox"));
    setStyleSheet(styleSheetText());

    m_mainLayout = new QGridLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_splitter = new MiniSplitter(this);
    m_splitter->setOrientation(Qt::Vertical);
    m_mainLayout->addWidget(m_splitter, 0, 0);

    // Capped at one row until the search field or the results open; its layout stacks tool bar,
    // search field and result tree in that order.
    m_topPanel = new QWidget;
    m_topPanel->setContentsMargins(0, 0, 0, 0);
    m_topPanel->setMinimumHeight(PanelHeight);
    m_topPanel->setMaximumHeight(PanelHeight);
    m_topLayout = new QVBoxLayout(m_topPanel);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(0);

    m_toolBar = new QToolBar(m_topPanel);
    m_toolBar->setIconSize(QSize(16, 16));
    m_toolBar->setMinimumHeight(PanelHeight);
    m_toolBar->setMaximumHeight(PanelHeight);
    m_toolBar->setStyleSheet(QStringLiteral("QToolBar{background-color: #bababa;border: 0px;}"));
    UIIconMap* icons = UIIconMap::instance();
    // Each tool is a button from the icon map tied to a slot and followed by a separator; the
    // action is returned so the search tool can be made checkable.
    const auto addTool = [this, icons](const char* text, const char* icon, void (UISearchableToolBox::*slot)()) {
        QAction* action = icons->addToolButton(QString::fromLatin1(text),
                                               QStringLiteral(":/Tolvane/pixmaps/%1.png").arg(QLatin1String(icon)),
                                               m_toolBar);
        connect(action, &QAction::triggered, this, slot);
        m_toolBar->addSeparator();
        return action;
    };
    addTool(QT_TR_NOOP("Refresh/Reload toolbox"), "EnvVarRefresh", &UISearchableToolBox::onRefresh);
    addTool(QT_TR_NOOP("Setup Selected Node Application Path.."), "SetupPath",
            &UISearchableToolBox::onChangeNodeAppPath);
    addTool(QT_TR_NOOP("Create a New Node..."), "createUI", &UISearchableToolBox::onCreateNode);
    addTool(QT_TR_NOOP("Modify Selected Node Parameter Dialog User Interface..."), "modifyUI",
            &UISearchableToolBox::onModifyUI);
    addTool(QT_TR_NOOP("Add Selected Node to current build flowgraph"), "addNode", &UISearchableToolBox::onAddNode);
    m_searchAction = addTool(QT_TR_NOOP("Search Nodes Locally..."), "search", &UISearchableToolBox::onSearchLocal);
    m_searchAction->setCheckable(true);
    m_searchAction->setChecked(false);
    addTool(QT_TR_NOOP("Tolvane Online update..."), "searchmorenodes", &UISearchableToolBox::onSkelder);
    m_topLayout->addWidget(m_toolBar);

    // Hidden at zero height until onSearchLocal opens it; Return runs the search over every page.
    m_searchField = new FancyLineEdit(m_topPanel);
    m_searchField->setPixmap(QPixmap(QStringLiteral(":/Tolvane/pixmaps/magnifier_nomenu.png")));
    m_searchField->setSide(FancyLineEdit::Right);
    m_searchField->setHintText(tr("input here to search"));
    m_searchField->setMinimumHeight(0);
    m_searchField->setMaximumHeight(0);
    m_searchField->setContentsMargins(0, 0, 0, 0);
    m_searchField->hide();
    m_topLayout->addWidget(m_searchField);
    connect(m_searchField, &QLineEdit::returnPressed, this, &UISearchableToolBox::onBtnSearch);

    // A maximum height of zero keeps it from taking room in the panel; onBtnSearch lifts the cap
    // only when there are results.
    m_resultTree = new QTreeWidget(m_topPanel);
    m_resultTree->setColumnCount(1);
    m_resultTree->setHeaderLabels({tr("Search result, double click to open")});
    m_resultTree->setMinimumSize(0, 0);
    m_resultTree->setMaximumSize(MaximumExtent, 0);
    m_resultTree->setContentsMargins(0, 0, 0, 0);
    m_resultTree->hide();
    m_topLayout->addWidget(m_resultTree);
    connect(m_resultTree, &QTreeWidget::itemDoubleClicked, this, &UISearchableToolBox::onSelectSearchResult);

    m_toolBox = new QToolBox;
    m_toolBox->setContentsMargins(0, 0, 0, 0);
    m_toolBox->setCurrentIndex(1);

    m_splitter->addWidget(m_topPanel);
    m_splitter->addWidget(m_toolBox);

    connect(UILoader::getInstance(), &UILoader::pluginXMLAutocreated, this,
            &UISearchableToolBox::onRefreshAutoCreationFolder);
}

UISearchableToolBox::~UISearchableToolBox() = default;

bool UISearchableToolBox::loadToolBox()
{
    const QDir plugins(pluginsFolder());
    if (!plugins.exists() || !plugins.isReadable())
        return false;

    // Counts every sub-folder, known or new, so a new page goes in at its folder's index in the
    // listing.
    int position = 0;
    const QFileInfoList entries = plugins.entryInfoList();
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String("..") || !entry.isDir())
            continue;
        const QString folderPath = entry.absoluteFilePath();
        // A folder that already has a page is refreshed rather than given a second page.
        if (UIToolView* known = findToolView(folderPath)) {
            known->refresh();
        } else {
            // The page icon is a picture named like the folder, e.g. plugins/Build.png for
            // plugins/Build, else the generic ToolBox pixmap.
            QPixmap picture = UIIconMap::instance()->loadFile(folderPath + QLatin1String(".png"));
            if (picture.isNull())
                picture = UIIconMap::instance()->pixmap(QStringLiteral("ToolBox"));
            auto* page = new UIToolView(this);
            connect(page, &UIToolView::addNode, this, &UISearchableToolBox::addNode);
            // Results point into the page's items, so they go before the items are rebuilt.
            connect(page, &UIToolView::itemsAboutToBeRebuilt, this, &UISearchableToolBox::clearSearchResults);
            // Lets eventFilter see the page being hidden.
            page->installEventFilter(this);
            page->init(folderPath);
            m_toolBox->insertItem(position, page, QIcon(picture), name);
        }
        ++position;
    }
    m_toolBox->layout()->setSpacing(0);
    return true;
}

// A page hidden while it has the focus passes the focus on along the chain,
// into whichever project window comes next, and the MDI area then makes that
// window the active one: the focus stays in the toolbox instead.
bool UISearchableToolBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide) {
        auto* page = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Only when the focus is on the page being hidden or inside it.
        if (page && focus && (focus == page || page->isAncestorOf(focus)))
            m_toolBox->setFocus(Qt::OtherFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

void UISearchableToolBox::refreshToolBox()
{
    // Loads first so that new folders get pages, then walks backwards because removeItem shifts
    // the indices of later pages.
    loadToolBox();
    for (int i = m_toolBox->count() - 1; i >= 0; --i) {
        auto* page = qobject_cast<UIToolView*>(m_toolBox->widget(i));
        // Pages with no folder path, or whose folder still exists, stay.
        if (!page || page->folderPath().isEmpty() || QFileInfo::exists(page->folderPath()))
            continue;
        // Results point into the page.
        clearSearchResults();
        m_toolBox->removeItem(i);
        delete page;
    }
    m_toolBox->layout()->setSpacing(0);
    // Runs once the pages match the folders on disk.
    PluginManager::instance()->checkPluginExistence();
}

UIToolView* UISearchableToolBox::findToolView(const QString& folderPath) const
{
    for (int i = 0; i < m_toolBox->count(); ++i) {
        auto* page = qobject_cast<UIToolView*>(m_toolBox->widget(i));
        if (page && page->folderPath() == folderPath)
            return page;
    }
    return nullptr;
}

UIToolView* UISearchableToolBox::currentPage() const
{
    return qobject_cast<UIToolView*>(m_toolBox->currentWidget());
}

void UISearchableToolBox::onSkelder()
{
    // Only a failed start warns the user.
    if (QProcess::startDetached(applicationDirectory() + QLatin1String("/Skelder"), {QStringLiteral("-start")}))
        return;
    EditorMessages::warning(nullptr, QStringLiteral("Onile Update"),
                            QStringLiteral("Can't start online update application"), QMessageBox::Ok,
                            QMessageBox::Ok);
}

void UISearchableToolBox::onBtnSearch()
{
    // Each search starts from an empty list.
    m_resultTree->clear();
    const QString text = m_searchField->typedText();
    for (int i = 0; i < m_toolBox->count(); ++i) {
        auto* page = qobject_cast<UIToolView*>(m_toolBox->widget(i));
        if (!page)
            continue;
        QList<UIToolViewItem*> found;
        page->searchItems(text, found);
        // A result reads as page title, "->", then the page's text for the item, e.g.
        // "Build->Compile".
        const QString prefix = m_toolBox->itemText(i) + QLatin1String("->");
        for (UIToolViewItem* item : std::as_const(found)) {
            auto* result = new UISearchItem(m_resultTree, page, item);
            result->setText(0, prefix + page->searchText(item));
        }
    }
    // With no hit the list stays empty and keeps its size and visibility as they were.
    if (m_resultTree->topLevelItemCount() == 0)
        return;
    m_resultTree->setMinimumSize(0, 0);
    m_resultTree->setMaximumSize(MaximumExtent, MaximumExtent);
    m_topPanel->setMinimumSize(0, 0);
    m_topPanel->setMaximumSize(MaximumExtent, MaximumExtent);
    m_resultTree->show();
}

void UISearchableToolBox::onSelectSearchResult(QTreeWidgetItem* item, int)
{
    // onBtnSearch puts only UISearchItem entries in the tree; the cast guards any other item.
    auto* result = dynamic_cast<UISearchItem*>(item);
    if (!result || !result->page())
        return;
    m_toolBox->setCurrentWidget(result->page());
    if (result->item()) {
        result->page()->setCurrentItem(result->item());
        result->page()->scrollToItem(result->item());
    }
    // The list is hidden; its entries stay until the next search or page rebuild.
    hideSearchResults();
}

void UISearchableToolBox::clearSearchResults()
{
    m_resultTree->clear();
    hideSearchResults();
}

void UISearchableToolBox::hideSearchResults()
{
    m_resultTree->hide();
    m_resultTree->setMinimumSize(0, 0);
    m_resultTree->setMaximumSize(MaximumExtent, 0);
    m_topPanel->setMinimumHeight(PanelHeight);
    // Back to one row, or two while the search field is open.
    m_topPanel->setMaximumHeight(m_searchAction->isChecked() ? 2 * PanelHeight : PanelHeight);
}

void UISearchableToolBox::onChangeNodeAppPath()
{
    if (UIToolView* page = currentPage())
        page->setPathForSelectedNode();
}

void UISearchableToolBox::onCreateNode()
{
    // One designer at a time: a second start is refused while the watched process runs.
    if (m_designer && m_designer->isRunning()) {
        EditorMessages::warning(this, tr("Already creating new node"),
                                tr("You are still creating a new node, please finish that one before continuing"),
                                QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // The watcher of a designer that has ended is released before a new start.
    m_designer.reset();
    // File times run on the kernel's coarse clock, a little behind this one.
    m_designerStarted = QDateTime::currentDateTime().addSecs(-1);
    const QString program = applicationDirectory() + QLatin1String("/Wendle");
    qint64 pid = 0;
    // The watcher follows the detached designer by the process id filled in here.
    if (!ProcessEndWatcher::startDetached(program, QStringList(), &pid)) {
        KLog(KLogProblem, "can not start the form designer %s", program.toUtf8().constData());
        return;
    }
    m_designer = std::make_unique<ProcessEndWatcher>(pid);
    // Set only after a successful start, so the ended slot acts only for a designer this toolbox
    // started.
    m_creating = true;
    connect(m_designer.get(), &ProcessEndWatcher::ended, this, &UISearchableToolBox::oncreateNewPluginNodeFinished);
}

QString UISearchableToolBox::savedNodeFile() const
{
    QSettings settings = userSettings();
    const QString named = settings.value(QStringLiteral("LastSavedNodeFile")).toString();
    // The recorded file counts only when it was modified at or after the designer's start, i.e.
    // during this run.
    if (!named.isEmpty() && QFileInfo(named).lastModified() >= m_designerStarted)
        return named;

    // Otherwise the newest *.xml under plugins/ written since the start; newestTime begins at the
    // start time, so older forms never count, and of equal times the last one found wins.
    QString newest;
    QDateTime newestTime = m_designerStarted;
    QDirIterator forms(pluginsFolder(), {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (forms.hasNext()) {
        const QFileInfo form(forms.next());
        if (form.lastModified() >= newestTime) {
            newest = form.absoluteFilePath();
            newestTime = form.lastModified();
        }
    }
    // Recorded so that the next call finds the form through the setting.
    if (!newest.isEmpty())
        settings.setValue(QStringLiteral("LastSavedNodeFile"), newest);
    return newest;
}

void UISearchableToolBox::oncreateNewPluginNodeFinished()
{
    if (!m_creating)
        return;
    // Same path form as the page folders, so the prefix test below compares like with like.
    const QString saved = samePathForm(savedNodeFile());
    if (saved.isEmpty() || !QFileInfo::exists(saved))
        return;
    // Whole folders: a form under BuildTools/ belongs to BuildTools, not Build.
    UIToolView* page = nullptr;
    for (int i = 0; i < m_toolBox->count() && !page; ++i) {
        auto* candidate = qobject_cast<UIToolView*>(m_toolBox->widget(i));
        // E.g. saved "/app/plugins/BuildTools/x.xml" fails "/app/plugins/Build/" but matches
        // "/app/plugins/BuildTools/".
        if (candidate && saved.startsWith(samePathForm(candidate->folderPath()) + QLatin1Char('/')))
            page = candidate;
    }
    if (!page)
        return;
    // A form saved in a group leaves the page folder's time as it was; a
    // whole walk reads only the forms that changed.
    page->clearModifiedTime();
    page->refresh();
    // The page looks items up by native path; a found form is selected and scrolled into view.
    if (UIToolViewItem* item = page->findItemByFile(QDir::toNativeSeparators(saved))) {
        m_toolBox->setCurrentWidget(page);
        page->setCurrentItem(item);
        page->scrollToItem(item);
    }
}

void UISearchableToolBox::onModifyUI()
{
    if (UIToolView* page = currentPage())
        page->modifyUI();
}

void UISearchableToolBox::onAddNode()
{
    if (UIToolView* page = currentPage())
        page->addSelectedNodeToFlowgraph();
}

void UISearchableToolBox::onSearchLocal()
{
    // The search tool's check state opens or closes the search field and sets the top panel to two
    // rows or one.
    if (m_searchAction->isChecked()) {
        m_searchField->setMinimumHeight(PanelHeight);
        m_searchField->setMaximumHeight(PanelHeight);
        m_topPanel->setMinimumHeight(PanelHeight);
        m_topPanel->setMaximumHeight(2 * PanelHeight);
        m_searchField->show();
    } else {
        m_searchField->setMinimumHeight(0);
        m_searchField->setMaximumHeight(0);
        m_topPanel->setMinimumHeight(PanelHeight);
        m_topPanel->setMaximumHeight(PanelHeight);
        m_searchField->hide();
    }
}

void UISearchableToolBox::onRefresh()
{
    refreshToolBox();
}

void UISearchableToolBox::onRefreshAutoCreationFolder()
{
    // Only the first page with that title has its time cleared, so that its refresh reads every
    // form again; then the whole toolbox is refreshed.
    for (int i = 0; i < m_toolBox->count(); ++i) {
        if (m_toolBox->itemText(i) != QLatin1String(AutoCreatedPage))
            continue;
        if (auto* page = qobject_cast<UIToolView*>(m_toolBox->widget(i)))
            page->clearModifiedTime();
        break;
    }
    refreshToolBox();
    m_toolBox->layout()->setSpacing(0);
}
