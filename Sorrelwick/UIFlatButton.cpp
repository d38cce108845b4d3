/*
 * Makes a label act as a flat push button: a mouse release, or a release of Return or Enter, emits
 * clicked. While it has the focus the text is bold and the widget holds the keyboard.
 */
#include "UIFlatButton.h"

#include <QKeyEvent>

namespace {
bool isEnterKey(const QKeyEvent* event)
{
    // Return is the main keyboard's key and Enter the keypad's, and both count.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
} // namespace

UIFlatButton::UIFlatButton(QWidget* parent, const char* /*name*/, Qt::WindowFlags f)
    : QLabel(parent, f)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    setScaledContents(true);
    setAlignment(Qt::AlignHCenter);
    setFocusPolicy(Qt::StrongFocus);
}

UIFlatButton::~UIFlatButton() = default;

void UIFlatButton::setText(const QString& text)
{
    QLabel::setText(text);
}

void UIFlatButton::mousePressEvent(QMouseEvent* event)
{
    setFrameShape(QFrame::Panel);
    QLabel::mousePressEvent(event);
}

void UIFlatButton::mouseReleaseEvent(QMouseEvent* event)
{
    setFrameShape(QFrame::Panel);
    emit clicked();
    QLabel::mouseReleaseEvent(event);
}

// Keys other than Return and Enter are swallowed: the button holds the
// keyboard while it has the focus.
void UIFlatButton::keyPressEvent(QKeyEvent* event)
{
    if (isEnterKey(event))
        setFrameShape(QFrame::Panel);
}

void UIFlatButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!isEnterKey(event))
        return;
    // A key click leaves a Box frame, which the next mouse press or release turns back into a
    // Panel.
    setFrameShape(QFrame::Box);
    emit clicked();
}

void UIFlatButton::focusInEvent(QFocusEvent* event)
{
    setFontWeight(QFont::Bold);
    // Paired with releaseKeyboard in focusOutEvent: until then every key event of the application
    // comes here.
    grabKeyboard();
    QLabel::focusInEvent(event);
}

void UIFlatButton::focusOutEvent(QFocusEvent* event)
{
    setFontWeight(QFont::Normal);
    releaseKeyboard();
    QLabel::focusOutEvent(event);
}

void UIFlatButton::setFontWeight(QFont::Weight weight)
{
    // Only the weight of a copy of the current font changes, so the family and size stay.
    QFont changed = font();
    changed.setWeight(weight);
    setFont(changed);
}
