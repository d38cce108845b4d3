/*
 * All four members have empty bodies; nothing here fills or reads the view list.
 */
#include "UIFlowViewManager.h"

UIFlowViewManager::UIFlowViewManager(QObject* parent)
    : QObject(parent)
{
}

UIFlowViewManager::~UIFlowViewManager() = default;

void UIFlowViewManager::onFLowViewDestory(QObject* /*view*/)
{
}

void UIFlowViewManager::onNodeChange(bool /*bonNode*/)
{
}
