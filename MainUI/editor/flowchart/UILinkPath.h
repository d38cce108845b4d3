#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseLink.h"
#include "XPtr.h"

#include <QColor>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsRectItem;
class QGraphicsScene;

// The points of one link and the scene items that draw them: the path (a
// straight line, or a quadratic curve through the bend point), the two strokes
// of the arrow head, and a square handle per point while the link is edited.
// Point 0 lies on the start node's border, the last point on the end node's.
// The path owns its scene items and deletes them itself, so it must go before
// its scene is cleared.
class TOLVANE_EDITOR_EXPORT UILinkPath
{
public:
    // The scene is borrowed.
    explicit UILinkPath(QGraphicsScene* scene);
    ~UILinkPath();

    UILinkPath(const UILinkPath&) = delete;
    UILinkPath& operator=(const UILinkPath&) = delete;

    QPen pen() const;

    int pointCount() const { return m_points.size(); }
    // (0, 0) without points; the last point for an index out of range.
    QPointF point(int i) const;
    // Replaces point i or appends p when i is not below the count; an end
    // point moved with moveBendPoints drags the bend points by their share.
    bool setPoint(int i, const QPointF& p, bool moveBendPoints);
    void setEndPoints(const QPointF& a, const QPointF& b);
    // Makes p point 1: it replaces the bend point, or becomes the first one.
    bool setBendPoint(const QPointF& p);
    // False for an end point or an index out of range.
    bool removeBendPoint(int i);

    void setEditing(bool on);
    bool isEditing() const { return m_editing; }
    void setCurrentHandle(int i);
    int currentHandle() const { return m_currentHandle; }
    void updateHandle(int i);

    // The path segment under the square of side size centred on p: 0 when the
    // drawn path passes through it (a link is one segment, with or without
    // its bend point), -1 when not. Other items there do not count.
    int itemIndexAt(const QPointF& p, int size) const;
    // The first point within tolerance of p in x and in y; -1 when none.
    int pointIndexAt(const QPointF& p, int tolerance) const;
    // The distance from p to the drawn path.
    qreal distanceTo(const QPointF& p) const;

    void setColor(const QColor& color);
    // Redraws the path and the arrow head from the points.
    void rebuild();

    // Writes the bend points into the link's "MidPoint", "x,y;" each with
    // six decimals and a point, whatever the locale.
    void saveBendPoints(const XPtr<KBaseLink>& link) const;
    // Reads "MidPoint"; the last valid entry becomes the bend point.
    void loadBendPoints(const XPtr<KBaseLink>& link);

    // The "MidPoint" text of bend points, and the bend points of such a text:
    // malformed entries, and values that are not finite or lie outside 0 to
    // 655,350 (the extent of a chart), are skipped.
    static QString bendPointsText(const QList<QPointF>& bendPoints);
    static QList<QPointF> parseBendPoints(const QString& text);

    QGraphicsPathItem* pathItem() const { return m_pathItem.get(); }
    QList<QGraphicsLineItem*> arrowLines() const;
    QList<QGraphicsRectItem*> handles() const;
    QPointF arrowLeft() const { return m_arrowLeft; }
    QPointF arrowRight() const { return m_arrowRight; }

private:
    void recreateHandles();
    void deleteHandles();

    QGraphicsScene* m_scene = nullptr;
    QList<QPointF> m_points;
    bool m_arrowCreated = false;
    std::vector<std::unique_ptr<QGraphicsLineItem>> m_arrowLines;
    std::vector<std::unique_ptr<QGraphicsRectItem>> m_handles;
    bool m_editing = false;
    QPointF m_arrowLeft;
    QPointF m_arrowRight;
    QPointF m_tip;
    QColor m_color = Qt::gray;
    int m_penWidth = 1;
    int m_currentHandle = -1;
    std::unique_ptr<QGraphicsPathItem> m_pathItem;
};
