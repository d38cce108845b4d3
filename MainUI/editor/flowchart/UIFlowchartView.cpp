/*
 * Shows one flow document as an editable chart of node, link and note items on a graphics scene,
 * and follows a run of that flow on the same items. buildScene() turns the model (m_flow) into
 * items: nodes first, then links that look their ends up by node ID in m_nodeItems, then notes.
 * Each edit changes the model and the items together and calls markModified(); writeToModel()
 * copies item positions back before a save. Mouse events are sent to selection, connection or note
 * handlers by m_mode. Many raw pointers (selection, anchor, working node, hover) point into the
 * items, so every deletion goes through a forget*() method first; while the window is off screen,
 * runner signals are kept in m_deferredRun and painting is held until releaseWhenSeen() replays
 * them.
 */
#include "UIFlowchartView.h"

#include "UIFlowchartCanvas.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"
#include "UITextEditor.h"
#include "UITextWidget.h"

#include "EditorMessages.h"
#include "UICommandPathView.h"
#include "UIVarEditDlg.h"
#include "UIIconMap.h"
#include "UIPropertyPane.h"

#include "Bramble.h"
#include "KCommandPath.h"
#include "KCounter.h"
#include "KLogListView.h"
#include "KLog.h"
#include "KVariableManager.h"
#include "PluginManager.h"
#include "ProgramLookup.h"
#include "UIGlobalSetting.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsTextItem>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

// Shown at the canvas corner until the flow has a node; updateSceneSize() deletes it then, and
// clearItems() deletes it too.
const char* const HintText = "Drag or Double Click In Main Tool Box To Add Node Here";

// A position read from a file; anything outside the chart's range is taken
// as 0.
qint64 readCoordinate(const KIProperty& item, const char* key)
{
    // A value out of range is reset to 0, not pulled to the nearest edge: -5 gives 0, and
    // MaxCoordinate + 1 also gives 0.
    const int value = item.getIntProperty(key, 0);
    return value < 0 || value > UIFlowchartView::MaxCoordinate ? 0 : value;
}

// Unlike readCoordinate(), this keeps an out-of-range value at the nearest edge: -5 becomes 0 and
// anything above MaxCoordinate becomes MaxCoordinate.
qint64 clampCoordinate(qint64 value)
{
    return std::clamp<qint64>(value, 0, UIFlowchartView::MaxCoordinate);
}

// Looks the icon up by plugin index; when the icon map returns a null pixmap, the "DefaultPlugin"
// icon is used instead.
QPixmap pluginPixmap(const std::string& index)
{
    QPixmap pixmap = UIIconMap::instance()->pixmap(QString::fromStdString(index));
    if (pixmap.isNull())
        pixmap = UIIconMap::instance()->pixmap(QStringLiteral("DefaultPlugin"));
    return pixmap;
}

} // namespace

// A null flow is replaced by an empty KFlowDoc, so m_flow is never null; the methods below
// dereference it without a check.
UIFlowchartView::UIFlowchartView(const XPtr<KFlowDoc>& flow, const XPtr<KMultiFlowDoc>& doc, Bramble* runner,
                                 QWidget* parent, Qt::WindowFlags flags)
    : QGraphicsView(parent)
    , m_flow(flow ? flow : XPtr<KFlowDoc>(new KFlowDoc))
    , m_doc(doc)
    , m_runner(runner)
{
    // No frame, and no style sheet for it: a style sheet border makes the
    // viewport transparent, and a transparent viewport repaints all of
    // itself on every scroll step instead of moving what it shows.
    setFrameShape(QFrame::NoFrame);
    setWindowFlags(flags);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The starting scene size. growScene(), ensureContains() and enlarge() only ever make it
    // larger.
    setSceneRect(0, 0, 1000, 2000);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // With tracking off, mouseMoveEvent() arrives only while a button is held, so every move the
    // handlers see is a drag.
    viewport()->setMouseTracking(false);
    // The runner's step results and its stop update the node items, and a finished step is passed
    // on as nodeChanged.
    if (m_runner) {
        connect(m_runner, &Bramble::finishedOneStep, this, &UIFlowchartView::nodeChanged);
        connect(m_runner, &Bramble::stepExeResult, this, &UIFlowchartView::onExeResult);
        connect(m_runner, &Bramble::stopped, this, &UIFlowchartView::onRunStopped);
    }
}

UIFlowchartView::~UIFlowchartView()
{
    // Links and notes hold scene items and widgets of this view: they go
    // while the view and its canvas are whole. The windows around may be
    // half gone: only a pane given by setPropertyPane() is told.
    m_destroying = true;
    // A note whose editing ends here may go; nobody is to hear of it.
    blockSignals(true);
    // clearItems() ends note editing, which can remove empty notes; blocking signals keeps that
    // from being announced.
    clearItems();
}

// The view takes ownership of the canvas as its parent. A null canvas clears the scene, and no
// hint is made for it; buildScene() needs a scene to do anything.
void UIFlowchartView::setCanvas(UIFlowchartCanvas* canvas)
{
    if (canvas)
        canvas->setParent(this);
    setScene(canvas);
    setInteractive(true);
    // Shows the top-left corner, where the hint and the chart's origin lie.
    centerOn(0, 0);
    if (!canvas)
        return;
    // A new hint for each canvas. The old one, if any, is deleted by clearItems() or
    // updateSceneSize().
    m_hint = new QGraphicsTextItem(QString::fromLatin1(HintText));
    m_hint->setPos(12, 12);
    QFont font(QStringLiteral("Arrial"), 16);
    font.setWeight(QFont::Bold);
    m_hint->setFont(font);
    m_hint->setDefaultTextColor(Qt::gray);
    canvas->addItem(m_hint);
}

// A pane given here is used before any ancestor search, and it is the only pane told of anything
// once destruction has begun.
void UIFlowchartView::setPropertyPane(UIPropertyPane* pane)
{
    m_propertyPane = pane;
}

UIPropertyPane* UIFlowchartView::propertyPane() const
{
    // While destroying, only the pane given by setPropertyPane() is returned (possibly null),
    // because the ancestors may already be half gone.
    if (m_propertyPane || m_destroying)
        return m_propertyPane;
    // The pane of the project window the view sits in: the nearest one.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        // findChild() searches all descendants, so the first ancestor that has any pane below it
        // decides.
        if (auto* pane = ancestor->findChild<UIPropertyPane*>())
            return pane;
    }
    return nullptr;
}

int UIFlowchartView::nodeWidth() const
{
    // 318 is used when no "NodeWidth" setting is stored.
    return UIGlobalSetting::instance().get(QStringLiteral("NodeWidth"), 318);
}

int UIFlowchartView::nodeHeight() const
{
    // 80 is used when no "NodeHeight" setting is stored. addNode(), followWorkingNode() and
    // dropEvent() also use it as a square size.
    return UIGlobalSetting::instance().get(QStringLiteral("NodeHeight"), 80);
}

