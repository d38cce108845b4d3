#pragma once

// What the built-ins share: reading option values, the string input and
// output options, storing variables and keeping exceptions inside.

#include "ArgumentParser.h"
#include "HollyfetGlobal.h"
#include "LogLine.h"

#include <QString>

#include <exception>
#include <string>

class KMultiFlowDoc;
class KVariableManager;

namespace Hollyfet {

using Tolvane::appendLogLine;
using Tolvane::Arguments::ArgumentParser;
using Tolvane::Arguments::Presence;
using Tolvane::Arguments::SwitchOption;
using TextOption = Tolvane::Arguments::ValueOption<std::string>;

// Option tokens arrive as UTF-8.
HOLLYFET_EXPORT QString decoded(const std::string& token);
HOLLYFET_EXPORT QString decodedTrimmed(const std::string& token);
HOLLYFET_EXPORT std::string toUtf8(const QString& text);

// The text inside a pair of double or single quotes; a text that is not
// enclosed in quotes counts as empty.
HOLLYFET_EXPORT QString stripQuotes(const QString& text);
// Decoded, trimmed and unquoted: how the file and interactive built-ins read
// their text values.
HOLLYFET_EXPORT QString quotedValue(const std::string& token);

// The variable manager of the document; logs "variable manager is null
// object" when there is none.
KVariableManager* variableManagerOrLog(KMultiFlowDoc* doc, std::string& log);

// Sets a variable through the manager (the highest set that holds it, else a
// new global). A name that is blank would make a variable nobody can refer
// to, so it is refused: false then, nothing stored.
bool storeVariable(KVariableManager& variables, const QString& name, const QString& value);
bool isUsableVariableName(const QString& name);

// False, with an error line in the log that names the built-in, when nobody
// can be asked: the run is unattended (batch mode, the dashboard's builds),
// or there are no widgets to show a dialog with (a console program, or a
// thread other than the GUI's).
bool canShowDialogs(const char* builtinName, std::string& log);

// The string input and output options of the string built-ins:
// -a Variable, -e Expression, -r Replace, -o StoreToOther.
class StringOptions
{
public:
    explicit StringOptions(ArgumentParser& parser);

    QString variableName() const { return decodedTrimmed(m_variable.value()); }
    QString expression() const { return decodedTrimmed(m_expression.value()); }

    // The input text: the variable's resolved value, or else the expression
    // with its references substituted. False (logged) when both are empty.
    bool readInput(const KVariableManager& variables, std::string& log, QString& input) const;
    // Stores the result in the input variable (-r) and in the other variable
    // (-o), each logged.
    void storeResult(KVariableManager& variables, std::string& log, const QString& result) const;

private:
    TextOption& m_variable;
    TextOption& m_expression;
    SwitchOption& m_replace;
    TextOption& m_storeToOther;
};

// Runs a built-in's body so that no exception leaves its entry point: a
// failure is logged and answers -1.
template <typename Body>
long runGuarded(const char* builtinName, std::string& log, Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& failure) {
        try {
            appendLogLine(log, "Error: %s failed: %s", builtinName, failure.what());
        } catch (...) {
        }
    } catch (...) {
        try {
            appendLogLine(log, "Error: %s failed", builtinName);
        } catch (...) {
        }
    }
    return -1;
}

} // namespace Hollyfet
