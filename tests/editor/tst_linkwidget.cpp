/*
 * Tests the link items of the flowchart editor: where a link meets a node's border, reading and
 * writing bend points in the link's "MidPoint" property, how bend points follow a moved end, and
 * selection colours, hit tests, bounding boxes, condition labels, the condition dialog and
 * deletion. Chart builds a document, a view on its main flow and a canvas. addNode puts node items
 * in the view's scene, and link joins two of them with a flow link and a link item that the test
 * owns and deletes before the Chart. initTestCase first checks that numbers are written with
 * decimal commas, so the text checks show the link's formats ignore the locale.
 */
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UILinkPath.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "PluginConfig.h"
#include "UIConditionEditDlg.h"

#include <QComboBox>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsTextItem>
#include <QLocale>
#include <QtTest>

#include <cstdio>
#include <memory>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// Plugin shared by every node of a Chart, run by sh, with two named conditions on the return
// value: "Success" for $RETURN==0 and "Failed" for $RETURN!=0. The label and dialog tests find
// these names through their condition text, so changing either text changes what those tests
// expect.
XPtr<KPlugin> pluginWithReturnValues()
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup("General");
    config->setName("compile");
    config->setType("command");
    config->setExecutor("sh");
    config->addCondition("Success", "$RETURN==0");
    config->addCondition("Failed", "$RETURN!=0");
    return XPtr<KPlugin>(new KPlugin(config));
}

// A flow view with its canvas and a flow of the build file it shows.
struct Chart
{
    // doc is built before view because view reads doc's main flow in its initialiser; this holds
    // because doc is declared before view, not because of the order written here. The canvas gives
    // the scene 1000 by 2000 units to draw in.
    Chart()
        : doc(new KMultiFlowDoc)
        , view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, nullptr)
    {
        view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    }

    // A node of the flow, drawn at (x, y); the scene owns the item.
    UINodeWidget* addNode(qreal x, qreal y)
    {
        // Each node gets a fresh ID from the counter and shares the chart's plugin, so its links
        // can name conditions by that plugin's return values.
        XPtr<KBaseNode> node(new KBaseNode(plugin, KCounter::generateID()));
        view.flow()->addNode(node);
        // The item is in the scene before it gets its node, icon and position. With an empty icon
        // the tests expect a node item at (0, 0) to have its right edge at x 318 and the middle of
        // its sides at y 40.
        auto item = new UINodeWidget(view.scene(), &view);
        view.scene()->addItem(item);
        item->setNode(node);
        item->setIcon(QPixmap());
        item->setPos(x, y);
        return item;
    }

    // A link item of a flow link between two node items; the caller deletes
    // it before the chart.
    std::unique_ptr<UILinkWidget> link(UINodeWidget* from, UINodeWidget* to)
    {
        // The item is built on the two node items first and then given the flow link that linkNode
        // makes between their nodes, with an empty condition. A unique_ptr declared after the
        // Chart in a test is destroyed before it, which keeps the rule above without an explicit
        // reset.
        auto item = std::make_unique<UILinkWidget>(from, to, &view);
        item->setLink(view.flow()->linkNode(from->node(), to->node(), "", 0));
        return item;
    }

    // First of the three members, so the plugin is set up before the document, the view and any
    // node.
    XPtr<KPlugin> plugin = pluginWithReturnValues();
    XPtr<KMultiFlowDoc> doc;
    UIFlowchartView view;
};

// Lists the scene's items that are not in kept, in the scene's order. deletesItsOwnSceneItems
// passes the items present before the link was made, so the result is exactly the link's own
// items.
QList<QGraphicsItem*> itemsOtherThan(QGraphicsScene* scene, const QList<QGraphicsItem*>& kept)
{
    QList<QGraphicsItem*> others;
    for (QGraphicsItem* item : scene->items()) {
        if (!kept.contains(item))
            others.append(item);
    }
    return others;
}

} // namespace

class LinkWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void borderPoints_data();
    void borderPoints();
    void sideBySideNodesLinkEdgeMiddles();

    void parsesBendPoints_data();
    void parsesBendPoints();
    void loadsTheLastValidBendPoint_data();
    void loadsTheLastValidBendPoint();
    void writesBendPointsAsTheCLocaleDoes_data();
    void writesBendPointsAsTheCLocaleDoes();
    void bendPointsSurviveSavingAndLoading();

    void endPointsCannotBeRemovedAsBendPoints();
    void bendPointFollowsAMovedEndByItsShare_data();
    void bendPointFollowsAMovedEndByItsShare();
    void aMovedEndNodeDragsTheBendPoint();

    void selectionColoursPathAndLabelButNotTheArrow();
    void aSegmentPickUnderTheLabelMakesBendPointOne();
    void hitDistance_data();
    void hitDistance();
    void boundingBoxHoldsPointsAndLabel();

    void conditionLabelsWithTheReturnValueName_data();
    void conditionLabelsWithTheReturnValueName();
    void conditionDialogNeedsReturnValues();
    void editConditionAppliesOnlyOnOk();

    void deletesItsOwnSceneItems();
    void forgetsItsNodes();
};

// The texts here must not follow the locale; they are tested where C and Qt
// write numbers with a decimal comma.
void LinkWidgetTest::initTestCase()
{
    // Checked once for the whole run: snprintf with "%f" must write 120 with a comma and QLocale
    // must give a comma, or the run fails here rather than letting the locale tests pass under a
    // point.
    char text[32];
    std::snprintf(text, sizeof text, "%f", 120.0);
    QCOMPARE(QString::fromLatin1(text), QStringLiteral("120,000000"));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

void LinkWidgetTest::borderPoints_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPointF>("point");

    // Each row aims a line from the rectangle's centre toward target and expects where it leaves
    // the rectangle, or no point when target lies inside.
    const QRectF node(100, 100, 318, 80); // centre (259, 140)
    QTest::newRow("right") << node << QPoint(900, 140) << true << QPointF(418, 140);
    QTest::newRow("left") << node << QPoint(0, 140) << true << QPointF(100, 140);
    QTest::newRow("above") << node << QPoint(259, 0) << true << QPointF(259, 100);
    QTest::newRow("below") << node << QPoint(259, 500) << true << QPointF(259, 180);
    // Toward (279, 240) the line runs 20 across per 100 down; the bottom edge is 40 below the
    // centre, reached after 0.4 of that run, at x 259 + 8 = 267.
    QTest::newRow("steep below right") << node << QPoint(279, 240) << true << QPointF(267, 180);
    // Toward (0, 130) the line runs 259 left per 10 up; the left edge is 159 away, so the line
    // rises 10 × 159 / 259, about 6.14, and meets the edge near y 133.86.
    QTest::newRow("flat above left") << node << QPoint(0, 130) << true << QPointF(100, 140 - 10 * 159.0 / 259);
    // Both the bottom and the right edge candidate lie on the corner.
    QTest::newRow("diagonal through the corner") << node << QPoint(577, 220) << true << QPointF(418, 180);
    // A target inside the rectangle, or at its centre, gives no border point, and borderPoints
    // then checks that the out-parameter was not written.
    QTest::newRow("inside") << node << QPoint(200, 120) << false << QPointF();
    QTest::newRow("centre") << node << QPoint(259, 140) << false << QPointF();
}

void LinkWidgetTest::borderPoints()
{
    QFETCH(QRectF, rect);
    QFETCH(QPoint, target);
    QFETCH(bool, found);
    QFETCH(QPointF, point);
    // Preset to (-1, -1) so that a not-found case can prove borderPoint left it alone.
    QPointF result(-1, -1);
    QCOMPARE(UILinkWidget::borderPoint(rect, target.x(), target.y(), &result), found);
    if (found) {
        // The 1e-3 tolerance covers rounding in the division; the message prints the point
        // actually returned.
        QVERIFY2(qAbs(result.x() - point.x()) < 1e-3 && qAbs(result.y() - point.y()) < 1e-3,
                 qPrintable(QStringLiteral("(%1, %2)").arg(result.x()).arg(result.y())));
    } else {
        QCOMPARE(result, QPointF(-1, -1));
    }
}