bool UIFlowchartView::editRefused()
{
    // With no runner, or a runner that is not running, nothing is refused. Callers abort their
    // edit when this returns true.
    if (!m_runner || !m_runner->isRunning())
        return false;
    EditorMessages::warning(this, QStringLiteral("Current Build is running"),
                            QStringLiteral("The current build is running and can not be edited, please stop running "
                                           "before editing."),
                            QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

// Every edit below ends here, so the owner hears of each change through flowViewModified(true).
void UIFlowchartView::markModified()
{
    m_modified = true;
    emit flowViewModified(true);
}

QList<UILinkWidget*> UIFlowchartView::linkItems() const
{
    // Raw pointers only: m_linkItems keeps ownership, and a pointer dies when destroyLinkItem()
    // erases its entry.
    QList<UILinkWidget*> links;
    for (const auto& link : m_linkItems)
        links.append(link.get());
    return links;
}

// ------------------------------------------------------------ the scene

UINodeWidget* UIFlowchartView::makeNodeItem(const XPtr<KBaseNode>& node, const QPixmap& pixmap)
{
    // Registers the item under its node's ID. QHash::insert replaces an entry that has the same
    // ID.
    auto* item = new UINodeWidget(scene(), this);
    scene()->addItem(item);
    item->setNode(node);
    item->setIcon(pixmap);
    item->show();
    m_nodeItems.insert(node->getID(), item);
    return item;
}

UILinkWidget* UIFlowchartView::makeLinkItem(UINodeWidget* from, UINodeWidget* to, const XPtr<KBaseLink>& link)
{
    // The view owns link items through unique_ptr, so erasing the entry in destroyLinkItem()
    // deletes the item.
    m_linkItems.push_back(std::make_unique<UILinkWidget>(from, to, this));
    UILinkWidget* item = m_linkItems.back().get();
    item->setLink(link);
    return item;
}

UITextWidget* UIFlowchartView::makeNoteItem(const XPtr<KBaseNote>& note)
{
    // Note items are listed in m_noteItems, and clearItems() and removeNote() delete them.
    auto* item = new UITextWidget(this, true);
    QFont font(QStringLiteral("Arial"), 10);
    font.setWeight(QFont::Normal);
    item->setFont(font);
    item->setNote(note);
    m_noteItems.append(item);
    return item;
}

// Rebuilds every item from m_flow. It needs a scene; without one it only clears.
void UIFlowchartView::buildScene(bool oldFormat)
{
    clearItems();
    if (!scene())
        return;

    if (oldFormat) {
        for (auto it = m_flow->beginNode(); it != m_flow->endNode(); ++it) {
            const XPtr<KBaseNode>& node = it->second;
            // Old positions are scaled: x by 2 and y by 1.6, so (150, 100) becomes (300, 160).
            // Out-of-range values are first read as 0, and results are clamped to MaxCoordinate.
            // The model itself is rewritten here.
            node->setProperty("x", int(clampCoordinate(readCoordinate(*node, "x") * 2)));
            node->setProperty("y", int(clampCoordinate(readCoordinate(*node, "y") * 16 / 10)));
        }
    }
    // Nobody sees the chart of a minimized window (a batch run): its items
    // are made when it is shown, with the states a run gave it meanwhile.
    m_itemsDeferred = window()->isMinimized();
    if (m_itemsDeferred)
        holdWhileUnseen();
    else
        makeItems();

    // A freshly built chart counts as unmodified, even after the old-format rescaling above.
    m_modified = false;
    emit flowViewModified(false);
    // Runs on the model's nodes, so it works even when the items are deferred.
    checkVersions();
}

void UIFlowchartView::makeItems()
{
    // Nodes come first: the link loop below finds its end items in m_nodeItems by node ID.
    for (auto it = m_flow->beginNode(); it != m_flow->endNode(); ++it) {
        const XPtr<KBaseNode>& node = it->second;
        const qint64 x = readCoordinate(*node, "x");
        const qint64 y = readCoordinate(*node, "y");
        const XPtr<PluginConfig> config = node->getExecutorConfig();
        // A node without an executor config gets an empty index and so, normally, the fallback
        // icon.
        UINodeWidget* item = makeNodeItem(node, pluginPixmap(config ? config->getPluginIndex() : std::string()));
        item->loadProperties();
        // The range-checked coordinates are applied after loadProperties(), and the scene grows to
        // reach the node's corner.
        item->setPos(double(x), double(y));
        ensureContains(int(x), int(y));
    }

    for (auto it = m_flow->beginLink(); it != m_flow->endLink(); ++it) {
        const XPtr<KBaseLink>& link = it->second;
        // QHash::value() returns nullptr for an ID with no item; so does a link end that is null.
        UINodeWidget* from = link->getStartNode() ? m_nodeItems.value(link->getStartNode()->getID()) : nullptr;
        UINodeWidget* to = link->getEndNode() ? m_nodeItems.value(link->getEndNode()->getID()) : nullptr;
        // A link whose node has no item is not drawn.
        if (!from || !to) {
            KLog(KLogProblem, "Flow chart: link %u names a node without item; not drawn", link->getID());
            continue;
        }
        UILinkWidget* item = makeLinkItem(from, to, link);
        item->loadProperties();
        item->setCondition(QString::fromStdString(link->getCondition()));
    }

    for (auto it = m_flow->beginNote(); it != m_flow->endNote(); ++it) {
        UITextWidget* item = makeNoteItem(*it);
        item->loadFromModel();
        const QPointF pos = item->pos();
        // The negated test also catches NaN, which fails both comparisons, and sets such a
        // coordinate to 0 like any other out-of-range one.
        if (!(pos.x() >= 0 && pos.x() <= MaxCoordinate))
            item->setX(0);
        if (!(pos.y() >= 0 && pos.y() <= MaxCoordinate))
            item->setY(0);
        item->show();
    }
    // Grows the canvas once, after all items exist, to reach the farthest item's edge.
    updateSceneSize();
}

void UIFlowchartView::clearItems()
{
    // The deferred state goes first, so that runner signals recorded for the old chart are never
    // replayed onto a new one.
    m_itemsDeferred = false;
    m_deferredRun = DeferredRun();
    // Must come before the note loop: it can remove empty notes from the model and from the lists
    // through removeNote().
    endNoteEditing();
    deleteTemporaryItems();
    // Fetched once; during destruction it is only a pane given by setPropertyPane().
    UIPropertyPane* pane = propertyPane();
    // Links first: they hold pointers to their nodes and scene items.
    while (!m_linkItems.empty())
        destroyLinkItem(m_linkItems.back().get());
    // Iterates a copy so the hash can be cleared afterwards. forgetNode() clears every view
    // pointer to the item before it is deleted.
    const QList<UINodeWidget*> nodes = m_nodeItems.values();
    for (UINodeWidget* item : nodes) {
        forgetNode(item);
        if (pane)
            pane->forget(item);
        delete item;
    }
    m_nodeItems.clear();
    // A copy, because forgetNote() edits the lists that point at each item.
    const QList<UITextWidget*> notes = m_noteItems;
    for (UITextWidget* item : notes) {
        forgetNote(item);
        delete item;
    }
    m_noteItems.clear();
    // Deleting null does nothing. setCanvas() makes a new hint.
    delete m_hint;
    m_hint = nullptr;
    // Link editing and find positions refer to items that are now gone, so they are reset.
    m_bendIndex = -1;
    m_segmentIndex = -1;
    m_findIndex = -1;
    m_findBackward = false;
}

// Removes the item from the view only; removeLink() also unlinks the model. The pointer is
// forgotten, the label deleted, and then erasing the unique_ptr deletes the widget, so it must
// come last.
void UIFlowchartView::destroyLinkItem(UILinkWidget* item)
{
    forgetLink(item);
    if (UIPropertyPane* pane = propertyPane())
        pane->forget(item);
    item->deleteLabel();
    const auto it = std::find_if(m_linkItems.begin(), m_linkItems.end(),
                                 [item](const std::unique_ptr<UILinkWidget>& link) { return link.get() == item; });
    if (it != m_linkItems.end())
        m_linkItems.erase(it);
}

// Clears each raw pointer the view holds to this node, including the rubber line of a link being
// drawn from it, so nothing dangles after the delete.
void UIFlowchartView::forgetNode(UINodeWidget* item)
{
    m_selectedNodes.removeAll(item);
    m_moveSet.removeAll(item);
    if (m_anchorItem == item)
        m_anchorItem = nullptr;
    if (m_linkSource == item) {
        m_linkSource = nullptr;
        delete m_linkLine;
        m_linkLine = nullptr;
    }
    if (m_hoverNode == item)
        m_hoverNode = nullptr;
    if (m_workingNode == item)
        m_workingNode = nullptr;
    if (m_lastAddedNode == item)
        m_lastAddedNode = nullptr;
}

// A highlighted link's bend and segment indexes belong to that link and go with it.
void UIFlowchartView::forgetLink(UILinkWidget* item)
{
    if (m_highlightedLink == item) {
        m_highlightedLink = nullptr;
        m_bendIndex = -1;
        m_segmentIndex = -1;
    }
}

// Notes are not used as anchors or hovers, so the selection and the editing set are the only
// places that point at them.
void UIFlowchartView::forgetNote(UITextWidget* item)
{
    m_selectedNotes.removeAll(item);
    m_editingNotes.remove(item);
}

void UIFlowchartView::writeToModel()
{
    // The positions as savePosition() writes them, without redrawing every
    // node before the save. Items not made yet (a minimized window) leave
    // the model as loaded.
    for (UINodeWidget* item : std::as_const(m_nodeItems)) {
        if (const XPtr<KBaseNode> node = item->node()) {
            // Positions are truncated to int: 12.7 is stored as 12.
            node->setProperty("x", int(item->pos().x()));
            node->setProperty("y", int(item->pos().y()));
        }
    }
    for (const auto& link : m_linkItems)
        link->saveProperties();
    // saveToModel() runs first; for a note still being edited, the editor's text then replaces
    // what it wrote.
    for (UITextWidget* note : std::as_const(m_noteItems)) {
        note->saveToModel();
        // A note still being edited: what is typed so far is its text.
        if (m_editingNotes.contains(note) && note->editor() && note->note())
            note->note()->setNote(note->editor()->toPlainText().toUtf8().toStdString());
    }
}

void UIFlowchartView::markSaved()
{
    // Clears the modified flag without touching the model; the caller has already saved.
    m_modified = false;
    emit flowViewModified(false);
}

void UIFlowchartView::checkVersions()
{
    for (auto it = m_flow->beginNode(); it != m_flow->endNode(); ++it)
        it->second->checkMatchedVersion();
}

// Each side only grows. For a 1000x2000 rect, a request of (1500, 800) gives 1500x2000. Both the
// scene's and the view's rect are set so that they match.
void UIFlowchartView::growScene(qint64 width, qint64 height)
{
    const QRectF rect = sceneRect();
    const QRectF grown(0, 0, std::max<double>(rect.width(), double(width)),
                       std::max<double>(rect.height(), double(height)));
    if (scene())
        scene()->setSceneRect(grown);
    setSceneRect(grown);
}

void UIFlowchartView::updateSceneSize()
{
    // The hint stays only while the model has no nodes; it checks the model, not the items.
    if (m_hint && m_flow->nodeCount() > 0) {
        delete m_hint;
        m_hint = nullptr;
    }
    // The canvas starts at the origin: it must reach the chart's far edges.
    qint64 right = 0;
    qint64 bottom = 0;
    bool any = false;
    // Rounds up: a box whose right edge is 300.2 counts as 301.
    const auto take = [&](const QRectF& box) {
        right = std::max<qint64>(right, qint64(std::ceil(box.right())));
        bottom = std::max<qint64>(bottom, qint64(std::ceil(box.bottom())));
        any = true;
    };
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        take(item->nodeSceneRect());
    for (const auto& link : m_linkItems) {
        const QRect box = link->boundingBox();
        // Invalid boxes are skipped, so they neither grow the canvas nor count as content.
        if (box.isValid())
            take(QRectF(box.topLeft(), QSizeF(box.width(), box.height())));
    }
    for (UITextWidget* note : std::as_const(m_noteItems))
        take(QRectF(note->pos(), note->boundingRect().size()));
    // An empty chart keeps its current size.
    if (!any)
        return;
    // An 11-pixel margin: a farthest edge at 301 asks for 312, and growScene() is only called when
    // that exceeds the current size.
    const qint64 width = right + 11;
    const qint64 height = bottom + 11;
    if (width > sceneRect().width() || height > sceneRect().height())
        growScene(width, height);
}

// Grows when the point lies within 10 of a far edge, and then grows both sides. In a 1000x2000
// rect, x = 995 gives a width of max(995, 990) + 20 = 1015, and y = 100 gives a height of max(100,
// 1990) + 20 = 2010.
void UIFlowchartView::ensureContains(int x, int y)
{
    const int width = int(sceneRect().width());
    const int height = int(sceneRect().height());
    if (x > width - 10 || y > height - 10) {
        const QRectF grown(0, 0, std::max(x, width - 10) + 20, std::max(y, height - 10) + 20);
        if (scene())
            scene()->setSceneRect(grown);
        setSceneRect(grown);
    }
}

// ------------------------------------------------------------ edits

UINodeWidget* UIFlowchartView::createNode(const XPtr<KPlugin>& plugin, int x, int y)
{
    // Returns nullptr without changing anything when a run is going, when there is no plugin, or
    // when there is no scene.
    if (editRefused() || !plugin || !scene())
        return nullptr;
    // Nodes never lie left of or above the canvas.
    x = std::clamp(x, 0, MaxCoordinate);
    y = std::clamp(y, 0, MaxCoordinate);
    const int width = nodeWidth();
    const int height = nodeHeight();

    const XPtr<PluginConfig> config = plugin->getPluginConfig();
    // For a command plugin whose program path is unknown or no longer exists, the program is
    // searched for with the document's resolved PATH. A found path is stored; otherwise the user
    // may set it in a dialog. The node is made whatever the answer.
    if (config && config->isCommand() && !config->getExecutor().empty()) {
        const std::string& executor = config->getExecutor();
        const std::string known = KCommandPath::instance()->getValue(executor, config->getAppName());
        if (known.empty() || !QFileInfo::exists(QString::fromStdString(known))) {
            const std::string searchPath =
                m_doc && m_doc->getVariableManager() ? m_doc->getVariableManager()->getResolvedVariable("PATH") : "";
            const std::string found = findProgram(executor, searchPath);
            if (!found.empty()) {
                KCommandPath::instance()->setValue(executor, config->getAppName(), plugin->name(),
                                                   QDir::toNativeSeparators(QString::fromStdString(found)).toStdString(),
                                                   false);
            } else {
                const QString key = QString::fromStdString(config->commandPathKey());
                const auto answer = EditorMessages::question(
                    this, QStringLiteral("Select Required Software Path"),
                    QStringLiteral("Required software %1 can not be found, click yes to select it manually or no to "
                                   "set it later")
                        .arg(key),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer == QMessageBox::Yes) {
                    UICommandPathView paths(key, this);
                    paths.exec();
                }
            }
        }
    }

    // Grows the scene to hold the whole node: x = 900 with width 318 needs 1218.
    if (qint64(x) + width > sceneRect().width() || qint64(y) + height > sceneRect().height())
        growScene(qint64(x) + width, qint64(y) + height);

    // A fresh ID from KCounter; the item is registered under it before the node joins the model.
    XPtr<KBaseNode> node(new KBaseNode(plugin, KCounter::generateID()));
    UINodeWidget* item = makeNodeItem(node, pluginPixmap(plugin->pluginIndex()));
    item->setPos(x, y);
    m_flow->addNode(node);
    markModified();
    // addNode() places the next node below this one and links to it.
    m_lastAddedNode = item;
    updateSceneSize();
    return item;
}

// Looks the plugin up by name, logs and fails when it is unknown, and sets the plugin's
// configuration to defaults before the node is made from it.
bool UIFlowchartView::addNodeByName(const QString& pluginName, int x, int y)
{
    if (editRefused())
        return false;
    const XPtr<KPlugin> plugin = PluginManager::instance()->getPlugin(pluginName.toStdString());
    if (!plugin) {
        KLog(KLogProblem, "can not find plugin with name %s", pluginName.toUtf8().constData());
        return false;
    }
    if (plugin->getPluginConfig())
        plugin->getPluginConfig()->setAllDefault(true);
    return createNode(plugin, x, y) != nullptr;
}

bool UIFlowchartView::addNode(const QString& pluginName)
{
    if (editRefused())
        return false;
    // The anchor is the last node added; failing that, the lowest node (greatest y) that has no
    // forward links.
    UINodeWidget* anchor = m_lastAddedNode;
    if (!anchor) {
        for (UINodeWidget* item : std::as_const(m_nodeItems)) {
            if (item->node() && !item->node()->getForwardLinks() && (!anchor || item->pos().y() > anchor->pos().y()))
                anchor = item;
        }
    }
    const int height = nodeHeight();
    // Without an anchor: x = width / 3 − height / 2, so a 1000-wide scene with height 80 gives
    // int(333.3 − 40) = 293, and y = 40. With an anchor, the new node goes height + 40 below it.
    const int x = anchor ? int(anchor->pos().x()) : int(sceneRect().width() / 3 - height / 2.0);
    const int y = anchor ? int(anchor->pos().y()) + height + 40 : 40;
    if (!addNodeByName(pluginName, x, y))
        return false;
    // addNodeByName() succeeded, so createNode() has just set m_lastAddedNode to the new item.
    UINodeWidget* item = m_lastAddedNode;
    ensureVisible(QRectF(item->pos(), QSizeF(height, height)), 50, 50);
    if (anchor)
        linkNodes(anchor, item);
    return true;
}

bool UIFlowchartView::linkNodes(UINodeWidget* from, UINodeWidget* to)
{
    if (editRefused())
        return false;
    // Null ends, a link from a node to itself, and items without a model node are refused.
    if (!from || !to || from == to || !from->node() || !to->node())
        return false;
    // The model may refuse the link by returning null; then no item is made. A new link has an
    // empty condition.
    const XPtr<KBaseLink> link = m_flow->linkNode(from->node(), to->node(), "", 0);
    if (!link)
        return false;
    makeLinkItem(from, to, link);
    markModified();
    updateSceneSize();
    return true;
}

// Takes viewport coordinates and maps them to scene ones. No run check here: notes can be added
// while a run goes. A new note starts in editing mode, and endNoteEditing() removes it if it is
// left empty.
UITextWidget* UIFlowchartView::addNote(int x, int y)
{
    if (!scene())
        return nullptr;
    ensureContains(x, y);
    XPtr<KBaseNote> note(new KBaseNote);
    UITextWidget* item = makeNoteItem(note);
    const QPointF at = mapToScene(QPoint(x, y));
    item->setPos(std::max(0.0, at.x()), std::max(0.0, at.y()));
    item->show();
    startNoteEditing(item);
    m_flow->addNote(note);
    markModified();
    updateSceneSize();
    return item;
}

QList<UILinkWidget*> UIFlowchartView::linksOf(UINodeWidget* item) const
{
    QList<UILinkWidget*> links;
    // Matches by the model's node pointers, so it finds every link item whose start or end is this
    // node, self-links included.
    const KBaseNode* node = item->node().ptr();
    for (const auto& link : m_linkItems) {
        const XPtr<KBaseLink> model = link->link();
        if (model && node && (model->getStartNode() == node || model->getEndNode() == node))
            links.append(link.get());
    }
    return links;
}

void UIFlowchartView::removeNode(UINodeWidget* item)
{
    if (!item || editRefused())
        return;
    // Links go first so that no link item keeps a pointer to the node item being deleted.
    for (UILinkWidget* link : linksOf(item))
        removeLink(link);
    // QHash::key() looks up the ID by a linear search over the values.
    m_nodeItems.remove(m_nodeItems.key(item));
    forgetNode(item);
    if (UIPropertyPane* pane = propertyPane())
        pane->forget(item);
    if (item->node()) {
        m_flow->removeNode(item->node()->getID());
        markModified();
    }
    delete item;
}

// Unlinks the model first, then destroys the item; an item without a model link is only destroyed.
void UIFlowchartView::removeLink(UILinkWidget* item)
{
    if (!item || editRefused())
        return;
    if (const XPtr<KBaseLink> link = item->link()) {
        m_flow->unlinkNode(link->getID());
        markModified();
    }
    destroyLinkItem(item);
}

// No run check: notes are not part of what a run uses, so they can be removed during a run.
void UIFlowchartView::removeNote(UITextWidget* item)
{
    if (!item)
        return;
    m_noteItems.removeAll(item);
    forgetNote(item);
    if (const XPtr<KBaseNote> note = item->note()) {
        m_flow->removeNote(note);
        markModified();
    }
    delete item;
}

void UIFlowchartView::onDeleteWidget()
{
    if (editRefused())
        return;
    // On a highlighted link, Delete removes only its current bend point when one is chosen;
    // otherwise it removes the whole link.
    if (UILinkWidget* link = m_highlightedLink) {
        const int handle = link->path().currentHandle();
        if (handle != -1) {
            if (link->path().removeBendPoint(handle)) {
                link->updatePosition();
                markModified();
            }
            m_bendIndex = -1;
        } else {
            // Listeners are told to drop the link before the item is deleted.
            emit selectLink(nullptr);
            removeLink(link);
        }
    }
    if (!m_selectedNodes.isEmpty()) {
        emit selectNode(nullptr);
        // A copy, because removeNode() takes each item out of m_selectedNodes through
        // forgetNode().
        const QList<UINodeWidget*> nodes = m_selectedNodes;
        for (UINodeWidget* item : nodes)
            removeNode(item);
    }
    const QList<UITextWidget*> notes = m_selectedNotes;
    for (UITextWidget* item : notes)
        removeNote(item);
    updateSceneSize();
}

void UIFlowchartView::copy()
{
    // When the run's log view has focus, Copy copies log text instead of nodes.
    if (m_runner && m_runner->getLogViewer() && m_runner->getLogViewer()->hasFocus()) {
        m_runner->getLogViewer()->copy();
        return;
    }
    if (m_selectedNodes.isEmpty())
        return;
    QString identifiers;
    QStringList plugins;
    for (UINodeWidget* item : std::as_const(m_selectedNodes)) {
        if (!item->node())
            continue;
        // The text is the node IDs, each followed by ';': nodes 7 and 12 give "7;12;".
        identifiers += QString::number(item->node()->getID()) + QLatin1Char(';');
        if (const XPtr<KPlugin> plugin = item->node()->getExecutor())
            plugins << QString::fromStdString(plugin->pluginIndex());
    }
    auto* data = new QMimeData;
    data->setText(identifiers);
    // Another window's document knows other identifiers: the plugins travel too.
    data->setData(QString::fromLatin1(NodePluginsMimeType), plugins.join(QLatin1Char('\n')).toUtf8());
    QApplication::clipboard()->setMimeData(data);
}

void UIFlowchartView::paste()
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    // Pastes where the mouse was last released (m_releasePos is in viewport coordinates).
    const QPointF start = mapToScene(m_releasePos.toPoint());
    int x = int(start.x());
    int y = int(start.y());

    QList<XPtr<KPlugin>> plugins;
    // The plugin list is used when present, so nodes paste into any window. Otherwise the text is
    // read as IDs and looked up in this window's document.
    if (data->hasFormat(QString::fromLatin1(NodePluginsMimeType))) {
        const QStringList indexes = QString::fromUtf8(data->data(QString::fromLatin1(NodePluginsMimeType)))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& index : indexes) {
            const XPtr<KPlugin> plugin = PluginManager::instance()->getPlugin(index.toStdString());
            if (plugin)
                plugins << plugin;
            else
                KLog(KLogProblem, "can not find plugin with name %s", index.toUtf8().constData());
        }
    } else {
        const QStringList parts = data->text().split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString& part : parts) {
            bool number = false;
            const unsigned id = part.toUInt(&number);
            const XPtr<KBaseNode> node = number && m_doc ? m_doc->getNode(id) : XPtr<KBaseNode>();
            if (!node)
                continue;
            if (node->getExecutor())
                plugins << node->getExecutor();
            else
                KLog(KLogProblem, "node %u has no plugin and is not pasted", id);
        }
    }
    for (const XPtr<KPlugin>& plugin : std::as_const(plugins)) {
        // Each pasted node goes 40 to the right of and below the one before; a failed creation
        // keeps the spot. A release at (100, 200) gives (100, 200), then (140, 240).
        if (createNode(plugin, x, y)) {
            x += 40;
            y += 40;
        }
    }
}

