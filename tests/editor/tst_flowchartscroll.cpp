#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "TestMain.h"

#include "../Automation/RunnerFixtures.h"

#include "KMultiFlowDoc.h"
#include "PluginManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include <cstdlib>

namespace {

constexpr QSize ViewSize(800, 600);

// Every region the viewport is asked to paint, gathered.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget* viewport)
        : m_viewport(viewport)
    {
        viewport->installEventFilter(this);
    }

    void clear()
    {
        m_painted = QRegion();
        m_paints = 0;
    }
    int paints() const { return m_paints; }
    QRegion painted() const { return m_painted; }

    // Until the viewport got a paint; the limit only catches one that never
    // comes, a paint of a loaded machine may take a while.
    bool waitForPaint()
    {
        QElapsedTimer clock;
        clock.start();
        while (m_paints == 0 && clock.elapsed() < 20000)
            QCoreApplication::processEvents();
        return m_paints > 0;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_viewport && event->type() == QEvent::Paint) {
            m_painted += static_cast<QPaintEvent*>(event)->region();
            ++m_paints;
        }
        return false;
    }

private:
    QWidget* m_viewport;
    QRegion m_painted;
    int m_paints = 0;
};

qint64 area(const QRegion& region)
{
    qint64 sum = 0;
    for (const QRect& rect : region)
        sum += qint64(rect.width()) * rect.height();
    return sum;
}

// Pixels of two images of one size that differ by more than the rounding
// of antialiased edges drawn in pieces.
int differingPixels(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    constexpr int Tolerance = 16;
    int count = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            const bool differs = std::abs(qRed(l[x]) - qRed(r[x])) > Tolerance
                || std::abs(qGreen(l[x]) - qGreen(r[x])) > Tolerance
                || std::abs(qBlue(l[x]) - qBlue(r[x])) > Tolerance;
            count += differs ? 1 : 0;
        }
    }
    return count;
}

// A chart of a grid of linked nodes, larger than the view, shown at 50 %.
struct Chart
{
    Chart()
        : doc(new KMultiFlowDoc)
        , view(doc->getDoc(KMultiFlowDoc::MainFlow), doc, nullptr)
    {
        view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
        const XPtr<KPlugin> plugin = PluginManager::instance()->getPlugin("Test::Shell");
        UINodeWidget* previous = nullptr;
        for (int i = 0; i < 300; ++i) {
            UINodeWidget* node = view.createNode(plugin, 50 + (i % 10) * 420, 50 + (i / 10) * 160);
            if (previous)
                view.linkNodes(previous, node);
            previous = node;
        }
        view.updateSceneSize();
        view.resize(ViewSize);
        view.zoom(0.5);
        view.show();
    }

    XPtr<KMultiFlowDoc> doc;
    UIFlowchartView view;
};

void wheel(QWidget* viewport, Qt::Orientation orientation, int delta)
{
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    const QPoint angle = orientation == Qt::Vertical ? QPoint(0, delta) : QPoint(delta, 0);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

// Scrolling the chart: a step paints only the strip that came into sight,
// and what the screen then shows is the chart as a full paint draws it.
class FlowchartScrollTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stepPaintsOnlyTheUncoveredStrip_data();
    void stepPaintsOnlyTheUncoveredStrip();
};

void FlowchartScrollTest::initTestCase()
{
    QVERIFY(PluginManager::instance()->loadPlugin(Fixtures::shellConfig("Shell", "exit 0")));
}

void FlowchartScrollTest::stepPaintsOnlyTheUncoveredStrip_data()
{
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::addColumn<int>("delta");
    QTest::addColumn<bool>("programStyle");

    QTest::newRow("down") << Qt::Vertical << -120 << false;
    QTest::newRow("up") << Qt::Vertical << 120 << false;
    QTest::newRow("right") << Qt::Horizontal << -120 << false;
    QTest::newRow("left") << Qt::Horizontal << 120 << false;
    // As the editor shows it: with the program's style sheet.
    QTest::newRow("down, program's style") << Qt::Vertical << -120 << true;
    QTest::newRow("left, program's style") << Qt::Horizontal << 120 << true;
}

void FlowchartScrollTest::stepPaintsOnlyTheUncoveredStrip()
{
    QFETCH(Qt::Orientation, orientation);
    QFETCH(int, delta);
    QFETCH(bool, programStyle);

    if (programStyle) {
        QFile sheet(Tolvane::Testing::TestEnvironment::current()->applicationDirectory()
                    + QStringLiteral("/styles/tolvane.qss"));
        QVERIFY2(sheet.open(QIODevice::ReadOnly), qPrintable(sheet.fileName()));
        qApp->setStyleSheet(QString::fromLatin1(sheet.readAll()));
    }
    const auto plainStyle = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    Chart chart;
    QVERIFY(QTest::qWaitForWindowExposed(&chart.view));
    QScrollBar* bar =
        orientation == Qt::Vertical ? chart.view.verticalScrollBar() : chart.view.horizontalScrollBar();
    // From the middle, so that the step can go either way.
    QVERIFY(bar->maximum() - bar->minimum() > bar->pageStep());
    bar->setValue((bar->minimum() + bar->maximum()) / 2);
    QWidget* viewport = chart.view.viewport();
    PaintRecorder recorder(viewport);
    QVERIFY(recorder.waitForPaint());
    QTest::qWait(20);
    recorder.clear();

    const int before = bar->value();
    wheel(viewport, orientation, delta);
    const int moved = std::abs(bar->value() - before);
    QVERIFY(moved > 0);
    QVERIFY(recorder.waitForPaint());
    QTest::qWait(20);

    const int across = orientation == Qt::Vertical ? viewport->width() : viewport->height();
    const QRect visible = viewport->rect();
    // The strip that came into sight, with a few pixels for antialiased edges.
    QVERIFY2(area(recorder.painted()) <= qint64(across) * (moved + 4),
             qPrintable(QStringLiteral("a step of %1 pixels painted %2 of the %3 pixels shown")
                            .arg(moved)
                            .arg(area(recorder.painted()))
                            .arg(qint64(visible.width()) * visible.height())));

    // The screen (the backing store the steps painted into) shows what a
    // full paint of the view draws: nothing moved or left stale.
    const QImage screen =
        chart.view.screen()->grabWindow(chart.view.winId(), viewport->x(), viewport->y(), visible.width(),
                                        visible.height())
            .toImage();
    const QImage full = viewport->grab().toImage();
    QCOMPARE(screen.size(), full.size());
    const int differing = differingPixels(screen, full);
    QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ from a full paint").arg(differing)));
}

TOLVANE_TEST_MAIN(FlowchartScrollTest)

#include "tst_flowchartscroll.moc"
