/*
 * Tests PluginConfig and its parameter items (IConfigItem): building the item tree alongside the
 * flat item list, composing command-line parameters, return-value conditions, deep cloning, XML
 * reading and writing, form output, comparison, and merging. The helpers build items from table
 * rows (ItemRow, makeRowItem) and build a configuration with every field set (makeFullConfig).
 * writeConfig and readBack carry a configuration through Qt XML streams, and verifySameConfig
 * compares two configurations field by field, checking both tree and flat order through
 * flatPositions. FormWidget, readFormWidget and readFormProperty parse a written form into nested
 * widgets and properties for writeUIFileStructure to inspect. Most slots have a _data table that
 * Qt Test runs row by row.
 */
#include "TestMain.h"

#include "IConfigItem.h"
#include "KVariableManager.h"
#include "PluginConfig.h"
#include "ReturnValue.h"
#include "XMLWriter.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>
#include <typeinfo>

namespace {

// One parameter item as a row of a table.
struct ItemRow
{
    // Kind name passed to IConfigItem::create, such as LineEdit or CheckBox.
    std::string kind;
    // Item type given to setType; parameterComposition passes the same kind of code to
    // getParameter to choose which items take part.
    int type;
    // Stored as the "relatedParameter" attribute, the switch written with the value; empty means
    // the value stands alone.
    std::string commandSwitch;
    // Stored as the "ParaSeperator" attribute; one of the PluginConfig Separator constants, or any
    // other text, which the tests expect to act like SeparatorNone.
    std::string separator;
    // The item's value; an empty value gives no token.
    std::string value;
    std::string order = std::string();   // "" leaves "ParameterOrder" unset
    std::string enabled = std::string(); // "" leaves "ParameterEnabled" unset
};
using ItemRows = std::vector<ItemRow>;

// An unknown kind yields a Container item, as itemKinds checks; the name goes into the "name"
// attribute, which findParaConfigItem and the diff text use.
XPtr<IConfigItem> makeItem(const std::string& kind, const std::string& name, int type = IConfigItem::NormalItem,
                           const std::string& value = std::string())
{
    XPtr<IConfigItem> item = IConfigItem::create(kind);
    item->setAttribute("name", name);
    item->setType(type);
    item->setValue(value);
    return item;
}

// Names the item "p" plus its row index (p0, p1, …), so rows with equal fields still get distinct
// names.
XPtr<IConfigItem> makeRowItem(const ItemRow& row, int position)
{
    XPtr<IConfigItem> item = makeItem(row.kind, "p" + std::to_string(position), row.type, row.value);
    item->setAttribute("relatedParameter", row.commandSwitch);
    item->setAttribute("ParaSeperator", row.separator);
    // Order and enabled are set only when the row gives them, so the unset cases can be tested: an
    // unset order sorts as 0, and an unset enabled keeps the item.
    if (!row.order.empty())
        item->setAttribute("ParameterOrder", row.order);
    if (!row.enabled.empty())
        item->setAttribute("ParameterEnabled", row.enabled);
    return item;
}

// The pre-order position of every flat item, which shows both the tree and the flat order.
std::vector<int> flatPositions(const PluginConfig& config)
{
    std::vector<const IConfigItem*> preOrder;
    // A std::function lets the lambda call itself; each child is recorded before its own children,
    // which gives pre-order.
    std::function<void(const IConfigItem&)> walk = [&](const IConfigItem& parent) {
        for (const XPtr<IConfigItem>& child : parent.getAllChild()) {
            preOrder.push_back(child.ptr());
            walk(*child);
        }
    };
    // The root itself is not recorded, so its first child is position 0.
    walk(*config.getParaConfigItem());
    std::vector<int> positions;
    for (const XPtr<IConfigItem>& item : config.getParaConfigItems()) {
        const auto it = std::find(preOrder.begin(), preOrder.end(), item.ptr());
        // An item in the flat list but not in the tree shows as -1. For makeFullConfig the result
        // is 0…8, 9, 12, 10, 11, 13, 14: afterGroup sits at tree position 12, after the group's
        // two children, but is listed right after the group.
        positions.push_back(it == preOrder.end() ? -1 : static_cast<int>(it - preOrder.begin()));
    }
    return positions;
}

// Compares kind, class name, type, value, attributes and children, recursing in child order.
void verifySameItem(const IConfigItem& a, const IConfigItem& b)
{
    QCOMPARE(std::string(a.kindName()), std::string(b.kindName()));
    QCOMPARE(a.className(), b.className());
    QCOMPARE(a.getType(), b.getType());
    QCOMPARE(a.getValue(), b.getValue());
    QVERIFY(a.attributes() == b.attributes());
    QCOMPARE(a.getAllChild().size(), b.getAllChild().size());
    for (size_t i = 0; i < a.getAllChild().size(); ++i) {
        verifySameItem(*a.getAllChild()[i], *b.getAllChild()[i]);
        // QCOMPARE returns only from the function it is in, so a failure deeper down has to be
        // checked here to stop walking.
        if (QTest::currentTestFailed())
            return;
    }
}

// Every field, every item and their order, return values and variables.
void verifySameConfig(const PluginConfig& a, const PluginConfig& b)
{
    QCOMPARE(a.getUUID(), b.getUUID());
    QCOMPARE(a.getName(), b.getName());
    QCOMPARE(a.getDisplayName(), b.getDisplayName());
    QCOMPARE(a.getPluginIcon(), b.getPluginIcon());
    QCOMPARE(a.getDescription(), b.getDescription());
    QCOMPARE(a.getVersion(), b.getVersion());
    QCOMPARE(a.getAppName(), b.getAppName());
    QCOMPARE(a.getType(), b.getType());
    QCOMPARE(a.getExecutor(), b.getExecutor());
    QCOMPARE(a.getFixedParas(), b.getFixedParas());
    QCOMPARE(a.getSubExecutor(), b.getSubExecutor());
    QCOMPARE(a.getGroup(), b.getGroup());
    QCOMPARE(a.getComment(), b.getComment());
    QCOMPARE(a.getPluginConfigFile(), b.getPluginConfigFile());
    QCOMPARE(a.getNoLog(), b.getNoLog());
    QCOMPARE(a.getLogtoVar(), b.getLogtoVar());
    QCOMPARE(a.getLogtoVarName(), b.getLogtoVarName());
    QCOMPARE(a.getRetryTimes(), b.getRetryTimes());
    QCOMPARE(a.getRetryPause(), b.getRetryPause());
    QCOMPARE(a.getPauseAfterRun(), b.getPauseAfterRun());
    QCOMPARE(a.getAvailableRetry(), b.getAvailableRetry());
    QCOMPARE(a.getAllDefault(), b.getAllDefault());
    // Return values and plugin variables are compared by content through their handles, not by
    // handle identity.
    QVERIFY(*a.getReturnValues() == *b.getReturnValues());
    QVERIFY(a.getPluginVar()->snapshot() == b.getPluginVar()->snapshot());
    verifySameItem(*a.getParaConfigItem(), *b.getParaConfigItem());
    // When the tree already differs, stop before flatPositions, because the failing QCOMPARE
    // returned only from verifySameItem.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(flatPositions(a) == flatPositions(b));
}

// A configuration with every field set and items of every kind.
XPtr<PluginConfig> makeFullConfig()
{
    // Every field below differs from its default, so a field that writeConfig or clone drops shows
    // up in verifySameConfig.
    XPtr<PluginConfig> config(new PluginConfig);
    config->setUUID("{6f1c2f0e-5d0b-4c3a-9a55-0d6e2b1c7a10}");
    config->setName("gcc_compile");
    // Quotes, angle brackets and an ampersand must survive XML escaping unchanged.
    config->setDisplayName("Compile \"core\" <fast> & lean");
    config->setPluginIcon("gcc.png");
    // Newline, tab and CR LF must come back byte for byte.
    config->setDescription("Line one\nLine two\twith a tab\r\nand CR LF");
    config->setVersion("3");
    config->setAppName("gcc");
    config->setType("command");
    config->setExecutor("gcc.exe");
    config->setFixedParas("-pipe  -g");
    config->setSubExecutor("cc1");
    config->setGroup("Compilers");
    // Non-ASCII text, including a character outside the Basic Multilingual Plane, must round-trip.
    config->setComment("Größe – ü ✓ 𝄞");
    config->setPluginConfigFile("/plugins/Compilers/gcc.xml");
    config->setNoLog(true);
    config->setLogtoVar(true);
    config->setLogtoVarName("GCC_LOG");
    config->setRetryTimes(4);
    config->retry(); // 3 left: differs from the retry times
    config->setRetryPause(7);
    config->setPauseAfterRun(2);
    config->setAllDefault(false);
    config->addCondition("TRUE", "$RETURN==0");
    // A condition holding quotes and a colon; it sits at index 1, which xmlRoundTrip reads back.
    config->addCondition("WARN", "\"$OUT\"==\"a:b\"");
    config->getReturnValues()->setFailCondition("$RETURN!=0 && $X==\"1\"");
    // One variable with type, flag and description set, one with only a value, and one with an
    // empty value and description.
    config->getPluginVar()->setValue("PATHX", "/usr/bin", VAR_TYPE_ENV, true, "Search path");
    config->getPluginVar()->setValue("RETURN", "-1");
    config->getPluginVar()->setValue("EMPTY", "", VAR_TYPE_USER, false, "");
    // An attribute on the root item itself, which verifySameItem compares too.
    config->getParaConfigItem()->setAttribute("rootNote", "kept");

    const char* kinds[] = {"CheckBox", "RadioBox", "ListBox", "InputBox", "LineEdit",
                           "FileBrowser", "VarListView", "VarViewBox", "ComboBox"};
    int position = 0;
    for (const char* kind : kinds) {
        // The type cycles through position % 6, so the nine items use codes 0 to 5, and their
        // values run from "value 0" to "value 8".
        XPtr<IConfigItem> item = makeItem(kind, std::string("field") + kind, position % 6, "value " + std::to_string(position));
        // Every other item gets a class name, so both empty and set class names are written.
        item->setClassName(position % 2 ? "UI" + std::string(kind) : std::string());
        item->setAttribute("display", std::string("Display of ") + kind);
        // Orders run from 9 down to 1, against the add order; the round trip must still keep the
        // add order.
        item->setAttribute("ParameterOrder", std::to_string(9 - position));
        // An attribute with an empty value must still be present after reading.
        item->setAttribute("relatedParameter", "");
        config->addParaConfigItem(item);
        ++position;
    }
    // A container with its own fields, added after a later top-level field.
    XPtr<IConfigItem> group = makeItem("RadioGroupBox", "group", IConfigItem::ContainerItem, "TRUE");
    group->setAttribute("checkable", "TRUE");
    config->addParaConfigItem(group);
    // Added to the root after the group but before the group's children, so its flat and tree
    // positions differ.
    config->addParaConfigItem(makeItem("LineEdit", "afterGroup", IConfigItem::NormalItem, "later"));
    config->addParaConfigItem(makeItem("RadioBox", "choiceA", IConfigItem::NormalItem, "TRUE"), group);
    config->addParaConfigItem(makeItem("RadioBox", "choiceB", IConfigItem::NormalItem, "FALSE"), group);

    // Texts XML cannot carry as they are, and attribute names that are no XML names.
    XPtr<IConfigItem> odd = makeItem("Container", "odd", IConfigItem::VariableValueItem, std::string("bell\x07", 5));
    odd->setAttribute("with space", "x");
    // An attribute named "value" must stay apart from the item's value field.
    odd->setAttribute("value", "an attribute named like a field");
    // Bytes that are not valid UTF-8.
    odd->setAttribute("raw", std::string("\xff\xfe not UTF-8", 12));
    // An empty attribute key.
    odd->setAttribute("", "empty key");
    config->addParaConfigItem(odd);
    XPtr<IConfigItem> combo = makeItem("ComboBox", "mode", IConfigItem::PrefixItem, "r");
    // Lists with an empty middle entry between two ";".
    combo->setAttribute("availableValue", "Debug;;Release");
    combo->setAttribute("InternalValue", "d;;r");
    // Its name ends in "-b64", the suffix the reader treats as encoded (see the broken base64 row
    // of readXmlMalformed), yet it holds plain text that must read back as plain text.
    combo->setAttribute("key-b64", "looks encoded");
    config->addParaConfigItem(combo);
    return config;
}

// Skips to the first start element, so readXML starts on the configuration element; on empty input
// the loop stops at the end and readXML has to fail on its own.
PluginConfig readBack(const QByteArray& xml, bool& ok, std::string& error)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    PluginConfig config;
    // The configuration is returned by value, with readXML's result in ok and error.
    ok = config.readXML(reader, error);
    return config;
}