void UIFlowchartView::setStartNode()
{
    if (editRefused())
        return;
    if (m_selectedNodes.isEmpty()) {
        EditorMessages::information(this, QStringLiteral("No Node Selected"),
                                    QStringLiteral("You should select a node before setting start node."));
        return;
    }
    UINodeWidget* start = m_selectedNodes.first();
    // Only the first selected node becomes the start node; every other node's mark is cleared.
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        item->setStartNode(item == start);
    markModified();
}

void UIFlowchartView::addBreakpoint()
{
    if (m_selectedNodes.isEmpty()) {
        EditorMessages::information(this, QStringLiteral("No Node Selected"),
                                    QStringLiteral("You should select a node before setting breakpoint."));
        return;
    }
    // Toggles each selected node, so a selection that mixes set and unset breakpoints swaps both
    // kinds.
    for (UINodeWidget* item : std::as_const(m_selectedNodes))
        item->toggleBreakpoint();
    markModified();
}

void UIFlowchartView::removeBreakpoint()
{
    if (m_selectedNodes.isEmpty()) {
        EditorMessages::information(this, QStringLiteral("No Node Selected"),
                                    QStringLiteral("You should select a node before setting breakpoint."));
        return;
    }
    for (UINodeWidget* item : std::as_const(m_selectedNodes))
        item->setBreakpoint(false);
    markModified();
}

