#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QColor>
#include <QGraphicsView>
#include <QList>
#include <QPointer>
#include <QString>

#include <array>

class QGraphicsScene;
class QLabel;

// One slice of a pie chart.
struct PieSlice
{
    QString name;
    QColor textColour;
    double value = 0;
    QColor fillColour;
};

// A pie chart of four counts (success, fail, inactive or unknown, running)
// that fills the frame it is made in: one slice per count in that order,
// each labelled along its bisector, and four legend labels beside it. It
// draws again only when a count changed; the first counts always draw.
class TOLVANE_DASHBOARD_EXPORT UIPieChart : public QGraphicsView
{
    Q_OBJECT
public:
    enum Slice { Success, Fail, Inactive, Running, SliceCount };
    using Counts = std::array<int, SliceCount>;

    ~UIPieChart() override;

    // The labels that show the counts as texts; any may be null.
    void setLegendLabels(QLabel* success, QLabel* fail, QLabel* running, QLabel* inactive);

    // True when the chart was drawn anew.
    bool setCounts(int success, int fail, int inactive, int running);
    Counts counts() const { return m_counts; }
    const QList<PieSlice>& slices() const { return m_slices; }

    static QColor backgroundColour() { return QColor(245, 245, 245); }

protected:
    // Made as a child of `frame`, its scene a pixel smaller than the frame
    // is now on each side. `sliceNames` and `legendFormats` are in slice
    // order; each format takes the count as %1.
    UIPieChart(QWidget* frame, const std::array<QString, SliceCount>& sliceNames,
               const std::array<QString, SliceCount>& legendFormats);

private:
    void draw();
    void setLegendTexts();

    QGraphicsScene* m_scene = nullptr;
    std::array<QString, SliceCount> m_sliceNames;
    std::array<QString, SliceCount> m_legendFormats;
    std::array<QPointer<QLabel>, SliceCount> m_legend;
    QList<PieSlice> m_slices;
    Counts m_counts {};
    bool m_drawn = false;
};
