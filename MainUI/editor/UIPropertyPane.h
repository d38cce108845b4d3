#pragma once

#include "TolvaneEditorGlobal.h"

#include <QFrame>

class UIConditionEditDlg;
class UILinkWidget;
class UINodeWidget;
class UIPluginConfig;

// The panel beside the flow tabs that edits the selected chart item in its
// dialog: a node's configuration or a link's condition. The dialog's edits
// reach the model when the selection moves on and before every save.
class TOLVANE_EDITOR_EXPORT UIPropertyPane : public QFrame
{
    Q_OBJECT
public:
    enum Kind { ShowsNothing = 0, ShowsNode = 1, ShowsLink = 2 };

    explicit UIPropertyPane(QWidget* parent = nullptr);
    ~UIPropertyPane() override;

    // Shows the node with its dialog, which the pane owns from here on; true
    // when a dialog is shown. The node already shown is kept as it is.
    bool showNode(UINodeWidget* node, UIPluginConfig* dialog);
    // Shows the link with its condition dialog; true when a dialog is shown.
    // The link already shown is kept as it is.
    bool showLink(UILinkWidget* link);
    // Applies the dialog's edits, then drops the dialog and the item.
    void clear();
    // Writes the dialog's content into the item and its model.
    void applyEdits();
    // Drops an item that is going away, and its dialog, without applying
    // the dialog's edits; other items leave the pane as it is.
    void forget(UINodeWidget* node);
    void forget(UILinkWidget* link);

    Kind kind() const { return m_kind; }
    UINodeWidget* currentNode() const { return m_currentNode; }
    UILinkWidget* currentLink() const { return m_currentLink; }

private:
    void dropDialogs();

    UIPluginConfig* m_nodeDialog = nullptr;
    UINodeWidget* m_currentNode = nullptr;
    UILinkWidget* m_currentLink = nullptr;
    UIConditionEditDlg* m_linkDialog = nullptr;
    Kind m_kind = ShowsNothing;
};
