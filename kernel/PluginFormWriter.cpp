// Writes a plugin form (Designer format) for a configuration: the top widget
// carries the identity, each item becomes one field widget of its kind with
// its settings as properties (values are not part of a form). A text label
// goes above each field that has no caption of its own, so the form is usable
// as it stands.

#include "PluginConfig.h"
#include "PluginConfigText.h"
#include "XMLWriter.h"

#include <QBuffer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <unordered_map>

using namespace PluginConfigText;

namespace {

// Layout metrics of the form, in the units of the geometry rects. The width is fixed, so every
// top-level field is 500 - 2 * 10 = 480 wide. The height grows with the fields but never drops
// below 400.
const int FormWidth = 500;
const int FormMinimumHeight = 400;
const int Margin = 10;
const int Spacing = 8;
const int LabelHeight = 20;
const int GroupTitleHeight = 25;

// TopWidgetClass also scopes the applicationType enum value. GroupBoxClass is the only class
// isContainerClass treats as a container, so children nest inside a widget only when its class is
// that one.
const char* const TopWidgetClass = "WendleMainWindow";
const char* const GroupBoxClass = "WendleRadioGroupBox";
const char* const LineEditClass = "WendleLineEdit";

QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One writer serves one document: construct it with an output and a configuration, then call write
// once. Both are held by reference, so both must outlive the writer, and the label counter is
// never reset.
class FormWriter
{
public:
    FormWriter(XMLWriter::Output& out, const PluginConfig& config) : m_out(out), m_config(config)
    {
        // Each item's address maps to its position in getParaConfigItems, which nameOf passes on
        // to fieldName; for an address listed twice, emplace keeps the first position.
        const auto& items = config.getParaConfigItems();
        for (size_t i = 0; i < items.size(); ++i)
            m_positions.emplace(items[i].ptr(), i);
    }

    // Emits the ui root, then the top widget with its geometry and identity properties, then each
    // top-level field in order, and closes every element it opened.
    void write()
    {
        m_out.writeStartDocument();
        m_out.writeStartElement(QStringLiteral("ui"));
        m_out.writeAttribute(QStringLiteral("version"), QStringLiteral("4.0"));
        m_out.writeTextElement(QStringLiteral("class"), QStringLiteral("mainWindow"));
        m_out.writeStartElement(QStringLiteral("widget"));
        m_out.writeAttribute(QStringLiteral("class"), QLatin1String(TopWidgetClass));
        m_out.writeAttribute(QStringLiteral("name"), QStringLiteral("mainWindow"));
        // The top widget's height is needed before any field is written, so formHeight measures
        // the fields in a separate pass through fieldSpace. That pass must give the same heights
        // as writeField, or the form clips or pads its fields.
        writeGeometry(0, 0, FormWidth, std::max(FormMinimumHeight, formHeight()));
        writeIdentity();
        int y = Margin;
        // Each field starts at the y the previous one returned, beginning at the margin.
        for (const XPtr<IConfigItem>& item : m_config.getParaConfigItem()->getAllChild())
            y = writeField(*item, Margin, y, FormWidth - 2 * Margin);
        m_out.writeEndElement(); // widget
        m_out.writeEndElement(); // ui
        m_out.writeEndDocument();
    }

private:
    // --- properties ---

    void beginProperty(const char* name, bool classProperty)
    {
        // Callers write the value and then close this element. stdset="0" is added for the widget
        // classes' own properties and left off for standard ones such as geometry, enabled, text
        // and title.
        m_out.writeStartElement(QStringLiteral("property"));
        m_out.writeAttribute(QStringLiteral("name"), QLatin1String(name));
        if (classProperty)
            m_out.writeAttribute(QStringLiteral("stdset"), QStringLiteral("0"));
    }

    void writeString(const char* name, const std::string& value, bool classProperty = true)
    {
        beginProperty(name, classProperty);
        m_out.writeTextElement(QStringLiteral("string"), text(value));
        m_out.writeEndElement();
    }

    // The caller names the value element: "uInt" for the version and "number" for the parameter
    // order.
    void writeNumber(const char* name, const QString& element, const QString& value)
    {
        beginProperty(name, true);
        m_out.writeTextElement(element, value);
        m_out.writeEndElement();
    }

    void writeBool(const char* name, bool value, bool classProperty = true)
    {
        beginProperty(name, classProperty);
        m_out.writeTextElement(QStringLiteral("bool"), value ? QStringLiteral("true") : QStringLiteral("false"));
        m_out.writeEndElement();
    }

