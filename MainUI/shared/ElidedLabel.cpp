/*
 * A QLabel that draws its own text, elided to the contents width, and shows the whole text as a
 * tool tip only while it is cut. shownText is the one place the cut is made. isElided, the tool
 * tip and paintEvent all rest on it, so each one follows the label's present width.
 */
#include "ElidedLabel.h"

#include "PlainText.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

ElidedLabel::ElidedLabel(QWidget* parent, Qt::WindowFlags flags)
    : ElidedLabel(QString(), parent, flags)
{
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
    setTextFormat(Qt::PlainText);
    // The layout decides the width; the text only its height.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
}

ElidedLabel::~ElidedLabel() = default;

QString ElidedLabel::shownText() const
{
    // Worked out again on each call from the current font and contents width; nothing is cached.
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool ElidedLabel::isElided() const
{
    return shownText() != text();
}

QSize ElidedLabel::sizeHint() const
{
    // The width hint is the minimum, so a layout is never asked for more room because the text is
    // long.
    return QSize(minimumSizeHint().width(), QLabel::sizeHint().height());
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // The minimum width is room for the ellipsis character plus the left and right margins, and
    // nothing more.
    const int ellipsis = fontMetrics().horizontalAdvance(QChar(0x2026));
    return QSize(ellipsis + margins.left() + margins.right(), QLabel::minimumSizeHint().height());
}

bool ElidedLabel::event(QEvent* event)
{
    // A tool tip of its own, set by the label's user, wins.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        // PlainText::literal keeps text that looks like markup from being rendered in the tip. The
        // rect keeps the tip tied to the label's area.
        if (isElided())
            QToolTip::showText(help->globalPos(), PlainText::literal(text()), this, rect());
        else
            QToolTip::hideText();
        // Handled in both branches, so QLabel never handles this tool tip event itself.
        return true;
    }
    return QLabel::event(event);
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    // Draws shownText, not text(), with the label's alignment and palette inside the frame.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}
