/*
 * Builds a toolbox tree from a folder tree: each sub-folder becomes a group item and each .xml
 * form file becomes a plugin item. walkEntries and initGroup recurse with a list of the canonical
 * folder paths already on the walk, so a linked folder is not entered twice. A plugin item reuses
 * the plugin manager's cached plugin only while its time stamp matches the file, and otherwise
 * reloads the form through the UI loader. It then resolves the plugin's program through the
 * command-path table or a PATH search, and shows the item as available or greyed. The view turns
 * double clicks, the context menu and horizontal drags into addNode signals or drag text carrying
 * the plugin index. refresh rebuilds the whole tree only when the folder's modification time
 * changed, and emits itemsAboutToBeRebuilt before deleting the items.
 */
#include "UIToolView.h"

#include "EditorMessages.h"
#include "PlainText.h"
#include "ProcessEndWatcher.h"
#include "UIHelp.h"
#include "UIIconMap.h"
#include "UILoader.h"

#include "AppPaths.h"
#include "KCommandPath.h"
#include "KLog.h"
#include "KPlugin.h"
#include "PluginManager.h"
#include "ProgramLookup.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcessEnvironment>
#include <QSplashScreen>

namespace {

// A horizontal move of more than this many pixels with the button held
// starts a drag; a vertical one never does.
constexpr int DragDistance = 5;
// Side in pixels the item's icon is asked for when drawing the drag picture; the icon may give a
// smaller pixmap.
constexpr int DragPictureExtent = 300;

QString fromStd(const std::string& text)
{
    // The explicit byte count makes the whole std::string be read as UTF-8, embedded null bytes
    // included.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

qint64 modificationSeconds(const QFileInfo& file)
{
    // Whole seconds, because load compares this with the plugin's stored time stamp; a change
    // within the same second is not seen.
    return file.lastModified().toSecsSinceEpoch();
}

// The splash screen of the start-up while it is still there.
QSplashScreen* startupSplash()
{
    // The top-level widgets are searched on each call, so once the splash is hidden this returns
    // null and progress messages stop.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (auto* splash = qobject_cast<QSplashScreen*>(window); splash && splash->isVisible())
            return splash;
    }
    return nullptr;
}

bool isFormFile(const QFileInfo& entry)
{
    // isFile comes first, so a folder named like a form is walked as a group; the extension test
    // ignores case, so "Sort.XML" counts.
    return entry.isFile() && entry.absoluteFilePath().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// The entries a page or group is made of, in the listing's order; false when
// the folder cannot be read or lists nothing.
bool listFolder(const QString& folderPath, QFileInfoList& entries)
{
    const QDir folder(folderPath);
    // A missing or unreadable folder gives false without touching entries.
    if (!folder.exists() || !folder.isReadable())
        return false;
    entries = folder.entryInfoList();
    return !entries.isEmpty();
}

// Walks one folder level into new items under parent (the view or a group).
template <typename Parent>
void walkEntries(const QFileInfoList& entries, Parent* parent, const QStringList& onWalk, bool showProgress)
{
    for (const QFileInfo& entry : entries) {
        const QString fileName = entry.fileName();
        // The listing may name the folder itself and its parent; walking them would loop or leave
        // the page.
        if (fileName == QLatin1String(".") || fileName == QLatin1String(".."))
            continue;
        if (entry.isDir()) {
            // The constructor already attaches the item to parent, so a group that fails must be
            // deleted to take its row back out of the tree.
            auto* group = new UIToolViewItem(UIToolViewItem::Group, fileName, parent);
            if (!group->initGroup(entry.absoluteFilePath(), onWalk))
                delete group;
        } else if (isFormFile(entry)) {
            if (showProgress) {
                // Only the top-level walk from init passes showProgress, and a message is shown
                // only while the splash is still visible.
                if (QSplashScreen* splash = startupSplash()) {
                    splash->showMessage(
                        PlainText::literal(QObject::tr("Loading Tool Description File:%1......").arg(fileName)),
                        Qt::AlignBottom | Qt::AlignHCenter, Qt::black);
                }
            }
            // Attached before loading; a form that gives no plugin is deleted again, so it leaves
            // no row.
            auto* plugin = new UIToolViewItem(UIToolViewItem::Plugin, fileName, parent);
            if (!plugin->load(entry.absoluteFilePath()))
                delete plugin;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------

UIToolViewItem::UIToolViewItem(int kind, const QString& name, UIToolView* view)
    : QTreeWidgetItem(view, 0)
    , m_kind(kind)
    , m_name(name)
{
    // Both constructors share this, so group and plugin rows start with the same expansion and
    // flags rules.
    initialise();
}

UIToolViewItem::UIToolViewItem(int kind, const QString& name, UIToolViewItem* parent)
    : QTreeWidgetItem(parent, 0)
    , m_kind(kind)
    , m_name(name)
{
    initialise();
}

UIToolViewItem::~UIToolViewItem() = default;

void UIToolViewItem::initialise()
{
    // Expansion is set only when the item already belongs to a tree, so every row of a walked page
    // starts open.
    if (treeWidget())
        setExpanded(true);
    // Only plugin rows can be selected or dragged; group rows are enabled but cannot be selected.
    if (m_kind == Plugin)
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled | Qt::ItemIsEnabled);
    else
        setFlags(Qt::ItemIsEnabled);
}

bool UIToolViewItem::load(const QString& formFile)
{
    // Native separators keep the key the same as the one given to setFileName below, so
    // getPluginByFile finds the plugin on the next load.
    const QString path = QDir::toNativeSeparators(formFile);
    const QFileInfo file(path);
    const qint64 modified = modificationSeconds(file);

    PluginManager* manager = PluginManager::instance();
    XPtr<KPlugin> plugin = manager->getPluginByFile(path.toStdString());
    // The cached plugin is reused only when its stamp equals the file's time: a plugin stamped at
    // 990 s with the form now at 1000 s is reloaded.
    if (!plugin || plugin->getTimeStamp() != modified) {
        const XPtr<PluginConfig> loaded = UILoader::getInstance()->loadUI(path);
        if (!loaded)
            return false;
        plugin = manager->loadPlugin(loaded);
        if (plugin)
            plugin->setFileName(path.toStdString());
    }
    if (!plugin)
        return false;

    m_commandPathKey = fromStd(plugin->commandPathKey());
    // Stamped after every load, so a later load of an unchanged form skips the UI loader.
    plugin->setTimeStamp(modified);
    m_formFile = path;
    m_pluginIndex = fromStd(plugin->pluginIndex());
    m_name = fromStd(plugin->name());
    setText(0, m_name);
    // Plugins that are not commands stay available; only command plugins check for a program
    // below.
    m_available = true;

    const XPtr<PluginConfig> config = plugin->getPluginConfig();
    if (config && config->isCommand()) {
        // The command-path table is looked up by executor and application name, the same pair
        // searchPath records under.
        const QString stored = fromStd(KCommandPath::instance()->getValue(config->getExecutor(), config->getAppName()));
        // Three cases: nothing stored means a PATH search, whose result decides availability; a
        // stored path that exists is used; a stored path that is gone makes the item unavailable.
        if (stored.isEmpty()) {
            m_toolPath = searchPath(config);
            m_available = !m_toolPath.isEmpty();
        } else if (QFileInfo::exists(stored)) {
            m_toolPath = stored;
        } else {
            m_available = false;
        }
    }

    // The help page keeps the form's path up to and including the last dot and adds "htm":
    // "tools/Sort.xml" gives "tools/Sort.htm".
    const QString helpPage = path.left(path.lastIndexOf(QLatin1Char('.')) + 1) + QLatin1String("htm");
    UIHelp::instance()->setHelp(m_pluginIndex, helpPage);
    // Both indexes map to the same page, so help is found by either of them.
    UIHelp::instance()->setHelp(fromStd(plugin->v2pluginIndex()), helpPage);

    loadIcon(plugin, config);
    updateLook();
    updateToolTip();
    return true;
}

// A plugin's picture is cached under its indexes the first time it is read
// from beside its form.
void UIToolViewItem::loadIcon(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config)
{
    UIIconMap* icons = UIIconMap::instance();
    QPixmap picture;
    if (config) {
        // The icon map is tried first, so the file beside the form is read only when nothing is
        // cached under m_pluginIndex.
        picture = icons->pixmap(m_pluginIndex);
        if (picture.isNull()) {
            const QString folder = QFileInfo(m_formFile).absolutePath();
            // The icon name from the config is taken relative to the form's folder.
            picture = icons->loadFile(folder + QLatin1Char('/') + fromStd(config->getPluginIcon()));
            icons->addIcon(m_pluginIndex, picture);
            icons->addIcon(fromStd(plugin->v2pluginIndex()), picture);
        }
    }
    if (picture.isNull())
        picture = icons->pixmap(QStringLiteral("DefaultPlugin"));
    setIcon(0, QIcon(picture));
}

bool UIToolViewItem::initGroup(const QString& folderPath)
{
    // The folders above this group are on the walk already.
    QStringList onWalk;
    // Climbs through the enclosing groups; for a group, formFile holds its folder path, set by
    // initGroup.
    for (QTreeWidgetItem* above = parent(); above; above = above->parent()) {
        if (auto* group = dynamic_cast<UIToolViewItem*>(above))
            onWalk.prepend(QFileInfo(group->formFile()).canonicalFilePath());
    }
    // The view's root is prepended last, so the list runs from the root down to the nearest
    // enclosing group.
    if (auto* view = qobject_cast<UIToolView*>(treeWidget()))
        onWalk.prepend(QFileInfo(view->folderPath()).canonicalFilePath());
    return initGroup(folderPath, onWalk);
}

bool UIToolViewItem::initGroup(const QString& folderPath, const QStringList& onWalk)
{
    // A group that already has children is refused rather than walked into twice.
    if (childCount() > 0) {
        KLog(KLogProblem, "UIToolViewItem already inited,can not work on %s", folderPath.toUtf8().constData());
        return false;
    }
    // A link back to a folder above would walk the same forms again and
    // again, as deep as the system lets links be followed.
    const QString canonical = QFileInfo(folderPath).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so such a folder is refused as
    // well.
    if (canonical.isEmpty() || onWalk.contains(canonical)) {
        KLog(KLogProblem, "toolbox folder %s leads back to a folder above it; not entered",
             folderPath.toUtf8().constData());
        return false;
    }

    // A picture named after the folder sits beside it: "plugins/Math" looks for
    // "plugins/Math.png".
    QPixmap picture = UIIconMap::instance()->loadFile(folderPath + QLatin1String(".png"));
    if (picture.isNull())
        picture = UIIconMap::instance()->pixmap(QStringLiteral("GroupIcon"));
    setIcon(0, QIcon(picture));
    // Text after the last '/': "plugins/Math/Stats" gives "Stats"; a path without '/' is named
    // through QFileInfo.
    const int slash = folderPath.lastIndexOf(QLatin1Char('/'));
    setText(0, slash < 0 ? QFileInfo(folderPath).fileName() : folderPath.mid(slash + 1));
    // Groups keep their folder path here, which initGroup(folderPath) and findItemByFile rely on.
    m_formFile = folderPath;

    QFileInfoList entries;
    // Icon and text are already set when this fails; walkEntries then deletes the group.
    if (!listFolder(folderPath, entries))
        return false;
    // Children get the enclosing folders plus this one, so a link back to any of them is refused.
    walkEntries(entries, this, onWalk + QStringList{canonical}, false);
    return true;
}

QString UIToolViewItem::searchPath(const XPtr<PluginConfig>& config)
{
    if (!config)
        return QString();
    // PATH is read once per item and kept for later searches.
    if (m_environmentPath.isEmpty())
        m_environmentPath = QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));

    const std::string& executor = config->getExecutor();
    std::string found;
    // PATH is searched first, then the application directory.
    if (!m_environmentPath.isEmpty())
        found = findProgram(executor, m_environmentPath.toStdString());
    if (found.empty())
        found = findProgram(executor, GetApplicationDirectory());
    if (found.empty())
        return QString();

    const QString result = QDir::toNativeSeparators(fromStd(found));
    // Recorded under the executor and application name, the same key load reads, so the next load
    // finds it stored.
    KCommandPath::instance()->setValue(executor, config->getAppName(), config->getName(), result.toStdString(), false);
    return result;
}

void UIToolViewItem::updateAvailability()
{
    // Availability depends only on whether the path exists now; an empty path is always
    // unavailable.
    m_available = !m_toolPath.isEmpty() && QFileInfo::exists(m_toolPath);
    updateLook();
    updateToolTip();
}

void UIToolViewItem::updateLook()
{
    // Unavailable rows are drawn italic and dark grey, available ones plain and black.
    QFont look = font(0);
    look.setItalic(!m_available);
    setFont(0, look);
    setForeground(0, QBrush(m_available ? Qt::black : Qt::darkGray));
}

void UIToolViewItem::updateToolTip()
{
    // Group rows get no tool tip.
    if (m_kind != Plugin)
        return;
    if (m_available) {
        setToolTip(0, PlainText::literal(QObject::tr("Tool Path:%1").arg(m_toolPath)));
    } else {
        setToolTip(0, QObject::tr("Software not installed or configured. Install this software and click "
                                  "\"Setup Application Paths\" button "));
    }
}

// ---------------------------------------------------------------------------

UIToolViewItemDelegate::UIToolViewItemDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

UIToolViewItemDelegate::~UIToolViewItemDelegate() = default;

QSize UIToolViewItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every row gets the same 100 by 22 hint, whatever option and index say.
    return QSize(100, 22);
}

// ---------------------------------------------------------------------------

UIToolView::UIToolView(QWidget* parent, const QString&)
    : QTreeWidget(parent)
{
    setFrameShadow(QFrame::Plain);
    setFrameShape(QFrame::Panel);
    // This runs after the shape and shadow calls and resets both, so the view has no frame.
    setFrameStyle(0);
    setHeaderHidden(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setRootIsDecorated(false);
    // Drops are refused on both the widget and its viewport, although plugin items carry the drop
    // flag.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setItemDelegate(new UIToolViewItemDelegate(this));
}

// A designer still open stays open.
UIToolView::~UIToolView() = default;

bool UIToolView::init(const QString& folderPath)
{
    // A filled view is refused; refresh clears it before calling this.
    if (topLevelItemCount() > 0) {
        KLog(KLogProblem, "UIToolView already inited,can not work on %s", folderPath.toUtf8().constData());
        return false;
    }
    // The path is stored before listing, so refresh can try the same folder again if it cannot be
    // read now.
    m_folderPath = folderPath;
    QFileInfoList entries;
    if (!listFolder(folderPath, entries))
        return false;
    // The folder's time is taken here, and refresh compares it with the folder's current time.
    m_modifiedTime = QFileInfo(folderPath).lastModified();
    walkEntries(entries, this, QStringList{QFileInfo(folderPath).canonicalFilePath()}, true);
    return true;
}

void UIToolView::refresh()
{
    // A null time, never set or cleared by clearModifiedTime, always forces a rebuild.
    if (!m_modifiedTime.isNull() && m_modifiedTime == QFileInfo(m_folderPath).lastModified())
        return;
    // Emitted before clear, because clear deletes every item and any pointer to them would dangle.
    emit itemsAboutToBeRebuilt();
    clear();
    init(m_folderPath);
}

UIToolViewItem* UIToolView::findItemByFile(const QString& path) const
{
    // The iterator visits every item top-down and needs a non-const tree; each item is cast as
    // UIToolViewItem, as walkEntries creates them.
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(this)); *it; ++it) {
        auto* item = static_cast<UIToolViewItem*>(*it);
        // The match is exact, and plugin forms are stored with native separators, so the path must
        // use them too.
        if (item->formFile() == path)
            return item;
    }
    return nullptr;
}

