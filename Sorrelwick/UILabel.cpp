/*
 * Wraps long text before QLabel shows it, and colours the label after the value of a bound field.
 */
#include "UILabel.h"

#include "UICommon.h"

#include <QPalette>

namespace {

constexpr int LineLength = 100;

// The text as shown: a line running past 100 characters breaks at its next
// blank or tab. Lines without one stay whole.
QString wrapped(const QString& text)
{
    // Texts under 100 characters are shown as written, and longer ones are scanned once, counting
    // the characters of each line.
    if (text.size() < LineLength)
        return text;
    QString lines = text;
    int count = 0;
    for (QChar& c : lines) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            count = 1;
        } else if (count <= LineLength) {
            ++count;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            c = QLatin1Char('\n');
            count = 0;
        } else {
            ++count;
        }
    }
    return lines;
}

} // namespace

UILabel::UILabel(QWidget* parent, const char* /*name*/, Qt::WindowFlags f)
    : QLabel(parent, f)
{
}

UILabel::~UILabel() = default;

void UILabel::setText(const QString& text)
{
    QLabel::setText(wrapped(text));
}

void UILabel::setControlObject(UICommon* control)
{
    m_control = control;
    onValueChanged();
}

void UILabel::onValueChanged()
{
    if (!m_control)
        return;
    const QColor colour = m_control->getValue().empty() ? QColor(128, 0, 0) : QColor(0, 0, 0);
    // A fresh QPalette starts from the application's palette, so any other palette change on this
    // label is dropped.
    QPalette palette;
    palette.setBrush(QPalette::Active, QPalette::WindowText, QBrush(colour));
    palette.setBrush(QPalette::Inactive, QPalette::WindowText, QBrush(colour));
    setPalette(palette);
}
