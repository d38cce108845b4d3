/*
 * Drives a flowchart view with synthetic mouse, drag-and-drop, double-click and context-menu
 * events, and checks selection, moves, snapping, links, bend points, notes, drops, run marks and
 * what is left after removals. The Chart helper builds a view on the main flow of a fresh
 * multi-flow document, gives it a 1000 x 2000 canvas and shows it. It then turns scene positions
 * into viewport events, so each test acts as a user would. Before every test, init resets the
 * global MoveTogether and SnapToNode settings and makes a new modal dialog driver, and cleanup
 * fails the test if a dialog appeared that was not expected. The tests that start a run use an
 * unattended Bramble runner with shell nodes and wait for it to stop.
 */
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"
#include "UITextEditor.h"
#include "UITextWidget.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "../Automation/RunnerFixtures.h"

#include "Bramble.h"
#include "KCommandPath.h"
#include "UILoader.h"
#include "KMultiFlowDoc.h"
#include "PluginManager.h"
#include "UIGlobalSetting.h"

#include <QApplication>
#include <QGraphicsLineItem>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// A flow view on its canvas, shown, as a flow tab makes it.
struct Chart
{
    // The view's constructor reads doc, which is built first because it is declared first. The
    // resize and show give the viewport a real size, so mapFromScene yields usable positions. The
    // runner may be null; only the run tests pass one.
    explicit Chart(Bramble* runner = nullptr)
        : doc(new KMultiFlowDoc)
        , view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, runner)
    {
        view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
        view.resize(800, 600);
        view.show();
    }

    // Mouse events as the user makes them, sent to the viewport.
    void mouse(QEvent::Type type, const QPointF& scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Following Qt's convention, a press both changes and holds LeftButton, a move changes no
        // button but holds LeftButton, and a release changes LeftButton and holds none.
        const QPointF local = view.mapFromScene(scenePos);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, view.viewport()->mapToGlobal(local), button, buttons, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
    // An empty path releases where it pressed, which makes a plain click. The modifiers go on
    // every event, so a Ctrl or Shift click keeps them through the release.
    void drag(const QPointF& from, const QList<QPointF>& path, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, modifiers);
        for (const QPointF& p : path)
            mouse(QEvent::MouseMove, p, modifiers);
        mouse(QEvent::MouseButtonRelease, path.isEmpty() ? from : path.last(), modifiers);
    }
    // A drop of what the toolbox drags: the plugin's index text.
    bool drop(const QPointF& scenePos, const QString& text, bool withText = true)
    {
        // Without withText the mime data is empty, which tests how the view treats an empty drag.
        // The result needs both the enter and the drop accepted; whether the move is accepted is
        // not checked.
        QMimeData data;
        if (withText)
            data.setText(text);
        const QPointF local = view.mapFromScene(scenePos);
        QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        QDropEvent dropped(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }
    UINodeWidget* node(int x, int y) { return view.createNode(plugin(), x, y); }
    static XPtr<KPlugin> plugin() { return PluginManager::instance()->getPlugin("Test::Shell"); }
    // This point is 20 units in from the node's top-left, well within its 318 x 80 box.
    static QPointF inside(UINodeWidget* item) { return item->pos() + QPointF(20, 20); }
    // Arrow lines drawn by link items are taken off the total, so only the view's gesture lines
    // are counted: 4 for a rubber band, 1 while a link is drawn, 0 when no gesture runs.
    int lineItems() const
    {
        // The view's own lines: band, guides, the link being drawn.
        int count = 0;
        for (QGraphicsItem* item : view.scene()->items())
            count += qgraphicsitem_cast<QGraphicsLineItem*>(item) ? 1 : 0;
        for (UILinkWidget* link : view.linkItems())
            count -= int(link->path().arrowLines().size());
        return count;
    }

    // The view is destroyed before the document, which it was built from.
    XPtr<KMultiFlowDoc> doc;
    UIFlowchartView view;
};

// The settings are process-wide and outlive each Chart, so init puts the two values the tests
// change back before every test.
void setSetting(const char* key, bool value)
{
    UIGlobalSetting::instance().set(QString::fromLatin1(key), value);
}

} // namespace

// The flow view under the mouse: selection, rubber band, moves with
// snapping and downstream nodes, links, bend points, drops, and that no
// removal leaves the view holding a deleted item.
class FlowchartViewTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void markSavedReportsUnmodified();
    void followsTheRunnersSteps();
    void ownsItsCanvas();
    void rubberBandSelects_data();
    void rubberBandSelects();
    void clickSelects();
    void moveTogetherTakesDownstreamNodes_data();
    void moveTogetherTakesDownstreamNodes();
    void nothingMovesOffTheCanvas();
    void snapping_data();
    void snapping();
    void connections();
    void bendPointIsPointOne();
    void drops_data();
    void drops();
    void removalsForgetTheItem();
    void rebuildDuringGestures();
    void releaseDuringARunPushesNothing();
    void hoverMarksEndWithTheGesture();
    void notesUnderTheMouse();
    void closingWithANoteInEditing();
    void contextMenuOverANode();
    void shippedFormUnderTheMouse();

