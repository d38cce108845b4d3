// The status pie charts as they are drawn: the scene's items and the pixels
// a grab of the chart shows.
#include "UIBuildsPieChart.h"
#include "UIProjectPieChart.h"

#include "ModalDialogDriver.h"

#include "TestMain.h"

#include <QFrame>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLabel>
#include <QtMath>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;

namespace {

const QColor SuccessColour(0, 170, 0);
const QColor FailColour(255, 85, 0);
const QColor InactiveColour(138, 138, 138);
const QColor RunningColour(132, 177, 90);

// A chart in a shown frame, with its four legend labels.
struct ChartFixture
{
    explicit ChartFixture(bool buildsChart, QSize frameSize = QSize(202, 202))
    {
        frame.resize(frameSize);
        if (buildsChart)
            chart = std::make_unique<UIBuildsPieChart>(&frame);
        else
            chart = std::make_unique<UIProjectPieChart>(&frame);
        chart->setLegendLabels(&success, &fail, &running, &inactive);
        frame.show();
    }

    QImage grab() const { return chart->grab().toImage(); }

    // The colour a grab shows at a scene point.
    QColor pixelAt(const QImage& image, const QPointF& scenePoint) const
    {
        const QPoint at = chart->mapFromScene(scenePoint) * image.devicePixelRatio();
        return image.pixelColor(at);
    }

    QPointF centre() const
    {
        const QRectF rect = chart->scene()->sceneRect();
        return QPointF(int(rect.width() / 2), int(rect.height() / 2));
    }

    // A point of the ellipse at `degrees` (counter-clockwise from three
    // o'clock), `fraction` of the way from the centre to the rim.
    QPointF pointAt(double degrees, double fraction) const
    {
        const QRectF rect = chart->scene()->sceneRect();
        const double radians = qDegreesToRadians(degrees);
        return centre() + QPointF(std::cos(radians) * rect.width() / 2 * fraction,
                                  -std::sin(radians) * rect.height() / 2 * fraction);
    }

    QList<QGraphicsSimpleTextItem*> labels() const
    {
        QList<QGraphicsSimpleTextItem*> found;
        for (QGraphicsItem* item : chart->scene()->items(Qt::AscendingOrder)) {
            if (auto* text = qgraphicsitem_cast<QGraphicsSimpleTextItem*>(item))
                found << text;
        }
        return found;
    }

    QFrame frame;
    std::unique_ptr<UIPieChart> chart;
    QLabel success;
    QLabel fail;
    QLabel running;
    QLabel inactive;
};

QString name(const QColor& colour)
{
    return colour.name();
}

} // namespace

