/*
 * Builds the global-variable dialog: a hint label, a separator line, the variable view and an
 * OK/Cancel row, stacked in one grid column. The view is filled from the variable manager once
 * every widget is in place.
 */
#include "UIVarEditDlg.h"

#include "UIValueView.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>

UIVarEditDlg::UIVarEditDlg(KVariableManager* vars, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_vars(vars)
{
    m_layout = new QGridLayout(this);

    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignVCenter);
    m_hint->setWordWrap(true);
    m_hint->setText(tr("Add or Remove Global Variables. Support format: A = ValueA, MyPath = $RootPath/dir.\n"
                       "Aovid using Recusive Reference of Variables Directly or Indirectly, A = $A for example"));
    m_layout->addWidget(m_hint, 0, 0);

    m_line = new QFrame(this);
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_layout->addWidget(m_line, 1, 0);

    m_valueView = new UIValueView(this);
    m_layout->addWidget(m_valueView, 2, 0);

    m_buttonBox = new QHBoxLayout;
    // The expanding spacer pushes the two buttons to the right edge of the row.
    m_buttonSpacer = new QSpacerItem(260, 21, QSizePolicy::Expanding, QSizePolicy::Minimum);
    m_buttonBox->addItem(m_buttonSpacer);
    m_okButton = new QPushButton(tr("O&K"), this);
    m_buttonBox->addWidget(m_okButton);
    m_cancelButton = new QPushButton(tr("C&ancel"), this);
    m_buttonBox->addWidget(m_cancelButton);
    m_layout->addLayout(m_buttonBox, 3, 0);

    connect(m_okButton, &QPushButton::clicked, this, &UIVarEditDlg::onOK);
    connect(m_cancelButton, &QPushButton::clicked, this, &UIVarEditDlg::onCancel);

    // The view is filled last, after it is in the layout, with the manager given to the dialog.
    m_valueView->update(m_vars, true);
}

UIVarEditDlg::~UIVarEditDlg() = default;

void UIVarEditDlg::onOK()
{
    // Only closes the dialog; nothing is written here.
    accept();
}

void UIVarEditDlg::onCancel()
{
    reject();
}