private:
    // A new driver is made in init and dropped in cleanup, so each test starts with its own.
    std::unique_ptr<ModalDialogDriver> m_driver;
};

// The metatypes let QSignalSpy keep UINodeWidget and UILinkWidget pointers, which clickSelects
// reads back with value<>(). The shell plugin is loaded once for the whole run.
void FlowchartViewTest::initTestCase()
{
    qRegisterMetaType<UINodeWidget*>();
    qRegisterMetaType<UILinkWidget*>();
    QVERIFY(PluginManager::instance()->loadPlugin(Fixtures::shellConfig("Shell", "exit 0")));
}

void FlowchartViewTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
    setSetting("MoveTogether", true);
    setSetting("SnapToNode", false);
}

void FlowchartViewTest::cleanup()
{
    // The message joins the unexpected entries with bars.
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join(" | ")));
    m_driver.reset();
}

void FlowchartViewTest::markSavedReportsUnmodified()
{
    // A null flow is passed, yet the view still reports a flow. writeToModel signals nothing,
    // while markSaved signals flowViewModified once, carrying false for the unmodified state.
    UIFlowchartView view(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr);
    QVERIFY(view.flow());
    QSignalSpy modified(&view, &UIFlowchartView::flowViewModified);
    view.writeToModel();
    QCOMPARE(modified.count(), 0);
    view.markSaved();
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), false);
}

void FlowchartViewTest::followsTheRunnersSteps()
{
    Bramble runner;
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    UIFlowchartView view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, &runner);
    QCOMPARE(view.flow(), doc->getDoc(KMultiFlowDoc::MainFlow));
    QSignalSpy nodeChanged(&view, &UIFlowchartView::nodeChanged);
    // Each step is passed on as one nodeChanged with the same flag and in the same order: true
    // then false gives two signals, true first.
    emit runner.finishedOneStep(true);
    emit runner.finishedOneStep(false);
    QCOMPARE(nodeChanged.count(), 2);
    QCOMPARE(nodeChanged.at(0).at(0).toBool(), true);
    QCOMPARE(nodeChanged.at(1).at(0).toBool(), false);
}

void FlowchartViewTest::ownsItsCanvas()
{
    // The QPointer turns null once the canvas is deleted, so the check after the inner scope shows
    // that destroying the view deletes the canvas given to setCanvas.
    QPointer<UIFlowchartCanvas> canvas = new UIFlowchartCanvas(0, 0, 1000, 2000);
    {
        UIFlowchartView view(XPtr<KFlowDoc>(), XPtr<KMultiFlowDoc>(new KMultiFlowDoc), nullptr);
        view.setCanvas(canvas);
        QCOMPARE(view.scene(), canvas.data());
        QCOMPARE(canvas->sceneRect(), QRectF(0, 0, 1000, 2000));
    }
    QVERIFY(!canvas);
}

void FlowchartViewTest::rubberBandSelects_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QList<int>>("selected"); // node indexes

    // Nodes at (100, 100), (500, 100), (100, 400), each 318 x 80.
    QTest::newRow("left to right") << QPointF(50, 50) << QPointF(450, 200) << QList<int>{0};
    // Node 0 covers x 100 to 418 and y 100 to 180. The band spans press and move in either
    // direction. "Bottom up across two" spans x 300 to 450 and y 90 to 490 and only cuts through
    // nodes 0 and 2, so partial overlap is enough to select them; node 1 at x 500 lies outside.
    QTest::newRow("right to left") << QPointF(450, 200) << QPointF(50, 50) << QList<int>{0};
    QTest::newRow("bottom up across two") << QPointF(450, 490) << QPointF(300, 90) << QList<int>{0, 2};
    // A zero-width band at x 417, node 0's last column: ending at y 30 it stays above the node's
    // top edge at 100, and reaching y 100 touches it.
    QTest::newRow("touching the last column") << QPointF(417, 10) << QPointF(417, 30) << QList<int>{};
    QTest::newRow("just inside the last column") << QPointF(417, 10) << QPointF(417, 100) << QList<int>{0};
    QTest::newRow("empty space") << QPointF(600, 300) << QPointF(700, 350) << QList<int>{};
}

void FlowchartViewTest::rubberBandSelects()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QList<int>, selected);
    Chart chart;
    const QList<UINodeWidget*> items{chart.node(100, 100), chart.node(500, 100), chart.node(100, 400)};
    // The press alone puts up the band's four lines; the release removes them.
    chart.mouse(QEvent::MouseButtonPress, from);
    QCOMPARE(chart.lineItems(), 4);
    chart.mouse(QEvent::MouseMove, to);
    QList<UINodeWidget*> expected;
    for (int index : selected)
        expected << items.at(index);
    QList<UINodeWidget*> actual = chart.view.selectedNodes();
    // Sorting compares only which nodes are selected, not the order in which the view lists them.
    std::sort(actual.begin(), actual.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(actual, expected);
    chart.mouse(QEvent::MouseButtonRelease, to);
    QCOMPARE(chart.lineItems(), 0);
}