// Writes no XML declaration, so the text starts with the element itself, e.g. "<PluginConfig/>"
// for a default configuration.
QByteArray writeConfig(const PluginConfig& config)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    config.writeXML(writer);
    return xml;
}

// A configuration owned the way a form's top widget is: never by a handle.
class WidgetOwnedConfig : public PluginConfig
{
public:
    // Counts calls to Free; cloneIsIndependent and copyPropertyFromBindsFormItems expect it to
    // stay 0.
    int freed = 0;

protected:
    // Counts instead of freeing, so any call on this stack object shows in freed instead of
    // releasing memory.
    void Free() override { ++freed; }
};

// The widgets of a written form, as far as the tests look at them.
struct FormProperty
{
    QString name;
    QString type;
    // One entry for a plain property; one per child element for stringlist and rect.
    QStringList values;
};

struct FormWidget
{
    QString className;
    QString name;
    QList<FormProperty> properties;
    // Nested widget elements in document order.
    QList<FormWidget> children;

    // Returns the first property with that name, or null; writeUIFileStructure uses null to check
    // that a property is absent.
    const FormProperty* property(const QString& propertyName) const
    {
        for (const FormProperty& p : properties) {
            if (p.name == propertyName)
                return &p;
        }
        return nullptr;
    }
    // Names in document order, so the tests can compare the order as well as the set.
    QStringList propertyNames() const
    {
        QStringList names;
        for (const FormProperty& p : properties)
            names << p.name;
        return names;
    }
};

// Starts on a property start element; readNextStartElement returns false at its end element, which
// ends the loop.
FormProperty readFormProperty(QXmlStreamReader& reader)
{
    FormProperty property;
    property.name = reader.attributes().value(QLatin1String("name")).toString();
    while (reader.readNextStartElement()) {
        // The child element's name is the property's type, e.g. string, uInt or stringlist.
        property.type = reader.name().toString();
        if (property.type == QLatin1String("stringlist") || property.type == QLatin1String("rect")) {
            // stringlist and rect hold child elements, and readElementText on the parent would
            // meet those as unexpected elements, so each child is read on its own.
            while (reader.readNextStartElement())
                property.values << reader.readElementText();
        } else {
            property.values << reader.readElementText();
        }
    }
    return property;
}

// Starts on a widget start element and reads its class and name attributes, then property and
// widget children recursively.
FormWidget readFormWidget(QXmlStreamReader& reader)
{
    FormWidget widget;
    widget.className = reader.attributes().value(QLatin1String("class")).toString();
    widget.name = reader.attributes().value(QLatin1String("name")).toString();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("property"))
            widget.properties << readFormProperty(reader);
        else if (reader.name() == QLatin1String("widget"))
            widget.children << readFormWidget(reader);
        else
            reader.skipCurrentElement();
    }
    return widget;
}

QList<const FormWidget*> fieldWidgets(const FormWidget& parent)
{
    QList<const FormWidget*> fields;
    for (const FormWidget& child : parent.children) {
        // Only children whose class starts with "Wendle" count as fields; other child widgets are
        // ignored.
        if (child.className.startsWith(QLatin1String("Wendle")))
            fields << &child;
    }
    return fields;
}

} // namespace

// Registers ItemRows as a meta-type, so QTest::addColumn and QFETCH can carry it.
Q_DECLARE_METATYPE(ItemRows)

class TestPluginConfig : public QObject
{
    Q_OBJECT

private slots:
    void itemKinds_data();
    void itemKinds();
    void comboBoxDisplay_data();
    void comboBoxDisplay();
    void addParaConfigItemKeepsTreeAndList();
    void sharedAttributesStayApart();

    void parameterComposition_data();
    void parameterComposition();
    void unquoteArgument_data();
    void unquoteArgument();
    void commandQuotingRoundTrip_data();
    void commandQuotingRoundTrip();

    void returnEntry_data();
    void returnEntry();
    void satisfiedCondition_data();
    void satisfiedCondition();
    void satisfiedConditionWithoutVariables();

    void cloneIsIndependent();
    void indexesAndKeys_data();
    void indexesAndKeys();

    void xmlRoundTrip();
    void xmlDefaultsStayShort();
    void readXmlLeavesReaderAfterElement();
    void readXmlSkipsUnknownElements();
    void readXmlMalformed_data();
    void readXmlMalformed();

    void writeUIFileStructure();

    void compareReportsDifferences_data();
    void compareReportsDifferences();
    void copyPropertyFromBindsFormItems();
    void setMergesToolboxDefinition();
};

