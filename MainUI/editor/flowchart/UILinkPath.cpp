/*
 * Keeps the ordered points of one link (start point, bend points, end point) and turns them into
 * scene items: a path item placed at the first point with its path stored relative to it, two
 * arrow-head strokes built from the last segment, and square handles while the link is edited.
 * Every change to the points goes through setPoint, setBendPoint or removeBendPoint, and each of
 * them ends in rebuild, which redraws the path and the arrow from m_points. Handles follow through
 * updateHandle or recreateHandles. The bend points are also stored as "MidPoint" text:
 * bendPointsText and fixedText write it, and parseBendPoints and numberFromText read it back by
 * C-locale rules that do not depend on the process locale.
 */
#include "UILinkPath.h"

#include "ChartExtent.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QLineF>
#include <QPainterPath>
#include <QPolygonF>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

using ChartExtent::MaxCoordinate;
using ChartExtent::truncated;

// "%f" of the C locale, whatever locale the process runs in.
QString fixedText(double value)
{
    // 400 chars hold any finite double in fixed notation with six decimals: the largest needs 309
    // integer digits plus a sign, a point and six decimals. For example, 12.5 is written as
    // "12.500000".
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    // to_chars reports an error only when the buffer is too small; the fallback still gives a
    // well-formed entry.
    if (result.ec != std::errc())
        return QStringLiteral("0.000000");
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// A number as C's atof reads one in the C locale (leading blanks, a sign,
// the longest number that follows; 0 when none does), without the locale.
// A number too large for a double answers infinity.
double numberFromText(const QByteArray& text)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // These are the characters isspace accepts in the C locale: space and \t, \n, \v, \f, \r.
    while (begin != end && (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')))
        ++begin;
    // from_chars accepts no leading '+', so it is stepped over here. In "+-5" the '+' is kept, so
    // from_chars fails and the answer is 0, as atof gives, not -5.
    if (begin != end && *begin == '+' && (begin + 1 == end || begin[1] != '-'))
        ++begin;
    double value = 0.0;
    // Reading stops at the first character that cannot continue the number, so "12.5px" reads as
    // 12.5 and "px" fails and gives 0.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // isChartCoordinate then rejects the infinity, so such an entry is dropped.
    if (result.ec == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (result.ec != std::errc())
        return 0.0;
    return value;
}

bool isChartCoordinate(double value)
{
    // Both 0 and MaxCoordinate are accepted. NaN and the infinities fail isfinite.
    return std::isfinite(value) && value >= 0.0 && value <= MaxCoordinate;
}

// Projects p onto the line through a and b and clamps the parameter t to the segment. For example,
// with a (0,0), b (10,0) and p (15,3), t = 15/10 = 1.5 is clamped to 1, and the answer is the
// distance to (10,0), about 5.83.
qreal distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const qreal lengthSquared = QPointF::dotProduct(ab, ab);
    // Coincident ends make a zero-length segment; the distance to a avoids dividing by zero.
    if (lengthSquared <= 0.0)
        return QLineF(p, a).length();
    const qreal t = std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0);
    return QLineF(p, a + t * ab).length();
}

} // namespace

UILinkPath::UILinkPath(QGraphicsScene* scene)
    : m_scene(scene)
    , m_pathItem(std::make_unique<QGraphicsPathItem>())
{
    m_pathItem->setFlag(QGraphicsItem::ItemIsMovable);
    // At z -2 the curve lies under the arrow strokes (z 0) and the handles. Without a scene the
    // item is built but never shown.
    m_pathItem->setZValue(-2.0);
    m_pathItem->setPen(pen());
    if (m_scene)
        m_scene->addItem(m_pathItem.get());
}

// The unique pointers delete the handles, the arrow lines and the path item,
// each leaving the scene as it goes.
UILinkPath::~UILinkPath() = default;

