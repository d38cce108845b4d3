/*
 * Lists entry 0 for no condition and then one entry per return value, so combo index i + 1 stands
 * for return value i; the constructor preselects from the current condition and each getter turns
 * the current index back into a return value. A checked own-condition group box overrides the list
 * in every getter.
 */
#include "UIConditionEditDlg.h"

UIConditionEditDlg::UIConditionEditDlg(const XPtr<ReturnValue>& returnValues, const QString& condition,
                                       const QString& noConditionText, const QString& caption, bool embedded,
                                       QWidget* parent, const char* name, bool modal, Qt::WindowFlags flags)
    : QDialog(nullptr, Qt::WindowFlags())
    , m_returnValues(returnValues)
{
    Q_UNUSED(caption)
    Q_UNUSED(parent)
    Q_UNUSED(name)
    Q_UNUSED(modal)
    Q_UNUSED(flags)

    setupUi(this);
    setModal(false);
    if (embedded) {
        btnOK->hide();
        btnCancel->hide();
    }
    fillReturnValueList(noConditionText);
    preselect(condition);

    connect(btnOK, &QPushButton::clicked, this, &UIConditionEditDlg::onOK);
    connect(btnCancel, &QPushButton::clicked, this, &UIConditionEditDlg::onCancel);
}

UIConditionEditDlg::~UIConditionEditDlg() = default;

// The list stays not editable: typing into it searches its entries, which is
// all the completion a fixed list needs.
void UIConditionEditDlg::fillReturnValueList(const QString& noConditionText)
{
    cbReturnValueList->addItem(noConditionText.isEmpty() ? tr("Go always without condition check")
                                                         : noConditionText,
                               0);
    // Without return values only entry 0 is listed.
    const int count = m_returnValues ? m_returnValues->count() : 0;
    for (int i = 0; i < count; ++i) {
        cbReturnValueList->addItem(QString::fromStdString(m_returnValues->getName(i)) + QLatin1String(" : ")
                                   + QString::fromStdString(m_returnValues->getCondition(i)));
    }
}

void UIConditionEditDlg::preselect(const QString& condition)
{
    // Only an exact match with a named return value selects it; anything
    // else is the user's own.
    const std::string text = condition.toStdString();
    // The index stays -1 unless the condition names a return value. Traced: index 2 selects combo
    // entry 3; an unmatched "x > 1" checks the own box, selects no entry and puts the text in the
    // edit; "" selects entry 0.
    const int index = condition.isEmpty() || !m_returnValues || m_returnValues->getName(text).empty()
        ? -1
        : m_returnValues->getConditionIndex(text);
    const bool own = !condition.isEmpty() && index < 0;
    groupBox->setChecked(own);
    cbReturnValueList->setCurrentIndex(own ? -1 : index + 1);
    editCondtion->setText(own ? condition : QString());
}

int UIConditionEditDlg::chosenReturnValue() const
{
    // Read by index: entry texts may repeat or hold " : " themselves.
    return cbReturnValueList->currentIndex() - 1;
}

QString UIConditionEditDlg::getCondition() const
{
    if (groupBox->isChecked())
        return editCondtion->text();
    const int chosen = chosenReturnValue();
    // A chosen index of 0 or more means entries past entry 0 exist, which happens only when
    // m_returnValues was set, so it is not null here.
    return chosen < 0 ? QString() : QString::fromStdString(m_returnValues->getCondition(chosen));
}

QString UIConditionEditDlg::getConditionName() const
{
    if (groupBox->isChecked())
        return editCondtion->text();
    const int chosen = chosenReturnValue();
    return chosen < 0 ? QString() : QString::fromStdString(m_returnValues->getName(chosen));
}

QString UIConditionEditDlg::getConditionDisplayName() const
{
    if (groupBox->isChecked())
        return editCondtion->text();
    // An empty selection gives -2 here and shows entry 0's text, just as entry 0 itself does.
    return chosenReturnValue() < 0 ? cbReturnValueList->itemText(0) : cbReturnValueList->currentText();
}

void UIConditionEditDlg::onOK()
{
    accept();
}

void UIConditionEditDlg::onCancel()
{
    reject();
}
