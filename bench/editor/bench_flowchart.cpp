// The flow chart of a large build file, printed as figures: a generated flow
// of 1,000 nodes (5 parameters each) and 1,500 links with bend points and
// labels, in a 1920 x 1080 view. Timed: open (load and build the chart),
// one rubber-band step that selects everything, moving the selection in 20
// steps, fit window, one frame painted at fit zoom (median of 20) and save.
// Anchors: KMultiFlowDoc::loadXML of the same file followed by filling a bare
// QGraphicsScene at the same places (1,000 rect items each with a simple-text
// child, 1,500 path items, 1,500 simple-text labels, 3,000 line items), a
// frame of that scene painted the same way, and a bare saveXML.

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
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int NodeCount = 1000;
constexpr int LinkCount = 1500;
constexpr int Columns = 25;
constexpr int Frames = 20;
constexpr QSize ViewSize(1920, 1080);

QPoint nodePlace(int i)
{
    return QPoint(50 + (i % Columns) * 420, 50 + (i / Columns) * 160);
}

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
    std::vector<std::pair<int, int>> ends;
    for (int i = 0; i + 1 < NodeCount; ++i)
        ends.emplace_back(i, i + 1);
    for (int i = 0; int(ends.size()) < LinkCount; ++i)
        ends.emplace_back(i, i + 2);
    return ends;
}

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
        const XPtr<KBaseLink> link = flow->linkNode(nodes.at(size_t(from)), nodes.at(size_t(to)), "$RETURN==0");
        const QPoint a = nodePlace(from);
        const QPoint b = nodePlace(to);
        link->setProperty("MidPoint", QStringLiteral("%1,%2;")
                                          .arg((a.x() + b.x()) / 2.0 + 200, 0, 'f', 6)
                                          .arg((a.y() + b.y()) / 2.0 + 60, 0, 'f', 6)
                                          .toStdString());
        link->setProperty("ConditionAlias", "Success");
    }
    doc.saveXML(path.toStdString());
}

double millis(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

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
        auto* rect = scene.addRect(0, 0, 318, 80);
        rect->setPos(atoi(it->second->getProperty("x").c_str()), atoi(it->second->getProperty("y").c_str()));
        auto* text = new QGraphicsSimpleTextItem(QString::fromStdString(it->second->getDisplayName()), rect);
        text->setPos(22, 2);
    }
    for (auto it = flow->beginLink(); it != flow->endLink(); ++it) {
        const QStringList bend = QString::fromStdString(it->second->getProperty("MidPoint")).split(',');
        const QPointF mid(bend.value(0).toDouble(), bend.value(1).toDouble());
        const auto* from = it->second->getStartNode();
        const auto* to = it->second->getEndNode();
        const QPointF a(atoi(from->getProperty("x").c_str()) + 159, atoi(from->getProperty("y").c_str()) + 80);
        const QPointF b(atoi(to->getProperty("x").c_str()) + 159, atoi(to->getProperty("y").c_str()));
        QPainterPath path(a);
        path.quadTo(mid, b);
        scene.addPath(path);
        scene.addSimpleText(QStringLiteral("Success"))->setPos(path.pointAtPercent(0.5));
        scene.addLine(QLineF(b, b - QPointF(6, 6)));
        scene.addLine(QLineF(b, b - QPointF(-6, 6)));
    }
}

