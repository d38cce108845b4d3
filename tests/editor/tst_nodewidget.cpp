/*
 * Qt Test cases for the flowchart node item, run against items placed in a throwaway flow view.
 * Each node wraps a plugin configuration built in code, or one loaded from the shipped form. Paint
 * tests draw the item into a recording paint engine, which keeps texts, pixmaps and stroked
 * outlines, or into an antialiased image whose pixels are sampled for colour and contrast. Other
 * cases check layout numbers, stored node properties, hit offsets, captions, the shared checkbox
 * pixmap and the config dialogs. cleanup puts the node size settings back after every test,
 * because most expectations assume 318 by 80.
 */
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UINodeWidget.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "AppPaths.h"
#include "IConfigItem.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "PluginConfig.h"
#include "UIGlobalSetting.h"
#include "UIIconMap.h"
#include "UILoader.h"
#include "UIPluginConfig.h"

#include <QFontMetricsF>
#include <QGraphicsTextItem>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QtTest>

#include <cmath>
#include <memory>

using Tolvane::Testing::ModalDialogDriver;

namespace {

// One parameter of the test plugin; a disabled one is marked on its config item so the node should
// leave it out.
struct Parameter
{
    std::string display;
    std::string value;
    bool enabled = true;
};

// Builds a one-command plugin in memory, so tests need no form file; its display name "Compile
// sources" is the text the paint tests look for. Each parameter becomes a LineEdit config item in
// the given order. An empty failCondition is the default and gives a node with no fail-condition
// mark.
XPtr<KPlugin> pluginWith(const std::vector<Parameter>& parameters, const std::string& failCondition = std::string())
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setGroup("General");
    config->setName("compile");
    config->setDisplayName("Compile sources");
    config->setType("command");
    config->setExecutor("sh");
    config->addCondition("Success", "$RETURN==0");
    config->getReturnValues()->setFailCondition(failCondition);
    for (const Parameter& parameter : parameters) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setAttribute("display", parameter.display);
        // Only disabled parameters get the attribute; enabled ones leave it unset.
        if (!parameter.enabled)
            item->setAttribute("ParameterEnabled", "FALSE");
        item->setValue(parameter.value);
        config->addParaConfigItem(item);
    }
    return XPtr<KPlugin>(new KPlugin(config));
}

// The shipped form that runs a shell command.
XPtr<KPlugin> runCommandPlugin()
{
    // Depends on the form being installed under the application directory; a failed load gives an
    // empty pointer, which callers check with QVERIFY before use.
    const QString form = QString::fromStdString(GetApplicationDirectory()) + "/plugins/General/Run Command.xml";
    const XPtr<PluginConfig> config = UILoader::getInstance()->loadUI(form);
    return config ? XPtr<KPlugin>(new KPlugin(config)) : XPtr<KPlugin>();
}

// A flow view with its canvas; node items belong to the scene.
struct Chart
{
    // The view is built from the document's main flow, so doc must already exist; members are
    // initialised in declaration order, which is why doc is declared before view.
    Chart()
        : doc(new KMultiFlowDoc)
        , view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, nullptr)
    {
        view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
    }

    // Registers the node in the flow model before creating its item, then adds the item to the
    // scene and gives it the node; the position is set last. The scene owns the returned item.
    UINodeWidget* addNode(const XPtr<KBaseNode>& node, qreal x = 0, qreal y = 0)
    {
        view.flow()->addNode(node);
        auto item = new UINodeWidget(view.scene(), &view);
        view.scene()->addItem(item);
        item->setNode(node);
        item->setIcon(QPixmap());
        item->setPos(x, y);
        return item;
    }

    // Wraps the plugin in a fresh node with a new ID from KCounter, so every call adds a distinct
    // node.
    UINodeWidget* addNode(const XPtr<KPlugin>& plugin, qreal x = 0, qreal y = 0)
    {
        return addNode(XPtr<KBaseNode>(new KBaseNode(plugin, KCounter::generateID())), x, y);
    }

    // Must stay declared before view (see the constructor).
    XPtr<KMultiFlowDoc> doc;
    UIFlowchartView view;
};

// What a paint drew: texts with their baseline start and pen colour,
// pixmaps with their place, and outlines with their pen colour.
class RecordingEngine : public QPaintEngine
{
public:
    // One drawTextItem call: baseline is the point Qt passed for the text, color the pen colour
    // current at that moment.
    struct Text
    {
        QString text;
        QPointF baseline;
        QColor color;
        QFont font;
    };
    struct Pixmap
    {
        QRectF target;
        // Lets a test find a known pixmap, such as the shared checkbox, among everything drawn.
        qint64 cacheKey;
    };
    struct Outline
    {
        QRectF bounds;
        QColor color;
    };

    // Claiming every feature makes QPainter hand paths, pixmaps and text straight to this engine
    // instead of converting them into other calls first.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    // Returning true makes the painter active; nothing needs setting up.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // Only the pen is tracked; text colour and outline colour are read from it when those calls
    // arrive.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF&) override
    {
        pixmaps.append({target, pixmap.cacheKey()});
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        texts.append({item.text(), p, m_pen.color(), item.font()});
    }
    // Paths drawn with no pen, such as filled bands, are not outlines; tests take the first
    // recorded outline to be the node frame.
    void drawPath(const QPainterPath& path) override
    {
        if (m_pen.style() != Qt::NoPen)
            outlines.append({path.boundingRect(), m_pen.color()});
    }
    // Polygons are dropped and so never count as outlines.
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}

    QStringList textList() const
    {
        QStringList list;
        for (const Text& text : texts)
            list.append(text.text);
        return list;
    }
    // Returns the first text equal to wanted, or null; the pointer stays valid only while texts is
    // not changed.
    const Text* text(const QString& wanted) const
    {
        for (const Text& text : texts) {
            if (text.text == wanted)
                return &text;
        }
        return nullptr;
    }

    QList<Text> texts;
    QList<Pixmap> pixmaps;
    QList<Outline> outlines;

