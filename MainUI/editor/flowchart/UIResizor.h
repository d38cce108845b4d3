#pragma once

#include "TolvaneEditorGlobal.h"

#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QWidget>

class UISelector;

// One 6 x 6 handle on the border of a widget; dragging it with the left
// button resizes that widget from its side or corner.
class TOLVANE_EDITOR_EXPORT UIResizor : public QWidget
{
    Q_OBJECT
public:
    // Where on the target's border the handle sits, clockwise from the
    // top-left corner.
    enum Position {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7,
    };

    static constexpr int Size = 6;

    // The handle lives on parent; the selector places it after each step.
    UIResizor(int position, QWidget* parent, UISelector* selector);
    ~UIResizor() override;

    void setTarget(QWidget* target);
    QWidget* target() const { return m_target; }
    int position() const { return m_position; }

    void setResizeEnabled(bool enabled);
    bool isResizeEnabled() const { return m_enabled; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    bool onLeftSide() const;
    bool onRightSide() const;
    bool onTopSide() const;
    bool onBottomSide() const;
    void resizeTarget(const QPointF& mouse);

    QPointer<QWidget> m_target;
    int m_position = TopLeft;
    QWidget* m_parent = nullptr;
    UISelector* m_selector = nullptr;
    bool m_enabled = true;
    QPointF m_lastMouse;
    QRect m_pressedRect;
    QRect m_currentRect;
};
