/*
 * Exercises UIValueView, which shows one VarListView tab per level of a KVariableManager, together
 * with a lone VarListView and the UIValueEditDlg they open. A ModalDialogDriver answers each modal
 * dialog with an answer queued before the call that opens it, and most tests end by checking that
 * the driver's unexpectedDialogs() list is empty. update(manager, editable) rebuilds the tabs, and
 * the tests cover what it keeps and drops, including while a dialog is open or another thread
 * writes the manager. The view's onAddVar, onEditVar and onDeleteVar write straight into the
 * manager's sets, emit varModified and return false when the user cancels or the input is refused.
 * A lone VarListView changes its sets only on save().
 */
#include "UIAutoCompleteLineEdit.h"
#include "UIValueEditDlg.h"
#include "UIValueView.h"
#include "VarListView.h"

#include "KValueText.h"
#include "KVariableManager.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <thread>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// A manager of three levels: the process environment (read only), the
// document's variables and those of one node.
struct Variables
{
    // The tests count on the global set holding only PROJECTNAME and OUTDIR here, the latter
    // required and empty, and on the node set holding RETURN; the three globals expected after an
    // add rely on this.
    Variables()
    {
        // The manager's own global set, kept so tests can read and change it directly.
        globals = manager.getGlobalVarialbes();
        globals->setValue("PROJECTNAME", "Tolvane", VAR_TYPE_USER, false, "The project");
        globals->setValue("OUTDIR", "", VAR_TYPE_ENV, true, "Output folder");
        node = XPtr<KVariable>(new KVariable);
        node->setValue("RETURN", "0", VAR_TYPE_USER, false, "");
        manager.pushVariables(KVariableManager::NodeLevel, "Node", node);
    }

    KVariableManager manager;
    XPtr<KVariable> globals;
    XPtr<KVariable> node;
};

// Takes the first QTabWidget below the view; the tests assume the view has only one.
QTabWidget* tabsOf(UIValueView& view)
{
    return view.findChild<QTabWidget*>();
}

// Returns null when the index is past the last tab, as QTabWidget::widget does.
VarListView* tableAt(UIValueView& view, int tab)
{
    QWidget* page = tabsOf(view)->widget(tab);
    return page ? page->findChild<VarListView*>() : nullptr;
}

// Matches the name column exactly; the static_cast assumes every row is a VarListViewItem.
VarListViewItem* rowNamed(VarListView* table, const QString& name)
{
    const QList<QTreeWidgetItem*> rows = table->findItems(name, Qt::MatchExactly, 0);
    return rows.isEmpty() ? nullptr : static_cast<VarListViewItem*>(rows.first());
}

// Buttons are told apart only by their tooltip text; callers dereference the result without a
// check.
QToolButton* buttonWithTip(UIValueView& view, const QString& tip)
{
    for (QToolButton* button : view.findChildren<QToolButton*>()) {
        if (button->toolTip() == tip)
            return button;
    }
    return nullptr;
}

// Makes the given row the only selected and current one of its tab.
void chooseRow(UIValueView& view, int tab, const QString& name)
{
    // The view's add and edit act on the current tab, so the tab is switched first.
    tabsOf(view)->setCurrentIndex(tab);
    VarListView* table = tableAt(view, tab);
    table->clearSelection();
    table->setCurrentItem(rowNamed(table, name));
}

// Queues the answer to the next edit dialog: the fields, then OK.
void answerEdit(ModalDialogDriver& driver, const QString& name, const QString& value,
                VariableType type = VAR_TYPE_USER, bool required = false, const QString& description = {})
{
    // The answer runs only once the dialog opens, after these arguments are gone, so everything is
    // captured by value.
    driver.onNextModal([=](QWidget* dialog) {
        auto* edit = qobject_cast<UIValueEditDlg*>(dialog);
        // On failure QVERIFY returns from this lambda, leaving the dialog neither accepted nor
        // rejected.
        QVERIFY(edit);
        edit->setValues(name, value, type, required, description);
        edit->accept();
    });
}

// The result of getItem is not checked; callers compare the fields of the returned item.
VariableItem itemOf(const XPtr<KVariable>& set, const std::string& name)
{
    VariableItem item;
    set->getItem(name, item);
    return item;
}

} // namespace