private:
    QPen m_pen;
};

// A paint device with no pixels of its own: every draw goes to the recording engine, and metric()
// gives it a fixed 4000 by 4000 size at 96 dpi.
class RecordingDevice : public QPaintDevice
{
public:
    // paintEngine() is const, hence the mutable engine.
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            // 4000 pixels at 96 dpi is about 1058 mm, which keeps millimetres consistent with the
            // dpi.
            return 1058;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // With a ratio of 1, the scaled ratio is exactly the scale factor itself.
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
};

// Paints the item once at the given scale.
void paintItem(UINodeWidget* item, RecordingDevice* device, qreal scale = 1.0)
{
    // The painter ends on the device when it goes out of scope at the return.
    QPainter painter(device);
    // The scale is applied before paint, so the item sees it in the painter's transform;
    // skipsParameterLinesWhenTooSmallToRead depends on this.
    painter.scale(scale, scale);
    QStyleOptionGraphicsItem option;
    // A default style option and no widget: nothing in the option marks the item selected or
    // hovered.
    item->paint(&painter, &option, nullptr);
}

// What small text needs to read well against its background.
const qreal LeastTextContrast = 4.5;

// Contrast of two colours as it is measured for text: 1 to 21.
qreal contrastRatio(const QColor& a, const QColor& b)
{
    // Relative luminance of an sRGB colour: each channel is linearised (divided by 12.92 at or
    // below 0.04045, otherwise the 2.4 power curve), then weighted and summed.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const qreal la = luminance(a);
    const qreal lb = luminance(b);
    // The lighter luminance always goes on top, so the order of a and b does not matter. Black on
    // white gives (1 + 0.05) / (0 + 0.05) = 21; equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The item painted as the view paints it (antialiased), four times its
// size, on white, with a margin of 8 pixels.
QImage paintedImage(UINodeWidget* item)
{
    // inkIn and textsStandOutFromWhatIsBehindThem hard-code these same 4 and 8, so all three must
    // change together.
    const int scale = 4;
    const int margin = 8;
    // For the default 318 by 80 item the image is 318*4+16 = 1288 by 80*4+16 = 336 pixels.
    QImage image(int(item->rect().width()) * scale + 2 * margin, int(item->rect().height()) * scale + 2 * margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.translate(margin, margin);
    painter.scale(scale, scale);
    QStyleOptionGraphicsItem option;
    item->paint(&painter, &option, nullptr);
    return image;
}

// The pixel of an item's area (item units) farthest from the background
// colour, the one a text there covers most: the colour it was drawn in.
// The background colour itself when nothing was drawn.
QColor inkIn(const QImage& image, const QRectF& area, const QColor& background)
{
    // Maps item units to image pixels with the scale of 4 and margin of 8 from paintedImage; the
    // display-name area (22, 3, 150, 13) becomes the pixels (96, 20) with size 600 by 52.
    const QRect pixels(int(area.x() * 4) + 8, int(area.y() * 4) + 8, int(area.width() * 4), int(area.height() * 4));
    QColor ink = background;
    int farthest = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Distance is the sum of per-channel differences, at most 765; because the comparison
            // is strict, the first pixel found at the greatest distance wins.
            const int distance = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green())
                + std::abs(pixel.blue() - background.blue());
            if (distance > farthest) {
                farthest = distance;
                ink = pixel;
            }
        }
    }
    return ink;
}

// Builds the 8-point fonts that lineLayout passes to NodeTextLayout::compute.
QFont eightPoint(bool bold)
{
    // A painter starts with the application's font.
    QFont font = QGuiApplication::font();
    font.setPointSize(8);
    if (bold)
        font.setWeight(QFont::Bold);
    return font;
}

} // namespace

// QtTest runs the private slots as test functions in declaration order and calls cleanup after
// each one; the _data slots supply rows to the function of the same name.
class NodeWidgetTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void lineLayout_data();
    void lineLayout();
    void paintsTheLayout();
    void failedResultIsRedEvenWhenSelected_data();
    void failedResultIsRedEvenWhenSelected();
    void textsStandOutFromWhatIsBehindThem_data();
    void textsStandOutFromWhatIsBehindThem();
    void theSameResultAgainEndsTheRun();
    void skipsParameterLinesWhenTooSmallToRead();
    void showsTheFailConditionMark();

    void refreshListsShownParameters();
    void startNodeWritesItsPropertyOnce();
    void breakpointToggles();
    void positions_data();
    void positions();
    void savesItsPositionTruncated();
    void hitOffsets_data();
    void hitOffsets();
    void isEndNodeWithoutOutgoingLinks();
    void captionCentredUnderTheNode();

    void paintLeavesTheGeometryAlone();
    void sizeSettingTakenOutsideThePaint();
    void checkboxPixmapBelongsToTheApplication();

    void nodeWithoutPluginOrConfiguration();
    void configDialogForTheSidePane();
    void modalConfigDialogRefreshes();
};

