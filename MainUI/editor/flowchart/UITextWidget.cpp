/*
 * Draws a note on the chart and lets the user edit it in place. setEditMode hides the item and
 * lays a text editor, with a selector's handles, over the view at the item's spot, scaled to the
 * view's zoom. Leaving edit mode takes the editor's text and width back into the item. The text
 * lives in m_text: paint draws it, and setText also writes it into the attached note. saveToModel
 * and loadFromModel carry position, size and text between the item and the note's properties.
 */
#include "UITextWidget.h"

#include "UITextEditor.h"
#include "UITextSelector.h"

#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

// The width a note gets the first time it is edited.
constexpr double FirstTextWidth = 100.0;

QPen outlinePen(const QColor& color)
{
    return QPen(QBrush(color), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QPen selectedPen()
{
    return QPen(QBrush(QColor(0, 0, 255)), 1.0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin);
}

// A coordinate of a note as a file gives it: anything not on the canvas is 0.
int coordinateOf(const KBaseNote& note, const char* key)
{
    const int value = note.getIntProperty(key, 0);
    // Zero, negatives and values above MaxCoordinate are all dropped the same way, so a note whose
    // x is -5 loads at x 0.
    return value > 0 && value <= UITextWidget::MaxCoordinate ? value : 0;
}

} // namespace

UITextWidget::UITextWidget(QGraphicsView* view, bool editable)
    : m_view(view)
    , m_editable(editable)
{
    setFont(QGuiApplication::font());
    if (view && view->scene())
        view->scene()->addItem(this);
    // Movable, selectable and focusable, so the view can drag and pick notes. A z of 60 draws the
    // item above items with a lower z.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemIsFocusable);
    setZValue(60.0);
}

UITextWidget::~UITextWidget()
{
    // The editor is a widget of the view, not of this item, so it is deleted here. The QPointer is
    // null if the view deleted it first.
    delete m_editor.data();
    m_selector.reset();
    m_note = nullptr;
}

void UITextWidget::setText(const QString& text)
{
    m_text = text;
    if (m_note)
        m_note->setNote(text.toUtf8().toStdString());
    show();
    // The item's document gets the text as well, since that document is what boundingRect
    // measures; paint draws m_text itself.
    setPlainText(text);
    update();
}

void UITextWidget::setColor(const QColor& color)
{
    m_color = color;
    setDefaultTextColor(color);
    update();
}

void UITextWidget::setNote(const XPtr<KBaseNote>& note)
{
    m_note = note;
}

void UITextWidget::moveItemBy(double dx, double dy)
{
    moveBy(dx, dy);
    // The editor sits in view coordinates, so it follows the item only through this call.
    if (m_editor)
        m_editor->move(editorPosition());
    if (m_selector)
        m_selector->placeHandles();
}

int UITextWidget::hitDistance(const QPointF& p) const
{
    const int x = static_cast<int>(pos().x());
    const int y = static_cast<int>(pos().y());
    const QRectF bounds = boundingRect();
    const int w = static_cast<int>(bounds.width());
    const int h = static_cast<int>(bounds.height());
    if (p.x() < x || p.x() > x + w || p.y() < y || p.y() > y + h)
        return 0;
    // A point at (130, 70) over an item at (100, 50) gives 30 + 20 = 50. The item's own corner
    // gives 0, just as a miss does.
    return static_cast<int>(p.x() + p.y() - x - y);
}

void UITextWidget::setEditMode(bool editing)
{
    if (!m_editable || !m_view)
        return;

    if (!editing) {
        // Only an open editor holds anything to take back; a hidden one still
        // has the width of an older zoom and the text of an older edit.
        if (!isEditing())
            return;
        show();
        m_editor->hide();
        m_editor->setFocusPolicy(Qt::NoFocus);
        if (m_selector)
            m_selector->hideHandles();
        // The editor's width is in view pixels, and dividing by the zoom turns it into scene
        // units: 300 pixels at zoom 1.5 become a text width of 200.
        setTextWidth(m_editor->width() / viewScale());
        setText(m_editor->toPlainText());
        return;
    }

    // The item hides while the editor stands in its place, so the text is not drawn twice.
    hide();
    // A width below 1 means none has been set yet, as with QGraphicsTextItem's default of -1.
    if (textWidth() < 1.0)
        setTextWidth(FirstTextWidth);
    // The exact mapped size, so that leaving without a change gives back the
    // same width at any zoom.
    const QSize editorSize = m_view->transform().mapRect(sceneBoundingRect()).size().toSize();

    if (!m_editor)
        m_editor = new UITextEditor(this, m_view);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setLineWrapMode(QTextEdit::WidgetWidth);
    m_editor->setAlignment(Qt::AlignLeft);

    m_editor->setPlainText(m_text);
    QFont editorFont = font();
    // A font given in points is scaled directly. A pixel-sized font reports a point size of -1, so
    // its pixel size is scaled instead and kept at 1 or more: 12 pixels at zoom 0.5 give 6.
    if (editorFont.pointSizeF() > 0)
        editorFont.setPointSizeF(editorFont.pointSizeF() * viewScale());
    else
        editorFont.setPixelSize(qMax(1, qRound(editorFont.pixelSize() * viewScale())));
    m_editor->setFont(editorFont);
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, m_color);
    m_editor->setPalette(palette);
    m_editor->move(editorPosition());
    m_editor->resize(editorSize);
    m_editor->setFocusPolicy(Qt::ClickFocus);
    m_editor->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_editor->show();
    m_editor->raise();
    m_editor->setFocus();

    if (!m_selector) {
        // Made once, with the view as the handles' parent. It targets the editor, which has a
        // parent widget, so the handles resize the editor rather than the item.
        m_selector = std::make_unique<UITextSelector>(m_view, this);
        m_selector->setTarget(m_editor);
    }
    // Placed again on each entry, because the item may have moved or the zoom changed since the
    // last edit.
    m_selector->placeHandles();
    m_selector->showHandles();
    m_editor->setEnabled(true);
}