void FlowchartViewTest::clickSelects()
{
    Chart chart;
    UINodeWidget* first = chart.node(100, 100);
    UINodeWidget* second = chart.node(100, 400);
    QSignalSpy selected(&chart.view, &UIFlowchartView::selectNode);
    // Here the lists are compared in order. Ctrl adds second after first, Shift on a selected node
    // takes it out, and a click on empty canvas clears everything and signals selectNode with
    // null.
    chart.drag(Chart::inside(first), {});
    QCOMPARE(chart.view.selectedNodes(), QList<UINodeWidget*>{first});
    QCOMPARE(selected.last().at(0).value<UINodeWidget*>(), first);
    chart.drag(Chart::inside(second), {}, Qt::ControlModifier);
    QCOMPARE(chart.view.selectedNodes(), (QList<UINodeWidget*>{first, second}));
    chart.drag(Chart::inside(first), {}, Qt::ShiftModifier);
    QCOMPARE(chart.view.selectedNodes(), QList<UINodeWidget*>{second});
    chart.drag(QPointF(700, 900), {});
    QVERIFY(chart.view.selectedNodes().isEmpty());
    QCOMPARE(selected.last().at(0).value<UINodeWidget*>(), nullptr);
}

void FlowchartViewTest::moveTogetherTakesDownstreamNodes_data()
{
    QTest::addColumn<bool>("together");
    QTest::newRow("with downstream nodes") << true;
    QTest::newRow("alone") << false;
}

void FlowchartViewTest::moveTogetherTakesDownstreamNodes()
{
    QFETCH(bool, together);
    setSetting("MoveTogether", together);
    Chart chart;
    // up -> a -> b -> c, c -> b (a cycle), c -> c (a self-link).
    UINodeWidget* up = chart.node(100, 10);
    UINodeWidget* a = chart.node(100, 200);
    UINodeWidget* b = chart.node(100, 400);
    UINodeWidget* c = chart.node(100, 600);
    QVERIFY(chart.view.linkNodes(up, a));
    QVERIFY(chart.view.linkNodes(a, b));
    QVERIFY(chart.view.linkNodes(b, c));
    QVERIFY(chart.view.linkNodes(c, b));
    // The self-link is made on the flow model. Writing out and rebuilding makes fresh items for
    // all four nodes and five links, so the pointers are read again from nodeItems in creation
    // order.
    QVERIFY(chart.view.flow()->linkNode(c->node(), c->node(), ""));
    chart.view.writeToModel();
    chart.view.buildScene(false);
    const QList<UINodeWidget*> items = chart.view.nodeItems();
    up = items.at(0);
    a = items.at(1);
    b = items.at(2);
    c = items.at(3);

    QSignalSpy modified(&chart.view, &UIFlowchartView::flowViewModified);
    // The node follows the total travel from the press, (30, 20), not the sum of the steps, (40,
    // 25): a goes from (100, 200) to (130, 220). With MoveTogether, b and c move by the same
    // amount once each, despite the cycle and the self-link; up only leads into a and stays.
    const QPointF start = Chart::inside(a);
    chart.drag(start, {start + QPointF(10, 5), start + QPointF(30, 20)});
    QCOMPARE(a->pos(), QPointF(130, 220));
    QCOMPARE(b->pos(), together ? QPointF(130, 420) : QPointF(100, 400));
    QCOMPARE(c->pos(), together ? QPointF(130, 620) : QPointF(100, 600));
    QCOMPARE(up->pos(), QPointF(100, 10));
    QVERIFY(modified.count() > 0);
    chart.view.writeToModel();
    // Positions reach the model only on writeToModel, and x is stored as text.
    QCOMPARE(a->node()->getProperty("x"), std::string("130"));
}

void FlowchartViewTest::nothingMovesOffTheCanvas()
{
    Chart chart;
    UINodeWidget* a = chart.node(100, 200);
    UINodeWidget* below = chart.node(5, 400);
    QVERIFY(chart.view.linkNodes(a, below));
    // The downstream node would leave the canvas: nothing moves.
    const QPointF start = Chart::inside(a);
    // Moving 20 to the left would put below at x -15, so the whole move is refused and a stays
    // too.
    chart.drag(start, {start + QPointF(-20, 0)});
    QCOMPARE(a->pos(), QPointF(100, 200));
    QCOMPARE(below->pos(), QPointF(5, 400));
    // A fraction is a move too.
    chart.drag(start, {start + QPointF(-5.5, 0)});
    // A move of -5.5 would put below at -0.5, and the check only asks that it ends at x 0 or more.
    // inside(a) is taken again because the last drag may have moved a, and the upward move of 300
    // must leave a's y at 0 or more.
    QVERIFY(below->pos().x() >= 0);
    chart.drag(Chart::inside(a), {Chart::inside(a) + QPointF(0, -300)});
    QVERIFY(a->pos().y() >= 0);
}