void LinkWidgetTest::sideBySideNodesLinkEdgeMiddles()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(500, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    const UILinkPath& path = link->path();
    // The nodes lie side by side at x 0 and x 500, so the straight link runs between the middles
    // of the facing sides, the first node's right edge at x 318 and the second's left edge at x
    // 500, both at y 40, with no bend point between.
    QCOMPARE(path.pointCount(), 2);
    QCOMPARE(path.point(0), QPointF(318, 40));
    QCOMPARE(path.point(1), QPointF(500, 40));
}

void LinkWidgetTest::parsesBendPoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<QPointF>>("points");

    using Points = QList<QPointF>;
    // Entries end with ';' and an empty entry, as between these two, is skipped. Within an entry,
    // fields are split on ',', empty fields are dropped and the first two give x and y.
    QTest::newRow("two entries") << "10.5,20;;30,40;" << Points{{10.5, 20}, {30, 40}};
    QTest::newRow("as written") << "120.000000,45.500000;" << Points{{120, 45.5}};
    QTest::newRow("no comma") << "120;" << Points{};
    QTest::newRow("empty fields dropped") << ",,5,,6,;" << Points{{5, 6}};
    QTest::newRow("extra fields ignored") << "1,2,3;" << Points{{1, 2}};
    QTest::newRow("blanks and a plus sign") << "  7,+8;" << Points{{7, 8}};
    // A number followed by other text reads as the number, and a field with no number at all reads
    // as 0, as the next row shows.
    QTest::newRow("trailing text") << "7px,8;" << Points{{7, 8}};
    QTest::newRow("no number reads 0") << "abc,5;" << Points{{0, 5}};
    // Text written where the decimal mark is a comma splits into four fields, 120, 000000, 45 and
    // 500000; only the first two count, so the point reads as (120, 0). This is why the writer
    // must not follow the locale.
    QTest::newRow("written with decimal commas") << "120,000000,45,500000;" << Points{{120, 0}};
    // An entry whose coordinate is not a number, infinite, beyond a double, beyond an int,
    // negative or past the chart limit is dropped whole; "1e30,5" goes as well, since 1e30 is out
    // of range.
    QTest::newRow("not a number") << "nan,nan;1e30,5;" << Points{};
    QTest::newRow("infinite") << "inf,1;1,-inf;" << Points{};
    QTest::newRow("beyond a double") << "1e400,1;" << Points{};
    QTest::newRow("beyond an int") << "99999999999,1;1,2147483000;" << Points{};
    QTest::newRow("negative") << "-1,5;5,-0.5;" << Points{};
    // The limit is inclusive: 655350 is kept on both axes, and 655351 drops its entry.
    QTest::newRow("chart limits") << "0,0;655350,655350;655351,1;" << Points{{0, 0}, {655350, 655350}};
    QTest::newRow("empty") << "" << Points{};
}

void LinkWidgetTest::parsesBendPoints()
{
    QFETCH(QString, text);
    QFETCH(QList<QPointF>, points);
    QCOMPARE(UILinkPath::parseBendPoints(text), points);
}

void LinkWidgetTest::loadsTheLastValidBendPoint_data()
{
    QTest::addColumn<QString>("midPoint");
    QTest::addColumn<int>("pointCount");
    QTest::addColumn<QPointF>("bendPoint");
    // Each row loads the text and expects either a three-point path with the given bend point or a
    // straight two-point path. With two valid entries, only the last, (30, 40), becomes the one
    // bend point.
    QTest::newRow("two entries") << "10.5,20;;30,40;" << 3 << QPointF(30, 40);
    QTest::newRow("hostile numbers") << "nan,nan;1e30,5;" << 2 << QPointF();
    // A text with no ',' gives no point, so the link stays straight.
    QTest::newRow("single field") << "30" << 2 << QPointF();
    QTest::newRow("valid before hostile") << "30,40;nan,1;" << 3 << QPointF(30, 40);
}

void LinkWidgetTest::loadsTheLastValidBendPoint()
{
    QFETCH(QString, midPoint);
    QFETCH(int, pointCount);
    QFETCH(QPointF, bendPoint);
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(0, 400);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    // The text goes straight into the flow link's property as a std::string, without the writer,
    // and loadProperties reads it back into the path.
    link->link()->setProperty("MidPoint", midPoint.toStdString());
    link->loadProperties();
    QCOMPARE(link->path().pointCount(), pointCount);
    if (pointCount == 3)
        QCOMPARE(link->path().point(1), bendPoint);
}

