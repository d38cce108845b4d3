#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseNote.h"
#include "XPtr.h"

#include <QColor>
#include <QGraphicsTextItem>

class QGraphicsView;

// The text item of a note; a link's label is one made not editable.
class TOLVANE_EDITOR_EXPORT UITextWidget : public QGraphicsTextItem
{
    Q_OBJECT
public:
    UITextWidget(QGraphicsView* view, bool editable);
    ~UITextWidget() override;

    QString text() const { return m_text; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    void setNote(const XPtr<KBaseNote>& note) { m_note = note; }
    XPtr<KBaseNote> note() const { return m_note; }
    virtual void moveItemBy(double dx, double dy);
    int hitDistance(const QPointF& p) const;
    void setEditMode(bool on);
    void saveToModel();
    void loadFromModel();

private:
    QGraphicsView* m_view = nullptr;
    bool m_editable = true;
    QString m_text;
    XPtr<KBaseNote> m_note;
};