void FlowchartViewTest::snapping_data()
{
    QTest::addColumn<QList<double>>("pointerX"); // pointer travel from the press, one move each
    QTest::addColumn<QList<double>>("anchorX");  // the dragged node's x after each move
    QTest::addColumn<int>("guides");             // guide lines after the last move

    // The partner lies at x 200; the dragged node starts at x 100.
    QTest::newRow("far away: free") << QList<double>{50} << QList<double>{150} << 0;
    // At a travel of 94 the node is free at 194. At 95 it lands on the partner's x of 200 and one
    // guide shows. A travel of 100 would give 205, but the node is held at 200. At 104 it is free
    // at 210 and the guide is gone.
    QTest::newRow("within 9 jumps into line") << QList<double>{94, 95} << QList<double>{194, 200} << 1;
    QTest::newRow("held in line") << QList<double>{94, 95, 100} << QList<double>{194, 200, 200} << 1;
    QTest::newRow("leaves after 9") << QList<double>{94, 95, 104} << QList<double>{194, 200, 210} << 0;
}

void FlowchartViewTest::snapping()
{
    QFETCH(QList<double>, pointerX);
    QFETCH(QList<double>, anchorX);
    QFETCH(int, guides);
    setSetting("SnapToNode", true);
    // The node moves alone, so its x shows the snap directly.
    setSetting("MoveTogether", false);
    Chart chart;
    UINodeWidget* partner = chart.node(200, 100);
    UINodeWidget* dragged = chart.node(100, 500);
    Q_UNUSED(partner)
    const QPointF start = Chart::inside(dragged);
    chart.mouse(QEvent::MouseButtonPress, start);
    for (int i = 0; i < pointerX.size(); ++i) {
        chart.mouse(QEvent::MouseMove, start + QPointF(pointerX.at(i), 0));
        QCOMPARE(dragged->pos().x(), anchorX.at(i));
        // The travel is horizontal only, and y must stay at 500 while x snaps.
        QCOMPARE(dragged->pos().y(), 500.0);
    }
    QCOMPARE(chart.lineItems(), guides);
    chart.mouse(QEvent::MouseButtonRelease, start + QPointF(pointerX.last(), 0));
    QCOMPARE(chart.lineItems(), 0);
}

void FlowchartViewTest::connections()
{
    Chart chart;
    UINodeWidget* a = chart.node(100, 100);
    UINodeWidget* b = chart.node(100, 400);
    chart.view.setDrawingMode(ConnectionMode);
    QSignalSpy modified(&chart.view, &UIFlowchartView::flowViewModified);

    // From empty canvas: nothing starts, nothing is linked.
    chart.drag(QPointF(700, 300), {QPointF(600, 350), Chart::inside(b)});
    QCOMPARE(chart.view.linkItems().size(), 0);
    QCOMPARE(chart.lineItems(), 0);
    // To empty canvas: nothing.
    chart.drag(Chart::inside(a), {QPointF(700, 300)});
    QCOMPARE(chart.view.linkItems().size(), 0);
    QCOMPARE(chart.lineItems(), 0);
    // Node to itself: nothing.
    chart.drag(Chart::inside(a), {Chart::inside(a) + QPointF(5, 5)});
    QCOMPARE(chart.view.linkItems().size(), 0);
    // None of the three gestures that made no link signals a change.
    QCOMPARE(modified.count(), 0);

    chart.mouse(QEvent::MouseButtonPress, Chart::inside(a));
    // While a link is drawn, one line follows the pointer from a; the release removes it.
    QCOMPARE(chart.lineItems(), 1);
    chart.mouse(QEvent::MouseMove, QPointF(300, 300));
    chart.mouse(QEvent::MouseMove, Chart::inside(b));
    chart.mouse(QEvent::MouseButtonRelease, Chart::inside(b));
    QCOMPARE(chart.view.linkItems().size(), 1);
    QCOMPARE(chart.lineItems(), 0);
    const XPtr<KBaseLink> link = chart.view.linkItems().first()->link();
    QVERIFY(link);
    QCOMPARE(link->getStartNode(), a->node().ptr());
    QCOMPARE(link->getEndNode(), b->node().ptr());
    // The new link in the model runs from a to b, and one change is signalled.
    QCOMPARE(modified.count(), 1);
}

void FlowchartViewTest::bendPointIsPointOne()
{
    Chart chart;
    UINodeWidget* a = chart.node(100, 100);
    UINodeWidget* b = chart.node(100, 600);
    QVERIFY(chart.view.linkNodes(a, b));
    UILinkWidget* link = chart.view.linkItems().first();
    // Before any bend, the link is a straight two-point path from a down to b.
    const QPointF middle = (link->path().point(0) + link->path().point(1)) / 2;
    const QPointF end = link->path().point(1);
    // Another item over the segment, as a label or a note lies there.
    UITextWidget* note = chart.view.addNote(0, 0);
    note->setText("over the link");
    note->setPos(middle - QPointF(5, 5));
    chart.mouse(QEvent::MouseButtonPress, Chart::inside(a) + QPointF(400, 0)); // ends the note's editing

    QSignalSpy linkSelected(&chart.view, &UIFlowchartView::selectLink);
    // The press falls under the note, yet the link takes it: selectLink fires once and the link is
    // highlighted. The drag inserts point 1 at the pointer's last position, and the end point
    // keeps its y.
    chart.drag(middle, {middle + QPointF(150, 0), middle + QPointF(160, 10)});
    QCOMPARE(linkSelected.count(), 1);
    QCOMPARE(chart.view.highlightedLink(), link);
    QCOMPARE(link->path().pointCount(), 3);
    QCOMPARE(link->path().point(1), middle + QPointF(160, 10));
    QCOMPARE(link->path().point(2).y(), end.y());
}

