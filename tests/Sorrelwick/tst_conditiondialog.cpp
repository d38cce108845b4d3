/*
 * Builds UIConditionEditDlg from return values declared through a PluginConfig plus a current
 * condition, then checks the entries its list offers, which entry or own-condition box it
 * preselects, and what getCondition, getConditionName and getConditionDisplayName answer before
 * and after user changes. Form finds the dialog's widgets by object name, and complete() makes
 * each test stop when one is missing. Tests that call exec() act inside the modal loop through a
 * ModalDialogDriver handler and then check which dialogs it saw.
 */
#include "UIConditionEditDlg.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "PluginConfig.h"
#include "ReturnValue.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// The text of entry 0 when the caller gives an empty entryZero, as the rows with "" in that column
// show.
const QString DefaultEntryZero = QStringLiteral("Go always without condition check");

// The return values a plugin form declares, as "name:condition" entries, held
// by the node's configuration as the node dialog finds them.
XPtr<ReturnValue> declaredReturnValues(const QStringList& entries)
{
    XPtr<PluginConfig> config(new PluginConfig);
    for (const QString& entry : entries) {
        // Splits at the first colon only, so "A:$MSG == \"a : b\"" gives name "A" and the whole
        // quoted condition, and ":$RETURN==5" gives an empty name.
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        config->addCondition(entry.left(colon).toStdString(), entry.mid(colon + 1).toStdString());
    }
    // The dialog reads the return values from the config, the same place the node dialog finds
    // them.
    return config->getReturnValues();
}

QStringList entryTexts(const QComboBox* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Each pointer is null when no child has that object name; complete() checks all five before a
// test uses them.
struct Form
{
    explicit Form(const UIConditionEditDlg& dialog)
        : list(dialog.findChild<QComboBox*>(QStringLiteral("cbReturnValueList")))
        , ownBox(dialog.findChild<QGroupBox*>(QStringLiteral("groupBox")))
        , ownEdit(dialog.findChild<QLineEdit*>(QStringLiteral("editCondtion")))
        , ok(dialog.findChild<QPushButton*>(QStringLiteral("btnOK")))
        , cancel(dialog.findChild<QPushButton*>(QStringLiteral("btnCancel")))
    {
    }
    bool complete() const { return list && ownBox && ownEdit && ok && cancel; }

    QComboBox* list;
    QGroupBox* ownBox;
    QLineEdit* ownEdit;
    QPushButton* ok;
    QPushButton* cancel;
};

const QStringList TrueFalse{QStringLiteral("TRUE:$RETURN==0"), QStringLiteral("FALSE:$RETURN!=0")};
// The expected list for TrueFalse: entry 0, then "name : condition" for each return value in
// declared order.
const QStringList TrueFalseEntries{DefaultEntryZero, QStringLiteral("TRUE : $RETURN==0"),
                                   QStringLiteral("FALSE : $RETURN!=0")};

} // namespace

class ConditionDialogTest : public QObject
{
    Q_OBJECT
private slots:
    void preselectsAndAnswers_data();
    void preselectsAndAnswers();
    void nullReturnValuesOfferOnlyEntryZero();
    void userChanges_data();
    void userChanges();
    void typingSearchesTheList();
    void embeddedHidesTheButtons_data();
    void embeddedHidesTheButtons();
    void captionParentModalAndFlagsAreNotUsed();
    void okAndCancel_data();
    void okAndCancel();
    void nonAsciiConditionRoundTrip();
};