// Each row gives a kind, the form class it must report, and whether it is boolean (the check,
// radio and radio group boxes).
void TestPluginConfig::itemKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("formClass");
    QTest::addColumn<bool>("boolean");

    QTest::newRow("check box") << "CheckBox" << "WendleCheckbox" << true;
    QTest::newRow("radio box") << "RadioBox" << "WendleRadiobox" << true;
    QTest::newRow("radio group box") << "RadioGroupBox" << "WendleRadioGroupBox" << true;
    QTest::newRow("list box") << "ListBox" << "WendleListbox" << false;
    QTest::newRow("input box") << "InputBox" << "WendleInputbox" << false;
    QTest::newRow("line edit") << "LineEdit" << "WendleLineEdit" << false;
    QTest::newRow("file browser") << "FileBrowser" << "WendleFileBrowser" << false;
    QTest::newRow("variable list") << "VarListView" << "WendleVarListView" << false;
    QTest::newRow("variable box") << "VarViewBox" << "WendleVarViewBox" << false;
    QTest::newRow("combo box") << "ComboBox" << "WendleCombobox" << false;
    // An unknown kind gives an empty form class and reports "Container" as its kind name.
    QTest::newRow("unknown kind is a container") << "Spinner" << "" << false;
}

void TestPluginConfig::itemKinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, formClass);
    QFETCH(bool, boolean);

    // The second create argument becomes the class name.
    const XPtr<IConfigItem> item = IConfigItem::create(kind.toStdString(), "cls");
    QCOMPARE(QString::fromLatin1(item->formClassName()), formClass);
    QCOMPARE(item->isBoolean(), boolean);
    QCOMPARE(item->className(), std::string("cls"));
    QCOMPARE(QString::fromLatin1(item->kindName()), formClass.isEmpty() ? QStringLiteral("Container") : kind);

    // A clone keeps the kind and copies the children deeply.
    item->addChild(makeItem("LineEdit", "child", IConfigItem::NormalItem, "v"));
    // The clone is taken after a child is added, so a deep copy of children is checked: changing
    // the copy's child must leave the original's "v" and make the two unequal.
    const XPtr<IConfigItem> copy = item->clone();
    QCOMPARE(QString::fromLatin1(copy->kindName()), QString::fromLatin1(item->kindName()));
    QVERIFY(copy->equals(*item));
    copy->getAllChild()[0]->setValue("changed");
    QCOMPARE(item->getAllChild()[0]->getValue(), std::string("v"));
    QVERIFY(!copy->equals(*item));
}

// Columns: the availableValue list, the InternalValue list, the item's value, and the text that
// getParameterForDisplay must give.
void TestPluginConfig::comboBoxDisplay_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("display");

    // "r" is entry 1 of "d;r", so the display is entry 1 of "Debug;Release": "Release".
    QTest::newRow("stored value shows its text") << "Debug;Release" << "d;r" << "r" << "Release";
    // With no stored list, the value is shown as it is.
    QTest::newRow("no stored values: the text itself") << "Debug;Release" << "" << "Debug" << "Debug";
    QTest::newRow("unknown value shows as it is") << "Debug;Release" << "d;r" << "x" << "x";
    // "c" is entry 2 of "a;b;c"; the empty middle of "A;;C" must still count, so entry 2 is "C".
    QTest::newRow("empty entry in the middle kept") << "A;;C" << "a;b;c" << "c" << "C";
}

void TestPluginConfig::comboBoxDisplay()
{
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(QString, value);
    QFETCH(QString, display);

    const XPtr<IConfigItem> combo = makeItem("ComboBox", "mode", IConfigItem::NormalItem, value.toStdString());
    combo->setAttribute("availableValue", shown.toStdString());
    combo->setAttribute("InternalValue", stored.toStdString());
    QCOMPARE(QString::fromStdString(combo->getParameterForDisplay()), display);
    // Other kinds show their value as it is, whatever their lists say.
    const XPtr<IConfigItem> list = makeItem("ListBox", "list", IConfigItem::NormalItem, value.toStdString());
    list->setAttribute("availableValue", shown.toStdString());
    list->setAttribute("InternalValue", stored.toStdString());
    // A ListBox gives its raw value even with the same lists set.
    QCOMPARE(QString::fromStdString(list->getParameterForDisplay()), value);
}

void TestPluginConfig::addParaConfigItemKeepsTreeAndList()
{
    PluginConfig config;
    const XPtr<IConfigItem> group = makeItem("RadioGroupBox", "group", IConfigItem::ContainerItem);
    const XPtr<IConfigItem> first = makeItem("LineEdit", "first");
    const XPtr<IConfigItem> inner = makeItem("RadioBox", "inner");
    config.addParaConfigItem(group);
    config.addParaConfigItem(first);
    config.addParaConfigItem(inner, group);
    // Adding an item that is already present must neither duplicate it in the flat list nor move
    // it.
    config.addParaConfigItem(first); // a second add changes nothing
    // A parent that belongs to another configuration means the root.
    config.addParaConfigItem(makeItem("LineEdit", "stray"), makeItem("RadioGroupBox", "foreign"));
    // An item brings its children along.
    const XPtr<IConfigItem> box = makeItem("RadioGroupBox", "box", IConfigItem::ContainerItem);
    box->addChild(makeItem("CheckBox", "boxed"));
    config.addParaConfigItem(box);

    QStringList flat;
    for (const XPtr<IConfigItem>& item : config.getParaConfigItems())
        flat << QString::fromStdString(item->getAttribute("name"));
    // Flat list in add order, nested items included: inner follows first though it sits in group,
    // and box brings boxed right after it.
    QCOMPARE(flat, QStringList({"group", "first", "inner", "stray", "box", "boxed"}));
    // The root holds group, first, stray and box, 4 in all; inner and boxed sit under their
    // parents.
    QCOMPARE(config.getParaConfigItem()->getAllChild().size(), size_t(4));
    QCOMPARE(group->getAllChild().size(), size_t(1));
    QVERIFY(group->getAllChild()[0] == inner);
    // findParaConfigItem finds an item by its "name" attribute, nested or not.
    QVERIFY(config.findParaConfigItem("boxed"));
    QVERIFY(!config.findParaConfigItem("nothing"));

    // Clearing empties both the flat list and the root's children.
    config.clearParaConfigItems();
    QVERIFY(config.getParaConfigItems().empty());
    QVERIFY(config.getParaConfigItem()->getAllChild().empty());
}

// Identical attribute lists are stored once; a change to one item must never
// show in another.
void TestPluginConfig::sharedAttributesStayApart()
{
    const XPtr<IConfigItem> first = makeItem("LineEdit", "a");
    const XPtr<IConfigItem> second = makeItem("LineEdit", "b");
    // A repeated key keeps its first position but takes the last value: name then display, with
    // name "last wins".
    first->setAttributes({{"name", "same"}, {"display", "D"}, {"name", "last wins"}});
    second->setAttributes({{"name", "last wins"}, {"display", "D"}});
    QVERIFY(first->attributes() == (IConfigItem::AttributeList{{"name", "last wins"}, {"display", "D"}}));
    // Equal lists end up as one stored object, shown by equal addresses.
    QVERIFY(&first->attributes() == &second->attributes());

    // Writing through one item must give it its own list, leaving the other's "D".
    first->setAttribute("display", "changed");
    QCOMPARE(second->getAttribute("display"), std::string("D"));
    // A clone shares the list until it writes; adding "extra" must not reach the original.
    const XPtr<IConfigItem> copy = second->clone();
    copy->setAttribute("extra", "x");
    QVERIFY(!second->hasAttribute("extra"));
    second->setAttributes({});
    QVERIFY(second->attributes().empty());
    // Emptying second must not empty the clone's list.
    QCOMPARE(copy->getAttribute("display"), std::string("D"));

    // Two configurations read from one text share nothing that shows.
    const QByteArray xml = writeConfig(*makeFullConfig());
    bool ok = false;
    std::string error;
    // Both configurations read the same text, so any list storage they share must split on write.
    PluginConfig one = readBack(xml, ok, error);
    QVERIFY2(ok, error.c_str());
    const PluginConfig two = readBack(xml, ok, error);
    QVERIFY2(ok, error.c_str());
    one.findParaConfigItem("mode")->setAttribute("availableValue", "changed");
    one.getParaConfigItems()[0]->setAttribute("display", "changed");
    // Edits to one must leave the other's values as written by makeFullConfig.
    QCOMPARE(two.findParaConfigItem("mode")->getAttribute("availableValue"), std::string("Debug;;Release"));
    QCOMPARE(two.getParaConfigItems()[0]->getAttribute("display"), std::string("Display of CheckBox"));
}

