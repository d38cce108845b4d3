#include "UILinkWidget.h"

#include "UIConditionEditDlg.h"

UILinkWidget::UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view)
    : m_view(view)
    , m_startItem(start)
    , m_endItem(end)
{
}

UILinkWidget::~UILinkWidget() = default;

void UILinkWidget::applyCondition(const QString& /*condition*/, const QString& /*name*/)
{
}

UIConditionEditDlg* UILinkWidget::createConditionDialog()
{
    return nullptr;
}