void ConditionDialogTest::preselectsAndAnswers_data()
{
    // current is the selected index, with -1 meaning no entry; ownChecked and ownText describe the
    // own-condition box. The last three columns are compared by QTEST under their names without
    // being fetched.
    QTest::addColumn<QStringList>("returnValues");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("entryZero");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("ownChecked");
    QTest::addColumn<QString>("ownText");
    QTest::addColumn<QString>("getCondition");
    QTest::addColumn<QString>("getConditionName");
    QTest::addColumn<QString>("getConditionDisplayName");

    QTest::newRow("no condition, default entry 0")
        << TrueFalse << "" << "" << TrueFalseEntries << 0 << false << "" << "" << ""
        << DefaultEntryZero;
    QTest::newRow("no condition, the caller's entry 0")
        << TrueFalse << "" << "Ignore failure for current node"
        << QStringList{"Ignore failure for current node", "TRUE : $RETURN==0", "FALSE : $RETURN!=0"} << 0
        << false << "" << "" << "" << "Ignore failure for current node";
    // A condition equal to a return value's selects that entry (index 1 here, since entry 0 comes
    // first), and the name and display name come from it.
    QTest::newRow("the first return value's condition")
        << TrueFalse << "$RETURN==0" << "" << TrueFalseEntries << 1 << false << "" << "$RETURN==0" << "TRUE"
        << "TRUE : $RETURN==0";
    QTest::newRow("the second return value's condition")
        << TrueFalse << "$RETURN!=0" << "" << TrueFalseEntries << 2 << false << "" << "$RETURN!=0" << "FALSE"
        << "FALSE : $RETURN!=0";
    // "$RETURN == 0" with spaces is not "$RETURN==0": no entry is selected, and the condition goes
    // into the own-condition box, which all three answers then return.
    QTest::newRow("only an exact match selects")
        << TrueFalse << "$RETURN == 0" << "" << TrueFalseEntries << -1 << true << "$RETURN == 0"
        << "$RETURN == 0" << "$RETURN == 0" << "$RETURN == 0";
    // "FALSE" equals a return value's name, not its condition, so it is taken as an own condition.
    QTest::newRow("a return value's name is no condition")
        << TrueFalse << "FALSE" << "Ignore failure for current node"
        << QStringList{"Ignore failure for current node", "TRUE : $RETURN==0", "FALSE : $RETURN!=0"} << -1 << true
        << "FALSE" << "FALSE" << "FALSE" << "FALSE";
    // Two return values with the same condition: the first in declared order is selected.
    QTest::newRow("two return values with one condition: the first")
        << QStringList{"ONE:$RETURN==1", "UNO:$RETURN==1"} << "$RETURN==1" << ""
        << QStringList{DefaultEntryZero, "ONE : $RETURN==1", "UNO : $RETURN==1"} << 1 << false << "" << "$RETURN==1"
        << "ONE" << "ONE : $RETURN==1";
    // An empty condition selects entry 0 even though "ANY" also has an empty condition.
    QTest::newRow("no condition never selects an empty return condition")
        << QStringList{"ANY:", "TRUE:$RETURN==0"} << "" << "" << QStringList{DefaultEntryZero, "ANY : ", "TRUE : $RETURN==0"}
        << 0 << false << "" << "" << "" << DefaultEntryZero;
    QTest::newRow("a return value without a name is no match")
        << QStringList{":$RETURN==5", "TRUE:$RETURN==0"} << "$RETURN==5" << ""
        << QStringList{DefaultEntryZero, " : $RETURN==5", "TRUE : $RETURN==0"} << -1 << true << "$RETURN==5"
        << "$RETURN==5" << "$RETURN==5" << "$RETURN==5";
    // The " : " inside the condition does not break the match, which compares conditions, not
    // display texts.
    QTest::newRow("a condition holding the separator")
        << QStringList{"A:$MSG == \"a : b\"", "B:$MSG == \"a\""} << "$MSG == \"a : b\"" << ""
        << QStringList{DefaultEntryZero, "A : $MSG == \"a : b\"", "B : $MSG == \"a\""} << 1 << false << ""
        << "$MSG == \"a : b\"" << "A" << "A : $MSG == \"a : b\"";
    QTest::newRow("no return values, no condition")
        << QStringList{} << "" << "" << QStringList{DefaultEntryZero} << 0 << false << "" << "" << ""
        << DefaultEntryZero;
    QTest::newRow("no return values, a condition")
        << QStringList{} << "$X>=2 && $Y<3" << "" << QStringList{DefaultEntryZero} << -1 << true << "$X>=2 && $Y<3"
        << "$X>=2 && $Y<3" << "$X>=2 && $Y<3" << "$X>=2 && $Y<3";
    QTest::newRow("non-ASCII name and condition")
        << QStringList{"GRÜN:$RETURN==0", "ÉCHEC€:$MSG!=\"Größe\""} << "$MSG!=\"Größe\"" << ""
        << QStringList{DefaultEntryZero, "GRÜN : $RETURN==0", "ÉCHEC€ : $MSG!=\"Größe\""} << 2 << false << ""
        << "$MSG!=\"Größe\"" << "ÉCHEC€" << "ÉCHEC€ : $MSG!=\"Größe\"";
    QTest::newRow("non-ASCII own condition")
        << TrueFalse << "$NAME==\"Ünïcødé\"" << "" << TrueFalseEntries << -1 << true << "$NAME==\"Ünïcødé\""
        << "$NAME==\"Ünïcødé\"" << "$NAME==\"Ünïcødé\"" << "$NAME==\"Ünïcødé\"";
}

