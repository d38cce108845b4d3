#include "UINodeWidget.h"

#include "UIPluginConfig.h"

UINodeWidget::UINodeWidget(QGraphicsScene* /*scene*/, UIFlowchartView* view)
    : m_view(view)
{
    setFlags(ItemIsMovable | ItemIsSelectable);
}

UINodeWidget::~UINodeWidget() = default;

QString UINodeWidget::displayName() const
{
    return QString();
}

void UINodeWidget::savePosition()
{
}

UIPluginConfig* UINodeWidget::createConfigDialog(Bramble* /*runner*/, KVariableManager* /*variables*/)
{
    return nullptr;
}
