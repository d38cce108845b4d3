// The flow chart of a large build file, printed as figures: a generated flow
// of 1,000 nodes (5 parameters each) and 1,500 links with bend points and
// labels, in a 1920 x 1080 view. Timed: open (load, build the chart, show it
// and paint its first frame), one rubber-band step that selects everything,
// moving the selection in 20 steps, fit window, one frame painted at fit zoom
// (median of 20), a scroll step (one wheel notch) at 50 % zoom, and save.
// Anchors: KMultiFlowDoc::loadXML of the same file followed by filling a bare
// QGraphicsScene at the same places (1,000 rect items each with a simple-text
// child, 1,500 path items, 1,500 simple-text labels, 3,000 line items) shown
// in a bare QGraphicsView, frames and scroll steps of that view, and a bare
// saveXML. Open and scroll take the two in turns; open is the median of five
// rounds after a warm-up round that is dropped.

#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "IConfigItem.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "PluginManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Chart size: 1,000 nodes in 25 columns give 40 full rows; the links are made by linkEnds below.
constexpr int NodeCount = 1000;
constexpr int LinkCount = 1500;
constexpr int Columns = 25;
constexpr int Frames = 20;
constexpr int OpenRounds = 5;
constexpr int ScrollSteps = 20;
// Scale used for the scroll measurements; prepareScroll sets it on both views before the
// alternating steps.
constexpr double ScrollZoom = 0.5;
// Upper bound for PaintWatch::waitForPaint; a view that stays unpainted this long ends the whole
// run through fail.
constexpr int PaintTimeoutMs = 5000;
constexpr QSize ViewSize(1920, 1080);

// Places node i on a grid of 25 columns, 420 px apart across and 160 px apart down; for example, i
// = 27 is column 2, row 1, at (890, 210).
QPoint nodePlace(int i)
{
    return QPoint(50 + (i % Columns) * 420, 50 + (i / Columns) * 160);
}

// One command plugin with two conditions and five LineEdit parameters (p0 to p4, values value-0 to
// value-4); main loads it once and every generated node uses it.
XPtr<PluginConfig> makeConfig()
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setType("command");
    config->setName("Compile");
    config->setGroup("Bench");
    config->setExecutor("/bin/true");
    config->addCondition("Success", "$RETURN==0");
    config->addCondition("Failed", "$RETURN!=0");
    for (int p = 0; p < 5; ++p) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setType(IConfigItem::NormalItem);
        item->setAttribute("name", "p" + std::to_string(p));
        item->setAttribute("display", "Parameter " + std::to_string(p));
        item->setValue("value-" + std::to_string(p));
        config->addParaConfigItem(item);
    }
    return config;
}

// (from, to) of every link: a chain, then jumps of two.
std::vector<std::pair<int, int>> linkEnds()
{
    // The chain gives NodeCount - 1 = 999 links, i to i + 1; the jumps then start at i = 0 and
    // stop at 1,500 links in all, so 501 jumps run from 0 to 2 up to 500 to 502, and no pair
    // repeats.
    std::vector<std::pair<int, int>> ends;
    for (int i = 0; i + 1 < NodeCount; ++i)
        ends.emplace_back(i, i + 1);
    for (int i = 0; int(ends.size()) < LinkCount; ++i)
        ends.emplace_back(i, i + 2);
    return ends;
}

// Builds the whole flow in memory with node positions and link bend points, then writes it once
// with saveXML; both charts later load this file.
void writeFlow(const QString& path, const XPtr<KPlugin>& plugin)
{
    KMultiFlowDoc doc;
    const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
    std::vector<XPtr<KBaseNode>> nodes;
    for (int i = 0; i < NodeCount; ++i) {
        XPtr<KBaseNode> node(new KBaseNode(plugin, KCounter::generateID()));
        node->setProperty("x", nodePlace(i).x());
        node->setProperty("y", nodePlace(i).y());
        flow->addNode(node);
        nodes.push_back(node);
    }
    for (const auto& [from, to] : linkEnds()) {
        // Every link carries the condition "$RETURN==0", the one makeConfig names Success, which
        // matches the alias set below.
        const XPtr<KBaseLink> link = flow->linkNode(nodes.at(size_t(from)), nodes.at(size_t(to)), "$RETURN==0");
        const QPoint a = nodePlace(from);
        const QPoint b = nodePlace(to);
        // The bend point is the midpoint of the two node places shifted by (200, 60), written as
        // "x,y;" with six decimals; for link 0 to 1, (50,50) and (470,50) give
        // "460.000000,110.000000;".
        link->setProperty("MidPoint", QStringLiteral("%1,%2;")
                                          .arg((a.x() + b.x()) / 2.0 + 200, 0, 'f', 6)
                                          .arg((a.y() + b.y()) / 2.0 + 60, 0, 'f', 6)
                                          .toStdString());
        link->setProperty("ConditionAlias", "Success");
    }
    doc.saveXML(path.toStdString());
}