void FlowchartViewTest::drops_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("withText");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QPointF>("node"); // (-1, -1): no node

    // The node's top-left lands 40 up and to the left of the drop, so 300 gives 260. At (10, 20)
    // the node would start at (-30, -20) and is kept at (0, 0) instead. An unknown plugin is still
    // accepted but makes no node; a drop with no text is refused.
    QTest::newRow("plugin") << "Test::Shell" << true << QPointF(300, 300) << true << QPointF(260, 260);
    QTest::newRow("near the top left corner") << "Test::Shell" << true << QPointF(10, 20) << true << QPointF(0, 0);
    QTest::newRow("unknown plugin") << "Test::None" << true << QPointF(300, 300) << true << QPointF(-1, -1);
    QTest::newRow("no text") << "" << false << QPointF(300, 300) << false << QPointF(-1, -1);
}

void FlowchartViewTest::drops()
{
    QFETCH(QString, text);
    QFETCH(bool, withText);
    QFETCH(QPointF, at);
    QFETCH(bool, accepted);
    QFETCH(QPointF, node);
    Chart chart;
    QCOMPARE(chart.drop(at, text, withText), accepted);
    if (node.x() < 0) {
        QVERIFY(chart.view.nodeItems().isEmpty());
        return;
    }
    QCOMPARE(chart.view.nodeItems().size(), 1);
    QCOMPARE(chart.view.nodeItems().first()->pos(), node);
    // The dropped node is also recorded as the last added node.
    QCOMPARE(chart.view.lastAddedNode(), chart.view.nodeItems().first());
}

void FlowchartViewTest::removalsForgetTheItem()
{
    Chart chart;
    UIPropertyPane pane;
    // With the pane attached, a removal must also clear what the pane shows.
    chart.view.setPropertyPane(&pane);
    UINodeWidget* a = chart.node(100, 100);
    UINodeWidget* b = chart.node(100, 600);
    QVERIFY(chart.view.linkNodes(a, b));
    UILinkWidget* link = chart.view.linkItems().first();

    // The link selected and shown in the pane; its node goes by another road
    // than Delete.
    const QPointF middle = (link->path().point(0) + link->path().point(1)) / 2;
    chart.drag(middle, {});
    QCOMPARE(chart.view.highlightedLink(), link);
    pane.showLink(link);
    QCOMPARE(pane.currentLink(), link);
    // onExecuting makes b the working node, one more holder of a pointer to b.
    chart.view.onExecuting(b->node(), XPtr<KBaseLink>());
    QCOMPARE(chart.view.workingNode(), b);
    // removeNode takes b's link with it. The highlighted link, the pane's link, the working node
    // and the last added node, which was b, must all be cleared.
    chart.view.removeNode(b);
    QVERIFY(!chart.view.highlightedLink());
    QVERIFY(!pane.currentLink());
    QVERIFY(!chart.view.workingNode());
    QCOMPARE(chart.view.lastAddedNode(), nullptr);
    QVERIFY(chart.view.linkItems().isEmpty());
    // Gestures and commands after it touch nothing deleted (the sanitizer
    // build checks).
    chart.view.onExeResult(XPtr<KBaseNode>(), "Success");
    chart.view.onDeleteWidget();
    chart.drag(middle, {middle + QPointF(20, 0)});

    // A selected node in the pane, rebuilt away.
    chart.drag(Chart::inside(a), {});
    pane.showNode(a, nullptr);
    QCOMPARE(pane.currentNode(), a);
    // The rebuild replaces every item, so the pane drops a and the selection empties. The Delete
    // that follows finds nothing to remove.
    chart.view.buildScene(false);
    QVERIFY(!pane.currentNode());
    QVERIFY(chart.view.selectedNodes().isEmpty());
    chart.view.onDeleteWidget();
    QCOMPARE(chart.view.nodeItems().size(), 1);

    // Delete of a node whose link shows the run's mark.
    UINodeWidget* c = chart.node(100, 900);
    // This is the rebuilt item for a; the old pointer a is not used again.
    UINodeWidget* first = chart.view.nodeItems().first();
    QVERIFY(chart.view.linkNodes(first, c));
    // The run mark covers c and the link into it, and deleting the selected c must clear both.
    chart.view.onExecuting(c->node(), chart.view.linkItems().first()->link());
    chart.drag(Chart::inside(c), {});
    chart.view.onDeleteWidget();
    QVERIFY(chart.view.linkItems().isEmpty());
    QVERIFY(!chart.view.workingNode());
    chart.view.clearRunMarks();
}