UITextEditor* UITextWidget::editor() const
{
    return m_editor;
}

bool UITextWidget::isEditing() const
{
    return m_editor && !m_editor->isHidden();
}

void UITextWidget::saveToModel()
{
    if (!m_note)
        return;
    const QRectF bounds = boundingRect();
    // The casts truncate toward zero, so a position of 10.7 is stored as 10.
    m_note->setProperty("x", static_cast<int>(pos().x()));
    m_note->setProperty("y", static_cast<int>(pos().y()));
    // Rounded up: a width cut short would wrap the widest line on loading.
    m_note->setProperty("w", static_cast<int>(std::ceil(bounds.width())));
    m_note->setProperty("h", static_cast<int>(bounds.height()));
    m_note->setNote(m_text.toUtf8().toStdString());
}

void UITextWidget::loadFromModel()
{
    if (!m_note)
        return;
    setPos(coordinateOf(*m_note, "x"), coordinateOf(*m_note, "y"));
    const int width = coordinateOf(*m_note, "w");
    // A width of 0, meaning missing or out of range, leaves the item's current width as it is.
    if (width > 0)
        setTextWidth(width);
    setText(QString::fromUtf8(m_note->getNote().c_str()));
}

void UITextWidget::paint(QPainter* painter, const QStyleOptionGraphicsItem* /*option*/, QWidget* /*widget*/)
{
    const QPen previousPen = painter->pen();
    painter->setFont(font());
    painter->setPen(isSelected() ? selectedPen() : outlinePen(m_color));

    // An editable note wraps from the left within its width; a link's label is centred.
    const int flags = m_editable ? int(Qt::AlignLeft | Qt::TextWordWrap) : int(Qt::AlignCenter);
    const QRectF bounds = boundingRect();
    QRectF textRect = bounds;
    const QRectF measured = painter->boundingRect(textRect, flags, m_text);
    // Text measured taller than the bounds gets a taller rectangle, so drawText is not handed a
    // box shorter than its lines.
    if (measured.height() > textRect.height())
        textRect.setHeight(measured.height());
    painter->drawText(textRect, flags, m_text);

    if (isSelected()) {
        painter->setPen(selectedPen());
        painter->drawRect(bounds);
    }
    painter->setPen(previousPen);
}

QPoint UITextWidget::editorPosition() const
{
    // The scene position is mapped to the viewport first and then to the view itself, because the
    // editor is a child of the view and the viewport sits inside the view's frame.
    const QPoint inViewport = m_view->mapFromScene(pos());
    return m_view->viewport()->mapTo(m_view, inViewport);
}

double UITextWidget::viewScale() const
{
    // m11 is the horizontal scale of the view's transform. With no view, the item counts as
    // unscaled.
    return m_view ? m_view->transform().m11() : 1.0;
}
