/*
 * Produces the default XML element text for a form widget class, in Qt Designer's .ui widget
 * format. WidgetText builds one <widget> element: the constructor writes the opening tag and a
 * geometry property. Each property method appends one <property> block and returns the same
 * object, so calls chain, and finish closes the element. Field helpers layer the common and
 * class-specific properties on it. defaultWidget picks a helper by class name and answers an empty
 * string for any class it does not know.
 */
#include "WendleDomXml.h"

#include <QStringList>

namespace WendleDomXml {

namespace {

// Properties that are no standard Qt property carry stdset="0".
enum class Set { Standard, Dynamic };

class WidgetText
{
public:
    // The class name and object name go into the attributes unescaped; the rectangle always starts
    // at 0,0.
    WidgetText(const QString& className, const char* objectName, int width, int height)
    {
        m_text = QStringLiteral("<widget class=\"%1\" name=\"%2\">\n").arg(className, QLatin1String(objectName));
        m_text += QStringLiteral(" <property name=\"geometry\">\n  <rect>\n   <x>0</x>\n   <y>0</y>\n"
                                 "   <width>%1</width>\n   <height>%2</height>\n  </rect>\n </property>\n")
                      .arg(width)
                      .arg(height);
    }

    WidgetText& string(const char* name, const QString& value, Set set = Set::Standard,
                       const char* comment = nullptr)
    {
        // Both the comment and the value are HTML-escaped, so "a<b" is written as a&lt;b; a null
        // comment adds no attribute.
        const QString commentAttribute = comment
            ? QStringLiteral(" comment=\"%1\"").arg(QString::fromUtf8(comment).toHtmlEscaped())
            : QString();
        return property(name, set,
                        QStringLiteral("<string%1>%2</string>").arg(commentAttribute, value.toHtmlEscaped()));
    }
    WidgetText& enumKey(const char* name, const QString& key, Set set = Set::Standard)
    {
        // Enum keys are inserted unescaped, so they must already be valid XML text.
        return property(name, set, QStringLiteral("<enum>%1</enum>").arg(key));
    }
    WidgetText& number(const char* name, int value, Set set)
    {
        return property(name, set, QStringLiteral("<number>%1</number>").arg(value));
    }
    WidgetText& unsignedNumber(const char* name, uint value, Set set)
    {
        return property(name, set, QStringLiteral("<uInt>%1</uInt>").arg(value));
    }
    WidgetText& boolean(const char* name, bool value, Set set)
    {
        return property(name, set, value ? QStringLiteral("<bool>true</bool>") : QStringLiteral("<bool>false</bool>"));
    }
    // Each entry is escaped on its own, and the list is always a standard property.
    WidgetText& stringList(const char* name, const QStringList& entries)
    {
        QString value = QStringLiteral("<stringlist>");
        for (const QString& entry : entries)
            value += QStringLiteral("<string>%1</string>").arg(entry.toHtmlEscaped());
        return property(name, Set::Standard, value + QStringLiteral("</stringlist>"));
    }

    // finish is const: it returns a closed copy and leaves m_text open, so it can be called more
    // than once.
    QString finish() const { return m_text + QStringLiteral("</widget>\n"); }

private:
    // Example: property("title", Set::Dynamic, v) appends a block opening with <property
    // name="title" stdset="0">, with v indented on its own line.
    WidgetText& property(const char* name, Set set, const QString& value)
    {
        m_text += QStringLiteral(" <property name=\"%1\"%2>\n  %3\n </property>\n")
                      .arg(QLatin1String(name), set == Set::Dynamic ? QStringLiteral(" stdset=\"0\"") : QString(),
                           value);
        return *this;
    }

