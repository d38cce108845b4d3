#include "UITextWidget.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <cstdlib>

UITextWidget::UITextWidget(QGraphicsView* view, bool editable)
    : m_view(view)
    , m_editable(editable)
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    setZValue(60.0);
    if (m_view && m_view->scene())
        m_view->scene()->addItem(this);
}

UITextWidget::~UITextWidget() = default;

void UITextWidget::setText(const QString& text)
{
    m_text = text;
    if (m_note)
        m_note->setNote(text.toStdString());
    show();
    setPlainText(text);
}

void UITextWidget::setColor(const QColor& color)
{
    setDefaultTextColor(color);
}

void UITextWidget::moveItemBy(double dx, double dy)
{
    moveBy(dx, dy);
}

int UITextWidget::hitDistance(const QPointF& p) const
{
    const int x = int(pos().x());
    const int y = int(pos().y());
    const int w = int(boundingRect().width());
    const int h = int(boundingRect().height());
    if (x <= p.x() && p.x() <= x + w && y <= p.y() && p.y() <= y + h)
        return int(p.x() + p.y() - x - y);
    return 0;
}

void UITextWidget::setEditMode(bool /*on*/)
{
}

void UITextWidget::saveToModel()
{
    if (!m_note)
        return;
    m_note->setProperty("x", int(pos().x()));
    m_note->setProperty("y", int(pos().y()));
    m_note->setProperty("w", int(boundingRect().width()));
    m_note->setProperty("h", int(boundingRect().height()));
    m_note->setNote(m_text.toStdString());
}

void UITextWidget::loadFromModel()
{
    if (!m_note)
        return;
    setPos(qMax(0, std::atoi(m_note->getProperty("x").c_str())), qMax(0, std::atoi(m_note->getProperty("y").c_str())));
    setText(QString::fromStdString(m_note->getNote()));
}