    void writeEnum(const char* name, const char* className, const char* key)
    {
        beginProperty(name, true);
        // The value is written as class::key, e.g. WendleMainWindow::ExternalPlugin for a plugin
        // configuration.
        m_out.writeTextElement(QStringLiteral("enum"), QLatin1String(className) + QLatin1String("::") + QLatin1String(key));
        m_out.writeEndElement();
    }

    void writeStringList(const char* name, const QStringList& entries)
    {
        beginProperty(name, true);
        m_out.writeStartElement(QStringLiteral("stringlist"));
        for (const QString& entry : entries)
            m_out.writeTextElement(QStringLiteral("string"), entry);
        // Closes the stringlist, then the property; an empty list still yields an empty stringlist
        // element.
        m_out.writeEndElement();
        m_out.writeEndElement();
    }

    void writeGeometry(int x, int y, int width, int height)
    {
        // Geometry is a standard property, hence no stdset attribute.
        beginProperty("geometry", false);
        m_out.writeStartElement(QStringLiteral("rect"));
        m_out.writeTextElement(QStringLiteral("x"), QString::number(x));
        m_out.writeTextElement(QStringLiteral("y"), QString::number(y));
        m_out.writeTextElement(QStringLiteral("width"), QString::number(width));
        m_out.writeTextElement(QStringLiteral("height"), QString::number(height));
        m_out.writeEndElement();
        m_out.writeEndElement();
    }

    // --- the top widget ---

    static const char* applicationTypeKey(const PluginConfig& config)
    {
        // The checks run in this order, so a configuration that is both plugin and built-in gets
        // ExternalPlugin, and one that is neither gets ExternalApplication.
        if (config.isPlugin())
            return "ExternalPlugin";
        if (config.isBuildIn())
            return "BuildInFunction";
        return "ExternalApplication";
    }

    void writeIdentity()
    {
        // The identity strings are written even when empty.
        writeString("nodeUUID", m_config.getUUID());
        writeString("nodeName", m_config.getName());
        writeString("nodeIconFileName", m_config.getPluginIcon());
        writeString("nodeDescription", m_config.getDescription());
        // The property is a whole number; a version text that is none keeps the form's own.
        bool isNumber = false;
        const uint version = text(m_config.getVersion()).toUInt(&isNumber);
        if (isNumber)
            writeNumber("nodeVersion", QStringLiteral("uInt"), QString::number(version));
        writeString("applicationName", m_config.getAppName());
        writeEnum("applicationType", TopWidgetClass, applicationTypeKey(m_config));
        writeString("applicationFilename", m_config.getExecutor());
        writeString("fixedParameter", m_config.getFixedParas());
        writeString("subCommand", m_config.getSubExecutor());
        QStringList entries;
        const XPtr<ReturnValue> returnValues = m_config.getReturnValues();
        // A null return value list skips the loop, and returnValues is still written with no
        // entries.
        for (int i = 0; returnValues && i < returnValues->count(); ++i)
            entries << text(returnValues->getEntry(i));
        writeStringList("returnValues", entries);
    }

    // --- the fields ---

    static bool isContainerClass(const char* className)
    {
        // Compares contents, not pointers, so a kind class spelled the same as the group box class
        // is a container too.
        return std::string(className) == GroupBoxClass;
    }

    // The field class of an item: its kind's, else a group box for a container
    // and a line edit for anything else.
    static const char* fieldClass(const IConfigItem& item)
    {
        const char* kindClass = item.formClassName();
        if (kindClass && *kindClass)
            return kindClass;
        // Without a kind class, an item becomes a group box when it is a container or has
        // children, so those children are nested in it. An item with a kind class keeps that class
        // even when it has children.
        return item.getType() == IConfigItem::ContainerItem || !item.getAllChild().empty() ? GroupBoxClass
                                                                                            : LineEditClass;
    }

    static bool showsOwnCaption(const std::string& className)
    {
        // These three classes show the display text themselves as text or title, so no label goes
        // above them.
        return className == "WendleCheckbox" || className == "WendleRadiobox" || className == GroupBoxClass;
    }

    static bool hasRequiredFlag(const std::string& className)
    {
        // The complement of showsOwnCaption: writeFieldProperties returns before the quote,
        // required and list properties for those three classes.
        return !showsOwnCaption(className);
    }

    static int fieldHeight(const std::string& className)
    {
        // Any class not named here gets 22.
        if (className == "WendleInputbox")
            return 60;
        if (className == "WendleListbox" || className == "WendleVarListView")
            return 80;
        if (className == "WendleFileBrowser")
            return 43;
        return 22;
    }

