/*
 * Ties one KBaseLink to two node items. The UILinkPath m_path draws the link, adjust clips its
 * ends to the node borders through borderPoint, and an optional bold label sits at the middle of
 * the drawn path. The nodes move the link by calling updatePosition, which adjusts the ends and
 * then places the label again. The link's condition is edited against the return values of the
 * start node's plugin, and saveProperties and loadProperties carry the bend points and the label
 * text through the link's properties.
 */
#include "UILinkWidget.h"

#include "ChartExtent.h"

#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "UIConditionEditDlg.h"

#include "KBaseNode.h"
#include "PluginConfig.h"

#include <QCoreApplication>
#include <QFont>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using ChartExtent::MaxCoordinate;
using ChartExtent::truncated;

// The centre of a node item, truncated, as the target of the other end.
QPoint nodeCentre(const UINodeWidget* item)
{
    const QRectF rect = item->nodeSceneRect();
    // Example: a node at (100,40) with a 318×80 scene rect has its centre at (259,80).
    return QPoint(truncated(item->pos().x() + rect.width() / 2), truncated(item->pos().y() + rect.height() / 2));
}

} // namespace

// m_scene is declared before m_path, so the path receives the scene already read from the view.
UILinkWidget::UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view)
    : m_view(view)
    , m_scene(view ? view->scene() : nullptr)
    , m_startItem(start)
    , m_endItem(end)
    , m_path(m_scene)
{
    if (m_startItem && m_endItem)
        m_path.setEndPoints(m_startItem->pos(), m_endItem->pos());
    updatePosition();
    // Registering with the nodes lets their updateLinks reach this link; the destructor undoes it.
    if (m_startItem)
        m_startItem->addLink(this);
    if (m_endItem)
        m_endItem->addLink(this);
}

// The label and the path's items are deleted with their owners here; the
// node items only forget the link.
UILinkWidget::~UILinkWidget()
{
    if (m_startItem)
        m_startItem->removeLink(this);
    if (m_endItem)
        m_endItem->removeLink(this);
}

void UILinkWidget::updatePosition()
{
    adjust(true);
    placeLabel();
}

void UILinkWidget::adjust(bool moveBendPoints)
{
    const int count = m_path.pointCount();
    // Both nodes and at least two points are needed; a link built without nodes is never adjusted.
    if (!m_startItem || !m_endItem || count < 2)
        return;
    // The start point aims at the bend point when there is one, otherwise at the end node's
    // centre, so the line leaves the node facing where it goes.
    QPoint target = count >= 3 ? QPoint(truncated(m_path.point(1).x()), truncated(m_path.point(1).y()))
                               : nodeCentre(m_endItem);
    QPointF border;
    // When the target lies inside the start node (nodes that overlap), the old start point stays.
    if (borderPoint(m_startItem->nodeSceneRect(), target.x(), target.y(), &border))
        m_path.setPoint(0, border, moveBendPoints);
    // The end point aims at the point before it; with three points this is the bend point again.
    // count is still right because setPoint on index 0 only replaces.
    target = count > 2 ? QPoint(truncated(m_path.point(count - 2).x()), truncated(m_path.point(count - 2).y()))
                       : nodeCentre(m_startItem);
    if (borderPoint(m_endItem->nodeSceneRect(), target.x(), target.y(), &border))
        m_path.setPoint(count - 1, border, moveBendPoints);
}

bool UILinkWidget::contains(const QPointF& p) const
{
    // A hit is either the drawn path under a 10×10 square around p or a point within 10 of p on
    // both axes.
    return m_path.itemIndexAt(p, 10) != -1 || m_path.pointIndexAt(p, 10) != -1;
}

qreal UILinkWidget::distance(const QPointF& p) const
{
    return contains(p) ? 1.0 + m_path.distanceTo(p) : 0.0;
}

void UILinkWidget::setEditing(bool on)
{
    m_path.setEditing(on);
}

void UILinkWidget::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Selected links turn dark green; others return to gray. The label follows because setColor
    // recolours it too.
    setColor(selected ? QColor(0, 128, 0) : QColor(Qt::gray));
    m_path.rebuild();
}

