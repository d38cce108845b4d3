// A build whose command node put its output into a variable ("log to
// variable"), opened again in the editor: the variable view shows the long
// value cut, with a mark naming its whole length, and builds no text while
// the window is minimized; the value stays whole through its dialog, a run
// and a save.
#include "UIMDIWindow.h"
#include "UIMultiFlowchartView.h"
#include "UIValueEditDlg.h"
#include "UIValueView.h"
#include "VarListView.h"

#include "KValueText.h"
#include "KVariableManager.h"

#include "../Automation/RunnerFixtures.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

using namespace Fixtures;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Longer than the dialog's value field holds; small enough to stay quick.
constexpr qsizetype OutputBytes = 256 * 1024;
const char VariableName[] = "CAPTURED";

// Lines of text with what the view escapes and what the file encodes.
QByteArray outputText()
{
    QByteArray text;
    for (int line = 0; text.size() < OutputBytes; ++line)
        text += "line " + QByteArray::number(line) + ": tab\tback\\slash \xc3\xa9 \xe2\x82\xac <&>\"'\n";
    return text;
}

// What the capture keeps of the output: the text without its line ends.
std::string capturedValue()
{
    QByteArray value = outputText();
    value.replace('\n', QByteArray());
    return value.toStdString();
}

// A build of one command node that prints the text into the variable.
QString writeCaptureBuild()
{
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("captured"));
    const QString output = folder + QStringLiteral("/output.txt");
    QFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(outputText()) != outputText().size())
        return QString();
    file.close();

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Captured");
    const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Capture", "cat '" + output.toStdString() + "'");
    node->setStartNode(true);
    failWhenNotZero(node);
    configOf(node)->setLogtoVar(true);
    configOf(node)->setLogtoVarName(VariableName);
    const QString path = folder + QStringLiteral("/capture.tvp");
    return doc->saveXML(path.toStdString()) ? path : QString();
}

bool runs(UIMDIWindow& window)
{
    QSignalSpy stopped(&window, &UIMDIWindow::runStop);
    return window.start(false) && (stopped.count() > 0 || stopped.wait(60000));
}

std::string valueInFile(const QString& path)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    if (!doc->loadXML(path.toStdString()).empty())
        return "<unreadable>";
    return doc->getVariableManager()->getGlobalVariable(VariableName);
}

// The view's table of the document's variables; none before it is filled.
VarListView* globalTable(UIMDIWindow& window)
{
    UIValueView* view = window.findChild<UIMultiFlowchartView*>()->valueView();
    QWidget* page = view->findChild<QTabWidget*>()->widget(KVariableManager::GlobalLevel);
    return page ? page->findChild<VarListView*>() : nullptr;
}

VarListViewItem* capturedRow(VarListView* table)
{
    const QList<QTreeWidgetItem*> rows = table->findItems(QLatin1String(VariableName), Qt::MatchExactly, 0);
    return rows.isEmpty() ? nullptr : static_cast<VarListViewItem*>(rows.first());
}

// The row shows the start of the value, escaped, and the mark; no more.
void checkShownCut(const QString& shown)
{
    const QString mark = KValueText::cutMark(capturedValue().size());
    QVERIFY2(shown.size() <= KValueText::ShownLength + mark.size(), qPrintable(QString::number(shown.size())));
    QVERIFY2(shown.endsWith(mark), qPrintable(shown.right(80)));
    const QString start = VarListViewItem::escape(QString::fromStdString(capturedValue().substr(0, 200)));
    QVERIFY(shown.startsWith(start.left(200)));
}

} // namespace

class CapturedValueTest : public QObject
{
    Q_OBJECT
private slots:
    void openedAgainKeepsTheValueWhole_data();
    void openedAgainKeepsTheValueWhole();
};

void CapturedValueTest::openedAgainKeepsTheValueWhole_data()
{
    QTest::addColumn<bool>("minimized");
    QTest::newRow("shown") << false;
    QTest::newRow("opened minimized") << true;
}

void CapturedValueTest::openedAgainKeepsTheValueWhole()
{
    QFETCH(bool, minimized);
    ModalDialogDriver dialogs;
    const QString file = writeCaptureBuild();
    QVERIFY(!file.isEmpty());
    {
        UIMDIWindow capture;
        capture.showMinimized();
        QVERIFY(capture.load(file));
        QVERIFY(runs(capture));
        QVERIFY(capture.save());
    }
    QCOMPARE(valueInFile(file), capturedValue());

    UIMDIWindow window;
    window.resize(900, 700);
    if (minimized) {
        window.showMinimized();
    } else {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QVERIFY(window.load(file));
    if (minimized) {
        // Nobody sees the view: it holds no row until the window is shown.
        const VarListView* unseen = globalTable(window);
        QVERIFY(!unseen || unseen->topLevelItemCount() == 0);
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(globalTable(window) && capturedRow(globalTable(window)));
    }
    VarListView* table = globalTable(window);
    QVERIFY(table);
    VarListViewItem* row = capturedRow(table);
    QVERIFY(row);
    checkShownCut(row->text(1));

    // Its dialog shows the value as the row does and keeps it whole.
    table->setCurrentItem(row);
    QString inDialog;
    bool readOnly = false;
    dialogs.onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<UIValueEditDlg*>(widget);
        QVERIFY(dialog);
        const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
        for (QLineEdit* edit : edits) {
            if (edit->text() != QLatin1String(VariableName)) {
                inDialog = edit->text();
                readOnly = edit->isReadOnly();
            }
        }
        dialog->accept();
    });
    QVERIFY(window.findChild<UIMultiFlowchartView*>()->valueView()->onEditVar());
    checkShownCut(inDialog);
    QVERIFY(readOnly);
    QCOMPARE(window.variableManager()->getGlobalVariable(VariableName), capturedValue());

    QVERIFY(runs(window));
    QCOMPARE(window.variableManager()->getGlobalVariable(VariableName), capturedValue());
    QTRY_VERIFY(capturedRow(globalTable(window)));
    checkShownCut(capturedRow(globalTable(window))->text(1));

    QVERIFY(window.save());
    QCOMPARE(valueInFile(file), capturedValue());
    QCOMPARE(dialogs.unexpectedDialogs(), QStringList());
}

TOLVANE_TEST_MAIN(CapturedValueTest)

#include "tst_capturedvalue.moc"
