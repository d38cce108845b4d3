/*
 * Handles whose refresh repaints the note item instead of the editor widget they frame.
 */
#include "UITextSelector.h"

#include "UITextWidget.h"

UITextSelector::UITextSelector(QWidget* parent, UITextWidget* textWidget)
    : UISelector(parent)
    , m_textWidget(textWidget)
{
}

UITextSelector::~UITextSelector() = default;

void UITextSelector::refresh()
{
    if (m_textWidget)
        m_textWidget->update();
}
