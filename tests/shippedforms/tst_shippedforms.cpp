// The plugin forms the build puts into the application directory's plugins/
// folder: each is a form of the toolbox with its icon and help page beside
// it, the built-in forms name exactly the registered built-ins and deliver
// their values the way each built-in reads them, and a build made of nodes
// from the forms runs.

#include "RunnerFixtures.h"
#include "RunnerHarness.h"

#include "AppPaths.h"
#include "BuildInFuncFactory.h"
#include "BuiltinCommon.h"
#include "BuiltinLibrary.h"
#include "TestMain.h"
#include "UILoader.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QUuid>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

using namespace Fixtures;

namespace {

// The two folders below plugins/ that shippedForms walks, each with its subfolders; a form outside
// them is never read or checked by any test here.
const QStringList ShippedFolders = {QStringLiteral("Built-in Functions"), QStringLiteral("General")};
// The group folders a built-in form may sit in directly below "Built-in Functions";
// builtinFormsAreTheRegisteredBuiltins also requires exactly one such level, as in "Built-in
// Functions/Strings/Trim.xml", which has two slashes.
const QStringList BuiltinGroups = {QStringLiteral("Control and Variables"), QStringLiteral("Files"),
                                   QStringLiteral("Strings"), QStringLiteral("Interactive")};
// everyFormIsAPluginForm compares the top widget's properties from nodeUUID to the end of the
// document with this list, so these must be the form's last properties, in this order, with
// nothing after them.
const QStringList IdentityProperties = {
    "nodeUUID", "nodeName", "nodeIconFileName", "nodeDescription", "nodeVersion", "applicationName",
    "applicationType", "applicationFilename", "fixedParameter", "subCommand", "returnValues"};

// The classes of a form's parameter fields.
const QStringList FieldClasses = {
    "WendleCheckbox", "WendleRadiobox", "WendleRadioGroupBox", "WendleCombobox", "WendleListbox",
    "WendleInputbox", "WendleLineEdit", "WendleFileBrowser", "WendleVarListView", "WendleVarViewBox"};

// Checkboxes and radio fields pass only their switch, so they carry no quoting flag or required
// flag; every other class, including one missing from FieldClasses, counts as having a separator.
bool hasSeparator(const QString& fieldClass)
{
    return fieldClass != QLatin1String("WendleCheckbox") && fieldClass != QLatin1String("WendleRadiobox")
        && fieldClass != QLatin1String("WendleRadioGroupBox");
}

// One parameter field: its class and object name from the widget element's attributes, and its
// properties by name, each as a list that holds one entry for a plain value or many for a string
// list.
struct FormField
{
    QString className;
    QString name;
    QMap<QString, QStringList> properties;

    // First entry of the property, or an empty string when the key is absent or its list is empty.
    QString property(const QString& key) const { return properties.value(key).value(0); }
};

// A form file as the designer format has it: the top widget's class and
// properties (in document order) and every field widget below it.
struct FormFile
{
    QString path;
    QString topClass;
    // Keys of the top widget's properties only, in document order; a repeated key appears twice
    // here while properties keeps the later value, since QMap::insert replaces.
    QStringList propertyOrder;
    QMap<QString, QStringList> properties;
    QList<FormField> fields;
    // Set from a failed open or an XML parse error; empty when the whole file was read, though a
    // form may still lack the ui root and then has an empty topClass.
    QString error;

