/*
 * Shows a modal message box built from four texts and stores the name of the pressed button in a
 * variable, while the dialog's own exec code becomes the result. The icon and the button set are
 * looked up by exact English names, and a name that matches nothing gives no icon or no buttons.
 * The execute function first needs the variable manager and permission to show dialogs, then
 * builds and runs the box, and finally maps the clicked button back to a name for the variable.
 */
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <QMessageBox>

using namespace Hollyfet;

namespace {

QMessageBox::Icon iconByName(const QString& name)
{
    if (name == QLatin1String("Question"))
        return QMessageBox::Question;
    if (name == QLatin1String("Information"))
        return QMessageBox::Information;
    if (name == QLatin1String("Warning"))
        return QMessageBox::Warning;
    if (name == QLatin1String("Critical"))
        return QMessageBox::Critical;
    // Matching is exact and case-sensitive, so "question" or "Warning " also gives no icon.
    return QMessageBox::NoIcon; // "None" and any other name
}

QMessageBox::StandardButtons buttonsByName(const QString& name)
{
    if (name == QLatin1String("OK only"))
        return QMessageBox::Ok;
    if (name == QLatin1String("OK and Cancel"))
        return QMessageBox::Ok | QMessageBox::Cancel;
    if (name == QLatin1String("Yes, No and Cancel"))
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    if (name == QLatin1String("Abort, Retry and Ignore"))
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    // An unknown set name gives NoButton.
    return QMessageBox::NoButton;
}

QString buttonName(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok: return QStringLiteral("Ok");
    case QMessageBox::Yes: return QStringLiteral("Yes");
    case QMessageBox::No: return QStringLiteral("No");
    case QMessageBox::Abort: return QStringLiteral("Abort");
    case QMessageBox::Retry: return QStringLiteral("Retry");
    case QMessageBox::Ignore: return QStringLiteral("Ignore");
    case QMessageBox::Cancel: return QStringLiteral("Cancel");
    // Any other value, such as NoButton, gives an empty name.
    default: return QString();
    }
}

} // namespace

// "Show Messagebox": asks the user a question. The answer is the code of the
// button pressed; its name goes into a variable.
namespace BIShowMessageboxNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& caption = parser.addText("1", "caption", "caption", Presence::Required);
        TextOption& icon = parser.addText("2", "icon", "icon", Presence::Required);
        TextOption& buttons = parser.addText("3", "buttons", "buttons", Presence::Required);
        TextOption& message = parser.addText("4", "message", "message", Presence::Required);
        TextOption& variable = parser.addText("5", "variable", "Variable", Presence::Required);
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        // This is checked after the variable manager, so a missing manager is reported as -2 even
        // where no dialog could be shown.
        if (!canShowDialogs(Name, log))
            return -1;
        QMessageBox box(iconByName(quotedValue(icon.value())), quotedValue(caption.value()),
                        quotedValue(message.value()), buttonsByName(quotedValue(buttons.value())), nullptr,
                        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
        // The message is the build's own text, variable values in it: never markup.
        box.setTextFormat(Qt::PlainText);
        // QMessageBox::exec answers with the StandardButton value of the button pressed, not a
        // fixed success code.
        const int answer = box.exec();
        // Without a variable name the answer is only the result.
        storeVariable(*variables, quotedValue(variable.value()), buttonName(box.standardButton(box.clickedButton())));
        // This code is returned whatever name was stored, so the flow can branch on the button
        // itself.
        return answer;
    });
}

} // namespace BIShowMessageboxNamespace