class VariableViewsTest : public QObject
{
    Q_OBJECT
private slots:
    void fiveSetsThenThree()
    {
        // A fresh manager already carries the system and global levels, so pushing levels 2 to 4
        // gives five tabs.
        KVariableManager five;
        for (int level = 2; level <= 4; ++level)
            five.pushVariables(level, "Level " + std::to_string(level), XPtr<KVariable>(new KVariable));
        KVariableManager three;
        // The node name is UTF-8 bytes that must come back as the tab's text decoded as UTF-8.
        three.pushVariables(KVariableManager::NodeLevel, "Knoten \xc3\xbc\xe2\x82\xac", XPtr<KVariable>(new KVariable));

        UIValueView view;
        // Before the first update the tab widget is hidden.
        QVERIFY(tabsOf(view)->isHidden());
        view.update(&five, true);
        QCOMPARE(tabsOf(view)->count(), 5);
        // update makes the global tab, index 1, current.
        QCOMPARE(tabsOf(view)->currentIndex(), 1);
        // Guarded pointers show whether update deletes the tables of tabs that go away.
        QPointer<VarListView> fourth = tableAt(view, 3);
        QPointer<VarListView> fifth = tableAt(view, 4);

        // The current tab is one the next update removes, so the view must fall back to the global
        // tab.
        tabsOf(view)->setCurrentIndex(4);
        view.update(&three, true);
        QCOMPARE(tabsOf(view)->count(), 3);
        QCOMPARE(tabsOf(view)->currentIndex(), 1);
        QVERIFY(!tabsOf(view)->isHidden());
        // With no dialog open, the surplus tables are gone as soon as update returns, without
        // running the event loop.
        QVERIFY(fourth.isNull());
        QVERIFY(fifth.isNull());
        QCOMPARE(tabsOf(view)->tabText(1), QStringLiteral("Global Variables"));
        QCOMPARE(tabsOf(view)->tabText(2), QString::fromUtf8("Knoten \xc3\xbc\xe2\x82\xac"));
        // The node tab shows the manager's own set object rather than a copy, so edits there reach
        // the manager.
        QCOMPARE(tableAt(view, 2)->getVar().ptr(), three.sets().at(2).variables.ptr());
    }