    QString property(const QString& key) const { return properties.value(key).value(0); }
    // The nodeName property; everyFormIsAPluginForm requires it to equal the file's base name,
    // which is what shippedForm looks forms up by.
    QString name() const { return property(QStringLiteral("nodeName")); }
};

// The value of the property element the reader stands on: one text, or the
// entries of a string list.
QStringList readPropertyValue(QXmlStreamReader& xml)
{
    // Called with the reader on a property start element; the loop ends at that element's end tag,
    // leaving the reader past it for the caller.
    QStringList value;
    while (xml.readNextStartElement()) {
        // Each child of the string list adds its text, so a list of three strings gives three
        // entries.
        if (xml.name() == QLatin1String("stringlist")) {
            while (xml.readNextStartElement())
                value << xml.readElementText();
        } else if (xml.name() == QLatin1String("rect")) {
            // A geometry rectangle has only nested numbers; skipping it leaves the value empty
            // rather than mixing its numbers in.
            xml.skipCurrentElement();
        } else {
            // Any other value element (string, bool, enum, number) adds its text, so
            // <number>3</number> gives {"3"}.
            value << xml.readElementText();
        }
    }
    return value;
}

// Recursive walk of one widget element, entered on its start tag and returning after its end tag;
// top marks the form's main window, whose properties go to the form rather than to a field.
void readWidget(QXmlStreamReader& xml, FormFile& form, bool top)
{
    FormField field;
    field.className = xml.attributes().value(QLatin1String("class")).toString();
    field.name = xml.attributes().value(QLatin1String("name")).toString();
    if (top)
        form.topClass = field.className;
    // Only nested widgets of a field class become fields; containers and other widgets are walked
    // for their children but keep no properties.
    const bool isField = !top && FieldClasses.contains(field.className);
    if (isField)
        form.fields << field; // placed before its children, as a container's item comes first
    // Taken after the possible append, so for a field it is that field's own position; child
    // fields appended later by the recursion go after it, so properties that follow the children
    // still land on this field. For a non-field the value is unused.
    const qsizetype index = form.fields.size() - 1;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("widget")) {
            readWidget(xml, form, false);
        } else if (xml.name() == QLatin1String("property")) {
            const QString key = xml.attributes().value(QLatin1String("name")).toString();
            const QStringList value = readPropertyValue(xml);
            if (top) {
                form.propertyOrder << key;
                form.properties.insert(key, value);
            } else if (isField) {
                form.fields[index].properties.insert(key, value);
            }
        } else {
            // Any other element is skipped with all its content, children included.
            xml.skipCurrentElement();
        }
    }
}

// Reads one form file into a FormFile; a missing or unreadable file gives only path and error, and
// a root other than ui gives an empty form with no error unless the XML itself is malformed.
FormFile readForm(const QString& path)
{
    FormFile form;
    form.path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        form.error = file.errorString();
        return form;
    }
    QXmlStreamReader xml(&file);
    if (xml.readNextStartElement() && xml.name() == QLatin1String("ui")) {
        while (xml.readNextStartElement()) {
            // Only direct widget children of ui are read as top widgets; a second one would
            // overwrite topClass and add its properties to the same form.
            if (xml.name() == QLatin1String("widget"))
                readWidget(xml, form, true);
            else
                xml.skipCurrentElement();
        }
    }
    // A parse error is recorded even when part of the form was read; the partial contents stay in
    // the result.
    if (xml.hasError())
        form.error = xml.errorString();
    return form;
}

QString pluginsFolder()
{
    // GetApplicationDirectory gives the folder of the running program, so the forms must be
    // installed beside the test binary.
    return QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/plugins");
}