void TestPluginConfig::parameterComposition_data()
{
    // Columns: the plug-in type given to setType, the item rows, the item type to compose, and the
    // expected string. Each token is preceded by "###", so "###-o###x" is two tokens and "###-ox"
    // one.
    QTest::addColumn<QString>("pluginType");
    QTest::addColumn<ItemRows>("items");
    QTest::addColumn<int>("itemType");
    QTest::addColumn<QString>("expected");

    const int normal = IConfigItem::NormalItem;
    const std::string quote = PluginConfig::SeparatorQuoteNoSpace;
    const std::string spaceQuote = PluginConfig::SeparatorQuoteWithSpace;
    const std::string space = PluginConfig::SeparatorSpace;
    const std::string none = PluginConfig::SeparatorNone;

    // Quote with no space: switch and quoted value are glued into one token.
    QTest::newRow("quoted, no space: one token")
        << "command" << ItemRows{{"LineEdit", normal, "-o", quote, "my file"}} << normal << "###-o\"my file\"";
    // Quote with a space: the switch and the quoted value are two tokens.
    QTest::newRow("quoted after a space: two tokens")
        << "command" << ItemRows{{"LineEdit", normal, "-o", spaceQuote, "my file"}} << normal
        << "###-o###\"my file\"";
    QTest::newRow("space only: two tokens")
        << "command" << ItemRows{{"LineEdit", normal, "-o", space, "my file"}} << normal << "###-o###my file";
    QTest::newRow("no space, no quotes: one token")
        << "command" << ItemRows{{"LineEdit", normal, "-o", none, "my file"}} << normal << "###-omy file";
    // A separator that is none of the constants acts like SeparatorNone.
    QTest::newRow("unknown separator reads as none")
        << "command" << ItemRows{{"LineEdit", normal, "-o", "=", "my file"}} << normal << "###-omy file";
    // With no switch only the value is written, still quoted when the separator says so.
    QTest::newRow("no switch: the value alone, quoted")
        << "command" << ItemRows{{"LineEdit", normal, "", quote, "my file"}} << normal << "###\"my file\"";
    QTest::newRow("no switch: the value alone")
        << "command" << ItemRows{{"InputBox", normal, "", space, "my file"}} << normal << "###my file";
    // Sorted by ParameterOrder with ties in add order: -d is unset (0) and comes first, then -b
    // and -c (both 1) in add order, then -a (2).
    QTest::newRow("order is stable, unset order is 0")
        << "command"
        << ItemRows{{"LineEdit", normal, "-a", space, "1", "2"},
                     {"LineEdit", normal, "-b", space, "2", "1"},
                     {"LineEdit", normal, "-c", space, "3", "1"},
                     {"LineEdit", normal, "-d", space, "4"}}
        << normal << "###-d###4###-b###2###-c###3###-a###1";
    // "x" reads as 0, so -b (0) comes before -a (5).
    QTest::newRow("order that is no number is 0")
        << "command"
        << ItemRows{{"LineEdit", normal, "-a", space, "1", "5"}, {"LineEdit", normal, "-b", space, "2", "x"}}
        << normal << "###-b###2###-a###1";
    // ParameterEnabled "FALSE" or "false" drops an item, as does an empty value; "TRUE", "true" or
    // unset keep it.
    QTest::newRow("disabled and empty items leave no token")
        << "command"
        << ItemRows{{"LineEdit", normal, "-a", space, "1", "", "FALSE"},
                     {"LineEdit", normal, "-b", space, ""},
                     {"LineEdit", normal, "-c", space, "3", "", "false"},
                     {"LineEdit", normal, "-d", space, "4", "", "TRUE"},
                     {"LineEdit", normal, "-e", space, "5", "", "true"}}
        << normal << "###-d###4###-e###5";
    // A check or radio box whose value is true in either case gives its switch alone, whatever the
    // separator; a false value or a missing switch gives nothing.
    QTest::newRow("checked boxes give their switch alone")
        << "command"
        << ItemRows{{"CheckBox", normal, "-v", quote, "true"},
                     {"RadioBox", normal, "-r", none, "TRUE"},
                     {"CheckBox", normal, "-q", none, "FALSE"},
                     {"CheckBox", normal, "", none, "TRUE"}}
        << normal << "###-v###-r";
    // The type column picks the items: type 1 takes only the -p row, the normal type only -n.
    QTest::newRow("prefix items only")
        << "command" << ItemRows{{"LineEdit", 1, "-p", space, "pre"}, {"LineEdit", normal, "-n", space, "norm"}}
        << 1 << "###-p###pre";
    QTest::newRow("normal items only")
        << "command" << ItemRows{{"LineEdit", 1, "-p", space, "pre"}, {"LineEdit", normal, "-n", space, "norm"}}
        << normal << "###-n###norm";
    // Type 4 rows give switch=value as one unquoted token even with a quote separator; a row with
    // no switch gives nothing.
    QTest::newRow("environment item: name=value")
        << "command" << ItemRows{{"LineEdit", 4, "MYVAR", quote, "a b"}, {"LineEdit", 4, "", quote, "lost"}} << 4
        << "###MYVAR=a b";
    // Type 5 rows give name=value the same way.
    QTest::newRow("property item: name=value")
        << "command" << ItemRows{{"FileBrowser", 5, "WorkingFolder", space, "/tmp/w"}} << 5
        << "###WorkingFolder=/tmp/w";
    // A container gives no token even with a switch and a true value, so the result is empty with
    // no "###" at all.
    QTest::newRow("container gives nothing")
        << "command" << ItemRows{{"RadioGroupBox", 0, "-g", none, "TRUE"}} << 0 << "";
    // For "command", quotes inside a quoted value are escaped with a backslash.
    QTest::newRow("command: quotes in a value escaped")
        << "command" << ItemRows{{"LineEdit", normal, "-m", quote, "say \"hi\""}} << normal
        << "###-m\"say \\\"hi\\\"\"";
    // The value ends in a backslash, which is doubled before the closing quote so that the quote
    // is not read as escaped.
    QTest::newRow("command: backslashes before the closing quote doubled")
        << "command" << ItemRows{{"LineEdit", normal, "-o", spaceQuote, "C:\\dir\\"}} << normal
        << "###-o###\"C:\\dir\\\\\"";
    QTest::newRow("UTF-8 value kept")
        << "command" << ItemRows{{"LineEdit", normal, "-s", spaceQuote, "Größe ✓"}} << normal
        << "###-s###\"Größe ✓\"";
    // For "plugin" the inner quote is escaped, but the trailing backslash stays single before the
    // closing quote.
    QTest::newRow("plug-in: quotes escaped, backslashes kept")
        << "plugin" << ItemRows{{"LineEdit", normal, "-f", quote, "a\"b\\"}} << normal << "###-f\"a\\\"b\\\"";
    // For "buildin", switch and value are two tokens even with SeparatorQuoteNoSpace, and inner
    // quotes are not escaped.
    QTest::newRow("built-in: switch and value apart, plain quotes")
        << "buildin" << ItemRows{{"LineEdit", normal, "-f", quote, "x \"y\""}} << normal << "###-f###\"x \"y\"\"";
    QTest::newRow("built-in: unquoted value apart")
        << "buildin" << ItemRows{{"LineEdit", normal, "-a", none, "VAR"}} << normal << "###-a###VAR";
}

void TestPluginConfig::parameterComposition()
{
    QFETCH(QString, pluginType);
    QFETCH(ItemRows, items);
    QFETCH(int, itemType);
    QFETCH(QString, expected);

    PluginConfig config;
    config.setType(pluginType.toStdString());
    for (size_t i = 0; i < items.size(); ++i)
        config.addParaConfigItem(makeRowItem(items[i], static_cast<int>(i)));
    // getParameter joins the items of itemType into one "###"-prefixed string.
    QCOMPARE(QString::fromStdString(config.getParameter(itemType)), expected);
}

// The reverse of command quoting: surrounding quotes go, \" becomes ", and 2n backslashes before a
// quote become n; backslashes not before a quote stay.
void TestPluginConfig::unquoteArgument_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("plain");

    QTest::newRow("quoted value after a switch") << "-o\"my file\"" << "-omy file";
    QTest::newRow("escaped quotes") << "\"say \\\"hi\\\"\"" << "say \"hi\"";
    QTest::newRow("doubled backslashes before the closing quote") << "\"C:\\dir\\\\\"" << "C:\\dir\\";
    QTest::newRow("backslashes elsewhere stay") << "C:\\dir\\file" << "C:\\dir\\file";
    // Three backslashes and a quote: two become one backslash and the third escapes the quote, so
    // a\\\"b gives a\"b.
    QTest::newRow("odd backslashes: one kept and a quote") << "a\\\\\\\"b" << "a\\\"b";
    QTest::newRow("empty quotes") << "\"\"" << "";
    QTest::newRow("plain token") << "plain" << "plain";
}

void TestPluginConfig::unquoteArgument()
{
    QFETCH(QString, token);
    QFETCH(QString, plain);
    // The :: selects the free function, not this slot of the same name.
    QCOMPARE(QString::fromStdString(::unquoteArgument(token.toStdString())), plain);
}

