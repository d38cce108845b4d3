#include "UIFlowchartCanvas.h"

UIFlowchartCanvas::UIFlowchartCanvas(qreal x, qreal y, qreal width, qreal height, QObject* parent)
    : QGraphicsScene(x, y, width, height, parent)
{
}

UIFlowchartCanvas::~UIFlowchartCanvas() = default;
