/*
 * A QTextEdit that keeps the note item it edits, for its users to ask back.
 */
#include "UITextEditor.h"

UITextEditor::UITextEditor(UITextWidget* textWidget, QWidget* parent)
    : QTextEdit(parent)
    , m_textWidget(textWidget)
{
}

UITextEditor::~UITextEditor() = default;
