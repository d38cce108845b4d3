/*
 * Checks that a plugin configuration survives being written as a form and loaded back. Builder
 * functions each make a PluginConfig covering one concern: field kinds, separators, list entries,
 * nesting, disabled items, non-ASCII text, conditions and plugin types. A shared data table hands
 * both tests function pointers, so each row builds a fresh configuration. Each configuration's
 * uiFileDocument is written to a scratch file and reloaded with UILoader::loadUI. roundTrip
 * demands full equality and an identical re-written form, while fieldsAddOnlyWhatTheySave strips
 * the attributes a save writes and checks that compare reports exactly those. A ModalDialogDriver
 * made in init lets cleanup fail any test during which a dialog appeared.
 */
#include "UILoader.h"

#include "IConfigItem.h"
#include "PluginConfig.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <initializer_list>
#include <utility>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

using Attributes = std::initializer_list<std::pair<const char*, const char*>>;

// The attributes a field's save writes, which a configuration that never
// went through a form lacks.
const char* const SavedAttributes[] = {"name", "ParameterEnabled", "checkable"};

// True for every kind except the three check and radio kinds, including kind names not listed
// here; field() gives only those kinds a separator and a required flag.
bool hasRequiredFlag(const std::string& kind)
{
    return kind != "CheckBox" && kind != "RadioBox" && kind != "RadioGroupBox";
}

// An item as a form gives it back: every attribute its field's properties
// write, with the defaults of a fresh field, then the case's own.
XPtr<IConfigItem> field(const char* kind, const char* name, int type, Attributes attributes = {})
{
    // The item's concrete class comes from the kind name, so the kind string must be one
    // IConfigItem::create knows.
    XPtr<IConfigItem> item = IConfigItem::create(kind);
    item->setType(type);
    item->setAttribute("name", name);
    item->setAttribute("ParameterEnabled", "TRUE");
    item->setAttribute("display", std::string("Caption of ") + name);
    item->setAttribute("relatedParameter", std::string("--") + name);
    item->setAttribute("ParameterOrder", "0");
    // Copied into a std::string so the kind tests below compare text rather than the addresses of
    // const char pointers.
    const std::string kindName = kind;
    if (hasRequiredFlag(kindName)) {
        item->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
        item->setAttribute("required", "FALSE");
    }
    if (kindName == "RadioGroupBox")
        item->setAttribute("checkable", "FALSE");
    if (kindName == "LineEdit")
        item->setAttribute("isPasswordBox", "FALSE");
    if (kindName == "FileBrowser") {
        item->setAttribute("browsedir", "FALSE");
        item->setAttribute("filter", "*.*");
    }
    // The case's attributes are set last, so for a key such as isPasswordBox on "password" the
    // case's TRUE is set after the default FALSE.
    for (const auto& [key, value] : attributes)
        item->setAttribute(key, value);
    return item;
}

// Builds a plugin with every top-level property and two return conditions filled in; type is a
// parameter so the library and built-in cases can vary it.
XPtr<PluginConfig> plugin(const char* type = "command")
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setUUID("{6f1c2a0e-52d4-4f7b-9d53-0c2e8a61b7aa}");
    config->setName("probe_run");
    config->setPluginIcon("probe_run.png");
    config->setDescription("Runs the probe");
    config->setVersion("3");
    config->setAppName("probe");
    config->setType(type);
    config->setExecutor("probe.exe");
    config->setFixedParas("--quiet");
    config->setSubExecutor("run");
    config->addCondition("TRUE", "$RETURN==0");
    config->addCondition("FALSE", "$RETURN!=0");
    return config;
}

