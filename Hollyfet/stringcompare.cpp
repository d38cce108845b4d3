/*
 * Resolves two operands, each from a variable name or else from an expression, and answers one of
 * three operations with a positive code from CompareResult. Negative results are errors: -1 for an
 * operand with neither name nor expression, -2 for a missing variable manager or an unknown
 * operation. The case switch governs both the ordering and the containment test.
 */
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "KVariableManager.h"

using namespace Hollyfet;

namespace {

// The answers of "stringcompare", which the node's links test.
enum CompareResult : long {
    // The codes start at 1, so none collides with 0 or with the negative error results.
    Greater = 1,
    Equal = 2,
    Less = 3,
    IsEmpty = 4,
    IsNotEmpty = 5,
    Contains = 6,
    DoesNotContain = 7,
};

// A variable's resolved value, or else the expression with its references
// substituted; false when both are empty.
bool readOperand(const KVariableManager& variables, const TextOption& variable, const TextOption& expression,
                 QString& text)
{
    // A variable name, once given, wins even when its value is empty; only an empty name falls
    // back to the expression.
    const QString name = decodedTrimmed(variable.value());
    if (!name.isEmpty()) {
        text = decoded(variables.getResolvedVariable(toUtf8(name)));
        return true;
    }
    const QString given = decodedTrimmed(expression.value());
    if (given.isEmpty())
        return false;
    // Resolution may yield an empty text; it still counts as an operand, so "empty" can test it.
    text = decoded(variables.resolveVarExpression(toUtf8(given)));
    return true;
}

long compareTexts(const QString& first, const QString& second, Qt::CaseSensitivity sensitivity)
{
    const int order = first.compare(second, sensitivity);
    // With case insensitivity, "abc" against "ABD" orders below, giving Less (3); equal texts give
    // Equal (2).
    return order > 0 ? Greater : (order == 0 ? Equal : Less);
}

} // namespace

// "stringcompare": compares two texts and answers through its result only.
namespace BIStringCompareNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& operation = parser.addText("1", "operation", "compare operation", Presence::Required);
        TextOption& var1 = parser.addText("2", "var1", "string1 variable");
        TextOption& expression1 = parser.addText("3", "expression1", "string1 expression");
        TextOption& var2 = parser.addText("4", "var2", "string2 variable");
        TextOption& expression2 = parser.addText("5", "expression2", "string2 expression");
        SwitchOption& caseSensitive = parser.addSwitch("6", "case", "case sensitive");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString first;
        if (!readOperand(*variables, var1, expression1, first)) {
            appendLogLine(log, "Error: string1 is empty!\r\n");
            return -1;
        }
        QString second;
        if (!readOperand(*variables, var2, expression2, second)) {
            appendLogLine(log, "Error: string2 is empty!\r\n");
            return -1;
        }
        const Qt::CaseSensitivity sensitivity = caseSensitive.isSet() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const QString name = decodedTrimmed(operation.value());
        if (name == QLatin1String("compare"))
            return compareTexts(first, second, sensitivity);
        // Only the first operand is tested, yet the second must still have been given for the call
        // to get here.
        if (name == QLatin1String("empty"))
            return first.isEmpty() ? IsEmpty : IsNotEmpty;
        // For example, "Hello World" and "world" without -6 give Contains (6); with -6 they give
        // DoesNotContain (7).
        if (name == QLatin1String("contains"))
            return first.contains(second, sensitivity) ? Contains : DoesNotContain;
        appendLogLine(log, "Error: no such operation:%s\r\n", toUtf8(name));
        return -2;
    });
}

} // namespace BIStringCompareNamespace
