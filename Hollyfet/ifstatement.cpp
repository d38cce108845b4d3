#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "AnyValue.h"

using namespace Hollyfet;

// "Condition Check(IF)": evaluates an expression so that the node's links can
// branch on it: 1 when it is true, 0 otherwise.
namespace BIIFSTATEMENT_NAMESPACE {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& expression = parser.addText("c", "EXPRESSION", "Condition expression", Presence::Required);
        parser.parse(argc, argv);

        // The runner has substituted the references already; the text is
        // evaluated as it came.
        const std::string& text = expression.value();
        if (text.empty()) {
            appendLogLine(log, "If statement: Expression is empty\r\n");
            return 0;
        }
        AnyValue value;
        calcExpression(text, value); // a text that does not parse leaves a false value
        const bool isTrue = value.isTrue();
        appendLogLine(log, "If statement: Expression : %s, Result:%s\r\n", text, isTrue ? "True" : "False");
        return isTrue ? 1 : 0;
    });
}

} // namespace BIIFSTATEMENT_NAMESPACE
