// The chart of a project window that nobody sees (its window minimized, as a
// batch run is, or hidden) follows a run without painting or scrolling; shown
// again, it shows the run as it stands at once, as a chart shown throughout
// shows it. A shown chart follows as before.
#include "UIMDIWindow.h"
#include "UIFlowchartView.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"

#include "../Automation/RunnerFixtures.h"
#include "ModalDialogDriver.h"
#include "PaintCounter.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using namespace Fixtures;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::PaintCounter;
using Tolvane::Testing::TestEnvironment;

namespace {

constexpr int Nodes = 24;

// A chain of quick commands; with positions they go down the chart, far
// below the window's height, without they all lie at one spot.
QString writeChain(bool withPositions)
{
    static int count = 0;
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Unseen");
    XPtr<KBaseNode> previous;
    for (int i = 0; i < Nodes; ++i) {
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Step " + std::to_string(i), "true");
        if (withPositions) {
            node->setProperty("x", "40");
            node->setProperty("y", std::to_string(40 + i * 150));
        }
        if (previous)
            mainFlow(doc)->linkNode(previous, node, "");
        else
            node->setStartNode(true);
        previous = node;
    }
    const QString path = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("unseen%1").arg(++count))
        + QStringLiteral("/chain.tvp");
    return doc->saveXML(path.toStdString()) ? path : QString();
}

QPoint scrollPosition(const UIFlowchartView* view)
{
    return QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
}

bool showsWorkingNode(const UIFlowchartView* view)
{
    const QRectF seen = view->mapToScene(view->viewport()->rect()).boundingRect();
    return view->workingNode() && seen.intersects(view->workingNode()->sceneBoundingRect());
}

// What the screen holds of the chart (the window's backing store) matches
// the chart painted afresh from its items' states.
bool screenShowsCurrentChart(QWidget* window, UIFlowchartView* view)
{
    const QPoint at = view->viewport()->mapTo(window, QPoint(0, 0));
    const QSize size = view->viewport()->size();
    const QImage onScreen = QGuiApplication::primaryScreen()
                                ->grabWindow(window->winId(), at.x(), at.y(), size.width(), size.height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32);
    const QImage current = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (onScreen.isNull() || onScreen.size() != current.size())
        return false;
    // The blend of an antialiased edge with what lies behind the chart may
    // differ by a shade between the two; a node's state changes colours.
    for (int y = 0; y < current.height(); ++y) {
        for (int x = 0; x < current.width(); ++x) {
            const QRgb a = onScreen.pixel(x, y);
            const QRgb b = current.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 || qAbs(qBlue(a) - qBlue(b)) > 8)
                return false;
        }
    }
    return true;
}

// Runs the window's build to its end.
bool runs(UIMDIWindow& window)
{
    QSignalSpy stopped(&window, &UIMDIWindow::runStop);
    return window.start(false) && (stopped.count() > 0 || stopped.wait(60000));
}

// Each node's state as its item shows it, in node order.
QStringList nodeStates(const UIFlowchartView* view)
{
    QStringList states;
    for (const UINodeWidget* item : view->nodeItems())
        states << QStringLiteral("%1 %2 %3")
                      .arg(item->isRunning() ? QStringLiteral("running") : QStringLiteral("-"),
                           item->isResultShown() ? QStringLiteral("shown") : QStringLiteral("-"), item->resultText());
    return states;
}

enum class Seen { Shown, Minimized, OpenedMinimized, Hidden };

} // namespace

Q_DECLARE_METATYPE(Seen)

class TestUnseenChart : public QObject
{
    Q_OBJECT
private slots:
    void followsOnlyWhenSeen_data();
    void followsOnlyWhenSeen();
    void aSecondRunWhileUnseenShowsOnlyItsOwnSteps();
};

void TestUnseenChart::followsOnlyWhenSeen_data()
{
    QTest::addColumn<Seen>("seen");
    QTest::addColumn<bool>("withPositions");
    QTest::newRow("shown, nodes with positions") << Seen::Shown << true;
    QTest::newRow("minimized, nodes with positions") << Seen::Minimized << true;
    QTest::newRow("minimized, nodes without positions") << Seen::Minimized << false;
    QTest::newRow("opened minimized (a batch run), nodes with positions") << Seen::OpenedMinimized << true;
    QTest::newRow("opened minimized (a batch run), nodes without positions") << Seen::OpenedMinimized << false;
    QTest::newRow("hidden, nodes with positions") << Seen::Hidden << true;
}