void LinkWidgetTest::writesBendPointsAsTheCLocaleDoes_data()
{
    QTest::addColumn<QList<QPointF>>("bendPoints");
    QTest::addColumn<QString>("text");
    // A straight link writes an empty string; each bend point is written as x,y with a '.' and six
    // decimals whatever the locale, and each entry ends with ';'.
    QTest::newRow("straight") << QList<QPointF>{} << "";
    QTest::newRow("one bend point") << QList<QPointF>{{120, 45.5}} << "120.000000,45.500000;";
    // 0.1234567 is rounded at the sixth decimal to 0.123457, and the chart limit 655350 is written
    // in full.
    QTest::newRow("rounded to six places") << QList<QPointF>{{0.1234567, 655350}} << "0.123457,655350.000000;";
}

void LinkWidgetTest::writesBendPointsAsTheCLocaleDoes()
{
    QFETCH(QList<QPointF>, bendPoints);
    QFETCH(QString, text);
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(0, 400);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    for (const QPointF& p : bendPoints)
        link->path().setBendPoint(p);
    // saveProperties turns the path's bend points into the "MidPoint" text that is read back here
    // from the flow link.
    link->saveProperties();
    QCOMPARE(QString::fromStdString(link->link()->getProperty("MidPoint")), text);
}

void LinkWidgetTest::bendPointsSurviveSavingAndLoading()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(0, 400);
    const std::unique_ptr<UILinkWidget> saved = chart.link(from, to);
    // Both coordinates are short binary fractions and fit in six decimals, so the loaded point can
    // be compared exactly. The label with a non-ASCII letter must come back unchanged after saving
    // and loading.
    saved->path().setBendPoint(QPointF(600.25, 300.5));
    saved->setLabel(QStringLiteral("Grün"));
    saved->saveProperties();

    // A second item on the same nodes and the same flow link, so the path and label it shows can
    // only come from what was saved. It is declared after saved and is destroyed before it.
    UILinkWidget loaded(from, to, &chart.view);
    loaded.setLink(saved->link());
    loaded.loadProperties();
    QCOMPARE(loaded.path().pointCount(), 3);
    QCOMPARE(loaded.path().point(1), QPointF(600.25, 300.5));
    QCOMPARE(loaded.label(), QStringLiteral("Grün"));
}

void LinkWidgetTest::endPointsCannotBeRemovedAsBendPoints()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(0, 400);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    UILinkPath& path = link->path();
    path.setBendPoint(QPointF(500, 200));
    const QPointF first = path.point(0);
    const QPointF last = path.point(2);
    // The two end points and a negative index are refused with false and leave the path as it was;
    // only an index strictly between the ends removes a point.
    QVERIFY(!path.removeBendPoint(0));
    QVERIFY(!path.removeBendPoint(path.pointCount() - 1));
    QVERIFY(!path.removeBendPoint(-1));
    QCOMPARE(path.pointCount(), 3);
    QCOMPARE(path.point(0), first);
    QCOMPARE(path.point(2), last);
    // Removing the one bend point makes the link straight again, with the old last point now at
    // index 1.
    QVERIFY(path.removeBendPoint(1));
    QCOMPARE(path.pointCount(), 2);
    QCOMPARE(path.point(1), last);
}

void LinkWidgetTest::bendPointFollowsAMovedEndByItsShare_data()
{
    QTest::addColumn<QPointF>("bend");
    QTest::addColumn<QPointF>("newEnd");
    QTest::addColumn<QPointF>("movedBend");
    // Start (0, 0), end (100, 100).
    QTest::newRow("half way") << QPointF(50, 50) << QPointF(200, 100) << QPointF(100, 50);
    QTest::newRow("both axes") << QPointF(50, 25) << QPointF(200, 300) << QPointF(100, 175);
    // A bend level in x with the moved end keeps its x although the end moves 100 in x, while its
    // y moves 50 of the end's 100.
    QTest::newRow("same x as the moved end") << QPointF(100, 50) << QPointF(200, 200) << QPointF(100, 100);
    // A bend past the moved end in x moves by the end's whole move, 300 to 400 for an end moving
    // 100, and no further; its y stays, as the end's y does not change.
    QTest::newRow("beyond the moved end follows fully") << QPointF(300, 50) << QPointF(200, 100) << QPointF(400, 50);
}

