#include "BIVariablesInputDlg.h"
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

using namespace Hollyfet;

// "Variables Input Dialog": lets the user edit global variables before the
// build goes on. 0 for OK, -1 for Cancel.
namespace BIVariableInputNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& prompt = parser.addText("1", "prompt", "Variable name", Presence::Required);
        TextOption& names = parser.addText("2", "variables", "Expression", Presence::Required);
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        if (!canShowDialogs(Name, log))
            return -1;
        UIVarialbesInputDlg dialog(variables, quotedValue(names.value()), quotedValue(prompt.value()));
        return dialog.exec() == QDialog::Accepted ? 0 : -1;
    });
}

} // namespace BIVariableInputNamespace