    std::string nameOf(const IConfigItem& item) const
    {
        const auto found = m_positions.find(&item);
        // Items outside getParaConfigItems all get m_positions.size() as their position, so they
        // all pass the same number to fieldName.
        return fieldName(item, found != m_positions.end() ? found->second : m_positions.size());
    }

    // The height that the fields of items take when laid out from the top.
    int heightOf(const std::vector<XPtr<IConfigItem>>& items) const
    {
        // Sums fieldSpace over the items, starting from 0, so an empty list measures 0.
        int y = 0;
        for (const XPtr<IConfigItem>& item : items)
            y += fieldSpace(*item);
        return y;
    }

    // The height one item's field (with its label and nested fields) takes, spacing included.
    int fieldSpace(const IConfigItem& item) const
    {
        // Mirrors writeField step by step. A line edit with a display text takes 20 + 2 + 22 + 8 =
        // 52. An empty group box takes 25 + 0 + 10 + 8 = 43, since its own title stands in for the
        // label.
        const std::string className = fieldClass(item);
        int space = 0;
        if (!showsOwnCaption(className) && !item.getAttribute("display").empty())
            space += LabelHeight + 2;
        // A container's children are measured inside its box height, so they add nothing after it.
        if (isContainerClass(className.c_str()))
            return space + GroupTitleHeight + heightOf(item.getAllChild()) + Margin + Spacing;
        space += fieldHeight(className) + Spacing;
        // Children of a field that holds none are laid out after it.
        return space + heightOf(item.getAllChild());
    }

    int formHeight() const
    {
        // Two captioned line edits measure 10 + 104 + 10 = 124, which write then raises to the 400
        // minimum.
        return Margin + heightOf(m_config.getParaConfigItem()->getAllChild()) + Margin;
    }

    int writeField(const IConfigItem& item, int x, int y, int width)
    {
        const std::string className = fieldClass(item);
        const std::string& display = item.getAttribute("display");
        // The label goes above only when the class shows no caption of its own and the item has a
        // display text; the field then starts 22 lower.
        if (!showsOwnCaption(className) && !display.empty()) {
            writeLabel(display, x, y, width);
            y += LabelHeight + 2;
        }

        m_out.writeStartElement(QStringLiteral("widget"));
        m_out.writeAttribute(QStringLiteral("class"), text(className));
        m_out.writeAttribute(QStringLiteral("name"), text(nameOf(item)));
        const bool container = isContainerClass(className.c_str());
        // A group box is as tall as its title, its nested fields and a bottom margin; any other
        // field takes its class's fixed height.
        const int height = container ? GroupTitleHeight + heightOf(item.getAllChild()) + Margin : fieldHeight(className);
        writeGeometry(x, y, width, height);
        // enabled is written only to turn a field off; an enabled field keeps the standard
        // default.
        if (isDisabled(item))
            writeBool("enabled", false, false);
        writeFieldProperties(item, className);
        if (container) {
            // Children of a group box are placed in its own coordinates: under the 25-high title,
            // 10 in from its left edge and 20 narrower than it.
            int innerY = GroupTitleHeight;
            for (const XPtr<IConfigItem>& child : item.getAllChild())
                innerY = writeField(*child, Margin, innerY, width - 2 * Margin);
        }
        m_out.writeEndElement();
        // The returned y includes the spacing below the field, so the next field starts 8 lower.
        y += height + Spacing;

        // A non-container's children are written after its widget element closes, as siblings at
        // the same x and width, not inside it.
        if (!container) {
            for (const XPtr<IConfigItem>& child : item.getAllChild())
                y = writeField(*child, x, y, width);
        }
        return y;
    }

    void writeLabel(const std::string& caption, int x, int y, int width)
    {
        m_out.writeStartElement(QStringLiteral("widget"));
        m_out.writeAttribute(QStringLiteral("class"), QStringLiteral("QLabel"));
        // The counter is incremented first, so labels are named label_1, label_2 and so on in
        // document order.
        m_out.writeAttribute(QStringLiteral("name"), QStringLiteral("label_%1").arg(++m_labelCount));
        writeGeometry(x, y, width, LabelHeight);
        writeString("text", caption, false);
        m_out.writeEndElement();
    }