// Ten fields of different kinds spread over the Prefix, Normal, Container, Environment and
// Property item types, with non-default lists, order, password and filter values.
XPtr<PluginConfig> everyKindAndType()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("CheckBox", "verbose", IConfigItem::PrefixItem));
    config->addParaConfigItem(field("RadioBox", "fast", IConfigItem::NormalItem));
    config->addParaConfigItem(field("RadioGroupBox", "mode", IConfigItem::ContainerItem, {{"checkable", "TRUE"}}));
    config->addParaConfigItem(field("ComboBox", "level", IConfigItem::EnvironmentItem,
                                    {{"availableValue", "Low;High"}, {"InternalValue", "1;9"}}));
    config->addParaConfigItem(field("ListBox", "targets", IConfigItem::PropertyItem,
                                    {{"availableValue", "all;clean"}, {"InternalValue", "all;clean"}}));
    config->addParaConfigItem(field("InputBox", "notes", IConfigItem::NormalItem, {{"ParameterOrder", "4"}}));
    config->addParaConfigItem(field("LineEdit", "password", IConfigItem::PrefixItem,
                                    {{"isPasswordBox", "TRUE"}, {"required", "TRUE"}}));
    config->addParaConfigItem(field("FileBrowser", "source", IConfigItem::NormalItem, {{"filter", "*.cpp;;*.h"}}));
    config->addParaConfigItem(field("VarListView", "variables", IConfigItem::PropertyItem));
    config->addParaConfigItem(field("VarViewBox", "variable", IConfigItem::EnvironmentItem));
    return config;
}

// One field per separator constant, with orders 1, 2, 3 and -2, so a negative order and each
// separator must survive the form.
XPtr<PluginConfig> everySeparator()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("LineEdit", "quoted", IConfigItem::NormalItem,
                                    {{"ParaSeperator", PluginConfig::SeparatorQuoteNoSpace}, {"ParameterOrder", "1"}}));
    config->addParaConfigItem(field("LineEdit", "spacedQuoted", IConfigItem::NormalItem,
                                    {{"ParaSeperator", PluginConfig::SeparatorQuoteWithSpace}, {"ParameterOrder", "2"},
                                     {"required", "TRUE"}}));
    config->addParaConfigItem(field("ComboBox", "spaced", IConfigItem::NormalItem,
                                    {{"ParaSeperator", PluginConfig::SeparatorSpace}, {"ParameterOrder", "3"}}));
    config->addParaConfigItem(field("FileBrowser", "joined", IConfigItem::NormalItem,
                                    {{"ParaSeperator", PluginConfig::SeparatorNone}, {"ParameterOrder", "-2"}}));
    return config;
}

// Lists holding an empty middle entry, and internal values with empty first and last entries, so
// splitting on ";" must keep empty parts.
XPtr<PluginConfig> listWithEmptyMiddleEntry()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("ComboBox", "choice", IConfigItem::NormalItem,
                                    {{"availableValue", "first;;third"}, {"InternalValue", "1;;3"}}));
    config->addParaConfigItem(field("ListBox", "entries", IConfigItem::NormalItem,
                                    {{"availableValue", "a;;c"}, {"InternalValue", ";b;"}}));
    return config;
}

// A directory browser keeps its filter text, both a multi-pattern one and an empty one.
XPtr<PluginConfig> directoryBrowserWithFilter()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("FileBrowser", "folder", IConfigItem::NormalItem,
                                    {{"browsedir", "TRUE"}, {"filter", "*.txt;;*.log"}}));
    config->addParaConfigItem(field("FileBrowser", "plainFolder", IConfigItem::NormalItem,
                                    {{"browsedir", "TRUE"}, {"filter", ""}}));
    return config;
}

// Two fields saved with ParameterEnabled FALSE next to an enabled one.
XPtr<PluginConfig> disabledItems()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("LineEdit", "off", IConfigItem::NormalItem, {{"ParameterEnabled", "FALSE"}}));
    config->addParaConfigItem(field("CheckBox", "offToo", IConfigItem::NormalItem, {{"ParameterEnabled", "FALSE"}}));
    config->addParaConfigItem(field("LineEdit", "on", IConfigItem::NormalItem));
    return config;
}

XPtr<PluginConfig> nestedFields()
{
    XPtr<PluginConfig> config = plugin();
    config->addParaConfigItem(field("LineEdit", "before", IConfigItem::NormalItem));
    // The group is kept so later fields can pass it as their parent, and it is added before its
    // children.
    const XPtr<IConfigItem> group = field("RadioGroupBox", "choice", IConfigItem::ContainerItem);
    config->addParaConfigItem(group);
    config->addParaConfigItem(field("RadioBox", "one", IConfigItem::NormalItem), group);
    config->addParaConfigItem(field("RadioBox", "two", IConfigItem::NormalItem), group);
    // A checkable group inside another group, holding a CheckBox, gives two levels of nesting;
    // "before" and "after" test that top-level order around the group is kept.
    const XPtr<IConfigItem> inner = field("RadioGroupBox", "inner", IConfigItem::ContainerItem, {{"checkable", "TRUE"}});
    config->addParaConfigItem(inner, group);
    config->addParaConfigItem(field("CheckBox", "deep", IConfigItem::PrefixItem), inner);
    config->addParaConfigItem(field("LineEdit", "after", IConfigItem::NormalItem));
    return config;
}