void NodeWidgetTest::cleanup()
{
    // These are the sizes the other tests assume; paintLeavesTheGeometryAlone and
    // sizeSettingTakenOutsideThePaint change them.
    UIGlobalSetting::instance().set(QStringLiteral("NodeWidth"), 318);
    UIGlobalSetting::instance().set(QStringLiteral("NodeHeight"), 80);
}

void NodeWidgetTest::lineLayout_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    // Per line: its row's y; -1 for no ellipsis.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<bool>>("ownValueLine");
    QTest::addColumn<int>("ellipsisY");
    QTest::addColumn<int>("bottomRow");

    const QString wide = QString(60, QLatin1Char('W'));
    QTest::newRow("one") << QStringList{"Target"} << QStringList{"all"} << QList<int>{18} << QList<bool>{false} << -1
                         << 67;
    QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << QStringList{"1", "2", "3", "4"}
                          << QList<int>{18, 28, 38, 48} << QList<bool>{false, false, false, false} << -1 << 67;
    // Five lines already fill rows 18 to 58, and an ellipsis row at 68 is still expected.
    QTest::newRow("exactly five") << QStringList{"a", "b", "c", "d", "e"} << QStringList{"1", "2", "3", "4", "5"}
                                  << QList<int>{18, 28, 38, 48, 58} << QList<bool>(5, false) << 68 << 68;
    // Lines past the fifth are dropped: seven values still give five rows plus the ellipsis.
    QTest::newRow("seven") << QStringList{"a", "b", "c", "d", "e", "f", "g"}
                           << QStringList{"1", "2", "3", "4", "5", "6", "7"} << QList<int>{18, 28, 38, 48, 58}
                           << QList<bool>(5, false) << 68 << 68;
    // "tRuE" becomes a checkbox line because the test matches TRUE ignoring case; "FALSE" stays an
    // ordinary name and value line.
    QTest::newRow("checkbox") << QStringList{"Verbose", "Quiet"} << QStringList{"tRuE", "FALSE"}
                              << QList<int>{18, 28} << QList<bool>{false, false} << -1 << 67;
    // A value too wide to follow its name moves to a line of its own below, so the next name
    // starts one row later, at 38 instead of 28.
    QTest::newRow("too wide for its line") << QStringList{"Output", "Mode"} << QStringList{wide, "fast"}
                                           << QList<int>{18, 38} << QList<bool>{true, false} << -1 << 67;
    // The wide value on the fourth line takes the row at 58, leaving the ellipsis at 68.
    QTest::newRow("wide value runs out of rows") << QStringList{"a", "b", "c", "d"}
                                                 << QStringList{"1", "2", "3", wide} << QList<int>{18, 28, 38, 48}
                                                 << QList<bool>{false, false, false, true} << 68 << 68;
}

void NodeWidgetTest::lineLayout()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QList<int>, rows);
    QFETCH(QList<bool>, ownValueLine);
    QFETCH(int, ellipsisY);
    QFETCH(int, bottomRow);

    const QFont plain = eightPoint(false);
    const QFont bold = eightPoint(true);
    const QSize checkbox(16, 16);
    // Computed for the default 318 by 80 node with a 16 by 16 checkbox.
    const NodeTextLayout layout = NodeTextLayout::compute(318, 80, names, values, plain, bold, checkbox);
    const QFontMetricsF plainMetrics(plain);

    QCOMPARE(layout.lines.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const NodeTextLayout::Line& line = layout.lines.at(i);
        QCOMPARE(line.nameRect.y(), qreal(rows.at(i)));
        QCOMPARE(line.nameRect.height(), 12.0);
        const bool checked = values.at(i).compare("TRUE", Qt::CaseInsensitive) == 0;
        QCOMPARE(line.checkbox, checked);
        if (checked) {
            QCOMPARE(line.name, names.at(i));
            // The checkbox width plus two gaps of 4: the name starts at 24.
            QCOMPARE(line.nameRect.x(), 16.0 + 4 + 4);
            // (12 - 16) / 2 is integer division, giving -2, so on row 18 the checkbox sits at y
            // 16.
            QCOMPARE(line.checkboxPos, QPointF(6, rows.at(i) + (12 - 16) / 2));
            QVERIFY(line.value.isEmpty());
            continue;
        }
        QCOMPARE(line.name, names.at(i) + ": ");
        QCOMPARE(line.nameRect.x(), 6.0);
        QCOMPARE(line.value, values.at(i));
        if (ownValueLine.at(i)) {
            // A value on its own line is indented to x 12, sits 10 below its name's row and runs
            // 306 wide, to the right edge.
            QCOMPARE(line.valueRect, QRectF(12, rows.at(i) + 10, 318 - 12, 12));
        } else {
            // The value starts where the name's vertically centred bounding box ends, truncated to
            // a whole unit, and runs to x 318.
            const QRectF nameBox = plainMetrics.boundingRect(line.nameRect, Qt::AlignVCenter, line.name);
            const qreal nameEnd = nameBox.x() + nameBox.width();
            QCOMPARE(line.valueRect, QRectF(int(nameEnd), rows.at(i), int(318 - nameEnd), 12));
        }
    }
    QCOMPARE(layout.ellipsis, ellipsisY >= 0);
    if (layout.ellipsis)
        QCOMPARE(layout.ellipsisRect, QRectF(6, ellipsisY, 318 - 12, 12));
    QCOMPARE(layout.bottomRow, qreal(bottomRow));
}

