#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseNode.h"
#include "XPtr.h"

#include <QFont>
#include <QGraphicsRectItem>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class Bramble;
class KVariableManager;
class QGraphicsScene;
class QGraphicsTextItem;
class UIFlowchartView;
class UILinkWidget;
class UIPluginConfig;

// Where a node item draws its parameter lines: one row per listed parameter,
// a value that does not fit beside its name on a row of its own, "........"
// when the rows run out, then the bottom row with the breakpoint and the
// "On Failure" marks. Item units; the fonts are the 8-point ones of the paint.
struct TOLVANE_EDITOR_EXPORT NodeTextLayout
{
    struct Line
    {
        bool checkbox = false;  // the value is "TRUE": a checkbox and the name only
        QPointF checkboxPos;
        QString name;           // with ": " unless a checkbox
        QRectF nameRect;        // where the name is drawn (vertically centred)
        QString value;          // empty for a checkbox
        QRectF valueRect;
    };

    QList<Line> lines;
    bool ellipsis = false;      // "........" follows the lines
    QRectF ellipsisRect;
    qreal bottomRow = 0;        // B

    // plain and bold are the 8-point fonts; paintDevice (may be null) gives
    // their resolution; checkboxSize is the "checkbox" pixmap's size.
    static NodeTextLayout compute(qreal width, qreal height, const QStringList& names, const QStringList& values,
                                  const QFont& plain, const QFont& bold, const QSize& checkboxSize,
                                  QPaintDevice* paintDevice = nullptr);
};

// The chart item of one node of a flow: a rounded box of the configured node
// size with a title band (plugin icon and display name), a status text, one
// line per listed parameter and the breakpoint and "On Failure" marks.
class TOLVANE_EDITOR_EXPORT UINodeWidget : public QGraphicsRectItem
{
public:
    // The caller adds the item to the scene; the scene argument is not used.
    // The view is borrowed and may be null.
    UINodeWidget(QGraphicsScene* scene, UIFlowchartView* view);
    ~UINodeWidget() override;

    void setNode(const XPtr<KBaseNode>& node);
    XPtr<KBaseNode> node() const { return m_node; }
    // The node lacks its plugin or its configuration (a foreign or hand-made
    // file): it can be shown and moved, but not opened, run or copied.
    bool isUnusable() const;
    // Why an unusable node is refused, for the box that says so.
    static QString unusableReason();

    void setIcon(const QPixmap& pixmap);
    QPixmap icon() const { return m_icon; }
    // The name the node's configuration shows; "" without one.
    QString displayName() const;
    // The display name as last refreshed (what the item shows).
    QString shownName() const { return m_displayName; }

    void setStartNode(bool start);
    bool isStartNode() const { return m_startNode; }
    void setBreakpoint(bool on);
    void toggleBreakpoint();
    bool hasBreakpoint() const { return m_breakpoint; }
    bool isEndNode() const;

    // Position, start node and breakpoint from the node; a position that is
    // no number or lies outside 0 to 655,350 is taken as 0.
    void loadProperties();
    // Writes the item's position into its node.
    void savePosition();
    void refresh();

    // Takes the node size of the global settings when it changed.
    void applySizeSetting();
    // The node size of the global settings ("NodeWidth", "NodeHeight").
    static QSizeF nodeSizeSetting();

    void addLink(UILinkWidget* link);
    void removeLink(UILinkWidget* link);
    void updateLinks();
    QList<UILinkWidget*> links() const { return m_links; }

    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    void setResult(const QString& text);
    // Forgets the running mark and the result: the node has not run yet.
    void clearRunState();
    QString resultText() const { return m_resultText; }
    bool isResultShown() const { return m_resultShown; }

    QStringList parameterNames() const { return m_paramNames; }
    QStringList parameterValues() const { return m_paramValues; }
    int failConditionLength() const { return m_failConditionSet; }

    QRectF nodeSceneRect() const;
    // 0 when p lies outside the node, else how far p lies into it (smaller
    // nearer the top left corner).
    int hitOffset(const QPointF& p) const;

    // The item takes the caption and shows it centred under the node.
    void setCaption(QGraphicsTextItem* caption);
    QGraphicsTextItem* caption() const { return m_caption; }
    QSize captionSize() const;
    void deleteCaption();
    void placeCaption();

    // The node's configuration dialog for a side pane (the caller owns it);
    // null without a node and for an unusable one.
    UIPluginConfig* createConfigDialog(Bramble* runner, KVariableManager* variables);
    // Runs the node's configuration dialog modally; an unusable node only
    // says why.
    void showConfigDialog(Bramble* runner);
    // The plugin-setting conflict of the node; an unusable node only says why.
    void resolveVersion();

    // The whole "checkbox" pixmap shared by all node items; it belongs to
    // the application object and goes with it.
    static QPixmap checkboxPixmap();
    // Whether text of that height in item units is at least 3 device pixels
    // high at that level of detail; the parameter lines are drawn only then.
    static bool textReadable(qreal textHeight, qreal levelOfDetail);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    // Geometry never changes inside paint: a size found changed there is
    // taken from the event loop, before the next frame.
    void followSizeSettingLater();

    UIFlowchartView* m_view = nullptr;
    QList<UILinkWidget*> m_links;
    QGraphicsTextItem* m_caption = nullptr; // a child item
    XPtr<KBaseNode> m_node;
    QPixmap m_icon;
    bool m_highlighted = false;
    bool m_startNode = false;
    bool m_running = false;
    bool m_resultShown = false;
    bool m_breakpoint = false;
    int m_failConditionSet = 0;
    QString m_resultText;
    QString m_displayName;
    QStringList m_paramNames;
    QStringList m_paramValues;
    double m_onFailureWidth = 0.0;
    QPixmap m_errorHandlingIcon;
    QPixmap m_breakpointIcon;
    // Receives the queued size change; queued calls die with it.
    QObject m_sizeFollower;
    bool m_sizeFollowPending = false;
};
