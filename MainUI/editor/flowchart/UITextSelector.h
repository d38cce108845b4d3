#pragma once

#include "TolvaneEditorGlobal.h"

#include "UISelector.h"

class UITextWidget;

// The handles around a note's editor; the note itself is what they repaint.
class TOLVANE_EDITOR_EXPORT UITextSelector : public UISelector
{
public:
    // The note owns the selector.
    UITextSelector(QWidget* parent, UITextWidget* textWidget);
    ~UITextSelector() override;

    void refresh() override;

private:
    UITextWidget* m_textWidget = nullptr;
};
