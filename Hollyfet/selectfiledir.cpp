#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <QFileDialog>

using namespace Hollyfet;

namespace {

struct Selection
{
    QString caption;
    QString filter;
    bool directory = false;
    bool multiple = false;
    bool mustExist = false;
};

// The dialog asked for: a folder, several files, or one file. Several files
// can only be picked among existing ones.
void setUpDialog(QFileDialog& dialog, const Selection& selection)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (selection.directory) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        return;
    }
    if (!selection.filter.isEmpty())
        dialog.setNameFilter(selection.filter);
    if (selection.multiple)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode(selection.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
}

// The chosen paths joined with ";"; empty when the user cancelled.
QString askUser(const Selection& selection)
{
    QFileDialog dialog(nullptr, selection.caption, QString());
    setUpDialog(dialog, selection);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    return selection.multiple && !selection.directory ? chosen.join(QLatin1Char(';')) : chosen.value(0);
}

} // namespace

// "Select File or Dir": lets the user pick a folder, a file or several files
// and stores the choice in a variable.
namespace BISelectFileDirNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& caption = parser.addText("1", "caption", "caption", Presence::Required);
        parser.addSwitch("3", "file", "file"); // picking one file is what happens without -4 and -6
        SwitchOption& dir = parser.addSwitch("4", "dir", "dir");
        TextOption& filter = parser.addText("5", "filter", "filter", Presence::Required);
        SwitchOption& multiple = parser.addSwitch("6", "multiple", "multiple");
        TextOption& variable = parser.addText("7", "variable", "Variable", Presence::Required);
        SwitchOption& exist = parser.addSwitch("8", "exist", "exist");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        const QString variableName = quotedValue(variable.value());
        if (!isUsableVariableName(variableName)) {
            appendLogLine(log, "Error: the variable to store the selection in is empty!\r\n");
            return -1;
        }
        if (!canShowDialogs(Name, log))
            return -1;

        Selection selection;
        selection.caption = quotedValue(caption.value());
        selection.filter = quotedValue(filter.value());
        selection.directory = dir.isSet();
        selection.multiple = multiple.isSet();
        selection.mustExist = exist.isSet();
        const QString answer = askUser(selection);
        if (answer.isEmpty()) {
            appendLogLine(log, "Canceled the selection\r\n");
            return -1;
        }
        storeVariable(*variables, variableName, answer);
        return 0;
    });
}

} // namespace BISelectFileDirNamespace
