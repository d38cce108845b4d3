#pragma once

#include "TolvaneEditorGlobal.h"

#include "UILinkPath.h"

#include "KBaseLink.h"
#include "ReturnValue.h"
#include "XPtr.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>

class QColor;
class QGraphicsScene;
class QGraphicsTextItem;
class UIConditionEditDlg;
class UIFlowchartView;
class UINodeWidget;

// One link of a flow between two node items: its path, arrow head and label
// on the view's scene. It deletes its own scene items, so the view deletes a
// link before the node items it joins and before the scene is cleared.
class TOLVANE_EDITOR_EXPORT UILinkWidget
{
public:
    // The node items and the view are borrowed; the link draws on the view's
    // scene and registers with both node items.
    UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view);
    ~UILinkWidget();

    UILinkWidget(const UILinkWidget&) = delete;
    UILinkWidget& operator=(const UILinkWidget&) = delete;

    void setLink(const XPtr<KBaseLink>& link) { m_link = link; }
    XPtr<KBaseLink> link() const { return m_link; }
    UINodeWidget* startItem() const { return m_startItem; }
    UINodeWidget* endItem() const { return m_endItem; }
    UILinkPath& path() { return m_path; }
    const UILinkPath& path() const { return m_path; }

    // Follows the nodes: new end points, then the label.
    void updatePosition();
    void adjust(bool moveBendPoints);

    bool contains(const QPointF& p) const;
    // For the view's hit test: 0 when p is not near the link, else 1 + the
    // distance from p to the drawn path (a link right under p answers 1).
    qreal distance(const QPointF& p) const;

    void setEditing(bool on);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setColor(const QColor& color);

    void setLabel(const QString& text);
    QString label() const { return m_label; }
    QGraphicsTextItem* labelItem() const { return m_labelItem.get(); }
    void placeLabel();
    void deleteLabel();

    // The integer box of the points and the label, for the chart's extent.
    QRect boundingBox() const;

    // The return values of the start node's plugin; null when there are none.
    XPtr<ReturnValue> returnValues() const;
    // Stores the condition and labels the link with its return value's name
    // (the condition itself when no return value has it).
    void setCondition(const QString& condition);
    // Stores the condition in the link and shows its name as the label.
    void applyCondition(const QString& condition, const QString& name);
    // The link's condition dialog for a side pane (the caller owns it); null
    // when the start node offers no return values.
    UIConditionEditDlg* createConditionDialog();
    // Runs the condition dialog modally with its buttons; OK applies the
    // choice and answers true, Cancel changes nothing and answers false.
    bool editCondition();

    // Bend points and label into the link's properties, and back.
    void saveProperties();
    void loadProperties();

    // Where the segment from the centre of rect towards (tx, ty) leaves rect;
    // false when the target lies inside it.
    static bool borderPoint(const QRectF& rect, int tx, int ty, QPointF* point);

private:
    UIFlowchartView* m_view = nullptr;
    QGraphicsScene* m_scene = nullptr;
    UINodeWidget* m_startItem = nullptr;
    UINodeWidget* m_endItem = nullptr;
    UILinkPath m_path;
    QString m_label;
    std::unique_ptr<QGraphicsTextItem> m_labelItem;
    XPtr<KBaseLink> m_link;
    bool m_selected = false;
};
