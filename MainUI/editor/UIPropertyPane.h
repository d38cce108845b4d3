#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KMultiFlowDoc.h"
#include "XPtr.h"

#include <QByteArray>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <utility>

class QGridLayout;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QToolBar;
class UIConditionEditDlg;
class UILinkWidget;
class UINodeWidget;
class UIPluginConfig;

// The panel beside the flow tabs that edits the selected chart item in its
// dialog: a node's configuration or a link's condition. The dialog's edits
// reach the model when the selection moves on and before every save, and
// only while the build document still holds the node or link shown.
class TOLVANE_EDITOR_EXPORT UIPropertyPane : public QFrame
{
    Q_OBJECT
public:
    enum Kind { ShowsNothing = 0, ShowsNode = 1, ShowsLink = 2 };

    explicit UIPropertyPane(QWidget* parent = nullptr);
    ~UIPropertyPane() override;

    // The build document whose items the pane shows.
    void setDocument(const XPtr<KMultiFlowDoc>& document);
    XPtr<KMultiFlowDoc> document() const { return m_document; }

    // Shows the node with its dialog, which the pane owns from here on; true
    // when a dialog is shown. The node already shown is kept as it is.
    bool showNode(UINodeWidget* node, UIPluginConfig* dialog);
    // Shows the link with its condition dialog; true when a dialog is shown.
    // The link already shown is kept as it is.
    bool showLink(UILinkWidget* link);
    // Applies the dialog's edits, then drops the dialog and the item.
    void clear();
    // Writes the dialog's content into the item and its model; a node or
    // link the document no longer holds takes nothing, and its dialog goes.
    void applyEdits();
    // Drops an item that is going away, and its dialog, without applying
    // the dialog's edits; other items leave the pane as it is.
    void forget(UINodeWidget* node);
    void forget(UILinkWidget* link);

    Kind kind() const { return m_kind; }
    UINodeWidget* currentNode() const { return m_currentNode; }
    UILinkWidget* currentLink() const { return m_currentLink; }
    QString title() const;
    // The dialog in row 1; null while the spacer or nothing is there.
    QWidget* shownDialog() const;

    QSize sizeHint() const override;

    // Whether the dialog shown holds edits that applying would write.
    bool hasPendingEdits() const;

protected:
    // Keys typed in the pane edit its fields; the editor's shortcuts that
    // share them (Delete, Copy and Paste of chart items) stay out.
    bool event(QEvent* event) override;

signals:
    // The user changed the dialog shown, or an applied edit changed the
    // configuration of the node shown or the condition of the link shown:
    // the flow is modified.
    void modelEdited();

private:
    static constexpr int PreferredWidth = 560;

    void embed(QWidget* dialog);
    void showSpacer();
    void dropDialogs();
    void dropDialog(QWidget* dialog);
    bool documentHoldsNode() const;
    bool documentHoldsLink() const;
    QByteArray configurationText() const;
    void onNodeDialogSaved();
    void onShownDialogChanged();

    QLabel* m_titleLabel = nullptr;
    QGridLayout* m_layout = nullptr;
    QToolBar* m_toolbar = nullptr;
    QPointer<UIPluginConfig> m_nodeDialog;
    UINodeWidget* m_currentNode = nullptr;
    UILinkWidget* m_currentLink = nullptr;
    QPointer<UIConditionEditDlg> m_linkDialog;
    Kind m_kind = ShowsNothing;
    QSpacerItem* m_spacer = nullptr;
    // Row 1 while a dialog is shown: the dialog scrolls in it.
    QScrollArea* m_scrollArea = nullptr;

    XPtr<KMultiFlowDoc> m_document;
    // The model objects of the items shown, which outlive the items.
    XPtr<KBaseNode> m_node;
    XPtr<KBaseLink> m_link;
    // The node's configuration as last written, to see whether a save
    // changed it.
    QByteArray m_savedConfiguration;
    // The link dialog's choice (condition, name) as shown or last applied.
    using ShownCondition = std::pair<QString, QString>;
    ShownCondition m_shownCondition;
};