void report(const char* what, double value, const char* unit, bool met, const char* target)
{
    std::printf("%-44s %10.2f %-3s  target %-28s %s\n", what, value, unit, target, met ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.tvp"));
    const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(makeConfig());
    writeFlow(file, plugin);

    // Anchor: bare load and a bare scene of the same shapes.
    QElapsedTimer timer;
    timer.start();
    XPtr<KMultiFlowDoc> bareDoc(new KMultiFlowDoc);
    bareDoc->loadXML(file.toStdString());
    const double bareLoad = millis(timer);
    QGraphicsScene bareScene(0, 0, 50 + Columns * 420, 50 + (NodeCount / Columns + 1) * 160);
    timer.restart();
    fillBareScene(bareScene, *bareDoc);
    const double bareFill = millis(timer);
    QGraphicsView bareView(&bareScene);
    bareView.resize(ViewSize);
    bareView.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    bareView.show();
    const QSizeF bareSize = bareScene.sceneRect().size();
    const double bareScale = std::min(bareView.viewport()->width() / double(int(bareSize.width() + 20)),
                                      bareView.viewport()->height() / double(int(bareSize.height() + 20)));
    bareView.setTransform(QTransform::fromScale(bareScale, bareScale));
    std::vector<double> bareFrames;
    for (int i = 0; i < Frames; ++i)
        bareFrames.push_back(paintFrame(bareView));
    const QString bareFile = folder.filePath(QStringLiteral("bare.tvp"));
    timer.restart();
    bareDoc->saveXML(bareFile.toStdString());
    const double bareSave = millis(timer);

    // The editor's chart.
    timer.restart();
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->loadXML(file.toStdString());
    UIFlowchartView view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, nullptr);
    view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    view.buildScene(false);
    const double open = millis(timer);
    view.resize(ViewSize);
    view.show();
    QCoreApplication::processEvents();

    // Rubber band from the empty corner over the whole chart.
    const QRectF chart = view.sceneRect();
    mouse(view, QEvent::MouseButtonPress, QPointF(5, 5));
    std::vector<double> bandSteps;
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
    for (int i = 1; i <= 20; ++i) {
        timer.restart();
        mouse(view, QEvent::MouseMove, grip + QPointF(i * 3, i * 2));
        moveSteps.push_back(millis(timer));
    }
    mouse(view, QEvent::MouseButtonRelease, grip + QPointF(60, 40));

    timer.restart();
    view.zoom(-1);
    const double fit = millis(timer);
    std::vector<double> frames;
    for (int i = 0; i < Frames; ++i)
        frames.push_back(paintFrame(view));

    const QString saved = folder.filePath(QStringLiteral("saved.tvp"));
    timer.restart();
    view.writeToModel();
    const double write = millis(timer);
    doc->saveXML(saved.toStdString());
    view.markSaved();
    const double save = millis(timer);

    const double anchorOpen = bareLoad + bareFill;
    std::printf("flow chart: %d nodes, %d links, %d selected by the band, view %dx%d\n", NodeCount, LinkCount,
                selected, ViewSize.width(), ViewSize.height());
    std::printf("anchor: load %.2f ms + bare scene fill %.2f ms; frame %.2f ms; save %.2f ms\n", bareLoad, bareFill,
                median(bareFrames), bareSave);
    report("open (load and build the chart)", open, "ms", open < 500 && open <= 3 * anchorOpen,
           "< 500 ms, <= 3x anchor");
    report("open / anchor", open / anchorOpen, "x", open <= 3 * anchorOpen, "<= 3x");
    report("rubber-band step (slowest)", *std::max_element(bandSteps.begin(), bandSteps.end()), "ms",
           *std::max_element(bandSteps.begin(), bandSteps.end()) < 16, "< 16 ms");
    report("move step (slowest of 20)", *std::max_element(moveSteps.begin(), moveSteps.end()), "ms",
           *std::max_element(moveSteps.begin(), moveSteps.end()) < 16, "< 16 ms");
    report("move step (median)", median(moveSteps), "ms", median(moveSteps) < 16, "< 16 ms");
    report("fit window", fit, "ms", true, "-");
    const double frame = median(frames);
    report("frame at fit zoom (median of 20)", frame, "ms", frame < 16 && frame <= 3 * median(bareFrames),
           "< 16 ms, <= 3x anchor");
    report("frame / anchor", frame / median(bareFrames), "x", frame <= 3 * median(bareFrames), "<= 3x");
    std::printf("save: %.2f ms, of which writing the chart into the model %.2f ms\n", save, write);
    report("save / bare saveXML", save / bareSave, "x", save <= 1.3 * bareSave, "<= 1.3x");
    return 0;
}