void UILinkWidget::setColor(const QColor& color)
{
    m_path.setColor(color);
    if (m_labelItem)
        m_labelItem->setDefaultTextColor(color);
}

void UILinkWidget::setLabel(const QString& text)
{
    // The label item is made once, on the first text, and reused afterwards.
    if (!m_labelItem) {
        m_labelItem = std::make_unique<QGraphicsTextItem>();
        QFont font = m_labelItem->font();
        font.setWeight(QFont::Bold);
        m_labelItem->setFont(font);
        // Above the links and nodes it names.
        m_labelItem->setZValue(60);
        if (m_scene)
            m_scene->addItem(m_labelItem.get());
    }
    m_label = text;
    m_labelItem->setPlainText(text);
    // Each new text is shown gray, whatever colour the link has.
    m_labelItem->setDefaultTextColor(Qt::gray);
    placeLabel();
    m_labelItem->update();
}

void UILinkWidget::placeLabel()
{
    if (!m_labelItem || m_path.pointCount() < 2)
        return;
    const QGraphicsPathItem* pathItem = m_path.pathItem();
    // pointAtPercent(0.5) takes half the path's length. For a straight path from (0,0) to (100,0)
    // with the item at (50,50), the middle is (100,50); a 40×20 label is then placed at (80,40).
    const QPointF middle = pathItem->mapToScene(pathItem->path().pointAtPercent(0.5));
    const QRectF box = m_labelItem->boundingRect();
    m_labelItem->setPos(middle.x() - box.width() / 2, middle.y() - box.height() / 2);
}

void UILinkWidget::deleteLabel()
{
    m_labelItem.reset();
}

QRect UILinkWidget::boundingBox() const
{
    // The box starts inverted and each point widens it. With no points and no label, it stays from
    // (MaxCoordinate, MaxCoordinate) to (-1,-1).
    int minX = MaxCoordinate;
    int minY = MaxCoordinate;
    int maxX = 0;
    int maxY = 0;
    auto include = [&](qreal x, qreal y) {
        minX = std::min(minX, truncated(x));
        minY = std::min(minY, truncated(y));
        maxX = std::max(maxX, truncated(x));
        maxY = std::max(maxY, truncated(y));
    };
    for (int i = 0; i < m_path.pointCount(); ++i)
        include(m_path.point(i).x(), m_path.point(i).y());
    if (m_labelItem) {
        const QPointF at = m_labelItem->pos();
        const QRectF box = m_labelItem->boundingRect();
        include(at.x(), at.y());
        include(at.x() + box.width(), at.y() + box.height());
    }
    // QRect's bottom-right corner is inclusive, hence the -1. Points (10,20) and (110,70) give a
    // rect 100 wide and 50 high.
    return QRect(QPoint(minX, minY), QPoint(maxX - 1, maxY - 1));
}

XPtr<ReturnValue> UILinkWidget::returnValues() const
{
    // A missing link, start node or plugin configuration each give a null answer.
    if (!m_link)
        return XPtr<ReturnValue>();
    const KBaseNode* start = m_link->getStartNode();
    if (!start)
        return XPtr<ReturnValue>();
    const XPtr<PluginConfig> config = start->getExecutorConfig();
    if (!config)
        return XPtr<ReturnValue>();
    return config->getReturnValues();
}

void UILinkWidget::setCondition(const QString& condition)
{
    if (!m_link)
        return;
    const std::string text = condition.toUtf8().toStdString();
    QString label = condition;
    // getName maps the condition to a return value's name; an empty name leaves the condition
    // itself as the label.
    if (const XPtr<ReturnValue> values = returnValues()) {
        const std::string name = values->getName(text);
        if (!name.empty())
            label = QString::fromUtf8(name);
    }
    m_link->setCondition(text);
    setLabel(label);
}

void UILinkWidget::applyCondition(const QString& condition, const QString& name)
{
    if (m_link)
        m_link->setCondition(condition.toUtf8().toStdString());
    setLabel(name);
}

