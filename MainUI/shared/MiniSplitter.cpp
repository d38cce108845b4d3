/*
 * MiniSplitter makes each handle a MiniSplitterHandle. That handle fills its contents with one
 * flat colour and keeps 2-pixel margins on the two sides that face the panes.
 */
#include "MiniSplitter.h"

#include <QPaintEvent>
#include <QPainter>

MiniSplitter::MiniSplitter(QWidget* parent)
    : QSplitter(parent)
{
    setHandleWidth(3);
    setChildrenCollapsible(true);
    setProperty("minisplitter", true);
}

MiniSplitter::~MiniSplitter() = default;

QSplitterHandle* MiniSplitter::createHandle()
{
    return new MiniSplitterHandle(orientation(), this);
}

MiniSplitterHandle::MiniSplitterHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent)
{
    // Only the contents are painted; the margins around them still take the
    // mouse, so the thin handle is easy to catch.
    setMask(QRegion(contentsRect()));
    setAttribute(Qt::WA_MouseNoMask, true);
}

MiniSplitterHandle::~MiniSplitterHandle() = default;

QColor MiniSplitterHandle::colour()
{
    return QColor(221, 219, 214);
}

void MiniSplitterHandle::resizeEvent(QResizeEvent* event)
{
    // A horizontal splitter's handle is a vertical bar, so its margins go left and right.
    if (orientation() == Qt::Horizontal)
        setContentsMargins(2, 0, 2, 0);
    else
        setContentsMargins(0, 2, 0, 2);
    // The mask is remade at each size, because the one set in the constructor fits only the first
    // size.
    setMask(QRegion(contentsRect()));
    QWidget::resizeEvent(event);
}

void MiniSplitterHandle::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), colour());
}
