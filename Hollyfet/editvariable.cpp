#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "AnyValue.h"
#include "KMultiFlowDoc.h"

#include <QRegularExpression>

using namespace Hollyfet;

namespace {

// Values that the expression evaluator would read as numbers or arithmetic
// but that a user means as data: a single number ("007", "1.10", a long
// build number), a number with leading zeros anywhere ("2024-01-05",
// "v1-007"), and dates ("2024-1-5", "5/1/2024").
bool isPlainData(const QString& text)
{
    static const QRegularExpression singleNumber(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$)"));
    static const QRegularExpression leadingZero(QStringLiteral(R"((^|[^\d.])0\d)"));
    static const QRegularExpression date(
        QStringLiteral(R"(^\s*(\d{4}([-/.])\d{1,2}\2\d{1,2}|\d{1,2}([-/.])\d{1,2}\3\d{4})\s*$)"));
    return singleNumber.match(text).hasMatch() || leadingZero.match(text).hasMatch()
        || date.match(text).hasMatch();
}

// "$N+1" arrives as "4+1" and is stored as "5"; plain data stays as written,
// and so does a text the evaluator cannot read.
std::string computedValue(const std::string& value)
{
    if (isPlainData(decoded(value)))
        return value;
    AnyValue result;
    return calcExpression(value, result) ? result.getStringValue() : value;
}

} // namespace

// "Edit Variable": sets one variable of the running document.
namespace edit_var {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& name = parser.addText("n", "VAR_NAME", "Variable Name", Presence::Required);
        TextOption& value = parser.addText("r", "VALUE_ARG", "value", Presence::Required);
        parser.parse(argc, argv);

        appendLogLine(log, "Set Variable,  Name:%s Value:%s\r\n", name.value(), value.value());
        if (!variableManagerOrLog(doc, log))
            return -2;
        const XPtr<KVariable> variables = doc->getVariables();
        if (!variables) {
            appendLogLine(log, "variable is null object\r\n");
            return -3;
        }
        if (!isUsableVariableName(decoded(name.value()))) {
            appendLogLine(log, "Error: the variable name is empty!\r\n");
            return -1;
        }
        variables->setValue(name.value(), computedValue(value.value()));
        appendLogLine(log, "Successful\r\n");
        return 0;
    });
}

} // namespace edit_var
