/*
 * Tests UILoader in its two roles. Registering loadUI(path) reads a form XML file into a
 * PluginConfig whose items are the form's fields. Editing loadUI(parent, config, variables,
 * widgets) builds a node's form with every field bound to the node's own item. When the node's
 * plugin has no form, it writes one into the automatic folder, after an information box and with a
 * warning box on failure. Small helpers assemble form documents and node configurations, and
 * ModalDialogDriver answers and records the message boxes. init() clears registered plugins and
 * the automatic folder, so each test starts with no plugin and no written form.
 */
#include "UICommon.h"
#include "UILoader.h"

#include "IConfigItem.h"
#include "KPlugin.h"
#include "KVariableManager.h"
#include "PluginConfig.h"
#include "PluginManager.h"

#include "ModalDialogDriver.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <cerrno>
#include <map>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::SmallFileSystem;
using Tolvane::Testing::TestEnvironment;

namespace {

// Uses the explicit size, so a NUL byte inside the string does not end the converted text.
QString text(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString applicationFolder()
{
    return TestEnvironment::current()->applicationDirectory();
}

QString automaticFolder()
{
    // Ends in '/', so callers can append a relative path directly, for example
    // "Compilers/gcc.compiledebug.xml".
    return applicationFolder() + QStringLiteral("/plugins/Automatic Created From Job/");
}

// The text the driver records for the information box: title, " / ", then the body with the
// application, name and target path filled in.
QString informationBox(const QString& appName, const QString& name, const QString& path)
{
    return QStringLiteral("Automatic create plugin out of tvp file / One of the plugin %1:%2 refered in tvp file is "
                          "missing, \r\nwill automatic create one and put it to %3.")
        .arg(appName, name, path);
}

// Only a prefix: the failure reason follows the newline, so callers test startsWith.
QString warningBox(const QString& path)
{
    return QStringLiteral("Tolvane Save Plugin xml file / Cannot write file %1:\n").arg(path);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // A missing file reads as a marker, so it never compares equal to content the test wrote.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The mkpath result is not checked, because a missing folder makes open fail anyway. The
    // function returns true only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}


QString scratchFile(const QString& name)
{
    // Returns a path for the file named name inside a scratch folder called "forms-" plus that
    // name.
    return TestEnvironment::current()->makeScratchDirectory(QStringLiteral("forms-") + name) + QLatin1Char('/') + name;
}

// A form document with a WendleMainWindow (or another top class) around
// the given field elements.
QByteArray formAround(const QByteArray& fields, const QByteArray& topClass = "WendleMainWindow")
{
    // The top widget carries the nodeUUID and nodeName dynamic properties (stdset="0"), and the
    // field elements are nested directly inside it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n <class>mainWindow</class>\n"
           " <widget class=\"" + topClass + "\" name=\"mainWindow\">\n"
           "  <property name=\"nodeUUID\" stdset=\"0\"><string>{0b7d2c1e-8a55-4c0e-9f3d-5b1d2e3f4a5b}</string></property>\n"
           "  <property name=\"nodeName\" stdset=\"0\"><string>probe</string></property>\n"
           + fields + " </widget>\n</ui>\n";
}

QByteArray fieldElement(const QByteArray& widgetClass, const QByteArray& name, const QByteArray& properties = QByteArray())
{
    return "  <widget class=\"" + widgetClass + "\" name=\"" + name + "\">" + properties + "</widget>\n";
}

QByteArray enumProperty(const QByteArray& name, const QByteArray& key)
{
    // The key is written as given, so rows can pass it bare or qualified with a class name.
    return "<property name=\"" + name + "\" stdset=\"0\"><enum>" + key + "</enum></property>";
}

QByteArray stringProperty(const QByteArray& name, const QByteArray& value)
{
    return "<property name=\"" + name + "\" stdset=\"0\"><string>" + value + "</string></property>";
}

XPtr<IConfigItem> item(const char* kind, const char* name, const char* value = "", int type = IConfigItem::NormalItem)
{
    // Each item also gets the display attribute "Caption of <name>". The type defaults to
    // NormalItem.
    XPtr<IConfigItem> made = IConfigItem::create(kind);
    made->setType(type);
    made->setAttribute("name", name);
    made->setAttribute("display", std::string("Caption of ") + name);
    made->setValue(value);
    return made;
}

// A node's configuration: identity, a few parameters with values, and a
// radio group holding two radio boxes.
XPtr<PluginConfig> nodeConfig(const std::string& group, const std::string& appName, const std::string& name)
{
    // Six items in this order: path, verbose, mode, fast, safe, level. fast and safe sit under the
    // mode container. Several tests compare widget names against exactly this order.
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup(group);
    config->setAppName(appName);
    config->setName(name);
    config->setVersion("1");
    config->setType("command");
    config->setExecutor("probe");
    config->addCondition("TRUE", "$RETURN==0");
    config->addParaConfigItem(item("LineEdit", "path", "/tmp/out dir"));
    config->addParaConfigItem(item("CheckBox", "verbose", "TRUE", IConfigItem::PrefixItem));
    const XPtr<IConfigItem> mode = item("RadioGroupBox", "mode", "FALSE", IConfigItem::ContainerItem);
    config->addParaConfigItem(mode);
    config->addParaConfigItem(item("RadioBox", "fast", "FALSE"), mode);
    config->addParaConfigItem(item("RadioBox", "safe", "TRUE"), mode);
    const XPtr<IConfigItem> level = item("ComboBox", "level", "9");
    // The combo box pairs shown and stored values by position, so its value "9" belongs to "High".
    level->setAttribute("availableValue", "Low;High");
    level->setAttribute("InternalValue", "1;9");
    config->addParaConfigItem(level);
    return config;
}

QStringList objectNames(const QList<QObject*>& objects)
{
    QStringList names;
    for (const QObject* object : objects)
        names << object->objectName();
    return names;
}

QString itemValue(const XPtr<PluginConfig>& config, const char* name)
{
    const XPtr<IConfigItem> found = config->findParaConfigItem(name);
    // A missing item yields a readable placeholder, so the QCOMPARE message shows what went wrong.
    return found ? text(found->getValue()) : QStringLiteral("<no item>");
}

// Every file under the test's root outside the folder of automatic forms.
QStringList filesOutsideAutomaticFolder()
{
    QStringList files;
    // Walks every file under the test root, hidden and system files included, so any write outside
    // the automatic folder would show up.
    QDirIterator it(TestEnvironment::current()->rootPath(), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QString automatic = QDir::cleanPath(automaticFolder());
    while (it.hasNext()) {
        const QString path = it.next();
        // The prefix includes the '/' that cleanPath stripped, so a sibling folder whose name
        // merely starts the same way is still counted as outside.
        if (!path.startsWith(automatic + QLatin1Char('/')))
            files << path;
    }
    files.sort();
    return files;
}

// Puts another WendlePlugins folder in place for the life of the object.
class WidgetFolderSwap
{
public:
    WidgetFolderSwap()
    {
        QDir app(applicationFolder());
        // The rename result is recorded, so the destructor restores the folder only if it was
        // really moved aside.
        m_moved = app.rename(QStringLiteral("WendlePlugins"), QStringLiteral("WendlePlugins.aside"));
    }
    ~WidgetFolderSwap()
    {
        if (!m_moved)
            return;
        QDir app(applicationFolder());
        // Removes whatever the test put in place, a folder or a plain file, before renaming the
        // real folder back.
        QDir(app.filePath(QStringLiteral("WendlePlugins"))).removeRecursively();
        QFile::remove(app.filePath(QStringLiteral("WendlePlugins")));
        app.rename(QStringLiteral("WendlePlugins.aside"), QStringLiteral("WendlePlugins"));
    }
    bool moved() const { return m_moved; }

private:
    bool m_moved = false;
};

} // namespace

class FormLoaderTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void registeringLoad_data();
    void registeringLoad();
    void registeredConfigurationIsNeverSaved();
    void withoutWidgetCollection_data();
    void withoutWidgetCollection();

    void editingLoadBindsTheNode();
    void editingLoadFindsTheRegisteredForm();
    void editingLoadWithoutPluginForm();

    void createsMissingForm_data();
    void createsMissingForm();
    void namesInTheBoxShowAsTyped();
    void folderPathIsNoForm_data();
    void folderPathIsNoForm();
    void hostileNamesStayInside_data();
    void hostileNamesStayInside();
    void existingAutomaticFormIsKept();
    void formMadeWhileTheUserReadsIsKept();
    void fullDiskLeavesNoForm();

private:
    // The config is taken by reference because an editing load may set its form file and UUID,
    // which the tests then read from the node.
    QWidget* editingLoad(XPtr<PluginConfig>& config, QList<QObject*>& widgets);

    std::unique_ptr<ModalDialogDriver> m_driver;
    // Parent of each editing form. It is made in init() and deleted in cleanup(), which also
    // deletes the forms built on it.
    std::unique_ptr<QWidget> m_parent;
    // Shared by every editing load of the run. It is never reset between tests.
    KVariableManager m_variables;
};

void FormLoaderTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
    m_parent = std::make_unique<QWidget>();
    // Each test starts with no registered plugin and no automatically written form, so lookups and
    // file creation depend only on that test.
    PluginManager::instance()->clear();
    QDir(automaticFolder()).removeRecursively();
}

void FormLoaderTest::cleanup()
{
    // The checks run before the driver is destroyed, because its records go with it.
    QCOMPARE(m_driver->unexpectedDialogs(), QStringList());
    QCOMPARE(m_driver->pendingHandlers(), 0);
    m_driver.reset();
    m_parent.reset();
}

QWidget* FormLoaderTest::editingLoad(XPtr<PluginConfig>& config, QList<QObject*>& widgets)
{
    return UILoader::getInstance()->loadUI(m_parent.get(), config, &m_variables, widgets);
}

void FormLoaderTest::registeringLoad_data()
{
    QTest::addColumn<QByteArray>("document"); // null: no file at all
    QTest::addColumn<bool>("isForm");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("attributes"); // "field|attribute|value"; attribute "type" is the item type

    const QByteArray edit = fieldElement("WendleLineEdit", "edit",
                                         enumProperty("parameterType", "PrefixParameter")
                                             + enumProperty("quoteThisParameter", "QuoteParameter_Add_Space_Between_Switch_And_Parameter"));
    const QByteArray qualifiedEdit = fieldElement(
        "WendleLineEdit", "edit",
        enumProperty("parameterType", "WendleLineEdit::PrefixParameter")
            + enumProperty("quoteThisParameter", "WendleLineEdit::QuoteParameter_Add_Space_Between_Switch_And_Parameter"));
    // PrefixParameter is expected to read back as item type 1, and the quote key as the separator
    // " \"" (a blank then a quote). DirBrowser sets browsedir to TRUE.
    const QStringList editChecks{QStringLiteral("edit|type|1"), QStringLiteral("edit|ParaSeperator| \""),
                                 QStringLiteral("browser|browsedir|TRUE")};
    QTest::newRow("bare enum keys")
        << formAround(edit + fieldElement("WendleFileBrowser", "browser", enumProperty("browseDirOrFile", "DirBrowser")))
        << true << QStringList{"edit", "browser"} << editChecks;
    QTest::newRow("qualified enum keys")
        << formAround(qualifiedEdit
                      + fieldElement("WendleFileBrowser", "browser",
                                     enumProperty("browseDirOrFile", "WendleFileBrowser::DirBrowser")))
        << true << QStringList{"edit", "browser"} << editChecks;
    // Property order matters: a filter that comes before the DirBrowser key is expected to end up
    // empty, and one that comes after is kept as "*.txt".
    QTest::newRow("filter before browser type")
        << formAround(fieldElement("WendleFileBrowser", "browser",
                                   stringProperty("fileTypeFilter", "*.txt")
                                       + enumProperty("browseDirOrFile", "WendleFileBrowser::DirBrowser")))
        << true << QStringList{"browser"} << QStringList{"browser|filter|", "browser|browsedir|TRUE"};
    QTest::newRow("browser type before filter")
        << formAround(fieldElement("WendleFileBrowser", "browser",
                                   enumProperty("browseDirOrFile", "WendleFileBrowser::DirBrowser")
                                       + stringProperty("fileTypeFilter", "*.txt")))
        << true << QStringList{"browser"} << QStringList{"browser|filter|*.txt", "browser|browsedir|TRUE"};
    // Hand-edited forms may name keys no class has: the builder then writes
    // -1, which must read as "nothing known" rather than break the enum.
    QTest::newRow("unknown enum keys")
        << formAround(fieldElement("WendleLineEdit", "edit",
                                   enumProperty("parameterType", "WendleLineEdit::Sideways")
                                       + enumProperty("quoteThisParameter", "Quote_Twice"))
                      + fieldElement("WendleFileBrowser", "browser", enumProperty("browseDirOrFile", "Sideways"))
                      + fieldElement("WendleRadioGroupBox", "group", enumProperty("parameterType", "NormalParameter")))
        << true << QStringList{"edit", "browser", "group"}
        << QStringList{"edit|type|2", "edit|ParaSeperator|", "browser|browsedir|FALSE", "group|type|2"};
    // A main window with no fields still counts as a form, with an empty item list.
    QTest::newRow("no fields") << formAround(QByteArray()) << true << QStringList() << QStringList();
    // Fields are found at any depth, through a frame, a layout and a group box, in document order.
    // The group box and its inner radio box are both items, while the QLabel is not.
    QTest::newRow("fields in a frame, a layout and a group box")
        << formAround("  <widget class=\"QFrame\" name=\"frame\"><layout class=\"QVBoxLayout\" name=\"rows\">"
                      "<item>" + fieldElement("WendleCheckbox", "first") + "</item>"
                      "<item><widget class=\"WendleRadioGroupBox\" name=\"group\">"
                      + fieldElement("WendleRadiobox", "inner") + "</widget></item>"
                      "</layout></widget>\n" + fieldElement("QLabel", "caption") + fieldElement("WendleLineEdit", "last"))
        << true << QStringList{"first", "group", "inner", "last"} << QStringList{"inner|name|inner"};
    // A class that cannot be made is skipped, and the remaining fields still load.
    QTest::newRow("unknown field class")
        << formAround(fieldElement("NoSuchWidget", "unknown") + fieldElement("WendleLineEdit", "known")) << true
        << QStringList{"known"} << QStringList();
    // The top widget must be the main-window class: a plain QWidget or an unknown class gives no
    // configuration.
    QTest::newRow("plain QWidget top") << formAround(fieldElement("WendleLineEdit", "edit"), "QWidget") << false
                                       << QStringList() << QStringList();
    QTest::newRow("unknown top class") << formAround(fieldElement("WendleLineEdit", "edit"), "NoSuchWindow") << false
                                       << QStringList() << QStringList();
    // Cutting the document at 300 bytes leaves unclosed elements.
    QTest::newRow("malformed XML") << formAround(edit).left(300) << false << QStringList() << QStringList();
    QTest::newRow("not XML") << QByteArray("just some text\n") << false << QStringList() << QStringList();
    QTest::newRow("empty file") << QByteArray("") << false << QStringList() << QStringList();
    QTest::newRow("missing file") << QByteArray() << false << QStringList() << QStringList();
}

// The configuration a form file defines: its fields' items in document
// order with the properties as attributes; null for anything else.
void FormLoaderTest::registeringLoad()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, isForm);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, attributes);

    const QString file = scratchFile(QStringLiteral("probe.xml"));
    if (!document.isNull())
        QVERIFY(writeFile(file, document));

    const XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(file);
    QCOMPARE(bool(config), isForm);
    if (!config)
        return;
    QStringList names;
    for (const XPtr<IConfigItem>& found : config->getParaConfigItems())
        names << text(found->getAttribute("name"));
    QCOMPARE(names, fields);
    for (const QString& check : std::as_const(attributes)) {
        const QStringList parts = check.split(QLatin1Char('|'));
        const XPtr<IConfigItem> found = config->findParaConfigItem(parts.at(0).toStdString());
        QVERIFY2(found, qPrintable(check));
        // "type" checks the item's numeric type; any other name is read as a string attribute.
        const QString actual = parts.at(1) == QLatin1String("type") ? QString::number(found->getType())
                                                                    : text(found->getAttribute(parts.at(1).toStdString()));
        QCOMPARE(actual, parts.at(2));
    }
    // The configuration remembers the file it was read from.
    QCOMPARE(text(config->getPluginConfigFile()), file);
}

