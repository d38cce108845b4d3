/*
 * Qt Test cases for the form field widgets and the top window, checking how each Qt property maps
 * to text attributes on the widget's configuration item, how required fields mark themselves, and
 * who owns what. Most data functions draw their rows from the FieldClasses table, either directly
 * or through addRowsPerClass. Most field tests build their widget through Field, which creates it
 * under a private parent QWidget just as a form would. Each test slot fetches its row, builds a
 * fresh widget, writes through one side (property or attribute) and reads through the other. The
 * edit helper drives the widgets the way user input does, so that the widgets' own signals fire.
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

#include "TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Style sheets used in the required-marking checks; the field's whole styleSheet() must equal one
// of these strings exactly, so extra rules or different spacing would fail the comparison.
const char* const Yellow = "background-color: rgb(255, 255, 127);";
const char* const White = "background-color: rgb(255, 255, 255);";

// One field class: how it is made and what it is made of.
struct FieldClass
{
    // Qt class name, compared with metaObject()->className() and used as the leading column and
    // row name of every data row.
    const char* name;
    // Passed to qt_metacast, where it must yield the same address as the UICommon pointer obtained
    // by dynamic_cast.
    const char* kindClass; // the configuration kind, its second base
    // Compared with kindName() of the item the widget creates when it is given no item.
    const char* itemKind;  // the kind of item it makes
    // Selects the classes that get rows in addRowsPerClass with requiredOnly set, and that get the
    // required rows in flagProperty_data.
    bool required;         // has the separator and the required flag
    // Builds the widget with an empty name; an empty XPtr item makes the widget create an item of
    // its own kind, as madeWithoutItem checks.
    QWidget* (*make)(QWidget* parent, const XPtr<IConfigItem>& item);
};

// One instantiation per class, so the table can hold plain function pointers with a shared
// signature.
template <class Field>
QWidget* makeField(QWidget* parent, const XPtr<IConfigItem>& item)
{
    return new Field(parent, std::string(), item);
}

// Row order of every per-class data function follows this order; the last seven entries have the
// required flag.
const FieldClass FieldClasses[] = {
    {"WendleCheckbox", "UICheckBox", "CheckBox", false, makeField<WendleCheckbox>},
    {"WendleRadiobox", "UIRadioBox", "RadioBox", false, makeField<WendleRadiobox>},
    {"WendleRadioGroupBox", "UIRadioGroupBox", "RadioGroupBox", false, makeField<WendleRadioGroupBox>},
    {"WendleCombobox", "UIComboBox", "ComboBox", true, makeField<WendleCombobox>},
    {"WendleVarViewBox", "UIVarViewBox", "VarViewBox", true, makeField<WendleVarViewBox>},
    {"WendleListbox", "UIListBox", "ListBox", true, makeField<WendleListbox>},
    {"WendleVarListView", "UIVarListView", "VarListView", true, makeField<WendleVarListView>},
    {"WendleInputbox", "UIInputBox", "InputBox", true, makeField<WendleInputbox>},
    {"WendleLineEdit", "UILineEdit", "LineEdit", true, makeField<WendleLineEdit>},
    {"WendleFileBrowser", "UIPluginFileBrowser", "FileBrowser", true, makeField<WendleFileBrowser>},
};

// Linear search by exact byte comparison with name; an unknown name aborts the run through qFatal,
// so a mistyped class in a data row fails at once instead of returning a reference to nothing.
const FieldClass& fieldClass(const QByteArray& name)
{
    for (const FieldClass& field : FieldClasses) {
        if (name == field.name)
            return field;
    }
    qFatal("no field class %s", name.constData());
}

// A field made the way the widget collection makes it, under its own parent.
struct Field
{
    // Declared first because members are initialized in declaration order and the widget
    // initializer takes &parent; on destruction parent deletes the widget as its child, so widget
    // and kind do not own anything.
    QWidget parent; // before the field, which is made under it

    // The accessors below dereference kind without a check, so every class in the table must
    // derive from UICommon for the dynamic_cast to succeed.
    explicit Field(const QByteArray& className, const XPtr<IConfigItem>& item = XPtr<IConfigItem>())
        : widget(fieldClass(className).make(&parent, item))
        , kind(dynamic_cast<UICommon*>(widget))
    {
    }

    // Fetched from the widget on each call, so it reflects whatever item the widget holds at that
    // moment.
    XPtr<IConfigItem> item() const { return kind->getConfigObj(); }
    // fromStdString reads the bytes as UTF-8 and toStdString writes UTF-8, so non-ASCII text
    // survives the round trip through the item's std::string attributes.
    QString attribute(const char* key) const { return QString::fromStdString(item()->getAttribute(key)); }
    void setAttribute(const char* key, const QString& text) { item()->setAttribute(key, text.toStdString()); }

    QWidget* widget;
    UICommon* kind;
};

// Rows "<class> <what>" for every field class, or only for those with the
// required flag.
void addRowsPerClass(const char* what, bool requiredOnly, const std::function<void(QTestData&)>& fill)
{
    // Each row starts with the class name column; fill must stream the remaining columns in
    // exactly the order the calling data function declared them.
    for (const FieldClass& field : FieldClasses) {
        if (requiredOnly && !field.required)
            continue;
        // Row names such as "WendleCombobox comment" must be unique within a data function, which
        // the distinct what texts guarantee.
        QTestData& row = QTest::addRow("%s %s", field.name, what) << QByteArray(field.name);
        fill(row);
    }
}

// Counts the connections a required field made, from outside.
template <class Base>
struct ConnectionProbe : Base
{
    using Base::Base;
    // QObject::receivers is protected, so this subclass exposes it; the signal must be given in
    // SIGNAL() form, and the count includes connections made by the constructor, which is why
    // callers compare differences.
    int connections(const char* signal) const { return this->receivers(signal); }
};

} // namespace

// QtTest runs each private slot as a test; a slot named X_data supplies the rows that X fetches
// with QFETCH.
class FormWidgetsTest : public QObject
{
    Q_OBJECT
private slots:
    // As the widget collection makes them: a fresh item of the field's own
    // kind, the field is its kind's widget and answers a cast by both names.
    void madeWithoutItem_data()
    {
        // One column only, so three other tests reuse this data function for their rows.
        QTest::addColumn<QByteArray>("className");
        for (const FieldClass& field : FieldClasses)
            QTest::newRow(field.name) << QByteArray(field.name);
    }
    void madeWithoutItem()
    {
        QFETCH(QByteArray, className);
        const FieldClass& kind = fieldClass(className);
        Field field(className);

        // The widget is parented to Field's own QWidget, which is what later deletes it.
        QCOMPARE(field.widget->parent(), &field.parent);
        QCOMPARE(QByteArray(field.widget->metaObject()->className()), className);
        // Even with an empty XPtr, the widget has created an item, and its kind matches the table.
        QVERIFY(field.item());
        QCOMPARE(field.item()->kindName(), kind.itemKind);
        // The class name passed at construction was std::string(), and the item carries it
        // unchanged.
        QCOMPARE(field.item()->className(), std::string());
        QCOMPARE(field.kind->getWidget(), field.widget);
        QCOMPARE(field.widget->qt_metacast(className), static_cast<void*>(field.widget));
        // Casting by the configuration kind's name lands on the UICommon subobject, which may sit
        // at a different address from the QWidget.
        QCOMPARE(field.widget->qt_metacast(kind.kindClass), static_cast<void*>(field.kind));
    }

    void madeWithItemKeepsIt_data() { madeWithoutItem_data(); }
    void madeWithItemKeepsIt()
    {
        QFETCH(QByteArray, className);
        // A line edit item is given to every class, not just the line edit, to show the widget
        // keeps the given item rather than replacing it with one of its own kind.
        XPtr<IConfigItem> item(new ItemLineEdit("Given"));
        item->setAttribute("display", "kept");
        {
            Field field(className, item);
            QCOMPARE(field.item(), item);
            // The item's display attribute is already visible as the parameterComment property
            // right after construction.
            QCOMPARE(field.widget->property("parameterComment").toString(), QStringLiteral("kept"));
            // Two holders while the field lives: this test's item handle and the field's.
            QCOMPARE(item->count(), 2);
        }
        // The field's reference went with it.
        QCOMPARE(item->count(), 1);
    }

    void newListboxHasNoEntries()
    {
        XPtr<IConfigItem> item(new ItemListBox);
        // availableValue is set before construction, but the constructor does not fill the list
        // from it; the count stays 0.
        item->setAttribute("availableValue", "a;b");
        WendleListbox list(nullptr, std::string(), item);
        QCOMPARE(list.count(), 0);
    }

    // Text properties are the item's attributes unchanged.
    void textProperty_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("text");
        addRowsPerClass("comment", false, [](QTestData& row) {
            // Non-ASCII letters, quotes and a semicolon show the text is stored with no escaping
            // and no splitting.
            row << QByteArray("parameterComment") << QByteArray("display") << QStringLiteral("Größe: \"x\";y");
        });
        addRowsPerClass("switch", false, [](QTestData& row) {
            row << QByteArray("relatedCommandSwitch") << QByteArray("relatedParameter") << QStringLiteral("--out=");
        });
        // Only the file browser has fileTypeFilter, so it gets a single row.
        QTest::newRow("file browser filter") << QByteArray("WendleFileBrowser") << QByteArray("fileTypeFilter")
                                             << QByteArray("filter") << QStringLiteral("Sources (*.cpp);;*.h");
    }
    void textProperty()
    {
        QFETCH(QByteArray, className);
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, attribute);
        QFETCH(QString, text);
        Field field(className);
        // QObject::setProperty returns true only for a declared, writable Q_PROPERTY, so the
        // QVERIFY also proves the property exists on this class.
        QVERIFY(field.widget->setProperty(property, text));
        QCOMPARE(field.attribute(attribute), text);

        // Writing the attribute directly and reading the property shows the getter reads the item
        // each time instead of a cached copy.
        field.setAttribute(attribute, text + QStringLiteral("é"));
        QCOMPARE(field.widget->property(property).toString(), text + QStringLiteral("é"));
    }

    void orderProperty_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("order");
        addRowsPerClass("number", false, [](QTestData& row) { row << QStringLiteral("12") << 12; });
        addRowsPerClass("negative", false, [](QTestData& row) { row << QStringLiteral("-3") << -3; });
        // "12abc", "3.5" and the empty text all read as 0, so only whole signed integers parse;
        // anything else falls back to 0.
        addRowsPerClass("not a number", false, [](QTestData& row) { row << QStringLiteral("12abc") << 0; });
        addRowsPerClass("fraction", false, [](QTestData& row) { row << QStringLiteral("3.5") << 0; });
        addRowsPerClass("empty", false, [](QTestData& row) { row << QString() << 0; });
    }
    void orderProperty()
    {
        QFETCH(QByteArray, className);
        QFETCH(QString, text);
        QFETCH(int, order);
        Field field(className);
        field.setAttribute("ParameterOrder", text);
        QCOMPARE(field.widget->property("commandParameterOrder").toInt(), order);

        // Writing the integer 42 stores its decimal text "42" in ParameterOrder.
        QVERIFY(field.widget->setProperty("commandParameterOrder", 42));
        QCOMPARE(field.attribute("ParameterOrder"), QStringLiteral("42"));
    }

    // The designer's parameter types and the item types they are.
    void parameterType_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("itemType");
        const struct {
            const char* name;
            int key;
            int itemType;
        } types[] = {{"normal", 0, 2}, {"prefix", 1, 1}, {"environment", 2, 4}, {"property", 3, 5}, {"container", 4, 0}};
        for (const auto& type : types) {
            for (const FieldClass& field : FieldClasses) {
                // The group box knows the container alone.
                if (QByteArray(field.name) == "WendleRadioGroupBox" && type.key != 4)
                    continue;
                // Every class gets a row for every key, except that the group box is given only
                // key 4.
                QTest::addRow("%s %s", field.name, type.name) << QByteArray(field.name) << type.key << type.itemType;
            }
        }
    }
    void parameterType()
    {
        QFETCH(QByteArray, className);
        QFETCH(int, key);
        QFETCH(int, itemType);
        Field field(className);
        QVERIFY(field.widget->setProperty("parameterType", key));
        QCOMPARE(field.item()->getType(), itemType);
        // Reading the property back must return the key that was written, so the mapping is
        // checked in both directions.
        QCOMPARE(field.widget->property("parameterType").toInt(), key);
    }

    void parameterTypeReadBack_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<int>("itemType");
        QTest::addColumn<int>("key");
        // Item type 3 and the unknown type 99 both read back as key 0, while item type 4 reads as
        // key 2.
        addRowsPerClass("variable value", false, [](QTestData& row) { row << 3 << 0; });
        addRowsPerClass("unknown type", false, [](QTestData& row) { row << 99 << 0; });
        addRowsPerClass("environment", false, [](QTestData& row) { row << 4 << 2; });
    }
    void parameterTypeReadBack()
    {
        QFETCH(QByteArray, className);
        QFETCH(int, itemType);
        QFETCH(int, key);
        Field field(className);
        field.item()->setType(itemType);
        QCOMPARE(field.widget->property("parameterType").toInt(), key);
    }

    void parameterTypeOutOfRangeChangesNothing()
    {
        // An empty XPtr, so the widget works on the item it created itself.
        WendleLineEdit field(nullptr, std::string(), XPtr<IConfigItem>());
        field.setParameterType(WendleLineEdit::PrefixParameter);
        // Value 7 is outside the enumeration; the item keeps the prefix type set just before.
        field.setParameterType(static_cast<WendleLineEdit::ParameterType>(7));
        QCOMPARE(field.getConfigObj()->getType(), int(IConfigItem::PrefixItem));
    }

    // What stands between switch and value.
    void separator_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("text");
        // Only classes with the required flag have a separator, so the other classes get no rows;
        // flag 0 to 3 each give one exact text.
        addRowsPerClass("quote", true, [](QTestData& row) { row << 0 << QStringLiteral("\""); });
        addRowsPerClass("space and quote", true, [](QTestData& row) { row << 1 << QStringLiteral(" \""); });
        addRowsPerClass("space", true, [](QTestData& row) { row << 2 << QStringLiteral(" "); });
        addRowsPerClass("nothing", true, [](QTestData& row) { row << 3 << QString(); });
    }
    void separator()
    {
        QFETCH(QByteArray, className);
        QFETCH(int, flag);
        QFETCH(QString, text);
        Field field(className);
        // Seeding "x" first makes the "nothing" row prove the attribute is overwritten with empty
        // text rather than left as it was.
        field.setAttribute("ParaSeperator", QStringLiteral("x"));
        QVERIFY(field.widget->setProperty("quoteThisParameter", flag));
        QCOMPARE(field.attribute("ParaSeperator"), text);
        QCOMPARE(field.widget->property("quoteThisParameter").toInt(), flag);
    }

    // Exact comparison; a text that is none of the four reads as no space,
    // no quotation, as the command line is composed.
    void separatorReadBack_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flag");
        addRowsPerClass("quote", true, [](QTestData& row) { row << QStringLiteral("\"") << 0; });
        // Two blanks, a single quote and a quote followed by a space match none of the four texts
        // and read as flag 3.
        addRowsPerClass("two blanks", true, [](QTestData& row) { row << QStringLiteral("  ") << 3; });
        addRowsPerClass("single quote", true, [](QTestData& row) { row << QStringLiteral("'") << 3; });
        addRowsPerClass("quote then space", true, [](QTestData& row) { row << QStringLiteral("\" ") << 3; });
    }
    void separatorReadBack()
    {
        QFETCH(QByteArray, className);
        QFETCH(QString, text);
        QFETCH(int, flag);
        Field field(className);
        field.setAttribute("ParaSeperator", text);
        QCOMPARE(field.widget->property("quoteThisParameter").toInt(), flag);
    }

    void separatorOutOfRangeWritesNothing()
    {
        // Built with an empty XPtr, so the widget works on the item it created itself.
        WendleCombobox field(nullptr, std::string(), XPtr<IConfigItem>());
        field.setQuotePara(WendleCombobox::Only_Space_Between_Switch_And_Parameter);
        field.setQuotePara(static_cast<WendleCombobox::ParameterSeperatorFlag>(9));
        // After both calls, the item's ParaSeperator must read as empty text.
        QCOMPARE(field.getConfigObj()->getAttribute("ParaSeperator"), std::string());
    }

    // Flags are "TRUE" or "FALSE"; "TRUE" in any letter case reads as set.
    void flagProperty_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("set");
        const struct {
            const char* text;
            bool set;
        } texts[] = {{"TRUE", true}, {"true", true}, {"True", true}, {"FALSE", false}, {"yes", false},
                     {"1", false},   {"", false}};
        for (const auto& text : texts) {
            for (const FieldClass& field : FieldClasses) {
                // Required rows are added only for classes with the required flag; each text also
                // gets one password row on the line edit, whose property and attribute share the
                // name isPasswordBox.
                if (field.required)
                    QTest::addRow("%s required %s", field.name, text.text)
                        << QByteArray(field.name) << QByteArray("requiredParameter") << QByteArray("required")
                        << QString::fromLatin1(text.text) << text.set;
            }
            QTest::addRow("password %s", text.text) << QByteArray("WendleLineEdit") << QByteArray("isPasswordBox")
                                                    << QByteArray("isPasswordBox") << QString::fromLatin1(text.text)
                                                    << text.set;
        }
    }
    void flagProperty()
    {
        QFETCH(QByteArray, className);
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, attribute);
        QFETCH(QString, text);
        QFETCH(bool, set);
        Field field(className);
        field.setAttribute(attribute, text);
        QCOMPARE(field.widget->property(property).toBool(), set);

        // Writing a boolean always stores the uppercase words, whatever letter case was stored
        // before.
        QVERIFY(field.widget->setProperty(property, true));
        QCOMPARE(field.attribute(attribute), QStringLiteral("TRUE"));
        QVERIFY(field.widget->setProperty(property, false));
        QCOMPARE(field.attribute(attribute), QStringLiteral("FALSE"));
    }

    void passwordBoxHidesText()
    {
        WendleLineEdit field(nullptr, std::string(), XPtr<IConfigItem>());
        // The flag changes the echo mode in both directions, not only on the first set.
        field.setPasswordBox(true);
        QCOMPARE(field.echoMode(), QLineEdit::Password);
        field.setPasswordBox(false);
        QCOMPARE(field.echoMode(), QLineEdit::Normal);
    }

    // Lists are joined with ";" and split with empty pieces kept.
    void listProperty_data()
    {
        QTest::addColumn<QByteArray>("className");
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<QByteArray>("attribute");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("text");
        // "a b;;ç" is the joined form of emptyMiddle; the empty entry keeps its place between the
        // two semicolons.
        const QStringList emptyMiddle{QStringLiteral("a b"), QString(), QStringLiteral("ç")};
        // One empty entry joins to empty text and must read back as one empty entry, not as an
        // empty list.
        const QStringList oneEmpty{QString()};
        for (const char* className : {"WendleCombobox", "WendleListbox"}) {
            // The shown-entries property has a different name in each of the two classes; the
            // stored list is parameterList in both.
            const QByteArray shown = QByteArray(className) == "WendleCombobox" ? "comboBoxitemList" : "ListboxitemList";
            QTest::addRow("%s shown", className) << QByteArray(className) << shown << QByteArray("availableValue")
                                                 << emptyMiddle << QStringLiteral("a b;;ç");
            QTest::addRow("%s stored", className) << QByteArray(className) << QByteArray("parameterList")
                                                  << QByteArray("InternalValue") << emptyMiddle
                                                  << QStringLiteral("a b;;ç");
            QTest::addRow("%s shown empty", className)
                << QByteArray(className) << shown << QByteArray("availableValue") << oneEmpty << QString();
            QTest::addRow("%s stored empty", className) << QByteArray(className) << QByteArray("parameterList")
                                                        << QByteArray("InternalValue") << oneEmpty << QString();
        }
    }
    void listProperty()
    {
        QFETCH(QByteArray, className);
        QFETCH(QByteArray, property);
        QFETCH(QByteArray, attribute);
        QFETCH(QStringList, entries);
        QFETCH(QString, text);
        Field field(className);
        // The QStringList travels through QVariant, and the read-back is compared entry by entry,
        // including empty entries.
        QVERIFY(field.widget->setProperty(property, entries));
        QCOMPARE(field.attribute(attribute), text);
        QCOMPARE(field.widget->property(property).toStringList(), entries);
    }

    // The shown entries replace the widget's; the stored ones leave it be.
    void itemListReplacesEntries()
    {
        WendleCombobox combo(nullptr, std::string(), XPtr<IConfigItem>());
        combo.setItemList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // A count of 2 rather than 5 shows the second call replaces the entries instead of
        // appending to them.
        combo.setItemList({QStringLiteral("x"), QStringLiteral("y")});
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.itemText(1), QStringLiteral("y"));
        // The stored list leaves the shown entries untouched, so the count is still 2.
        combo.setParaList({QStringLiteral("1")});
        QCOMPARE(combo.count(), 2);

        WendleListbox list(nullptr, std::string(), XPtr<IConfigItem>());
        list.setItemList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // An empty text still becomes a list entry, so the count is 2.
        list.setItemList({QStringLiteral("x"), QString()});
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.item(0)->text(), QStringLiteral("x"));
        list.setParaList({QStringLiteral("1")});
        QCOMPARE(list.count(), 2);
    }

    // A folder browser has no filter; a file browser keeps its own.
    void browserType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("browsedir");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("dirBrowser");
        // The directory row clears the filter to empty text even though "*.*" was set just before.
        QTest::newRow("directory") << 0 << QStringLiteral("TRUE") << QString() << true;
        QTest::newRow("file") << 1 << QStringLiteral("FALSE") << QStringLiteral("*.*") << false;
    }
    void browserType()
    {
        QFETCH(int, type);
        QFETCH(QString, browsedir);
        QFETCH(QString, filter);
        QFETCH(bool, dirBrowser);
        WendleFileBrowser browser(nullptr, std::string(), XPtr<IConfigItem>());
        // The filter is set before the type so the directory row can show it being cleared.
        QVERIFY(browser.setProperty("fileTypeFilter", QStringLiteral("*.*")));
        QVERIFY(browser.setProperty("browseDirOrFile", type));
        QCOMPARE(QString::fromStdString(browser.getConfigObj()->getAttribute("browsedir")), browsedir);
        QCOMPARE(QString::fromStdString(browser.getConfigObj()->getAttribute("filter")), filter);
        QCOMPARE(browser.getFilter(), filter);
        QCOMPARE(browser.isDirBrowser(), dirBrowser);
        QCOMPARE(browser.property("browseDirOrFile").toInt(), type);
    }

    void browserTypeReadBack_data()
    {
        QTest::addColumn<QString>("browsedir");
        QTest::addColumn<int>("type");
        QTest::newRow("TRUE") << QStringLiteral("TRUE") << 0;
        // "TRUE" in any letter case reads as directory (0); any other text, including empty, reads
        // as file (1).
        QTest::newRow("true") << QStringLiteral("true") << 0;
        QTest::newRow("FALSE") << QStringLiteral("FALSE") << 1;
        QTest::newRow("other") << QStringLiteral("dir") << 1;
        QTest::newRow("empty") << QString() << 1;
    }
    void browserTypeReadBack()
    {
        QFETCH(QString, browsedir);
        QFETCH(int, type);
        WendleFileBrowser browser(nullptr, std::string(), XPtr<IConfigItem>());
        browser.getConfigObj()->setAttribute("browsedir", browsedir.toStdString());
        QCOMPARE(browser.property("browseDirOrFile").toInt(), type);
    }

    // Kept by the browser alone: the item has no such attributes.
    void browserMultipleFiles()
    {
        WendleFileBrowser browser(nullptr, std::string(), XPtr<IConfigItem>());
        // Snapshot of all item attributes; equality afterwards shows the two multiple-file
        // properties add nothing to the item.
        const auto attributesBefore = browser.getConfigObj()->attributes();
        QVERIFY(browser.setProperty("supportMultipleFiles", true));
        QVERIFY(browser.setProperty("multipleFilesSeperator", QStringLiteral(";")));
        QCOMPARE(browser.getMultipleFileSupport(), true);
        // getMutipleFileSeperator is spelled as declared on the browser.
        QCOMPARE(browser.getMutipleFileSeperator(), QStringLiteral(";"));
        QCOMPARE(browser.property("supportMultipleFiles").toBool(), true);
        QCOMPARE(browser.property("multipleFilesSeperator").toString(), QStringLiteral(";"));
        QCOMPARE(browser.getConfigObj()->attributes(), attributesBefore);
    }

    // A required field marks itself while empty, whatever the edit.
    void requiredMarking_data()
    {
        // Six classes that take edits through edit(); the file browser marks its inner text editor
        // and is tested on its own below.
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("line edit") << QByteArray("WendleLineEdit");
        QTest::newRow("input box") << QByteArray("WendleInputbox");
        QTest::newRow("combo box") << QByteArray("WendleCombobox");
        QTest::newRow("variable box") << QByteArray("WendleVarViewBox");
        QTest::newRow("list box") << QByteArray("WendleListbox");
        QTest::newRow("variable list") << QByteArray("WendleVarListView");
    }
    void requiredMarking()
    {
        QFETCH(QByteArray, className);
        Field field(className);
        // Turning the flag on while the field is empty marks it at once, before any edit.
        field.widget->setProperty("requiredParameter", true);
        QCOMPARE(field.widget->styleSheet(), QLatin1String(Yellow));

        // Edits go through edit() so the widget's own change signals trigger the marking, not a
        // direct call.
        edit(field.widget, QStringLiteral("x"));
        QCOMPARE(field.widget->styleSheet(), QLatin1String(White));
        edit(field.widget, QString());
        QCOMPARE(field.widget->styleSheet(), QLatin1String(Yellow));

        // Not required any more: unmarked at once and after later edits.
        field.widget->setProperty("requiredParameter", false);
        // Clearing the flag unmarks at once, and the later empty edit does not mark it again.
        QCOMPARE(field.widget->styleSheet(), QLatin1String(White));
        edit(field.widget, QStringLiteral("y"));
        edit(field.widget, QString());
        QCOMPARE(field.widget->styleSheet(), QLatin1String(White));
    }

    void requiredBrowserMarking()
    {
        QWidget parent;
        // Allocated on the heap under parent, so parent deletes it when the test returns.
        auto* browser = new WendleFileBrowser(&parent, std::string(), XPtr<IConfigItem>());
        browser->setRequiredPara(true);
        // The browser's sheet carries a QLineEdit selector, unlike the bare rules used for the
        // other fields.
        const QString yellow = QStringLiteral("QLineEdit{background-color: rgb(255, 255, 127);}");
        const QString white = QStringLiteral("QLineEdit{background-color: rgb(255, 255, 255);}");
        QCOMPARE(browser->getTextEditor()->styleSheet(), yellow);
        // Typed text reaches the field through the browser's own signal.
        QTest::keyClicks(browser->getTextEditor(), QStringLiteral("a"));
        QCOMPARE(browser->getTextEditor()->styleSheet(), white);
        // QLineEdit::clear emits textChanged, so clearing is enough to mark the field again.
        browser->getTextEditor()->clear();
        QCOMPARE(browser->getTextEditor()->styleSheet(), yellow);
        browser->setRequiredPara(false);
        QCOMPARE(browser->getTextEditor()->styleSheet(), white);
    }

    // Forms may set the flag more than once: one connection per signal.
    void requiredConnectsOnce()
    {
        // All seven fields are built first so the counts taken before include any connections
        // their constructors made.
        ConnectionProbe<WendleCombobox> combo(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleLineEdit> line(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleListbox> list(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleFileBrowser> browser(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleVarViewBox> variableBox(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleVarListView> variableList(nullptr, std::string(), XPtr<IConfigItem>());
        ConnectionProbe<WendleInputbox> input(nullptr, std::string(), XPtr<IConfigItem>());
        const int variableTextBefore = variableBox.connections(SIGNAL(editTextChanged(QString)));
        const int variableIndexBefore = variableBox.connections(SIGNAL(currentIndexChanged(int)));
        const int variableListBefore = variableList.connections(SIGNAL(itemSelectionChanged()));
        // The input box uses the argument-less textChanged() signature of QTextEdit.
        const int inputBefore = input.connections(SIGNAL(textChanged()));
        const int comboBefore = combo.connections(SIGNAL(editTextChanged(QString)));
        const int indexBefore = combo.connections(SIGNAL(currentIndexChanged(int)));
        const int lineBefore = line.connections(SIGNAL(textChanged(QString)));
        const int listBefore = list.connections(SIGNAL(itemSelectionChanged()));
        const int browserBefore = browser.connections(SIGNAL(textChanged(QString)));
        // Setting the flag three times must add exactly one connection per signal, so repeated
        // calls do not stack slots.
        for (int i = 0; i < 3; ++i) {
            combo.setRequiredPara(true);
            line.setRequiredPara(true);
            list.setRequiredPara(true);
            browser.setRequiredPara(true);
            variableBox.setRequiredPara(true);
            variableList.setRequiredPara(true);
            input.setRequiredPara(true);
        }
        QCOMPARE(combo.connections(SIGNAL(editTextChanged(QString))), comboBefore + 1);
        QCOMPARE(combo.connections(SIGNAL(currentIndexChanged(int))), indexBefore + 1);
        QCOMPARE(line.connections(SIGNAL(textChanged(QString))), lineBefore + 1);
        QCOMPARE(list.connections(SIGNAL(itemSelectionChanged())), listBefore + 1);
        QCOMPARE(browser.connections(SIGNAL(textChanged(QString))), browserBefore + 1);
        QCOMPARE(variableBox.connections(SIGNAL(editTextChanged(QString))), variableTextBefore + 1);
        QCOMPARE(variableBox.connections(SIGNAL(currentIndexChanged(int))), variableIndexBefore + 1);
        QCOMPARE(variableList.connections(SIGNAL(itemSelectionChanged())), variableListBefore + 1);
        QCOMPARE(input.connections(SIGNAL(textChanged())), inputBefore + 1);
    }

    // --- the top widget ---

    void newTopWidget()
    {
        // The name argument has no effect on the checks below; the version text "2.0" does not
        // parse as an unsigned number, so nodeVersion reads 0.
        WendleMainWindow window(nullptr, std::string("ignored"));
        const PluginConfig& config = window;
        QCOMPARE(config.getVersion(), std::string("2.0"));
        QCOMPARE(window.property("nodeVersion").toUInt(), 0u);
        QCOMPARE(window.getReturnValues(), QStringList());
        QCOMPARE(window.qt_metacast("WendleMainWindow"), static_cast<void*>(&window));
        // static_cast adjusts to the PluginConfig base, whose address may differ from the
        // window's.
        QCOMPARE(window.qt_metacast("PluginConfig"), static_cast<void*>(static_cast<PluginConfig*>(&window)));
    }

    // Text properties are the configuration's fields, in UTF-8.
    void identityText_data()
    {
        QTest::addColumn<QByteArray>("property");
        QTest::addColumn<int>("field");
        // The order must match the getters array in identityText, since each row stores its index
        // into that array.
        const char* const properties[] = {"nodeUUID",        "nodeName",       "nodeIconFileName",
                                          "nodeDescription", "applicationName", "applicationFilename",
                                          "fixedParameter",  "subCommand"};
        int field = 0;
        for (const char* property : properties)
            QTest::newRow(property) << QByteArray(property) << field++;
    }
    void identityText()
    {
        QFETCH(QByteArray, property);
        QFETCH(int, field);
        using Getter = const std::string& (PluginConfig::*)() const;
        const Getter getters[] = {&PluginConfig::getUUID,    &PluginConfig::getName,        &PluginConfig::getPluginIcon,
                                  &PluginConfig::getDescription, &PluginConfig::getAppName, &PluginConfig::getExecutor,
                                  &PluginConfig::getFixedParas, &PluginConfig::getSubExecutor};
        WendleMainWindow window(nullptr, std::string());
        const PluginConfig& config = window;
        // Non-Latin characters and quotes check that the property is stored as UTF-8 bytes and
        // read back unchanged.
        const QString text = QStringLiteral("Übersetzen \"ü\" – 編譯");
        QVERIFY(window.setProperty(property, text));
        // The index from the row selects the getter, called through the pointer to member on the
        // PluginConfig base.
        QCOMPARE((config.*getters[field])(), std::string(text.toUtf8().constData()));
        QCOMPARE(window.property(property).toString(), text);
    }

    void version_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("version");
        QTest::newRow("number") << QStringLiteral("3") << 3u;
        // Only plain unsigned decimals parse; "2.0", "12abc", "-1" and empty text all read as 0.
        QTest::newRow("decimal text") << QStringLiteral("2.0") << 0u;
        QTest::newRow("suffix") << QStringLiteral("12abc") << 0u;
        QTest::newRow("negative") << QStringLiteral("-1") << 0u;
        QTest::newRow("empty") << QString() << 0u;
    }
    void version()
    {
        QFETCH(QString, text);
        QFETCH(uint, version);
        WendleMainWindow window(nullptr, std::string());
        PluginConfig& config = window;
        config.setVersion(text.toStdString());
        QCOMPARE(window.property("nodeVersion").toUInt(), version);
        // Writing the number 3 stores the text "3" in the configuration's version.
        QVERIFY(window.setProperty("nodeVersion", 3u));
        QCOMPARE(config.getVersion(), std::string("3"));
    }

    void applicationTypeReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::newRow("command") << QStringLiteral("command") << 0;
        // Matching ignores letter case, for example "COMMAND" gives 0; unknown and empty texts
        // also give 0.
        QTest::newRow("COMMAND") << QStringLiteral("COMMAND") << 0;
        QTest::newRow("plugin") << QStringLiteral("Plugin") << 1;
        QTest::newRow("buildin") << QStringLiteral("BuildIn") << 2;
        QTest::newRow("unknown") << QStringLiteral("script") << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void applicationTypeReadBack()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        WendleMainWindow window(nullptr, std::string());
        static_cast<PluginConfig&>(window).setType(text.toStdString());
        QCOMPARE(window.property("applicationType").toInt(), type);
    }

    void applicationType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("application") << 0 << QStringLiteral("command");
        QTest::newRow("plugin") << 1 << QStringLiteral("plugin");
        QTest::newRow("built-in") << 2 << QStringLiteral("buildin");
        // Type 7 is outside the enumeration and writes "command"; the stored text is always
        // lowercase.
        QTest::newRow("out of range") << 7 << QStringLiteral("command");
    }
    void applicationType()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        WendleMainWindow window(nullptr, std::string());
        // Seeding "plugin" first makes the command rows prove that a write took place.
        static_cast<PluginConfig&>(window).setType("plugin");
        window.setAppType(static_cast<WendleMainWindow::ApplicationType>(type));
        QCOMPARE(QString::fromStdString(static_cast<PluginConfig&>(window).getType()), text);
    }

    // Only the first colon separates name and condition.
    void returnValues_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("conditions");
        QTest::addColumn<QStringList>("readBack");
        // readBack is the list the property returns afterwards; names and conditions are what the
        // configuration stores for each entry.
        QTest::newRow("two") << QStringList{QStringLiteral("TRUE:$RETURN==0"), QStringLiteral("FALSE:$RETURN!=0")}
                             << QStringList{QStringLiteral("TRUE"), QStringLiteral("FALSE")}
                             << QStringList{QStringLiteral("$RETURN==0"), QStringLiteral("$RETURN!=0")}
                             << QStringList{QStringLiteral("TRUE:$RETURN==0"), QStringLiteral("FALSE:$RETURN!=0")};
        QTest::newRow("colon in condition")
            << QStringList{QStringLiteral("OUT:$OUT==\"a:b\""), QStringLiteral("T:x:y:z")}
            << QStringList{QStringLiteral("OUT"), QStringLiteral("T")}
            << QStringList{QStringLiteral("$OUT==\"a:b\""), QStringLiteral("x:y:z")}
            << QStringList{QStringLiteral("OUT:$OUT==\"a:b\""), QStringLiteral("T:x:y:z")};
        // "TRUE" has no colon and is dropped, so three entries give two values; ":empty name"
        // keeps an empty name and "empty condition:" keeps an empty condition.
        QTest::newRow("no colon") << QStringList{QStringLiteral("TRUE"), QStringLiteral(":empty name"),
                                                 QStringLiteral("empty condition:")}
                                  << QStringList{QString(), QStringLiteral("empty condition")}
                                  << QStringList{QStringLiteral("empty name"), QString()}
                                  << QStringList{QStringLiteral(":empty name"), QStringLiteral("empty condition:")};
        // An empty list must leave no values at all, not even the seeded one.
        QTest::newRow("none") << QStringList() << QStringList() << QStringList() << QStringList();
    }
    void returnValues()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, names);
        QFETCH(QStringList, conditions);
        QFETCH(QStringList, readBack);
        WendleMainWindow window(nullptr, std::string());
        // The seeded "OLD" condition must not survive, since the count must equal the row's
        // entries; setting the property replaces the list rather than appending to it.
        static_cast<PluginConfig&>(window).addCondition("OLD", "$RETURN==1");
        QVERIFY(window.setProperty("returnValues", entries));
        const XPtr<ReturnValue> values = static_cast<PluginConfig&>(window).getReturnValues();
        QCOMPARE(values->count(), int(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(QString::fromStdString(values->getName(i)), names.at(i));
            QCOMPARE(QString::fromStdString(values->getCondition(i)), conditions.at(i));
        }
        // Each kept entry reads back as name and condition joined again at one colon.
        QCOMPARE(window.property("returnValues").toStringList(), readBack);
    }

    // Reading the identifier gives a plugin its identity, once.
    void uuidMadeOnce()
    {
        WendleMainWindow window(nullptr, std::string());
        QSignalSpy announced(&window, &WendleMainWindow::setMyProperty);
        // Reading the empty identifier makes a new brace-wrapped UUID, stores it, and emits
        // setMyProperty with the name and the value.
        const QString uuid = window.property("nodeUUID").toString();
        QVERIFY(!QUuid::fromString(uuid).isNull());
        QVERIFY(uuid.startsWith(QLatin1Char('{')));
        // A second read returns the same value and emits nothing more, so announced holds one
        // call.
        QCOMPARE(window.property("nodeUUID").toString(), uuid);
        QCOMPARE(QString::fromStdString(static_cast<PluginConfig&>(window).getUUID()), uuid);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.at(0).at(0).toString(), QStringLiteral("nodeUUID"));
        QCOMPARE(announced.at(0).at(1).toString(), uuid);
    }

    void givenUuidIsKept()
    {
        WendleMainWindow window(nullptr, std::string());
        QSignalSpy announced(&window, &WendleMainWindow::setMyProperty);
        // A preset value, even one that is not a valid UUID, is returned as is; reading it neither
        // replaces it nor emits the signal.
        window.setProperty("nodeUUID", QStringLiteral("{fixed}"));
        QCOMPARE(window.property("nodeUUID").toString(), QStringLiteral("{fixed}"));
        QCOMPARE(announced.size(), 0);
    }

    // --- ownership ---

    // Handles taken on a form widget and dropped leave it to its parent.
    void droppedHandleKeepsField_data() { madeWithoutItem_data(); }
    void droppedHandleKeepsField()
    {
        QFETCH(QByteArray, className);
        // A unique_ptr parent so the test can delete it at a chosen point with reset.
        auto parent = std::make_unique<QWidget>();
        QWidget* widget = fieldClass(className).make(parent.get(), XPtr<IConfigItem>());
        QPointer<QWidget> alive(widget);
        // The test holds its own item handle, so after the widget is gone the item's count shows
        // that only this handle is left.
        const XPtr<IConfigItem> item = dynamic_cast<UICommon*>(widget)->getConfigObj();
        {
            // A handle on a parented widget, taken and dropped, must not delete the widget.
            XPtr<UICommon> handle(dynamic_cast<UICommon*>(widget));
        }
        QVERIFY(alive);
        QCOMPARE(QByteArray(alive->metaObject()->className()), className);
        parent.reset();
        QVERIFY(!alive);
        // After parent deletes the widget, the widget's reference to the item is gone, leaving
        // only the test's handle.
        QCOMPARE(item->count(), 1);
    }

    void droppedHandleKeepsTopWidget()
    {
        auto parent = std::make_unique<QWidget>();
        auto* window = new WendleMainWindow(parent.get(), std::string());
        // The line edit is a child of the window, which is itself a child of parent, so deleting
        // parent must delete both.
        auto* field = new WendleLineEdit(window, std::string(), XPtr<IConfigItem>());
        QPointer<QWidget> alive(window);
        QPointer<QWidget> fieldAlive(field);
        window->setNodeName(QStringLiteral("cloned"));
        XPtr<PluginConfig> copy;
        {
            // As a caller cloning the form's configuration does.
            XPtr<PluginConfig> handle(window);
            // The clone is made while the handle is held, and must stay usable after the handle
            // and then the window are gone.
            copy = handle->clone();
        }
        QVERIFY(alive);
        QVERIFY(fieldAlive);
        // No handles remain on the window once the scoped handle is dropped.
        QCOMPARE(window->count(), 0);
        QCOMPARE(copy->getName(), std::string("cloned"));
        parent.reset();
        QVERIFY(!alive);
        QVERIFY(!fieldAlive);
        // The copy keeps the name after the window is deleted, so it shares no state that the
        // window's deletion destroys.
        QCOMPARE(copy->getName(), std::string("cloned"));
    }

private:
    // Edits a field the way a user does, so its own signals fire.
    static void edit(QWidget* widget, const QString& text)
    {
        // Dispatch on the widget's base class; a widget matching none of these branches is left
        // untouched.
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            // Clearing first makes the keystrokes replace the text; with empty text the field ends
            // up cleared.
            line->clear();
            QTest::keyClicks(line, text);
        } else if (auto* input = qobject_cast<QTextEdit*>(widget)) {
            input->setPlainText(text);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // setEditText has an effect only on an editable combo box, so editability is forced
            // first.
            combo->setEditable(true);
            combo->setEditText(text);
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // The value is the selection: select the entry of that text.
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            // Clearing the selection first means empty text leaves nothing selected.
            list->clearSelection();
            if (!text.isEmpty()) {
                list->addItem(text);
                // Each call appends a new entry, so the list grows with every edit while only the
                // latest entry is selected.
                list->item(list->count() - 1)->setSelected(true);
            }
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            tree->clearSelection();
            if (!text.isEmpty()) {
                // Same as for the list: a new top-level item per call, with only the new item
                // selected.
                tree->addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
                tree->topLevelItem(tree->topLevelItemCount() - 1)->setSelected(true);
            }
        }
    }
};

TOLVANE_TEST_MAIN(FormWidgetsTest)
#include "tst_formwidgets.moc"