void LinkWidgetTest::bendPointFollowsAMovedEndByItsShare()
{
    QFETCH(QPointF, bend);
    QFETCH(QPointF, newEnd);
    QFETCH(QPointF, movedBend);
    QGraphicsScene scene;
    UILinkPath path(&scene);
    path.setEndPoints(QPointF(0, 0), QPointF(100, 100));
    path.setBendPoint(bend);
    // With true, bend points follow the moved end.
    path.setPoint(2, newEnd, true);
    QCOMPARE(path.point(1), movedBend);
    QCOMPARE(path.point(2), newEnd);
    // Moving the start with false leaves the bend point where it was.
    path.setPoint(0, QPointF(10, 10), false);
    QCOMPARE(path.point(1), movedBend);
}

void LinkWidgetTest::aMovedEndNodeDragsTheBendPoint()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    UILinkPath& path = link->path();
    path.setBendPoint(QPointF(459, 200));
    // Recomputes the link after the bend point is set, so the before values are the ones the link
    // computes itself.
    link->updatePosition();
    const QPointF bendBefore = path.point(1);
    const QPointF endBefore = path.point(2);
    // The end node moves 100 down and updateLinks makes its links recompute, so both the end point
    // and the bend point must change.
    to->setPos(600, 100);
    to->updateLinks();
    const QPointF endAfter = path.point(2);
    QVERIFY(endAfter != endBefore);
    QVERIFY(path.point(1) != bendBefore);
    // The bend point follows by its share of the end's move, never more.
    const qreal share = (path.point(1).y() - bendBefore.y()) / (endAfter.y() - endBefore.y());
    // A share of 0 would mean the bend did not follow, and above 1 that it outran the end; the
    // message shows the share found.
    QVERIFY2(share > 0.0 && share <= 1.0, qPrintable(QString::number(share)));
}

void LinkWidgetTest::selectionColoursPathAndLabelButNotTheArrow()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->setLabel(QStringLiteral("Success"));
    link->setSelected(true);
    // While selected, the path and the label are drawn in this green, while the arrow strokes stay
    // gray.
    const QColor green(0, 128, 0);
    QCOMPARE(link->path().pathItem()->pen().color(), green);
    QCOMPARE(link->labelItem()->defaultTextColor(), green);
    for (QGraphicsLineItem* stroke : link->path().arrowLines())
        QCOMPARE(stroke->pen().color(), QColor(Qt::gray));

    // Editing overrides the selection colour: the path is drawn gray and 1 wide, and there is one
    // handle per path point, here two for a straight link.
    link->setEditing(true);
    QCOMPARE(link->path().pathItem()->pen().color(), QColor(Qt::gray));
    QCOMPARE(link->path().pathItem()->pen().widthF(), 1.0);
    QCOMPARE(link->path().handles().size(), link->path().pointCount());

    // Deselecting gives the label its gray back.
    link->setSelected(false);
    QCOMPARE(link->labelItem()->defaultTextColor(), QColor(Qt::gray));
}

