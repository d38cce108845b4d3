#pragma once

#include "TolvaneEditorGlobal.h"

#include <QString>

class UIConditionEditDlg;
class UIFlowchartView;
class UINodeWidget;

// One link of a flow between two node items: its path, arrow head and label
// on the view's scene.
class TOLVANE_EDITOR_EXPORT UILinkWidget
{
public:
    // The node items and the view are borrowed.
    UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view);
    ~UILinkWidget();

    UILinkWidget(const UILinkWidget&) = delete;
    UILinkWidget& operator=(const UILinkWidget&) = delete;

    // Stores the condition in the link and shows its name as the label.
    void applyCondition(const QString& condition, const QString& name);
    // The link's condition dialog for a side pane (the caller owns it); null
    // when the start node offers no return values.
    UIConditionEditDlg* createConditionDialog();

private:
    UIFlowchartView* m_view = nullptr;
    UINodeWidget* m_startItem = nullptr;
    UINodeWidget* m_endItem = nullptr;
};