void FlowchartViewTest::rebuildDuringGestures()
{
    Chart chart;
    UINodeWidget* a = chart.node(100, 100);
    UINodeWidget* b = chart.node(100, 400);
    QVERIFY(chart.view.linkNodes(a, b));
    // The link is written to the model, so the rebuilds below bring it back.
    chart.view.writeToModel();

    // A link being drawn from a node that a rebuild takes away.
    chart.view.setDrawingMode(ConnectionMode);
    chart.mouse(QEvent::MouseButtonPress, Chart::inside(a));
    chart.mouse(QEvent::MouseMove, Chart::inside(b));
    // The rebuild comes in the middle of a link drawing from a. The release then adds nothing:
    // only the a-to-b link from the model remains, and the drawing line is gone.
    chart.view.buildScene(false);
    chart.mouse(QEvent::MouseMove, QPointF(700, 300));
    chart.mouse(QEvent::MouseButtonRelease, Chart::inside(chart.view.nodeItems().last()));
    QCOMPARE(chart.view.linkItems().size(), 1);
    QCOMPARE(chart.lineItems(), 0);

    // A move of nodes with downstream ones that a rebuild takes away.
    chart.view.setDrawingMode(SelectionMode);
    UINodeWidget* first = chart.view.nodeItems().first();
    chart.mouse(QEvent::MouseButtonPress, Chart::inside(first));
    // A rebuild between the press and any move leaves the rebuilt node at (100, 100) through the
    // move and release.
    chart.view.buildScene(false);
    chart.mouse(QEvent::MouseMove, QPointF(300, 300));
    chart.mouse(QEvent::MouseButtonRelease, QPointF(300, 300));
    QCOMPARE(chart.view.nodeItems().first()->pos(), QPointF(100, 100));
}

