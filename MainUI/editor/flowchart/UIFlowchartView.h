#pragma once

#include "TolvaneEditorGlobal.h"

#include "ChartExtent.h"

#include "DrawingMode.h"

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KFlowDoc.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "XPtr.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>

#include <array>
#include <memory>
#include <vector>

class Bramble;
class QGraphicsLineItem;
class QGraphicsTextItem;
class QPrinter;
class UIFlowchartCanvas;
class UILinkWidget;
class UINodeWidget;
class UIPropertyPane;
class UITextWidget;

// Shows one flow of a build file and edits it: every edit changes the model
// and the chart items together and reports flowViewModified(true).
class TOLVANE_EDITOR_EXPORT UIFlowchartView : public QGraphicsView
{
    Q_OBJECT
public:
    // The private clipboard format of copied nodes: their plugins' index
    // texts, one a line, in selection order.
    static constexpr const char* NodePluginsMimeType = "application/x-tolvane-node-plugins";
    // Positions lie in 0 .. MaxCoordinate: what the chart's extent assumes.
    static constexpr int MaxCoordinate = ChartExtent::MaxCoordinate;

    // A null flow gives the view a new empty one. The runner is borrowed and
    // may be null; its steps are followed.
    UIFlowchartView(const XPtr<KFlowDoc>& flow, const XPtr<KMultiFlowDoc>& doc, Bramble* runner,
                    QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIFlowchartView() override;

    XPtr<KFlowDoc> flow() const { return m_flow; }
    XPtr<KMultiFlowDoc> document() const { return m_doc; }

    // The view owns its canvas from here on.
    void setCanvas(UIFlowchartCanvas* canvas);
    // The pane told to forget items that go away; without one the pane of
    // the window the view sits in.
    void setPropertyPane(UIPropertyPane* pane);
    // Makes the chart items anew from the flow; files without a version keep
    // positions in the old units.
    void buildScene(bool oldFormat);

    // Writes every item's state into the model before a save; the view stays
    // modified until markSaved().
    void writeToModel();
    // After the build file was written: the view is no longer modified.
    void markSaved();
    bool isModified() const { return m_modified; }
    // An edit made outside the view's own operations (a node's dialogs).
    void markModified();

    void clearRunMarks();
    // Every node item takes the node size of the global settings again.
    void applyNodeSize();
    // Adds a node of the plugin with that index text below the last one
    // added; true when a node was made.
    bool addNode(const QString& pluginName);
    // A node of the plugin at (x, y); null when refused.
    UINodeWidget* createNode(const XPtr<KPlugin>& plugin, int x, int y);
    bool addNodeByName(const QString& pluginName, int x, int y);
    bool linkNodes(UINodeWidget* from, UINodeWidget* to);
    // A note at a point of the viewport, in text editing at once.
    UITextWidget* addNote(int x, int y);
    void removeNode(UINodeWidget* item);
    void removeLink(UILinkWidget* item);
    void removeNote(UITextWidget* item);
    void setStartNode();
    void addBreakpoint();
    void removeBreakpoint();
    void removeAllBreakpoint();
    void runFrom(bool debug, UINodeWidget* item);
    void checkVersions();
    // Grows the canvas to hold every item; it never shrinks here.
    void updateSceneSize();
    void ensureContains(int x, int y);

    void setDrawingMode(DRAWINGMODE mode);
    DRAWINGMODE drawingMode() const { return m_mode; }
    // Factors above 0 scale; -1 fits the window, -2 the width.
    void zoom(double factor);
    // Grows the canvas by a third in each direction.
    void enlarge();
    void print(QPrinter* printer);
    // Selects the next node, in the direction given, whose text matches;
    // false when no further one does.
    bool find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
    void resetFind();

    // The chart as it stands.
    QList<UINodeWidget*> nodeItems() const { return m_nodeItems.values(); }
    UINodeWidget* nodeItem(unsigned id) const { return m_nodeItems.value(id); }
    QList<UILinkWidget*> linkItems() const;
    QList<UITextWidget*> noteItems() const { return m_noteItems; }
    QList<UINodeWidget*> selectedNodes() const { return m_selectedNodes; }
    QList<UITextWidget*> selectedNotes() const { return m_selectedNotes; }
    UILinkWidget* highlightedLink() const { return m_highlightedLink; }
    UINodeWidget* lastAddedNode() const { return m_lastAddedNode; }
    UINodeWidget* workingNode() const { return m_workingNode; }
    QGraphicsTextItem* hintItem() const { return m_hint; }

signals:
    void status(const QString& text);
    void nodeChanged(bool nodeSelected);
    void selectNode(UINodeWidget* node);
    void selectLink(UILinkWidget* link);
    void flowViewModified(bool modified);

public slots:
    void saveSelectedNode();
    void onDeleteWidget();
    void copy();
    void paste();
    void onEnvVarEdit();
    void onExecuting(const KBaseNodeXPtr& workingNode, const KBaseLinkXPtr& workingLink);
    void onExeResult(const KBaseNodeXPtr& workingNode, const QString& result);
    // A stop ended the run: a node still marked running shows "Stoped", and
    // none is the working node any more.
    void onRunStopped();
    void onRunCurrent();
    void onRunFromCurrent();
    void onAddBreakpoint();
    void onRemoveBreakpoint();
    void onNodeProperty();
    void onResolveVersion();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Nobody sees a chart whose window is minimized or hidden (a batch run
    // is minimized): while a run goes on there, the chart paints nothing and
    // scrolls nowhere; shown again, it paints the run as it stands and
    // scrolls to the working node. True while unseen.
    bool holdWhileUnseen();
    void releaseWhenSeen();
    void followWorkingNode();
    // The node, link and note items of the flow.
    void makeItems();
    // Makes the items held back while the window was minimized and gives
    // them the states the run reported meanwhile.
    void makeDeferredItems();
    // Refuses an edit, with a warning, while the runner runs a build.
    bool editRefused();
    UINodeWidget* makeNodeItem(const XPtr<KBaseNode>& node, const QPixmap& pixmap);
    UILinkWidget* makeLinkItem(UINodeWidget* from, UINodeWidget* to, const XPtr<KBaseLink>& link);
    UITextWidget* makeNoteItem(const XPtr<KBaseNote>& note);
    void destroyLinkItem(UILinkWidget* item);
    void clearItems();
    // Clears every plain pointer the view keeps to an item that goes away.
    void forgetNode(UINodeWidget* item);
    void forgetLink(UILinkWidget* item);
    void forgetNote(UITextWidget* item);
    UIPropertyPane* propertyPane() const;
    void applyPaneEdits();
    void showAnewInPane(UINodeWidget* item);
    void showAnewInPane(UILinkWidget* item);
    void growScene(qint64 width, qint64 height);
    QList<UILinkWidget*> linksOf(UINodeWidget* item) const;
    // Says why a node without plugin or configuration cannot run.
    bool refuseWithoutPlugin(UINodeWidget* item);

    UINodeWidget* nodeAt(const QPointF& scenePos) const;
    UILinkWidget* linkAt(const QPointF& scenePos) const;
    UITextWidget* noteAt(const QPointF& scenePos) const;
    void clearSelection();
    void selectNodeItem(UINodeWidget* item, bool selected);
    void selectNoteItem(UITextWidget* item, bool selected);
    void highlightLink(UILinkWidget* link);
    void endNoteEditing();
    void startNoteEditing(UITextWidget* item);
    void fillMoveSet();
    void selectionPress(const QPointF& p, bool multiSelect);
    void selectionMove(const QPointF& p);
    void moveNodes(const QPointF& p);
    void connectionPress(const QPointF& p);
    void connectionMove(const QPointF& p);
    void clearHoverMarks();
    void deleteTemporaryItems();
    void followBendPoint(UILinkWidget* link);
    void setGuide(QGraphicsLineItem*& guide, UINodeWidget* partner);
    int nodeWidth() const;
    int nodeHeight() const;

    XPtr<KFlowDoc> m_flow;
    XPtr<KMultiFlowDoc> m_doc;
    Bramble* m_runner = nullptr;
    QPointer<UIPropertyPane> m_propertyPane;
    DRAWINGMODE m_mode = SelectionMode;
    bool m_modified = false;
    bool m_destroying = false;

    QMap<unsigned, UINodeWidget*> m_nodeItems;
    // Link items are no scene items: the view owns them.
    std::vector<std::unique_ptr<UILinkWidget>> m_linkItems;
    QList<UITextWidget*> m_noteItems;
    QList<UINodeWidget*> m_selectedNodes;
    QList<UITextWidget*> m_selectedNotes;
    QSet<UITextWidget*> m_editingNotes;
    UILinkWidget* m_highlightedLink = nullptr;
    UINodeWidget* m_lastAddedNode = nullptr;
    UINodeWidget* m_workingNode = nullptr;
    bool m_paintingHeld = false;
    // Items not made yet (see buildScene), and what a run reported meanwhile.
    struct DeferredRun
    {
        unsigned workingNode = 0;
        bool running = false;
        QSet<unsigned> ran;
        QHash<unsigned, QString> results;
        QList<KBaseLinkXPtr> links;
    };
    bool m_itemsDeferred = false;
    DeferredRun m_deferredRun;
    bool m_followPending = false;
    QPointer<QWidget> m_watchedWindow;
    QGraphicsTextItem* m_hint = nullptr;

    QPointF m_pressPos;
    QPointF m_releasePos;
    QPointF m_lastPos;
    bool m_rubberBand = false;
    QPointF m_bandStart;
    std::array<QGraphicsLineItem*, 4> m_bandLines{};
    UINodeWidget* m_anchorItem = nullptr;
    bool m_moveTogether = true;
    bool m_snapToNode = true;
    QList<UINodeWidget*> m_moveSet;
    QGraphicsLineItem* m_guideX = nullptr;
    QGraphicsLineItem* m_guideY = nullptr;
    int m_bendIndex = -1;
    int m_segmentIndex = -1;
    UINodeWidget* m_linkSource = nullptr;
    QGraphicsLineItem* m_linkLine = nullptr;
    UINodeWidget* m_hoverNode = nullptr;
    int m_findIndex = -1;
    bool m_findBackward = false;
};
