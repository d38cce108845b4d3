#pragma once

#include <QColor>
#include <QItemDelegate>

// Paints each cell as usual and outlines it with a 1-pixel line, which gives
// list and tree views a grid of thin lines in one colour.
class ItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit ItemDelegate(QObject* parent = nullptr, const QColor& colour = QColor(172, 168, 153));

    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour) { m_colour = colour; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QColor m_colour;
};
