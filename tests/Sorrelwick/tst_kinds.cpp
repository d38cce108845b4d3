/*
 * Exercises the form kinds that ConfigUIFactory builds, together with the factory itself and the
 * UILayout grid. Most tests follow one order of calls: build a plain Qt widget for a factory key,
 * bind a kind to it with a config item, load it with a KVariableManager, and then compare what the
 * widget shows and what getValue or save gives back. The container kinds (ParameterConfigUI,
 * TabView, TabViewItem, Label) get no widget from makeWidget. They are created with a parent
 * widget and layout, and their own widget is read back through getWidget. One piece of global
 * state, the AutoFillParameter setting, is reset before every test.
 */
#include "ConfigUIFactory.h"
#include "UISelfMadeKinds.h"
#include "UIAutoCompleteLineEdit.h"
#include "UIFieldKinds.h"
#include "UIFileBrowser.h"
#include "UILabel.h"
#include "UILayout.h"

#include "KValueText.h"
#include "KVariableManager.h"
#include "UIGlobalSetting.h"

#include "TestMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Every key the shared factory is expected to report, in the exact order keys() returns them, so
// reordering this list breaks factoryKeysInOrder.
const std::vector<std::string> RegisteredKeys = {
    "CheckBox", "ComboBox", "InputBox", "Label", "LineEdit", "ListBox", "ParameterConfigUI", "FileBrowser", "RadioBox",
    "RadioGroupBox", "TabView", "TabViewItem", "VarListView", "VarViewBox"};

// Builds the widget a kind of the given key drives, owned by the caller; for Label,
// ParameterConfigUI, TabView, TabViewItem or any unknown key it returns nullptr.
std::unique_ptr<QWidget> makeWidget(const QString& key)
{
    if (key == QLatin1String("CheckBox"))
        return std::make_unique<QCheckBox>();
    if (key == QLatin1String("RadioBox"))
        return std::make_unique<QRadioButton>();
    // The group box is made checkable because uncheckableGroupBox shows a kind bound to a
    // non-checkable box always reads back "FALSE".
    if (key == QLatin1String("RadioGroupBox")) {
        auto box = std::make_unique<QGroupBox>();
        box->setCheckable(true);
        return box;
    }
    if (key == QLatin1String("InputBox"))
        return std::make_unique<QTextEdit>();
    if (key == QLatin1String("LineEdit"))
        return std::make_unique<UIAutoCompleteLineEdit>();
    if (key == QLatin1String("FileBrowser"))
        return std::make_unique<UIFileBrowser>(QString(), false, nullptr, nullptr, Qt::WindowFlags());
    // A variable box drives the same widget type as a combo box; only the kind created for the key
    // differs.
    if (key == QLatin1String("ComboBox") || key == QLatin1String("VarViewBox"))
        return std::make_unique<QComboBox>();
    if (key == QLatin1String("ListBox")) {
        // A form's list box lets the user pick several rows.
        auto list = std::make_unique<QListWidget>();
        // Without multi-selection, a value naming several rows such as "1;3;" could not show as
        // "[One][Three]".
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        return list;
    }
    if (key == QLatin1String("VarListView"))
        return std::make_unique<QTreeWidget>();
    return nullptr;
}

// What the widget shows: check state, plain text, "index:text" of a combo
// box, or the selected rows, each in brackets.
QString stateOf(QWidget* widget)
{
    // QAbstractButton covers both QCheckBox and QRadioButton; QGroupBox is not a button, so it
    // needs its own branch below.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* browser = qobject_cast<UIFileBrowser*>(widget))
        return browser->text();
    // With nothing selected this gives "-1:", because currentIndex is -1 and currentText is empty.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return QString::number(combo->currentIndex()) + QLatin1Char(':') + combo->currentText();
    // Lists and trees share one accumulator; a widget of any other type falls through and yields
    // an empty string.
    QString selected;
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected())
                selected += QLatin1Char('[') + list->item(row)->text() + QLatin1Char(']');
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
        // Only top-level rows and their first column (the variable name) are read, so the shown
        // values in column 1 never enter the state.
        for (int row = 0; row < tree->topLevelItemCount(); ++row)
            if (tree->topLevelItem(row)->isSelected())
                selected += QLatin1Char('[') + tree->topLevelItem(row)->text(0) + QLatin1Char(']');
    }
    return selected;
}

// The document's variables a variable list or box offers.
struct Variables
{
    // Registers four globals in a fixed order (A, B, C, Größe) that the expected indexes rely on,
    // e.g. "B" is entry 1 and "Größe" entry 3. C holds an unexpanded reference and Größe is
    // non-ASCII. NODEONLY is pushed at node level, and the data rows expect it not to be offered.
    Variables()
    {
        manager.setGlobalVariable("A", "1");
        manager.setGlobalVariable("B", "2");
        manager.setGlobalVariable("C", "$A");
        manager.setGlobalVariable("Größe", "groß");
        XPtr<KVariable> node(new KVariable);
        node->setValue("NODEONLY", "x");
        manager.pushVariables(KVariableManager::NodeLevel, "Node", node);
    }
    // Each Variables owns its own manager, so variables added in one test never reach another.
    KVariableManager manager;
};

