/*
 * Reads a text through the shared string input options, changes its case and stores the result
 * through the same options.
 */
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

using namespace Hollyfet;

// "Change Case": upper- or lower-cases a text; upper case wins when both are
// asked for.
namespace BIStringCaseNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        StringOptions io(parser);
        SwitchOption& lower = parser.addSwitch("l", "toLowerCase", "Change to lower case");
        SwitchOption& upper = parser.addSwitch("u", "toUpperCase", "Change to upper case");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString text;
        if (!io.readInput(*variables, log, text))
            return -1;
        // Upper is tested first, so with both -u and -l the text is upper-cased; with neither
        // switch the text is stored unchanged.
        if (upper.isSet())
            text = text.toUpper();
        else if (lower.isSet())
            text = text.toLower();
        // The outcome of storeResult is not checked, so the built-in returns 0 once the input was
        // read.
        io.storeResult(*variables, log, text);
        return 0;
    });
}

} // namespace BIStringCaseNamespace