// The label lies over the middle of the link, where a user picks the segment
// to add a bend point: the pick must make point 1, not the end point.
void LinkWidgetTest::aSegmentPickUnderTheLabelMakesBendPointOne()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->setLabel(QStringLiteral("Success"));
    UILinkPath& path = link->path();
    // The straight link's middle is (459, 40) for ends at x 318 and x 600. The test first makes
    // sure the label is the top item there, so a plain scene pick would find the label, not the
    // path.
    const QPointF middle = (path.point(0) + path.point(1)) / 2;
    QVERIFY(link->labelItem()->sceneBoundingRect().contains(middle));
    QCOMPARE(chart.view.scene()->items(middle).first(), link->labelItem());

    // itemIndexAt still finds segment 0 within 10 units of the middle, and a bend added there
    // lands at segment + 1, between the two ends.
    const int segment = path.itemIndexAt(middle, 10);
    QCOMPARE(segment, 0);
    const QPointF end = path.point(1);
    const QPointF bend(middle.x(), 200);
    path.setBendPoint(bend);
    QCOMPARE(path.pointCount(), 3);
    QCOMPARE(path.point(segment + 1), bend);
    QCOMPARE(path.point(2), end);

    // A point far below both new segments is beyond the tolerance, so no segment is found and -1
    // comes back.
    QCOMPARE(path.itemIndexAt(QPointF(middle.x(), 600), 10), -1);
}

void LinkWidgetTest::hitDistance_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<qreal>("distance");
    // The link runs from (318, 40) to (600, 40).
    QTest::newRow("on the line") << QPointF(400, 40) << 1.0;
    // Each expected value is one more than the distance to the line, so a hit exactly on it reads
    // 1 rather than 0, and 0 means no hit.
    QTest::newRow("three below") << QPointF(400, 43) << 4.0;
    QTest::newRow("four above") << QPointF(450, 36) << 5.0;
    // Past the end, the distance is measured to the end point (600, 40): the square root of 25 +
    // 64, about 9.43, plus 1.
    QTest::newRow("near the end point") << QPointF(605, 48) << 1.0 + QLineF(605, 48, 600, 40).length();
    // 40 units away is out of reach, giving distance 0 and contains false.
    QTest::newRow("far") << QPointF(400, 80) << 0.0;
}

void LinkWidgetTest::hitDistance()
{
    QFETCH(QPointF, at);
    QFETCH(qreal, distance);
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    // contains must agree with the distance: true exactly where the distance is above 0.
    QCOMPARE(link->contains(at), distance > 0);
    QVERIFY2(qAbs(link->distance(at) - distance) < 0.01, qPrintable(QString::number(link->distance(at))));
}

void LinkWidgetTest::boundingBoxHoldsPointsAndLabel()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    // QRect counts its right and bottom as the last unit inside, one less than the far coordinate:
    // ends at x 318 and 600 give right 599, and a height of 0 at y 40 gives bottom 39.
    QCOMPARE(link->boundingBox(), QRect(QPoint(318, 40), QPoint(599, 39)));
    link->path().setBendPoint(QPointF(459, 300));
    link->setLabel(QStringLiteral("Success"));
    const QRectF label = link->labelItem()->sceneBoundingRect();
    const QRect box = link->boundingBox();
    QCOMPARE(box.left(), 318);
    QCOMPARE(box.top(), 40);
    QCOMPARE(box.right(), 599);
    // With a bend point at y 300 and a label, the box reaches down to whichever is lower, still
    // ending one short of it.
    QCOMPARE(box.bottom(), std::max(300, int(label.bottom())) - 1);
}

void LinkWidgetTest::conditionLabelsWithTheReturnValueName_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("label");
    // A condition matching one of the plugin's return-value conditions is labelled with its name;
    // any other condition is shown as written, and no condition gives no label.
    QTest::newRow("named") << "$RETURN!=0" << "Failed";
    QTest::newRow("own condition") << "$MYVAR == 6" << "$MYVAR == 6";
    QTest::newRow("none") << "" << "";
}

void LinkWidgetTest::conditionLabelsWithTheReturnValueName()
{
    QFETCH(QString, condition);
    QFETCH(QString, label);
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->setCondition(condition);
    // setCondition stores the text on the flow link unchanged and sets both the label and the
    // label item's text.
    QCOMPARE(QString::fromStdString(link->link()->getCondition()), condition);
    QCOMPARE(link->label(), label);
    QCOMPARE(link->labelItem()->toPlainText(), label);
}