// Takes ownership of the kind the factory returns; the result is empty when the key is not
// registered.
std::unique_ptr<UICommon> create(const std::string& key, const XPtr<IConfigItem>& item, QWidget* widget,
                                 UILayout* layout = nullptr)
{
    return std::unique_ptr<UICommon>(ConfigUIFactory::instance()->createObject(key, item, widget, layout));
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class KindsTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function, so each one starts with AutoFillParameter off whatever an
    // earlier test changed.
    void init() { UIGlobalSetting::instance().set(QStringLiteral("AutoFillParameter"), false); }

    // available holds the shown entries and internal the stored values in the same order, both
    // ';'-separated. value is the item's stored value, state is the expected stateOf text, and
    // readBack is the expected getValue.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("available");
        QTest::addColumn<QString>("internal");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("readBack");

        // Only the exact text "TRUE" checks a box; "true" in lower case shows unchecked and is
        // written back as "FALSE".
        QTest::newRow("check box, TRUE") << "CheckBox" << "" << "" << "TRUE" << "checked" << "TRUE";
        QTest::newRow("check box, lower case") << "CheckBox" << "" << "" << "true" << "unchecked" << "FALSE";
        QTest::newRow("check box, empty") << "CheckBox" << "" << "" << "" << "unchecked" << "FALSE";
        QTest::newRow("radio box, TRUE") << "RadioBox" << "" << "" << "TRUE" << "checked" << "TRUE";
        QTest::newRow("radio box, FALSE") << "RadioBox" << "" << "" << "FALSE" << "unchecked" << "FALSE";
        QTest::newRow("group box, TRUE") << "RadioGroupBox" << "" << "" << "TRUE" << "checked" << "TRUE";
        QTest::newRow("group box, FALSE") << "RadioGroupBox" << "" << "" << "FALSE" << "unchecked" << "FALSE";

        // Text kinds pass the value through unchanged, so markup, XML and trailing blanks appear
        // as plain text and come back byte for byte.
        QTest::newRow("input, empty") << "InputBox" << "" << "" << "" << "" << "";
        QTest::newRow("input, non-ASCII") << "InputBox" << "" << "" << "Grüße, 世界" << "Grüße, 世界" << "Grüße, 世界";
        QTest::newRow("input, separators") << "InputBox" << "" << "" << "a;b;" << "a;b;" << "a;b;";
        QTest::newRow("input, markup") << "InputBox" << "" << "" << "<b>x</b>" << "<b>x</b>" << "<b>x</b>";
        QTest::newRow("input, XML") << "InputBox" << "" << "" << "<?xml version=\"1.0\"?>\n<a x=\"&amp;\"/>"
                                    << "<?xml version=\"1.0\"?>\n<a x=\"&amp;\"/>" << "<?xml version=\"1.0\"?>\n<a x=\"&amp;\"/>";
        QTest::newRow("input, lines") << "InputBox" << "" << "" << "one\ntwo  \n" << "one\ntwo  \n" << "one\ntwo  \n";

        QTest::newRow("line edit, empty") << "LineEdit" << "" << "" << "" << "" << "";
        QTest::newRow("line edit, non-ASCII") << "LineEdit" << "" << "" << "Grüße/世界" << "Grüße/世界" << "Grüße/世界";
        QTest::newRow("line edit, separators") << "LineEdit" << "" << "" << "$(A);%B%;" << "$(A);%B%;" << "$(A);%B%;";

        QTest::newRow("file browser, empty") << "FileBrowser" << "" << "" << "" << "" << "";
        QTest::newRow("file browser, non-ASCII") << "FileBrowser" << "" << "" << "/tmp/Grüße/a b.txt" << "/tmp/Grüße/a b.txt" << "/tmp/Grüße/a b.txt";
        QTest::newRow("file browser, separators") << "FileBrowser" << "" << "" << "a.cpp;b.cpp" << "a.cpp;b.cpp" << "a.cpp;b.cpp";

        // A value is matched against the stored values and then against the shown texts; "Release"
        // selects index 1 and reads back as the stored "r". A value matching neither gives index
        // -1 and an empty read-back.
        QTest::newRow("combo, stored value") << "ComboBox" << "Debug;Release" << "d;r" << "r" << "1:Release" << "r";
        QTest::newRow("combo, shown text") << "ComboBox" << "Debug;Release" << "d;r" << "Release" << "1:Release" << "r";
        QTest::newRow("combo, no match") << "ComboBox" << "Debug;Release" << "d;r" << "x" << "-1:" << "";
        QTest::newRow("combo, empty") << "ComboBox" << "Debug;Release" << "d;r" << "" << "-1:" << "";
        // With no stored values the shown text itself is stored.
        QTest::newRow("combo, no stored values") << "ComboBox" << "Débogage;Publié" << "" << "Publié" << "1:Publié" << "Publié";
        // "c" has no stored counterpart (three entries, two stored values), so it is matched by
        // text and read back as "c".
        QTest::newRow("combo, fewer stored values") << "ComboBox" << "a;b;c" << "x;y" << "c" << "2:c" << "c";
        QTest::newRow("combo, non-ASCII stored") << "ComboBox" << "Groß;Klein" << "ß;k" << "ß" << "0:Groß" << "ß";
        // An empty entry list still expects one empty entry at index 0.
        QTest::newRow("combo, no entries") << "ComboBox" << "" << "" << "" << "0:" << "";

        // A list reads back the stored values of its selected rows, each followed by ';', so
        // "Zwei;Drei" comes back as "Zwei;Drei;".
        QTest::newRow("list, stored values") << "ListBox" << "One;Two;Three" << "1;2;3" << "1;3;" << "[One][Three]" << "1;3;";
        QTest::newRow("list, texts") << "ListBox" << "Eins;Zwei;Drei" << "" << "Zwei;Drei" << "[Zwei][Drei]" << "Zwei;Drei;";
        QTest::newRow("list, non-ASCII") << "ListBox" << "Ä;Ö" << "" << "Ö;" << "[Ö]" << "Ö;";
        QTest::newRow("list, empty") << "ListBox" << "One;Two" << "1;2" << "" << "" << "";
        // "One" is a shown text, but stored values exist, and the row expects nothing selected.
        QTest::newRow("list, no match") << "ListBox" << "One;Two" << "1;2" << "One" << "" << "";
        // As with the combo, an empty entry list expects one empty row, which shows as "[]" yet
        // reads back empty.
        QTest::newRow("list, no entries") << "ListBox" << "" << "" << "" << "[]" << "";

        // A variable list joins the selected names with ';' and no trailing separator; names it
        // does not offer, like NODEONLY, are dropped.
        QTest::newRow("variable list, two") << "VarListView" << "" << "" << "A;C" << "[A][C]" << "A;C";
        QTest::newRow("variable list, non-ASCII") << "VarListView" << "" << "" << "Größe" << "[Größe]" << "Größe";
        QTest::newRow("variable list, unknown") << "VarListView" << "" << "" << "A;NODEONLY" << "[A]" << "A";
        QTest::newRow("variable list, empty") << "VarListView" << "" << "" << "" << "" << "";
        QTest::newRow("variable box") << "VarViewBox" << "" << "" << "B" << "1:B" << "B";
        QTest::newRow("variable box, non-ASCII") << "VarViewBox" << "" << "" << "Größe" << "3:Größe" << "Größe";
        QTest::newRow("variable box, unknown") << "VarViewBox" << "" << "" << "a" << "-1:" << "";
        // "A;B" is not one name, so the box selects nothing.
        QTest::newRow("variable box, separator") << "VarViewBox" << "" << "" << "A;B" << "-1:" << "";
    }

    // The stored value shown by load (with a manager, as a node dialog
    // loads), then read back as save would.
    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, available);
        QFETCH(QString, internal);
        QFETCH(QString, value);

        XPtr<IConfigItem> item(new IConfigItem);
        item->setAttribute("availableValue", available.toStdString());
        item->setAttribute("InternalValue", internal.toStdString());
        item->setValue(value.toStdString());
        // The widget is declared before the kind, so the kind is destroyed first and never
        // outlives the widget it drives.
        std::unique_ptr<QWidget> widget = makeWidget(key);
        std::unique_ptr<UICommon> kind = create(key.toStdString(), item, widget.get());
        QVERIFY(kind);
        Variables variables;
        // Loading with a manager fills the variable kinds' entries before the value is shown.
        kind->load(&variables.manager, false);
        QTEST(stateOf(widget.get()), "state");
        QTEST(QString::fromStdString(kind->getValue()), "readBack");

        // Shown again through setValue: the same state.
        kind->setValue(kind->getValue());
        QTEST(stateOf(widget.get()), "state");
    }

    // A value from an older build file, or one written by another program:
    // the text edit turns every line end into "\n" and a non-breaking space
    // into a blank. Saved unchanged it must stay byte for byte; a line added
    // by the user ends as the value's lines did.
    void inputBoxKeepsLineEnds_data()
    {
        // stored is the item's raw value, added is text typed at its end (empty for none), and
        // saved is the exact bytes expected after save.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QByteArray>("saved");

        QTest::newRow("CR LF, unchanged") << QByteArray("make all\r\nmake install\r\n") << "" << QByteArray("make all\r\nmake install\r\n");
        QTest::newRow("CR, unchanged") << QByteArray("one\rtwo\r") << "" << QByteArray("one\rtwo\r");
        QTest::newRow("mixed, unchanged") << QByteArray("a\r\nb\nc\rd\r\n") << "" << QByteArray("a\r\nb\nc\rd\r\n");
        QTest::newRow("no-break space, unchanged") << QByteArray("a\xc2\xa0" "b\r\n") << "" << QByteArray("a\xc2\xa0" "b\r\n");
        // The typed "\n" is written with the value's own line end, so a CR LF value gets "\r\nmake
        // check".
        QTest::newRow("CR LF, line added") << QByteArray("make all\r\nmake install") << "\nmake check" << QByteArray("make all\r\nmake install\r\nmake check");
        QTest::newRow("CR, line added") << QByteArray("one\rtwo") << "\nthree" << QByteArray("one\rtwo\rthree");
        QTest::newRow("LF, line added") << QByteArray("one\ntwo") << "\nthree" << QByteArray("one\ntwo\nthree");
        // Once edited, this mixed value comes back with CR LF after every line.
        QTest::newRow("mixed, line added") << QByteArray("a\r\nb\nc") << "\nd" << QByteArray("a\r\nb\r\nc\r\nd");
        // A value with no line end keeps the typed "\n".
        QTest::newRow("one line, line added") << QByteArray("a") << "\nb" << QByteArray("a\nb");
    }

    void inputBoxKeepsLineEnds()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, added);

        XPtr<IConfigItem> item(new IConfigItem);
        item->setValue(stored.toStdString());
        std::unique_ptr<QWidget> widget = makeWidget(QStringLiteral("InputBox"));
        std::unique_ptr<UICommon> kind = create("InputBox", item, widget.get());
        QVERIFY(kind);
        Variables variables;
        kind->load(&variables.manager, false);
        // An empty added leaves the editor untouched, which checks that loading and saving alone
        // change nothing.
        if (!added.isEmpty()) {
            auto* edit = qobject_cast<QTextEdit*>(widget.get());
            // The cursor is moved to the end so the typed line is appended rather than inserted at
            // the start.
            edit->moveCursor(QTextCursor::End);
            edit->insertPlainText(added);
        }
        kind->save(nullptr);
        QTEST(QByteArray::fromStdString(item->getValue()), "saved");
        // Saved again with nothing changed in between: still the same bytes.
        kind->save(nullptr);
        QTEST(QByteArray::fromStdString(item->getValue()), "saved");
    }

    void completesFromLoadedVariables_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("line edit") << "LineEdit";
        QTest::newRow("file browser") << "FileBrowser";
    }

    // load hands the variables to the line edit: typing a reference lists them.
    void completesFromLoadedVariables()
    {
        QFETCH(QString, key);
        // The completion list is only looked for in a visible window, so the widget needs a real,
        // shown, active top-level window.
        QWidget window;
        window.resize(500, 200);
        std::unique_ptr<QWidget> widget = makeWidget(key);
        widget->setParent(&window);
        widget->setGeometry(10, 10, 430, 43);
        auto* browser = qobject_cast<UIFileBrowser*>(widget.get());
        // A file browser completes through its inner line edit; a plain LineEdit key is itself the
        // completing edit.
        auto* edit = browser ? browser->getTextEditor() : qobject_cast<UIAutoCompleteLineEdit*>(widget.get());
        std::unique_ptr<UICommon> kind = create(key.toStdString(), XPtr<IConfigItem>(new IConfigItem), widget.get());
        Variables variables;
        // The unusual name makes "$QQK" a prefix of exactly one variable, so exactly one
        // completion is expected.
        variables.manager.setGlobalVariable("QQKIND", "1");
        kind->load(&variables.manager, false);
        window.show();
        window.activateWindow();
        // Key clicks are sent to the window and reach the focused widget only once the window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        for (const char letter : {'$', 'Q', 'Q', 'K'})
            QTest::keyClick(window.windowHandle(), letter);
        QStringList listed;
        // Completion rows are read from any QTreeWidget child of the edit whose window is showing;
        // hidden ones are skipped.
        for (const QTreeWidget* list : edit->findChildren<QTreeWidget*>()) {
            if (!list->window()->isVisible())
                continue;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                listed << list->topLevelItem(row)->text(0);
        }
        QCOMPARE(listed, QStringList{QStringLiteral("QQKIND")});
        // The typed characters themselves are the kind's value.
        QCOMPARE(kind->getValue(), std::string("$QQK"));
    }

    void fileBrowserMarking_data()
    {
        QTest::addColumn<QString>("required");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("styleSheet");
        // Unlike a check box, "required" is accepted in either case; an empty required value gets
        // a yellow background, and a filled or optional one gets white.
        QTest::newRow("required, empty") << "TRUE" << "" << "QLineEdit{background-color: rgb(255, 255, 127);}";
        QTest::newRow("required in lower case, empty") << "true" << "" << "QLineEdit{background-color: rgb(255, 255, 127);}";
        QTest::newRow("required, filled") << "TRUE" << "/a" << "QLineEdit{background-color: rgb(255, 255, 255);}";
        QTest::newRow("optional, empty") << "" << "" << "QLineEdit{background-color: rgb(255, 255, 255);}";
    }

    // The browser marks its line edit; the browser itself keeps its look.
    void fileBrowserMarking()
    {
        QFETCH(QString, required);
        QFETCH(QString, value);
        XPtr<IConfigItem> item(new ItemFileBrowser);
        item->setAttribute("required", required.toStdString());
        UIFileBrowser browser(QString(), false, nullptr, nullptr, Qt::WindowFlags());
        // The kind is constructed directly, not through the factory, with an item of the browser's
        // own item type.
        UIPluginFileBrowser kind("FileBrowser", item, &browser, nullptr);
        kind.setValue(value.toStdString());
        QTEST(browser.getTextEditor()->styleSheet(), "styleSheet");
        // Only the inner line edit is styled; the browser's own style sheet stays empty.
        QCOMPARE(browser.styleSheet(), QString());
    }

    void comboKeepsItsCurrentEntryOnRefill()
    {
        XPtr<IConfigItem> item(new ItemComboBox);
        item->setAttribute("availableValue", "Debug;Release");
        item->setAttribute("InternalValue", "d;r");
        QComboBox box;
        UIComboBox kind("ComboBox", item, &box, nullptr);
        kind.setValue("r");
        // A user's pick in the widget wins over the stored value: getValue reads index 0 and
        // answers "d".
        box.setCurrentIndex(0);
        QCOMPARE(kind.getValue(), std::string("d"));
        // Changing the entries and then setting an unmatched value refills the box with the new
        // two entries and leaves nothing selected.
        item->setAttribute("availableValue", "Profile;Debug");
        item->setAttribute("InternalValue", "p;d");
        kind.setValue("nothing stored");
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.currentIndex(), -1);
    }

    void uncheckableGroupBox()
    {
        XPtr<IConfigItem> item(new ItemRadioGroupBox);
        QGroupBox box;
        UIRadioGroupBox kind("RadioGroupBox", item, &box, nullptr);
        // On a non-checkable box the kind answers "FALSE" and records "FALSE" in the item's
        // "checkable" attribute, even after "TRUE" is set.
        kind.setValue("TRUE");
        QCOMPARE(kind.getValue(), std::string("FALSE"));
        QCOMPARE(item->getAttribute("checkable"), std::string("FALSE"));
        // Once the box is checkable, the same value reads back "TRUE" and the attribute follows.
        box.setCheckable(true);
        kind.setValue("TRUE");
        QCOMPARE(kind.getValue(), std::string("TRUE"));
        QCOMPARE(item->getAttribute("checkable"), std::string("TRUE"));

        // Without its widget the kind answers "FALSE" and leaves the item alone.
        UIRadioGroupBox unbound("RadioGroupBox", item, nullptr, nullptr);
        // The "TRUE" from the bound kind above is still in the item, which shows the unbound kind
        // did not write it.
        QCOMPARE(unbound.getValue(), std::string("FALSE"));
        QCOMPARE(item->getAttribute("checkable"), std::string("TRUE"));
    }

    void variableKindsWithoutManager_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("state");
        QTest::newRow("variable list") << "VarListView" << "[B]";
        QTest::newRow("variable box") << "VarViewBox" << "1:B";
    }

    // The entries stay as the last load left them; the value is still shown.
    void variableKindsWithoutManager()
    {
        QFETCH(QString, key);
        XPtr<IConfigItem> item(new IConfigItem);
        item->setValue("A");
        std::unique_ptr<QWidget> widget = makeWidget(key);
        std::unique_ptr<UICommon> kind = create(key.toStdString(), item, widget.get());
        Variables variables;
        kind->load(&variables.manager, false);
        // D is added after the first load; loading again without a manager must not need the
        // manager to show the new value B.
        variables.manager.setGlobalVariable("D", "4");
        item->setValue("B");
        // A null manager leaves the entries from the first load in place, and B (entry 1) is still
        // selected.
        kind->load(nullptr, false);
        QTEST(stateOf(widget.get()), "state");
    }

    void variableListLayout()
    {
        XPtr<IConfigItem> item(new ItemVarListView);
        QTreeWidget tree;
        UIVarListView kind("VarListView", item, &tree, nullptr);
        Variables variables;
        kind.load(&variables.manager, false);
        // The variable list gets two columns, name and value, multi-selection and no root
        // decoration.
        QCOMPARE(tree.headerItem()->text(0), QStringLiteral("Variable"));
        QCOMPARE(tree.headerItem()->text(1), QStringLiteral("Value"));
        QCOMPARE(tree.selectionMode(), QAbstractItemView::MultiSelection);
        QVERIFY(!tree.rootIsDecorated());
        // Only the four global variables are listed, not the node-level one.
        QCOMPARE(tree.topLevelItemCount(), 4);
        // Values are shown unexpanded, so C shows "$A", not "1".
        QCOMPARE(tree.topLevelItem(2)->text(1), QStringLiteral("$A"));
        QCOMPARE(tree.topLevelItem(3)->text(1), QStringLiteral("groß"));
    }

    // A captured output shows cut, with its length; choosing it still works.
    void variableListShowsALongValueCut()
    {
        XPtr<IConfigItem> item(new ItemVarListView);
        QTreeWidget tree;
        UIVarListView kind("VarListView", item, &tree, nullptr);
        Variables variables;
        // 5000 'a' bytes, one multibyte UTF-8 character, then 5000 'b' bytes give 10003 bytes in
        // all.
        const std::string value = std::string(5000, 'a') + "\xe2\x82\xac" + std::string(5000, 'b');
        variables.manager.setGlobalVariable("LONG", value);
        kind.load(&variables.manager, false);
        const QList<QTreeWidgetItem*> rows = tree.findItems(QStringLiteral("LONG"), Qt::MatchExactly, 0);
        QCOMPARE(rows.size(), 1);
        // The shown text is the first ShownLength characters followed by the cut mark built from
        // the full byte length (10003). The expected string assumes ShownLength is at most 5000,
        // so the cut falls within the 'a's.
        QCOMPARE(rows.first()->text(1),
                 QString(KValueText::ShownLength, QLatin1Char('a')) + KValueText::cutMark(value.size()));
        // Selection works by name, so the cut display does not affect the value read back.
        kind.setValue("LONG");
        QCOMPARE(kind.getValue(), std::string("LONG"));
    }

    void variableBoxEditable()
    {
        XPtr<IConfigItem> item(new ItemVarViewBox);
        QComboBox box;
        // An editable box keeps free text, references and all, even when it matches no variable.
        box.setEditable(true);
        UIVarViewBox kind("VarViewBox", item, &box, nullptr);
        Variables variables;
        kind.load(&variables.manager, false);
        kind.setValue("$(A)/bin");
        QCOMPARE(box.currentText(), QStringLiteral("$(A)/bin"));
        QCOMPARE(kind.getValue(), std::string("$(A)/bin"));
    }

    void signalsDuringSetValue_data()
    {
        QTest::addColumn<QString>("key");
        // The signal is stored as the SIGNAL() string that QSignalSpy takes.
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("emits");
        // Line edits and the file browser are expected to stay silent while a value is set; every
        // other kind is expected to emit.
        QTest::newRow("line edit") << "LineEdit" << QByteArray(SIGNAL(textChanged(QString))) << "$A" << false;
        QTest::newRow("file browser") << "FileBrowser" << QByteArray(SIGNAL(textChanged(QString))) << "$A" << false;
        QTest::newRow("check box") << "CheckBox" << QByteArray(SIGNAL(toggled(bool))) << "TRUE" << true;
        QTest::newRow("radio box") << "RadioBox" << QByteArray(SIGNAL(toggled(bool))) << "TRUE" << true;
        QTest::newRow("group box") << "RadioGroupBox" << QByteArray(SIGNAL(toggled(bool))) << "TRUE" << true;
        QTest::newRow("input box") << "InputBox" << QByteArray(SIGNAL(textChanged())) << "x" << true;
        QTest::newRow("combo box") << "ComboBox" << QByteArray(SIGNAL(currentIndexChanged(int))) << "b" << true;
        QTest::newRow("list box") << "ListBox" << QByteArray(SIGNAL(itemSelectionChanged())) << "b;" << true;
        QTest::newRow("variable list") << "VarListView" << QByteArray(SIGNAL(itemSelectionChanged())) << "B" << true;
        QTest::newRow("variable box") << "VarViewBox" << QByteArray(SIGNAL(currentIndexChanged(int))) << "B" << true;
    }

    // The kinds' widgets report a value set by setValue as a user's change;
    // only the completing line edits keep quiet (a list would open on a
    // loaded value).
    void signalsDuringSetValue()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, signal);
        QFETCH(QString, value);
        XPtr<IConfigItem> item(new IConfigItem);
        // The entries "a;b" let the combo and list values "b" and "b;" match an entry.
        item->setAttribute("availableValue", "a;b");
        std::unique_ptr<QWidget> widget = makeWidget(key);
        std::unique_ptr<UICommon> kind = create(key.toStdString(), item, widget.get());
        Variables variables;
        kind->load(&variables.manager, false);
        // The spy is attached after load, so only signals raised by setValue are counted.
        QSignalSpy spy(widget.get(), signal.constData());
        kind->setValue(value.toStdString());
        QTEST(spy.count() > 0, "emits");
        // A non-empty value confirms setValue really took effect, so a silent spy is not just a
        // value that was ignored.
        QVERIFY(!kind->getValue().empty());
    }

    void factoryKeysInOrder()
    {
        // Compares the whole vector, so both the set of keys and their order must match.
        QCOMPARE(ConfigUIFactory::instance()->keys(), RegisteredKeys);
    }

    void factoryCreatesTheKindOfTheKey()
    {
        XPtr<IConfigItem> item(new ItemComboBox);
        QComboBox box;
        std::unique_ptr<UICommon> kind = create("ComboBox", item, &box);
        QVERIFY(dynamic_cast<UIComboBox*>(kind.get()));
        QCOMPARE(kind->getWidget(), &box);
        QCOMPARE(kind->getConfigObj().ptr(), item.ptr());
        QVERIFY(!create("NoSuchKind", item, &box));
        // Keys are matched case-sensitively, so "checkbox" is not "CheckBox".
        QVERIFY(!create("checkbox", item, &box));
    }

    void factoryRegistration()
    {
        // A local factory, so registering and unregistering here leaves the shared instance
        // untouched.
        ConfigUIFactory factory;
        auto makeCheck = [](const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout) -> UICommon* {
            return new UICheckBox("Mine", item, widget, layout);
        };
        auto makeRadio = [](const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout) -> UICommon* {
            return new UIRadioBox("Mine", item, widget, layout);
        };
        QVERIFY(factory.registerClass("Mine", makeCheck));
        // A second registration under a taken key is refused, and the first creator stays in
        // force.
        QVERIFY(!factory.registerClass("Mine", makeRadio));
        std::unique_ptr<UICommon> kind(factory.createObject("Mine", XPtr<IConfigItem>(), nullptr, nullptr));
        QVERIFY(dynamic_cast<UICheckBox*>(kind.get()));

        // A null creator is accepted, but creating from it gives nullptr.
        QVERIFY(factory.registerClass("Null", nullptr));
        QVERIFY(!factory.createObject("Null", XPtr<IConfigItem>(), nullptr, nullptr));

        // Unregistering succeeds once; a second call, or creating from the removed key, fails.
        QVERIFY(factory.unRegister("Mine"));
        QVERIFY(!factory.unRegister("Mine"));
        QVERIFY(!factory.createObject("Mine", XPtr<IConfigItem>(), nullptr, nullptr));
        QVERIFY(factory.registerClass("Mine", makeRadio));
        // Keys come in registration order: "Null" and then "Mine", which moved behind it when it
        // was registered again.
        QCOMPARE(factory.keys(), (std::vector<std::string>{"Null", "Mine"}));
    }

    void layoutPlacement_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("rows");    // -1: at the cursor
        QTest::addColumn<QList<int>>("cells");   // -1: at the cursor
        QTest::addColumn<QStringList>("placed");
        // Two columns: placements at the cursor fill row 0 as 0,0 and 0,1, then wrap to 1,0.
        QTest::newRow("one column") << 1 << QList<int>{-1, -1, -1} << QList<int>{-1, -1, -1}
                                    << QStringList{"0,0", "1,0", "2,0"};
        QTest::newRow("two columns") << 2 << QList<int>{-1, -1, -1} << QList<int>{-1, -1, -1}
                                     << QStringList{"0,0", "0,1", "1,0"};
        // A given row 4 keeps the cursor's column 1, and the next widget continues at 5,0.
        QTest::newRow("row given") << 2 << QList<int>{-1, 4, -1} << QList<int>{-1, -1, -1}
                                   << QStringList{"0,0", "4,1", "5,0"};
        // Cell 2 in three columns fills row 0's last column, so the cursor wraps to 1,0; cell 1
        // then lands at 1,1.
        QTest::newRow("last column given") << 3 << QList<int>{-1, -1, -1} << QList<int>{2, -1, 1}
                                           << QStringList{"0,2", "1,0", "1,1"};
    }

    void layoutPlacement()
    {
        QFETCH(int, columns);
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, cells);
        QWidget parent;
        // The layout is installed on parent, which owns it and every widget added to it.
        auto* layout = new UILayout(&parent, columns);
        QStringList placed;
        for (int i = 0; i < rows.size(); ++i) {
            auto* widget = new QWidget;
            layout->addWidget(widget, rows.at(i), cells.at(i));
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            layout->getItemPosition(layout->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
            // Every placement takes exactly one cell.
            QCOMPARE(rowSpan, 1);
            QCOMPARE(columnSpan, 1);
            placed << QStringLiteral("%1,%2").arg(row).arg(column);
        }
        QTEST(placed, "placed");
    }

    // Items, and widgets added through the plain layout interface, follow
    // the same cursor.
    void layoutItems()
    {
        QWidget parent;
        auto* layout = new UILayout(&parent, 2);
        // The first spacer goes to 0,0, so the widget added through QLayout::addWidget continues
        // at 0,1.
        layout->addItem(new QSpacerItem(1, 1));
        QLayout* plain = layout;
        auto* widget = new QWidget;
        plain->addWidget(widget);
        // A spacer at row 3, column 0 moves the cursor there and then on to column 1.
        layout->addItem(new QSpacerItem(1, 1), 3, 0);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        layout->getItemPosition(layout->indexOf(widget), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(1, 0));
        // Index 2 is the third item added, the spacer at row 3.
        layout->getItemPosition(2, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(0, 3));
        QCOMPARE(layout->currentRow(), 3);
        QCOMPARE(layout->currentColumn(), 1);
    }

    void mainGroup()
    {
        QWidget parent;
        // ParameterConfigUI builds its own frame as a child of parent, with no border and a
        // margin-free UILayout.
        std::unique_ptr<UICommon> kind = create("ParameterConfigUI", XPtr<IConfigItem>(new IConfigItem), &parent);
        auto* frame = qobject_cast<QFrame*>(kind->getWidget());
        QVERIFY(frame);
        QCOMPARE(frame->parentWidget(), &parent);
        QCOMPARE(frame->frameShape(), QFrame::NoFrame);
        auto* layout = qobject_cast<UILayout*>(frame->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins());
        // The group holds no value: setValue is ignored and getValue stays empty.
        kind->setValue("x");
        QCOMPARE(kind->getValue(), std::string());
    }

    void tabView()
    {
        QWidget parent;
        auto* layout = new UILayout(&parent, 1);
        // A widget already fills row 0 of the one-column layout, so the tab widget has to go to
        // row 1.
        layout->addWidget(new QWidget);
        std::unique_ptr<UICommon> view = create("TabView", XPtr<IConfigItem>(new IConfigItem), &parent, layout);
        auto* tabs = qobject_cast<QTabWidget*>(view->getWidget());
        QVERIFY(tabs);
        QCOMPARE(tabs->parentWidget(), &parent);
        QCOMPARE(tabs->tabShape(), QTabWidget::Triangular);
        QCOMPARE(tabs->tabPosition(), QTabWidget::North);
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        layout->getItemPosition(layout->indexOf(tabs), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));

        XPtr<IConfigItem> first(new IConfigItem), second(new IConfigItem);
        first->setAttribute("display", "Général");
        second->setAttribute("display", "Second");
        // A TabViewItem whose parent is the tab widget adds itself as a page titled by the item's
        // "display" attribute.
        std::unique_ptr<UICommon> page1 = create("TabViewItem", first, tabs);
        std::unique_ptr<UICommon> page2 = create("TabViewItem", second, tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(tabs->tabText(0), QStringLiteral("Général"));
        QCOMPARE(tabs->widget(1), page2->getWidget());
        QVERIFY(qobject_cast<UILayout*>(page1->getWidget()->layout()));
        QCOMPARE(page1->getWidget()->layout()->count(), 1); // the spacer
    }

    void label_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Source folder" << "Source folder";
        // The escapes "\n", "\r\n" and "\r" written out in the display attribute are shown as real
        // line ends.
        QTest::newRow("backslash n") << "Source\\nfolder" << "Source\nfolder";
        QTest::newRow("backslash r n") << "Source\\r\\nfolder" << "Source\r\nfolder";
        QTest::newRow("backslash r") << "Source\\rfolder" << "Source\rfolder";
        QTest::newRow("non-ASCII") << "Größe\\n" << "Größe\n";
        QTest::newRow("empty") << "" << "";
    }

    void label()
    {
        QFETCH(QString, display);
        XPtr<IConfigItem> item(new IConfigItem);
        item->setAttribute("display", display.toStdString());
        QWidget parent;
        auto* layout = new UILayout(&parent, 2);
        // With one widget already at 0,0 in two columns, the label takes column 1 of row 0.
        layout->addWidget(new QWidget);
        std::unique_ptr<UICommon> kind = create("Label", item, &parent, layout);
        auto* label = qobject_cast<UILabel*>(kind->getWidget());
        QVERIFY(label);
        QCOMPARE(label->parentWidget(), &parent);
        QTEST(label->text(), "shown");
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        layout->getItemPosition(layout->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(QPoint(column, row), QPoint(1, 0));

        // A label holds no value and never changes its text or style on setValue.
        kind->setValue("x");
        QCOMPARE(kind->getValue(), std::string());
        QTEST(label->text(), "shown");
        QCOMPARE(label->styleSheet(), QString());
    }

    void tabPageOutsideTabWidget()
    {
        QWidget parent;
        XPtr<IConfigItem> item(new IConfigItem);
        item->setAttribute("display", "Lost");
        // Outside a tab widget, the page is still created as a child of parent, but no tab widget
        // appears.
        std::unique_ptr<UICommon> page = create("TabViewItem", item, &parent);
        QCOMPARE(page->getWidget()->parentWidget(), &parent);
        QVERIFY(parent.findChildren<QTabWidget*>().isEmpty());
    }
};

TOLVANE_TEST_MAIN(KindsTest)
#include "tst_kinds.moc"
