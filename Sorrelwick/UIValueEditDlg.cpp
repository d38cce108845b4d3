/*
 * Builds a modal editor for one variable's name, value, description, kind and required flag in a
 * six-row grid, and reads them back through getters. setValues fills it and reapplies the
 * read-only state to the value; setReadOnly locks name, value and kind; keepLongValue replaces the
 * value by a shown text and locks it. m_valueKept keeps that lock through later setReadOnly calls
 * until setValues clears it.
 */
#include "UIValueEditDlg.h"

#include "UIAutoCompleteLineEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QTextEdit>

UIValueEditDlg::UIValueEditDlg(QWidget* parent, KVariableManager* vm, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    setModal(true);

    auto* layout = new QGridLayout(this);

    m_nameLabel = new QLabel(this);
    m_nameLabel->setMaximumWidth(100);
    m_name = new QLineEdit(this);
    layout->addWidget(m_nameLabel, 0, 0);
    layout->addWidget(m_name, 0, 1, 1, 2);

    m_valueLabel = new QLabel(this);
    m_valueLabel->setMaximumWidth(100);
    // The value completes variable references and paths as it is typed.
    m_value = new UIAutoCompleteLineEdit(this);
    m_value->setVarManager(vm);
    layout->addWidget(m_valueLabel, 1, 0);
    layout->addWidget(m_value, 1, 1, 1, 2);

    m_descriptionLabel = new QLabel(this);
    m_descriptionLabel->setMaximumWidth(100);
    m_description = new QTextEdit(this);
    m_description->setAcceptRichText(false);
    layout->addWidget(m_descriptionLabel, 2, 0);
    layout->addWidget(m_description, 2, 1, 1, 2);

    m_typeBox = new QGroupBox(this);
    auto* typeLayout = new QHBoxLayout(m_typeBox);
    m_userVariable = new QRadioButton(m_typeBox);
    m_userVariable->setChecked(true);
    m_environmentVariable = new QRadioButton(m_typeBox);
    typeLayout->addWidget(m_userVariable);
    typeLayout->addWidget(m_environmentVariable);
    layout->addWidget(m_typeBox, 3, 1, 1, 2);

    m_required = new QCheckBox(this);
    layout->addWidget(m_required, 4, 1, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(291, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_ok = new QPushButton(this);
    m_cancel = new QPushButton(this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons, 5, 2);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(m_name, m_value);
    setTabOrder(m_value, m_typeBox);
    setTabOrder(m_typeBox, m_required);
    setTabOrder(m_required, m_ok);
    setTabOrder(m_ok, m_cancel);

    // languageChange sets every caption, so calling it again after setReadOnly keeps the matching
    // title.
    languageChange();
    // At least 374 by 147, larger when the layout's minimum size needs it.
    resize(QSize(374, 147).expandedTo(minimumSizeHint()));
}

UIValueEditDlg::~UIValueEditDlg() = default;

void UIValueEditDlg::languageChange()
{
    setWindowTitle(m_readOnly ? tr("Show Values(Read Only)") : tr("Change Value"));
    m_nameLabel->setText(tr("Name"));
    m_valueLabel->setText(tr("Value"));
    m_descriptionLabel->setText(tr("Description"));
    m_typeBox->setTitle(QString());
    m_userVariable->setText(tr("User Variable"));
    m_environmentVariable->setText(tr("Environment Variable"));
    m_required->setText(tr("Required variable"));
    m_ok->setText(tr("&OK"));
    m_cancel->setText(tr("&Cancel"));
}

void UIValueEditDlg::setValues(const QString& name, const QString& value, int type, bool required,
                               const QString& description)
{
    m_name->setText(name);
    // A new value ends any kept long value, and the value field's read-only state follows the
    // dialog's again.
    m_valueKept = false;
    m_value->setReadOnly(m_readOnly);
    m_value->setText(value);
    // A type that is neither environment nor user leaves the radio buttons as they were, user on a
    // fresh dialog.
    if (type == VAR_TYPE_ENV)
        m_environmentVariable->setChecked(true);
    else if (type == VAR_TYPE_USER)
        m_userVariable->setChecked(true);
    m_required->setChecked(required);
    m_description->setPlainText(description);
    if (!name.isEmpty())
        m_value->setFocus();
}

void UIValueEditDlg::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_name->setReadOnly(readOnly);
    // The value stays locked while a long value is kept, even when the dialog turns editable.
    m_value->setReadOnly(readOnly || m_valueKept);
    m_userVariable->setEnabled(!readOnly);
    m_environmentVariable->setEnabled(!readOnly);
    setWindowTitle(readOnly ? tr("Show Values(Read Only)") : tr("Change Value"));
}

qsizetype UIValueEditDlg::longestValue() const
{
    // The value field's maxLength, the longest text it holds.
    return m_value->maxLength();
}

void UIValueEditDlg::keepLongValue(const QString& shown)
{
    // Marked kept first, so a later setReadOnly(false) leaves the value locked; cursor 0 shows the
    // text's start.
    m_valueKept = true;
    m_value->setText(shown);
    m_value->setReadOnly(true);
    m_value->setCursorPosition(0);
}

QString UIValueEditDlg::name() const
{
    return m_name->text();
}

QString UIValueEditDlg::value() const
{
    return m_value->text();
}

QString UIValueEditDlg::description() const
{
    return m_description->toPlainText();
}

VariableType UIValueEditDlg::type() const
{
    // Any state but environment checked answers user.
    return m_environmentVariable->isChecked() ? VAR_TYPE_ENV : VAR_TYPE_USER;
}

bool UIValueEditDlg::required() const
{
    // Only a fully checked box counts.
    return m_required->checkState() == Qt::Checked;
}