void ConditionDialogTest::preselectsAndAnswers()
{
    QFETCH(QStringList, returnValues);
    QFETCH(QString, condition);
    QFETCH(QString, entryZero);
    QFETCH(QStringList, entries);
    QFETCH(int, current);
    QFETCH(bool, ownChecked);
    QFETCH(QString, ownText);

    UIConditionEditDlg dialog(declaredReturnValues(returnValues), condition, entryZero);
    const Form form(dialog);
    QVERIFY(form.complete());
    QCOMPARE(entryTexts(form.list), entries);
    // Entry 0 carries item data 0.
    QCOMPARE(form.list->itemData(0), QVariant(0));
    QCOMPARE(form.list->currentIndex(), current);
    QCOMPARE(form.ownBox->isChecked(), ownChecked);
    QCOMPARE(form.ownEdit->text(), ownText);
    QTEST(dialog.getCondition(), "getCondition");
    QTEST(dialog.getConditionName(), "getConditionName");
    QTEST(dialog.getConditionDisplayName(), "getConditionDisplayName");
}

void ConditionDialogTest::nullReturnValuesOfferOnlyEntryZero()
{
    // A null set of return values offers only entry 0; with no condition every answer is empty
    // except the display name.
    UIConditionEditDlg chosen{XPtr<ReturnValue>(), QString()};
    QCOMPARE(entryTexts(Form(chosen).list), QStringList{DefaultEntryZero});
    QCOMPARE(chosen.getCondition(), QString());
    QCOMPARE(chosen.getConditionDisplayName(), DefaultEntryZero);

    UIConditionEditDlg own{XPtr<ReturnValue>(), QStringLiteral("$RETURN>1")};
    QVERIFY(Form(own).ownBox->isChecked());
    // With no matching entry the name answer is the own condition itself.
    QCOMPARE(own.getConditionName(), QStringLiteral("$RETURN>1"));
}