void UIFlowchartView::removeAllBreakpoint()
{
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        item->setBreakpoint(false);
    markModified();
}

// The context menu handlers act on the first selected node only; contextMenuEvent() selects just
// the clicked one.
void UIFlowchartView::onAddBreakpoint()
{
    if (!m_selectedNodes.isEmpty()) {
        m_selectedNodes.first()->setBreakpoint(true);
        markModified();
    }
}

void UIFlowchartView::onRemoveBreakpoint()
{
    if (!m_selectedNodes.isEmpty()) {
        m_selectedNodes.first()->setBreakpoint(false);
        markModified();
    }
}

void UIFlowchartView::clearRunMarks()
{
    // A new run: what an earlier one showed would pass for this run's.
    m_workingNode = nullptr;
    m_deferredRun = DeferredRun();
    // Clears each node's run state and unselects every link, since onExecuting() marks a link that
    // carries a step as selected.
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        item->clearRunState();
    for (const auto& link : m_linkItems)
        link->setSelected(false);
}

void UIFlowchartView::applyNodeSize()
{
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        item->applySizeSetting();
}

bool UIFlowchartView::refuseWithoutPlugin(UINodeWidget* item)
{
    // An item without a model node, or one its own check calls unusable, gets a warning, and the
    // caller stops.
    if (item->node() && !item->isUnusable())
        return false;
    EditorMessages::warning(this, QStringLiteral("Node Without Plugin"), UINodeWidget::unusableReason(),
                            QMessageBox::Ok, QMessageBox::Ok);
    return true;
}