void NodeWidgetTest::paintsTheLayout()
{
    Chart chart;
    // Six parameters: "Verbose" with "true" becomes a checkbox line, "Mode" with "FALSE" a name
    // and value line, and only five lines fit, so "f" is cut and an ellipsis drawn.
    UINodeWidget* item = chart.addNode(pluginWith({{"Verbose", "true"},
                                                   {"Mode", "FALSE"},
                                                   {"c", "3"},
                                                   {"d", "4"},
                                                   {"e", "5"},
                                                   {"f", "6"}}));
    RecordingDevice device;
    paintItem(item, &device);
    const RecordingEngine& drawn = device.engine;

    QVERIFY(drawn.text("Compile sources"));
    QVERIFY2(drawn.text("Verbose"), qPrintable(drawn.textList().join('|')));
    QVERIFY(!drawn.text("true"));
    QVERIFY(drawn.text("Mode: "));
    QVERIFY(drawn.text("FALSE"));
    QVERIFY(drawn.text("FALSE")->font.bold());
    QVERIFY(!drawn.text("Mode: ")->font.bold());
    QVERIFY(drawn.text("e: "));
    QVERIFY(!drawn.text("f: "));
    QVERIFY(drawn.text("........"));
    // The value stands right after its name.
    const QFontMetricsF plain(drawn.text("Mode: ")->font, &device);
    // The baseline x is the value's start: 6 plus the advance of "Mode: ", truncated, within one
    // unit for rounding.
    QVERIFY(qAbs(drawn.text("FALSE")->baseline.x() - int(6 + plain.horizontalAdvance("Mode: "))) <= 1.0);

    const qint64 checkbox = UINodeWidget::checkboxPixmap().cacheKey();
    const auto checkboxAt = std::find_if(drawn.pixmaps.begin(), drawn.pixmaps.end(),
                                         [checkbox](const RecordingEngine::Pixmap& p) { return p.cacheKey == checkbox; });
    QVERIFY(checkboxAt != drawn.pixmaps.end());
    QCOMPARE(checkboxAt->target.topLeft(),
             QPointF(6, int((12 - UINodeWidget::checkboxPixmap().height()) / 2.0 + 18)));
    const QFontMetricsF ellipsis(drawn.text("........")->font, &device);
    // Works back from the baseline to the top of the 12-high row the text was centred in; it
    // should be the ellipsis row at 68.
    const qreal rowTop = drawn.text("........")->baseline.y() - ellipsis.ascent() - (12 - ellipsis.height()) / 2;
    QVERIFY2(qAbs(rowTop - 68) <= 1.0, qPrintable(QString::number(rowTop)));
}

void NodeWidgetTest::failedResultIsRedEvenWhenSelected_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("frame");
    // The status text on the grey band: the frame's colour, or a darker shade
    // of it where that colour would be hard to read there.
    QTest::addColumn<bool>("textShaded");
    // "Failed", "FAILED" and "Build Error" all expect a red frame, selected or not; a selected
    // success expects blue and an unselected one dark green.
    QTest::newRow("failed, selected") << "Failed" << true << QColor(255, 0, 0) << true;
    QTest::newRow("FAILED") << "FAILED" << false << QColor(255, 0, 0) << true;
    QTest::newRow("error") << "Build Error" << true << QColor(255, 0, 0) << true;
    QTest::newRow("success") << "Success" << false << QColor(0, 128, 0) << true;
    // Pure blue reaches 4.43:1 on the band: a little short for small text.
    QTest::newRow("success, selected") << "Success" << true << QColor(0, 0, 255) << true;
}

void NodeWidgetTest::failedResultIsRedEvenWhenSelected()
{
    QFETCH(QString, result);
    QFETCH(bool, selected);
    QFETCH(QColor, frame);
    QFETCH(bool, textShaded);
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}));
    item->setSelected(selected);
    // Sets a result while running, so the test also checks that the result ends the running state.
    item->setRunning(true);
    item->setResult(result);
    QVERIFY(!item->isRunning());
    QVERIFY(item->isResultShown());
    RecordingDevice device;
    paintItem(item, &device);
    const RecordingEngine& drawn = device.engine;
    QVERIFY(!drawn.outlines.isEmpty());
    // The first stroked path is taken to be the frame around the whole item.
    QCOMPARE(drawn.outlines.first().bounds, QRectF(0, 0, 318, 80));
    QCOMPARE(drawn.outlines.first().color, frame);
    QVERIFY(drawn.text(result));
    const QColor text = drawn.text(result)->color;
    QCOMPARE(text != frame, textShaded);
    // Even when shaded, the status text keeps the frame's hue.
    QCOMPARE(text.hsvHue(), frame.hsvHue());
    // The status text sits on the grey band, (186, 186, 186).
    QVERIFY(contrastRatio(text, QColor(186, 186, 186)) >= LeastTextContrast);
    QVERIFY(drawn.text(result)->font.bold());
}

void NodeWidgetTest::textsStandOutFromWhatIsBehindThem_data()
{
    QTest::addColumn<bool>("startNode");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QColor>("frame");

    const QColor green(0, 255, 0);
    const QColor darkGreen(0, 128, 0);
    const QColor red(255, 0, 0);
    // Every state is tried on an ordinary node and on a start node, whose fill differs; twelve
    // rows in all.
    for (const bool start : {false, true}) {
        const QString node = start ? QStringLiteral(", start node") : QString();
        QTest::addRow("idle%s", qPrintable(node)) << start << "idle" << QColor(0, 0, 0);
        QTest::addRow("running%s", qPrintable(node)) << start << "running" << green;
        QTest::addRow("done%s", qPrintable(node)) << start << "Done" << darkGreen;
        QTest::addRow("failed%s", qPrintable(node)) << start << "Failed" << red;
        QTest::addRow("hovered%s", qPrintable(node)) << start << "hovered" << red;
        QTest::addRow("selected%s", qPrintable(node)) << start << "selected" << QColor(0, 0, 255);
    }
}