// Every shipped form, as a path below plugins/.
QStringList shippedForms()
{
    QStringList forms;
    for (const QString& folder : ShippedFolders) {
        // Recursive search for *.xml files, so group subfolders such as Built-in Functions/Strings
        // are included.
        QDirIterator files(pluginsFolder() + QLatin1Char('/') + folder, {QStringLiteral("*.xml")}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            forms << QDir(pluginsFolder()).relativeFilePath(files.next());
    }
    // Sorted across both folders so the data rows and the first-match lookup in shippedForm keep a
    // fixed order.
    forms.sort();
    return forms;
}

// Finds a form by base name, the part before ".xml"; the first match in sorted order wins, and
// without a match a default FormFile with an empty path is returned.
FormFile shippedForm(const QString& name)
{
    for (const QString& form : shippedForms()) {
        if (QFileInfo(form).completeBaseName() == name)
            return readForm(pluginsFolder() + QLatin1Char('/') + form);
    }
    return FormFile();
}

// The "ParaSeperator" text of a separator key (the form gives it qualified
// by the field's class).
std::string separatorText(const QString& key)
{
    // The flag is the part after the last "::", so
    // "WendleLineEdit::Only_Space_Between_Switch_And_Parameter" gives SeparatorSpace.
    const QString flag = key.section(QLatin1String("::"), -1);
    if (flag == QLatin1String("QuoteParameter_No_Space_Between_Switch_And_Parameter"))
        return PluginConfig::SeparatorQuoteNoSpace;
    if (flag == QLatin1String("QuoteParameter_Add_Space_Between_Switch_And_Parameter"))
        return PluginConfig::SeparatorQuoteWithSpace;
    if (flag == QLatin1String("Only_Space_Between_Switch_And_Parameter"))
        return PluginConfig::SeparatorSpace;
    // Every other flag, including No_Space_No_Quotation or a missing property, maps to
    // SeparatorNone.
    return PluginConfig::SeparatorNone;
}

std::string boolText(const QString& value)
{
    // Only the exact text "true" gives "TRUE"; a missing property or any other spelling gives
    // "FALSE".
    return value == QLatin1String("true") ? "TRUE" : "FALSE";
}

// The configuration the loader registers for a shipped form.
XPtr<PluginConfig> loadedForm(const QString& name)
{
    // Reads the form a second time only to get its path, then hands that path to the loader.
    return UILoader::getInstance()->loadUI(shippedForm(name).path);
}

// The condition of a form's return value named name.
std::string returnCondition(const XPtr<PluginConfig>& config, const std::string& name)
{
    // Linear search by name; the first match wins, and an absent name gives an empty condition,
    // which the callers then use as a link or fail condition as is.
    const XPtr<ReturnValue> values = config->getReturnValues();
    for (int i = 0; i < values->count(); ++i) {
        if (values->getName(i) == name)
            return values->getCondition(i);
    }
    return std::string();
}

// A node made from a form, with values for its fields by object name.
XPtr<KBaseNode> addFormNode(const XPtr<KFlowDoc>& flow, const XPtr<PluginConfig>& form,
                            const std::map<std::string, std::string>& values)
{
    // addNode and configOf come from the runner fixtures; the values are set on the new node's own
    // configuration, looked up by field object name.
    const XPtr<KBaseNode> node = addNode(flow, form);
    for (const auto& [name, value] : values) {
        const XPtr<IConfigItem> item = configOf(node)->findParaConfigItem(name);
        // A misspelled field name only warns, so the node keeps that field's default value and the
        // test continues; the mistake shows up later in the run's results.
        if (!item)
            qWarning("the form %s has no field %s", form->getName().c_str(), name.c_str());
        else
            item->setValue(value);
    }
    return node;
}

// The options whose values a built-in passes through its quote stripper
// (anything not enclosed in quotes reads as empty there), and those the
// file-editor plug-in unquotes.
const QMap<QString, QStringList> QuotedOptions = {
    {"File Dir Iterator", {"-1", "-2", "-8"}},
    {"Read Ini File", {"-f"}},
    {"Write Ini File", {"-f"}},
    {"Show Messagebox", {"-1", "-2", "-3", "-4", "-5"}},
    {"Select File or Dir", {"-1", "-5", "-7"}},
    {"Variables Input Dialog", {"-1", "-2"}},
    {"Play Sound", {"-1"}},
    {"File Editor", {"-f", "-i", "-o"}}};

// Warnings while a form is loaded.
QStringList builderWarnings;

// Collects warnings, critical and fatal messages raised while a form loads; debug and info
// messages are ignored and do not fail everyLoads.
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        builderWarnings << message;
}

} // namespace