// Values holding quotes, backslashes and "###", the token marker of getParameter, which must still
// come back as one argument.
void TestPluginConfig::commandQuotingRoundTrip_data()
{
    QTest::addColumn<QString>("value");

    QTest::newRow("blanks") << "my file";
    QTest::newRow("quotes") << "say \"hi\"";
    QTest::newRow("trailing backslash") << "C:\\dir\\";
    QTest::newRow("backslashes and a quote") << "a\\\\\"b";
    QTest::newRow("a lone quote") << "\"";
    QTest::newRow("a lone backslash") << "\\";
    QTest::newRow("UTF-8 and quotes") << "Größe \"ü\"";
    QTest::newRow("token separator inside") << "scratch/###old";
    QTest::newRow("token separator first") << "###old";
    QTest::newRow("token separator last") << "old###";
    QTest::newRow("token separator alone") << "###";
    QTest::newRow("four hashes") << "####";
    QTest::newRow("token separator in quotes") << "'### Release notes'";
}

// What a command's process receives is exactly the value the user entered,
// quoted by the form or not.
void TestPluginConfig::commandQuotingRoundTrip()
{
    QFETCH(QString, value);

    // Every separator constant is tried on each value.
    for (const char* separator : {PluginConfig::SeparatorQuoteNoSpace, PluginConfig::SeparatorQuoteWithSpace,
                                  PluginConfig::SeparatorSpace, PluginConfig::SeparatorNone}) {
        PluginConfig config;
        config.setType("command");
        config.addParaConfigItem(makeRowItem({"LineEdit", IConfigItem::NormalItem, "-x", separator, value.toStdString()}, 0));
        QStringList arguments;
        // getParameterTokens gives the tokens as a list instead of a "###"-joined string, so a
        // value holding "###" stays whole.
        for (const std::string& token : config.getParameterTokens(IConfigItem::NormalItem))
            arguments << QString::fromStdString(::unquoteArgument(token));
        // QuoteNoSpace and None glue the switch to the value, e.g. "-xmy file"; the other two give
        // "-x" and the value apart.
        const bool oneToken = std::string(separator) == PluginConfig::SeparatorQuoteNoSpace
            || std::string(separator) == PluginConfig::SeparatorNone;
        const QStringList expected = oneToken
            ? QStringList{"-x" + value}
            : QStringList{"-x", value};
        QCOMPARE(arguments, expected);
    }
}

// An entry is NAME:condition, split at the first colon, so later colons belong to the condition;
// with no colon nothing is added.
void TestPluginConfig::returnEntry_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("added");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("condition");

    QTest::newRow("default condition") << "TRUE:$RETURN==0" << true << "TRUE" << "$RETURN==0";
    QTest::newRow("condition holding colons") << "URL:\"$A\"==\"http://x:80\"" << true << "URL"
                                              << "\"$A\"==\"http://x:80\"";
    QTest::newRow("no colon adds nothing") << "TRUE" << false << "" << "";
    QTest::newRow("empty name") << ":$RETURN>1" << true << "" << "$RETURN>1";
    QTest::newRow("empty condition") << "NONE:" << true << "NONE" << "";
}

void TestPluginConfig::returnEntry()
{
    QFETCH(QString, entry);
    QFETCH(bool, added);
    QFETCH(QString, name);
    QFETCH(QString, condition);

    ReturnValue values;
    QCOMPARE(values.addEntry(entry.toStdString()), added);
    QCOMPARE(values.count(), added ? 1 : 0);
    if (!added)
        return;
    QCOMPARE(QString::fromStdString(values.getName(0)), name);
    QCOMPARE(QString::fromStdString(values.getCondition(0)), condition);
    // getEntry rebuilds the same NAME:condition text.
    QCOMPARE(QString::fromStdString(values.getEntry(0)), entry);
    // Lookups by condition text: index 0 and the name; an index past the end gives an empty name,
    // and an unknown condition gives -1.
    QCOMPARE(values.getConditionIndex(condition.toStdString()), 0);
    QCOMPARE(QString::fromStdString(values.getName(condition.toStdString())), name);
    QCOMPARE(values.getName(5), std::string());
    QCOMPARE(values.getConditionIndex("no such condition"), -1);
}

// Each row sets RETURN, adds the entries in order, and expects the name of the first condition
// that holds, or empty when none does.
void TestPluginConfig::satisfiedCondition_data()
{
    QTest::addColumn<QString>("returnValue");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("satisfied");

    const QStringList defaults{"TRUE:$RETURN==0", "FALSE:$RETURN!=0"};
    QTest::newRow("zero meets TRUE") << "0" << defaults << "TRUE";
    QTest::newRow("one meets FALSE") << "1" << defaults << "FALSE";
    QTest::newRow("minus one meets FALSE") << "-1" << defaults << "FALSE";
    // Both hold for 0, and the earlier entry A wins.
    QTest::newRow("the first that holds wins") << "0" << QStringList{"A:$RETURN>=0", "B:$RETURN==0"} << "A";
    QTest::newRow("none holds") << "5" << QStringList{"A:$RETURN==0"} << "";
    QTest::newRow("no conditions") << "0" << QStringList{} << "";
    // $(NAME) and %NAME% resolve the variable just as $NAME does.
    QTest::newRow("braced reference") << "3" << QStringList{"X:$(RETURN)==3"} << "X";
    QTest::newRow("percent reference") << "3" << QStringList{"Y:%RETURN%==3"} << "Y";
    // A condition that does not parse is passed over, and the next one is tried.
    QTest::newRow("unparsable condition skipped") << "0" << QStringList{"BAD:$RETURN ==", "OK:$RETURN==0"} << "OK";
    QTest::newRow("condition holding a colon") << "0" << QStringList{"S:\"a:b\"==\"a:b\""} << "S";
}

void TestPluginConfig::satisfiedCondition()
{
    QFETCH(QString, returnValue);
    QFETCH(QStringList, entries);
    QFETCH(QString, satisfied);

    PluginConfig config;
    for (const QString& entry : entries)
        QVERIFY(config.getReturnValues()->addEntry(entry.toStdString()));
    KVariableManager variables;
    XPtr<KVariable> nodeVariables(new KVariable);
    nodeVariables->setValue("RETURN", returnValue.toStdString());
    // Pushed at node level, where evaluating a condition can resolve $RETURN.
    variables.pushVariables(KVariableManager::NodeLevel, "node", nodeVariables);
    QCOMPARE(QString::fromStdString(config.getSatisfiedConditionName(&variables)), satisfied);
}

void TestPluginConfig::satisfiedConditionWithoutVariables()
{
    PluginConfig config;
    config.addCondition("NEEDS", "$RETURN==0");
    config.addCondition("ALWAYS", "1==1");
    // With no variable manager, "$RETURN==0" does not hold and "1==1" does, so ALWAYS is chosen.
    QCOMPARE(config.getSatisfiedConditionName(nullptr), std::string("ALWAYS"));
}

void TestPluginConfig::cloneIsIndependent()
{
    const XPtr<PluginConfig> original = makeFullConfig();
    const XPtr<PluginConfig> copy = original->clone();
    verifySameConfig(*original, *copy);
    if (QTest::currentTestFailed())
        return;
    // The original's XML before the copy is edited; any edit that leaks back changes it.
    const QByteArray before = writeConfig(*original);

    // Each line edits a different part of the copy: item value, item attribute, nested item, item
    // list, variables, return values and a plain field.
    copy->getParaConfigItems()[0]->setValue("changed");
    copy->getParaConfigItems()[1]->setAttribute("display", "changed");
    copy->findParaConfigItem("group")->getAllChild()[0]->setValue("changed");
    copy->addParaConfigItem(makeItem("LineEdit", "new"));
    copy->getPluginVar()->setValue("PATHX", "changed");
    copy->getReturnValues()->addCondition("NEW", "1");
    copy->getReturnValues()->setFailCondition("changed");
    copy->setName("changed");
    QCOMPARE(writeConfig(*original), before);

    // The copy's flat list names the copy's tree items, not stray copies.
    copy->findParaConfigItem("choiceA")->setValue("via list");
    // The nested item found through the flat list is the same object as the tree's child.
    QCOMPARE(copy->findParaConfigItem("group")->getAllChild()[0]->getValue(), std::string("via list"));

    // A configuration owned by a widget clones into a plain one that outlives it.
    WidgetOwnedConfig owned;
    // Fills the stack object from the original.
    owned.set(*original);
    const XPtr<PluginConfig> plain = owned.clone();
    // clone gives a plain PluginConfig, not the derived class, so the handle can free it the usual
    // way.
    QVERIFY(typeid(*plain) == typeid(PluginConfig));
    QCOMPARE(plain->getName(), original->getName());
    // Cloning takes no handle on the stack object: its count stays 0 and Free is never called.
    QCOMPARE(owned.count(), 0);
    QCOMPARE(owned.freed, 0);

    // Assignment copies deeply too.
    PluginConfig assigned;
    assigned = *original;
    assigned.getParaConfigItems()[0]->setValue("changed again");
    QCOMPARE(writeConfig(*original), before);
}

// The index is the UUID when set, else group::name, else the name. The command key is
// appName:executor, or the executor alone when there is no app name.
void TestPluginConfig::indexesAndKeys_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("commandKey");

    QTest::newRow("UUID wins") << "{1}" << "Compilers" << "gcc" << "{1}" << "gcc:gcc.exe";
    QTest::newRow("group and name") << "" << "Compilers" << "gcc" << "Compilers::compile" << "gcc:gcc.exe";
    QTest::newRow("name alone") << "" << "" << "" << "compile" << "gcc.exe";
}

