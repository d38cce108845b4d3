#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

using namespace Hollyfet;

// "stringreplace": replaces every occurrence of a text, in one pass from left
// to right; the inserted text is not searched again. Replacing each
// occurrence is what "replace all" asks for, so that switch changes nothing.
namespace BIStringReplaceNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        StringOptions io(parser);
        TextOption& replaceWith = parser.addText("1", "replacewith", "replace with");
        TextOption& findString = parser.addText("2", "findstring", "find string", Presence::Required);
        SwitchOption& caseSensitive = parser.addSwitch("3", "case", "case sensitive");
        parser.addSwitch("4", "replaceall", "replace all");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString text;
        if (!io.readInput(*variables, log, text))
            return -1;
        // An empty pattern matches between every two characters.
        const QString find = decodedTrimmed(findString.value());
        if (find.isEmpty()) {
            appendLogLine(log, "Error: the string to find is empty!\r\n");
            return -1;
        }
        const Qt::CaseSensitivity sensitivity = caseSensitive.isSet() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        text.replace(find, decodedTrimmed(replaceWith.value()), sensitivity);
        io.storeResult(*variables, log, text);
        return 0;
    });
}

} // namespace BIStringReplaceNamespace