// What the user does after the dialog opened: pick an entry (-2: leave the
// list alone), then set the own-condition box and its text (null: leave them).
void ConditionDialogTest::userChanges_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("pick");
    QTest::addColumn<bool>("ownChecked");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("getCondition");
    QTest::addColumn<QString>("getConditionName");
    QTest::addColumn<QString>("getConditionDisplayName");

    // Picking entry 2 gives FALSE; picking entry 0 over a preselected return value gives empty
    // answers and the entry-0 text.
    QTest::newRow("picks the second return value")
        << "" << 2 << false << QString() << "$RETURN!=0" << "FALSE" << "FALSE : $RETURN!=0";
    QTest::newRow("picks entry 0 over a return value")
        << "$RETURN!=0" << 0 << false << QString() << "" << "" << DefaultEntryZero;
    // "$X==1" matches nothing, so no entry is current and the box is checked; unchecking the box
    // then falls back to entry 0.
    QTest::newRow("own condition unchecked with no entry current: entry 0")
        << "$X==1" << -2 << false << QString() << "" << "" << DefaultEntryZero;
    QTest::newRow("own condition unchecked after picking an entry")
        << "$X==1" << 1 << false << QString() << "$RETURN==0" << "TRUE" << "TRUE : $RETURN==0";
    // "$RETURN==0" preselects entry 1, but a checked box with "$RETURN==7" typed wins over it.
    QTest::newRow("own condition checked over a chosen entry")
        << "$RETURN==0" << -2 << true << "$RETURN==7" << "$RETURN==7" << "$RETURN==7" << "$RETURN==7";
    // A checked box with empty text gives empty answers, even the display name.
    QTest::newRow("own condition checked and empty")
        << "$RETURN==0" << -2 << true << "" << "" << "" << "";
    QTest::newRow("own condition cleared")
        << "$X==1" << -2 << true << "" << "" << "" << "";
}

void ConditionDialogTest::userChanges()
{
    QFETCH(QString, condition);
    QFETCH(int, pick);
    QFETCH(bool, ownChecked);
    QFETCH(QString, typed);

    UIConditionEditDlg dialog(declaredReturnValues(TrueFalse), condition, QString());
    const Form form(dialog);
    QVERIFY(form.complete());
    // -2 is the marker for leaving the list alone, since -1 is a real index meaning no entry.
    if (pick != -2)
        form.list->setCurrentIndex(pick);
    form.ownBox->setChecked(ownChecked);
    // A null string leaves the edit as it is; an empty one clears it, as in the "own condition
    // cleared" row.
    if (!typed.isNull()) {
        form.ownEdit->clear();
        QTest::keyClicks(form.ownEdit, typed);
    }
    QTEST(dialog.getCondition(), "getCondition");
    QTEST(dialog.getConditionName(), "getConditionName");
    QTEST(dialog.getConditionDisplayName(), "getConditionDisplayName");
}

void ConditionDialogTest::typingSearchesTheList()
{
    UIConditionEditDlg dialog(declaredReturnValues({"TRUE:$RETURN==0", "FALSE:$RETURN!=0", "FATAL:$RETURN>9"}),
                              QString());
    dialog.show();
    const Form form(dialog);
    QVERIFY(form.complete());
    QVERIFY(!form.list->isEditable());
    // The list is not editable, so the keys search its entries: "fat" passes FALSE and lands on
    // FATAL, index 3 after entry 0.
    QTest::keyClicks(form.list, QStringLiteral("fat"));
    QCOMPARE(form.list->currentIndex(), 3);
    QCOMPARE(dialog.getCondition(), QStringLiteral("$RETURN>9"));
}

void ConditionDialogTest::embeddedHidesTheButtons_data()
{
    QTest::addColumn<bool>("embedded");
    QTest::newRow("embedded") << true;
    QTest::newRow("own window") << false;
}

void ConditionDialogTest::embeddedHidesTheButtons()
{
    QFETCH(bool, embedded);
    // The arguments after the caption: the fifth is the embedded flag.
    UIConditionEditDlg dialog(declaredReturnValues(TrueFalse), QStringLiteral("$RETURN==0"), QString(),
                              QStringLiteral("Edit Condition For The Link"), embedded);
    // Shown so that isVisible reports the buttons' real state.
    dialog.show();
    const Form form(dialog);
    QVERIFY(form.complete());
    QCOMPARE(form.ok->isVisible(), !embedded);
    QCOMPARE(form.cancel->isVisible(), !embedded);
    // Embedded, the answer is read while the dialog is open.
    form.list->setCurrentIndex(2);
    QCOMPARE(dialog.getConditionName(), QStringLiteral("FALSE"));
}