// The frame keeps the state's colour; every text is drawn in that colour or
// in a darker shade of its hue, at 4.5:1 or more against what is behind it
// (small text).
void NodeWidgetTest::textsStandOutFromWhatIsBehindThem()
{
    QFETCH(bool, startNode);
    QFETCH(QString, state);
    QFETCH(QColor, frame);

    Chart chart;
    // The fail condition makes the "On Failure" mark appear, one of the areas checked below.
    UINodeWidget* item = chart.addNode(pluginWith({{"Mode", "fast"}}, "$RETURN!=0"));
    item->setStartNode(startNode);
    QString status;
    if (state == QLatin1String("running")) {
        item->setRunning(true);
        status = QStringLiteral("Running");
    } else if (state == QLatin1String("hovered")) {
        item->setHighlighted(true);
    } else if (state == QLatin1String("selected")) {
        item->setSelected(true);
    } else if (state != QLatin1String("idle")) {
        item->setResult(state);
        status = state;
    }
    const QImage image = paintedImage(item);

    // The left edge, half way down: four pixels of pen.
    QCOMPARE(image.pixelColor(8 - 1, 8 + 40 * 4), frame);
    QCOMPARE(image.pixelColor(8, 8 + 40 * 4), frame);

    const QColor band(186, 186, 186);
    // The start node's green fill is the background for the parameter line and the mark; other
    // nodes use near-white.
    const QColor fill = startNode ? QColor(0, 200, 0) : QColor(248, 248, 248);
    struct Area
    {
        const char* what;
        QRectF rect;
        QColor background;
    };
    // Areas in item units: the display name on the band, the first parameter line and the
    // right-aligned "On Failure" mark on the fill; the status text is added only when one is
    // shown.
    QList<Area> areas{{"display name", QRectF(22, 3, 150, 13), band},
                      {"parameter line", QRectF(6, 19, 150, 10), fill},
                      {"On Failure", QRectF(318 - 44, 69, 40, 9), fill}};
    if (!status.isEmpty())
        areas.append({"status", QRectF(318 - 70, 3, 66, 13), band});
    for (const Area& area : areas) {
        const QColor ink = inkIn(image, area.rect, area.background);
        // The ink must differ from the background, or nothing was drawn there.
        QVERIFY2(ink != area.background, area.what);
        QVERIFY2(contrastRatio(ink, area.background) >= LeastTextContrast,
                 qPrintable(QStringLiteral("%1: %2 on %3").arg(area.what, ink.name(), area.background.name())));
        // Told by its hue: a shade of the frame's, no lighter.
        QVERIFY2(ink.hsvHue() == frame.hsvHue() && ink.value() <= frame.value(),
                 qPrintable(QStringLiteral("%1: %2 for %3").arg(area.what, ink.name(), frame.name())));
        // Where the frame colour alone already reads well, the text must be that colour or very
        // nearly (ratio below 1.1).
        if (contrastRatio(frame, area.background) >= LeastTextContrast)
            QVERIFY2(contrastRatio(ink, frame) < 1.1, qPrintable(QStringLiteral("%1: %2").arg(area.what, ink.name())));
    }
}

// A step whose result is the same as the last run's still ends its running
// mark and shows the result; a cleared item shows neither.
void NodeWidgetTest::theSameResultAgainEndsTheRun()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}));
    // Running with the result the item already has checks that an unchanged result still ends the
    // run.
    item->setResult("Success");
    item->setRunning(true);
    item->setResult("Success");
    QVERIFY(!item->isRunning());
    QVERIFY(item->isResultShown());
    RecordingDevice device;
    paintItem(item, &device);
    QVERIFY(device.engine.text("Success"));
    QVERIFY(!device.engine.text("Running"));

    item->clearRunState();
    QVERIFY(!item->isRunning());
    QVERIFY(!item->isResultShown());
    QCOMPARE(item->resultText(), QString());
    RecordingDevice cleared;
    paintItem(item, &cleared);
    QVERIFY(!cleared.engine.text("Success"));
    // With the run state cleared, the frame goes back to black.
    QCOMPARE(cleared.engine.outlines.first().color, QColor(0, 0, 0));
}

void NodeWidgetTest::skipsParameterLinesWhenTooSmallToRead()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({{"Mode", "fast"}}));
    RecordingDevice readable;
    paintItem(item, &readable, 1.0);
    QVERIFY(readable.engine.text("Mode: "));

    RecordingDevice tiny;
    // Measured on the recording device so the 96 dpi metrics match the paint.
    const qreal height = QFontMetricsF(eightPoint(true), &tiny).height();
    // Scaled so that a bold 8-point line is 2.9 device pixels high, expected to be too small to
    // draw; 3.1 below is expected to be large enough, so the cut-off lies between these two.
    paintItem(item, &tiny, 2.9 / height);
    QVERIFY(!tiny.engine.text("Mode: "));
    QVERIFY(!tiny.engine.text("fast"));
    // The frame is still drawn when the parameter lines are left out.
    QVERIFY(!tiny.engine.outlines.isEmpty());

    RecordingDevice justReadable;
    paintItem(item, &justReadable, 3.1 / height);
    QVERIFY(justReadable.engine.text("Mode: "));
}