// Registering reads the form's settings through the fields' saves; the
// configuration still counts as never saved, so nodes made from it fill in
// remembered values.
void FormLoaderTest::registeredConfigurationIsNeverSaved()
{
    const QString file = scratchFile(QStringLiteral("probe.xml"));
    // uiFileDocument() writes the node's configuration as a form, so this is a write-then-read
    // round trip.
    QVERIFY(writeFile(file, nodeConfig("", "probe", "run")->uiFileDocument()));

    const XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(file);
    QVERIFY(config);
    // All six items of nodeConfig come back.
    QCOMPARE(config->getParaConfigItems().size(), size_t(6));
    QCOMPARE(text(config->getParaConfigItems().front()->getAttribute("ParameterEnabled")), QStringLiteral("TRUE"));
    // Per the note above, reading leaves the configuration flagged as all default even though the
    // fields' saves ran.
    QVERIFY(config->getAllDefault());
}

void FormLoaderTest::withoutWidgetCollection_data()
{
    QTest::addColumn<QString>("folder"); // "empty", "junk" or "none"
    QTest::newRow("empty folder") << "empty";
    QTest::newRow("junk in the folder") << "junk";
    QTest::newRow("a file in the folder's place") << "file";
    QTest::newRow("no folder") << "none";
}

// Without the collection no Wendle widget can be made: no configuration.
void FormLoaderTest::withoutWidgetCollection()
{
    QFETCH(QString, folder);
    const QString file = scratchFile(QStringLiteral("probe.xml"));
    QVERIFY(writeFile(file, nodeConfig("", "probe", "run")->uiFileDocument()));
    // This first load succeeds with the real collection, so the failures later in the test come
    // only from the swap.
    QVERIFY(UILoader::getInstance()->loadUI(file));

    WidgetFolderSwap swap;
    // The test cannot go on unless the real folder was moved aside.
    QVERIFY(swap.moved());
    const QString plugins = applicationFolder() + QStringLiteral("/WendlePlugins");
    if (folder == QLatin1String("empty") || folder == QLatin1String("junk"))
        QVERIFY(QDir().mkpath(plugins));
    if (folder == QLatin1String("junk")) {
        // A file named like a library that holds text, a plain text file, and a folder named like
        // a library: none of them gives usable widgets.
        QVERIFY(writeFile(plugins + QStringLiteral("/libtolvanewidgets.so"), "not a library at all"));
        QVERIFY(writeFile(plugins + QStringLiteral("/readme.txt"), "nothing here"));
        QVERIFY(QDir().mkpath(plugins + QStringLiteral("/libfolder.so")));
    }
    if (folder == QLatin1String("file"))
        QVERIFY(writeFile(plugins, "a file"));

    QVERIFY(!UILoader::getInstance()->loadUI(file));
    XPtr<PluginConfig> node = nodeConfig("", "probe", "run");
    node->setPluginConfigFile(file.toStdString());
    QList<QObject*> widgets;
    // The editing load fails the same way and adds nothing to the widget list.
    QVERIFY(!editingLoad(node, widgets));
    QVERIFY(widgets.isEmpty());
}

