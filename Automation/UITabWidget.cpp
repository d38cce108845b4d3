#include "UITabWidget.h"

#include <QTabBar>

int UITabWidget::serialnumber = 0;

UITabWidget::UITabWidget(QWidget* parent)
    : QTabWidget(parent)
{
    setObjectName(QStringLiteral("UITabWidget%1").arg(serialnumber++));
    // A zero-height tab keeps the bar's layout but shows nothing of it.
    tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab{height:0px;}"));
    setStyleSheet(QStringLiteral("QTabWidget#%1::pane{ border: 0px;}").arg(objectName()));
}

UITabWidget::~UITabWidget() = default;
