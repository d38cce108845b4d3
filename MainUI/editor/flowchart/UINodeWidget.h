#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseNode.h"
#include "XPtr.h"

#include <QGraphicsRectItem>
#include <QList>
#include <QPixmap>

class Bramble;
class KVariableManager;
class QGraphicsScene;
class UIFlowchartView;
class UILinkWidget;
class UIPluginConfig;

// The chart item of one node of a flow.
class TOLVANE_EDITOR_EXPORT UINodeWidget : public QGraphicsRectItem
{
public:
    // The caller adds the item to the scene; the view is borrowed.
    UINodeWidget(QGraphicsScene* scene, UIFlowchartView* view);
    ~UINodeWidget() override;

    void setNode(const XPtr<KBaseNode>& node);
    XPtr<KBaseNode> node() const { return m_node; }
    void setIcon(const QPixmap& pixmap);
    // The name the node's configuration shows; "" without one.
    QString displayName() const;
    void setStartNode(bool start);
    void setBreakpoint(bool on);
    void toggleBreakpoint();
    bool isEndNode() const;
    void loadProperties();
    // Writes the item's position into its node.
    void savePosition();
    void refresh();
    void applySizeSetting();
    void addLink(UILinkWidget* link);
    void removeLink(UILinkWidget* link);
    void updateLinks();
    void setHighlighted(bool on);
    void setRunning(bool running);
    void setResult(const QString& text);
    bool isRunning() const { return m_running; }
    QString resultText() const { return m_resultText; }
    QRectF nodeSceneRect() const;
    int hitOffset(const QPointF& p) const;
    // The node's configuration dialog for a side pane (the caller owns it);
    // null without a node.
    UIPluginConfig* createConfigDialog(Bramble* runner, KVariableManager* variables);
    void showConfigDialog(Bramble* runner);
    void resolveVersion();

private:
    UIFlowchartView* m_view = nullptr;
    XPtr<KBaseNode> m_node;
    QList<UILinkWidget*> m_links;
    bool m_running = false;
    QString m_resultText;
};