// Names, texts and parameters with non-ASCII letters, plus XML-special characters such as & < > in
// the description.
XPtr<PluginConfig> nonAsciiTexts()
{
    XPtr<PluginConfig> config = plugin();
    config->setName("übersetzen_日本");
    config->setAppName("Übersetzer");
    config->setDescription("Größe: äöü ß – 日本語 «quoted» & <tagged>");
    config->setExecutor("übersetzer");
    config->setFixedParas("--zeichen=ä");
    config->addParaConfigItem(field("LineEdit", "größe", IConfigItem::NormalItem,
                                    {{"display", "Größe des Puffers"}, {"relatedParameter", "--grösse="}}));
    config->addParaConfigItem(field("ComboBox", "wahl", IConfigItem::NormalItem,
                                    {{"availableValue", "ä;ö;日"}, {"InternalValue", "a;o;ri"}}));
    config->addParaConfigItem(field("CheckBox", "schalter", IConfigItem::PrefixItem, {{"display", "Schalter – ein"}}));
    return config;
}

XPtr<PluginConfig> conditionWithColon()
{
    XPtr<PluginConfig> config = plugin();
    // The default conditions are cleared so this case has exactly three, whose expressions contain
    // colons, one inside a URL with a port.
    config->clearConditions();
    config->addCondition("TRUE", "$RETURN==0");
    config->addCondition("LABEL", "$OUT==\"a:b\"");
    config->addCondition("URL", "$URL==\"http://host:80/x\"");
    return config;
}

// Type "plugin" with empty sub-executor and fixed parameters, so empty values must round-trip.
XPtr<PluginConfig> pluginLibrary()
{
    XPtr<PluginConfig> config = plugin("plugin");
    config->setSubExecutor("");
    config->setFixedParas("");
    config->addParaConfigItem(field("LineEdit", "input", IConfigItem::NormalItem));
    return config;
}

// Type "buildin" with no conditions at all.
XPtr<PluginConfig> builtinWithoutReturnValues()
{
    XPtr<PluginConfig> config = plugin("buildin");
    config->clearConditions();
    config->addParaConfigItem(field("VarViewBox", "target", IConfigItem::NormalItem, {{"required", "TRUE"}}));
    return config;
}

using ConfigMaker = XPtr<PluginConfig> (*)();

// One column of builder pointers; building per row lets fieldsAddOnlyWhatTheySave change its copy
// without affecting other runs.
void addConfigurations()
{
    QTest::addColumn<ConfigMaker>("make");
    QTest::newRow("every kind and type") << &everyKindAndType;
    QTest::newRow("every separator") << &everySeparator;
    QTest::newRow("list with an empty middle entry") << &listWithEmptyMiddleEntry;
    QTest::newRow("directory browser with a filter") << &directoryBrowserWithFilter;
    QTest::newRow("disabled items") << &disabledItems;
    QTest::newRow("nested fields") << &nestedFields;
    QTest::newRow("non-ASCII texts") << &nonAsciiTexts;
    QTest::newRow("condition with a colon") << &conditionWithColon;
    QTest::newRow("plug-in library") << &pluginLibrary;
    QTest::newRow("built-in without return values") << &builtinWithoutReturnValues;
}


// Returns the empty string if the file cannot be opened or written, which roundTrip's isEmpty
// check turns into a failure.
QString writeForm(const PluginConfig& config)
{
    const QString path = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("forms"))
        + QStringLiteral("/probe.xml");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(config.uiFileDocument()) < 0)
        return QString();
    return path;
}

// Rebuilds each item's attribute list without the SavedAttributes keys, keeping the remaining
// attributes in their order, then replaces the item's list.
void dropSavedAttributes(PluginConfig& config)
{
    for (const XPtr<IConfigItem>& item : config.getParaConfigItems()) {
        IConfigItem::AttributeList kept;
        for (const auto& attribute : item->attributes()) {
            if (std::find(std::begin(SavedAttributes), std::end(SavedAttributes), attribute.first)
                == std::end(SavedAttributes))
                kept.push_back(attribute);
        }
        item->setAttributes(kept);
    }
}

