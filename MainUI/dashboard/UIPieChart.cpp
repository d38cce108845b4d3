/*
 * Turns four counts into a pie chart drawn in its own graphics scene, with a legend of optional
 * labels. setCounts stores the counts, rewrites the legend texts, rebuilds one slice per count in
 * slice order and calls draw, which clears the scene and lays the slices out. Each slice is
 * coloured by its index in SliceColours. The slices start at angle 0 and run counter-clockwise.
 */
#include "UIPieChart.h"

#include <QBrush>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

namespace {

const QColor SliceColours[UIPieChart::SliceCount] = {
    QColor(0, 170, 0),     // success
    QColor(255, 85, 0),    // fail
    QColor(138, 138, 138), // inactive or unknown
    QColor(132, 177, 90),  // running
};

const qreal SliceZ = 0.1;
const qreal LabelZ = 1;

} // namespace

UIPieChart::UIPieChart(QWidget* frame, const std::array<QString, SliceCount>& sliceNames,
                       const std::array<QString, SliceCount>& legendFormats)
    : QGraphicsView(frame)
    , m_scene(new QGraphicsScene(this))
    , m_sliceNames(sliceNames)
    , m_legendFormats(legendFormats)
{
    // With no frame, the 2×2 size leaves an empty scene and a 1×1 view.
    const QSize size = frame ? frame->size() : QSize(2, 2);
    m_scene->setSceneRect(0, 0, size.width() - 2, size.height() - 2);
    setScene(m_scene);
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Plain);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedSize(size.width() - 1, size.height() - 1);
    m_scene->setBackgroundBrush(backgroundColour());
    show();
}

UIPieChart::~UIPieChart() = default;

void UIPieChart::setLegendLabels(QLabel* success, QLabel* fail, QLabel* running, QLabel* inactive)
{
    // The parameters arrive as success, fail, running, inactive but are stored in slice order, so
    // running and inactive swap places here.
    m_legend = {success, fail, inactive, running};
    if (m_drawn)
        setLegendTexts();
}

bool UIPieChart::setCounts(int success, int fail, int inactive, int running)
{
    const Counts counts {success, fail, inactive, running};
    // m_drawn makes the first call draw even when every count is zero, which equals the
    // zero-initialised m_counts.
    if (m_drawn && counts == m_counts)
        return false;
    m_counts = counts;
    m_drawn = true;
    setLegendTexts();
    m_slices.clear();
    for (int slice = 0; slice < SliceCount; ++slice)
        m_slices.append({m_sliceNames[slice], Qt::white, double(m_counts[slice]), SliceColours[slice]});
    draw();
    return true;
}

void UIPieChart::setLegendTexts()
{
    for (int slice = 0; slice < SliceCount; ++slice) {
        if (m_legend[slice])
            m_legend[slice]->setText(m_legendFormats[slice].arg(m_counts[slice]));
    }
}

void UIPieChart::draw()
{
    m_scene->setBackgroundBrush(backgroundColour());
    // Removes the slices and labels of the previous draw.
    m_scene->clear();
    const qreal width = m_scene->width();
    const qreal height = m_scene->height();
    const QPointF centre(int(width / 2), int(height / 2));

    double total = 0;
    for (const PieSlice& slice : std::as_const(m_slices))
        total += slice.value;
    // All counts zero leaves only the background and avoids dividing by zero.
    if (total <= 0) {
        m_scene->update();
        return;
    }

    double angle = 0;
    for (const PieSlice& slice : std::as_const(m_slices)) {
        // For counts 3, 1, 0, 0 the total is 4: success sweeps 270 degrees from 0, and fail sweeps
        // 90 degrees from 270.
        const double sweep = slice.value / total * 360;
        QPainterPath path(centre);
        path.arcTo(QRectF(0, 0, width, height), angle, sweep);
        QGraphicsPathItem* item = m_scene->addPath(path, Qt::NoPen, slice.fillColour);
        item->setZValue(SliceZ);

        // Empty slices get no label.
        if (!slice.name.isEmpty() && sweep > 0) {
            QGraphicsSimpleTextItem* label = m_scene->addSimpleText(slice.name);
            label->setBrush(slice.textColour);
            label->setZValue(LabelZ);
            label->setPos(centre);
            const QRectF box = label->boundingRect();
            QTransform transform;
            // Along the bisector, centred between centre and rim.
            const double bisector = angle + sweep / 2;
            // With a single non-empty slice the label stays horizontal. 360 − bisector turns it
            // counter-clockwise on screen to match arcTo: a bisector of 315 becomes a 45-degree
            // clockwise turn, towards the lower right.
            if (sweep < 360)
                transform.rotate(360 - bisector);
            transform.translate((width / 2 - box.width()) / 2, -box.height() / 2);
            // On the left half the bisector points leftwards: turned about its
            // own centre, the label stays in place and reads upright.
            if (sweep < 360 && bisector > 90 && bisector < 270) {
                transform.translate(box.width() / 2, box.height() / 2);
                transform.rotate(180);
                transform.translate(-box.width() / 2, -box.height() / 2);
            }
            label->setTransform(transform);
        }
        angle += sweep;
    }
    m_scene->update();
}