    QString m_text;
};

// Every value field and switch is 200 by 20; the radio group box keeps the width with a height of
// 80.
const int FieldWidth = 200;
const int FieldHeight = 20;

// Type, switch and order: what every field starts with.
WidgetText& commonProperties(WidgetText& widget, const QString& typeKey)
{
    // The parameter type is a standard property; the empty switch and the order 0 are dynamic.
    return widget.enumKey("parameterType", typeKey)
        .string("relatedCommandSwitch", QString(), Set::Dynamic)
        .number("commandParameterOrder", 0, Set::Dynamic);
}

// A field with a value: quoted without a space, and required.
QString valueField(const QString& className, const char* objectName)
{
    WidgetText widget(className, objectName, FieldWidth, FieldHeight);
    // For WendleLineEdit, the type key becomes WendleLineEdit::NormalParameter.
    commonProperties(widget, className + QLatin1String("::NormalParameter"))
        .enumKey("quoteThisParameter", QStringLiteral("QuoteParameter_No_Space_Between_Switch_And_Parameter"))
        .boolean("requiredParameter", true, Set::Dynamic);
    // Only these two classes get extra properties, appended after the common ones.
    if (className == QLatin1String("WendleLineEdit"))
        widget.boolean("isPasswordBox", false, Set::Dynamic);
    if (className == QLatin1String("WendleFileBrowser")) {
        widget.enumKey("browseDirOrFile", QStringLiteral("WendleFileBrowser::FileBrowser"))
            .string("fileTypeFilter", QStringLiteral("*.*;;*.cpp;;*.h;;"), Set::Dynamic)
            .boolean("supportMultipleFiles", false, Set::Dynamic)
            .string("multipleFilesSeperator", QStringLiteral(";"), Set::Dynamic);
    }
    return widget.finish();
}

// A check box or radio button: a switch without a value.
QString switchField(const QString& className, const char* objectName)
{
    WidgetText widget(className, objectName, FieldWidth, FieldHeight);
    // The text property is written before the common properties, so it comes first in the element.
    widget.string("text", QStringLiteral("Double click to change text"));
    return commonProperties(widget, className + QLatin1String("::NormalParameter")).finish();
}

QString radioGroupBox()
{
    WidgetText widget(QStringLiteral("WendleRadioGroupBox"), "RadioGroupBoxWidget", FieldWidth, 80);
    widget.string("title", QStringLiteral("GroupBox"));
    // The group box's type is Container rather than NormalParameter.
    return commonProperties(widget, QStringLiteral("WendleRadioGroupBox::Container")).finish();
}

QString mainWindow()
{
    // The main window carries node settings instead of the common field properties. Its return
    // values are two entries in the name:condition form that ReturnValue::addEntry takes.
    return WidgetText(QStringLiteral("WendleMainWindow"), "mainWindow", 500, 400)
        .string("nodeUUID", QString(), Set::Standard,
                "the UUID of the node, automatic generated, you can input your own, it's used to find node in "
                "Tolvane")
        .string("nodeName", QStringLiteral("NewApp_subcommandA"), Set::Standard,
                "Name of the plugin node, suggested format is Application name then subcommand name, for example "
                "perforce_submit")
        .string("nodeIconFileName", QStringLiteral("NewApp_subcommandA.png"), Set::Dynamic,
                "Icon file name of the pluginNode(only the file name), should be in the same dir as node plugin xml "
                "file")
        .unsignedNumber("nodeVersion", 1, Set::Dynamic)
        .string("applicationName", QStringLiteral("NewApp"), Set::Dynamic,
                "The application's name which this node will plugged into. for example, perforce")
        .enumKey("applicationType", QStringLiteral("WendleMainWindow::ExternalApplication"), Set::Dynamic)
        .string("applicationFilename", QStringLiteral("NewApp.exe"), Set::Dynamic,
                "The application's executable or dll file name, for exmaple perforce.exe")
        .string("subCommand", QStringLiteral("subcommandA"), Set::Dynamic,
                "The application's sub-command. some application provide multiple commands. Keep this field empty "
                "if your applicatoin executable don't have sub-command, forexmaple, submit")
        .stringList("returnValues", {QStringLiteral("TRUE:$RETURN==0"), QStringLiteral("FALSE:$RETURN!=0")})
        .finish();
}

} // namespace

QString defaultWidget(const QString& className)
{
    // The four classes with their own builders are tested first; the rest go through the
    // valueFields table.
    if (className == QLatin1String("WendleMainWindow"))
        return mainWindow();
    if (className == QLatin1String("WendleRadioGroupBox"))
        return radioGroupBox();
    if (className == QLatin1String("WendleCheckbox"))
        return switchField(className, "CheckboxWidget");
    if (className == QLatin1String("WendleRadiobox"))
        return switchField(className, "RadioboxWidget");

    // Each row pairs a value-field class with its default object name.
    static const struct {
        const char* className;
        const char* objectName;
    } valueFields[] = {
        {"WendleLineEdit", "lineEditWidget"},       {"WendleCombobox", "comboBoxWidget"},
        {"WendleListbox", "ListboxWidget"},         {"WendleInputbox", "InputboxWidget"},
        {"WendleFileBrowser", "FileBrowserWidget"}, {"WendleVarViewBox", "VarViewBoxWidget"},
        {"WendleVarListView", "VarListViewWidget"},
    };
    for (const auto& field : valueFields) {
        if (className == QLatin1String(field.className))
            return valueField(className, field.objectName);
    }
    // Unknown class names, an empty one included, give an empty string.
    return QString();
}

} // namespace WendleDomXml
