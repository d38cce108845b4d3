#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseLink.h"
#include "XPtr.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

class QGraphicsPathItem;
class QGraphicsScene;
class UIConditionEditDlg;
class UIFlowchartView;
class UINodeWidget;

// The points of a link and the scene items that draw them.
class TOLVANE_EDITOR_EXPORT UILinkPath
{
public:
    explicit UILinkPath(QGraphicsScene* scene);
    ~UILinkPath();

    int pointCount() const { return int(m_points.size()); }
    QPointF point(int i) const;
    bool setPoint(int i, const QPointF& p, bool moveBendPoints);
    void setEndPoints(const QPointF& a, const QPointF& b);
    bool setBendPoint(const QPointF& p);
    bool removeBendPoint(int i);
    void setCurrentHandle(int i);
    int currentHandle() const { return m_currentHandle; }
    int itemIndexAt(const QPointF& p, int size) const;
    int pointIndexAt(const QPointF& p, int tolerance) const;
    void rebuild();
    QGraphicsPathItem* pathItem() const { return m_pathItem; }

private:
    QGraphicsScene* m_scene = nullptr;
    QList<QPointF> m_points;
    int m_currentHandle = -1;
    QGraphicsPathItem* m_pathItem = nullptr;
};

// One link of a flow between two node items: its path, arrow head and label
// on the view's scene.
class TOLVANE_EDITOR_EXPORT UILinkWidget
{
public:
    // The node items and the view are borrowed.
    UILinkWidget(UINodeWidget* start, UINodeWidget* end, UIFlowchartView* view);
    ~UILinkWidget();

    UILinkWidget(const UILinkWidget&) = delete;
    UILinkWidget& operator=(const UILinkWidget&) = delete;

    void setLink(const XPtr<KBaseLink>& link) { m_link = link; }
    XPtr<KBaseLink> link() const { return m_link; }
    UILinkPath& path() { return m_path; }
    void updatePosition();
    bool contains(const QPointF& p) const;
    void setEditing(bool on);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setLabel(const QString& text);
    QString label() const { return m_label; }
    void deleteLabel();
    QRect boundingBox() const;
    void setCondition(const QString& condition);
    // Stores the condition in the link and shows its name as the label.
    void applyCondition(const QString& condition, const QString& name);
    // The link's condition dialog for a side pane (the caller owns it); null
    // when the start node offers no return values.
    UIConditionEditDlg* createConditionDialog();
    void editCondition();
    void saveProperties();
    void loadProperties();

private:
    UIFlowchartView* m_view = nullptr;
    UINodeWidget* m_startItem = nullptr;
    UINodeWidget* m_endItem = nullptr;
    UILinkPath m_path;
    XPtr<KBaseLink> m_link;
    QString m_label;
    bool m_selected = false;
};
