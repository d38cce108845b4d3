// The variables dialog: a frame around the variable view that edits the
// document's manager in place, so that its buttons only close it.
#include "UIVarEditDlg.h"

#include "UIValueEditDlg.h"
#include "UIValueView.h"
#include "VarListView.h"

#include "KMultiFlowDoc.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// Searches every descendant button for an exact match on its text or tooltip, the mnemonic "&"
// included: "O&K" matches a button labelled "O&K" but not one labelled "OK". A tool button with
// only a tooltip is found by that tooltip. Returns nullptr when nothing matches.
QAbstractButton* buttonNamed(QWidget& parent, const QString& text)
{
    for (QAbstractButton* button : parent.findChildren<QAbstractButton*>()) {
        if (button->text() == text || button->toolTip() == text)
            return button;
    }
    return nullptr;
}

// Takes the first QTabWidget under the value view and returns the variable table on its page at
// index tab; nullptr when that index has no page.
VarListView* tableAt(UIVarEditDlg& dialog, int tab)
{
    QWidget* page = dialog.valueView()->findChild<QTabWidget*>()->widget(tab);
    return page ? page->findChild<VarListView*>() : nullptr;
}

} // namespace

class VarEditDlgTest : public QObject
{
    Q_OBJECT
private slots:
    void closingKeepsTheAddedVariable_data();
    void closingKeepsTheAddedVariable();
    void documentWithoutGlobalVariables();
};

void VarEditDlgTest::closingKeepsTheAddedVariable_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    // Each row gives the button's text, mnemonic included, and the QDialog result that clicking it
    // must set.
    QTest::newRow("OK") << QStringLiteral("O&K") << int(QDialog::Accepted);
    QTest::newRow("Cancel") << QStringLiteral("C&ancel") << int(QDialog::Rejected);
}

void VarEditDlgTest::closingKeepsTheAddedVariable()
{
    QFETCH(QString, button);
    QFETCH(int, result);
    ModalDialogDriver driver;
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    KVariableManager* vars = doc->getVariableManager();
    QVERIFY(vars->getGlobalVariable("OUTDIR").empty());

    // The dialog gets the manager itself, so changes go straight into the document.
    UIVarEditDlg dialog(vars);
    dialog.show();
    // The handler answers the next modal dialog, the value editor that Add Variable opens. It
    // fills in a user variable and accepts it, so the click returns only after the variable has
    // been added.
    driver.onNextModal([](QWidget* widget) {
        auto* edit = qobject_cast<UIValueEditDlg*>(widget);
        QVERIFY(edit);
        edit->setValues(QStringLiteral("OUTDIR"), QStringLiteral("/tmp/out"), VAR_TYPE_USER, false, QString());
        edit->accept();
    });
    // The global variables' tab is the one shown first.
    QAbstractButton* add = buttonNamed(*dialog.valueView(), QStringLiteral("Add Variable"));
    QVERIFY(add && add->isVisible());
    add->click();
    // Checked before the dialog closes: adding writes to the manager immediately, not on OK.
    QCOMPARE(vars->getGlobalVariable("OUTDIR"), std::string("/tmp/out"));

    buttonNamed(dialog, button)->click();
    QCOMPARE(dialog.result(), result);
    QVERIFY(dialog.isHidden());
    // Cancel keeps the variable just as OK does, since no copy was taken that could be restored.
    QCOMPARE(vars->getGlobalVariable("OUTDIR"), std::string("/tmp/out"));
    // Zero pending handlers shows that the value editor did open and was answered.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void VarEditDlgTest::documentWithoutGlobalVariables()
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    KVariableManager* vars = doc->getVariableManager();
    // Replaces the global set with an empty variable, so the global tab must still be built, with
    // an empty table.
    vars->setGlobalVarialbes(XPtr<KVariable>(new KVariable));

    UIVarEditDlg dialog(vars);
    auto* tabs = dialog.valueView()->findChild<QTabWidget*>();
    // One tab per variable set, with the global level's tab shown first, even when that set is
    // empty.
    QCOMPARE(tabs->count(), int(vars->sets().size()));
    QCOMPARE(tabs->currentIndex(), int(KVariableManager::GlobalLevel));
    QCOMPARE(tableAt(dialog, KVariableManager::GlobalLevel)->topLevelItemCount(), 0);
    dialog.show();
    QVERIFY(buttonNamed(*dialog.valueView(), QStringLiteral("Add Variable"))->isVisible());
}

TOLVANE_TEST_MAIN(VarEditDlgTest)
#include "tst_vareditdlg.moc"