void UIFlowchartView::runFrom(bool debug, UINodeWidget* item)
{
    // Marks are cleared even when nothing can run. A null item passes a null node to assignTask().
    clearRunMarks();
    if (!m_runner || !m_doc)
        return;
    const QString logFile =
        QString::fromStdString(m_doc->getVariableManager()->getResolvedVariable("BUILDLOGFILENAME"));
    m_runner->assignTask(m_doc, logFile, item ? item->node() : XPtr<KBaseNode>());
    m_runner->start(debug);
}

void UIFlowchartView::onRunFromCurrent()
{
    if (!m_selectedNodes.isEmpty())
        runFrom(false, m_selectedNodes.first());
}

void UIFlowchartView::onRunCurrent()
{
    if (m_selectedNodes.isEmpty() || !m_runner || !m_doc)
        return;
    UINodeWidget* item = m_selectedNodes.first();
    if (refuseWithoutPlugin(item))
        return;
    clearRunMarks();
    const QString logFile =
        QString::fromStdString(m_doc->getVariableManager()->getResolvedVariable("BUILDLOGFILENAME"));
    const XPtr<KBaseNode> node = item->node();
    // When the runner refuses the single task, nothing starts, but the old marks are already gone.
    if (!m_runner->assignSingleTask(m_doc, node->getExecutor(), node->getExecutorConfig(),
                                    m_doc->getVariableManager(), logFile))
        return;
    // The runner names no node for a run of one: its result is this item's.
    m_workingNode = item;
    m_runner->start(false);
}

void UIFlowchartView::onNodeProperty()
{
    if (m_selectedNodes.isEmpty() || editRefused())
        return;
    // The first selected node. The dialog gets the runner, and the pane is refreshed afterwards.
    UINodeWidget* item = m_selectedNodes.first();
    // A node without plugin says why itself and changes nothing.
    const bool usable = !item->isUnusable();
    applyPaneEdits();
    item->showConfigDialog(m_runner);
    showAnewInPane(item);
    if (usable)
        markModified();
}

void UIFlowchartView::onResolveVersion()
{
    // Resolving changes the node's configuration: an edit like any other.
    if (m_selectedNodes.isEmpty() || editRefused())
        return;
    UINodeWidget* item = m_selectedNodes.first();
    applyPaneEdits();
    item->resolveVersion();
    showAnewInPane(item);
}

// A dialog of its own edits an item that the pane may show. The pane's
// pending edits go in first, so that the dialog starts from them; afterwards
// the pane shows the item as the dialog left it, so that its older copy is
// never written back over the edit.
void UIFlowchartView::applyPaneEdits()
{
    if (UIPropertyPane* pane = propertyPane())
        pane->applyEdits();
}

void UIFlowchartView::showAnewInPane(UINodeWidget* item)
{
    // Acts only when the pane shows this very item: forget() drops the pane's copy, and selectNode
    // lets listeners show it again.
    UIPropertyPane* pane = propertyPane();
    if (!pane || pane->currentNode() != item)
        return;
    pane->forget(item);
    emit selectNode(item);
}

void UIFlowchartView::showAnewInPane(UILinkWidget* item)
{
    UIPropertyPane* pane = propertyPane();
    if (!pane || pane->currentLink() != item)
        return;
    pane->forget(item);
    emit selectLink(item);
}

void UIFlowchartView::onEnvVarEdit()
{
    if (editRefused())
        return;
    // Without a document, the dialog gets no variable manager.
    UIVarEditDlg dialog(m_doc ? m_doc->getVariableManager() : nullptr, this);
    dialog.exec();
    // The dialog writes every change as it is made: whatever it answers.
    markModified();
}

void UIFlowchartView::saveSelectedNode()
{
    // Only a selection of exactly one node is saved.
    if (m_selectedNodes.size() == 1)
        m_selectedNodes.first()->savePosition();
}

// ------------------------------------------------------------ following a run

void UIFlowchartView::onExecuting(const KBaseNodeXPtr& workingNode, const KBaseLinkXPtr& workingLink)
{
    // Off screen, the step is only recorded: the working node's ID, that it is running, that it
    // ran, and the link it took. makeDeferredItems() replays this when the chart is shown.
    holdWhileUnseen();
    if (m_itemsDeferred) {
        if (workingNode) {
            m_deferredRun.workingNode = workingNode->getID();
            m_deferredRun.running = true;
            m_deferredRun.ran.insert(m_deferredRun.workingNode);
        }
        if (workingLink)
            m_deferredRun.links.append(workingLink);
        return;
    }
    if (workingNode) {
        // The working node is found by ID; a node without an item is ignored. Each link item whose
        // model link is the working link is marked.
        m_workingNode = m_nodeItems.value(workingNode->getID());
        if (m_workingNode) {
            m_workingNode->setRunning(true);
            followWorkingNode();
        }
    }
    if (workingLink) {
        for (const auto& link : m_linkItems) {
            if (link->link() == workingLink)
                link->setSelected(true);
        }
    }
}

// The result goes to m_workingNode, which onExecuting() or onRunCurrent() set; the node passed in
// is not used.
void UIFlowchartView::onExeResult(const KBaseNodeXPtr& /*workingNode*/, const QString& result)
{
    holdWhileUnseen();
    if (m_itemsDeferred) {
        // A result is kept only for a step recorded as running; clearing running drops a second
        // result for the same step.
        if (m_deferredRun.running)
            m_deferredRun.results.insert(m_deferredRun.workingNode, result);
        m_deferredRun.running = false;
        return;
    }
    if (m_workingNode)
        m_workingNode->setResult(result);
}

void UIFlowchartView::onRunStopped()
{
    // Only a node still running gets the stop text; a node that already has its result keeps it.
    const QString stopped = QStringLiteral("Stoped");
    if (m_itemsDeferred) {
        if (m_deferredRun.running)
            m_deferredRun.results.insert(m_deferredRun.workingNode, stopped);
        m_deferredRun.running = false;
        // 0 stands for no working node, so makeDeferredItems() sets none after a stop.
        m_deferredRun.workingNode = 0;
        return;
    }
    if (m_workingNode && m_workingNode->isRunning())
        m_workingNode->setResult(stopped);
    m_workingNode = nullptr;
}

void UIFlowchartView::makeDeferredItems()
{
    // Copied first, because the member is reset before makeItems() runs.
    const DeferredRun run = m_deferredRun;
    m_itemsDeferred = false;
    m_deferredRun = DeferredRun();
    makeItems();
    // Each node that ran as a shown chart saw its last step: started, then
    // its result when it has one.
    for (const unsigned id : run.ran) {
        UINodeWidget* item = m_nodeItems.value(id);
        if (!item)
            continue;
        item->setRunning(true);
        if (run.results.contains(id))
            item->setResult(run.results.value(id));
    }
    m_workingNode = run.workingNode ? m_nodeItems.value(run.workingNode) : nullptr;
    if (m_workingNode && run.running)
        m_workingNode->setRunning(true);
    for (const auto& link : m_linkItems) {
        if (run.links.contains(link->link()))
            link->setSelected(true);
    }
    // The scroll to the working node waits for releaseWhenSeen(), which calls followWorkingNode()
    // right after this.
    m_followPending = m_workingNode != nullptr;
}

void UIFlowchartView::followWorkingNode()
{
    if (!m_workingNode)
        return;
    // Off screen, the scroll is kept for releaseWhenSeen().
    if (holdWhileUnseen()) {
        m_followPending = true;
        return;
    }
    const int height = nodeHeight();
    ensureVisible(QRectF(m_workingNode->pos(), QSizeF(height, height)), 50, 50);
}

bool UIFlowchartView::holdWhileUnseen()
{
    // Returns false while KLogListView::isOnScreen() reports the view on screen; otherwise
    // painting is held and the caller should only record.
    if (KLogListView::isOnScreen(this))
        return false;
    // Qt paints the widgets of a minimized window as it paints shown ones,
    // and a step changes items all over the chart (all of them when the
    // nodes have no positions and lie on one another).
    if (!m_paintingHeld && updatesEnabled()) {
        m_paintingHeld = true;
        setUpdatesEnabled(false);
    }
    // Restoring the window may show its widgets before it says it is no
    // longer minimized: its state change releases the chart then.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        if (m_watchedWindow != this)
            m_watchedWindow->installEventFilter(this);
    }
    return true;
}

// Does nothing until the view is on screen. Items are made while painting is still held, so the
// chart repaints once with all the replayed states.
void UIFlowchartView::releaseWhenSeen()
{
    if (!KLogListView::isOnScreen(this))
        return;
    if (m_itemsDeferred)
        makeDeferredItems();
    if (m_paintingHeld) {
        m_paintingHeld = false;
        // Repaints the whole chart with the states the run gave it meanwhile.
        setUpdatesEnabled(true);
    }
    if (m_followPending) {
        m_followPending = false;
        followWorkingNode();
    }
}

