/*
 * Checks a Qt Designer custom-widget collection library by loading it from the WendlePlugins
 * folder next to the test binary. It checks each entry's widget-box data, icon, default form XML,
 * created widget and config item, and how the collection object lives and dies. All tests share
 * one QPluginLoader, whose instance() is the collection; collection() and plugin() reach the
 * entries through it. freshCollection() deletes that instance so the next call builds an
 * uninitialised collection. Form-loading tests run QUiLoader over the same plug-in folder, so
 * forms built from domXml() text become the library's widget classes.
 */
#include "WendleCheckbox.h"
#include "WendleCombobox.h"
#include "WendleFileBrowser.h"
#include "WendleInputbox.h"
#include "WendleLineEdit.h"
#include "WendleListbox.h"
#include "WendleMainWindow.h"
#include "WendleRadioGroupBox.h"
#include "WendleRadiobox.h"
#include "WendleVarListView.h"
#include "WendleVarViewBox.h"

#include "AppPaths.h"
#include "TestMain.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPropertyEditorInterface>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiTools/QUiLoader>

#include <QBuffer>
#include <QIcon>
#include <QPluginLoader>
#include <QPointer>
#include <QResource>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QUuid>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// Maps a widget class name to the meta object of the class linked into this test. createWidget
// compares pointers against it, so a widget of a subclass or of another copy of the class does not
// match.
const QMetaObject* widgetMetaObject(const QString& className)
{
    // Built once on first call. value() returns nullptr for a name not listed, which then never
    // equals a real widget's meta object.
    static const QHash<QString, const QMetaObject*> metaObjects{
        {QStringLiteral("WendleLineEdit"), &WendleLineEdit::staticMetaObject},
        {QStringLiteral("WendleMainWindow"), &WendleMainWindow::staticMetaObject},
        {QStringLiteral("WendleCombobox"), &WendleCombobox::staticMetaObject},
        {QStringLiteral("WendleListbox"), &WendleListbox::staticMetaObject},
        {QStringLiteral("WendleInputbox"), &WendleInputbox::staticMetaObject},
        {QStringLiteral("WendleRadioGroupBox"), &WendleRadioGroupBox::staticMetaObject},
        {QStringLiteral("WendleRadiobox"), &WendleRadiobox::staticMetaObject},
        {QStringLiteral("WendleCheckbox"), &WendleCheckbox::staticMetaObject},
        {QStringLiteral("WendleFileBrowser"), &WendleFileBrowser::staticMetaObject},
        {QStringLiteral("WendleVarViewBox"), &WendleVarViewBox::staticMetaObject},
        {QStringLiteral("WendleVarListView"), &WendleVarListView::staticMetaObject},
    };
    // An unknown className yields nullptr rather than a default entry.
    return metaObjects.value(className);
}

// A property editor that only records what reaches it.
class RecordingPropertyEditor : public QDesignerPropertyEditorInterface
{
public:
    // Each override is a no-op or returns an empty value, so nothing here reacts to what the
    // plug-in sends. Only the inherited propertyChanged signal is watched, through a QSignalSpy.
    explicit RecordingPropertyEditor(QWidget* parent = nullptr) : QDesignerPropertyEditorInterface(parent) {}
    bool isReadOnly() const override { return false; }
    QObject* object() const override { return nullptr; }
    QString currentPropertyName() const override { return QString(); }
    void setObject(QObject*) override {}
    void setPropertyValue(const QString&, const QVariant&, bool) override {}
    void setReadOnly(bool) override {}
};

// One widget element of a form as a list of lines: "geometry: 0,0 200x20",
// then one line per property: name, "*" for stdset="0", element and text,
// and any comment.
QStringList describeWidget(const QString& xml, QString* className, QString* objectName)
{
    // Lines are appended in document order, so the result compares directly against the expected
    // list, order included.
    QStringList lines;
    QXmlStreamReader reader(xml);
    // The text must begin with a widget element. Otherwise the single marker line is returned and
    // both out-parameters are left untouched, so the caller's className and objectName stay empty.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("widget"))
        return {QStringLiteral("no widget element")};
    *className = reader.attributes().value(QLatin1String("class")).toString();
    *objectName = reader.attributes().value(QLatin1String("name")).toString();
    // Reads direct children of the widget until its end element. A nested widget therefore shows
    // up as an "unexpected widget" line instead of being walked.
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("property")) {
            lines << QStringLiteral("unexpected ") + reader.name().toString();
            // Skips the whole subtree so the next readNextStartElement lands on the following
            // sibling.
            reader.skipCurrentElement();
            continue;
        }
        const QString name = reader.attributes().value(QLatin1String("name")).toString();
        const QString stdset = reader.attributes().value(QLatin1String("stdset")).toString();
        // Example: name="nodeVersion" with stdset="0" starts the line as "nodeVersion*: ". With no
        // stdset attribute it starts as "nodeVersion: ".
        QString line = name + (stdset == QLatin1String("0") ? QStringLiteral("*") : QString()) + QStringLiteral(": ");
        // Any other stdset value, such as "1", is spelled out after the colon so it cannot pass as
        // the default.
        if (!stdset.isEmpty() && stdset != QLatin1String("0"))
            line += QStringLiteral("stdset=") + stdset + QLatin1Char(' ');
        // Counts value elements so that a property with none or several is flagged instead of
        // silently merged.
        int values = 0;
        while (reader.readNextStartElement()) {
            ++values;
            const QString type = reader.name().toString();
            const QString comment = reader.attributes().value(QLatin1String("comment")).toString();
            // These two types hold child elements rather than text. Each child becomes name=text,
            // for example <rect><x>0</x><y>0</y><width>200</width><height>20</height></rect>
            // becomes "rect x=0,y=0,width=200,height=20".
            if (type == QLatin1String("rect") || type == QLatin1String("stringlist")) {
                QStringList parts;
                // Stops at the rect or stringlist end element, which leaves the reader ready for
                // the property's next value.
                while (reader.readNextStartElement())
                    parts << reader.name().toString() + QLatin1Char('=') + reader.readElementText();
                line += type + QLatin1Char(' ') + parts.join(QLatin1Char(','));
            } else {
                // readElementText consumes through the value's end element. An empty <string/>
                // gives string "" as in the expected lines.
                line += type + QStringLiteral(" \"") + reader.readElementText() + QLatin1Char('"');
            }
            if (!comment.isEmpty())
                line += QStringLiteral(" // ") + comment;
        }
        // Example: a property holding both <string> and <number> gets " (2 values)" appended, and
        // one with no value element gets " (0 values)".
        if (values != 1)
            line += QStringLiteral(" (%1 values)").arg(values);
        lines << line;
    }
    // A malformed or truncated document still returns the lines read so far, with the parser's
    // message last, so the comparison fails with visible context.
    if (reader.hasError())
        lines << QStringLiteral("error: ") + reader.errorString();
    return lines;
}

