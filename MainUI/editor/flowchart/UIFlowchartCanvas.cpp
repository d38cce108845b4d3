/*
 * Paints the scene gray and draws a white sheet with a thin black border, inset from the scene's
 * edges, behind the flowchart items.
 */
#include "UIFlowchartCanvas.h"

#include <QPainter>

UIFlowchartCanvas::UIFlowchartCanvas(qreal x, qreal y, qreal width, qreal height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent)
{
    setBackgroundBrush(Qt::gray);
}

UIFlowchartCanvas::~UIFlowchartCanvas() = default;

void UIFlowchartCanvas::drawBackground(QPainter* painter, const QRectF& rect)
{
    QGraphicsScene::drawBackground(painter, rect);
    // The sheet is 10 units in on each side: a 1000 by 800 scene gives (10, 10, 980, 780); the
    // scene's own x and y are not used.
    const QRectF sheet(10, 10, sceneRect().width() - 20, sceneRect().height() - 20);
    // Save and restore keep the pen and brush from reaching later painting.
    painter->save();
    painter->setPen(QPen(QBrush(Qt::black), 0.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::white);
    painter->drawRect(sheet);
    painter->restore();
}
