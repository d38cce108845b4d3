#include "UIPropertyPane.h"

#include "EditWatcher.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"

#include "PluginConfig.h"
#include "UIConditionEditDlg.h"
#include "UIPluginConfig.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QToolBar>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// The keys a text field types, deletes, moves the cursor and selects with,
// and its clipboard keys: what a user means for the field while it has the
// focus.
bool isFieldKey(const QKeyEvent* key)
{
    static const QKeySequence::StandardKey editing[] = {
        QKeySequence::Copy,
        QKeySequence::Cut,
        QKeySequence::Paste,
        QKeySequence::Undo,
        QKeySequence::Redo,
        QKeySequence::SelectAll,
        QKeySequence::Delete,
        QKeySequence::Backspace,
        QKeySequence::DeleteStartOfWord,
        QKeySequence::DeleteEndOfWord,
        QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord,
        QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,
        QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
    };
    for (QKeySequence::StandardKey sequence : editing) {
        if (key->matches(sequence))
            return true;
    }
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (modifiers != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return true;
    default:
        // Printable characters.
        return key->key() < Qt::Key_Escape;
    }
}

} // namespace

UIPropertyPane::UIPropertyPane(QWidget* parent)
    : QFrame(parent)
{
    setStyleSheet(QStringLiteral(".UIPropertyPane{ border: 1px solid #aca899;border-radius: 4px;}"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    setLineWidth(0);

    m_layout = new QGridLayout(this);
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_toolbar = new QToolBar(this);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar{background-color: #bababa;border: 0px;}"));
    m_toolbar->setObjectName(QStringLiteral("Automationtoolbar"));
    m_toolbar->setIconSize(QSize(16, 16));
    m_toolbar->setMinimumHeight(24);
    m_toolbar->setMaximumHeight(24);
    m_toolbar->setContentsMargins(0, 0, 0, 0);
    m_titleLabel = new QLabel(QStringLiteral("NodeTitle"), this);
    m_titleLabel->setTextFormat(Qt::PlainText); // a node's name as typed
    m_toolbar->addWidget(m_titleLabel);
    m_layout->addWidget(m_toolbar, 0, 0);

    // A dialog taller than the pane scrolls; it never scrolls sideways, where
    // a field would be cut: the pane is at least as wide as the dialog needs.
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("propertyScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->hide();

    showSpacer();
}

UIPropertyPane::~UIPropertyPane()
{
    // While the pane is still whole: a dialog going away may report changes.
    dropDialogs();
}

void UIPropertyPane::setDocument(const XPtr<KMultiFlowDoc>& document)
{
    m_document = document;
}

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
    m_node = node ? node->node() : XPtr<KBaseNode>();
    if (!dialog) {
        showSpacer();
        m_titleLabel->setText(QString());
        m_kind = ShowsNothing;
        return false;
    }
    embed(dialog);
    m_nodeDialog = dialog;
    m_savedConfiguration = configurationText();
    connect(dialog, &UIPluginConfig::saved, this, &UIPropertyPane::onNodeDialogSaved);
    connect(new EditWatcher(dialog), &EditWatcher::changed, this, &UIPropertyPane::onShownDialogChanged);
    m_titleLabel->setText(node ? node->displayName() : QString());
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
    m_link = link->link();
    UIConditionEditDlg* dialog = link->createConditionDialog();
    if (!dialog) {
        showSpacer();
        m_titleLabel->setText(QString());
        m_kind = ShowsNothing;
        return false;
    }
    embed(dialog);
    m_linkDialog = dialog;
    m_shownCondition = {dialog->getCondition(), dialog->getConditionName()};
    connect(new EditWatcher(dialog), &EditWatcher::changed, this, &UIPropertyPane::onShownDialogChanged);
    m_titleLabel->setText(tr("Edit Condition For The Link"));
    m_kind = ShowsLink;
    return true;
}

void UIPropertyPane::clear()
{
    applyEdits();
    dropDialogs();
    m_currentNode = nullptr;
    m_currentLink = nullptr;
    m_node = XPtr<KBaseNode>();
    m_link = XPtr<KBaseLink>();
}

void UIPropertyPane::applyEdits()
{
    if (m_nodeDialog && m_currentNode) {
        if (documentHoldsNode()) {
            // A dialog only looked at writes nothing. The dialog's saved()
            // tells whether the configuration changed; a fail condition is
            // written at once, without a save.
            if (m_nodeDialog->isEdited())
                m_nodeDialog->onOK();
            else
                onNodeDialogSaved();
            m_currentNode->savePosition();
        } else {
            dropDialog(m_nodeDialog);
        }
    }
    if (m_linkDialog && m_currentLink) {
        if (documentHoldsLink()) {
            // Only a choice the user changed is written: the dialog may name a
            // link's condition or label otherwise than the file does.
            const std::string before = m_link->getCondition();
            const QString label = m_currentLink->label();
            const ShownCondition chosen{m_linkDialog->getCondition(), m_linkDialog->getConditionName()};
            if (chosen != m_shownCondition) {
                m_currentLink->applyCondition(chosen.first, chosen.second);
                m_shownCondition = chosen;
            }
            if (m_link->getCondition() != before || m_currentLink->label() != label)
                emit modelEdited();
        } else {
            dropDialog(m_linkDialog);
        }
    }
}

void UIPropertyPane::forget(UINodeWidget* node)
{
    if (!node || node != m_currentNode)
        return;
    dropDialogs();
    m_currentNode = nullptr;
    m_node = XPtr<KBaseNode>();
    m_kind = ShowsNothing;
}

void UIPropertyPane::forget(UILinkWidget* link)
{
    if (!link || link != m_currentLink)
        return;
    dropDialogs();
    m_currentLink = nullptr;
    m_link = XPtr<KBaseLink>();
    m_kind = ShowsNothing;
}

QString UIPropertyPane::title() const
{
    return m_titleLabel->text();
}

QWidget* UIPropertyPane::shownDialog() const
{
    QLayoutItem* row = m_layout->itemAtPosition(1, 0);
    return row && row->widget() == m_scrollArea ? m_scrollArea->widget() : nullptr;
}

QSize UIPropertyPane::sizeHint() const
{
    // Room for the shipped forms from the start, so that showing the first
    // one does not push the chart aside.
    QSize hint = QFrame::sizeHint();
    hint.setWidth(std::max(hint.width(), PreferredWidth));
    return hint;
}

void UIPropertyPane::embed(QWidget* dialog)
{
    if (m_spacer) {
        m_layout->removeItem(m_spacer);
        delete m_spacer;
        m_spacer = nullptr;
    }
    // A dialog made for a window becomes a plain child of the pane.
    dialog->setParent(this, Qt::Widget);
    m_scrollArea->setWidget(dialog);
    // The scroll bar's room is kept whether it shows or not, so that a
    // dialog gets no narrower when it grows taller than the pane. The pane
    // widens for a dialog but never narrows again by itself: a narrower
    // dialog or none leaves the chart where it is.
    const int needed = dialog->minimumSizeHint().width() + m_scrollArea->verticalScrollBar()->sizeHint().width()
        + 2 * m_scrollArea->frameWidth();
    m_layout->setColumnMinimumWidth(0, std::max(m_layout->columnMinimumWidth(0), needed));
    if (m_layout->indexOf(m_scrollArea) < 0)
        m_layout->addWidget(m_scrollArea, 1, 0);
    m_scrollArea->show();
    dialog->show();
}

void UIPropertyPane::showSpacer()
{
    if (m_spacer)
        return;
    m_layout->removeWidget(m_scrollArea);
    m_scrollArea->hide();
    m_spacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_layout->addItem(m_spacer, 1, 0);
}

void UIPropertyPane::dropDialogs()
{
    dropDialog(m_nodeDialog);
    dropDialog(m_linkDialog);
}

void UIPropertyPane::dropDialog(QWidget* dialog)
{
    if (!dialog)
        return;
    // Its lists tell of their end while it is taken apart: not an edit.
    const QList<EditWatcher*> watchers = dialog->findChildren<EditWatcher*>();
    for (EditWatcher* watcher : watchers)
        watcher->disconnect(this);
    delete dialog;
}

bool UIPropertyPane::documentHoldsNode() const
{
    return m_document && m_node && m_document->getNode(m_node->getID()) == m_node;
}

bool UIPropertyPane::documentHoldsLink() const
{
    if (!m_document || !m_link)
        return false;
    for (const auto& [name, flow] : *m_document) {
        if (flow && flow->getLink(m_link->getID()) == m_link)
            return true;
    }
    return false;
}

QByteArray UIPropertyPane::configurationText() const
{
    QByteArray text;
    const XPtr<PluginConfig> config = m_node ? m_node->getExecutorConfig() : XPtr<PluginConfig>();
    if (config) {
        QXmlStreamWriter writer(&text);
        config->writeXML(writer);
    }
    return text;
}

bool UIPropertyPane::hasPendingEdits() const
{
    if (m_nodeDialog && m_currentNode)
        return documentHoldsNode() && (m_nodeDialog->isEdited() || configurationText() != m_savedConfiguration);
    if (m_linkDialog && m_currentLink)
        return documentHoldsLink()
            && ShownCondition{m_linkDialog->getCondition(), m_linkDialog->getConditionName()} != m_shownCondition;
    return false;
}

void UIPropertyPane::onShownDialogChanged()
{
    // The title's mark comes with the edit, not only once it is applied.
    if (hasPendingEdits())
        emit modelEdited();
}

void UIPropertyPane::onNodeDialogSaved()
{
    // Also the embedded dialog's own Save button comes here.
    const QByteArray now = configurationText();
    if (now == m_savedConfiguration)
        return;
    m_savedConfiguration = now;
    emit modelEdited();
}

bool UIPropertyPane::event(QEvent* event)
{
    // A shortcut override that no field claimed reaches the pane on its way
    // to the window; claimed here, the key goes to the focused field (a
    // check box or a combo box that ignores Backspace) instead of deleting
    // the selected node.
    if (event->type() == QEvent::ShortcutOverride && isFieldKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QFrame::event(event);
}