// Builds the expected lines for a field widget: geometry 200 wide at the given height, then the
// caller's own lines, then the three properties every field shares, then the trailing lines.
// Example: fieldLines("WendleCheckbox::NormalParameter", 20, {text line}, {}) gives geometry,
// text, parameterType, relatedCommandSwitch*, commandParameterOrder*.
QStringList fieldLines(const QString& className, int height, const QStringList& own, const QStringList& after)
{
    return QStringList{QStringLiteral("geometry: rect x=0,y=0,width=200,height=%1").arg(height)} + own
        + QStringList{QStringLiteral("parameterType: enum \"%1\"").arg(className),
                      QStringLiteral("relatedCommandSwitch*: string \"\""),
                      QStringLiteral("commandParameterOrder*: number \"0\"")}
        + after;
}

// For fields that carry a value, the type is ClassName::NormalParameter at height 20, with no own
// lines. It is followed by quoteThisParameter and requiredParameter*, then any class-specific
// lines in after.
QStringList valueFieldLines(const QString& className, const QStringList& after = {})
{
    return fieldLines(className + QStringLiteral("::NormalParameter"), 20, {},
                      QStringList{QStringLiteral("quoteThisParameter: enum "
                                                 "\"QuoteParameter_No_Space_Between_Switch_And_Parameter\""),
                                  QStringLiteral("requiredParameter*: bool \"true\"")}
                          + after);
}

// A form whose top widget holds the given widget elements.
QByteArray form(const QString& topWidget, const QStringList& children)
{
    // topWidget is expected to be one widget element, so its last "</widget>" is its own closing
    // tag. Inserting there makes every child a direct child of the top widget.
    QString text = topWidget;
    text.insert(text.lastIndexOf(QLatin1String("</widget>")), children.join(QString()));
    // Wrapped as a version 4.0 ui document whose class is mainWindow, and encoded as UTF-8 for
    // QBuffer and QUiLoader.
    return (QStringLiteral("<ui version=\"4.0\"><class>mainWindow</class>") + text + QStringLiteral("</ui>")).toUtf8();
}

} // namespace

class CollectionTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every other test. A failure here stops the run, so no later test reaches a
    // null collection().
    void initTestCase()
    {
        // GetApplicationDirectory returns a std::string, converted here. The library is looked for
        // only in this folder.
        m_pluginFolder = QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/WendlePlugins");
        // Guards that the folder really lies under the application directory the test environment
        // reports, so the library loaded is the one built beside the test.
        QVERIFY(m_pluginFolder.startsWith(Tolvane::Testing::TestEnvironment::current()->applicationDirectory()));
        m_loader.setFileName(m_pluginFolder + QStringLiteral("/libtolvanewidgets.so"));
        // load() failing leaves instance() null, so the loader's error text is shown here instead
        // of a crash later.
        QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
        // The loaded root object must implement the collection interface. Otherwise collection()
        // returns null and every later test would fail.
        QVERIFY(collection());
    }

    // The widget box entries, in the collection's order.
    void widgets_data()
    {
        // index ties each row to its position in customWidgets(), so reordering the rows or the
        // collection breaks the match.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("includeFile");
        QTest::addColumn<QString>("iconFile");
        QTest::addColumn<bool>("container");
        // Plain C strings are kept in a local table and turned into QStrings per row. An empty
        // toolTip means the entry reports an empty string.
        const struct {
            const char* name;
            const char* toolTip;
            const char* include;
            const char* icon;
            bool container;
        } rows[] = {
            {"WendleLineEdit", "", "UILineEdit.h", "lineedit.png", false},
            {"WendleMainWindow", "", "WendleMainWindow.h", "widget.png", true},
            {"WendleCombobox", "Combo Box Widget for Action Designer", "UILineEdit.h", "combobox.png", false},
            {"WendleListbox", "List Box Widget for Action Designer", "UIListbox.h", "listbox.png", false},
            {"WendleInputbox", "Multiline Inupt Box Widget for Action Designer", "UIInputBox.h", "textedit.png", false},
            {"WendleRadioGroupBox", "RadioGroup Box Widget for Action Designer", "UIRadioGroupBox.h", "groupbox.png",
             true},
            {"WendleRadiobox", "Radio Box Widget for Action Designer", "UIRadiobox.h", "radiobutton.png", false},
            {"WendleCheckbox", "Check Box Widget for Action Designer", "UICheckbox.h", "checkbox.png", false},
            {"WendleFileBrowser", "File or dir browser widget", "UIFileBrowser.h", "listview.png", false},
            {"WendleVarViewBox", "Variable Combo Box Widget for Action Designer", "UILineEdit.h", "combobox.png",
             false},
            {"WendleVarListView", "Variable List Box Widget for Action Designer", "UIVarListView.h", "listbox.png",
             false},
        };
        int index = 0;
        for (const auto& row : rows) {
            // The widget name doubles as the data tag, so each tag is unique only while the names
            // are.
            QTest::newRow(row.name) << index++ << QString::fromLatin1(row.name) << QString::fromLatin1(row.toolTip)
                                    << QString::fromLatin1(row.include) << QString::fromLatin1(row.icon)
                                    << row.container;
        }
    }
    void widgets()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, toolTip);
        QFETCH(QString, includeFile);
        QFETCH(QString, iconFile);
        QFETCH(bool, container);
        // Fetched afresh per row, because oneCollection and the fresh-collection tests replace the
        // collection object later in the run.
        const QList<QDesignerCustomWidgetInterface*> widgets = collection()->customWidgets();
        // The count check comes before at(index), so a shorter list fails here instead of indexing
        // out of range.
        QCOMPARE(widgets.size(), 11);
        QDesignerCustomWidgetInterface* widget = widgets.at(index);
        QCOMPARE(widget->name(), name);
        QCOMPARE(widget->group(), QStringLiteral("Action Designer Widgets"));
        QCOMPARE(widget->toolTip(), toolTip);
        QCOMPARE(widget->whatsThis(), QString());
        QCOMPARE(widget->includeFile(), includeFile);
        QCOMPARE(widget->isContainer(), container);
        QCOMPARE(widget->codeTemplate(), QString());

        // A Qt object of its own class, owned by the collection.
        auto* object = dynamic_cast<QObject*>(widget);
        QVERIFY(object);
        // Each entry is an instance of a class named after its widget with "Plugin" appended, for
        // example WendleLineEditPlugin.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), name + QStringLiteral("Plugin"));
        // qobject_cast only succeeds if the class declares the interface to the meta-object
        // system, which is what Designer relies on.
        QCOMPARE(qobject_cast<QDesignerCustomWidgetInterface*>(object), widget);
        // Parenting to the collection means deleting the collection deletes every entry, which
        // oneCollection relies on.
        QCOMPARE(object->parent(), m_loader.instance());

        // No image without a form designer; with its images, the named one.
        QVERIFY(widget->icon().pixmap(QSize(4, 4)).isNull());
        // TEST_ICONS_RCC names a compiled resource file. Registering it makes the resource paths
        // the icons use resolvable for the rest of this row.
        QVERIFY(QResource::registerResource(QStringLiteral(TEST_ICONS_RCC)));
        // The guard unregisters even when a QCOMPARE below returns early. The next data row
        // registers the same file again.
        const auto unregister = qScopeGuard([] { QResource::unregisterResource(QStringLiteral(TEST_ICONS_RCC)); });
        const QIcon icon = widget->icon();
        QVERIFY(!icon.isNull());
        // TEST_ICONS_DIR is the folder holding the source images. The file name comes from the
        // row.
        const QImage expected(QStringLiteral(TEST_ICONS_DIR "/") + iconFile);
        QVERIFY(!expected.isNull());
        // Identity is judged by one pixel: (1,1) of a 4x4 rendering of the icon must equal (1,1)
        // of the image file.
        QCOMPARE(icon.pixmap(QSize(4, 4)).toImage().pixel(1, 1), expected.pixel(1, 1));
    }

    // The group is translated in each plug-in class's own context.
    void groupTranslatedByItsClass()
    {
        // Answers only the group text and returns the context it was asked in. Any other source
        // text gets an empty string, which QCoreApplication treats as no translation.
        class ContextTranslator : public QTranslator
        {
        public:
            QString translate(const char* context, const char* sourceText, const char*, int) const override
            {
                return QByteArray(sourceText) == "Action Designer Widgets" ? QString::fromLatin1(context) : QString();
            }
            // Reports non-empty so the application does not treat this translator as empty.
            bool isEmpty() const override { return false; }
        } translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The guard is declared after translator, so it is destroyed first and the translator is
        // removed before its own destructor runs.
        const auto remove = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });
        // Example: WendleLineEdit's group must read "WendleLineEditPlugin", showing its tr context
        // is its own plug-in class.
        for (QDesignerCustomWidgetInterface* widget : collection()->customWidgets())
            QCOMPARE(widget->group(), widget->name() + QStringLiteral("Plugin"));
    }

    // The default form text of each class, property by property.
    void domXml_data()
    {
        // objectName is the name attribute the default XML gives the widget; properties is the
        // expected describeWidget output.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QStringList>("properties");
        QTest::newRow("line edit") << QStringLiteral("WendleLineEdit") << QStringLiteral("lineEditWidget")
                                   << valueFieldLines(QStringLiteral("WendleLineEdit"),
                                                      {QStringLiteral("isPasswordBox*: bool \"false\"")});
        // Only the top widget spells its whole list out. Its comment texts must match the XML's
        // comment attributes character for character.
        QTest::newRow("top widget")
            << QStringLiteral("WendleMainWindow") << QStringLiteral("mainWindow")
            << QStringList{
                   QStringLiteral("geometry: rect x=0,y=0,width=500,height=400"),
                   QStringLiteral("nodeUUID: string \"\" // the UUID of the node, automatic generated, you can input "
                                  "your own, it's used to find node in Tolvane"),
                   QStringLiteral("nodeName: string \"NewApp_subcommandA\" // Name of the plugin node, suggested "
                                  "format is Application name then subcommand name, for example perforce_submit"),
                   QStringLiteral("nodeIconFileName*: string \"NewApp_subcommandA.png\" // Icon file name of the "
                                  "pluginNode(only the file name), should be in the same dir as node plugin xml file"),
                   QStringLiteral("nodeVersion*: uInt \"1\""),
                   QStringLiteral("applicationName*: string \"NewApp\" // The application's name which this node "
                                  "will plugged into. for example, perforce"),
                   QStringLiteral("applicationType*: enum \"WendleMainWindow::ExternalApplication\""),
                   QStringLiteral("applicationFilename*: string \"NewApp.exe\" // The application's executable or "
                                  "dll file name, for exmaple perforce.exe"),
                   QStringLiteral("subCommand*: string \"subcommandA\" // The application's sub-command. some "
                                  "application provide multiple commands. Keep this field empty if your applicatoin "
                                  "executable don't have sub-command, forexmaple, submit"),
                   QStringLiteral("returnValues: stringlist string=TRUE:$RETURN==0,string=FALSE:$RETURN!=0"),
               };
        QTest::newRow("combo box") << QStringLiteral("WendleCombobox") << QStringLiteral("comboBoxWidget")
                                   << valueFieldLines(QStringLiteral("WendleCombobox"));
        QTest::newRow("list box") << QStringLiteral("WendleListbox") << QStringLiteral("ListboxWidget")
                                  << valueFieldLines(QStringLiteral("WendleListbox"));
        QTest::newRow("input box") << QStringLiteral("WendleInputbox") << QStringLiteral("InputboxWidget")
                                   << valueFieldLines(QStringLiteral("WendleInputbox"));
        QTest::newRow("radio group box")
            << QStringLiteral("WendleRadioGroupBox") << QStringLiteral("RadioGroupBoxWidget")
            << fieldLines(QStringLiteral("WendleRadioGroupBox::Container"), 80,
                          {QStringLiteral("title: string \"GroupBox\"")}, {});
        QTest::newRow("radio box") << QStringLiteral("WendleRadiobox") << QStringLiteral("RadioboxWidget")
                                   << fieldLines(QStringLiteral("WendleRadiobox::NormalParameter"), 20,
                                                 {QStringLiteral("text: string \"Double click to change text\"")},
                                                 {});
        QTest::newRow("check box") << QStringLiteral("WendleCheckbox") << QStringLiteral("CheckboxWidget")
                                   << fieldLines(QStringLiteral("WendleCheckbox::NormalParameter"), 20,
                                                 {QStringLiteral("text: string \"Double click to change text\"")},
                                                 {});
        QTest::newRow("file browser") << QStringLiteral("WendleFileBrowser") << QStringLiteral("FileBrowserWidget")
                                      << valueFieldLines(QStringLiteral("WendleFileBrowser"),
                                                         {QStringLiteral("browseDirOrFile: enum "
                                                                         "\"WendleFileBrowser::FileBrowser\""),
                                                          QStringLiteral("fileTypeFilter*: string \"*.*;;*.cpp;;*.h;;\""),
                                                          QStringLiteral("supportMultipleFiles*: bool \"false\""),
                                                          QStringLiteral("multipleFilesSeperator*: string \";\"")});
        QTest::newRow("variable box") << QStringLiteral("WendleVarViewBox") << QStringLiteral("VarViewBoxWidget")
                                      << valueFieldLines(QStringLiteral("WendleVarViewBox"));
        QTest::newRow("variable list") << QStringLiteral("WendleVarListView") << QStringLiteral("VarListViewWidget")
                                       << valueFieldLines(QStringLiteral("WendleVarListView"));
    }
    void domXml()
    {
        QFETCH(QString, name);
        QFETCH(QString, objectName);
        QFETCH(QStringList, properties);
        // A name missing from the collection gives nullptr, caught by the QVERIFY before domXml()
        // is called on it.
        QDesignerCustomWidgetInterface* widget = plugin(name);
        QVERIFY(widget);
        QString className;
        QString parsedObjectName;
        // describeWidget fills className and parsedObjectName from the widget element's class and
        // name attributes.
        const QStringList parsed = describeWidget(widget->domXml(), &className, &parsedObjectName);
        QCOMPARE(className, name);
        QCOMPARE(parsedObjectName, objectName);
        // QCOMPARE on string lists reports the first differing line, which points at the property
        // that changed.
        QCOMPARE(parsed, properties);
    }

    // Each field makes its own fresh item; one copy of each class per
    // process: the collection's widgets are the library's classes.
    void createWidget_data()
    {
        // itemKind empty marks the top widget, which has no config item of its own.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("itemKind");
        // Each pair gives the class name and the kindName() its config item must report.
        const char* const rows[][2] = {
            {"WendleLineEdit", "LineEdit"},       {"WendleMainWindow", ""},           {"WendleCombobox", "ComboBox"},
            {"WendleListbox", "ListBox"},         {"WendleInputbox", "InputBox"},     {"WendleRadioGroupBox", "RadioGroupBox"},
            {"WendleRadiobox", "RadioBox"},       {"WendleCheckbox", "CheckBox"},     {"WendleFileBrowser", "FileBrowser"},
            {"WendleVarViewBox", "VarViewBox"},   {"WendleVarListView", "VarListView"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }
    void createWidget()
    {
        QFETCH(QString, name);
        QFETCH(QString, itemKind);
        // A stack parent owns the first widget, so it is deleted when this function returns.
        QWidget parent;
        QDesignerCustomWidgetInterface* widgetPlugin = plugin(name);
        QVERIFY(widgetPlugin);
        // QPointer turns to null if the widget is deleted early, so the later checks do not touch
        // a dead object.
        QPointer<QWidget> widget = widgetPlugin->createWidget(&parent);
        QVERIFY(widget);
        QCOMPARE(widget->parent(), &parent);
        // Equal meta-object pointers show the created widget is exactly the class this test links
        // against, not a same-named copy.
        QCOMPARE(widget->metaObject(), widgetMetaObject(name));
        if (itemKind.isEmpty()) {
            auto* window = qobject_cast<WendleMainWindow*>(widget);
            QVERIFY(window);
            // The version is read through the PluginConfig base, which hides any getVersion of the
            // derived class.
            QCOMPARE(window->PluginConfig::getVersion(), std::string("2.0"));
            QVERIFY(window->getParaConfigItems().empty());
        } else {
            // Field widgets also derive from UICommon. The cross-cast fails, and the QVERIFY stops
            // the row, if a class lacks it.
            auto* field = dynamic_cast<UICommon*>(widget.data());
            QVERIFY(field);
            QVERIFY(field->getConfigObj());
            QCOMPARE(QString::fromLatin1(field->getConfigObj()->kindName()), itemKind);
            // A newly created field's config object has an empty className string.
            QCOMPARE(field->getConfigObj()->className(), std::string());
            QCOMPARE(field->getWidget(), widget.data());
            const XPtr<IConfigItem> item = field->getConfigObj();
            QCOMPARE(item->count(), 2); // the field's and this one
        }
        // A second widget has an item of its own.
        std::unique_ptr<QWidget> second(widgetPlugin->createWidget(nullptr));
        // Skipped for the top widget, where the cast to UICommon has nothing to compare.
        if (!itemKind.isEmpty())
            QVERIFY(dynamic_cast<UICommon*>(second.get())->getConfigObj()
                    != dynamic_cast<UICommon*>(widget.data())->getConfigObj());
    }

    // The host keeps one collection while it lives, and gets a new one
    // once it is gone.
    void oneCollection()
    {
        // instance() builds the collection on first call and returns the same object while it
        // lives.
        QObject* first = m_loader.instance();
        QVERIFY(first);
        QCOMPARE(m_loader.instance(), first);
        QPluginLoader other(m_loader.fileName());
        // A second loader for the same library file gets the same root object, not a new one.
        QCOMPARE(other.instance(), first);

        // QPointer clears itself when its object is destroyed, which is how the deletion below is
        // observed.
        QPointer<QObject> guard(first);
        const QPointer<QObject> lineEditPlugin = dynamic_cast<QObject*>(plugin(QStringLiteral("WendleLineEdit")));
        // Deleting the root object directly is what both the loader and this test treat as the
        // collection being gone.
        delete first;
        QVERIFY(!guard);
        QVERIFY(!lineEditPlugin); // the plug-ins died with it

        // With the old object gone, instance() creates a new collection. Every later test uses
        // this one through collection().
        QObject* second = m_loader.instance();
        QVERIFY(second);
        QCOMPARE(other.instance(), second);
        // The new collection again holds all 11 entries, each created anew.
        QCOMPARE(qobject_cast<QDesignerCustomWidgetCollectionInterface*>(second)->customWidgets().size(), 11);
    }

    // The form builder sets the top widget up without a form editor: a
    // generated identifier goes nowhere.
    void noRelayWithoutFormEditor()
    {
        // Earlier tests may have left the top-widget plug-in initialised; a new collection starts
        // uninitialised.
        freshCollection();
        QDesignerCustomWidgetInterface* topPlugin = plugin(QStringLiteral("WendleMainWindow"));
        // The string-based SIGNAL form is used because the plug-in class is reachable only as a
        // QObject here. isValid() fails if no such signal exists.
        QSignalSpy relayed(dynamic_cast<QObject*>(topPlugin), SIGNAL(propertyChanged(QString,QVariant)));
        QVERIFY(relayed.isValid());

        // A widget made before initialize() still gets a non-empty nodeUUID on read.
        std::unique_ptr<QWidget> before(topPlugin->createWidget(nullptr));
        QVERIFY(!before->property("nodeUUID").toString().isEmpty());
        // A null form editor still counts as initialised, as the next check shows.
        topPlugin->initialize(nullptr);
        QVERIFY(topPlugin->isInitialized());
        std::unique_ptr<QWidget> after(topPlugin->createWidget(nullptr));
        QVERIFY(!after->property("nodeUUID").toString().isEmpty());
        // Neither widget, made before or after initialize, relays its identifier when there is no
        // form editor.
        QCOMPARE(relayed.size(), 0);
    }

    void noRelayWithoutPropertyEditor()
    {
        freshCollection();
        // A form editor with no property editor set. Its stack lifetime ends with this function.
        QDesignerFormEditorInterface formEditor;
        QDesignerCustomWidgetInterface* topPlugin = plugin(QStringLiteral("WendleMainWindow"));
        topPlugin->initialize(&formEditor);
        QSignalSpy relayed(dynamic_cast<QObject*>(topPlugin), SIGNAL(propertyChanged(QString,QVariant)));
        std::unique_ptr<QWidget> window(topPlugin->createWidget(nullptr));
        QVERIFY(!window->property("nodeUUID").toString().isEmpty());
        // The identifier is still made on read, but with no property editor nothing is relayed.
        QCOMPARE(relayed.size(), 0);
    }

    // In the form designer each generated identifier reaches the property
    // editor once; nothing else does.
    void relayToPropertyEditor()
    {
        freshCollection();
        QDesignerFormEditorInterface formEditor;
        // Owned by the unique_ptr below; the form editor is only handed the raw pointer.
        auto* propertyEditor = new RecordingPropertyEditor;
        const std::unique_ptr<RecordingPropertyEditor> ownsEditor(propertyEditor);
        formEditor.setPropertyEditor(propertyEditor);
        // Spies on the property editor's own propertyChanged signal, so only what the plug-in
        // pushes into the editor is counted.
        QSignalSpy received(propertyEditor, &QDesignerPropertyEditorInterface::propertyChanged);

        QDesignerCustomWidgetInterface* topPlugin = plugin(QStringLiteral("WendleMainWindow"));
        topPlugin->initialize(&formEditor);
        QVERIFY(topPlugin->isInitialized());

        QStringList made;
        // Three widgets, each destroyed at the end of its iteration, should give three relays in
        // order.
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QWidget> window(topPlugin->createWidget(nullptr));
            made << window->property("nodeUUID").toString();
            // A second read returns the identifier made on the first read rather than a new one.
            QCOMPARE(window->property("nodeUUID").toString(), made.last());
        }
        // A given identifier is no news; neither is any other property.
        std::unique_ptr<QWidget> given(topPlugin->createWidget(nullptr));
        // An identifier set by hand is kept as given and must not be relayed.
        given->setProperty("nodeUUID", QStringLiteral("{given}"));
        QCOMPARE(given->property("nodeUUID").toString(), QStringLiteral("{given}"));
        // Calls checkProperty by name through the meta-object system. invokeMethod returns false
        // if no such invokable exists, and a nodeName change must relay nothing.
        QVERIFY(QMetaObject::invokeMethod(dynamic_cast<QObject*>(topPlugin), "checkProperty",
                                          Q_ARG(QString, QStringLiteral("nodeName")),
                                          Q_ARG(QVariant, QVariant(QStringLiteral("x")))));

        // Exactly one relay per generated identifier: three, with nothing from the given
        // identifier or from nodeName.
        QCOMPARE(received.size(), made.size());
        for (int i = 0; i < made.size(); ++i) {
            QCOMPARE(received.at(i).at(0).toString(), QStringLiteral("nodeUUID"));
            QCOMPARE(received.at(i).at(1).toString(), made.at(i));
            // Each relayed value is the identifier read from the widget and parses as a non-null
            // UUID.
            QVERIFY(!QUuid::fromString(made.at(i)).isNull());
        }
        // Hands the plug-in a null form editor before the local formEditor and property editor are
        // destroyed at the end of this function.
        topPlugin->initialize(nullptr);
    }

    // A form put together from the default texts builds into the defaults.
    void formOfDefaults()
    {
        // Every entry but the top widget contributes its default XML. They are gathered in
        // collection order, which sets the child order checked below.
        QStringList fields;
        for (QDesignerCustomWidgetInterface* widget : collection()->customWidgets()) {
            if (widget->name() != QLatin1String("WendleMainWindow"))
                fields << widget->domXml();
        }
        QUiLoader loader;
        // Only the plug-in folder is searched, so the custom classes come from the library under
        // test.
        loader.clearPluginPaths();
        loader.addPluginPath(m_pluginFolder);
        // The children are inserted inside the top widget's default XML, giving one form with
        // every field under the main window.
        QByteArray text = form(plugin(QStringLiteral("WendleMainWindow"))->domXml(), fields);
        QBuffer buffer(&text);
        QWidget host;
        // host becomes the top widget's parent and deletes it when the test ends.
        QWidget* top = loader.load(&buffer, &host);
        QVERIFY2(top, qPrintable(loader.errorString()));

        auto* window = qobject_cast<WendleMainWindow*>(top);
        QVERIFY(window);
        // 500x400 comes from the top widget's default geometry.
        QCOMPARE(window->size(), QSize(500, 400));
        QCOMPARE(window->getNodeName(), QStringLiteral("NewApp_subcommandA"));
        QCOMPARE(window->getNodeIcon(), QStringLiteral("NewApp_subcommandA.png"));
        QCOMPARE(window->getVersion(), 1u);
        QCOMPARE(window->getAppName(), QStringLiteral("NewApp"));
        QCOMPARE(window->getAppType(), WendleMainWindow::ExternalApplication);
        // The plug-in type is read through the PluginConfig base. The form does not set it, so
        // "command" is the default.
        QCOMPARE(window->PluginConfig::getType(), std::string("command"));
        // The executor is what the applicationFilename property feeds.
        QCOMPARE(window->getExecutor(), QStringLiteral("NewApp.exe"));
        QCOMPARE(window->getSubcommand(), QStringLiteral("subcommandA"));
        QCOMPARE(window->getReturnValues(),
                 QStringList({QStringLiteral("TRUE:$RETURN==0"), QStringLiteral("FALSE:$RETURN!=0")}));

        // Direct children only, so widgets that fields create internally are not counted.
        const QList<QWidget*> children = window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        QStringList classes;
        for (QWidget* child : children) {
            classes << QString::fromLatin1(child->metaObject()->className());
            auto* field = dynamic_cast<UICommon*>(child);
            QVERIFY2(field, child->metaObject()->className());
            const XPtr<IConfigItem> item = field->getConfigObj();
            // The radio group box is the single container field: 80 high and a ContainerItem;
            // every other field is 20 high and a NormalItem.
            const bool groupBox = classes.last() == QLatin1String("WendleRadioGroupBox");
            QCOMPARE(child->height(), groupBox ? 80 : 20);
            QCOMPARE(child->width(), 200);
            QCOMPARE(item->getType(), int(groupBox ? IConfigItem::ContainerItem : IConfigItem::NormalItem));
            QCOMPARE(item->getAttribute("relatedParameter"), std::string());
            QCOMPARE(item->getAttribute("ParameterOrder"), std::string("0"));
            // Decided from the widget's own meta object rather than the form. Classes with a
            // requiredParameter property must report required "TRUE" and a quote as separator; the
            // others leave both empty.
            const bool hasValue = child->metaObject()->indexOfProperty("requiredParameter") >= 0;
            QCOMPARE(item->getAttribute("required"), std::string(hasValue ? "TRUE" : ""));
            QCOMPARE(item->getAttribute("ParaSeperator"), std::string(hasValue ? "\"" : ""));
        }
        // The ten fields appear in collection order with the top widget left out.
        QCOMPARE(classes, (QStringList{QStringLiteral("WendleLineEdit"), QStringLiteral("WendleCombobox"),
                                       QStringLiteral("WendleListbox"), QStringLiteral("WendleInputbox"),
                                       QStringLiteral("WendleRadioGroupBox"), QStringLiteral("WendleRadiobox"),
                                       QStringLiteral("WendleCheckbox"), QStringLiteral("WendleFileBrowser"),
                                       QStringLiteral("WendleVarViewBox"), QStringLiteral("WendleVarListView")}));

        auto* lineEdit = window->findChild<WendleLineEdit*>(QStringLiteral("lineEditWidget"));
        QVERIFY(lineEdit);
        QCOMPARE(lineEdit->getPasswordBox(), false);
        // The false bool property is stored in the config item as the text "FALSE".
        QCOMPARE(lineEdit->getConfigObj()->getAttribute("isPasswordBox"), std::string("FALSE"));
        auto* browser = window->findChild<WendleFileBrowser*>(QStringLiteral("FileBrowserWidget"));
        QVERIFY(browser);
        QCOMPARE(browser->getBrowserType(), WendleFileBrowser::FileBrowser);
        // Both filter getters must return the default filter text.
        QCOMPARE(browser->getBrowserFilter(), QStringLiteral("*.*;;*.cpp;;*.h;;"));
        QCOMPARE(browser->getFilter(), QStringLiteral("*.*;;*.cpp;;*.h;;"));
        QCOMPARE(browser->getSupportMultipFiles(), false);
        QCOMPARE(browser->getFilesSeperator(), QStringLiteral(";"));
        auto* checkBox = window->findChild<WendleCheckbox*>(QStringLiteral("CheckboxWidget"));
        QVERIFY(checkBox);
        QCOMPARE(checkBox->text(), QStringLiteral("Double click to change text"));
        auto* radioBox = window->findChild<WendleRadiobox*>(QStringLiteral("RadioboxWidget"));
        QVERIFY(radioBox);
        QCOMPARE(radioBox->text(), QStringLiteral("Double click to change text"));
        auto* groupBox = window->findChild<WendleRadioGroupBox*>(QStringLiteral("RadioGroupBoxWidget"));
        QVERIFY(groupBox);
        QCOMPARE(groupBox->title(), QStringLiteral("GroupBox"));
        // The group box's parameter type comes from its enum property in the form, read back as
        // the enum value.
        QCOMPARE(groupBox->getParameterType(), WendleRadioGroupBox::Container);

        // Read last: an empty identifier is made on the first read.
        QVERIFY(!QUuid::fromString(window->getNodeUUID()).isNull());
    }

    // Forms name enumeration keys bare or qualified with the widget's class.
    void enumKeys_data()
    {
        // Each data row loads a one-property form and reads the enum back as an int.
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("value");
        // value is the integer the widget must report once the key is applied.
        const struct {
            const char* className;
            const char* property;
            const char* key;
            int value;
        } rows[] = {
            {"WendleLineEdit", "parameterType", "PrefixParameter", 1},
            {"WendleCheckbox", "parameterType", "Property", 3},
            {"WendleVarListView", "parameterType", "EnvionrentmentParameter", 2},
            {"WendleRadioGroupBox", "parameterType", "Container", 4},
            {"WendleCombobox", "quoteThisParameter", "Only_Space_Between_Switch_And_Parameter", 2},
            {"WendleInputbox", "quoteThisParameter", "No_Space_No_Quotation", 3},
            {"WendleFileBrowser", "browseDirOrFile", "DirBrowser", 0},
            {"WendleMainWindow", "applicationType", "BuildInFunction", 2},
            {"WendleMainWindow", "applicationType", "ExternalPlugin", 1},
        };
        for (const auto& row : rows) {
            // Each table row gives two data rows. Example: the Combobox row gives
            // "Only_Space_Between_Switch_And_Parameter" and
            // "WendleCombobox::Only_Space_Between_Switch_And_Parameter", both expecting 2.
            for (const bool qualified : {false, true}) {
                const QString key = qualified ? QStringLiteral("%1::%2").arg(QLatin1String(row.className),
                                                                             QLatin1String(row.key))
                                              : QString::fromLatin1(row.key);
                // The key goes in through "%s" so that it is never read as a format string. Since
                // it is also the tag, the keys must stay unique across the table.
                QTest::addRow("%s", qPrintable(key))
                    << QString::fromLatin1(row.className) << QString::fromLatin1(row.property) << key << row.value;
            }
        }
    }
    void enumKeys()
    {
        QFETCH(QString, className);
        QFETCH(QString, property);
        QFETCH(QString, key);
        QFETCH(int, value);
        // Example: <property name="browseDirOrFile"><enum>DirBrowser</enum></property>.
        const QString propertyText =
            QStringLiteral("<property name=\"%1\"><enum>%2</enum></property>").arg(property, key);
        // The top widget's property must sit on the top widget itself; any other class is wrapped
        // as a child named field.
        const bool top = className == QLatin1String("WendleMainWindow");
        QString topText = QStringLiteral("<widget class=\"WendleMainWindow\" name=\"mainWindow\">%1</widget>")
                              .arg(top ? propertyText : QString());
        // For the top widget the list holds one empty string, so form() inserts nothing.
        const QStringList children{
            top ? QString()
                : QStringLiteral("<widget class=\"%1\" name=\"field\">%2</widget>").arg(className, propertyText)};

        QUiLoader loader;
        loader.clearPluginPaths();
        loader.addPluginPath(m_pluginFolder);
        QByteArray text = form(topText, children);
        QBuffer buffer(&text);
        // Loaded with no parent, so the unique_ptr owns the whole form.
        const std::unique_ptr<QWidget> window(loader.load(&buffer));
        QVERIFY2(window, qPrintable(loader.errorString()));
        QObject* target = top ? window.get() : window->findChild<QWidget*>(QStringLiteral("field"));
        QVERIFY(target);
        QCOMPARE(QString::fromLatin1(target->metaObject()->className()), className);
        // An enum property read through QObject::property converts to its integer value.
        QCOMPARE(target->property(property.toLatin1()).toInt(), value);
    }

private:
    // instance() creates the root object on demand. A root object that does not implement the
    // interface gives nullptr.
    QDesignerCustomWidgetCollectionInterface* collection()
    {
        return qobject_cast<QDesignerCustomWidgetCollectionInterface*>(m_loader.instance());
    }

    // Linear search by widget name that returns the first match. An unknown name gives nullptr,
    // which callers check with QVERIFY.
    QDesignerCustomWidgetInterface* plugin(const QString& name)
    {
        for (QDesignerCustomWidgetInterface* widget : collection()->customWidgets()) {
            if (widget->name() == name)
                return widget;
        }
        return nullptr;
    }

    // A collection no host has set up yet.
    void freshCollection()
    {
        // Deleting the current root object makes the next instance() build a new collection whose
        // entries are not yet initialised.
        delete m_loader.instance();
        // A failing QVERIFY here returns only from this helper. The failure is still recorded
        // against the calling test.
        QVERIFY(collection());
    }

    // Holds the library for the whole run. Its instance() is the shared collection that tests
    // replace by deleting it.
    QPluginLoader m_loader;
    // Set once in initTestCase. QUiLoader in the form tests searches this folder for the same
    // library.
    QString m_pluginFolder;
};

TOLVANE_TEST_MAIN(CollectionTest)
#include "tst_collection.moc"
