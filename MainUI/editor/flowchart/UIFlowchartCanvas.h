#pragma once

#include "TolvaneEditorGlobal.h"

#include <QGraphicsScene>

// The scene of one flow view: the sheet the node, link and note items of
// one flow are drawn on.
class TOLVANE_EDITOR_EXPORT UIFlowchartCanvas : public QGraphicsScene
{
    Q_OBJECT
public:
    UIFlowchartCanvas(qreal x, qreal y, qreal width, qreal height, QObject* parent = nullptr);
    ~UIFlowchartCanvas() override;
};