void TestPluginConfig::indexesAndKeys()
{
    QFETCH(QString, uuid);
    QFETCH(QString, group);
    QFETCH(QString, appName);
    QFETCH(QString, index);
    QFETCH(QString, commandKey);

    PluginConfig config;
    config.setUUID(uuid.toStdString());
    config.setGroup(group.toStdString());
    config.setAppName(appName.toStdString());
    config.setName("compile");
    config.setExecutor("gcc.exe");
    QCOMPARE(QString::fromStdString(config.getPluginIndex()), index);
    QCOMPARE(QString::fromStdString(config.commandPathKey()), commandKey);
    // With no display name set, the name is shown.
    QCOMPARE(config.getDisplayName(), std::string("compile"));
}

void TestPluginConfig::xmlRoundTrip()
{
    const XPtr<PluginConfig> original = makeFullConfig();
    const QByteArray xml = writeConfig(*original);

    // Reading replaces whatever the configuration held.
    QXmlStreamReader reader(xml);
    // Moves onto the PluginConfig start element, where readXML expects to begin.
    reader.readNextStartElement();
    PluginConfig copy;
    // Stale name, item, variable and condition, which reading must replace rather than add to.
    copy.setName("stale");
    copy.addParaConfigItem(makeItem("LineEdit", "stale"));
    copy.getPluginVar()->setValue("STALE", "1");
    copy.addCondition("STALE", "1");
    std::string error;
    QVERIFY2(copy.readXML(reader, error), error.c_str());
    verifySameConfig(*original, copy);
    if (QTest::currentTestFailed())
        return;
    // Writing the copy gives byte-identical XML, so reading keeps every field and the order.
    QCOMPARE(writeConfig(copy), xml);
    // The colon inside a condition survives as well.
    QCOMPARE(copy.getReturnValues()->getCondition(1), std::string("\"$OUT\"==\"a:b\""));
}

void TestPluginConfig::xmlDefaultsStayShort()
{
    // Default fields write nothing: a default configuration is an empty element, and an item shows
    // only its kind and name.
    QCOMPARE(writeConfig(PluginConfig()), QByteArray("<PluginConfig/>"));

    PluginConfig config;
    config.setName("n");
    config.addParaConfigItem(makeItem("LineEdit", "x"));
    QCOMPARE(writeConfig(config), QByteArray("<PluginConfig name=\"n\"><Item kind=\"LineEdit\" name=\"x\"/></PluginConfig>"));
}

void TestPluginConfig::readXmlLeavesReaderAfterElement()
{
    QByteArray xml = "<Node>" + writeConfig(*makeFullConfig()) + "<After/></Node>";
    QXmlStreamReader reader(xml);
    // The first call enters Node, the second PluginConfig.
    QVERIFY(reader.readNextStartElement());
    QVERIFY(reader.readNextStartElement());
    PluginConfig config;
    std::string error;
    QVERIFY2(config.readXML(reader, error), error.c_str());
    // readXML stops on the configuration's own end element, so the caller's next read reaches the
    // sibling After.
    QVERIFY(reader.isEndElement());
    QCOMPARE(reader.name().toString(), QStringLiteral("PluginConfig"));
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name().toString(), QStringLiteral("After"));
}

void TestPluginConfig::readXmlSkipsUnknownElements()
{
    // Unknown attributes and elements are skipped whole: the Item inside Future is not read, and
    // the Later child of the seen item is ignored.
    const QByteArray xml = "<PluginConfig name=\"n\" future=\"x\"><Future><Item kind=\"LineEdit\" name=\"hidden\"/></Future>"
                           "<Item kind=\"CheckBox\" name=\"seen\" value=\"TRUE\"><Later/></Item></PluginConfig>";
    bool ok = false;
    std::string error;
    const PluginConfig config = readBack(xml, ok, error);
    QVERIFY2(ok, error.c_str());
    QCOMPARE(config.getParaConfigItems().size(), size_t(1));
    QCOMPARE(config.getParaConfigItems()[0]->getAttribute("name"), std::string("seen"));
    QCOMPARE(std::string(config.getParaConfigItems()[0]->kindName()), std::string("CheckBox"));
}

void TestPluginConfig::readXmlMalformed_data()
{
    QTest::addColumn<QByteArray>("xml");

    // 100 nested Item elements, which the reader must refuse as too deep.
    QByteArray deep = "<PluginConfig>";
    for (int i = 0; i < 100; ++i)
        deep += "<Item>";
    for (int i = 0; i < 100; ++i)
        deep += "</Item>";
    deep += "</PluginConfig>";

    // No element at all: readBack reaches the end without a start element.
    QTest::newRow("no element") << QByteArray();
    QTest::newRow("cut off") << QByteArray("<PluginConfig name=\"a\"><Item kind=\"LineEdit\">");
    QTest::newRow("tags do not match") << QByteArray("<PluginConfig><Item></Var></PluginConfig>");
    QTest::newRow("attribute given twice") << QByteArray("<PluginConfig name=\"a\" name=\"b\"/>");
    QTest::newRow("retry times not a number") << QByteArray("<PluginConfig retryTimes=\"many\"/>");
    // A negative value where a pause is expected.
    QTest::newRow("negative pause") << QByteArray("<PluginConfig retryPause=\"-1\"/>");
    QTest::newRow("flag not a flag") << QByteArray("<PluginConfig noLog=\"maybe\"/>");
    // An attribute with the -b64 suffix whose text does not decode.
    QTest::newRow("broken base64") << QByteArray("<PluginConfig name-b64=\"***\"/>");
    QTest::newRow("item type not a number") << QByteArray("<PluginConfig><Item itemType=\"x\"/></PluginConfig>");
    QTest::newRow("item attribute without key") << QByteArray("<PluginConfig><Item><Attr value=\"v\"/></Item></PluginConfig>");
    QTest::newRow("variable type not a number") << QByteArray("<PluginConfig><Var name=\"A\" type=\"env\"/></PluginConfig>");
    QTest::newRow("items nested too deeply") << deep;
}

void TestPluginConfig::readXmlMalformed()
{
    QFETCH(QByteArray, xml);
    // ok starts true, so the test fails unless readXML reports the failure.
    bool ok = true;
    std::string error;
    readBack(xml, ok, error);
    QVERIFY(!ok);
    QVERIFY(!error.empty());
}

