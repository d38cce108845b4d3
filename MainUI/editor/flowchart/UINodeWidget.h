#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseNode.h"
#include "XPtr.h"

#include <QGraphicsRectItem>

class Bramble;
class KVariableManager;
class QGraphicsScene;
class UIFlowchartView;
class UIPluginConfig;

// The chart item of one node of a flow.
class TOLVANE_EDITOR_EXPORT UINodeWidget : public QGraphicsRectItem
{
public:
    // The caller adds the item to the scene; the view is borrowed.
    UINodeWidget(QGraphicsScene* scene, UIFlowchartView* view);
    ~UINodeWidget() override;

    XPtr<KBaseNode> node() const { return m_node; }
    // The name the node's configuration shows; "" without one.
    QString displayName() const;
    // Writes the item's position into its node.
    void savePosition();
    // The node's configuration dialog for a side pane (the caller owns it);
    // null without a node.
    UIPluginConfig* createConfigDialog(Bramble* runner, KVariableManager* variables);

private:
    UIFlowchartView* m_view = nullptr;
    XPtr<KBaseNode> m_node;
};