    // The system tab never shows Add and Delete. Other tabs show them whether or not update was
    // told editable, and their tables are editable either way.
    void buttonsPerLevel_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("shown");
        QTest::newRow("system level, editable") << true << 0 << false;
        QTest::newRow("global level, editable") << true << 1 << true;
        QTest::newRow("node level, editable") << true << 2 << true;
        QTest::newRow("system level, not editable") << false << 0 << false;
        QTest::newRow("global level, not editable") << false << 1 << true;
    }

    void buttonsPerLevel()
    {
        QFETCH(bool, editable);
        QFETCH(int, tab);
        QFETCH(bool, shown);
        Variables variables;
        UIValueView view;
        view.update(&variables.manager, editable);
        tabsOf(view)->setCurrentIndex(tab);
        QCOMPARE(!buttonWithTip(view, "Add Variable")->isHidden(), shown);
        QCOMPARE(!buttonWithTip(view, "Delete Variable")->isHidden(), shown);
        // Refresh is shown on every tab.
        QVERIFY(!buttonWithTip(view, "Refresh Variables")->isHidden());
        QCOMPARE(tableAt(view, tab)->getEditable(), tab != 0);
    }

    // With no levels at all there is no tab to go by, so the editable flag alone shows or hides
    // Add.
    void anEmptyStackLeavesTheButtonsToTheFlag()
    {
        KVariableManager manager;
        // Popping both default levels leaves the manager empty.
        manager.popVariables(KVariableManager::SystemLevel);
        manager.popVariables(KVariableManager::GlobalLevel);
        UIValueView view;
        view.update(&manager, false);
        QVERIFY(buttonWithTip(view, "Add Variable")->isHidden());
        view.update(&manager, true);
        QVERIFY(!buttonWithTip(view, "Add Variable")->isHidden());
        QCOMPARE(tabsOf(view)->count(), 0);
    }

    void addEditDeleteAndCancelReachTheModel()
    {
        Variables variables;
        ModalDialogDriver driver;
        UIValueView view;
        QSignalSpy modified(&view, &UIValueView::varModified);
        view.update(&variables.manager, true);
        QCOMPARE(tabsOf(view)->currentIndex(), 1);

        // The add goes at once into the current tab's set, here the globals, with the type,
        // required flag and description as entered.
        answerEdit(driver, "TARGET", "Release", VAR_TYPE_ENV, true, "Build kind");
        QVERIFY(view.onAddVar());
        QCOMPARE(itemOf(variables.globals, "TARGET"),
                 (VariableItem{"Release", VAR_TYPE_ENV, true, "Build kind"}));
        QCOMPARE(modified.count(), 1);

        // Cancel with a name typed, and OK with no name: nothing is added.
        driver.onNextModal([](QWidget* dialog) {
            qobject_cast<UIValueEditDlg*>(dialog)->setValues("LOST", "x", VAR_TYPE_USER, false, "");
            qobject_cast<UIValueEditDlg*>(dialog)->reject();
        });
        // Rejecting returns false even though a name was typed.
        QVERIFY(!view.onAddVar());
        answerEdit(driver, "", "x");
        // An empty name is refused after OK as well.
        QVERIFY(!view.onAddVar());
        // PROJECTNAME, OUTDIR and TARGET: neither refused add left a trace in the set or in the
        // table.
        QCOMPARE(variables.globals->size(), size_t(3));
        QCOMPARE(tableAt(view, 1)->topLevelItemCount(), 3);

        chooseRow(view, 1, "TARGET");
        // An edit can change the type and the required flag as well as the value.
        answerEdit(driver, "TARGET", "Debug", VAR_TYPE_USER, false, "Build kind");
        QVERIFY(view.onEditVar());
        QCOMPARE(itemOf(variables.globals, "TARGET"), (VariableItem{"Debug", VAR_TYPE_USER, false, "Build kind"}));
        QCOMPARE(modified.count(), 2);

        chooseRow(view, 1, "TARGET");
        // A rejected edit returns false and keeps the value.
        driver.reject();
        QVERIFY(!view.onEditVar());
        QCOMPARE(variables.globals->getValue("TARGET"), std::string("Debug"));

        chooseRow(view, 1, "TARGET");
        // Delete asks a Yes/No question first; No returns false and keeps the variable.
        driver.clickButton("&No");
        QVERIFY(!view.onDeleteVar());
        QVERIFY(variables.globals->contains("TARGET"));

        driver.clickButton("&Yes");
        // Yes removes the variable from the set and its row from the table, with a third
        // varModified.
        QVERIFY(view.onDeleteVar());
        QVERIFY(!variables.globals->contains("TARGET"));
        QVERIFY(!rowNamed(tableAt(view, 1), "TARGET"));
        QCOMPARE(modified.count(), 3);

        // Nothing selected: no question, and still a change reported.
        tableAt(view, 1)->clearSelection();
        // Counting the dialogs seen so far proves that the next call opens none.
        const int seen = driver.seenDialogs().size();
        QVERIFY(view.onDeleteVar());
        QCOMPARE(driver.seenDialogs().size(), seen);
        QCOMPARE(modified.count(), 4);
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    // An edit with the name emptied returns false, leaving the old variable and its row, and
    // adding no entry with an empty name.
    void anEmptyNameIsRefused()
    {
        Variables variables;
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        chooseRow(view, 1, "PROJECTNAME");
        answerEdit(driver, "", "Other");
        QVERIFY(!view.onEditVar());
        QCOMPARE(variables.globals->getValue("PROJECTNAME"), std::string("Tolvane"));
        QVERIFY(!variables.globals->contains(""));
        QCOMPARE(rowNamed(tableAt(view, 1), "PROJECTNAME")->value(), QStringLiteral("Tolvane"));
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    void theSystemLevelIsShownReadOnly()
    {
        Variables variables;
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        tabsOf(view)->setCurrentIndex(0);
        VarListView* table = tableAt(view, 0);
        // The process environment is expected to hold at least one variable.
        QVERIFY(table->topLevelItemCount() > 0);
        table->setCurrentItem(table->topLevelItem(0));
        QString title;
        // On the system tab the dialog only shows the value; it is accepted here, yet onEditVar
        // still returns false.
        driver.onNextModal([&title](QWidget* dialog) {
            title = dialog->windowTitle();
            qobject_cast<QDialog*>(dialog)->accept();
        });
        QVERIFY(!view.onEditVar());
        QCOMPARE(title, QStringLiteral("Show Values(Read Only)"));
        // Adding on the system tab returns false.
        QVERIFY(!view.onAddVar());
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    // A table with no view around it changes only its rows; the set sees the new variable once
    // save() writes the rows back.
    void aTableAloneWritesOnlyOnSave()
    {
        XPtr<KVariable> set(new KVariable);
        ModalDialogDriver driver;
        VarListView table;
        table.setEditable(true);
        table.setVar(set, nullptr);
        answerEdit(driver, "NEW", "value");
        QVERIFY(table.onAddVar());
        QVERIFY(set->empty());
        QVERIFY(table.save());
        QCOMPARE(set->getValue("NEW"), std::string("value"));
    }

    // OUTDIR is required and empty, so it is listed before PROJECTNAME and marked.
    void rowsListRequiredFirstAndMarkEmptyOnes()
    {
        Variables variables;
        UIValueView view;
        view.update(&variables.manager, true);
        VarListView* table = tableAt(view, 1);
        QCOMPARE(table->topLevelItem(0)->text(0), QStringLiteral("OUTDIR"));
        // The five columns: name, value, type, Required or Optional, and description.
        const QStringList texts{"OUTDIR", "", "Environment", "Required", "Output folder"};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(table->topLevelItem(0)->text(column), texts.at(column));
            // Every column of the required empty row gets the (255, 85, 0) background; the
            // optional row stays white.
            QCOMPARE(table->topLevelItem(0)->background(column).color(), QColor(255, 85, 0));
            QCOMPARE(table->topLevelItem(1)->background(column).color(), QColor(Qt::white));
        }
        QCOMPARE(table->topLevelItem(1)->text(3), QStringLiteral("Optional"));
    }

    // The shown text turns a line feed into backslash n and a carriage return into backslash r,
    // and it doubles every backslash, so a real backslash followed by n ("C:\new") stays distinct
    // from an escaped line feed. Non-ASCII text passes through unchanged. For "dir\", four
    // characters, the row shows five: "dir" and two backslashes.
    void valuesAreEscapedReversibly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("line feed") << "one\ntwo" << "one\\ntwo";
        QTest::newRow("CR LF") << "one\r\ntwo\r\n" << "one\\r\\ntwo\\r\\n";
        QTest::newRow("literal backslash-n") << "C:\\new\\x" << "C:\\\\new\\\\x";
        QTest::newRow("trailing backslash") << "dir\\" << "dir\\\\";
        QTest::newRow("non-ASCII") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f");
    }

    void valuesAreEscapedReversibly()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        Variables variables;
        // The value is stored as the UTF-8 bytes of the row's text.
        const std::string bytes = stored.toStdString();
        variables.node->setValue("TEXT", bytes, VAR_TYPE_USER, false, "");
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        VarListViewItem* row = rowNamed(tableAt(view, 2), "TEXT");
        // Column 1 holds the escaped form, while value() gives back the stored text.
        QCOMPARE(row->text(1), shown);
        QCOMPARE(row->value(), stored);

        // OK without a change keeps the stored bytes.
        chooseRow(view, 2, "TEXT");
        QString inDialog;
        driver.onNextModal([&inDialog](QWidget* dialog) {
            inDialog = qobject_cast<UIValueEditDlg*>(dialog)->value();
            qobject_cast<QDialog*>(dialog)->accept();
        });
        QVERIFY(view.onEditVar());
        // The dialog is given the escaped text; accepting it unchanged must unescape it back to
        // the same bytes.
        QCOMPARE(inDialog, shown);
        QCOMPARE(variables.node->getValue("TEXT"), bytes);
        QCOMPARE(rowNamed(tableAt(view, 2), "TEXT")->text(1), shown);

        // Writing the table back keeps the bytes too.
        QVERIFY(tableAt(view, 2)->save());
        QCOMPARE(variables.node->getValue("TEXT"), bytes);
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    // The row shows a long value cut. The dialog's value field holds 32767
    // characters: a longer value is shown there as the row shows it, can not
    // be edited, and stays whole whatever else the dialog changes.
    void longValueStaysWholeThroughTheDialog_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("kept");
        // Exactly fills the field, so the whole value can be edited there.
        QTest::newRow("fills the field") << QByteArray(32767, 'a') << false;
        // One character more than the field holds.
        QTest::newRow("one past the field") << QByteArray(32768, 'a') << true;
        // 20000 characters before escaping and 40000 once each backslash is doubled, past the
        // 32767 the field holds.
        QTest::newRow("past the field once escaped") << QByteArray(20000, '\\') << true;
        QByteArray output;
        // Repeats a line holding bytes outside ASCII, a backslash, a tab and a line feed until it
        // is at least 1 MiB long.
        while (output.size() < 1024 * 1024)
            output += "step output \xe2\x82\xac <&> \\ tab\t line\n";
        QTest::newRow("captured output") << output << true;
    }

    void longValueStaysWholeThroughTheDialog()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, kept);
        const std::string bytes = value.toStdString();
        Variables variables;
        variables.globals->setValue("OUTPUT", bytes, VAR_TYPE_USER, false, "before");
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        const QString shown = rowNamed(tableAt(view, 1), "OUTPUT")->text(1);
        // Every data row is long enough for the table to cut the value and end it with the cut
        // mark for its byte count.
        QVERIFY(shown.endsWith(KValueText::cutMark(bytes.size())));

        chooseRow(view, 1, "OUTPUT");
        QString inField;
        bool readOnly = false;
        // Only the description, the dialog's QTextEdit, is changed; the value field is just read.
        driver.onNextModal([&](QWidget* dialog) {
            auto* field = dialog->findChild<UIAutoCompleteLineEdit*>();
            inField = field->text();
            readOnly = field->isReadOnly();
            dialog->findChild<QTextEdit*>()->setPlainText(QStringLiteral("after"));
            qobject_cast<QDialog*>(dialog)->accept();
        });
        QVERIFY(view.onEditVar());
        // A kept value appears in the field cut as in the row and is read-only; a value that fits
        // appears whole and escaped and can be edited.
        QCOMPARE(inField, kept ? shown : VarListViewItem::escape(QString::fromStdString(bytes)));
        QCOMPARE(readOnly, kept);
        // The stored bytes stay whole although the dialog was accepted with cut text in its field,
        // while the change to the description goes through.
        QVERIFY(itemOf(variables.globals, "OUTPUT").value == bytes);
        QCOMPARE(itemOf(variables.globals, "OUTPUT").description, std::string("after"));
        QCOMPARE(rowNamed(tableAt(view, 1), "OUTPUT")->text(1), shown);

        // Writing the table back must not replace the value with the cut text either.
        QVERIFY(tableAt(view, 1)->save());
        QVERIFY(variables.globals->getValue("OUTPUT") == bytes);
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    // Renaming OLD to TARGET and adding a new TARGET onto the existing one must both leave a
    // single TARGET that holds the dialog's fields.
    void renamingOrAddingOntoANameReplacesIt_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("rename") << true;
        QTest::newRow("add") << false;
    }

    void renamingOrAddingOntoANameReplacesIt()
    {
        QFETCH(bool, rename);
        Variables variables;
        variables.node->setValue("OLD", "old value", VAR_TYPE_USER, false, "");
        variables.node->setValue("TARGET", "target value", VAR_TYPE_USER, false, "");
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        // The add branch goes to the current tab, so the node tab is made current; the rename
        // branch sets it again.
        tabsOf(view)->setCurrentIndex(2);

        answerEdit(driver, "TARGET", "new value", VAR_TYPE_ENV);
        if (rename) {
            chooseRow(view, 2, "OLD");
            QVERIFY(view.onEditVar());
            // The rename removes the old name.
            QVERIFY(!variables.node->contains("OLD"));
        } else {
            QVERIFY(view.onAddVar());
        }
        QCOMPARE(itemOf(variables.node, "TARGET"), (VariableItem{"new value", VAR_TYPE_ENV, false, ""}));
        VarListView* table = tableAt(view, 2);
        // Only one row carries the name, and no row is left beyond the set's variables.
        QCOMPARE(table->findItems("TARGET", Qt::MatchExactly, 0).size(), 1);
        QCOMPARE(table->topLevelItemCount(), int(variables.node->size()));

        // The table written back gives the same set.
        const KVariable::Map before = variables.node->snapshot();
        QVERIFY(table->save());
        QVERIFY(variables.node->snapshot() == before);
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    void findWalksTheTabs()
    {
        Variables variables;
        variables.globals->setValue("ZQX_A", "1");
        variables.globals->setValue("ZQX_B", "2");
        variables.node->setValue("zqx_c", "3");
        UIValueView view;
        view.update(&variables.manager, true);
        auto current = [&view] {
            return tableAt(view, tabsOf(view)->currentIndex())->currentItem()->text(0);
        };

        // Starting from the current tab, the global one, repeated finds step through the matches
        // and then move on to the next tab. With these arguments zqx_c matches although its case
        // differs, and a fourth find after the last match returns false.
        QVERIFY(view.find("ZQX", true, false, false));
        QCOMPARE(current(), QStringLiteral("ZQX_A"));
        QVERIFY(view.find("ZQX", true, false, false));
        QCOMPARE(current(), QStringLiteral("ZQX_B"));
        QVERIFY(view.find("ZQX", true, false, false));
        QCOMPARE(tabsOf(view)->currentIndex(), 2);
        QCOMPARE(current(), QStringLiteral("zqx_c"));
        QVERIFY(!view.find("ZQX", true, false, false));

        QVERIFY(!view.find("ZQX", true, true, false));
        tabsOf(view)->setCurrentIndex(1);
        QVERIFY(view.find("ZQX", false, true, false));
        QCOMPARE(current(), QStringLiteral("ZQX_A"));
        QVERIFY(!view.find("nothing like it", true, false, false));
    }

    void aRefillStartsTheSearchAgain()
    {
        Variables variables;
        variables.globals->setValue("ZQX_A", "1");
        variables.globals->setValue("ZQX_B", "2");
        UIValueView view;
        view.update(&variables.manager, true);
        // The same table object survives the later update, so this pointer stays usable.
        VarListView* table = tableAt(view, 1);
        // Two finds leave ZQX_B current.
        QVERIFY(table->find("ZQX", true, false, false, false));
        QVERIFY(table->find("ZQX", true, false, false, false));
        QCOMPARE(table->currentItem()->text(0), QStringLiteral("ZQX_B"));

        // The rows are made anew: a new search starts at the first match,
        // whichever way it goes.
        view.update(&variables.manager, true);
        QVERIFY(table->find("ZQX", false, false, false, false));
        QCOMPARE(table->currentItem()->text(0), QStringLiteral("ZQX_A"));
    }

    // The runner replaces a node's set while the user edits one of its
    // variables: the edit goes to the set now in the manager.
    void updateReplacingTheSetOfAnOpenBoxKeepsTheEdit()
    {
        Variables variables;
        ModalDialogDriver driver;
        UIValueView view;
        view.update(&variables.manager, true);
        // The edit dialog is opened on the node's RETURN row.
        chooseRow(view, 2, "RETURN");

        const XPtr<KVariable> next(new KVariable);
        next->setValue("RETURN", "1", VAR_TYPE_USER, false, "");
        next->setValue("STEP", "2", VAR_TYPE_USER, false, "");
        driver.onNextModal([&](QWidget* dialog) {
            // While the dialog is open, the node's set is replaced by next and the view is
            // refreshed.
            variables.manager.pushVariables(KVariableManager::NodeLevel, "Node", next);
            view.update(&variables.manager, true);
            auto* edit = qobject_cast<UIValueEditDlg*>(dialog);
            QVERIFY(edit);
            edit->setValues("RETURN", "7", VAR_TYPE_USER, false, "");
            edit->accept();
        });
        QVERIFY(view.onEditVar());
        // The accepted edit lands in the set now in the manager, not in the one the row was shown
        // from.
        QCOMPARE(itemOf(next, "RETURN").value, std::string("7"));
        // The rows are read only after pending events run; they then show next's variables, STEP
        // included, and the edited RETURN.
        QCoreApplication::processEvents();
        VarListView* table = tableAt(view, 2);
        QVERIFY(rowNamed(table, "STEP"));
        QCOMPARE(rowNamed(table, "RETURN")->text(1), QString("7"));
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    void updateRemovesTheTabOfAnOpenBox_data()
    {
        // The three boxes: the edit dialog, the add dialog and the delete question.
        QTest::addColumn<QString>("box");
        QTest::newRow("edit dialog") << "edit";
        QTest::newRow("add dialog") << "add";
        QTest::newRow("delete question") << "delete";
    }

    void updateRemovesTheTabOfAnOpenBox()
    {
        QFETCH(QString, box);
        Variables variables;
        ModalDialogDriver driver;
        UIValueView view;
        QSignalSpy modified(&view, &UIValueView::varModified);
        view.update(&variables.manager, true);
        chooseRow(view, 2, "RETURN");
        QPointer<VarListView> table = tableAt(view, 2);

        bool aliveWhileOpen = false;
        driver.onNextModal([&](QWidget* dialog) {
            // The node goes away while the user edits.
            variables.manager.popVariables(KVariableManager::NodeLevel);
            view.update(&variables.manager, true);
            // The removed tab's table must still exist while its box is open, even though the tab
            // is already gone.
            aliveWhileOpen = !table.isNull() && tabsOf(view)->count() == 2;
            if (auto* edit = qobject_cast<UIValueEditDlg*>(dialog)) {
                edit->setValues("RETURN", "1", VAR_TYPE_USER, false, "");
                edit->accept();
            } else {
                // The delete question is answered by clicking the button whose text is Yes once
                // '&' is stripped.
                for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
                    if (button->text().remove('&') == "Yes")
                        button->click();
                }
            }
        });
        bool result = false;
        if (box == "edit")
            result = view.onEditVar();
        else if (box == "add")
            result = view.onAddVar();
        else
            result = view.onDeleteVar();
        // All three calls still report success and emit varModified once, although their tab is
        // gone.
        QVERIFY(result);
        QVERIFY(aliveWhileOpen);
        QCOMPARE(tabsOf(view)->count(), 2);
        QCOMPARE(modified.count(), 1);
        // The table is freed by deferred deletion, so it becomes null only once those posted
        // deletes run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(table.isNull());
        QCOMPARE(driver.unexpectedDialogs(), QStringList());
    }

    // The value field completes the references the user types from the
    // manager the dialog was given.
    void theValueFieldCompletesVariables()
    {
        Variables variables;
        // The dialog completes names from this manager's variables.
        UIValueEditDlg dialog(nullptr, &variables.manager);
        dialog.show();
        // Waits until the dialog is on screen so that focus and the popup can work.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* value = dialog.findChild<UIAutoCompleteLineEdit*>();
        QVERIFY(value);
        value->setFocus();
        QTest::keyClicks(value, "$PROJ");

        QStringList shown;
        // The completion list is a QTreeWidget below the field, shown in its own window; lists
        // whose window is hidden are skipped.
        for (const QTreeWidget* list : value->findChildren<QTreeWidget*>()) {
            if (!list->window()->isVisible())
                continue;
            for (int row = 0; row < list->topLevelItemCount(); ++row)
                shown << list->topLevelItem(row)->text(0);
        }
        // Of the three levels' names only PROJECTNAME starts with PROJ; the test counts on the
        // environment having no such name either.
        QCOMPARE(shown, QStringList{"PROJECTNAME"});
    }

    void updateWhileAnotherThreadSetsVariables()
    {
        Variables variables;
        UIValueView view;
        std::atomic<bool> stop{false};
        // The worker changes the manager from its own thread while the main thread keeps calling
        // update.
        std::thread worker([&] {
            for (int round = 0; !stop.load(); ++round) {
                // What the runner does per node: a new node set, run variables.
                XPtr<KVariable> node(new KVariable);
                for (int i = 0; i < 20; ++i)
                    node->setValue("N" + std::to_string(i), std::to_string(round));
                variables.manager.pushVariables(KVariableManager::NodeLevel, "Node", node);
                for (int i = 0; i < 20; ++i)
                    variables.manager.setGlobalVariable("RUN" + std::to_string((round + i) % 40), "x");
                // Round 5 sets RUN5 through RUN24, and round 30 sets RUN30 through RUN39 and RUN0
                // through RUN9; each round then removes the first name it set.
                variables.globals->removeValue("RUN" + std::to_string(round % 40));
            }
        });
        // These 300 updates race the worker's writes.
        for (int i = 0; i < 300; ++i)
            view.update(&variables.manager, true);
        stop = true;
        // After join there are no more writes, so a last update must match the sets exactly.
        worker.join();

        view.update(&variables.manager, true);
        QCOMPARE(tabsOf(view)->count(), 3);
        QCOMPARE(tableAt(view, 1)->topLevelItemCount(), int(variables.globals->size()));
        // The last node set pushed holds N0 to N19.
        QCOMPARE(tableAt(view, 2)->topLevelItemCount(), 20);
    }
};

TOLVANE_TEST_MAIN(VariableViewsTest)
#include "tst_variableviews.moc"
