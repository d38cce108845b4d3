#pragma once

#include "TolvaneEditorGlobal.h"

#include "ChartExtent.h"

#include "KBaseNote.h"
#include "XPtr.h"

#include <QColor>
#include <QGraphicsTextItem>
#include <QPointer>

#include <memory>

class QGraphicsView;
class UITextEditor;
class UITextSelector;

// The chart item of a note, edited in place through an editor laid over the
// view; made not editable it is the label of a link.
class TOLVANE_EDITOR_EXPORT UITextWidget : public QGraphicsTextItem
{
    Q_OBJECT
public:
    // Positions from a file beyond this are not taken (the canvas's range).
    static constexpr int MaxCoordinate = ChartExtent::MaxCoordinate;

    // The item joins the view's scene, which owns it from then on.
    UITextWidget(QGraphicsView* view, bool editable);
    ~UITextWidget() override;

    bool isEditable() const { return m_editable; }

    QString text() const { return m_text; }
    // Also writes the attached note's text.
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    XPtr<KBaseNote> note() const { return m_note; }
    void setNote(const XPtr<KBaseNote>& note);

    // Moves the item, and its editor and handles while they exist.
    virtual void moveItemBy(double dx, double dy);
    // 0 when the scene point p is outside the item; otherwise how far p lies
    // right of and below the item's corner, so the view can pick the note
    // whose corner is nearest.
    int hitDistance(const QPointF& p) const;

    // Shows the editor and its handles in the item's place, or takes the
    // edited text back; items that are not editable ignore it.
    void setEditMode(bool editing);
    bool isEditing() const;
    // Null before the first edit and once the view has gone.
    UITextEditor* editor() const;
    UITextSelector* selector() const { return m_selector.get(); }

    // Writes position, size and text into the attached note.
    void saveToModel();
    // Takes position, width and text from the attached note.
    void loadFromModel();

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPoint editorPosition() const;
    double viewScale() const;

    QPointer<QGraphicsView> m_view;
    bool m_editable = true;
    QColor m_color = Qt::black;
    QString m_text;
    XPtr<KBaseNote> m_note;
    // Both are widgets on the view; the view deletes them when it goes first.
    QPointer<UITextEditor> m_editor;
    std::unique_ptr<UITextSelector> m_selector;
};
