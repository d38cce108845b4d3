#include "ItemDelegate.h"

#include <QPainter>
#include <QPen>

ItemDelegate::ItemDelegate(QObject* parent, const QColor& colour)
    : QItemDelegate(parent)
    , m_colour(colour)
{
}

void ItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const
{
    QItemDelegate::paint(painter, option, index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QBrush(m_colour), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->setBrush(Qt::NoBrush);
    // A 1-pixel outline drawn on rect() would cover one pixel beyond the
    // cell on the right and at the bottom; keep it inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