// The node's form shows the node's values in its fields, which hold the
// node's own items: what a field saves lands in the node.
void FormLoaderTest::editingLoadBindsTheNode()
{
    const XPtr<PluginConfig> plugin = nodeConfig("", "probe", "run");
    const QString file = scratchFile(QStringLiteral("probe.xml"));
    QVERIFY(writeFile(file, plugin->uiFileDocument()));
    // The node is a clone of the plugin, plus a "legacy" item that the form has no field for.
    XPtr<PluginConfig> node = plugin->clone();
    node->setPluginConfigFile(file.toStdString());
    const XPtr<IConfigItem> legacy = item("LineEdit", "legacy", "kept");
    node->addParaConfigItem(legacy);
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    QList<QObject*> widgets;
    QWidget* form = editingLoad(node, widgets);
    QVERIFY(form);
    QCOMPARE(form->parentWidget(), m_parent.get());
    QVERIFY(form->isVisibleTo(m_parent.get()));
    // The widgets come in item order, and the mode container and its two radio boxes are each
    // listed.
    QCOMPARE(objectNames(widgets), (QStringList{"path", "verbose", "mode", "fast", "safe", "level"}));
    QCOMPARE(created.count(), 0);

    std::map<QString, UICommon*> fields;
    for (QObject* widget : std::as_const(widgets)) {
        auto* field = dynamic_cast<UICommon*>(widget);
        QVERIFY(field);
        fields[widget->objectName()] = field;
        // Pointer equality: the field holds the node's item itself, not a copy, which is why
        // saving lands in the node.
        QVERIFY2(field->getConfigObj() == node->findParaConfigItem(widget->objectName().toStdString()),
                 qPrintable(widget->objectName()));
    }
    QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("path"))->text(), QStringLiteral("/tmp/out dir"));
    QVERIFY(form->findChild<QCheckBox*>(QStringLiteral("verbose"))->isChecked());
    QVERIFY(form->findChild<QRadioButton*>(QStringLiteral("safe"))->isChecked());
    // The combo box reports its stored value "9", not the shown "High".
    QCOMPARE(text(fields["level"]->getValue()), QStringLiteral("9"));
    // A stored parameter the form lacks stays with the node.
    QCOMPARE(itemValue(node, "legacy"), QStringLiteral("kept"));

    form->findChild<QLineEdit*>(QStringLiteral("path"))->setText(QStringLiteral("/srv/new"));
    form->findChild<QRadioButton*>(QStringLiteral("fast"))->setChecked(true);
    // Checking fast unchecks safe in the same group, so saving every field gives fast TRUE and
    // safe FALSE.
    for (QObject* widget : std::as_const(widgets))
        dynamic_cast<UICommon*>(widget)->save(node.ptr());
    QCOMPARE(itemValue(node, "path"), QStringLiteral("/srv/new"));
    QCOMPARE(itemValue(node, "fast"), QStringLiteral("TRUE"));
    QCOMPARE(itemValue(node, "safe"), QStringLiteral("FALSE"));
    QCOMPARE(text(node->getPluginConfigFile()), file);
    // Binding an existing form asks the user nothing.
    QCOMPARE(m_driver->seenDialogs(), QStringList());
}