void FlowchartViewTest::releaseDuringARunPushesNothing()
{
    Bramble runner;
    runner.setUnattended(true);
    Chart chart(&runner);
    // The node's command sleeps one second, so the run is still going when the second click comes.
    Fixtures::addShellNode(chart.view.flow(), "Sleep", "sleep 1")->setStartNode(true);
    chart.view.buildScene(false);
    UINodeWidget* item = chart.view.nodeItems().first();
    KVariableManager* variables = chart.doc->getVariableManager();
    QSignalSpy nodeChanged(&chart.view, &UIFlowchartView::nodeChanged);
    const auto nodeLevelSets = [variables] {
        int count = 0;
        for (const KVariableManager::VariableSet& set : variables->sets())
            count += set.level == KVariableManager::NodeLevel ? 1 : 0;
        return count;
    };

    // Without a run, a click signals nodeChanged(true) once and pushes one node-level set, which
    // is popped so the run starts from none.
    chart.drag(Chart::inside(item), {});
    QCOMPARE(nodeChanged.count(), 1);
    QCOMPARE(nodeChanged.last().at(0).toBool(), true);
    QCOMPARE(nodeLevelSets(), 1);
    variables->popVariables(KVariableManager::NodeLevel);

    QVERIFY(runner.assignTask(chart.doc, QDir::tempPath() + "/tolvane-view-run.log", XPtr<KBaseNode>()));
    runner.start(false);
    QTRY_VERIFY(runner.isRunning() && nodeLevelSets() == 1);
    // What the runner pushed for its node goes; the release pushes nothing.
    variables->popVariables(KVariableManager::NodeLevel);
    // During the run, a click signals false and pushes no set. The runner must still be running,
    // or this check would prove nothing.
    chart.drag(Chart::inside(item), {});
    QCOMPARE(nodeChanged.last().at(0).toBool(), false);
    QVERIFY(runner.isRunning());
    QCOMPARE(nodeLevelSets(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
}

// The red hover frame of link drawing is the look of a failure: once the
// gestures are over, after a run only a failed step is framed red.
void FlowchartViewTest::hoverMarksEndWithTheGesture()
{
    Bramble runner;
    runner.setUnattended(true);
    Chart chart(&runner);
    // The runner's working signal feeds onExecuting, so run marks and results reach the node
    // items.
    connect(&runner, &Bramble::working, &chart.view, &UIFlowchartView::onExecuting);
    const XPtr<KFlowDoc> flow = chart.view.flow();
    const QList<XPtr<KBaseNode>> nodes{Fixtures::addShellNode(flow, "First", "exit 0"),
                                       Fixtures::addShellNode(flow, "Second", "exit 0"),
                                       Fixtures::addShellNode(flow, "Third", "exit 3")};
    // Return code 0 ends in Done and any other in Failed, so only the third node, which exits 3,
    // fails. The nodes stand at x 100, 150 apart.
    for (int i = 0; i < nodes.size(); ++i) {
        Fixtures::configOf(nodes.at(i))->addCondition("Done", "$RETURN==0");
        Fixtures::configOf(nodes.at(i))->addCondition("Failed", "$RETURN!=0");
        nodes.at(i)->setProperty("x", 100);
        nodes.at(i)->setProperty("y", 100 + 150 * i);
    }
    nodes.first()->setStartNode(true);
    chart.view.buildScene(false);
    QList<UINodeWidget*> items;
    for (const XPtr<KBaseNode>& node : nodes)
        items << chart.view.nodeItem(node->getID());
    const QPointF emptyCanvas(600, 300);
    const auto marked = [&items] {
        QList<UINodeWidget*> hovered;
        for (UINodeWidget* item : items) {
            if (item->isHighlighted())
                hovered << item;
        }
        return hovered;
    };

    // Links drawn from node to node; a drag from empty canvas over a node;
    // a drag over a node when the mode changes before the release.
    chart.view.setDrawingMode(ConnectionMode);
    // Link drawings that end, on a node or after passing over empty canvas, leave no highlight,
    // and they make links from first to second and from second to third.
    chart.drag(Chart::inside(items.at(0)), {Chart::inside(items.at(1))});
    QCOMPARE(marked(), QList<UINodeWidget*>());
    chart.drag(Chart::inside(items.at(1)), {emptyCanvas, Chart::inside(items.at(2))});
    QCOMPARE(marked(), QList<UINodeWidget*>());
    QCOMPARE(chart.view.linkItems().size(), 2);
    chart.drag(emptyCanvas, {Chart::inside(items.at(0))});
    QCOMPARE(marked(), QList<UINodeWidget*>());
    // A drag from empty canvas highlights the third node while it is held over it; a mode change
    // mid-gesture clears the highlight before the release.
    chart.mouse(QEvent::MouseButtonPress, emptyCanvas);
    chart.mouse(QEvent::MouseMove, Chart::inside(items.at(2)));
    QCOMPARE(marked(), QList<UINodeWidget*>{items.at(2)});
    chart.view.setDrawingMode(SelectionMode);
    QCOMPARE(marked(), QList<UINodeWidget*>());
    chart.mouse(QEvent::MouseButtonRelease, Chart::inside(items.at(2)));
    // Selected, a node would be framed blue whatever else it shows.
    QVERIFY(chart.view.selectedNodes().isEmpty());

    const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("hover");
    chart.doc->getVariableManager()->setGlobalVariable("BUILDLOGFILENAME", (folder + "/build.log").toStdString());
    // The build log goes to a scratch folder; the run from the start node is given up to 20
    // seconds.
    chart.view.runFrom(false, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
    QCOMPARE(items.at(0)->resultText(), QString("Done"));
    QCOMPARE(items.at(1)->resultText(), QString("Done"));
    QCOMPARE(items.at(2)->resultText(), QString("Failed"));

    // Read off the painted item: the pen of its left edge, half way down.
    for (UINodeWidget* item : items) {
        // Each item is painted alone on a white image 8 pixels larger, shifted in by 4 so the
        // frame falls inside. On the middle row, the first non-white pixel from the left is the
        // left edge's pen, and only the failed third node may be pure red.
        QImage image(int(item->rect().width()) + 8, int(item->rect().height()) + 8, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.translate(4, 4);
        QStyleOptionGraphicsItem option;
        item->paint(&painter, &option, nullptr);
        painter.end();
        int x = 0;
        while (x < image.width() && image.pixelColor(x, image.height() / 2) == QColor(Qt::white))
            ++x;
        const QColor frame = image.pixelColor(x, image.height() / 2);
        QCOMPARE(frame == QColor(255, 0, 0), item == items.at(2));
    }
}

void FlowchartViewTest::notesUnderTheMouse()
{
    Chart chart;
    chart.view.setDrawingMode(NoteMode);
    // In NoteMode, a click makes a note at the press point; it opens in editing and is added to
    // the flow at once.
    chart.drag(QPointF(100, 100), {});
    QCOMPARE(chart.view.noteItems().size(), 1);
    UITextWidget* first = chart.view.noteItems().first();
    QVERIFY(first->isEditing());
    QCOMPARE(chart.view.flow()->notes().size(), size_t(1));

    // The next press ends the edit: an empty note goes, a new one comes.
    chart.drag(QPointF(300, 300), {});
    // The first note was empty, so it is gone and the new one stands at (300, 300).
    QCOMPARE(chart.view.noteItems().size(), 1);
    UITextWidget* second = chart.view.noteItems().first();
    QVERIFY(second != first);
    QCOMPARE(second->pos(), QPointF(300, 300));
    second->editor()->setPlainText("kept");
    // Leaving NoteMode ends the edit and keeps the text, and the flow still holds one note.
    chart.view.setDrawingMode(SelectionMode);
    QVERIFY(!second->isEditing());
    QCOMPARE(second->text(), QString("kept"));
    QCOMPARE(chart.view.flow()->notes().size(), size_t(1));

    // Selected and moved, never off the canvas.
    const QPointF inside = second->pos() + QPointF(5, 5);
    // A drag of (40, 30) takes the note from (300, 300) to (340, 330). Moving 400 to the left
    // would give x -60, so that move is refused.
    chart.drag(inside, {inside + QPointF(40, 30)});
    QCOMPARE(chart.view.selectedNotes(), QList<UITextWidget*>{second});
    QCOMPARE(second->pos(), QPointF(340, 330));
    chart.drag(second->pos() + QPointF(5, 5), {second->pos() + QPointF(5 - 400, 5)});
    QCOMPARE(second->pos(), QPointF(340, 330));

    // Double click edits; Delete removes it from chart and flow.
    const QPointF at = chart.view.mapFromScene(second->pos() + QPointF(5, 5));
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, chart.view.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(chart.view.viewport(), &twice);
    QVERIFY(second->isEditing());
    // A click selects the note even while it is being edited, and Delete removes it from the view
    // and the flow.
    chart.drag(second->pos() + QPointF(5, 5), {});
    QCOMPARE(chart.view.selectedNotes(), QList<UITextWidget*>{second});
    chart.view.onDeleteWidget();
    QVERIFY(chart.view.noteItems().isEmpty());
    QVERIFY(chart.view.flow()->notes().empty());
}

void FlowchartViewTest::closingWithANoteInEditing()
{
    // Holding the Chart in a unique_ptr lets it be destroyed while the note is still being edited.
    // The test passes when that teardown completes.
    auto chart = std::make_unique<Chart>();
    chart->view.setDrawingMode(NoteMode);
    chart->drag(QPointF(100, 100), {});
    UITextWidget* note = chart->view.noteItems().first();
    QVERIFY(note->isEditing());
    note->editor()->setPlainText("typed");
    chart.reset();
}

void FlowchartViewTest::contextMenuOverANode()
{
    Chart chart;
    UINodeWidget* item = chart.node(100, 100);
    chart.node(100, 400);
    QStringList shown;
    // The zero-delay timer runs once events are next processed and finds the popup opened by the
    // event. If no menu is up, nothing is recorded. Empty texts are separators.
    const auto answer = [&shown] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                shown << action->text();
            menu->close();
        }
    };
    const auto openAt = [&chart, &answer](const QPointF& scenePos) {
        QTimer::singleShot(0, answer);
        const QPoint local = chart.view.mapFromScene(scenePos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, local, chart.view.viewport()->mapToGlobal(local));
        QApplication::sendEvent(chart.view.viewport(), &event);
        QCoreApplication::processEvents();
    };
    // Over empty canvas no menu opens. Over a node, the menu lists run, breakpoint and property
    // actions, and the node becomes selected.
    openAt(QPointF(700, 900));
    QVERIFY(shown.isEmpty());
    openAt(Chart::inside(item));
    QCOMPARE(shown, (QStringList{"&Run From Current Node", "Run &Current Node", "", "&Add Breakpoint",
                                 "Re&move Breakpoint", "", "Node &Property"}));
    QCOMPARE(chart.view.selectedNodes(), QList<UINodeWidget*>{item});
}

void FlowchartViewTest::shippedFormUnderTheMouse()
{
    // The toolbox's road: a shipped form registered, its index dragged over.
    const QString form =
        Tolvane::Testing::TestEnvironment::current()->applicationDirectory() + "/plugins/General/Run Command.xml";
    // Loading the shipped form as a plugin gives the index text that the toolbox puts on its
    // drags.
    const XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(form);
    QVERIFY(config);
    const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(config);
    QVERIFY(plugin);
    const QString index = QString::fromStdString(plugin->pluginIndex());

    Chart chart;
    QVERIFY(chart.drop(QPointF(200, 100), index));
    QVERIFY(chart.drop(QPointF(200, 500), index));
    QCOMPARE(chart.view.nodeItems().size(), 2);
    // "sh" found on the document's PATH.
    const QString found = QString::fromStdString(KCommandPath::instance()->getValue("sh", config->getAppName()));
    QVERIFY2(QFileInfo(found).isExecutable(), qPrintable(found));

    UINodeWidget* first = chart.view.nodeItems().at(0);
    UINodeWidget* second = chart.view.nodeItems().at(1);
    chart.view.setDrawingMode(ConnectionMode);
    chart.drag(Chart::inside(first), {Chart::inside(second)});
    chart.view.setDrawingMode(SelectionMode);
    QCOMPARE(chart.view.linkItems().size(), 1);
    UILinkWidget* link = chart.view.linkItems().first();

    // The node's own dialog, cancelled.
    chart.drag(Chart::inside(first), {});
    // The driver cancels the next dialog, which onNodeProperty opens for the selected first node.
    m_driver->reject();
    chart.view.onNodeProperty();
    QCOMPARE(m_driver->seenDialogs().size(), 1);

    // A double click on the link: Cancel changes nothing, OK applies.
    const QPointF middle = (link->path().point(0) + link->path().point(link->path().pointCount() - 1)) / 2;
    const auto doubleClick = [&chart](const QPointF& scenePos) {
        const QPointF at = chart.view.mapFromScene(scenePos);
        QMouseEvent event(QEvent::MouseButtonDblClick, at, chart.view.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(chart.view.viewport(), &event);
    };
    QSignalSpy modified(&chart.view, &UIFlowchartView::flowViewModified);
    // Each double click opens one more dialog. Cancel signals no change, and OK applies and
    // signals one.
    m_driver->reject();
    doubleClick(middle);
    QCOMPARE(m_driver->seenDialogs().size(), 2);
    QCOMPARE(modified.count(), 0);
    m_driver->accept();
    doubleClick(middle);
    QCOMPARE(m_driver->seenDialogs().size(), 3);
    QCOMPARE(modified.count(), 1);
}

TOLVANE_TEST_MAIN(FlowchartViewTest)

#include "tst_flowchartview.moc"