QPen UILinkPath::pen() const
{
    return QPen(QBrush(m_color), m_penWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPointF UILinkPath::point(int i) const
{
    if (m_points.isEmpty())
        return QPointF(0, 0);
    if (i < 0 || i >= m_points.size())
        return m_points.last();
    return m_points.at(i);
}

bool UILinkPath::setPoint(int i, const QPointF& p, bool moveBendPoints)
{
    // Three cases. An index outside the list appends p and returns at once, unless p became point
    // 0. An interior index only replaces that bend point. An end index replaces the end and may
    // drag the bend points.
    if (i < 0 || i >= m_points.size()) {
        m_points.append(p);
        i = m_points.size() - 1;
        // A point appended to an empty list falls through as end point 0. With no bend points,
        // nothing else moves.
        if (i != 0) {
            updateHandle(i);
            rebuild();
            return true;
        }
    }
    const QPointF old = m_points.at(i);
    m_points[i] = p;
    const int last = m_points.size() - 1;
    // A moved bend point takes only its own handle with it; its neighbours stay.
    if (i != 0 && i != last) {
        updateHandle(i);
        rebuild();
        return true;
    }
    // Example: the end moves from old (100,0) to (200,0), the fixed end is (0,0) and the bend
    // point is (50,20). fx = |(50-100)/(0-100)| = 0.5. fy is 1 because both ends share y. The bend
    // point goes to (100,20).
    if (moveBendPoints && m_points.size() > 2) {
        // Each bend point follows by its share of the way between the fixed
        // end and the moved one.
        const QPointF fixed = i != 0 ? m_points.first() : m_points.last();
        for (int k = 1; k < last; ++k) {
            QPointF& bend = m_points[k];
            // When both ends share an x (or y), the share cannot be computed and 1 is used, so
            // bend points move the full distance on that axis.
            qreal fx = old.x() != fixed.x() ? std::abs((bend.x() - old.x()) / (fixed.x() - old.x())) : 1.0;
            qreal fy = old.y() != fixed.y() ? std::abs((bend.y() - old.y()) / (fixed.y() - old.y())) : 1.0;
            // The cap at 1 makes a bend point lying beyond the moved end move exactly as far as
            // the end does.
            fx = std::min(fx, 1.0);
            fy = std::min(fy, 1.0);
            bend = QPointF(bend.x() + fx * (p.x() - old.x()), bend.y() + fy * (p.y() - old.y()));
        }
    }
    updateHandle(i);
    rebuild();
    return true;
}

void UILinkPath::setEndPoints(const QPointF& a, const QPointF& b)
{
    // With bend points, the two calls drag them twice, once for each end. With fewer than two
    // points, the calls append the missing ends in order.
    if (m_points.size() > 2) {
        setPoint(0, a, true);
        setPoint(m_points.size() - 1, b, true);
    } else {
        setPoint(0, a, true);
        setPoint(1, b, true);
    }
}

bool UILinkPath::setBendPoint(const QPointF& p)
{
    // The point count decides where p goes: 0 points puts p at index 0, 1 point puts it at index
    // 1, 2 points puts it between the ends, and 3 or more replaces point 1.
    if (m_points.size() >= 3)
        m_points[1] = p;
    else
        m_points.insert(std::min<qsizetype>(1, m_points.size()), p);
    // The point count may have changed, so the handles are rebuilt to one per point.
    if (m_editing)
        recreateHandles();
    rebuild();
    return true;
}

bool UILinkPath::removeBendPoint(int i)
{
    // Only interior indexes qualify, so a link always keeps both ends.
    if (i < 1 || i >= m_points.size() - 1)
        return false;
    m_points.removeAt(i);
    // Indexes after i shift down, so no handle stays current.
    m_currentHandle = -1;
    if (m_editing)
        recreateHandles();
    rebuild();
    return true;
}

void UILinkPath::setEditing(bool on)
{
    // Turning editing on always rebuilds the handles, even when already editing.
    if (on) {
        m_pathItem->setPen(pen());
        recreateHandles();
        m_editing = true;
        return;
    }
    // Turning it off does work only when handles exist; a link that was never edited is left
    // untouched.
    if (!m_handles.empty()) {
        m_pathItem->setPen(pen());
        deleteHandles();
        m_currentHandle = -1;
    }
    m_editing = false;
}

void UILinkPath::setCurrentHandle(int i)
{
    for (int k = 0; k < int(m_handles.size()); ++k) {
        // Any i outside the handles, such as -1, leaves every handle blue.
        const QColor color = k == i ? QColor(Qt::red) : QColor(Qt::blue);
        m_handles[k]->setBrush(QBrush(color));
        m_handles[k]->setPen(QPen(color));
    }
    m_currentHandle = i;
}

void UILinkPath::updateHandle(int i)
{
    // Outside editing, every handle goes and none stays current.
    if (!m_editing) {
        deleteHandles();
        m_currentHandle = -1;
        return;
    }
    // Handles are rebuilt whenever their count differs from the point count minus one.
    if (int(m_handles.size()) != m_points.size() - 1)
        recreateHandles();
    if (m_handles.empty())
        return;
    int index = i;
    // An appended point (i equal to the count), a single point or an index outside the handles
    // uses the last handle.
    if (i == m_points.size() || m_points.size() == 1 || i < 0 || i >= int(m_handles.size()))
        index = int(m_handles.size()) - 1;
    const QPointF at = point(std::min(i, int(m_points.size()) - 1));
    m_handles[index]->setRect(at.x() - 5, at.y() - 5, 10, 10);
    m_handles[index]->setZValue(4.0);
}

int UILinkPath::itemIndexAt(const QPointF& p, int size) const
{
    // Only the low 16 bits of size give the side; a size of 10 tests a 10×10 square.
    const qreal side = size & 0xFFFF;
    QPainterPath square;
    square.addRect(QRectF(p.x() - side / 2, p.y() - side / 2, side, side));
    // The square is given in scene coordinates and is mapped into the item because the path is
    // stored relative to the first point.
    return m_pathItem->collidesWithPath(m_pathItem->mapFromScene(square), Qt::IntersectsItemShape) ? 0 : -1;
}

int UILinkPath::pointIndexAt(const QPointF& p, int tolerance) const
{
    for (int i = 0; i < m_points.size(); ++i) {
        const QPointF& point = m_points.at(i);
        // This is a box test on each axis. The first match in point order wins, so where points
        // overlap the start point is found before bend points and the end.
        if (std::abs(point.x() - p.x()) <= tolerance && std::abs(point.y() - p.y()) <= tolerance)
            return i;
    }
    return -1;
}

qreal UILinkPath::distanceTo(const QPointF& p) const
{
    // toSubpathPolygons flattens the curve into short line segments, so the answer is the distance
    // to that polyline in scene coordinates.
    const QPainterPath drawn = m_pathItem->mapToScene(m_pathItem->path());
    qreal best = std::numeric_limits<qreal>::max();
    for (const QPolygonF& polygon : drawn.toSubpathPolygons()) {
        if (polygon.size() == 1)
            best = std::min(best, QLineF(p, polygon.first()).length());
        for (int k = 1; k < polygon.size(); ++k)
            best = std::min(best, distanceToSegment(p, polygon.at(k - 1), polygon.at(k)));
    }
    // An empty path gives no segments; the distance to the first point stands in, or 0 without
    // points.
    if (best == std::numeric_limits<qreal>::max())
        return m_points.isEmpty() ? 0.0 : QLineF(p, m_points.first()).length();
    return best;
}

void UILinkPath::setColor(const QColor& color)
{
    m_pathItem->setPen(QPen(color));
}

void UILinkPath::rebuild()
{
    // The two arrow strokes are made once, on the first rebuild, and are only moved after that.
    if (!m_arrowCreated) {
        m_arrowLines.clear();
        for (int k = 0; k < 2; ++k) {
            auto line = std::make_unique<QGraphicsLineItem>();
            if (m_scene)
                m_scene->addItem(line.get());
            line->setZValue(0.0);
            line->setPen(pen());
            line->setVisible(true);
            m_arrowLines.push_back(std::move(line));
        }
        m_arrowCreated = true;
    }
    if (m_points.size() >= 2) {
        m_tip = m_points.last();
        const QPointF previous = m_points.at(m_points.size() - 2);
        // Example: tip (100,50) and previous point (0,50) give an angle of 0. The strokes run 8
        // units back at ±0.4 rad: the left end is about (93.1, 47.4) and the right end about
        // (93.1, 53.6) before truncated.
        const int tipX = truncated(m_tip.x());
        const int tipY = truncated(m_tip.y());
        const double dx = double(tipX) - truncated(previous.x());
        const double dy = double(tipY) - truncated(previous.y());
        const double angle = std::atan2(dy, dx);
        m_arrowLeft = QPointF(truncated(tipX - std::cos(angle + 0.4) * 8 + 0.5),
                              truncated(tipY - std::sin(angle + 0.4) * 8 + 0.5));
        m_arrowRight = QPointF(truncated(tipX - std::cos(angle - 0.4) * 8 + 0.5),
                               truncated(tipY - std::sin(angle - 0.4) * 8 + 0.5));
        m_arrowLines[0]->setLine(QLineF(m_tip, m_arrowLeft));
        m_arrowLines[1]->setLine(QLineF(m_tip, m_arrowRight));
    }
    // Moving the item moves the whole path, so the path's own coordinates start at (0,0).
    if (!m_points.isEmpty())
        m_pathItem->setPos(m_points.first());
    if (m_points.size() >= 3) {
        const QPointF origin = m_points.first();
        QPainterPath path(m_points.first() - origin);
        // Each quadTo takes point k as its control point and point k+1 as its end. With three
        // points this gives one curve from start to end, pulled toward the bend point.
        for (int k = 1; k + 1 < m_points.size(); k += 2)
            path.quadTo(m_points.at(k) - origin, m_points.at(k + 1) - origin);
        m_pathItem->setPath(path);
    } else if (m_points.size() == 2) {
        QPainterPath path(QPointF(0, 0));
        path.lineTo(m_points.at(1) - m_points.first());
        m_pathItem->setPath(path);
    }
}

void UILinkPath::saveBendPoints(const XPtr<KBaseLink>& link) const
{
    if (!link)
        return;
    // The interior points are the bend points; a link with only two points writes an empty text.
    link->setProperty("MidPoint", bendPointsText(m_points.mid(1, std::max<qsizetype>(0, m_points.size() - 2)))
                                      .toLatin1()
                                      .toStdString());
}

void UILinkPath::loadBendPoints(const XPtr<KBaseLink>& link)
{
    if (!link)
        return;
    const QList<QPointF> bendPoints = parseBendPoints(QString::fromLatin1(link->getProperty("MidPoint")));
    for (const QPointF& p : bendPoints)
        setBendPoint(p);
}

QString UILinkPath::bendPointsText(const QList<QPointF>& bendPoints)
{
    QString text;
    for (const QPointF& p : bendPoints)
        text += fixedText(p.x()) + QLatin1Char(',') + fixedText(p.y()) + QLatin1Char(';');
    return text;
}

// Example: "10.5,20;abc;5,-1;abc,3" gives (10.5,20) and (0,3). "abc" has one field, -1 is not a
// chart coordinate, and "abc" reads as 0 as atof would read it.
QList<QPointF> UILinkPath::parseBendPoints(const QString& text)
{
    QList<QPointF> points;
    const QStringList entries = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : entries) {
        // Fields after the second are ignored.
        const QStringList fields = entry.split(QLatin1Char(','), Qt::SkipEmptyParts);
        if (fields.size() < 2)
            continue;
        const double x = numberFromText(fields.at(0).toLatin1());
        const double y = numberFromText(fields.at(1).toLatin1());
        if (!isChartCoordinate(x) || !isChartCoordinate(y))
            continue;
        // Single precision, as the file format has always been read.
        points.append(QPointF(static_cast<float>(x), static_cast<float>(y)));
    }
    return points;
}

QList<QGraphicsLineItem*> UILinkPath::arrowLines() const
{
    // The pointers are not owned; they stay valid while this path lives.
    QList<QGraphicsLineItem*> lines;
    for (const auto& line : m_arrowLines)
        lines.append(line.get());
    return lines;
}

QList<QGraphicsRectItem*> UILinkPath::handles() const
{
    // The pointers are not owned; they go stale at the next recreateHandles or deleteHandles.
    QList<QGraphicsRectItem*> handles;
    for (const auto& handle : m_handles)
        handles.append(handle.get());
    return handles;
}

void UILinkPath::recreateHandles()
{
    deleteHandles();
    // One handle per point, 10×10 and centred on it; the current handle is red, the others blue.
    for (int i = 0; i < m_points.size(); ++i) {
        const QPointF& p = m_points.at(i);
        auto handle = std::make_unique<QGraphicsRectItem>(p.x() - 5, p.y() - 5, 10, 10);
        if (m_scene)
            m_scene->addItem(handle.get());
        handle->setVisible(true);
        const QColor color = i == m_currentHandle ? QColor(Qt::red) : QColor(Qt::blue);
        handle->setBrush(QBrush(color));
        handle->setPen(QPen(color));
        m_handles.push_back(std::move(handle));
    }
    rebuild();
}

void UILinkPath::deleteHandles()
{
    // Deleting each QGraphicsItem also removes it from its scene.
    m_handles.clear();
}