// A node stored without a form file takes its registered plugin's form.
void FormLoaderTest::editingLoadFindsTheRegisteredForm()
{
    const QString file = scratchFile(QStringLiteral("probe.xml"));
    XPtr<PluginConfig> plugin = nodeConfig("Tools", "probe", "run");
    // The UUID is set before the form is written, so the clone made later shares group,
    // application, name and UUID with the registered plugin.
    plugin->setUUID("{3d0f5f8e-1b2a-4c3d-8e9f-0a1b2c3d4e5f}");
    QVERIFY(writeFile(file, plugin->uiFileDocument()));
    XPtr<PluginConfig> registered = UILoader::getInstance()->loadUI(file);
    QVERIFY(registered);
    // The group is set on the configuration read back before registering it, as createsMissingForm
    // does before its compare.
    registered->setGroup("Tools");
    QVERIFY(PluginManager::instance()->loadPlugin(registered));

    XPtr<PluginConfig> node = plugin->clone();
    QVERIFY(node->getPluginConfigFile().empty());
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);
    QList<QObject*> widgets;
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(widgets.size(), 6);
    QCOMPARE(text(node->getPluginConfigFile()), file);
    QCOMPARE(created.count(), 0);
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    // The registered form is used, so the automatic folder is never created.
    QVERIFY(!QFileInfo::exists(automaticFolder()));
}

