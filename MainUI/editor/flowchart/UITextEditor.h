#pragma once

#include "TolvaneEditorGlobal.h"

#include <QTextEdit>

class UITextWidget;

// The editor laid over the view while a note's text is edited in place.
class TOLVANE_EDITOR_EXPORT UITextEditor : public QTextEdit
{
    Q_OBJECT
public:
    // The note owns the editor while both live.
    UITextEditor(UITextWidget* textWidget, QWidget* parent);
    ~UITextEditor() override;

    UITextWidget* textWidget() const { return m_textWidget; }

private:
    UITextWidget* m_textWidget = nullptr;
};