    // Any type not listed, including unknown values, maps to NormalParameter.
    static const char* parameterTypeKey(int itemType)
    {
        switch (itemType) {
        case IConfigItem::PrefixItem: return "PrefixParameter";
        case IConfigItem::EnvironmentItem: return "EnvionrentmentParameter";
        case IConfigItem::PropertyItem: return "Property";
        case IConfigItem::ContainerItem: return "Container";
        default: return "NormalParameter";
        }
    }

    // An unknown separator text reads as "no space, no quotation", as the
    // command line composition takes it.
    static const char* separatorKey(const std::string& separator)
    {
        if (separator == PluginConfig::SeparatorQuoteNoSpace)
            return "QuoteParameter_No_Space_Between_Switch_And_Parameter";
        if (separator == PluginConfig::SeparatorQuoteWithSpace)
            return "QuoteParameter_Add_Space_Between_Switch_And_Parameter";
        if (separator == PluginConfig::SeparatorSpace)
            return "Only_Space_Between_Switch_And_Parameter";
        return "No_Space_No_Quotation";
    }

    static QStringList listOf(const std::string& joined)
    {
        // split keeps empty parts, so "a;;b" gives three entries, and an attribute that is present
        // but empty gives one empty entry.
        return text(joined).split(QLatin1Char(';'));
    }

    // Properties go in a fixed order. Caption properties come first for self-captioned classes,
    // then comment, type, switch and order for every field, then the rest only for fields that
    // take a required flag.
    void writeFieldProperties(const IConfigItem& item, const std::string& className)
    {
        const char* cls = className.c_str();
        if (className == "WendleCheckbox" || className == "WendleRadiobox")
            writeString("text", item.getAttribute("display"), false);
        if (className == GroupBoxClass) {
            writeString("title", item.getAttribute("display"), false);
            if (item.getBoolAttribute("checkable"))
                writeBool("checkable", true, false);
        }

        // Every field carries its display text as parameterComment, including those that also show
        // it as text or title.
        writeString("parameterComment", item.getAttribute("display"));
        // A group box knows only the container type; any other leaves the default.
        if (className != GroupBoxClass || item.getType() == IConfigItem::ContainerItem)
            writeEnum("parameterType", cls, parameterTypeKey(item.getType()));
        writeString("relatedCommandSwitch", item.getAttribute("relatedParameter"));
        writeNumber("commandParameterOrder", QStringLiteral("number"),
                    QString::number(toInt(item.getAttribute("ParameterOrder"))));
        // Checkboxes, radioboxes and group boxes stop here.
        if (!hasRequiredFlag(className))
            return;
        writeEnum("quoteThisParameter", cls, separatorKey(item.getAttribute("ParaSeperator")));
        writeBool("requiredParameter", item.getBoolAttribute("required"));

        if (className == "WendleCombobox" || className == "WendleListbox") {
            // Combo box and list box share this handling and differ only in the property name for
            // availableValue; each list is written only when its attribute exists.
            const char* listProperty = className == "WendleCombobox" ? "comboBoxitemList" : "ListboxitemList";
            if (item.hasAttribute("availableValue"))
                writeStringList(listProperty, listOf(item.getAttribute("availableValue")));
            if (item.hasAttribute("InternalValue"))
                writeStringList("parameterList", listOf(item.getAttribute("InternalValue")));
        } else if (className == LineEditClass) {
            // Only the line edit class gets isPasswordBox, whether it came from the kind or from
            // the fallback, and it is written whether on or off.
            writeBool("isPasswordBox", item.getBoolAttribute("isPasswordBox"));
        } else if (className == "WendleFileBrowser") {
            // The browser type comes first: a directory browser empties its filter.
            writeEnum("browseDirOrFile", cls, item.getBoolAttribute("browsedir") ? "DirBrowser" : "FileBrowser");
            writeString("fileTypeFilter", item.getAttribute("filter"));
        }
    }

    XMLWriter::Output& m_out;
    const PluginConfig& m_config;
    // Position of each configured item, filled once in the constructor and read by nameOf.
    std::unordered_map<const IConfigItem*, size_t> m_positions;
    // Counts the labels written so far and numbers their names.
    int m_labelCount = 0;
};

} // namespace

void PluginConfig::writeUIFile(XMLWriter::Output& output) const
{
    // A temporary writer produces the whole document in one call.
    FormWriter(output, *this).write();
}

QByteArray PluginConfig::uiFileDocument() const
{
    // The buffer writes into document, so the bytes written through output are there once
    // writeUIFile returns.
    QByteArray document;
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    XMLWriter::Output output(&buffer);
    writeUIFile(output);
    return document;
}