// No configuration: nothing at all. A document that is no plugin form is
// shown as built, and neither the node nor the field list is touched.
void FormLoaderTest::editingLoadWithoutPluginForm()
{
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);
    QObject marker;
    // The marker shows whether the load touches the caller's list.
    QList<QObject*> widgets{&marker};
    XPtr<PluginConfig> none;
    // A null configuration gives no widget and shows no box.
    QVERIFY(!editingLoad(none, widgets));

    const QString file = scratchFile(QStringLiteral("plain.xml"));
    // A QWidget top is not a plugin form (see registeringLoad), but an editing load still builds
    // and returns it.
    QVERIFY(writeFile(file, formAround(fieldElement("WendleLineEdit", "path"), "QWidget")));
    XPtr<PluginConfig> node = nodeConfig("", "probe", "run");
    node->setPluginConfigFile(file.toStdString());
    QWidget* shown = editingLoad(node, widgets);
    QVERIFY(shown);
    QVERIFY(!dynamic_cast<PluginConfig*>(shown));
    QCOMPARE(widgets, QList<QObject*>{&marker});
    QCOMPARE(node->getParaConfigItems().size(), size_t(6));
    auto* field = dynamic_cast<UICommon*>(shown->findChild<QLineEdit*>(QStringLiteral("path")));
    QVERIFY(field);
    // The field was built from the document alone, so it does not hold the node's "path" item.
    QVERIFY(node->findParaConfigItem("path") != field->getConfigObj());
    QCOMPARE(created.count(), 0);
    QCOMPARE(m_driver->seenDialogs(), QStringList());
}

