/*
 * Lets the user choose a trigger kind and edit it in the editor widget that the trigger itself
 * creates. trigger() returns the one for the kind now chosen.
 */
#include "UITriggerDialog.h"

#include "TriggerItemFile.h"
#include "TriggerItemTime.h"

UITriggerDialog::UITriggerDialog(const XPtr<TriggerItem>& trigger, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_perKind(2)
{
    setupUi(this);

    m_current = trigger ? trigger->clone() : XPtr<TriggerItem>(new TimeTriggerItem);
    m_perKind[m_current->typeId()] = m_current;
    showEditor(m_current);
    _triggerType->setCurrentIndex(m_current->typeId());

    // Connected only now: setting the kind above builds no second editor.
    connect(_triggerType, &QComboBox::currentIndexChanged, this, &UITriggerDialog::onTriggerTypeChange);
}

UITriggerDialog::~UITriggerDialog() = default;

XPtr<TriggerItem> UITriggerDialog::trigger() const
{
    return m_perKind.value(_triggerType->currentIndex());
}

void UITriggerDialog::onTriggerTypeChange()
{
    const int row = _triggerType->currentIndex();
    if (row < 0 || row >= m_perKind.size())
        return;
    // A kind seen for the first time gets a fresh default trigger. Later visits reuse the one
    // already edited.
    if (!m_perKind.at(row)) {
        if (row == TriggerItem::TimeTrigger)
            m_perKind[row] = XPtr<TriggerItem>(new TimeTriggerItem);
        else
            m_perKind[row] = XPtr<TriggerItem>(new FileTriggerItem);
    }
    showEditor(m_perKind.at(row));
}

void UITriggerDialog::showEditor(const XPtr<TriggerItem>& item)
{
    // m_editor is a QPointer, so the delete does nothing when it is null. The old editor goes
    // before the new one takes cell 0,0.
    delete m_editor;
    m_editor = item->createEditor(triggerSettings);
    gridLayout->addWidget(m_editor, 0, 0);
}