void NodeWidgetTest::showsTheFailConditionMark()
{
    Chart chart;
    UINodeWidget* plainNode = chart.addNode(pluginWith({}));
    UINodeWidget* guarded = chart.addNode(pluginWith({}, "$RETURN!=0"), 400, 0);
    QCOMPARE(plainNode->failConditionLength(), 0);
    // The length of "$RETURN!=0", 10 characters; no fail condition gives 0.
    QCOMPARE(guarded->failConditionLength(), 10);
    // The breakpoint pixmap is expected at (4, 67), the bottom row's left end.
    guarded->setBreakpoint(true);

    RecordingDevice without;
    paintItem(plainNode, &without);
    QVERIFY(!without.engine.text("On Failure"));

    RecordingDevice with;
    paintItem(guarded, &with);
    const RecordingEngine::Text* mark = with.engine.text("On Failure");
    QVERIFY(mark);
    const QFontMetricsF metrics(mark->font, &with);
    const qreal width = metrics.boundingRect(QRectF(24, 67, 318 - 24, 12), Qt::AlignVCenter, "On Failure").width();
    // The mark is right-aligned 4 units from the right edge: x = 318 - 4 - width, truncated,
    // within one unit.
    QVERIFY(qAbs(mark->baseline.x() - int(318 - 4 - width)) <= 1.0);
    QVERIFY(std::any_of(with.engine.pixmaps.begin(), with.engine.pixmaps.end(), [](const auto& p) {
        return p.target.topLeft() == QPointF(4, 67);
    }));
}

void NodeWidgetTest::refreshListsShownParameters()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({{"Target", "all"},
                                                   {"Hidden", "x", false},
                                                   {"", "no title"},
                                                   {"Empty", ""},
                                                   {"Jobs", "4"}}));
    // A disabled parameter, one with an empty name and one with an empty value are all expected to
    // be left out.
    QCOMPARE(item->parameterNames(), (QStringList{"Target", "Jobs"}));
    QCOMPARE(item->parameterValues(), (QStringList{"all", "4"}));
    QCOMPARE(item->displayName(), QStringLiteral("Compile sources"));
    QCOMPARE(item->shownName(), QStringLiteral("Compile sources"));

    item->node()->getExecutorConfig()->setDisplayName("Link");
    // shownName keeps the old name after the configuration changes and is expected to pick up the
    // new one only once the item is selected.
    QCOMPARE(item->shownName(), QStringLiteral("Compile sources"));
    item->setSelected(true);
    QCOMPARE(item->shownName(), QStringLiteral("Link"));
}

void NodeWidgetTest::startNodeWritesItsPropertyOnce()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}));
    item->setStartNode(true);
    QCOMPARE(item->node()->getProperty("startNode"), std::string("TRUE"));
    // Setting the flag that is already set must not write the property again, so a value written
    // elsewhere survives.
    item->node()->setProperty("startNode", "written elsewhere");
    item->setStartNode(true);
    QCOMPARE(item->node()->getProperty("startNode"), std::string("written elsewhere"));
    item->setStartNode(false);
    // Clearing the flag writes "FALSE" instead of removing the property.
    QCOMPARE(item->node()->getProperty("startNode"), std::string("FALSE"));
    QVERIFY(!item->isStartNode());
}

void NodeWidgetTest::breakpointToggles()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}));
    item->toggleBreakpoint();
    QVERIFY(item->hasBreakpoint());
    QVERIFY(item->node()->isBreakpoint());
    item->toggleBreakpoint();
    QVERIFY(!item->hasBreakpoint());
    QCOMPARE(item->node()->getProperty("breakpoint"), std::string("FALSE"));
}

void NodeWidgetTest::positions_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QPointF>("position");
    QTest::newRow("plain") << "120" << "45" << QPointF(120, 45);
    // The numbers are read the way atoi reads them: leading spaces and a sign are taken, and
    // trailing text is ignored.
    QTest::newRow("as atoi reads") << "  42px" << "+7" << QPointF(42, 7);
    QTest::newRow("no number") << "abc" << "" << QPointF(0, 0);
    // 655350 is the largest coordinate accepted; one more, a value past an int or a negative one
    // gives (0, 0).
    QTest::newRow("chart limit") << "655350" << "0" << QPointF(655350, 0);
    QTest::newRow("beyond the chart") << "655351" << "2147483000" << QPointF(0, 0);
    QTest::newRow("beyond an int") << "99999999999" << "-99999999999" << QPointF(0, 0);
    QTest::newRow("negative") << "-5" << "-0" << QPointF(0, 0);
}

void NodeWidgetTest::positions()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(QPointF, position);
    Chart chart;
    XPtr<KBaseNode> node(new KBaseNode(pluginWith({}), KCounter::generateID()));
    node->setProperty("x", x.toStdString());
    node->setProperty("y", y.toStdString());
    node->setStartNode(true);
    node->setBreakpoint(true);
    // The item is first placed at (3, 3), so a (0, 0) result shows that the loaded values replaced
    // that position.
    UINodeWidget* item = chart.addNode(node, 3, 3);
    item->loadProperties();
    // loadProperties is also expected to pick up the start-node and breakpoint flags set on the
    // node beforehand.
    QCOMPARE(item->pos(), position);
    QVERIFY(item->isStartNode());
    QVERIFY(item->hasBreakpoint());
}

