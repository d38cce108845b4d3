#include "UILinkWidget.h"

#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "UIConditionEditDlg.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainterPath>

UILinkPath::UILinkPath(QGraphicsScene* scene)
    : m_scene(scene)
    , m_pathItem(new QGraphicsPathItem)
{
    m_pathItem->setZValue(-2.0);
    if (m_scene)
        m_scene->addItem(m_pathItem);
}

UILinkPath::~UILinkPath()
{
    delete m_pathItem;
}

QPointF UILinkPath::point(int i) const
{
    if (m_points.isEmpty())
        return QPointF();
    return i < 0 || i >= m_points.size() ? m_points.last() : m_points.at(i);
}

bool UILinkPath::setPoint(int i, const QPointF& p, bool /*moveBendPoints*/)
{
    if (i >= m_points.size())
        m_points.append(p);
    else
        m_points[i] = p;
    rebuild();
    return true;
}

void UILinkPath::setEndPoints(const QPointF& a, const QPointF& b)
{
    if (m_points.size() > 2) {
        setPoint(0, a, true);
        setPoint(int(m_points.size()) - 1, b, true);
    } else {
        setPoint(0, a, true);
        setPoint(1, b, true);
    }
}

bool UILinkPath::setBendPoint(const QPointF& p)
{
    if (m_points.size() >= 3)
        m_points[1] = p;
    else
        m_points.insert(1, p);
    rebuild();
    return true;
}

bool UILinkPath::removeBendPoint(int i)
{
    if (i < 1 || i >= m_points.size() - 1)
        return false;
    m_points.removeAt(i);
    m_currentHandle = -1;
    rebuild();
    return true;
}

void UILinkPath::setCurrentHandle(int i)
{
    m_currentHandle = i;
}

int UILinkPath::itemIndexAt(const QPointF& p, int size) const
{
    if (!m_scene)
        return -1;
    const QRectF square(p.x() - size / 2.0, p.y() - size / 2.0, size, size);
    return int(m_scene->items(square, Qt::IntersectsItemShape).indexOf(m_pathItem));
}

int UILinkPath::pointIndexAt(const QPointF& p, int tolerance) const
{
    for (int i = 0; i < m_points.size(); ++i) {
        if (qAbs(m_points.at(i).x() - p.x()) <= tolerance && qAbs(m_points.at(i).y() - p.y()) <= tolerance)
            return i;
    }
    return -1;
}

void UILinkPath::rebuild()
{
    if (m_points.size() < 2)
        return;
    m_pathItem->setPos(m_points.first());
    QPainterPath path(QPointF(0, 0));
    if (m_points.size() >= 3)
        path.quadTo(m_points.at(1) - m_points.first(), m_points.at(2) - m_points.first());
    else
        path.lineTo(m_points.at(1) - m_points.first());
    m_pathItem->setPath(path);
}

UILinkWidget::UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view)
    : m_view(view)
    , m_startItem(start)
    , m_endItem(end)
    , m_path(view ? view->scene() : nullptr)
{
    updatePosition();
    if (m_startItem)
        m_startItem->addLink(this);
    if (m_endItem)
        m_endItem->addLink(this);
}

UILinkWidget::~UILinkWidget()
{
    if (m_startItem)
        m_startItem->removeLink(this);
    if (m_endItem)
        m_endItem->removeLink(this);
}

void UILinkWidget::updatePosition()
{
    if (m_startItem && m_endItem)
        m_path.setEndPoints(m_startItem->nodeSceneRect().center(), m_endItem->nodeSceneRect().center());
}

bool UILinkWidget::contains(const QPointF& p) const
{
    return m_path.itemIndexAt(p, 10) != -1 || m_path.pointIndexAt(p, 10) != -1;
}

void UILinkWidget::setEditing(bool /*on*/)
{
}

void UILinkWidget::setSelected(bool selected)
{
    m_selected = selected;
}

void UILinkWidget::setLabel(const QString& text)
{
    m_label = text;
}

void UILinkWidget::deleteLabel()
{
}

QRect UILinkWidget::boundingBox() const
{
    int minX = 655350, minY = 655350, maxX = 0, maxY = 0;
    for (int i = 0; i < m_path.pointCount(); ++i) {
        const QPointF p = m_path.point(i);
        minX = qMin(minX, int(p.x()));
        minY = qMin(minY, int(p.y()));
        maxX = qMax(maxX, int(p.x()));
        maxY = qMax(maxY, int(p.y()));
    }
    return QRect(QPoint(minX, minY), QPoint(maxX - 1, maxY - 1));
}

void UILinkWidget::setCondition(const QString& condition)
{
    if (!m_link)
        return;
    m_link->setCondition(condition.toStdString());
    setLabel(condition);
}

void UILinkWidget::applyCondition(const QString& condition, const QString& name)
{
    if (m_link)
        m_link->setCondition(condition.toStdString());
    setLabel(name);
}

UIConditionEditDlg* UILinkWidget::createConditionDialog()
{
    return nullptr;
}

void UILinkWidget::editCondition()
{
}

void UILinkWidget::saveProperties()
{
    if (!m_link)
        return;
    QString text;
    for (int i = 1; i < m_path.pointCount() - 1; ++i)
        text += QStringLiteral("%1,%2;").arg(m_path.point(i).x(), 0, 'f', 6).arg(m_path.point(i).y(), 0, 'f', 6);
    m_link->setProperty("MidPoint", text.toStdString());
    m_link->setProperty("ConditionAlias", m_label.toStdString());
}

void UILinkWidget::loadProperties()
{
    if (!m_link)
        return;
    const QStringList parts = QString::fromStdString(m_link->getProperty("MidPoint")).split(';', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QStringList fields = part.split(',', Qt::SkipEmptyParts);
        if (fields.size() >= 2)
            m_path.setBendPoint(QPointF(fields.at(0).toFloat(), fields.at(1).toFloat()));
    }
    m_label = QString::fromStdString(m_link->getProperty("ConditionAlias"));
}