void TestPluginConfig::writeUIFileStructure()
{
    PluginConfig config;
    config.setUUID("{42}");
    config.setName("tool_run");
    config.setPluginIcon("tool.png");
    config.setDescription("Runs the tool");
    config.setVersion("3");
    config.setAppName("tool");
    config.setType("plugin");
    config.setExecutor("tool.dll");
    config.setFixedParas("-q");
    config.setSubExecutor("run");
    config.addCondition("TRUE", "$RETURN==0");
    config.addCondition("URL", "\"$U\"==\"a:b\"");

    // "secret value" must not appear in the form: the form carries the definition, not the item
    // values.
    XPtr<IConfigItem> output = makeItem("LineEdit", "output", IConfigItem::PrefixItem, "secret value");
    output->setAttribute("display", "Output file");
    output->setAttribute("relatedParameter", "-o");
    output->setAttribute("ParameterOrder", "3");
    output->setAttribute("ParaSeperator", PluginConfig::SeparatorQuoteWithSpace);
    output->setAttribute("required", "true");
    config.addParaConfigItem(output);
    XPtr<IConfigItem> mode = makeItem("ComboBox", "mode");
    mode->setAttribute("availableValue", "Debug;;Release");
    mode->setAttribute("InternalValue", "d;;r");
    config.addParaConfigItem(mode);
    XPtr<IConfigItem> folder = makeItem("FileBrowser", "folder", IConfigItem::PropertyItem);
    folder->setAttribute("browsedir", "TRUE");
    folder->setAttribute("filter", "*.txt");
    config.addParaConfigItem(folder);
    XPtr<IConfigItem> group = makeItem("RadioGroupBox", "choice", IConfigItem::ContainerItem);
    group->setAttribute("display", "Choice");
    config.addParaConfigItem(group);
    XPtr<IConfigItem> fast = makeItem("RadioBox", "fast", IConfigItem::NormalItem, "TRUE");
    fast->setAttribute("display", "Fast");
    fast->setAttribute("ParameterEnabled", "FALSE");
    config.addParaConfigItem(fast, group);
    config.addParaConfigItem(makeItem("Container", "", IConfigItem::EnvironmentItem)); // no kind, no name

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        XMLWriter::Output out(&buffer);
        config.writeUIFile(out);
    }
    const QByteArray form = buffer.data();
    // Checked on the raw bytes, before parsing.
    QVERIFY(!form.contains("secret value"));

    QXmlStreamReader reader(form);
    QVERIFY(reader.readNextStartElement());
    QCOMPARE(reader.name().toString(), QStringLiteral("ui"));
    // The root is ui with version 4.0.
    QCOMPARE(reader.attributes().value(QLatin1String("version")).toString(), QStringLiteral("4.0"));
    FormWidget top;
    int topWidgets = 0;
    // Keeps the last top-level widget and counts them; exactly one is expected.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("widget")) {
            top = readFormWidget(reader);
            ++topWidgets;
        } else {
            reader.skipCurrentElement();
        }
    }
    // An error after the loop means the form is not well-formed XML.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(topWidgets, 1);
    QCOMPARE(top.className, QStringLiteral("WendleMainWindow"));

    // geometry is left out of the comparison; every other top-level property must appear in this
    // order.
    QStringList identity = top.propertyNames();
    identity.removeAll(QStringLiteral("geometry"));
    QCOMPARE(identity, QStringList({"nodeUUID", "nodeName", "nodeIconFileName", "nodeDescription", "nodeVersion",
                                    "applicationName", "applicationType", "applicationFilename", "fixedParameter",
                                    "subCommand", "returnValues"}));
    QCOMPARE(top.property("nodeUUID")->values, QStringList{"{42}"});
    QCOMPARE(top.property("nodeVersion")->type, QStringLiteral("uInt"));
    QCOMPARE(top.property("nodeVersion")->values, QStringList{"3"});
    // Type "plugin" is written as ExternalPlugin.
    QCOMPARE(top.property("applicationType")->values, QStringList{"WendleMainWindow::ExternalPlugin"});
    // Each return condition is one stringlist entry NAME:condition, with the colon inside the
    // condition kept.
    QCOMPARE(top.property("returnValues")->values, QStringList({"TRUE:$RETURN==0", "URL:\"$U\"==\"a:b\""}));

    const QList<const FormWidget*> fields = fieldWidgets(top);
    QStringList classes, names;
    for (const FormWidget* field : fields) {
        classes << field->className;
        names << field->name;
    }
    // Five top-level fields: the radio box sits inside the group box, and the Container item is
    // written as a WendleLineEdit.
    QCOMPARE(classes, QStringList({"WendleLineEdit", "WendleCombobox", "WendleFileBrowser", "WendleRadioGroupBox",
                                   "WendleLineEdit"}));
    // The item with no name is given the generated name parameter6.
    QCOMPARE(names, QStringList({"output", "mode", "folder", "choice", "parameter6"}));

    const FormWidget& lineEdit = *fields[0];
    QStringList lineEditProperties = lineEdit.propertyNames();
    lineEditProperties.removeAll(QStringLiteral("geometry"));
    QCOMPARE(lineEditProperties, QStringList({"parameterComment", "parameterType", "relatedCommandSwitch",
                                              "commandParameterOrder", "quoteThisParameter", "requiredParameter",
                                              "isPasswordBox"}));
    QCOMPARE(lineEdit.property("parameterComment")->values, QStringList{"Output file"});
    QCOMPARE(lineEdit.property("parameterType")->values, QStringList{"WendleLineEdit::PrefixParameter"});
    QCOMPARE(lineEdit.property("relatedCommandSwitch")->values, QStringList{"-o"});
    QCOMPARE(lineEdit.property("commandParameterOrder")->values, QStringList{"3"});
    // SeparatorQuoteWithSpace is written as this quote enum value.
    QCOMPARE(lineEdit.property("quoteThisParameter")->values,
             QStringList{"WendleLineEdit::QuoteParameter_Add_Space_Between_Switch_And_Parameter"});
    QCOMPARE(lineEdit.property("requiredParameter")->values, QStringList{"true"});

    // Splitting on ";" keeps the empty middle entry as an empty string.
    QCOMPARE(fields[1]->property("comboBoxitemList")->values, QStringList({"Debug", "", "Release"}));
    QCOMPARE(fields[1]->property("parameterList")->values, QStringList({"d", "", "r"}));

    const QStringList browserProperties = fields[2]->propertyNames();
    // browseDirOrFile is written before fileTypeFilter.
    QVERIFY(browserProperties.indexOf("browseDirOrFile") < browserProperties.indexOf("fileTypeFilter"));
    // browsedir "TRUE" gives DirBrowser.
    QCOMPARE(fields[2]->property("browseDirOrFile")->values, QStringList{"WendleFileBrowser::DirBrowser"});
    QCOMPARE(fields[2]->property("parameterType")->values, QStringList{"WendleFileBrowser::Property"});

    const FormWidget& groupBox = *fields[3];
    QCOMPARE(groupBox.property("parameterType")->values, QStringList{"WendleRadioGroupBox::Container"});
    QCOMPARE(groupBox.property("title")->values, QStringList{"Choice"});
    const QList<const FormWidget*> inner = fieldWidgets(groupBox);
    QCOMPARE(inner.size(), 1);
    QCOMPARE(inner[0]->className, QStringLiteral("WendleRadiobox"));
    // ParameterEnabled "FALSE" becomes enabled false, and the display becomes the box's text.
    QCOMPARE(inner[0]->property("enabled")->values, QStringList{"false"});
    QCOMPARE(inner[0]->property("text")->values, QStringList{"Fast"});
    // The radio box gets no quoteThisParameter property.
    QVERIFY(!inner[0]->property("quoteThisParameter"));

    // The EnvironmentItem type's enum name is compared exactly as the form writer emits it.
    QCOMPARE(fields[4]->property("parameterType")->values, QStringList{"WendleLineEdit::EnvionrentmentParameter"});
}

// change names the edit made to the clone in the slot; line is one line that the diff text must
// contain.
void TestPluginConfig::compareReportsDifferences_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<QString>("line");

    QTest::newRow("nothing") << "nothing" << true << "";
    // Values, display name, comment, retries, fail condition and variables are node settings that
    // compare does not report.
    QTest::newRow("node settings and values are no difference") << "node" << true << "";
    QTest::newRow("version") << "version" << false << "Version: \"1\" vs \"2\"";
    QTest::newRow("executor") << "executor" << false << "Executor: \"tool.exe\" vs \"other.exe\"";
    QTest::newRow("item dropped") << "dropItem" << false << "Parameter \"level\": only in this configuration";
    QTest::newRow("item added") << "addItem" << false << "Parameter \"extra\": only in the other configuration";
    QTest::newRow("attribute") << "attribute" << false
                               << "Parameter \"output\" attribute \"display\": \"Output\" vs \"Target\"";
    QTest::newRow("attribute set on one side") << "newAttribute" << false
                                               << "Parameter \"level\" attribute \"required\": (not set) vs \"TRUE\"";
    // The type is reported by number: 2 on one side, 1 on the other.
    QTest::newRow("type") << "type" << false << "Parameter \"level\" type: 2 vs 1";
    QTest::newRow("kind") << "kind" << false << "Parameter \"level\" kind: \"LineEdit\" vs \"CheckBox\"";
    QTest::newRow("return condition") << "condition" << false
                                      << "Return value \"TRUE\": \"$RETURN==0\" vs \"$RETURN<=0\"";
    // The order line lists the names on each side.
    QTest::newRow("order") << "order" << false << "Parameter order: output, level vs level, output";
}

void TestPluginConfig::compareReportsDifferences()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    QFETCH(QString, line);

    // Builds a configuration with items output and level; secondKind sets level's kind, and
    // swapped reverses their add order.
    const auto makeTool = [](const char* secondKind, bool swapped) {
        XPtr<PluginConfig> config(new PluginConfig);
        config->setName("tool");
        config->setVersion("1");
        config->setExecutor("tool.exe");
        config->addCondition("TRUE", "$RETURN==0");
        XPtr<IConfigItem> output = makeItem("LineEdit", "output");
        output->setAttribute("display", "Output");
        XPtr<IConfigItem> level = makeItem(secondKind, "level");
        config->addParaConfigItem(swapped ? level : output);
        config->addParaConfigItem(swapped ? output : level);
        return config;
    };
    const XPtr<PluginConfig> mine = makeTool("LineEdit", false);
    XPtr<PluginConfig> other = mine->clone();
    if (change == "node") {
        other->getParaConfigItems()[0]->setValue("a value");
        other->setDisplayName("My tool");
        other->setComment("note");
        other->setRetryTimes(3);
        other->getReturnValues()->setFailCondition("$RETURN!=0");
        other->getPluginVar()->setValue("RETURN", "1");
    } else if (change == "version") {
        other->setVersion("2");
    } else if (change == "executor") {
        other->setExecutor("other.exe");
    } else if (change == "dropItem") {
        // other is rebuilt holding only output, so level shows as only in mine.
        other = mine->clone();
        const XPtr<IConfigItem> kept = other->findParaConfigItem("output");
        other->clearParaConfigItems();
        other->addParaConfigItem(kept);
    } else if (change == "addItem") {
        other->addParaConfigItem(makeItem("CheckBox", "extra"));
    } else if (change == "attribute") {
        other->findParaConfigItem("output")->setAttribute("display", "Target");
    } else if (change == "newAttribute") {
        other->findParaConfigItem("level")->setAttribute("required", "TRUE");
    } else if (change == "type") {
        other->findParaConfigItem("level")->setType(IConfigItem::PrefixItem);
    } else if (change == "kind") {
        other = makeTool("CheckBox", false);
    } else if (change == "condition") {
        other->clearConditions();
        other->addCondition("TRUE", "$RETURN<=0");
    } else if (change == "order") {
        other = makeTool("LineEdit", true);
    }

    // diff starts non-empty to check that compare clears it when the two are equal.
    std::string diff = "stale text";
    QCOMPARE(mine->compare(other, diff), equal);
    if (equal)
        QCOMPARE(diff, std::string());
    else
        QVERIFY2(QString::fromStdString(diff).split('\n').contains(line), diff.c_str());

    // A null other is never equal and still gives a message.
    QVERIFY(!mine->compare(XPtr<PluginConfig>(), diff));
    QVERIFY(!diff.empty());
}

