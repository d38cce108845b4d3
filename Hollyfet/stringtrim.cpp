#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "KVariableManager.h"

using namespace Hollyfet;

namespace {

// Like the other string built-ins' input, but the references in the text are
// resolved only when asked for (-g).
bool readTrimInput(const KVariableManager& variables, const StringOptions& io, bool resolve, std::string& log,
                   QString& input)
{
    const QString variable = io.variableName();
    if (!variable.isEmpty()) {
        const std::string name = toUtf8(variable);
        input = decoded(resolve ? variables.getResolvedVariable(name) : variables.getVariable(name));
        return true;
    }
    const QString expression = io.expression();
    if (expression.isEmpty()) {
        appendLogLine(log, "Error: the input string is empty!\r\n");
        return false;
    }
    input = resolve ? decoded(variables.resolveVarExpression(toUtf8(expression))) : expression;
    return true;
}

} // namespace

// "Trim": removes the white space at both ends of a text.
namespace BIStringTrimNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        StringOptions io(parser);
        SwitchOption& resolve = parser.addSwitch("g", "ResolveVariables", "Resolve Variables");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString text;
        if (!readTrimInput(*variables, io, resolve.isSet(), log, text))
            return -1;
        io.storeResult(*variables, log, text.trimmed());
        return 0;
    });
}

} // namespace BIStringTrimNamespace