class TestShippedForms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::string error;
        QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
        // An empty list means no form was found below plugins/, and the message names the folder
        // that was searched.
        QVERIFY2(!shippedForms().isEmpty(), qPrintable(pluginsFolder()));
    }

    void everyFormIsAPluginForm_data()
    {
        QTest::addColumn<QString>("form");
        // One row per form, tagged by its path below plugins/.
        for (const QString& form : shippedForms())
            QTest::newRow(qPrintable(form)) << form;
    }

    void everyFormIsAPluginForm()
    {
        QFETCH(QString, form);
        const FormFile file = readForm(pluginsFolder() + QLatin1Char('/') + form);
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QCOMPARE(file.topClass, QString("WendleMainWindow"));
        // The tail from nodeUUID must equal IdentityProperties in full, so a missing, extra or
        // reordered identity property fails here.
        QCOMPARE(file.propertyOrder.mid(file.propertyOrder.indexOf("nodeUUID")), IdentityProperties);

        const QFileInfo info(file.path);
        QCOMPARE(file.name(), info.completeBaseName());
        const QString uuid = file.property("nodeUUID");
        // QUuid::toString writes the braced lowercase form, so the round trip passes only for that
        // exact spelling; an unbraced or uppercase UUID fails, as does an unparsable one.
        QVERIFY2(!QUuid(uuid).isNull() && QUuid(uuid).toString() == uuid, qPrintable(uuid));
        bool isNumber = false;
        // toUInt fails on an empty, negative or non-numeric version.
        file.property("nodeVersion").toUInt(&isNumber);
        QVERIFY(isNumber);
        QVERIFY(QStringList({"WendleMainWindow::ExternalApplication", "WendleMainWindow::ExternalPlugin",
                             "WendleMainWindow::BuildInFunction"})
                    .contains(file.property("applicationType")));
        QVERIFY(!file.property("applicationFilename").isEmpty());
        const QStringList returnValues = file.properties.value("returnValues");
        QVERIFY(!returnValues.isEmpty());
        for (const QString& entry : returnValues) {
            // Each entry must read "name:condition": a colon after at least one character and text
            // after the first colon, so "Done:$RETURN==0" passes while ":x" and "Done:" fail.
            QVERIFY2(entry.indexOf(':') > 0 && !entry.section(':', 1).isEmpty(), qPrintable(entry));
        }

        // Icon and help page lie beside the form.
        const QString icon = file.property("nodeIconFileName");
        // The icon must be a bare file name with no folder part, since it is looked up in the
        // form's own folder.
        QCOMPARE(QFileInfo(icon).fileName(), icon);
        QVERIFY2(!QImage(info.dir().filePath(icon)).isNull(), qPrintable(info.dir().filePath(icon)));
        const QString help = info.dir().filePath(info.completeBaseName() + QStringLiteral(".htm"));
        // The help page shares the form's base name with ".htm" and must contain the node name as
        // HTML text, so a name with & must appear there as &amp;.
        QVERIFY2(RunnerHarness::readText(help).contains(file.name().toHtmlEscaped()), qPrintable(help));

        // The fields: node values are kept by field name, so names are unique.
        QStringList names;
        for (const FormField& field : file.fields) {
            QVERIFY2(!names.contains(field.name), qPrintable(field.name));
            names << field.name;
            // These four properties are required on every field, whatever its class.
            for (const char* key : {"parameterComment", "parameterType", "relatedCommandSwitch", "commandParameterOrder"})
                QVERIFY2(field.properties.contains(key), qPrintable(field.name + ": " + key));
            if (hasSeparator(field.className)) {
                // The quoting flag must be qualified by the field's own class, as in
                // "WendleLineEdit::No_Space_No_Quotation".
                QVERIFY2(field.property("quoteThisParameter").startsWith(field.className + "::"), qPrintable(field.name));
                QVERIFY(field.properties.contains("requiredParameter"));
            } else {
                // A checkbox or radio field passes nothing but its switch, so an empty switch
                // would give the field no effect on the command line.
                QVERIFY2(!field.property("relatedCommandSwitch").isEmpty(), qPrintable(field.name));
            }
        }
    }

    // The loader registers every form: identity and one item per field,
    // each with the attributes the field's properties stand for.
    void everyFormLoads_data()
    {
        // Same rows as everyFormIsAPluginForm, one per shipped form.
        everyFormIsAPluginForm_data();
    }

    void everyFormLoads()
    {
        QFETCH(QString, form);
        const FormFile file = readForm(pluginsFolder() + QLatin1Char('/') + form);
        builderWarnings.clear();
        // The handler is installed only around loadUI and restored before any check, so a failing
        // QVERIFY cannot leave warnings routed into builderWarnings for later tests.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
        const XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(file.path);
        qInstallMessageHandler(previous);
        QVERIFY(config);
        QVERIFY2(builderWarnings.isEmpty(), qPrintable(builderWarnings.join('\n')));

        QCOMPARE(QString::fromStdString(config->getUUID()), file.property("nodeUUID"));
        QCOMPARE(QString::fromStdString(config->getName()), file.name());
        QCOMPARE(QString::fromStdString(config->getPluginIcon()), file.property("nodeIconFileName"));
        QCOMPARE(QString::fromStdString(config->getVersion()), file.property("nodeVersion"));
        QCOMPARE(QString::fromStdString(config->getExecutor()), file.property("applicationFilename"));
        QCOMPARE(QString::fromStdString(config->getFixedParas()), file.property("fixedParameter"));
        const QString type = file.property("applicationType");
        // An ExternalApplication form has both flags false.
        QCOMPARE(config->isBuildIn(), type.endsWith(QLatin1String("::BuildInFunction")));
        QCOMPARE(config->isPlugin(), type.endsWith(QLatin1String("::ExternalPlugin")));
        QStringList returnValues;
        for (int i = 0; i < config->getReturnValues()->count(); ++i)
            returnValues << QString::fromStdString(config->getReturnValues()->getEntry(i));
        // The return values must keep the form's entries and their order.
        QCOMPARE(returnValues, file.properties.value("returnValues"));

        const std::vector<XPtr<IConfigItem>>& items = config->getParaConfigItems();
        // One item per field; items are compared with fields by index, so the loader must keep the
        // order in which readWidget found the fields.
        QCOMPARE(items.size(), size_t(file.fields.size()));
        for (qsizetype i = 0; i < file.fields.size(); ++i) {
            const FormField& field = file.fields.at(i);
            const IConfigItem& item = *items[size_t(i)];
            QCOMPARE(QString::fromLatin1(item.formClassName()), field.className);
            QCOMPARE(item.getType(), int(IConfigItem::NormalItem));
            QCOMPARE(QString::fromStdString(item.getAttribute("display")), field.property("parameterComment"));
            QCOMPARE(QString::fromStdString(item.getAttribute("relatedParameter")), field.property("relatedCommandSwitch"));
            QCOMPARE(QString::fromStdString(item.getAttribute("ParameterOrder")), field.property("commandParameterOrder"));
            // Checkbox and radio items are checked only for display, switch and order.
            if (!hasSeparator(field.className))
                continue;
            QCOMPARE(item.getAttribute("ParaSeperator"), separatorText(field.property("quoteThisParameter")));
            QCOMPARE(item.getAttribute("required"), boolText(field.property("requiredParameter")));
            // Either list property becomes availableValue joined by ';', so {"a","b"} must appear
            // as "a;b".
            for (const char* list : {"comboBoxitemList", "ListboxitemList"}) {
                if (field.properties.contains(list))
                    QCOMPARE(QString::fromStdString(item.getAttribute("availableValue")), field.properties.value(list).join(';'));
            }
            if (field.properties.contains("parameterList"))
                QCOMPARE(QString::fromStdString(item.getAttribute("InternalValue")), field.properties.value("parameterList").join(';'));
            if (field.properties.contains("browseDirOrFile")) {
                // browsedir is "TRUE" only when the enum ends in ::DirBrowser; any other browse
                // mode gives "FALSE".
                QCOMPARE(item.getAttribute("browsedir"),
                         std::string(field.property("browseDirOrFile").endsWith("::DirBrowser") ? "TRUE" : "FALSE"));
                QCOMPARE(QString::fromStdString(item.getAttribute("filter")), field.property("fileTypeFilter"));
            }
        }
    }

    // Maps each UUID to the first form holding it, so a repeat fails with both form paths in the
    // message; two forms without a UUID collide on the empty string.
    void uuidsAreUnique()
    {
        QMap<QString, QString> formOf;
        for (const QString& form : shippedForms()) {
            const QString uuid = readForm(pluginsFolder() + QLatin1Char('/') + form).property("nodeUUID");
            QVERIFY2(!formOf.contains(uuid), qPrintable(form + " and " + formOf.value(uuid) + ": " + uuid));
            formOf.insert(uuid, form);
        }
    }

    // One form for each registered built-in, in one of the four groups.
    void builtinFormsAreTheRegisteredBuiltins()
    {
        QStringList executors;
        for (const QString& form : shippedForms()) {
            if (!form.startsWith(QLatin1String("Built-in Functions/")))
                continue;
            const FormFile file = readForm(pluginsFolder() + QLatin1Char('/') + form);
            // Exactly one group folder from BuiltinGroups between "Built-in Functions" and the
            // form file.
            QVERIFY2(BuiltinGroups.contains(form.section('/', 1, 1)) && form.count('/') == 2, qPrintable(form));
            QCOMPARE(file.property("applicationType"), QString("WendleMainWindow::BuildInFunction"));
            // A built-in's executor name must equal its node name, the form's file name.
            QCOMPARE(file.property("applicationFilename"), file.name());
            executors << file.property("applicationFilename");
        }
        QStringList registered;
        for (const std::string& name : BuildInFuncFactory::instance()->names())
            registered << QString::fromStdString(name);
        // The factory registers exactly 18 names; after sorting, the two lists must match entry
        // for entry, so a missing form, an extra form or a repeated name all fail.
        QCOMPARE(registered.size(), 18);
        executors.sort();
        registered.sort();
        QCOMPARE(executors, registered);
    }

    // The options a built-in cannot run without: a form that leaves one of
    // them optional lets a node fail with a parse error it never warned of.
    void requiredOptionsAreRequiredFields_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("switches");
        QTest::newRow("Check Dir or File") << "Check Dir or File" << QStringList{"-t", "-i", "-w"};
        QTest::newRow("Condition Check(IF)") << "Condition Check(IF)" << QStringList{"-c"};
        QTest::newRow("Edit Variable") << "Edit Variable" << QStringList{"-n", "-r"};
        QTest::newRow("File Dir Iterator") << "File Dir Iterator" << QStringList{"-1", "-2", "-8"};
        QTest::newRow("Play Sound") << "Play Sound" << QStringList{"-1", "-2"};
        QTest::newRow("Read Ini File") << "Read Ini File" << QStringList{"-f", "-s", "-i", "-d", "-V"};
        QTest::newRow("Select File or Dir") << "Select File or Dir" << QStringList{"-1", "-5", "-7"};
        QTest::newRow("Show Messagebox") << "Show Messagebox" << QStringList{"-1", "-2", "-3", "-4", "-5"};
        QTest::newRow("stringcompare") << "stringcompare" << QStringList{"-1"};
        QTest::newRow("stringreplace") << "stringreplace" << QStringList{"-2"};
        QTest::newRow("Variables Input Dialog") << "Variables Input Dialog" << QStringList{"-1", "-2"};
        QTest::newRow("Write Ini File") << "Write Ini File" << QStringList{"-f", "-s", "-i", "-V"};
    }

    // Collects the switch of each item marked required, compared without regard to case; every
    // listed switch must be among them, while extra required options are allowed.
    void requiredOptionsAreRequiredFields()
    {
        QFETCH(QString, form);
        QFETCH(QStringList, switches);
        const XPtr<PluginConfig> config = loadedForm(form);
        QVERIFY(config);
        QStringList required;
        for (const XPtr<IConfigItem>& item : config->getParaConfigItems()) {
            if (QString::fromStdString(item->getAttribute("required")).compare("TRUE", Qt::CaseInsensitive) == 0)
                required << QString::fromStdString(item->getAttribute("relatedParameter"));
        }
        for (const QString& option : std::as_const(switches))
            QVERIFY2(required.contains(option), qPrintable(option));
    }

    // Run Command runs sh -c with its single field's text as the next argument: no switch, no
    // added space or quoting, and the field must be filled.
    void generalForms()
    {
        const FormFile run = shippedForm("Run Command");
        QCOMPARE(run.property("applicationType"), QString("WendleMainWindow::ExternalApplication"));
        QCOMPARE(run.property("applicationFilename"), QString("sh"));
        QCOMPARE(run.property("fixedParameter"), QString("-c"));
        QCOMPARE(run.fields.size(), 1);
        QCOMPARE(run.fields[0].className, QString("WendleLineEdit"));
        QCOMPARE(run.fields[0].property("relatedCommandSwitch"), QString());
        QCOMPARE(run.fields[0].property("quoteThisParameter"), QString("WendleLineEdit::No_Space_No_Quotation"));
        QCOMPARE(run.fields[0].property("requiredParameter"), QString("true"));

        const FormFile editor = shippedForm("File Editor");
        QCOMPARE(editor.property("applicationType"), QString("WendleMainWindow::ExternalPlugin"));
        // The runner finds the library by that name in the application directory.
        const XPtr<KPlugin> plugin(new KPlugin(loadedForm("File Editor")));
        QVERIFY(plugin->queryInterface("Execute"));
    }

    // Each result the file-editor plug-in answers has a return value in its
    // form, so a flow can branch on it.
    void fileEditorResultsAreNamed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("wordsBefore");
        QTest::addColumn<int>("result");
        // Each row gives the file to edit, the Replace_N_words_before value and the result code
        // the plug-in must return; latin1.txt is written below with content that is not valid
        // UTF-8.
        QTest::newRow("edited") << "text.txt" << "" << 0;
        QTest::newRow("no such file") << "missing.txt" << "" << -1;
        QTest::newRow("not UTF-8") << "latin1.txt" << "" << -3;
        QTest::newRow("negative word count") << "text.txt" << "-1" << -4;
    }

    void fileEditorResultsAreNamed()
    {
        QFETCH(QString, file);
        QFETCH(QString, wordsBefore);
        QFETCH(int, result);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        for (const auto& [name, text] : {std::pair("text.txt", QByteArray("hello world\n")),
                                         std::pair("latin1.txt", QByteArray("hello w\xe9rld\n"))}) {
            QFile out(scratch.filePath(name));
            // Checks that the whole content was written, not just that the file opened.
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
        }

        const XPtr<PluginConfig> config = loadedForm("File Editor");
        const std::map<std::string, std::string> values = {{"file_name", scratch.filePath(file).toStdString()},
                                                           {"Find_What", "hello"},
                                                           {"Replace_with", "bye"},
                                                           {"Replace_N_words_before", wordsBefore.toStdString()}};
        for (const auto& [name, value] : values) {
            const XPtr<IConfigItem> item = config->findParaConfigItem(name);
            QVERIFY2(item, name.c_str());
            item->setValue(value);
        }
        std::vector<std::string> tokens;
        // getParameter joins the command-line tokens with "###"; splitting on it and dropping
        // empty pieces rebuilds the argument list the plug-in receives.
        for (const QString& token : QString::fromStdString(config->getParameter(IConfigItem::NormalItem))
                                        .split(QLatin1String("###"), Qt::SkipEmptyParts))
            tokens.push_back(token.toStdString());
        std::vector<char*> argv;
        // argv points into the strings held by tokens, so tokens must stay alive and unchanged
        // until execute returns.
        for (std::string& token : tokens)
            argv.push_back(token.data());

        const XPtr<KPlugin> plugin(new KPlugin(config));
        // The entry takes an argument count, an argument array and a log string, and returns the
        // result code compared below.
        const auto execute = reinterpret_cast<PluginEntry>(plugin->queryInterface("Execute"));
        QVERIFY(execute);
        std::string log;
        QCOMPARE(execute(int(argv.size()), argv.data(), log), result);

        // For result -4 the form must hold a return value whose condition is exactly
        // "$RETURN==-4".
        const std::string condition = "$RETURN==" + std::to_string(result);
        const XPtr<ReturnValue> returnValues = config->getReturnValues();
        bool named = false;
        for (int i = 0; i < returnValues->count(); ++i)
            named = named || returnValues->getCondition(i) == condition;
        QVERIFY2(named, condition.c_str());
    }

    // Every value reaches its option the way the program reads it: through
    // the quote stripper where it has one, as it is elsewhere.
    void valuesReachTheirOptions_data()
    {
        QTest::addColumn<QString>("form");
        for (const QString& form : shippedForms())
            QTest::newRow(qPrintable(form)) << QFileInfo(form).completeBaseName();
    }

    void valuesReachTheirOptions()
    {
        QFETCH(QString, form);
        const XPtr<PluginConfig> config = loadedForm(form);
        // Forms that run an external command are checked by running them, as
        // runCommandPassesTheTextAsTyped does.
        if (!config->isBuildIn() && !config->isPlugin())
            QSKIP("a command's values are checked by running it");
        // Blanks, embedded quotes and the "###" token separator in one value show whether
        // tokenizing and quoting keep it whole.
        const std::string value = "two \"quoted\" ### words";
        for (const XPtr<IConfigItem>& item : config->getParaConfigItems()) {
            // Boolean fields carry no value, only their switch, so they keep their defaults.
            if (!item->isBoolean())
                item->setValue(value);
        }
        QStringList tokens;
        for (const std::string& token : config->getParameterTokens(IConfigItem::NormalItem))
            tokens << QString::fromStdString(token);
        for (const XPtr<IConfigItem>& item : config->getParaConfigItems()) {
            if (item->isBoolean())
                continue;
            const QString option = QString::fromStdString(item->getAttribute("relatedParameter"));
            // The value must be the token right after its option's switch; the first occurrence of
            // the switch is used.
            const qsizetype at = tokens.indexOf(option);
            QVERIFY2(at >= 0 && at + 1 < tokens.size(), qPrintable(option));
            const QString token = tokens.at(at + 1);
            // Quoted options are unwrapped the way their reader does it: a plug-in's token loses
            // its outer quotes and has \" turned back into ", so "two \"quoted\" ### words" in
            // quotes becomes two "quoted" ### words; a built-in's token goes through stripQuotes
            // after trimming. Other tokens must equal the value as typed.
            const QString received = QuotedOptions.value(form).contains(option)
                ? (config->isPlugin() ? token.mid(1, token.size() - 2).replace("\\\"", "\"")
                                      : Hollyfet::stripQuotes(token.trimmed()))
                : token;
            QCOMPARE(received, QString::fromStdString(value));
        }
    }

    // What the command field holds reaches sh -c as one argument, unchanged.
    void runCommandPassesTheTextAsTyped_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("output");
        // Each printf prints its arguments as the shell split them, so the output shows exactly
        // which words sh received.
        QTest::newRow("blanks and quotes") << "printf '%s|' \"a  b\" 'c \"d\"'" << "a  b|c \"d\"|";
        QTest::newRow("backslashes") << "printf '%s|' \"x\\\\y\" 'x\\\"y'" << "x\\y|x\\\"y|";
        QTest::newRow("a lone quote") << "printf '<%s>' '\"'" << "<\">";
        QTest::newRow("the token separator") << "printf '<%s>' C###sharp '### Release notes' '####' x###"
                                             << "<C###sharp><### Release notes><####><x###>";
        // The document's global GREETING is set to "hello there" in the test, so this row expects
        // that value in the output.
        QTest::newRow("variable reference") << "printf '%s|' \"$GREETING\"" << "hello there|";
    }

    void runCommandPassesTheTextAsTyped()
    {
        QFETCH(QString, command);
        QFETCH(QString, output);

        RunnerHarness harness(QStringLiteral("runcommand"));
        // Each run gets its own harness and a fresh document, so variables from one row never
        // reach the next.
        const XPtr<KMultiFlowDoc> doc = newDocument("Shipped Forms");
        doc->getVariableManager()->setGlobalVariable("GREETING", "hello there");
        const XPtr<PluginConfig> form = loadedForm("Run Command");
        const XPtr<KBaseNode> node = addFormNode(mainFlow(doc), form, {{"CommandLine", command.toStdString()}});
        node->setStartNode(true);
        // The node's log goes to the global OUT, which holds what printf printed and is compared
        // with the row's output.
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");
        // The fail condition comes from the form's own "Fail" return value; with it set, a failing
        // command would leave BUILDRESULT other than "Success".
        configOf(node)->getReturnValues()->setFailCondition(returnCondition(form, "Fail"));

        QVERIFY(harness.run(doc));
        QCOMPARE(QString::fromStdString(global(doc, "OUT")), output);
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
    }

    // Edit Variable -> stringreplace -> Condition Check(IF) -TRUE-> Run Command
    //                                                       -FALSE-> Edit Variable
    void buildOfShippedNodes_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("output");
        // Replaced: RESULT becomes "say 'brave new world'", unlike GREETING, so the TRUE branch
        // prints "[say 'brave new world']" and VERDICT stays empty. Not found: "goodbye" is
        // absent, RESULT equals GREETING, the FALSE branch sets VERDICT to "no match" and nothing
        // is printed.
        QTest::newRow("replaced") << "hello world" << "say 'brave new world'" << ""
                                  << "[say 'brave new world']";
        QTest::newRow("not found") << "goodbye" << "say 'hello world'" << "no match" << "";
    }

    void buildOfShippedNodes()
    {
        QFETCH(QString, find);
        QFETCH(QString, result);
        QFETCH(QString, verdict);
        QFETCH(QString, output);

        RunnerHarness harness(QStringLiteral("build"));
        const XPtr<KMultiFlowDoc> doc = newDocument("Shipped Forms");
        const XPtr<KFlowDoc> flow = mainFlow(doc);
        const XPtr<PluginConfig> edit = loadedForm("Edit Variable");
        const XPtr<PluginConfig> replace = loadedForm("stringreplace");
        const XPtr<PluginConfig> check = loadedForm("Condition Check(IF)");
        const XPtr<PluginConfig> run = loadedForm("Run Command");

        const XPtr<KBaseNode> greet = addFormNode(flow, edit, {{"VAR_NAME", "GREETING"},
                                                               {"VALUE_ARG", "say 'hello world'"}});
        // The greeting node is the one the run starts from; every other node is reached only
        // through the links below.
        greet->setStartNode(true);
        const XPtr<KBaseNode> change = addFormNode(flow, replace, {{"Variable", "GREETING"},
                                                                   {"findstring", find.toStdString()},
                                                                   {"replacewith", "brave new world"},
                                                                   {"StoreToOther", "RESULT"}});
        const XPtr<KBaseNode> decide = addFormNode(flow, check,
                                                   {{"EXPRESSION", "\"$RESULT\" != \"$GREETING\""}});
        const XPtr<KBaseNode> show = addFormNode(flow, run, {{"CommandLine", "printf '[%s]' \"$RESULT\""}});
        configOf(show)->setLogtoVar(true);
        configOf(show)->setLogtoVarName("OUTPUT");
        const XPtr<KBaseNode> note = addFormNode(flow, edit, {{"VAR_NAME", "VERDICT"}, {"VALUE_ARG", "no match"}});
        // Every node but decide is marked failed when it returns non-zero; decide gets no fail
        // condition here.
        for (const XPtr<KBaseNode>& node : {greet, change, show, note})
            configOf(node)->getReturnValues()->setFailCondition("$RETURN!=0");

        // Each link uses the condition of the named return value from the target's source form, so
        // renaming "Done", "TRUE" or "FALSE" in a form gives an empty link condition.
        flow->linkNode(greet, change, returnCondition(edit, "Done"));
        flow->linkNode(change, decide, returnCondition(replace, "Done"));
        flow->linkNode(decide, show, returnCondition(check, "TRUE"));
        flow->linkNode(decide, note, returnCondition(check, "FALSE"));

        QVERIFY(harness.run(doc));
        // GREETING must be left unchanged, since stringreplace stores its result in RESULT
        // instead.
        QCOMPARE(QString::fromStdString(global(doc, "GREETING")), QString("say 'hello world'"));
        QCOMPARE(QString::fromStdString(global(doc, "RESULT")), result);
        QCOMPARE(QString::fromStdString(global(doc, "VERDICT")), verdict);
        QCOMPARE(QString::fromStdString(global(doc, "OUTPUT")), output);
        // Either branch must end the build as a success.
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Success"));
    }
};

// Runs the test class through the project's test entry point.
TOLVANE_TEST_MAIN(TestShippedForms)
#include "tst_shippedforms.moc"
