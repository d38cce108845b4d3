/*
 * Resizes a widget by dragging one of eight small handles on its border. A left press records the
 * mouse point and the target's geometry. Each move turns the mouse delta into a new size, and into
 * a new position for left and top handles, then has the selector move the handles. Sizes are
 * raised to the target's minimum, never below 20, and a step past its maximum is dropped. Moves
 * are ignored when the pointer comes within 12 pixels of the parent's opposite edge.
 */
#include "UIResizor.h"

#include "UISelector.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Below this a resized widget would lose its handles in one another.
constexpr int SmallestSide = 20;
// A side handle stops acting this close to the far edge of the parent.
constexpr int EdgeMargin = 2 * UIResizor::Size;

int minimumWidthOf(const QWidget* target)
{
    return std::max(target->minimumWidth(), SmallestSide);
}

int minimumHeightOf(const QWidget* target)
{
    return std::max(target->minimumHeight(), SmallestSide);
}

// Too small a size is raised to the minimum with the far edge kept where it
// was; a size beyond the target's maximum changes nothing.
void setGeometryClamped(QWidget* target, int x, int y, int w, int h)
{
    const int minWidth = minimumWidthOf(target);
    const int minHeight = minimumHeightOf(target);
    // The maximum is checked against the already raised size, so raising to the minimum can never
    // push past the maximum.
    if (std::max(w, minWidth) > target->maximumWidth() || std::max(h, minHeight) > target->maximumHeight())
        return;
    if (w < minWidth) {
        // x differs only when a left handle moved it; shifting it back keeps the right edge fixed.
        // Example: x 100, w 30, dragged 15 right gives x 115, w 15, which becomes x 110, w 20,
        // right edge still 130.
        if (x != target->x())
            x -= minWidth - w;
        w = minWidth;
    }
    if (h < minHeight) {
        if (y != target->y())
            y -= minHeight - h;
        h = minHeight;
    }
    target->setGeometry(x, y, w, h);
}

void resizeClamped(QWidget* target, int w, int h)
{
    target->resize(std::max(w, minimumWidthOf(target)), std::max(h, minimumHeightOf(target)));
}

Qt::CursorShape cursorFor(int position)
{
    static const Qt::CursorShape shapes[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                             Qt::SizeHorCursor};
    // Opposite handles differ by 4 in position and share a cursor: TopLeft and BottomRight get
    // FDiag, Top and Bottom get Ver.
    return shapes[position % 4];
}

} // namespace

UIResizor::UIResizor(int position, QWidget* parent, UISelector* selector)
    : QWidget(parent)
    , m_position(position)
    , m_parent(parent)
    , m_selector(selector)
{
    setFixedSize(Size, Size);
    // Also sets the cursor that matches the handle's position.
    setResizeEnabled(true);
}

UIResizor::~UIResizor() = default;

void UIResizor::setTarget(QWidget* target)
{
    m_target = target;
}

void UIResizor::setResizeEnabled(bool enabled)
{
    m_enabled = enabled;
    setCursor(enabled ? cursorFor(m_position) : Qt::ArrowCursor);
}

void UIResizor::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::blue, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, Size - 1, Size - 1);
}

void UIResizor::mousePressEvent(QMouseEvent* event)
{
    // Without a target or when disabled, no press is recorded, so later moves have nothing to
    // measure from.
    if (event->button() != Qt::LeftButton || !m_enabled || !m_target) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_lastMouse = event->position();
    m_pressedRect = m_target->geometry();
    m_currentRect = m_pressedRect;
    event->accept();
}

void UIResizor::mouseMoveEvent(QMouseEvent* event)
{
    // The parent is needed because resizeTarget maps the mouse into it.
    if (!(event->buttons() & Qt::LeftButton) || !m_enabled || !m_target || !m_target->parentWidget()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    resizeTarget(event->position());
    event->accept();
}

bool UIResizor::onLeftSide() const
{
    return m_position == TopLeft || m_position == BottomLeft || m_position == Left;
}

bool UIResizor::onRightSide() const
{
    return m_position == TopRight || m_position == Right || m_position == BottomRight;
}

bool UIResizor::onTopSide() const
{
    return m_position == TopLeft || m_position == Top || m_position == TopRight;
}

bool UIResizor::onBottomSide() const
{
    return m_position == BottomRight || m_position == Bottom || m_position == BottomLeft;
}

void UIResizor::resizeTarget(const QPointF& mouse)
{
    // Positive when the mouse went left or up.
    const int dx = static_cast<int>(m_lastMouse.x() - mouse.x());
    const int dy = static_cast<int>(m_lastMouse.y() - mouse.y());
    // Deltas are taken step by step from the previous move, not from the press.
    m_lastMouse = mouse;

    QWidget* area = m_target->parentWidget();
    // The event point is in handle coordinates; it goes through global coordinates into the
    // target's parent.
    const QPoint inArea = area->mapFromGlobal(mapToGlobal(mouse.toPoint()));
    const int areaWidth = area->width();
    const int areaHeight = area->height();
    if ((onLeftSide() && inArea.x() > areaWidth - EdgeMargin) || (onRightSide() && inArea.x() < EdgeMargin)
        || (onTopSide() && inArea.y() > areaHeight - EdgeMargin) || (onBottomSide() && inArea.y() < EdgeMargin))
        return;

    m_currentRect = m_target->geometry();
    int x = m_currentRect.x();
    int y = m_currentRect.y();
    int w = m_currentRect.width();
    int h = m_currentRect.height();
    // A left or top handle grows the size and moves the origin by the same amount: dx 5 gives w+5
    // and x-5.
    if (onLeftSide()) {
        w += dx;
        x -= dx;
    } else if (onRightSide()) {
        w -= dx;
    }
    if (onTopSide()) {
        h += dy;
        y -= dy;
    } else if (onBottomSide()) {
        h -= dy;
    }

    // placeHandles below moves this handle, so its position is saved first and the change is taken
    // off m_lastMouse.
    const QPoint before = pos();
    // These handles keep the top-left corner fixed, so a resize is enough.
    if (m_position == BottomRight || m_position == Right || m_position == Bottom)
        resizeClamped(m_target, w, h);
    else
        setGeometryClamped(m_target, x, y, w, h);
    m_currentRect = m_target->geometry();

    if (m_selector)
        m_selector->placeHandles();
    // Keep measuring from the same screen point although the handle moved.
    m_lastMouse -= QPointF(pos() - before);
}