void UIFlowchartView::showEvent(QShowEvent* event)
{
    QGraphicsView::showEvent(event);
    releaseWhenSeen();
}

bool UIFlowchartView::eventFilter(QObject* watched, QEvent* event)
{
    // Only state changes of the watched window matter. The event still goes on to the base class.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        releaseWhenSeen();
    return QGraphicsView::eventFilter(watched, event);
}

// ------------------------------------------------------------ view commands

void UIFlowchartView::zoom(double factor)
{
    // A positive factor sets an absolute scale, not a relative one; -1 fits the whole scene, -2
    // fits its width, and any other value scales to 1.0. For an 800x600 viewport and a 1000x2000
    // scene, -1 gives min(800/1020, 600/2020) ≈ 0.297.
    double s = factor > 0 ? factor : 1.0;
    const QSizeF size = sceneRect().size();
    if (factor == -1) {
        s = std::min(viewport()->width() / double(int(size.width() + 20)),
                     viewport()->height() / double(int(size.height() + 20)));
    } else if (factor == -2) {
        s = viewport()->width() / double(int(size.width() + 20));
    }
    setTransform(QTransform::fromScale(s, s));
}

void UIFlowchartView::enlarge()
{
    const QRectF rect = sceneRect();
    // Grows both sides by a third: 1000x2000 becomes about 1333x2667.
    const QRectF grown(0, 0, rect.width() * 4 / 3, rect.height() * 4 / 3);
    if (scene())
        scene()->setSceneRect(grown);
    setSceneRect(grown);
}

void UIFlowchartView::print(QPrinter* printer)
{
    if (!printer || !scene())
        return;
    QPrintDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter painter(printer);
    // The painter's origin is the printable area's corner.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Renders the whole scene rect onto the printable area, scaled to fit with its aspect ratio
    // kept.
    scene()->render(&painter, QRectF(QPointF(0, 0), QSizeF(page.size())), sceneRect(), Qt::KeepAspectRatio);
}

bool UIFlowchartView::find(const QString& text, bool forward, bool caseSensitive, bool wholeWord)
{
    // Only visible nodes are searched, in hash order, which is reversed for a backward search.
    QList<UINodeWidget*> candidates;
    for (UINodeWidget* item : std::as_const(m_nodeItems)) {
        if (item->isVisible())
            candidates << item;
    }
    if (!forward)
        std::reverse(candidates.begin(), candidates.end());
    const int count = int(candidates.size());
    const bool backward = !forward;
    // m_findIndex is the last match's position in the list for the current direction. Changing
    // direction mirrors it: with 5 candidates, forward index 1 becomes backward index 3, so the
    // search goes on from the same node.
    if (backward != m_findBackward) {
        if (m_findIndex != -1)
            m_findIndex = count - m_findIndex - 1;
        m_findBackward = backward;
    }
    // Past the end, every later call fails until resetFind().
    if (m_findIndex >= count)
        return false;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int i = m_findIndex + 1; i < count; ++i) {
        const QString shown = candidates.at(i)->displayName();
        // "Whole word" means the whole display name equals the text; otherwise any substring
        // matches.
        const bool match = wholeWord ? shown.compare(text, cs) == 0 : shown.contains(text, cs);
        if (!match)
            continue;
        m_findIndex = i;
        clearSelection();
        selectNodeItem(candidates.at(i), true);
        ensureVisible(candidates.at(i), 50, 50);
        return true;
    }
    // Marks the end so that the next call returns false at once.
    m_findIndex = count;
    return false;
}

void UIFlowchartView::resetFind()
{
    m_findIndex = -1;
    m_findBackward = false;
}

// ------------------------------------------------------------ mouse editing

UINodeWidget* UIFlowchartView::nodeAt(const QPointF& p) const
{
    UINodeWidget* best = nullptr;
    int bestValue = 0;
    for (UINodeWidget* item : std::as_const(m_nodeItems)) {
        if (!item->isVisible())
            continue;
        // A value of 0 is a miss; among hits the smallest value wins, so overlapping nodes pick
        // one.
        const int value = item->hitOffset(p);
        if (value != 0 && (!best || value < bestValue)) {
            best = item;
            bestValue = value;
        }
    }
    return best;
}

UILinkWidget* UIFlowchartView::linkAt(const QPointF& p) const
{
    UILinkWidget* best = nullptr;
    double bestValue = 0;
    for (const auto& link : m_linkItems) {
        // A distance of 0 counts as no hit; the link with the smallest non-zero distance wins.
        const double value = link->distance(p);
        if (value != 0 && (!best || value < bestValue)) {
            best = link.get();
            bestValue = value;
        }
    }
    return best;
}

UITextWidget* UIFlowchartView::noteAt(const QPointF& p) const
{
    UITextWidget* best = nullptr;
    int bestValue = 0;
    for (UITextWidget* item : std::as_const(m_noteItems)) {
        if (!item->isVisible())
            continue;
        const int value = item->hitDistance(p);
        // Values of 65535 and above are also taken as misses.
        if (value != 0 && value < 65535 && (!best || value < bestValue)) {
            best = item;
            bestValue = value;
        }
    }
    return best;
}

void UIFlowchartView::selectNodeItem(UINodeWidget* item, bool selected)
{
    item->setSelected(selected);
    // Keeps the list free of duplicates and in the order of selection; single-node commands use
    // the first entry.
    if (selected && !m_selectedNodes.contains(item))
        m_selectedNodes.append(item);
    else if (!selected)
        m_selectedNodes.removeAll(item);
}

void UIFlowchartView::selectNoteItem(UITextWidget* item, bool selected)
{
    item->setSelected(selected);
    if (selected && !m_selectedNotes.contains(item))
        m_selectedNotes.append(item);
    else if (!selected)
        m_selectedNotes.removeAll(item);
}

void UIFlowchartView::highlightLink(UILinkWidget* link)
{
    // At most one link is highlighted, and only that link is in editing mode.
    if (m_highlightedLink == link)
        return;
    if (m_highlightedLink) {
        m_highlightedLink->setEditing(false);
        m_highlightedLink->setSelected(false);
    }
    m_highlightedLink = link;
    if (link) {
        link->setSelected(true);
        link->setEditing(true);
    }
}

void UIFlowchartView::clearSelection()
{
    for (UINodeWidget* item : std::as_const(m_selectedNodes))
        item->setSelected(false);
    for (UITextWidget* item : std::as_const(m_selectedNotes))
        item->setSelected(false);
    m_selectedNodes.clear();
    m_selectedNotes.clear();
    highlightLink(nullptr);
    // The snap anchor belongs to the selection and goes with it.
    m_anchorItem = nullptr;
}

void UIFlowchartView::startNoteEditing(UITextWidget* item)
{
    item->setEditMode(true);
    m_editingNotes.insert(item);
}

void UIFlowchartView::endNoteEditing()
{
    // Copied and cleared first, because removeNote() takes the note out of m_editingNotes through
    // forgetNote(). Notes left empty are removed from the model as well.
    const QList<UITextWidget*> editing = m_editingNotes.values();
    m_editingNotes.clear();
    for (UITextWidget* item : editing) {
        item->setEditMode(false);
        if (item->text().isEmpty())
            removeNote(item);
    }
}

