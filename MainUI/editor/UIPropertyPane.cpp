#include "UIPropertyPane.h"

#include "UILinkWidget.h"
#include "UINodeWidget.h"

#include "UIConditionEditDlg.h"
#include "UIPluginConfig.h"

UIPropertyPane::UIPropertyPane(QWidget* parent)
    : QFrame(parent)
{
}

UIPropertyPane::~UIPropertyPane() = default;

bool UIPropertyPane::showNode(UINodeWidget* node, UIPluginConfig* dialog)
{
    if (m_kind == ShowsNode && m_currentNode == node) {
        // Owned from here on, but the shown one keeps its unsaved edits.
        if (dialog != m_nodeDialog)
            delete dialog;
        return false;
    }
    clear();
    m_currentNode = node;
    if (!dialog) {
        m_kind = ShowsNothing;
        return false;
    }
    dialog->setParent(this);
    m_nodeDialog = dialog;
    m_kind = ShowsNode;
    return true;
}

bool UIPropertyPane::showLink(UILinkWidget* link)
{
    if (m_kind == ShowsLink && m_currentLink == link)
        return false;
    clear();
    m_currentLink = link;
    // Nothing to show: the pane keeps what it says it shows.
    if (!link)
        return false;
    UIConditionEditDlg* dialog = link->createConditionDialog();
    if (!dialog) {
        m_kind = ShowsNothing;
        return false;
    }
    dialog->setParent(this);
    m_linkDialog = dialog;
    m_kind = ShowsLink;
    return true;
}

void UIPropertyPane::clear()
{
    applyEdits();
    dropDialogs();
    m_currentNode = nullptr;
    m_currentLink = nullptr;
}

void UIPropertyPane::applyEdits()
{
    if (m_nodeDialog && m_currentNode) {
        m_nodeDialog->onOK();
        m_currentNode->savePosition();
    }
    if (m_linkDialog && m_currentLink)
        m_currentLink->applyCondition(m_linkDialog->getCondition(), m_linkDialog->getConditionName());
}

void UIPropertyPane::forget(UINodeWidget* node)
{
    if (!node || node != m_currentNode)
        return;
    dropDialogs();
    m_currentNode = nullptr;
    m_kind = ShowsNothing;
}

void UIPropertyPane::forget(UILinkWidget* link)
{
    if (!link || link != m_currentLink)
        return;
    dropDialogs();
    m_currentLink = nullptr;
    m_kind = ShowsNothing;
}

void UIPropertyPane::dropDialogs()
{
    delete m_nodeDialog;
    m_nodeDialog = nullptr;
    delete m_linkDialog;
    m_linkDialog = nullptr;
}