void FormLoaderTest::createsMissingForm_data()
{
    QTest::addColumn<QString>("uuid");
    // One row keeps a given UUID, the other expects the load to generate one.
    QTest::newRow("UUID kept") << "{9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d}";
    QTest::newRow("UUID generated") << "";
}

// A node whose plugin has no form gets one written from its configuration:
// the user is told, the form reads back as the node's plugin, the node
// names it from then on, and the toolbox hears of it once.
void FormLoaderTest::createsMissingForm()
{
    QFETCH(QString, uuid);
    XPtr<PluginConfig> node = nodeConfig("Compilers", "gcc", "compile:debug");
    node->setUUID(uuid.toStdString());
    // The form goes in the group's folder as "<application>.<name>.xml". The ':' in
    // "compile:debug" is dropped, giving "gcc.compiledebug.xml".
    const QString path = automaticFolder() + QStringLiteral("Compilers/gcc.compiledebug.xml");
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    // The OK click is queued before the load, because the information box is modal and blocks
    // inside editingLoad.
    m_driver->clickButton(QStringLiteral("OK"));
    QList<QObject*> widgets;
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(m_driver->seenDialogs(), QStringList{informationBox("gcc", "compile:debug", path)});
    QCOMPARE(created.count(), 1);
    QCOMPARE(text(node->getPluginConfigFile()), path);
    QCOMPARE(objectNames(widgets), (QStringList{"path", "verbose", "mode", "fast", "safe", "level"}));
    QCOMPARE(dynamic_cast<QLineEdit*>(widgets.first())->text(), QStringLiteral("/tmp/out dir"));

    const QString stored = text(node->getUUID());
    // An empty UUID is replaced by a valid one written in braces.
    if (uuid.isEmpty()) {
        QVERIFY(!QUuid::fromString(stored).isNull());
        QVERIFY(stored.startsWith(QLatin1Char('{')));
    } else {
        QCOMPARE(stored, uuid);
    }
    const XPtr<PluginConfig> readBack = UILoader::getInstance()->loadUI(path);
    QVERIFY(readBack);
    // The group is set on the read-back copy before the compare, to match the node's group.
    readBack->setGroup(node->getGroup());
    std::string diff;
    QVERIFY2(node->compare(readBack, diff), diff.c_str());

    // From now on the node names its form: no question, nothing written.
    const QByteArray written = contentOf(path);
    // The same widget list is passed again; this load must find the written form through the
    // node's stored path.
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QCOMPARE(created.count(), 1);
    QCOMPARE(contentOf(path), written);
}

// The box that tells of a form made names the plugin as it is, markup or not.
void FormLoaderTest::namesInTheBoxShowAsTyped()
{
    XPtr<PluginConfig> node = nodeConfig("Compilers", "gcc<b>", "<i>compile");
    ModalDialogDriver::SeenBox seen;
    // Records the next box's text and text format, and answers it with Ok.
    m_driver->answerNextBox(seen, QMessageBox::Ok);
    QList<QObject*> widgets;
    editingLoad(node, widgets);
    QVERIFY2(seen.text.startsWith(QStringLiteral("One of the plugin gcc<b>:<i>compile refered")), qPrintable(seen.text));
    // Plain text format makes markup in names show as literal characters.
    QCOMPARE(seen.format, Qt::PlainText);
}