// The form loader binds fresh items to the form's fields, then lets the
// node's configuration take them over: the fields must show the node's
// values, and what a field saves must land in the node's configuration.
void TestPluginConfig::copyPropertyFromBindsFormItems()
{
    PluginConfig node;
    node.setName("tool");
    node.setDisplayName("My tool");
    node.addCondition("TRUE", "$RETURN==0");
    XPtr<IConfigItem> oldOutput = makeItem("LineEdit", "output", IConfigItem::NormalItem, "out.txt");
    oldOutput->setAttribute("display", "Old caption");
    node.addParaConfigItem(oldOutput);
    node.addParaConfigItem(makeItem("CheckBox", "verbose", IConfigItem::NormalItem, "TRUE"));
    node.addParaConfigItem(makeItem("LineEdit", "retired", IConfigItem::NormalItem, "keep me"));

    WidgetOwnedConfig form;
    form.setName("tool (form)");
    form.setPluginConfigFile("/plugins/tool.xml");
    XPtr<IConfigItem> verbose = makeItem("CheckBox", "verbose");
    verbose->setAttribute("relatedParameter", "-v");
    XPtr<IConfigItem> output = makeItem("LineEdit", "output");
    output->setAttribute("display", "Output file");
    output->setAttribute("relatedParameter", "-o");
    output->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
    XPtr<IConfigItem> added = makeItem("LineEdit", "added");
    form.addParaConfigItem(verbose);
    form.addParaConfigItem(output);
    form.addParaConfigItem(added);

    // The node takes over the form's items, matched by name.
    node.copyPropertyFrom(&form);

    // The form's items (bound to its fields) now hold the node's values.
    QCOMPARE(verbose->getValue(), std::string("TRUE"));
    QCOMPARE(output->getValue(), std::string("out.txt"));
    // added is new to the form, so it gets no value.
    QCOMPARE(added->getValue(), std::string());
    // The node holds those very items, in the form's order, with the form's settings,
    // and keeps what the form does not know.
    const auto& items = node.getParaConfigItems();
    QCOMPARE(items.size(), size_t(4));
    QVERIFY(items[0] == verbose);
    QVERIFY(items[1] == output);
    QVERIFY(items[2] == added);
    QCOMPARE(items[3]->getAttribute("name"), std::string("retired"));
    QCOMPARE(items[3]->getValue(), std::string("keep me"));
    QCOMPARE(node.findParaConfigItem("output")->getAttribute("display"), std::string("Output file"));
    // The root holds the same four items.
    QCOMPARE(node.getParaConfigItem()->getAllChild().size(), size_t(4));

    // A field saving its value writes into the node's configuration.
    output->setValue("other.txt");
    // verbose "TRUE" gives "-v" alone; output with SeparatorSpace gives "-o" and "other.txt"
    // apart; retired has no switch, so "keep me" stands alone.
    QCOMPARE(node.getParameter(IConfigItem::NormalItem), std::string("###-v###-o###other.txt###keep me"));

    // The node's own settings stay; an empty form file is filled in.
    QCOMPARE(node.getName(), std::string("tool"));
    QCOMPARE(node.getDisplayName(), std::string("My tool"));
    QCOMPARE(node.getReturnValues()->count(), 1);
    // The node had no form file, so it takes the form's.
    QCOMPARE(node.getPluginConfigFile(), std::string("/plugins/tool.xml"));
    node.setPluginConfigFile("/own/form.xml");
    node.copyPropertyFrom(&form);
    // A node that has its own form file keeps it.
    QCOMPARE(node.getPluginConfigFile(), std::string("/own/form.xml"));

    // The form is never taken by a handle.
    node.copyPropertyFrom(nullptr);
    // The form still has count 0, and Free was never called.
    QCOMPARE(form.count(), 0);
    QCOMPARE(form.freed, 0);
}

// Merging a node with the toolbox's newer plugin: the plugin's definition
// comes over, the node keeps its own settings and the values of parameters
// that still exist.
void TestPluginConfig::setMergesToolboxDefinition()
{
    PluginConfig node;
    node.setName("tool");
    node.setVersion("1");
    node.setDisplayName("My tool");
    node.setComment("mine");
    node.setRetryTimes(2);
    node.setPluginConfigFile("/elsewhere/tool.xml");
    node.addCondition("OLD", "$RETURN==9");
    node.getReturnValues()->setFailCondition("$RETURN!=0");
    node.getPluginVar()->setValue("RETURN", "0");
    node.addParaConfigItem(makeItem("LineEdit", "output", IConfigItem::NormalItem, "out.txt"));
    node.addParaConfigItem(makeItem("LineEdit", "mode", IConfigItem::NormalItem, "fast"));
    node.addParaConfigItem(makeItem("LineEdit", "gone", IConfigItem::NormalItem, "x"));
    // A handle to the node's return values; after set, the node must still use this same object,
    // with new content.
    const XPtr<ReturnValue> heldReturnValues = node.getReturnValues();

    PluginConfig toolbox;
    toolbox.setName("tool");
    toolbox.setVersion("2");
    toolbox.setExecutor("tool2.exe");
    toolbox.setPluginConfigFile("/plugins/tool.xml");
    toolbox.addCondition("TRUE", "$RETURN==0");
    XPtr<IConfigItem> output = makeItem("LineEdit", "output");
    output->setAttribute("display", "Output");
    toolbox.addParaConfigItem(output);
    toolbox.addParaConfigItem(makeItem("CheckBox", "mode")); // now another kind
    toolbox.addParaConfigItem(makeItem("LineEdit", "new"));

    node.set(toolbox);

    // The toolbox's version, executor and form file come over.
    QCOMPARE(node.getVersion(), std::string("2"));
    QCOMPARE(node.getExecutor(), std::string("tool2.exe"));
    QCOMPARE(node.getPluginConfigFile(), std::string("/plugins/tool.xml"));
    // The node's display name, comment, retries and variables stay.
    QCOMPARE(node.getDisplayName(), std::string("My tool"));
    QCOMPARE(node.getComment(), std::string("mine"));
    QCOMPARE(node.getRetryTimes(), 2u);
    QCOMPARE(node.getPluginVar()->getValue("RETURN"), std::string("0"));
    // Same object as before; the conditions are now the toolbox's single TRUE, and the fail
    // condition is still the node's.
    QVERIFY(node.getReturnValues() == heldReturnValues);
    QCOMPARE(node.getReturnValues()->count(), 1);
    QCOMPARE(node.getReturnValues()->getEntry(0), std::string("TRUE:$RETURN==0"));
    QCOMPARE(node.getReturnValues()->getFailCondition(), std::string("$RETURN!=0"));

    QStringList names;
    for (const XPtr<IConfigItem>& item : node.getParaConfigItems())
        names << QString::fromStdString(item->getAttribute("name"));
    // The toolbox's items in its order; gone, which the toolbox lacks, is dropped.
    QCOMPARE(names, QStringList({"output", "mode", "new"}));
    // output keeps its kind, so it keeps the node's value and takes the toolbox's display.
    QCOMPARE(node.findParaConfigItem("output")->getValue(), std::string("out.txt"));
    QCOMPARE(node.findParaConfigItem("output")->getAttribute("display"), std::string("Output"));
    QCOMPARE(node.findParaConfigItem("mode")->getValue(), std::string()); // kind changed: value dropped
    // The node's items are its own copies.
    QVERIFY(node.findParaConfigItem("output") != output);
    std::string diff;
    // compare reports no difference after the merge, since the node settings it keeps are ones
    // compare ignores.
    QVERIFY2(node.compare(toolbox, diff), diff.c_str());
}

TOLVANE_TEST_MAIN(TestPluginConfig)
#include "tst_pluginconfig.moc"