void NodeWidgetTest::savesItsPositionTruncated()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}), 120.9, 45.2);
    item->savePosition();
    // 120.9 and 45.2 are truncated to 120 and 45, not rounded.
    QCOMPARE(item->node()->getProperty("x"), std::string("120"));
    QCOMPARE(item->node()->getProperty("y"), std::string("45"));
}

void NodeWidgetTest::hitOffsets_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("offset");
    // The node lies at (100.7, 200.2) with 318 by 80.
    QTest::newRow("top left corner") << QPointF(100, 200) << 0;
    QTest::newRow("inside") << QPointF(110.5, 205) << 15;
    QTest::newRow("bottom right corner") << QPointF(418, 280) << 398;
    QTest::newRow("left of it") << QPointF(99.9, 240) << 0;
    QTest::newRow("above it") << QPointF(200, 199.5) << 0;
    QTest::newRow("right of it") << QPointF(418.1, 240) << 0;
    QTest::newRow("below it") << QPointF(200, 280.5) << 0;
}

void NodeWidgetTest::hitOffsets()
{
    QFETCH(QPointF, at);
    QFETCH(int, offset);
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}), 100.7, 200.2);
    QCOMPARE(item->hitOffset(at), offset);
}

void NodeWidgetTest::isEndNodeWithoutOutgoingLinks()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(pluginWith({}));
    UINodeWidget* to = chart.addNode(pluginWith({}), 0, 200);
    QVERIFY(from->isEndNode());
    // The link goes from "from" to "to", so only "from" gains an outgoing link.
    chart.view.flow()->linkNode(from->node(), to->node(), "", 0);
    QVERIFY(!from->isEndNode());
    QVERIFY(to->isEndNode());
    // An item with no node is never an end node.
    UINodeWidget empty(nullptr, &chart.view);
    QVERIFY(!empty.isEndNode());
}

void NodeWidgetTest::captionCentredUnderTheNode()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}), 100, 50);
    QCOMPARE(item->captionSize(), QSize(0, 0));
    QPointer<QGraphicsTextItem> caption = new QGraphicsTextItem(QStringLiteral("nightly"));
    item->setCaption(caption);
    const QRectF box = caption->boundingRect();
    QCOMPARE(item->captionSize(), QSize(int(box.width()), int(box.height())));
    // Centred under the node, 2 units below its bottom edge: x = 100 + (318 - width) / 2, y = 50 +
    // 80 + 2.
    QCOMPARE(caption->scenePos(), QPointF(100 + (318 - box.width()) / 2, 50 + 80 + 2.0));
    item->setPos(300, 60);
    // The caption is expected to follow the node when it moves.
    QCOMPARE(caption->scenePos(), QPointF(300 + (318 - box.width()) / 2, 60 + 80 + 2.0));
    item->deleteCaption();
    // The QPointer is null, so deleteCaption destroyed the text item itself.
    QVERIFY(!caption);
    QVERIFY(!item->caption());
}

// A paint must not change what the scene indexes while it draws.
void NodeWidgetTest::paintLeavesTheGeometryAlone()
{
    Chart chart;
    UINodeWidget* item = chart.addNode(pluginWith({}));
    // The settings change after the item exists; the paint must not apply them itself, so both the
    // rect and the drawn frame stay 318 by 80.
    UIGlobalSetting::instance().set(QStringLiteral("NodeWidth"), 400);
    UIGlobalSetting::instance().set(QStringLiteral("NodeHeight"), 120);
    RecordingDevice device;
    paintItem(item, &device);
    QCOMPARE(item->rect(), QRectF(0, 0, 318, 80));
    QCOMPARE(device.engine.outlines.first().bounds, QRectF(0, 0, 318, 80));
}

void NodeWidgetTest::sizeSettingTakenOutsideThePaint()
{
    Chart chart;
    UINodeWidget* from = chart.addNode(pluginWith({}));
    UINodeWidget* to = chart.addNode(pluginWith({}), 600, 20);
    const auto link = std::make_unique<UILinkWidget>(from, to, &chart.view);

    UIGlobalSetting::instance().set(QStringLiteral("NodeWidth"), 400);
    UIGlobalSetting::instance().set(QStringLiteral("NodeHeight"), 120);
    RecordingDevice device;
    paintItem(from, &device);
    // Painted twice, yet the new size is still applied only later: QTRY_COMPARE runs the event
    // loop until the rect becomes 400 by 120.
    paintItem(from, &device);
    QTRY_COMPARE(from->rect(), QRectF(0, 0, 400, 120));
    // The link is expected to leave from the middle of the new right edge, x 400, y 120 / 2 = 60.
    QCOMPARE(link->path().point(0), QPointF(400, 60));

    // An item that goes before the event loop comes back takes nothing.
    UINodeWidget* doomed = chart.addNode(pluginWith({}), 0, 300);
    UIGlobalSetting::instance().set(QStringLiteral("NodeWidth"), 318);
    paintItem(doomed, &device);
    delete doomed;
    // The test passes if the deleted item's pending size change causes no fault when the event
    // loop runs.
    QCoreApplication::processEvents();
}