// Ends the process at once with a failure status, so a stalled view stops the benchmark.
[[noreturn]] void fail(const char* text)
{
    std::fprintf(stderr, "bench_flowchart: %s\n", text);
    std::exit(EXIT_FAILURE);
}

// Elapsed nanoseconds turned into fractional milliseconds.
double millis(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// Sorts a copy and takes the element at size / 2, so an even count gives the upper middle (index
// 10 of 20). An empty vector makes at() throw std::out_of_range.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Renders the view into an offscreen image of the view size. The image is allocated before the
// timer starts, so only the render and the painter's end are timed.
double paintFrame(QGraphicsView& view)
{
    QImage image(ViewSize, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&image);
    view.render(&painter);
    painter.end();
    return millis(timer);
}

// Counts the paint events of a view's viewport and the area the last one
// exposed.
class PaintWatch : public QObject
{
public:
    // The filter sees every event of the viewport from now on, so a watch must exist before the
    // show or update whose paint it is meant to catch.
    explicit PaintWatch(QWidget* viewport)
        : m_viewport(viewport)
    {
        viewport->installEventFilter(this);
    }

    // Runs the event loop until the viewport was painted once more.
    void waitForPaint()
    {
        // Counts only paints that arrive after this call, and spins the event loop until one
        // arrives or the timeout passes.
        const int before = m_paints;
        QElapsedTimer clock;
        clock.start();
        while (m_paints == before && clock.elapsed() < PaintTimeoutMs)
            QCoreApplication::processEvents();
        if (m_paints == before)
            fail("a view was not painted");
    }

    // Share of the viewport the last paint exposed.
    double lastShare() const
    {
        const QSize size = m_viewport->size();
        // Summed area of the last paint region divided by the viewport area; for example, a 1920 x
        // 120 strip in a 1920 x 1080 viewport gives about 0.11.
        return m_lastArea / (double(size.width()) * size.height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint) {
            ++m_paints;
            m_lastArea = 0;
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                m_lastArea += double(rect.width()) * rect.height();
        }
        // Returning false lets the paint event still reach the viewport, so watching does not
        // change what is drawn.
        return false;
    }

private:
    QWidget* m_viewport;
    int m_paints = 0;
    double m_lastArea = 0;
};

// Takes a scene point and maps it to viewport coordinates. Press events carry the left button as
// cause and as held. Moves carry no cause but hold the left button. Release carries the cause and
// holds nothing. sendEvent delivers the event synchronously, so the timers around calls to mouse
// cover its handling.
void mouse(UIFlowchartView& view, QEvent::Type type, const QPointF& scenePos)
{
    const QPointF local = view.mapFromScene(scenePos);
    QMouseEvent event(type, local, local, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
}

// The anchor's scene: the same shapes as plain items.
void fillBareScene(QGraphicsScene& scene, const KMultiFlowDoc& doc)
{
    const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
    for (auto it = flow->beginNode(); it != flow->endNode(); ++it) {
        // Each node becomes a 318 x 80 rectangle at its stored x, y; atoi reads the integer the
        // property string starts with.
        auto* rect = scene.addRect(0, 0, 318, 80);
        rect->setPos(atoi(it->second->getProperty("x").c_str()), atoi(it->second->getProperty("y").c_str()));
        auto* text = new QGraphicsSimpleTextItem(QString::fromStdString(it->second->getDisplayName()), rect);
        // The name text is a child, so it moves with its rectangle.
        text->setPos(22, 2);
    }
    for (auto it = flow->beginLink(); it != flow->endLink(); ++it) {
        const QStringList bend = QString::fromStdString(it->second->getProperty("MidPoint")).split(',');
        const QPointF mid(bend.value(0).toDouble(), bend.value(1).toDouble());
        const auto* from = it->second->getStartNode();
        const auto* to = it->second->getEndNode();
        // The curve runs from the bottom middle of the source box (x + 159, y + 80) to the top
        // middle of the target box (x + 159, y), where 159 is half the 318 px width.
        const QPointF a(atoi(from->getProperty("x").c_str()) + 159, atoi(from->getProperty("y").c_str()) + 80);
        const QPointF b(atoi(to->getProperty("x").c_str()) + 159, atoi(to->getProperty("y").c_str()));
        QPainterPath path(a);
        path.quadTo(mid, b);
        scene.addPath(path);
        // The label sits halfway along the curve, one per link, giving 1,500 text items.
        scene.addSimpleText(QStringLiteral("Success"))->setPos(path.pointAtPercent(0.5));
        // Two 6 px strokes up to the left and up to the right of the end point form the arrowhead,
        // giving two lines per link and 3,000 in all.
        scene.addLine(QLineF(b, b - QPointF(6, 6)));
        scene.addLine(QLineF(b, b - QPointF(-6, 6)));
    }
}

// The anchor: the file loaded, its shapes in a bare scene, shown.
struct BareChart
{
    XPtr<KMultiFlowDoc> doc;
    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<QGraphicsView> view;
    // Milliseconds spent in loadXML alone.
    double load = 0;
    // Milliseconds spent filling the scene, measured from the end of the load.
    double fill = 0;
};

// The editor's chart of the file, shown.
struct EditorChart
{
    XPtr<KMultiFlowDoc> doc;
    std::unique_ptr<UIFlowchartView> view;
};

// From nothing to the first frame painted on screen.
double openBare(const QString& file, BareChart& chart)
{
    QElapsedTimer timer;
    timer.start();
    // A new document each time, so the load is never served by an earlier round's model.
    chart.doc = new KMultiFlowDoc;
    chart.doc->loadXML(file.toStdString());
    chart.load = millis(timer);
    // The scene rect covers the whole grid: 50 + 25 * 420 = 10,550 wide and 50 + 41 * 160 = 6,610
    // high.
    chart.scene = std::make_unique<QGraphicsScene>(0, 0, 50 + Columns * 420, 50 + (NodeCount / Columns + 1) * 160);
    fillBareScene(*chart.scene, *chart.doc);
    chart.fill = millis(timer) - chart.load;
    chart.view = std::make_unique<QGraphicsView>(chart.scene.get());
    chart.view->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    chart.view->resize(ViewSize);
    // Starts the view at the top left, as the editor's view starts.
    chart.view->centerOn(0, 0);
    // Made before show so that the first paint after showing is the one awaited.
    PaintWatch watch(chart.view->viewport());
    chart.view->show();
    watch.waitForPaint();
    // The total runs from the start of the load to the first paint, so it includes load, fill,
    // show and paint.
    return millis(timer);
}

double openEditor(const QString& file, EditorChart& chart)
{
    QElapsedTimer timer;
    timer.start();
    chart.doc = new KMultiFlowDoc;
    chart.doc->loadXML(file.toStdString());
    chart.view = std::make_unique<UIFlowchartView>(chart.doc->getDoc(KMultiFlowDoc::MainFlow), chart.doc, nullptr);
    // The canvas is given a 1000 x 2000 rect, smaller than the grid; the editor's scene rect comes
    // from buildScene.
    chart.view->setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    chart.view->buildScene(false);
    chart.view->resize(ViewSize);
    PaintWatch watch(chart.view->viewport());
    chart.view->show();
    watch.waitForPaint();
    return millis(timer);
}

// One wheel notch over the middle of the view, down or up, until the view
// has painted what it shows then.
double scrollStep(QGraphicsView& view, PaintWatch& watch, bool down)
{
    QWidget* viewport = view.viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // The wheel event is at the viewport centre, with an angle delta of -120 (one notch down) or
    // +120 (one notch up).
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, down ? -120 : 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(viewport, &wheel);
    // The step is timed until the next paint of the viewport, so it covers the scroll and the
    // repaint it causes.
    watch.waitForPaint();
    return millis(timer);
}

// Scrolls down to the end and back up again.
struct Scroller
{
    // view is declared before watch, so it is set before watch is built from its viewport.
    QGraphicsView& view;
    PaintWatch watch;
    bool down = true;
    std::vector<double> steps;
    std::vector<double> shares;

    explicit Scroller(QGraphicsView& scrolled)
        : view(scrolled)
        , watch(scrolled.viewport())
    {
    }

    // Turns at the ends: at the scroll bar maximum it goes up, at the minimum it goes down, and in
    // between it keeps its direction. Each step records both its time and the share of the
    // viewport repainted.
    void step()
    {
        QScrollBar* bar = view.verticalScrollBar();
        if (bar->value() >= bar->maximum())
            down = false;
        else if (bar->value() <= bar->minimum())
            down = true;
        steps.push_back(scrollStep(view, watch, down));
        shares.push_back(watch.lastShare());
    }
};

// Shows the view at 50 % from its top left corner, painted.
void prepareScroll(QGraphicsView& view)
{
    // Sets the 50 % scale and scrolls to the top left, then forces a repaint and waits for it, so
    // the first timed step starts from a fully painted view.
    view.setTransform(QTransform::fromScale(ScrollZoom, ScrollZoom));
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->minimum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->minimum());
    PaintWatch watch(view.viewport());
    view.viewport()->update();
    watch.waitForPaint();
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

void report(const char* what, double value, const char* unit, bool met, const char* target)
{
    // Prints one aligned row: name, value, unit, target and whether it was met.
    std::printf("%-44s %10.2f %-3s  target %-28s %s\n", what, value, unit, target, verdict(met));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The temporary folder, and every file written into it, is removed when main returns.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.tvp"));
    // The plugin is loaded before writing so that each generated node has it.
    const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(makeConfig());
    writeFlow(file, plugin);

    // Open: the two in turns, each round from nothing; the first round only
    // warms the caches.
    BareChart bare;
    EditorChart editor;
    std::vector<double> bareOpens, editorOpens, bareLoads, bareFills;
    // Runs six rounds; round 0 is only a warm-up, so five remain for each median.
    for (int round = 0; round <= OpenRounds; ++round) {
        // Assigning fresh charts drops the previous round's views and scenes, so each round opens
        // from nothing.
        bare = BareChart();
        editor = EditorChart();
        double bareMs = 0;
        double editorMs = 0;
        // Even rounds open the bare chart first and odd rounds the editor first, so neither always
        // gains from the other's warm caches.
        if (round % 2 == 0) {
            bareMs = openBare(file, bare);
            editorMs = openEditor(file, editor);
        } else {
            editorMs = openEditor(file, editor);
            bareMs = openBare(file, bare);
        }
        if (round > 0) {
            bareOpens.push_back(bareMs);
            editorOpens.push_back(editorMs);
            bareLoads.push_back(bare.load);
            bareFills.push_back(bare.fill);
        }
    }
    const double anchorOpen = median(bareOpens);
    const double open = median(editorOpens);
    // The views of the last round stay open and serve every later measurement.
    UIFlowchartView& view = *editor.view;
    QGraphicsView& bareView = *bare.view;

    // Scroll steps at 50 %, the two in turns.
    prepareScroll(view);
    prepareScroll(bareView);
    Scroller editorScroll(view);
    Scroller bareScroll(bareView);
    // Each Scroller takes 20 steps; the one that goes first alternates with i.
    for (int i = 0; i < ScrollSteps; ++i) {
        Scroller& first = i % 2 == 0 ? editorScroll : bareScroll;
        Scroller& second = i % 2 == 0 ? bareScroll : editorScroll;
        first.step();
        second.step();
    }

    // A frame of the bare scene at fit zoom.
    const QSizeF bareSize = bare.scene->sceneRect().size();
    // Fit scale is the smaller of the viewport-to-scene ratios with a 20 px margin; for a 1920 x
    // 1080 viewport, 1920 / 10570 is about 0.18 and 1080 / 6630 is about 0.16, so 0.16 is used.
    const double bareScale = std::min(bareView.viewport()->width() / double(int(bareSize.width() + 20)),
                                      bareView.viewport()->height() / double(int(bareSize.height() + 20)));
    bareView.setTransform(QTransform::fromScale(bareScale, bareScale));
    std::vector<double> bareFrames;
    for (int i = 0; i < Frames; ++i)
        bareFrames.push_back(paintFrame(bareView));
    const QString bareFile = folder.filePath(QStringLiteral("bare.tvp"));
    QElapsedTimer timer;
    timer.start();
    // Only saveXML is timed here; it is the bare figure that the editor's whole save is compared
    // with.
    bare.doc->saveXML(bareFile.toStdString());
    const double bareSave = millis(timer);

    // Rubber band from the empty corner over the whole chart.
    view.resetTransform();
    view.centerOn(0, 0);
    QCoreApplication::processEvents();
    const QRectF chart = view.sceneRect();
    // Scene point (5, 5) lies above and to the left of the first node at (50, 50).
    mouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    std::vector<double> bandSteps;
    // Five timed moves, each reaching a further fifth of the scene rect; the last covers it all.
    for (int i = 1; i <= 5; ++i) {
        timer.restart();
        mouse(view, QEvent::MouseMove, QPointF(chart.width() * i / 5, chart.height() * i / 5));
        bandSteps.push_back(millis(timer));
    }
    mouse(view, QEvent::MouseButtonRelease, QPointF(chart.width(), chart.height()));
    const int selected = int(view.selectedNodes().size());

    // Move the selection (with every downstream node) in 20 steps.
    const QPointF grip = view.nodeItems().first()->pos() + QPointF(30, 30);
    mouse(view, QEvent::MouseButtonPress, grip);
    std::vector<double> moveSteps;
    // Twenty moves of (3, 2) each, 60 by 40 in total; the release is at the same offset.
    for (int i = 1; i <= 20; ++i) {
        timer.restart();
        mouse(view, QEvent::MouseMove, grip + QPointF(i * 3, i * 2));
        moveSteps.push_back(millis(timer));
    }
    mouse(view, QEvent::MouseButtonRelease, grip + QPointF(60, 40));

    timer.restart();
    // The zoom(-1) call is the span reported as fit window, and the frames that follow are painted
    // at the zoom it leaves.
    view.zoom(-1);
    const double fit = millis(timer);
    std::vector<double> frames;
    for (int i = 0; i < Frames; ++i)
        frames.push_back(paintFrame(view));

    const QString saved = folder.filePath(QStringLiteral("saved.tvp"));
    timer.restart();
    // The timer is not restarted after writeToModel, so save covers writeToModel, saveXML and
    // markSaved together, and write is the first part of it.
    view.writeToModel();
    const double write = millis(timer);
    editor.doc->saveXML(saved.toStdString());
    view.markSaved();
    const double save = millis(timer);

    std::printf("flow chart: %d nodes, %d links, %d selected by the band, view %dx%d\n", NodeCount, LinkCount,
                selected, ViewSize.width(), ViewSize.height());
    std::printf("anchor: open %.2f ms (load %.2f ms + bare scene fill %.2f ms, then shown and painted); "
                "frame %.2f ms; scroll step %.2f ms; save %.2f ms\n",
                anchorOpen, median(bareLoads), median(bareFills), median(bareFrames), median(bareScroll.steps),
                bareSave);
    // Met only when open is under 500 ms and at most three times the bare open.
    report("open to first frame (median of 5)", open, "ms", open < 500 && open <= 3 * anchorOpen,
           "< 500 ms, <= 3x anchor");
    report("open / anchor", open / anchorOpen, "x", open <= 3 * anchorOpen, "<= 3x");
    // The slowest of the five band steps decides the verdict.
    report("rubber-band step (slowest)", *std::max_element(bandSteps.begin(), bandSteps.end()), "ms",
           *std::max_element(bandSteps.begin(), bandSteps.end()) < 16, "< 16 ms");
    report("move step (slowest of 20)", *std::max_element(moveSteps.begin(), moveSteps.end()), "ms",
           *std::max_element(moveSteps.begin(), moveSteps.end()) < 16, "< 16 ms");
    report("move step (median)", median(moveSteps), "ms", median(moveSteps) < 16, "< 16 ms");
    // No target; always printed as met.
    report("fit window", fit, "ms", true, "-");
    const double frame = median(frames);
    report("frame at fit zoom (median of 20)", frame, "ms", frame < 16 && frame <= 3 * median(bareFrames),
           "< 16 ms, <= 3x anchor");
    report("frame / anchor", frame / median(bareFrames), "x", frame <= 3 * median(bareFrames), "<= 3x");
    const double scroll = median(editorScroll.steps);
    const double bareScrollMs = median(bareScroll.steps);
    // Compares the medians of the 20 steps of each view at 50 %.
    report("scroll step at 50 % (median of 20)", scroll, "ms", scroll <= 2 * bareScrollMs, "<= 2x anchor");
    report("scroll step / anchor", scroll / bareScrollMs, "x", scroll <= 2 * bareScrollMs, "<= 2x");
    std::printf("scroll step: %.0f %% of the view repainted (anchor %.0f %%)\n", 100 * median(editorScroll.shares),
                100 * median(bareScroll.shares));
    std::printf("save: %.2f ms, of which writing the chart into the model %.2f ms\n", save, write);
    // The editor's whole save may take at most 1.3 times the bare saveXML.
    report("save / bare saveXML", save / bareSave, "x", save <= 1.3 * bareSave, "<= 1.3x");
    return 0;
}