void TestUnseenChart::followsOnlyWhenSeen()
{
    QFETCH(Seen, seen);
    QFETCH(bool, withPositions);
    ModalDialogDriver dialogs;
    const QString file = writeChain(withPositions);
    QVERIFY(!file.isEmpty());

    // What a chart shown throughout shows at the end of the same run.
    QStringList shownStates;
    {
        UIMDIWindow shown;
        shown.resize(900, 700);
        QVERIFY(shown.load(file));
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QVERIFY(runs(shown));
        shownStates = nodeStates(shown.findChild<UIMultiFlowchartView*>()->currentView());
        QCOMPARE(shownStates.size(), Nodes);
    }

    UIMDIWindow window;
    window.resize(900, 700);
    if (seen == Seen::OpenedMinimized) {
        window.showMinimized();
    } else {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QVERIFY(window.load(file));
    auto* flows = window.findChild<UIMultiFlowchartView*>();
    QVERIFY(flows);
    UIFlowchartView* view = flows->currentView();
    QVERIFY(view);
    // The tab widget shows the page of a tab added to a shown window
    // through the event loop.
    QTRY_VERIFY(view->isVisible());
    const QPoint scrolledBefore = scrollPosition(view);

    if (seen == Seen::Minimized)
        window.showMinimized();
    else if (seen == Seen::Hidden)
        window.hide();
    QCoreApplication::processEvents();
    PaintCounter paints{view->viewport()};

    QVERIFY(runs(window));
    QCoreApplication::processEvents();

    if (seen == Seen::Shown) {
        QVERIFY(paints.count > 0);
        QVERIFY(showsWorkingNode(view));
        QVERIFY(scrollPosition(view) != scrolledBefore);
        QCOMPARE(nodeStates(view), shownStates);
        QVERIFY(dialogs.unexpectedDialogs().isEmpty());
        return;
    }
    QCOMPARE(paints.count, 0);
    QCOMPARE(scrollPosition(view), scrolledBefore);

    if (seen == Seen::Hidden)
        window.show();
    else
        window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(paints.count > 0);
    // The run as it stands: every node as the shown chart has it, the view
    // on the last node.
    QCOMPARE(nodeStates(view), shownStates);
    QVERIFY(view->workingNode());
    QCOMPARE(view->workingNode(), view->nodeItems().constLast());
    if (withPositions)
        QVERIFY(showsWorkingNode(view));
    QTRY_VERIFY(screenShowsCurrentChart(&window, view));
    QVERIFY(dialogs.unexpectedDialogs().isEmpty());
}

// A window that stays minimized over two runs keeps only the second run's
// steps: a node the second run did not reach shows nothing when shown.
void TestUnseenChart::aSecondRunWhileUnseenShowsOnlyItsOwnSteps()
{
    ModalDialogDriver dialogs;
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("secondrun"));
    const QString marker = folder + QStringLiteral("/ran-once");
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Unseen");
    const XPtr<KBaseNode> first = addShellNode(mainFlow(doc), "First", "true");
    // Passes on the first run only: the second run ends here.
    const XPtr<KBaseNode> once = addShellNode(mainFlow(doc), "Once",
                                              "test ! -e '" + marker.toStdString() + "' && touch '"
                                                  + marker.toStdString() + "'");
    failWhenNotZero(once);
    const XPtr<KBaseNode> last = addShellNode(mainFlow(doc), "Last", "true");
    first->setStartNode(true);
    mainFlow(doc)->linkNode(first, once, "");
    mainFlow(doc)->linkNode(once, last, "");
    const QString file = folder + QStringLiteral("/twice.tvp");
    QVERIFY(doc->saveXML(file.toStdString()));

    UIMDIWindow window;
    window.resize(900, 700);
    window.showMinimized();
    QVERIFY(window.load(file));
    UIFlowchartView* view = window.findChild<UIMultiFlowchartView*>()->currentView();
    QVERIFY(view);
    QVERIFY(runs(window));
    QVERIFY(QFileInfo::exists(marker));
    QVERIFY(runs(window));

    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(view->nodeItems().size(), 3);
    const QStringList states = nodeStates(view);
    QVERIFY2(states.at(0).contains(QStringLiteral("shown")), qPrintable(states.join(QLatin1Char('|'))));
    QVERIFY2(states.at(1).contains(QStringLiteral("shown")), qPrintable(states.join(QLatin1Char('|'))));
    QCOMPARE(states.at(2), QStringLiteral("- - "));
    QVERIFY(dialogs.unexpectedDialogs().isEmpty());
}

TOLVANE_TEST_MAIN(TestUnseenChart)

#include "tst_unseenchart.moc"
