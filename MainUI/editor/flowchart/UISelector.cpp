/*
 * Keeps eight resize handles around one target widget. The constructor makes them hidden on the
 * parent, setTarget points them at a widget and shows them, and placeHandles moves each one to its
 * point on the target's frame. The handles are held through QPointer, so every loop skips a handle
 * the parent has already deleted.
 */
#include "UISelector.h"

#include "UIResizor.h"

#include <QWidget>

UISelector::UISelector(QWidget* parent)
    : m_parent(parent)
{
    // Positions run from TopLeft to Left, one handle each. placeHandles indexes its point table by
    // the same values, so this range and the table's order must stay in step.
    for (int position = UIResizor::TopLeft; position <= UIResizor::Left; ++position) {
        auto* handle = new UIResizor(position, parent, this);
        handle->hide();
        m_handles.insert(position, handle);
    }
}

UISelector::~UISelector()
{
    // Handles still on their parent must not call back into a gone selector.
    for (const QPointer<UIResizor>& handle : std::as_const(m_handles))
        delete handle.data();
}

void UISelector::setTarget(QWidget* target)
{
    m_target = target;
    if (!target) {
        hideHandles();
        return;
    }
    // A target without a parent widget still gets handles that show, but they do not resize it.
    const bool resizable = target->parentWidget() != nullptr;
    for (const QPointer<UIResizor>& handle : std::as_const(m_handles)) {
        if (handle) {
            handle->setTarget(target);
            handle->setResizeEnabled(resizable);
        }
    }
    placeHandles();
    showHandles();
}

QWidget* UISelector::target() const
{
    return m_target;
}

UIResizor* UISelector::handle(int position) const
{
    return m_handles.value(position);
}

void UISelector::placeHandles()
{
    if (m_target) {
        const int x = m_target->x();
        const int y = m_target->y();
        const int w = m_target->width();
        const int h = m_target->height();
        // Each handle's top-left sits 2 pixels up and left of its point, going clockwise from the
        // top-left corner. For a target at (10, 20) sized 100×40, the right-middle handle goes to
        // (108, 38).
        const QPoint corners[] = {
            {x - 2, y - 2},         {x + w / 2 - 2, y - 2},     {x + w - 2, y - 2}, {x + w - 2, y + h / 2 - 2},
            {x + w - 2, y + h - 2}, {x + w / 2 - 2, y + h - 2}, {x - 2, y + h - 2}, {x - 2, y + h / 2 - 2},
        };
        for (int position = UIResizor::TopLeft; position <= UIResizor::Left; ++position) {
            if (UIResizor* handle = m_handles.value(position))
                handle->move(corners[position]);
        }
    }
    // This runs with or without a target, so an overriding refresh still repaints what it frames.
    refresh();
}

void UISelector::hideHandles()
{
    for (const QPointer<UIResizor>& handle : std::as_const(m_handles)) {
        if (handle)
            handle->hide();
    }
}

void UISelector::showHandles()
{
    for (const QPointer<UIResizor>& handle : std::as_const(m_handles)) {
        if (handle) {
            handle->show();
            // Raised so the handles sit above the target and its siblings on the parent.
            handle->raise();
        }
    }
}

void UISelector::refresh()
{
    if (m_target)
        m_target->update();
}
