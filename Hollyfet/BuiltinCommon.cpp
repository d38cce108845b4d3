/*
 * Shared helpers for the built-ins: they convert option tokens between UTF-8 and QString, unquote
 * values, fetch the document's variable manager, store variables under a usable name and check
 * whether a dialog can be shown. StringOptions registers its four options on the parser when it is
 * built and keeps references to them. readInput prefers the -a variable to the -e expression.
 * storeResult writes the result to the -a variable only with -r, and to the -o variable whenever
 * that option names one.
 */
#include "BuiltinCommon.h"

#include "BuildInFuncFactory.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"

#include <QApplication>
#include <QThread>

namespace Hollyfet {

QString decoded(const std::string& token)
{
    return QString::fromStdString(token);
}

QString decodedTrimmed(const std::string& token)
{
    return decoded(token).trimmed();
}

std::string toUtf8(const QString& text)
{
    return text.toStdString();
}

QString stripQuotes(const QString& text)
{
    const auto enclosedIn = [&text](QChar quote) {
        return text.startsWith(quote) && text.endsWith(quote);
    };
    // Both ends must carry the same kind of quote: "abc" and 'abc' give abc, while abc and "abc'
    // give an empty string.
    if (!enclosedIn(QLatin1Char('"')) && !enclosedIn(QLatin1Char('\'')))
        return QString();
    // A lone quote character both begins and ends the text.
    return text.size() < 2 ? QString() : text.mid(1, text.size() - 2);
}

QString quotedValue(const std::string& token)
{
    return stripQuotes(decodedTrimmed(token));
}

KVariableManager* variableManagerOrLog(KMultiFlowDoc* doc, std::string& log)
{
    KVariableManager* variables = doc ? doc->getVariableManager() : nullptr;
    // A null document and a document without a manager get the same log line, so callers must test
    // the result for null.
    if (!variables)
        appendLogLine(log, "variable manager is null object\r\n");
    return variables;
}

bool isUsableVariableName(const QString& name)
{
    // A name of only blanks counts as blank, so "  " is refused just like "".
    return !name.trimmed().isEmpty();
}

bool storeVariable(KVariableManager& variables, const QString& name, const QString& value)
{
    if (!isUsableVariableName(name))
        return false;
    variables.setVariable(toUtf8(name), toUtf8(value));
    return true;
}

bool canShowDialogs(const char* builtinName, std::string& log)
{
    const char* reason = nullptr;
    const QCoreApplication* application = QCoreApplication::instance();
    // The checks run in this order, so an unattended run is reported even inside a GUI program. A
    // QCoreApplication that is not a QApplication, or no application at all, means there are no
    // widgets.
    if (BuildInFuncFactory::instance()->isUnattended())
        reason = "the build runs unattended";
    else if (!qobject_cast<const QApplication*>(application))
        reason = "this program can not show dialogs";
    else if (QThread::currentThread() != application->thread())
        reason = "dialogs can only be shown on the user interface thread";
    if (!reason)
        return true;
    appendLogLine(log, "Error: %s: nobody can be asked, %s!\r\n", builtinName, reason);
    return false;
}

StringOptions::StringOptions(ArgumentParser& parser)
    : m_variable(parser.addText("a", "Variable", "Variable name"))
    , m_expression(parser.addText("e", "Expression", "Expression"))
    , m_replace(parser.addSwitch("r", "Replace", "Replace Variable"))
    , m_storeToOther(parser.addText("o", "StoreToOther", "Other Variable"))
{
}

bool StringOptions::readInput(const KVariableManager& variables, std::string& log, QString& input) const
{
    const QString variable = variableName();
    // A non-empty -a wins and -e is then ignored; the variable's resolved value is used whatever
    // it is, even if it is empty.
    if (!variable.isEmpty()) {
        input = decoded(variables.getResolvedVariable(toUtf8(variable)));
        return true;
    }
    const QString text = expression();
    if (text.isEmpty()) {
        appendLogLine(log, "Error: the input string is empty!\r\n");
        return false;
    }
    input = decoded(variables.resolveVarExpression(toUtf8(text)));
    return true;
}

void StringOptions::storeResult(KVariableManager& variables, std::string& log, const QString& result) const
{
    // With -r and -o naming the same variable, that variable is written and logged twice with the
    // same value.
    const auto storeLogged = [&](const QString& name) {
        if (storeVariable(variables, name, result))
            appendLogLine(log, "Set Varialbe :%s, to new value:%s\r\n", toUtf8(name), toUtf8(result));
    };
    if (m_replace.isSet())
        storeLogged(variableName());
    // An absent -o gives an empty name, which storeVariable refuses without a log line.
    storeLogged(decodedTrimmed(m_storeToOther.value()));
}

} // namespace Hollyfet