void NodeWidgetTest::checkboxPixmapBelongsToTheApplication()
{
    Chart chart;
    chart.addNode(pluginWith({}));
    // The shared pixmaps are held by one direct child of the application object with this name.
    QObject* holder = qApp->findChild<QObject*>(QStringLiteral("UINodeWidget shared pixmaps"), Qt::FindDirectChildrenOnly);
    QVERIFY(holder);
    const QPixmap checkbox = UINodeWidget::checkboxPixmap();
    QVERIFY(!checkbox.isNull());
    QCOMPARE(checkbox.toImage(), UIIconMap::instance()->pixmap(QStringLiteral("checkbox")).toImage());
    // Equal cache keys show that the same pixmap is handed out each time rather than a fresh copy.
    QCOMPARE(UINodeWidget::checkboxPixmap().cacheKey(), checkbox.cacheKey());

    // Gone with its holder, and loaded again by the next node item.
    delete holder;
    QVERIFY(!qApp->findChild<QObject*>(QStringLiteral("UINodeWidget shared pixmaps")));
    chart.addNode(pluginWith({}));
    QVERIFY(qApp->findChild<QObject*>(QStringLiteral("UINodeWidget shared pixmaps")));
}

void NodeWidgetTest::nodeWithoutPluginOrConfiguration()
{
    // The driver is set up before any dialog can open, so every message box below is caught and
    // answered.
    ModalDialogDriver driver;
    Chart chart;
    UINodeWidget* item = chart.addNode(XPtr<KBaseNode>(new KBaseNode(XPtr<KPlugin>(), XPtr<PluginConfig>(),
                                                                     KCounter::generateID())));
    QVERIFY(item->isUnusable());
    QCOMPARE(item->displayName(), QString());
    QVERIFY(item->parameterNames().isEmpty());
    // With no plugin, the icon is expected to be the default plugin icon scaled to 16 by 16.
    QCOMPARE(item->icon().toImage(), UIIconMap::instance()
                                         ->pixmap(QStringLiteral("DefaultPlugin"))
                                         .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                         .toImage());
    RecordingDevice device;
    paintItem(item, &device);
    QVERIFY(!device.engine.outlines.isEmpty());

    QVERIFY(!item->createConfigDialog(nullptr, chart.doc->getVariableManager()));
    driver.clickButton(QStringLiteral("OK"));
    item->showConfigDialog(nullptr);
    driver.clickButton(QStringLiteral("OK"));
    item->resolveVersion();
    QCOMPARE(driver.pendingHandlers(), 0);
    // Two dialogs are expected from the create and show calls; resolveVersion opens none.
    QCOMPARE(driver.seenDialogs().size(), 2);
    QVERIFY2(driver.seenDialogs().first().contains(UINodeWidget::unusableReason()),
             qPrintable(driver.seenDialogs().first()));
    QCOMPARE(driver.unexpectedDialogs(), QStringList());

    // A configuration without its plugin can not be run either.
    UINodeWidget* orphan = chart.addNode(XPtr<KBaseNode>(
        new KBaseNode(XPtr<KPlugin>(), pluginWith({})->getPluginConfig(), KCounter::generateID())));
    QVERIFY(orphan->isUnusable());
    QCOMPARE(orphan->displayName(), QStringLiteral("Compile sources"));
    // Between createConfigDialog and showConfigDialog on the orphan, only one more dialog is
    // expected.
    QVERIFY(!orphan->createConfigDialog(nullptr, chart.doc->getVariableManager()));
    driver.clickButton(QStringLiteral("OK"));
    orphan->showConfigDialog(nullptr);
    QCOMPARE(driver.seenDialogs().size(), 3);

    // An item with no node and no scene: none of these calls may open a dialog, and it does not
    // count as unusable.
    UINodeWidget bare(nullptr, &chart.view);
    QVERIFY(!bare.isUnusable());
    QVERIFY(!bare.createConfigDialog(nullptr, nullptr));
    bare.showConfigDialog(nullptr);
    bare.resolveVersion();
    bare.refresh();
    bare.savePosition();
    bare.loadProperties();
    QCOMPARE(driver.seenDialogs().size(), 3);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

void NodeWidgetTest::configDialogForTheSidePane()
{
    Chart chart;
    const XPtr<KPlugin> plugin = runCommandPlugin();
    QVERIFY(plugin);
    UINodeWidget* item = chart.addNode(plugin);
    const QPointer<UIPluginConfig> dialog = item->createConfigDialog(nullptr, chart.doc->getVariableManager());
    QVERIFY(dialog);
    // The side-pane dialog is non-modal and owned by the view; it is deleted here so it does not
    // outlive the chart.
    QVERIFY(!dialog->isModal());
    QCOMPARE(dialog->parent(), &chart.view);
    delete dialog.data();
}

void NodeWidgetTest::modalConfigDialogRefreshes()
{
    ModalDialogDriver driver;
    Chart chart;
    const XPtr<KPlugin> plugin = runCommandPlugin();
    QVERIFY(plugin);
    UINodeWidget* item = chart.addNode(plugin);
    item->node()->getExecutorConfig()->setDisplayName("Renamed");
    bool modal = false;
    // The handler records modality, then rejects the dialog through a queued call so that the
    // modal loop can end.
    driver.onNextModal([&modal](QWidget* dialog) {
        modal = dialog->isModal();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    item->showConfigDialog(nullptr);
    QVERIFY(modal);
    // The name changed before the dialog opened is expected to be shown once the modal dialog
    // returns.
    QCOMPARE(item->shownName(), QStringLiteral("Renamed"));
    QCOMPARE(driver.seenDialogs().size(), 1);
    QCOMPARE(driver.unexpectedDialogs(), QStringList());
}

// Expands to the main function that runs NodeWidgetTest.
TOLVANE_TEST_MAIN(NodeWidgetTest)

#include "tst_nodewidget.moc"
