#include "UIPreference.h"

#include "EditorMessages.h"

#include "UIGlobalSetting.h"

#include <QDir>

namespace {

const QString DateFormatKey = QStringLiteral("DateFormat");
const QString TimeFormatKey = QStringLiteral("TimeFormat");
const QString AutoFillKey = QStringLiteral("AutoFillParameter");
const QString NodeWidthKey = QStringLiteral("NodeWidth");
const QString NodeHeightKey = QStringLiteral("NodeHeight");

// Shows the stored text: its item when the list has it, and the text itself
// in the edit field, so that a format of the user's own stays as it is.
void showFormat(QComboBox* box, const QString& format)
{
    box->setCurrentIndex(box->findText(format, Qt::MatchExactly | Qt::MatchCaseSensitive));
    box->setEditText(format);
}

// A node side: a whole number greater than 20 and less than 600.
bool readNodeSide(const QLineEdit* edit, int* side)
{
    bool ok = false;
    *side = edit->text().toInt(&ok, 10);
    return ok && *side > 20 && *side < 600;
}

} // namespace

UIPreference::UIPreference(QWidget* parent)
    : QDialog(parent)
{
    setupUi(this);
    load();
}

UIPreference::~UIPreference() = default;

void UIPreference::load()
{
    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    showFormat(dateformat, settings.get(DateFormatKey, "yyyy.MM.dd"));
    showFormat(timeformat, settings.get(TimeFormatKey, "hh::mm::ss"));
    autofill->setChecked(settings.get(AutoFillKey, false));
    nodeWidth->setText(QString::number(settings.get(NodeWidthKey, 318)));
    nodeHeight->setText(QString::number(settings.get(NodeHeightKey, 80)));
}

void UIPreference::accept()
{
    int width = 0;
    if (!readNodeSide(nodeWidth, &width)) {
        EditorMessages::warning(this, tr("Width Input error"),
                                tr("Node Width should be a number greater than 20 and less than 600"),
                                QMessageBox::Ok, QMessageBox::Ok);
        return;
    }
    int height = 0;
    if (!readNodeSide(nodeHeight, &height)) {
        EditorMessages::warning(this, tr("Height Input error"),
                                tr("Node Height should be a number greater than 20 and less than 600"),
                                QMessageBox::Ok, QMessageBox::Ok);
        return;
    }

    UIGlobalSetting& settings = UIGlobalSetting::instance();
    settings.set(DateFormatKey, dateformat->currentText());
    settings.set(TimeFormatKey, timeformat->currentText());
    settings.set(AutoFillKey, autofill->isChecked());
    settings.set(NodeWidthKey, width);
    settings.set(NodeHeightKey, height);
    // The values hold for this session either way; the user must know that
    // they are not on disk for the next one.
    QString error;
    if (!settings.write(&error)) {
        EditorMessages::warning(this, tr("Save Preferences"),
                                tr("The preferences could not be saved to %1, so they last only until Tolvane "
                                   "ends:\n%2")
                                    .arg(QDir::toNativeSeparators(settings.fileName()), error),
                                QMessageBox::Ok, QMessageBox::Ok);
    }
    QDialog::accept();
}