void LinkWidgetTest::conditionDialogNeedsReturnValues()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->setCondition(QStringLiteral("$RETURN!=0"));
    // The caller owns the dialog. Made this way, it is not modal, its OK button is hidden, and it
    // starts on the name of the link's current condition, "Failed".
    const std::unique_ptr<UIConditionEditDlg> dialog(link->createConditionDialog());
    QVERIFY(dialog);
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->getConditionName(), QStringLiteral("Failed"));
    QVERIFY(!dialog->findChild<QWidget*>(QStringLiteral("btnOK"))->isVisibleTo(dialog.get()));

    // Giving the start node its executor again with an empty config leaves it without return
    // values, after which no dialog can be made and editCondition returns false.
    from->node()->setExecutor(from->node()->getExecutor(), XPtr<PluginConfig>());
    QVERIFY(!link->returnValues());
    QVERIFY(!link->createConditionDialog());
    QVERIFY(!link->editCondition());

    // A link item that never got a flow link has no return values either.
    UILinkWidget unlinked(from, to, &chart.view);
    QVERIFY(!unlinked.returnValues());
    QVERIFY(!unlinked.createConditionDialog());
}

void LinkWidgetTest::editConditionAppliesOnlyOnOk()
{
    // Made before the chart, so the driver is destroyed after everything the chart's link opens.
    // Each onNextModal handler answers the next modal dialog shown.
    ModalDialogDriver driver;
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    const std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->setCondition(QStringLiteral("$RETURN==0"));

    bool sawButtons = false;
    // The reject is queued so that it runs inside the dialog's own event loop, after the combo
    // change; picking index 1 and then cancelling must change nothing.
    driver.onNextModal([&sawButtons](QWidget* dialog) {
        sawButtons = dialog->findChild<QWidget*>(QStringLiteral("btnOK"))->isVisible();
        dialog->findChild<QComboBox*>(QStringLiteral("cbReturnValueList"))->setCurrentIndex(1);
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    // editCondition shows the dialog modally with OK visible, and it returns false when the dialog
    // is cancelled.
    QVERIFY(!link->editCondition());
    QVERIFY(sawButtons);
    QCOMPARE(QString::fromStdString(link->link()->getCondition()), QStringLiteral("$RETURN==0"));
    QCOMPARE(link->label(), QStringLiteral("Success"));

    // Picking index 2 and accepting sets the link to "$RETURN!=0" and relabels it "Failed", and
    // editCondition returns true.
    driver.onNextModal([](QWidget* dialog) {
        dialog->findChild<QComboBox*>(QStringLiteral("cbReturnValueList"))->setCurrentIndex(2);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QVERIFY(link->editCondition());
    QCOMPARE(QString::fromStdString(link->link()->getCondition()), QStringLiteral("$RETURN!=0"));
    QCOMPARE(link->label(), QStringLiteral("Failed"));
    // Both handlers were used, and no dialog appeared without one.
    QCOMPARE(driver.pendingHandlers(), 0);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void LinkWidgetTest::deletesItsOwnSceneItems()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    QGraphicsScene* scene = chart.view.scene();
    // Taken before the link exists, so itemsOtherThan counts only what the link adds.
    const QList<QGraphicsItem*> nodes = scene->items();
    std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    link->path().setBendPoint(QPointF(459, 300));
    link->setLabel(QStringLiteral("Success"));
    link->setEditing(true);
    // Path, two arrow strokes, three handles and the label.
    QCOMPARE(itemsOtherThan(scene, nodes).size(), 7);
    // Deleting the link item takes every item it made out of the scene.
    link.reset();
    QCOMPARE(itemsOtherThan(scene, nodes), QList<QGraphicsItem*>());
    // The scene and its nodes go afterwards without touching the link.
}

void LinkWidgetTest::forgetsItsNodes()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(0, 0);
    UINodeWidget* to = chart.addNode(600, 0);
    std::unique_ptr<UILinkWidget> link = chart.link(from, to);
    // Making the link item registers it with both node items, and deleting it removes it from
    // both, so neither node keeps a pointer to a deleted link.
    QCOMPARE(from->links(), QList<UILinkWidget*>{link.get()});
    QCOMPARE(to->links(), QList<UILinkWidget*>{link.get()});
    link.reset();
    QVERIFY(from->links().isEmpty());
    QVERIFY(to->links().isEmpty());
}

TOLVANE_TEST_MAIN(LinkWidgetTest)

#include "tst_linkwidget.moc"