void UIFlowchartView::setDrawingMode(DRAWINGMODE mode)
{
    // Connection mode keeps its hover highlights; any other mode clears them.
    if (mode != ConnectionMode)
        clearHoverMarks();
    m_mode = mode;
    endNoteEditing();
    viewport()->setMouseTracking(false);
    viewport()->setCursor(mode == NoteMode ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void UIFlowchartView::fillMoveSet()
{
    m_moveSet.clear();
    // Each node once: cycles and self-links end the walk.
    QList<UINodeWidget*> pending = m_selectedNodes;
    while (!pending.isEmpty()) {
        UINodeWidget* item = pending.takeFirst();
        if (m_moveSet.contains(item))
            continue;
        m_moveSet.append(item);
        if (!item->node())
            continue;
        for (KBaseNode* child : item->node()->getForwardChilden()) {
            UINodeWidget* childItem = child ? m_nodeItems.value(child->getID()) : nullptr;
            if (childItem && !m_moveSet.contains(childItem))
                pending.append(childItem);
        }
    }
}

void UIFlowchartView::mousePressEvent(QMouseEvent* event)
{
    m_pressPos = event->position();
    // Any press commits the notes being edited before it does anything else.
    endNoteEditing();
    if (viewport()->hasMouseTracking())
        viewport()->setMouseTracking(false);
    const QPointF p = mapToScene(event->position().toPoint());
    switch (m_mode) {
    case SelectionMode:
        // Ctrl or Shift adds to or toggles the selection.
        selectionPress(p, event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
        break;
    case ConnectionMode:
        connectionPress(p);
        break;
    case NoteMode:
        // Note mode gets viewport coordinates; addNote() maps them to the scene.
        addNote(int(event->position().x()), int(event->position().y()));
        break;
    }
}

void UIFlowchartView::selectionPress(const QPointF& p, bool multiSelect)
{
    // Nodes win over links, and links over notes, where they overlap.
    UINodeWidget* node = nodeAt(p);
    UILinkWidget* link = node ? nullptr : linkAt(p);
    UITextWidget* note = node || link ? nullptr : noteAt(p);
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    // Read on each press, so a changed setting takes effect at the next drag.
    m_moveTogether = settings.get(QStringLiteral("MoveTogether"), true);
    m_snapToNode = settings.get(QStringLiteral("SnapToNode"), true);

    if (node) {
        if (multiSelect) {
            selectNodeItem(node, !m_selectedNodes.contains(node));
            emit selectNode(node);
            m_anchorItem = node;
        } else if (!m_selectedNodes.contains(node)) {
            clearSelection();
            selectNodeItem(node, true);
            emit selectNode(node);
            m_anchorItem = node;
        } else {
            m_anchorItem = node;
        }
        highlightLink(nullptr);
        m_lastPos = p;
        m_rubberBand = false;
        m_moveSet.clear();
        if (m_moveTogether)
            fillMoveSet();
        return;
    }
    if (link) {
        m_rubberBand = false;
        clearSelection();
        emit selectLink(link);
        highlightLink(link);
        // -1 when no bend point, or no segment, lies within 10 of the press.
        m_bendIndex = link->path().pointIndexAt(p, 10);
        m_segmentIndex = link->path().itemIndexAt(p, 10);
        link->path().setCurrentHandle(m_bendIndex);
        return;
    }
    if (note) {
        if (multiSelect) {
            selectNoteItem(note, !m_selectedNotes.contains(note));
        } else if (!m_selectedNotes.contains(note)) {
            clearSelection();
            selectNoteItem(note, true);
        }
        highlightLink(nullptr);
        m_lastPos = p;
        m_rubberBand = false;
        emit selectNode(nullptr);
        return;
    }
    clearSelection();
    m_rubberBand = true;
    QPen pen(QColor(QStringLiteral("grey")), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
    // Four dotted lines start at the press point, drawn above the items (z 100); selectionMove()
    // stretches them into the band.
    for (QGraphicsLineItem*& line : m_bandLines) {
        delete line;
        line = scene()->addLine(QLineF(p, p), pen);
        line->setZValue(100);
        line->setVisible(true);
    }
    m_bandStart = p;
    emit selectNode(nullptr);
}

void UIFlowchartView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = mapToScene(event->position().toPoint());
    if (m_mode == SelectionMode)
        selectionMove(p);
    else if (m_mode == ConnectionMode)
        connectionMove(p);
}

void UIFlowchartView::selectionMove(const QPointF& p)
{
    if (m_rubberBand) {
        // The selection is rebuilt on each move, so it is exactly the items the band touches.
        clearSelection();
        const QPointF s = m_bandStart;
        if (m_bandLines[0]) {
            m_bandLines[0]->setLine(QLineF(s.x(), s.y(), p.x(), s.y()));
            m_bandLines[1]->setLine(QLineF(p.x(), s.y(), p.x(), p.y()));
            m_bandLines[2]->setLine(QLineF(p.x(), p.y(), s.x(), p.y()));
            m_bandLines[3]->setLine(QLineF(s.x(), p.y(), s.x(), s.y()));
        }
        const QRectF band = QRectF(s, p).normalized();
        // Positions are truncated and edges are inclusive: an item at x = 10.7 with width 100
        // spans 10 to 109.
        const auto hits = [&band](const QPointF& pos, const QSizeF& size) {
            const double left = int(pos.x());
            const double top = int(pos.y());
            const double right = left + size.width() - 1;
            const double bottom = top + size.height() - 1;
            return left <= band.right() && right >= band.left() && top <= band.bottom() && bottom >= band.top();
        };
        for (UINodeWidget* item : std::as_const(m_nodeItems)) {
            if (item->isVisible() && hits(item->pos(), item->rect().size()))
                selectNodeItem(item, true);
        }
        for (UITextWidget* item : std::as_const(m_noteItems)) {
            if (item->isVisible() && hits(item->pos(), item->boundingRect().size()))
                selectNoteItem(item, true);
        }
        return;
    }
    // A selected node means a node drag; notes move only when no node is selected and no link is
    // highlighted.
    if (!m_selectedNodes.isEmpty()) {
        moveNodes(p);
        return;
    }
    if (!m_highlightedLink && !m_selectedNotes.isEmpty()) {
        const double dx = p.x() - m_lastPos.x();
        const double dy = p.y() - m_lastPos.y();
        for (UITextWidget* item : std::as_const(m_selectedNotes)) {
            // If any note would go left of or above the canvas, the whole step is refused.
            // m_lastPos stays, so the next move counts from the last accepted point.
            if (item->pos().x() + dx < 0 || item->pos().y() + dy < 0)
                return;
        }
        for (UITextWidget* item : std::as_const(m_selectedNotes))
            item->moveItemBy(dx, dy);
        markModified();
        m_lastPos = p;
        scene()->update();
        return;
    }
    UILinkWidget* link = m_highlightedLink;
    if (!link || p.x() < 0 || p.y() < 0)
        return;
    // A press on the link near neither a bend point nor a segment makes the drag unhighlight it.
    if (m_bendIndex == -1 && m_segmentIndex == -1) {
        highlightLink(nullptr);
        return;
    }
    UILinkPath& path = link->path();
    if (m_bendIndex == -1 && path.pointCount() == 2) {
        // The new bend point is point 1, whatever lies over the segment.
        path.setBendPoint(p);
        m_bendIndex = 1;
        path.setCurrentHandle(m_bendIndex);
        followBendPoint(link);
        markModified();
    } else if (m_bendIndex != -1) {
        path.setPoint(m_bendIndex, p, true);
        followBendPoint(link);
        markModified();
    }
}

void UIFlowchartView::followBendPoint(UILinkWidget* link)
{
    // The ends turn toward the bend point, which stays under the pointer.
    link->adjust(false);
    link->placeLabel();
}

void UIFlowchartView::setGuide(QGraphicsLineItem*& guide, UINodeWidget* partner)
{
    // The old guide is always removed. A new dashed line from the anchor to its partner is drawn
    // only when both exist.
    delete guide;
    guide = nullptr;
    if (!partner || !m_anchorItem)
        return;
    QPen pen(QColor(QStringLiteral("grey")), 1.0, Qt::DashDotLine, Qt::SquareCap, Qt::BevelJoin);
    guide = scene()->addLine(QLineF(m_anchorItem->pos(), partner->pos()), pen);
}

void UIFlowchartView::moveNodes(const QPointF& p)
{
    // With move-together on, the selection and everything downstream of it move.
    const QList<UINodeWidget*> moving = m_moveTogether && !m_moveSet.isEmpty() ? m_moveSet : m_selectedNodes;
    const QPointF previous = m_lastPos;
    double dx = p.x() - previous.x();
    double dy = p.y() - previous.y();
    const auto fits = [&moving](double dx, double dy) {
        // Every item that moves, downstream ones too, stays on the canvas.
        return std::all_of(moving.begin(), moving.end(), [dx, dy](UINodeWidget* item) {
            return item->pos().x() + dx >= 0 && item->pos().y() + dy >= 0;
        });
    };
    // A step that would put any moving node left of or above the canvas is dropped, and m_lastPos
    // is left as it was.
    if (!fits(dx, dy))
        return;
    m_lastPos = p;

    UINodeWidget* partnerX = nullptr;
    UINodeWidget* partnerY = nullptr;
    bool held = false;
    // Snapping looks for visible, non-moving nodes within 9 of the anchor on x or on y. Anchor x
    // 100, partner x 105, pointer +3: dx becomes 5, so the anchor jumps to 105. Aligned nodes then
    // stay held while the pointer's travel from the kept m_lastPos is under 9.
    if (m_snapToNode && m_anchorItem) {
        const QPointF anchor = m_anchorItem->pos();
        const QSet<UINodeWidget*> movingSet(moving.begin(), moving.end());
        for (UINodeWidget* item : std::as_const(m_nodeItems)) {
            if (!item->isVisible() || movingSet.contains(item))
                continue;
            if (!partnerX && std::abs(item->pos().x() - anchor.x()) < 9.0)
                partnerX = item;
            if (!partnerY && std::abs(item->pos().y() - anchor.y()) < 9.0)
                partnerY = item;
        }
        if (partnerX) {
            // More than 1 apart: jump the whole gap. Keeping m_lastPos means the pointer's travel
            // keeps counting from before the jump.
            const double gap = partnerX->pos().x() - anchor.x();
            if (std::abs(gap) > 1.0) {
                dx = gap;
                m_lastPos.setX(previous.x());
                held = true;
            } else if (std::abs(dx) < 9.0) {
                // Held in line while the pointer's travel adds up.
                dx = 0;
                m_lastPos.setX(previous.x());
                held = true;
            }
        }
        if (partnerY) {
            const double gap = partnerY->pos().y() - anchor.y();
            if (std::abs(gap) > 1.0) {
                dy = gap;
                m_lastPos.setY(previous.y());
                held = true;
            } else if (std::abs(dy) < 9.0) {
                dy = 0;
                m_lastPos.setY(previous.y());
                held = true;
            }
        }
        // The snapped step is checked again; if it does not fit, the step is dropped and m_lastPos
        // is restored.
        if (!fits(dx, dy)) {
            m_lastPos = previous;
            return;
        }
    }

    // Nodes move first, and each link is updated once afterwards, so that links between two moving
    // nodes see both ends in place.
    const bool moved = dx != 0 || dy != 0;
    if (moved) {
        // Every link once, after both its ends have moved.
        QSet<UILinkWidget*> links;
        for (UINodeWidget* item : moving) {
            item->moveBy(dx, dy);
            for (UILinkWidget* link : item->links())
                links.insert(link);
        }
        for (UILinkWidget* link : std::as_const(links))
            link->updatePosition();
    }
    if (m_snapToNode) {
        // Guides show only while a node is held by a partner.
        setGuide(m_guideX, held ? partnerX : nullptr);
        setGuide(m_guideY, held ? partnerY : nullptr);
    }
    // Scrolls so that the pointer stays in view while dragging.
    ensureVisible(QRectF(p, QSizeF(1, 1)), 1, 1);
    if (moved)
        markModified();
    updateSceneSize();
    scene()->update();
}

void UIFlowchartView::connectionPress(const QPointF& p)
{
    // A press on empty canvas starts no link.
    UINodeWidget* source = nodeAt(p);
    if (!source)
        return;
    m_linkSource = source;
    source->setHighlighted(true);
    delete m_linkLine;
    // The rubber line starts at the centre of the source node and follows the pointer in
    // connectionMove().
    const QPointF centre = source->sceneBoundingRect().center();
    m_linkLine = scene()->addLine(QLineF(centre, p), QPen(Qt::black, 1.0, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    m_linkLine->show();
}

void UIFlowchartView::connectionMove(const QPointF& p)
{
    UINodeWidget* hover = nodeAt(p);
    if (hover != m_hoverNode) {
        // The source node keeps its highlight while the pointer passes over it.
        if (m_hoverNode && m_hoverNode != m_linkSource)
            m_hoverNode->setHighlighted(false);
        m_hoverNode = hover;
        if (hover)
            hover->setHighlighted(true);
    }
    viewport()->setCursor(hover ? Qt::CrossCursor : Qt::ArrowCursor);
    // The line is only stretched while a link is being drawn.
    if (m_linkSource && m_linkLine)
        m_linkLine->setLine(QLineF(m_linkLine->line().p1(), p));
}

// The red hover frame is the look of a failed step: it lasts no longer than
// the gesture that set it.
void UIFlowchartView::clearHoverMarks()
{
    m_hoverNode = nullptr;
    for (UINodeWidget* item : std::as_const(m_nodeItems))
        item->setHighlighted(false);
}

void UIFlowchartView::deleteTemporaryItems()
{
    // Removes the rubber band, the snap guides and the link line, which live only for the length
    // of a gesture.
    for (QGraphicsLineItem*& line : m_bandLines) {
        delete line;
        line = nullptr;
    }
    delete m_guideX;
    m_guideX = nullptr;
    delete m_guideY;
    m_guideY = nullptr;
    delete m_linkLine;
    m_linkLine = nullptr;
    m_rubberBand = false;
}

void UIFlowchartView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF p = mapToScene(event->position().toPoint());
    UINodeWidget* under = nodeAt(p);
    // Ends any drag: temporary lines go, and the link-editing indexes and move set are cleared.
    if (m_mode == SelectionMode) {
        for (QGraphicsLineItem*& line : m_bandLines) {
            delete line;
            line = nullptr;
        }
        delete m_guideX;
        m_guideX = nullptr;
        delete m_guideY;
        m_guideY = nullptr;
        m_rubberBand = false;
        m_bendIndex = -1;
        m_segmentIndex = -1;
        m_moveSet.clear();
    } else if (m_mode == ConnectionMode) {
        UINodeWidget* source = m_linkSource;
        m_linkSource = nullptr;
        clearHoverMarks();
        // linkNodes() refuses a release on the source itself and refuses edits during a run.
        if (source && under)
            linkNodes(source, under);
        delete m_linkLine;
        m_linkLine = nullptr;
    } else {
        m_anchorItem = nullptr;
    }

    // Viewport coordinates; paste() maps them to the scene later.
    m_releasePos = event->position();
    // The node may have gone with a refused or accepted edit above.
    under = nodeAt(p);
    KVariableManager* variables = m_doc ? m_doc->getVariableManager() : nullptr;
    const bool running = m_runner && m_runner->isRunning();
    const XPtr<KBaseNode> node = under ? under->node() : XPtr<KBaseNode>();
    // Released on a node that has a config while no run is going: its plugin variables are pushed
    // at node level under "<display name> Var", and nodeChanged(true) is emitted; otherwise
    // nodeChanged(false).
    if (!running && node && variables && node->getExecutorConfig()) {
        variables->pushVariables(KVariableManager::NodeLevel, under->displayName().toStdString() + " Var",
                                 node->getExecutorConfig()->getPluginVar());
        emit nodeChanged(true);
    } else {
        emit nodeChanged(false);
    }
    // The canvas size is rechecked only when the pointer moved between press and release.
    if (std::abs(m_releasePos.x() - m_pressPos.x()) > 1e-12 || std::abs(m_releasePos.y() - m_pressPos.y()) > 1e-12)
        updateSceneSize();
}

void UIFlowchartView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPointF p = mapToScene(event->position().toPoint());
    UINodeWidget* node = nodeAt(p);
    UILinkWidget* link = node ? nullptr : linkAt(p);
    if (node || link) {
        // A double click on a node does nothing here; on a link it edits the condition, unless a
        // run is going.
        if (editRefused() || node)
            return;
        applyPaneEdits();
        const bool edited = link->editCondition();
        showAnewInPane(link);
        if (edited)
            markModified();
        return;
    }
    if (UITextWidget* note = noteAt(p)) {
        startNoteEditing(note);
        // Counts as a change even if the note's text is left as it was.
        markModified();
    }
}

void UIFlowchartView::contextMenuEvent(QContextMenuEvent* event)
{
    // Only nodes have a menu. Selecting just the clicked node makes it the "first selected" node
    // that every action uses.
    UINodeWidget* node = nodeAt(mapToScene(event->pos()));
    if (!node)
        return;
    clearSelection();
    selectNodeItem(node, true);
    QMenu menu(this);
    menu.addAction(QStringLiteral("&Run From Current Node"), this, &UIFlowchartView::onRunFromCurrent);
    menu.addAction(QStringLiteral("Run &Current Node"), this, &UIFlowchartView::onRunCurrent);
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Add Breakpoint"), this, &UIFlowchartView::onAddBreakpoint);
    menu.addAction(QStringLiteral("Re&move Breakpoint"), this, &UIFlowchartView::onRemoveBreakpoint);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Node &Property"), this, &UIFlowchartView::onNodeProperty);
    // The version action is offered only for a node whose version does not match.
    if (node->node() && !node->node()->isVersionMatched())
        menu.addAction(QStringLiteral("Resolve &Version confilict"), this, &UIFlowchartView::onResolveVersion);
    menu.exec(event->globalPos());
}

void UIFlowchartView::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag carrying text is accepted; the text is read as a plugin name only on drop.
    event->setAccepted(event->mimeData() && event->mimeData()->hasText());
}

void UIFlowchartView::dragMoveEvent(QDragMoveEvent* event)
{
    event->setAccepted(event->mimeData() && event->mimeData()->hasText());
}

void UIFlowchartView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const QString index = event->mimeData()->text();
    const QPointF p = mapToScene(event->position().toPoint());
    if (!index.isEmpty()) {
        // Centres the node square on the drop point: a drop at (500, 300) with height 80 places
        // the node at (460, 260). Empty text adds nothing.
        const double half = nodeHeight() / 2.0;
        if (!addNodeByName(index, int(p.x() - half), int(p.y() - half)))
            event->ignore();
    }
    QGraphicsView::dropEvent(event);
    event->accept();
}
