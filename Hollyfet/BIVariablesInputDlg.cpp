#include "BIVariablesInputDlg.h"
#include "ui_BIVariablesInputDlg.h"

#include "KValueText.h"
#include "KVariableManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>

namespace {

// A value longer than the field holds (a captured output) is shown cut and
// can not be edited: OK keeps it as it is.
void showValue(QLineEdit* edit, const std::string& value)
{
    if (const std::optional<QString> text = KValueText::whole(value, edit->maxLength())) {
        edit->setText(*text);
        return;
    }
    edit->setText(KValueText::shown(value));
    edit->setReadOnly(true);
    edit->setCursorPosition(0);
}

} // namespace

UIVarialbesInputDlg::UIVarialbesInputDlg(KVariableManager* variableManager, const QString& variables,
                                         const QString& prompt, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
    , m_variableManager(variableManager)
    , m_ui(std::make_unique<Ui::UI_VariableInputDlg>())
{
    m_ui->setupUi(this);
    // The prompt and the names are the build's own texts: never markup.
    m_ui->prompt->setTextFormat(Qt::PlainText);
    m_ui->prompt->setText(prompt);
    addVariableRows(variables);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &UIVarialbesInputDlg::ok_clicked);
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &UIVarialbesInputDlg::cancel_clicked);
}

UIVarialbesInputDlg::~UIVarialbesInputDlg() = default;

void UIVarialbesInputDlg::addVariableRows(const QString& variables)
{
    // A blank name ("A;B;" ends in one) gets no row: it would make a
    // variable nobody can refer to. A name given twice keeps its last row.
    int row = 0;
    for (const QString& piece : variables.split(QLatin1Char(';'))) {
        const QString name = piece.trimmed();
        if (name.isEmpty())
            continue;
        auto* edit = new QLineEdit(m_ui->scrollAreaWidgetContents);
        if (m_variableManager)
            showValue(edit, m_variableManager->getGlobalVariable(name.toStdString()));
        m_shownTexts[name] = edit->text();
        auto* label = new QLabel(name, m_ui->scrollAreaWidgetContents);
        label->setTextFormat(Qt::PlainText);
        m_ui->gridLayout_2->addWidget(label, row++, 0);
        m_ui->gridLayout_2->addWidget(edit, row++, 0);
        m_valueEdits[name] = edit;
    }
    m_ui->gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 0);
}

void UIVarialbesInputDlg::ok_clicked()
{
    if (m_variableManager) {
        const XPtr<KVariable> globals = m_variableManager->getGlobalVarialbes();
        for (const auto& [name, edit] : m_valueEdits) {
            if (edit->isReadOnly())
                continue;
            // A value left as it was shown keeps its bytes: the text is only
            // a decoding of them, lossy where they are no valid UTF-8. A
            // variable that did not exist is made, as ever.
            const std::string utf8Name = name.toStdString();
            if (edit->text() == m_shownTexts[name] && globals && globals->contains(utf8Name))
                continue;
            m_variableManager->setGlobalVariable(utf8Name, edit->text().toStdString());
        }
    }
    accept();
}

void UIVarialbesInputDlg::cancel_clicked()
{
    reject();
}
