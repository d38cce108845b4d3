#pragma once

#include "TolvaneEditorGlobal.h"

#include <QGraphicsScene>

// The scene of one flow view: the sheet the node, link and note items of
// one flow are drawn on, white with a thin frame on a gray ground.
class TOLVANE_EDITOR_EXPORT UIFlowchartCanvas : public QGraphicsScene
{
    Q_OBJECT
public:
    UIFlowchartCanvas(qreal x, qreal y, qreal width, qreal height, QObject* parent = nullptr);
    ~UIFlowchartCanvas() override;

protected:
    void drawBackground(QPainter* painter, const QRectF& rect) override;
};