void FormLoaderTest::folderPathIsNoForm_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("path");
    QTest::newRow("no group, application or name") << "" << "";
    // A group with no application and no name yields a folder path, "Tools/", instead of a file.
    QTest::newRow("group only") << "Tools" << "Tools/";
}

// Without an application and a name the path is a folder: the user is told,
// then warned, and gets nothing.
void FormLoaderTest::folderPathIsNoForm()
{
    QFETCH(QString, group);
    QFETCH(QString, path);
    XPtr<PluginConfig> node = nodeConfig(group.toStdString(), "", "");
    const QString target = automaticFolder() + path;
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    // Two clicks are queued: one for the information box, one for the warning that follows the
    // failed write.
    m_driver->clickButton(QStringLiteral("OK"));
    m_driver->clickButton(QStringLiteral("OK"));
    QList<QObject*> widgets;
    QVERIFY(!editingLoad(node, widgets));
    const QStringList seen = m_driver->seenDialogs();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), informationBox("", "", target));
    QVERIFY2(seen.at(1).startsWith(warningBox(target)), qPrintable(seen.at(1)));
    // The warning must carry more than its prefix and newline: the reason for the failure.
    QVERIFY2(seen.at(1).size() > warningBox(target).size() + 1, "the warning gives the reason");
    QCOMPARE(created.count(), 0);
    QVERIFY(node->getPluginConfigFile().empty());
    QVERIFY(widgets.isEmpty());
}

void FormLoaderTest::hostileNamesStayInside_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // inside the folder of automatic forms

    // Per these rows, each "." or ".." path step becomes "_", a leading '/' is dropped, and
    // characters such as ':', '*' and '?' are dropped. With no application, the file is
    // "<name>.xml". Dots inside the file name are kept: "..", "." and ".." plus ".xml" gives
    // "......xml".
    QTest::newRow("group climbing out") << "../../.." << "gcc" << "run" << "_/_/_/gcc.run.xml";
    QTest::newRow("group climbing in the middle") << "a/../../b" << "gcc" << "run" << "a/_/_/b/gcc.run.xml";
    QTest::newRow("group of one dot") << "." << "" << "run" << "_/run.xml";
    QTest::newRow("group with a dot step") << "a/./b" << "gcc" << "run" << "a/_/b/gcc.run.xml";
    QTest::newRow("group with backslashes") << "..\\.." << "gcc" << "run" << "_\\_/gcc.run.xml";
    QTest::newRow("absolute group") << "/etc" << "gcc" << "run" << "etc/gcc.run.xml";
    QTest::newRow("group of stripped characters") << "::**" << "gcc" << "run" << "gcc.run.xml";
    QTest::newRow("dots after stripping") << "?.*." << "gcc" << "run" << "_/gcc.run.xml";
    QTest::newRow("application climbing out") << "" << "../../x" << "y" << "_/_/x.y.xml";
    QTest::newRow("name climbing out") << "" << "" << "../../../../x" << "_/_/_/_/x.xml";
    QTest::newRow("everything dots") << ".." << ".." << ".." << "_/......xml";
    QTest::newRow("name of dots only") << "Tools" << "" << ".." << "Tools/...xml";
    // Per these two rows, a NUL character is dropped rather than ending the text: "x\0/../../.."
    // becomes x, two "_" folders and "...xml".
    QTest::newRow("group cut short by a NUL") << QString::fromUtf8("..\0", 3) << "gcc" << "run" << "_/gcc.run.xml";
    QTest::newRow("name cut short by a NUL") << "Tools" << "" << QString::fromUtf8("x\0/../../..", 11) << "Tools/x/_/_/...xml";
}

// Names from a build file never place a form outside the folder of
// automatic forms.
void FormLoaderTest::hostileNamesStayInside()
{
    QFETCH(QString, group);
    QFETCH(QString, appName);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    XPtr<PluginConfig> node = nodeConfig(group.toStdString(), appName.toStdString(), name.toStdString());
    // A snapshot taken before the load, compared afterwards to prove nothing was written outside
    // the automatic folder.
    const QStringList before = filesOutsideAutomaticFolder();
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    m_driver->clickButton(QStringLiteral("OK"));
    QList<QObject*> widgets;
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(created.count(), 1);
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QCOMPARE(filesOutsideAutomaticFolder(), before);

    const QFileInfo form(text(node->getPluginConfigFile()));
    QVERIFY(form.isFile());
    // Canonical paths resolve any ".." and links, so the check holds for the file as stored on
    // disk, not just for the text.
    QCOMPARE(form.canonicalFilePath(), QFileInfo(automaticFolder() + expected).canonicalFilePath());
    QVERIFY(form.canonicalFilePath().startsWith(QFileInfo(automaticFolder()).canonicalFilePath() + QLatin1Char('/')));
}