UIConditionEditDlg* UILinkWidget::createConditionDialog()
{
    const XPtr<ReturnValue> values = returnValues();
    // A non-null return value implies m_link is set, so getCondition below is reached only with a
    // link.
    if (!values)
        return nullptr;
    return new UIConditionEditDlg(values, QString::fromUtf8(m_link->getCondition()), QString(),
                                  QCoreApplication::translate("UILinkWidget", "Edit Condition For The Link"), true,
                                  nullptr, nullptr, false, Qt::WindowFlags());
}

bool UILinkWidget::editCondition()
{
    const XPtr<ReturnValue> values = returnValues();
    // As in createConditionDialog, having values ensures m_link is set before getCondition.
    if (!values)
        return false;
    UIConditionEditDlg dialog(values, QString::fromUtf8(m_link->getCondition()), QString(),
                              QCoreApplication::translate("UILinkWidget", "Edit Condition For The Link"), false,
                              nullptr, nullptr, true, Qt::WindowFlags());
    // Closing the dialog any way other than accepting it leaves the condition and the label
    // unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    applyCondition(dialog.getCondition(), dialog.getConditionName());
    return true;
}

void UILinkWidget::saveProperties()
{
    if (!m_link)
        return;
    m_path.saveBendPoints(m_link);
    // The label text is stored in UTF-8 under "ConditionAlias".
    m_link->setProperty("ConditionAlias", m_label.toUtf8().toStdString());
}

void UILinkWidget::loadProperties()
{
    if (!m_link)
        return;
    m_path.loadBendPoints(m_link);
    // false keeps the restored bend point fixed while the ends move to the borders facing it.
    adjust(false);
    // Only the text kept for saving and label() is set here; a label item appears only through
    // setLabel.
    m_label = QString::fromUtf8(m_link->getProperty("ConditionAlias"));
}

bool UILinkWidget::borderPoint(const QRectF& rect, int tx, int ty, QPointF* point)
{
    // Single precision, as links have always been drawn.
    const float x = float(rect.x());
    const float y = float(rect.y());
    const float w = float(rect.width());
    const float h = float(rect.height());
    // Candidates for the border point: the line from the centre (cx, cy) toward the target, cut
    // with each of the four edges.
    const float cx = x + w / 2;
    const float cy = y + h / 2;
    const float targetX = float(tx);
    const float targetY = float(ty);
    const float boxLeft = std::min(cx, targetX);
    const float boxRight = std::max(cx, targetX);
    const float boxTop = std::min(cy, targetY);
    const float boxBottom = std::max(cy, targetY);

    struct Candidate
    {
        bool present;
        float px;
        float py;
    };
    // A target on the centre's row has no crossing with the top or bottom edge, and the division
    // by targetY - cy is avoided. The same holds for the left and right edges when the target
    // shares the centre's column.
    const bool vertical = targetY != cy;
    const bool horizontal = targetX != cx;
    // Top, bottom, left, right: each accepted one replaces the one before,
    // so at a corner the left or right edge wins.
    const Candidate candidates[] = {
        {vertical, vertical ? cx - (targetX - cx) * (h / 2) / (targetY - cy) : 0.0f, y},
        {vertical, vertical ? cx + (targetX - cx) * (h / 2) / (targetY - cy) : 0.0f, y + h},
        {horizontal, x, horizontal ? cy - (targetY - cy) * (w / 2) / (targetX - cx) : 0.0f},
        {horizontal, x + w, horizontal ? cy + (targetY - cy) * (w / 2) / (targetX - cx) : 0.0f},
    };
    bool found = false;
    for (const Candidate& c : candidates) {
        if (!c.present)
            continue;
        // A crossing counts only if it lies on the rect and between the centre and the target.
        // Example: rect (0,0,100,50) and target (250,75) give only the right edge at (100, 37.5);
        // the left edge's (0, 12.5) lies behind the centre.
        const bool inRect = x <= c.px && c.px <= x + w && y <= c.py && c.py <= y + h;
        const bool inBox = boxLeft <= c.px && c.px <= boxRight && boxTop <= c.py && c.py <= boxBottom;
        if (inRect && inBox) {
            *point = QPointF(c.px, c.py);
            found = true;
        }
    }
    // A target inside the rect reaches no edge within the box, and a target at the centre has no
    // candidates, so both answer false.
    return found;
}