QString text(const std::string& utf8)
{
    // The explicit length converts the whole UTF-8 buffer, multi-byte characters included.
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The first line where two documents differ, or the empty text.
QString firstDifference(const QByteArray& actual, const QByteArray& expected)
{
    const QStringList a = QString::fromUtf8(actual).split(QLatin1Char('\n'));
    const QStringList b = QString::fromUtf8(expected).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QString left = a.value(i, QStringLiteral("(end)"));
        const QString right = b.value(i, QStringLiteral("(end)"));
        if (left != right)
            return QStringLiteral("line %1: %2 vs %3").arg(i + 1).arg(left.trimmed(), right.trimmed());
    }
    return QString();
}

} // namespace

// Lets QTest data columns hold the function-pointer type.
Q_DECLARE_METATYPE(ConfigMaker)

class FormRoundTripTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip_data();
    void roundTrip();
    void fieldsAddOnlyWhatTheySave_data();
    void fieldsAddOnlyWhatTheySave();

private:
    // Created fresh in init and checked and destroyed in cleanup, so dialogs are counted per test
    // function and row.
    std::unique_ptr<ModalDialogDriver> m_driver;
};

void FormRoundTripTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
}

// Registering a form never asks anything.
void FormRoundTripTest::cleanup()
{
    // Any dialog recorded during the test fails it here, with its titles in the comparison
    // message.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    m_driver.reset();
}

void FormRoundTripTest::roundTrip_data()
{
    addConfigurations();
}

// A configuration written as a form and read back is the same plugin, and
// writes the same form again (order, nesting and every property text).
void FormRoundTripTest::roundTrip()
{
    QFETCH(ConfigMaker, make);
    const XPtr<PluginConfig> original = make();
    const QString file = writeForm(*original);
    QVERIFY(!file.isEmpty());

    // loadUI returns a null pointer on failure, which the QVERIFY below catches before loaded is
    // used.
    const XPtr<PluginConfig> loaded = UILoader::getInstance()->loadUI(file);
    QVERIFY(loaded);
    std::string diff;
    // compare fills diff with a description of the differences, shown as the failure message.
    QVERIFY2(original->compare(loaded, diff), diff.c_str());
    // Both documents are written afresh; comparing them line by line catches order, nesting or
    // text changes that compare might not report.
    const QString difference = firstDifference(loaded->uiFileDocument(), original->uiFileDocument());
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // The loaded plugin must record the file it came from as its configuration file.
    QCOMPARE(text(loaded->getPluginConfigFile()), file);
}

void FormRoundTripTest::fieldsAddOnlyWhatTheySave_data()
{
    addConfigurations();
}

// A configuration that never went through a form differs from what its form
// gives back only in the attributes the fields' saves write.
void FormRoundTripTest::fieldsAddOnlyWhatTheySave()
{
    QFETCH(ConfigMaker, make);
    const XPtr<PluginConfig> original = make();
    dropSavedAttributes(*original);
    const XPtr<PluginConfig> loaded = UILoader::getInstance()->loadUI(writeForm(*original));
    QVERIFY(loaded);

    std::string diff;
    // The result is ignored because differences are expected here; only the lines written into
    // diff are checked.
    original->compare(loaded, diff);
    // Each difference must be a parameter attribute among the three saved ones, unset on the
    // original and set to a non-empty quoted value on the loaded side.
    const QRegularExpression savedOnly(
        QStringLiteral("^Parameter \"[^\"]+\" attribute \"(name|ParameterEnabled|checkable)\": \\(not set\\) vs \"[^\"]+\"$"));
    // Empty parts are skipped so a trailing newline does not count as a line.
    QStringList lines = text(diff).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : std::as_const(lines))
        QVERIFY2(savedOnly.match(line).hasMatch(), qPrintable(line));

    // Every field saved its name and enabled state, a group box its check box.
    int expected = 0;
    // For everyKindAndType, nine fields give 2 lines each and the one RadioGroupBox gives 3, so 21
    // lines are expected; with the pattern check, any field that failed to write a saved attribute
    // makes the count fall short.
    for (const XPtr<IConfigItem>& item : original->getParaConfigItems())
        expected += std::string(item->kindName()) == "RadioGroupBox" ? 3 : 2;
    QCOMPARE(lines.size(), expected);
}

TOLVANE_TEST_MAIN(FormRoundTripTest)
#include "tst_formroundtrip.moc"