// A form already in the automatic folder (written for an earlier node, and
// maybe changed since) is taken as it is.
void FormLoaderTest::existingAutomaticFormIsKept()
{
    XPtr<PluginConfig> earlier = nodeConfig("Tools", "make", "build");
    // The extra item makes the existing form differ from the node's six fields, so seven widgets
    // prove the file on disk was used as it is.
    earlier->addParaConfigItem(item("LineEdit", "added", ""));
    const QString path = automaticFolder() + QStringLiteral("Tools/make.build.xml");
    const QByteArray existing = earlier->uiFileDocument();
    QVERIFY(writeFile(path, existing));
    XPtr<PluginConfig> node = nodeConfig("Tools", "make", "build");
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    QList<QObject*> widgets;
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(m_driver->seenDialogs(), QStringList());
    QCOMPARE(created.count(), 0);
    QCOMPARE(contentOf(path), existing);
    QCOMPARE(text(node->getPluginConfigFile()), path);
    QCOMPARE(widgets.size(), 7);
    // Taking an existing form sets no UUID on the node.
    QVERIFY(node->getUUID().empty());
}

// A form that appears while the user reads the box (another node's load,
// another instance of the program) is kept as it is, like one found before.
void FormLoaderTest::formMadeWhileTheUserReadsIsKept()
{
    XPtr<PluginConfig> theirs = nodeConfig("Tools", "make", "build");
    theirs->addParaConfigItem(item("LineEdit", "added", ""));
    const QString path = automaticFolder() + QStringLiteral("Tools/make.build.xml");
    const QByteArray existing = theirs->uiFileDocument();
    XPtr<PluginConfig> node = nodeConfig("Tools", "make", "build");
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);

    // The form is written while the box is still open, then the box is closed without clicking OK.
    // This stands in for the form appearing during the wait.
    m_driver->onNextModal([&](QWidget* box) {
        QVERIFY(writeFile(path, existing));
        box->close();
    });
    QList<QObject*> widgets;
    QVERIFY(editingLoad(node, widgets));
    QCOMPARE(m_driver->seenDialogs(), QStringList{informationBox("make", "build", path)});
    QCOMPARE(contentOf(path), existing);
    QCOMPARE(created.count(), 0);
    QCOMPARE(text(node->getPluginConfigFile()), path);
    QCOMPARE(widgets.size(), 7);
    QVERIFY(node->getUUID().empty());
    // Exactly one entry remains in the folder, so no second or temporary file was left next to the
    // form.
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"make.build.xml"});
}

// A form that does not fit leaves nothing behind: the user is told, then
// warned with the reason, and gets nothing.
void FormLoaderTest::fullDiskLeavesNoForm()
{
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    const QByteArray ownFolder = qgetenv("TOLVANE_APP_DIR");
    // The guard restores the variable on every return, including one from a failed check.
    const auto restore = qScopeGuard([&] { qputenv("TOLVANE_APP_DIR", ownFolder); });
    // The expected paths below assume the loader takes its application folder from this variable,
    // so forms are written to the small disk.
    qputenv("TOLVANE_APP_DIR", QFile::encodeName(disk.path()));
    const QString folder = disk.path() + QStringLiteral("/plugins/Automatic Created From Job/Tools");
    QVERIFY(QDir().mkpath(folder));
    // Leaves no free space, so writing the form must fail.
    QVERIFY(disk.leaveFree(0));

    XPtr<PluginConfig> node = nodeConfig("Tools", "make", "build");
    const QString path = folder + QStringLiteral("/make.build.xml");
    QSignalSpy created(UILoader::getInstance(), &UILoader::pluginXMLAutocreated);
    m_driver->clickButton(QStringLiteral("OK"));
    m_driver->clickButton(QStringLiteral("OK"));
    QList<QObject*> widgets;
    QVERIFY(!editingLoad(node, widgets));

    const QStringList seen = m_driver->seenDialogs();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0), informationBox("make", "build", path));
    QVERIFY2(seen.at(1).startsWith(warningBox(path)), qPrintable(seen.at(1)));
    // The warning names the system's message for a full disk.
    QVERIFY2(seen.at(1).contains(qt_error_string(ENOSPC)), qPrintable(seen.at(1)));
    QCOMPARE(created.count(), 0);
    // The failed write leaves not even an empty or partial file in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(node->getPluginConfigFile().empty());
    QVERIFY(node->getUUID().empty());
}

TOLVANE_TEST_MAIN(FormLoaderTest)
#include "tst_formloader.moc"