void UIToolView::searchItems(const QString& text, QList<UIToolViewItem*>& items) const
{
    items.clear();
    for (QTreeWidgetItemIterator it(const_cast<UIToolView*>(this)); *it; ++it) {
        if ((*it)->text(0).contains(text, Qt::CaseInsensitive))
            items.append(static_cast<UIToolViewItem*>(*it));
    }
}

QString UIToolView::searchText(const QTreeWidgetItem* item) const
{
    if (!item)
        return QString();
    QString text = item->text(0);
    // An item "Sort" in group "Stats" inside group "Math" gives "Math->Stats->Sort".
    for (const QTreeWidgetItem* above = item->parent(); above; above = above->parent())
        text.prepend(above->text(0) + QLatin1String("->"));
    return text;
}

UIToolViewItem* UIToolView::firstSelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // The first item in selectedItems order, or null when nothing is selected.
    return selected.isEmpty() ? nullptr : static_cast<UIToolViewItem*>(selected.first());
}

bool UIToolView::warnWithoutSelection()
{
    // Returns true only after warning, so callers stop when it is true.
    if (!selectedItems().isEmpty())
        return false;
    EditorMessages::warning(this, tr("Please select a node in Toolbox first"), tr("Please select a node in Toolbox"),
                            QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

UIToolViewItem* UIToolView::pluginOf(const QModelIndex& index) const
{
    auto* item = static_cast<UIToolViewItem*>(itemFromIndex(index));
    // Null for an invalid index, for a group, or when no item is at the index.
    return item && item->kind() == UIToolViewItem::Plugin ? item : nullptr;
}

void UIToolView::addSelectedNodeToFlowgraph()
{
    if (warnWithoutSelection())
        return;
    UIToolViewItem* item = firstSelectedItem();
    // A selected group is ignored without a message.
    if (item->kind() != UIToolViewItem::Plugin)
        return;
    addNodeOf(item);
}

void UIToolView::addNodeOf(UIToolViewItem* item)
{
    // The index goes through a local because addNode takes a non-const reference.
    QString index = QStringLiteral("%1").arg(item->pluginIndex());
    emit addNode(index);
}

void UIToolView::setPathForSelectedNode()
{
    if (warnWithoutSelection())
        return;
    UIToolViewItem* item = firstSelectedItem();
    const QString key = item->commandPathKey();
    // Items without a key, such as groups, have nothing to set.
    if (key.isEmpty())
        return;
    KCommandPath* table = KCommandPath::instance();
    const QString current = fromStd(table->getValue(key.toStdString()));
    // A key such as "a:b" gives "b" as the dialog's title part and name filter; a key without ':'
    // gives an empty part.
    const QStringList parts = key.split(QLatin1Char(':'));
    const QString part = parts.size() > 1 ? parts.at(1) : QString();

    // Arguments are parent, caption, starting directory (the current path) and filter.
    QFileDialog dialog(this, tr("Set Path For  %1").arg(part), current, part);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    table->setValue(key.toStdString(), std::string(), std::string(), file.toStdString(), true);
    // The item is updated before saving, so its look and tool tip follow the new path even if
    // saving fails.
    item->setToolPath(file);
    item->updateAvailability();
    // The path holds for this run whatever happens; only a restart would lose it.
    std::string reason;
    if (!table->save(&reason)) {
        EditorMessages::warning(this, tr("Setup Application Path"),
                                tr("The application path could not be stored in %1: %2")
                                    .arg(QDir::toNativeSeparators(fromStd(table->fileName())), fromStd(reason)),
                                QMessageBox::Ok, QMessageBox::Ok);
    }
}

void UIToolView::modifyUI()
{
    if (warnWithoutSelection())
        return;
    // Only one designer runs at a time; the watcher follows it by process id.
    if (m_designer && m_designer->isRunning()) {
        EditorMessages::warning(this, tr("Already Editing Node"),
                                tr("You are already editing a node parameter dialog, please finish that one "
                                   "before continuing"),
                                QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    // A finished designer's watcher is dropped before a new one is started.
    m_designer.reset();
    const QString program = fromStd(GetApplicationDirectory()) + QLatin1String("/Wendle");
    qint64 pid = 0;
    // The selected item's formFile is passed to the designer; for a group it is the folder path.
    if (!ProcessEndWatcher::startDetached(program, QStringList{firstSelectedItem()->formFile()}, &pid)) {
        KLog(KLogProblem, "can not start the form designer %s", program.toUtf8().constData());
        return;
    }
    m_designer = std::make_unique<ProcessEndWatcher>(pid);
}

void UIToolView::mousePressEvent(QMouseEvent* event)
{
    // The press position and the item under it are kept for mouseMoveEvent to decide on a drag.
    m_pressPos = event->position().toPoint();
    m_pressedIndex = indexAt(m_pressPos);
    m_pressed = true;
    QTreeWidget::mousePressEvent(event);
}

void UIToolView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release ends the press, so later moves cannot start a drag.
    m_pressed = false;
    QTreeWidget::mouseReleaseEvent(event);
}

// The plugin under the pointer is added and selected, whatever the selection
// was before.
void UIToolView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Clearing the press stops the moves after a double click from starting a drag.
    m_pressed = false;
    if (UIToolViewItem* item = pluginOf(indexAt(event->position().toPoint()))) {
        setCurrentItem(item);
        addNodeOf(item);
        return;
    }
    // Off a plugin, this falls back to the selection, which warns if there is none.
    addSelectedNodeToFlowgraph();
}

void UIToolView::mouseMoveEvent(QMouseEvent* event)
{
    // Only horizontal distance counts: a press at x=10 then a move to x=16 (6 > 5) starts a drag;
    // any vertical move does not.
    if (m_pressed && qAbs(event->position().toPoint().x() - m_pressPos.x()) > DragDistance) {
        // The drag carries the item under the press, not the one now under the pointer, and only
        // plugins are dragged.
        if (UIToolViewItem* item = pluginOf(m_pressedIndex)) {
            dragPlugin(item);
            return;
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void UIToolView::dragPlugin(UIToolViewItem* item)
{
    // The press is cleared so moves after the drag do not start another one.
    m_pressed = false;
    setCurrentItem(item);
    // The drag's loop takes the button's release, so the view would stay in
    // the gesture the press began (a move may have made it a drag-select),
    // and take the next press as part of it: the press ends here.
    setState(NoState);
    stopAutoScroll();

    auto* data = new QMimeData;
    // The drop target receives the plugin index as plain text.
    data->setText(QStringLiteral("%1").arg(item->pluginIndex()));
    const QPixmap picture = item->icon(0).pixmap(DragPictureExtent, QIcon::Normal, QIcon::Off);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(picture);
    // The hot spot is the picture's centre: a 300 by 300 picture gives (150, 150).
    drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    execDrag(drag);
}

Qt::DropAction UIToolView::execDrag(QDrag* drag)
{
    // Copy is both the only allowed action and the default.
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void UIToolView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu runs modally on the stack, and each action works on the selection, not on the item
    // under the pointer.
    QMenu menu(this);
    menu.addAction(tr("Add to current build flowgraph"), this, &UIToolView::addSelectedNodeToFlowgraph);
    menu.addAction(tr("Setup Application Path.."), this, &UIToolView::setPathForSelectedNode);
    menu.addSeparator();
    menu.addAction(tr("Modify Parameter Dialog User Interface..."), this, &UIToolView::modifyUI);
    menu.addSeparator();
    menu.exec(event->globalPos());
}