void ConditionDialogTest::captionParentModalAndFlagsAreNotUsed()
{
    QWidget parent;
    // Caption, parent, name, modal flag and window flags are all passed, and all are ignored, as
    // the checks below show.
    UIConditionEditDlg dialog(declaredReturnValues(TrueFalse), QString(), QString(),
                              QStringLiteral("Setup Fail Condition for Current Node"), false, &parent, "named",
                              true, Qt::Tool);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Condition"));
    QVERIFY(!dialog.parentWidget());
    QVERIFY(!dialog.isModal());
    QCOMPARE(dialog.windowFlags(), QDialog().windowFlags());
    QCOMPARE(dialog.objectName(), QStringLiteral("UI_CondtionEditDlg"));
}

void ConditionDialogTest::okAndCancel_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << "btnOK" << int(QDialog::Accepted);
    QTest::newRow("Cancel") << "btnCancel" << int(QDialog::Rejected);
}

void ConditionDialogTest::okAndCancel()
{
    QFETCH(QString, button);
    QFETCH(int, result);

    UIConditionEditDlg dialog(declaredReturnValues(TrueFalse), QString(), QStringLiteral("Ignore failure for current node"),
                              QStringLiteral("Setup Fail Condition for Current Node"));
    ModalDialogDriver driver;
    // Runs once exec() has shown the dialog: it picks entry 2 (FALSE) and clicks the button named
    // in the row, which ends exec with that result.
    driver.onNextModal([&](QWidget* shown) {
        QCOMPARE(shown, &dialog);
        Form(dialog).list->setCurrentIndex(2);
        auto* pushButton = shown->findChild<QPushButton*>(button);
        QVERIFY(pushButton);
        QTest::mouseClick(pushButton, Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), result);
    // The handler was used, no other dialog appeared, and the one seen is recorded under its title
    // followed by " /".
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY(driver.seenDialogs().first().startsWith(QStringLiteral("Edit Condition /")));
    // The caller decides whether to store it; the answer is there either way.
    QCOMPARE(dialog.getCondition(), QStringLiteral("$RETURN!=0"));
    QCOMPARE(dialog.getConditionDisplayName(), QStringLiteral("FALSE : $RETURN!=0"));
}

void ConditionDialogTest::nonAsciiConditionRoundTrip()
{
    const std::string stored = "$MSG!=\"Größe ≥ 5 €\"";
    XPtr<PluginConfig> config(new PluginConfig);
    config->addCondition("TRUE", "$RETURN==0");
    config->addCondition("ZU_GROẞ", stored);

    UIConditionEditDlg dialog(config->getReturnValues(), QString(), QString());
    ModalDialogDriver driver;
    driver.onNextModal([&](QWidget*) {
        Form form(dialog);
        form.list->setFocus();
        // "z" selects the only entry starting with it, "ZU_GROẞ", index 2, and the non-ASCII text
        // must come back byte for byte through QString.
        QTest::keyClicks(form.list, QStringLiteral("z"));
        form.ok->click();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
    QCOMPARE(dialog.getCondition().toStdString(), stored);
    QCOMPARE(dialog.getConditionName().toStdString(), std::string("ZU_GROẞ"));

    // What the node dialog stores comes back as the same entry next time.
    config->getReturnValues()->setFailCondition(dialog.getCondition().toStdString());
    // Reopening with the stored fail condition selects entry 2 again, with the own-condition box
    // unchecked.
    UIConditionEditDlg reopened(config->getReturnValues(), QString::fromStdString(config->getReturnValues()->getFailCondition()));
    QCOMPARE(Form(reopened).list->currentIndex(), 2);
    QVERIFY(!Form(reopened).ownBox->isChecked());
}

TOLVANE_TEST_MAIN(ConditionDialogTest)
#include "tst_conditiondialog.moc"