class TestPieChart : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_driver = std::make_unique<ModalDialogDriver>(); }
    void cleanup()
    {
        QVERIFY(m_driver->unexpectedDialogs().isEmpty());
        m_driver.reset();
    }

    // Nothing counted: the first refresh still draws, only the background,
    // and every legend says 0.
    void emptyChart_data()
    {
        QTest::addColumn<bool>("buildsChart");
        QTest::addColumn<QStringList>("legend"); // success, fail, running, inactive
        QTest::newRow("projects") << false
                                  << QStringList{"0 Project Success", "0 Project Fail", "0 Project Running",
                                                 "0 Project Inactive/Unknown"};
        QTest::newRow("builds") << true
                                << QStringList{"0 Builds Success", "0 Builds Fail", "0 Builds Running",
                                               "0 Builds Unknow"};
    }

    void emptyChart()
    {
        QFETCH(bool, buildsChart);
        QFETCH(QStringList, legend);
        ChartFixture fixture(buildsChart);
        fixture.success.setText("3 Builds Success");
        QVERIFY(fixture.chart->setCounts(0, 0, 0, 0));
        QCOMPARE((QStringList{fixture.success.text(), fixture.fail.text(), fixture.running.text(),
                              fixture.inactive.text()}),
                 legend);
        QVERIFY(fixture.chart->scene()->items().isEmpty());

        const QImage image = fixture.grab();
        QVERIFY(!image.isNull());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixelColor(x, y) != UIPieChart::backgroundColour())
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(name(image.pixelColor(x, y)))));
            }
        }
    }

    // One count alone: a full ellipse of its colour, its label unrotated and
    // centred between centre and rim.
    void singleSlice_data()
    {
        QTest::addColumn<bool>("buildsChart");
        QTest::addColumn<int>("slice");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("projects: success") << false << int(UIPieChart::Success) << "Success" << SuccessColour;
        QTest::newRow("projects: fail") << false << int(UIPieChart::Fail) << "Fail" << FailColour;
        QTest::newRow("projects: inactive") << false << int(UIPieChart::Inactive) << "Inactive" << InactiveColour;
        QTest::newRow("projects: running") << false << int(UIPieChart::Running) << "Running" << RunningColour;
        QTest::newRow("builds: unknown") << true << int(UIPieChart::Inactive) << "Unknown" << InactiveColour;
    }

    void singleSlice()
    {
        QFETCH(bool, buildsChart);
        QFETCH(int, slice);
        QFETCH(QString, label);
        QFETCH(QColor, colour);
        ChartFixture fixture(buildsChart, QSize(242, 162));
        UIPieChart::Counts counts {};
        counts[slice] = 7;
        QVERIFY(fixture.chart->setCounts(counts[0], counts[1], counts[2], counts[3]));

        const QList<QGraphicsSimpleTextItem*> labels = fixture.labels();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), label);
        QCOMPARE(labels.first()->brush().color(), QColor(Qt::white));
        const QTransform transform = labels.first()->sceneTransform();
        QVERIFY2(!transform.isRotating(), "the label of a full slice lies flat");
        const QRectF rect = fixture.chart->scene()->sceneRect();
        const QPointF labelCentre = labels.first()->sceneBoundingRect().center();
        QVERIFY(qAbs(labelCentre.x() - (fixture.centre().x() + rect.width() / 4)) < 1);
        QVERIFY(qAbs(labelCentre.y() - fixture.centre().y()) < 1);

        const QImage image = fixture.grab();
        // All around the ellipse, off the label: the slice's colour.
        for (int degrees = 40; degrees < 360; degrees += 40) {
            QCOMPARE(name(fixture.pixelAt(image, fixture.pointAt(degrees, 0.9))), name(colour));
            QCOMPARE(name(fixture.pixelAt(image, fixture.pointAt(degrees, 0.3))), name(colour));
        }
        // Outside the ellipse, in the corners: background.
        QCOMPARE(name(fixture.pixelAt(image, QPointF(2, 2))), name(UIPieChart::backgroundColour()));
        QCOMPARE(name(fixture.pixelAt(image, QPointF(rect.width() - 3, rect.height() - 3))),
                 name(UIPieChart::backgroundColour()));
    }

    // Slices go counter-clockwise from three o'clock in the order success,
    // fail, inactive, running, each sweeping its share; a zero count gets
    // neither area nor label. Labels lie on the bisectors and read upright.
    void sliceAngles_data()
    {
        QTest::addColumn<QList<int>>("counts"); // success, fail, inactive, running
        QTest::addColumn<QList<double>>("bisectors");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("1:1:1:1") << QList<int>{1, 1, 1, 1} << QList<double>{45, 135, 225, 315}
                                 << QList<QColor>{SuccessColour, FailColour, InactiveColour, RunningColour}
                                 << QStringList{"Success", "Fail", "Inactive", "Running"};
        QTest::newRow("0:2:0:2") << QList<int>{0, 2, 0, 2} << QList<double>{90, 270}
                                 << QList<QColor>{FailColour, RunningColour} << QStringList{"Fail", "Running"};
        QTest::newRow("3:0:1:0") << QList<int>{3, 0, 1, 0} << QList<double>{135, 315}
                                 << QList<QColor>{SuccessColour, InactiveColour}
                                 << QStringList{"Success", "Inactive"};
    }

    void sliceAngles()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<double>, bisectors);
        QFETCH(QList<QColor>, colours);
        QFETCH(QStringList, labels);
        ChartFixture fixture(false);
        QVERIFY(fixture.chart->setCounts(counts[0], counts[1], counts[2], counts[3]));

        const QList<QGraphicsSimpleTextItem*> texts = fixture.labels();
        QStringList names;
        for (QGraphicsSimpleTextItem* text : texts)
            names << text->text();
        QCOMPARE(names, labels);
        const QImage image = fixture.grab();
        for (int i = 0; i < bisectors.size(); ++i) {
            // The label lies on the bisector, half-way to the rim.
            const QPointF expected = fixture.pointAt(bisectors[i], 0.5);
            const QPointF labelCentre = texts[i]->sceneBoundingRect().center();
            QVERIFY2(QLineF(expected, labelCentre).length() < 1.5,
                     qPrintable(QStringLiteral("%1 label at %2,%3, not %4,%5")
                                    .arg(labels[i]).arg(labelCentre.x()).arg(labelCentre.y())
                                    .arg(expected.x()).arg(expected.y())));
            // Upright: its text runs rightwards, or up or down on a vertical bisector.
            QVERIFY2(texts[i]->sceneTransform().m11() > -1e-9, qPrintable(labels[i] + " upside down"));
            // Either side of the bisector, off the label: the slice's colour.
            for (double off : {-30.0, 30.0}) {
                QCOMPARE(name(fixture.pixelAt(image, fixture.pointAt(bisectors[i] + off, 0.8))),
                         name(colours[i]));
            }
        }
    }

    // Only a changed count draws again; the legend follows it.
    void drawsOnlyOnChange()
    {
        ChartFixture fixture(true);
        QVERIFY(fixture.chart->setCounts(2, 1, 0, 0));
        QCOMPARE(fixture.success.text(), QStringLiteral("2 Builds Success"));
        const QList<QGraphicsItem*> drawn = fixture.chart->scene()->items();
        QVERIFY(!fixture.chart->setCounts(2, 1, 0, 0));
        QCOMPARE(fixture.chart->scene()->items(), drawn);

        QVERIFY(fixture.chart->setCounts(2, 1, 0, 1));
        QCOMPARE(fixture.running.text(), QStringLiteral("1 Builds Running"));
        QCOMPARE(fixture.labels().size(), 3);
        QCOMPARE(fixture.chart->counts(), (UIPieChart::Counts{2, 1, 0, 1}));
        QVERIFY(fixture.chart->setCounts(0, 0, 0, 0));
        QVERIFY(fixture.chart->scene()->items().isEmpty());
        QCOMPARE(fixture.fail.text(), QStringLiteral("0 Builds Fail"));
    }

private:
    std::unique_ptr<ModalDialogDriver> m_driver;
};

TOLVANE_TEST_MAIN(TestPieChart)
#include "tst_piechart.moc"
