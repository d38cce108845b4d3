#pragma once

#include "TolvaneEditorGlobal.h"

#include <QHash>
#include <QPointer>

class QWidget;
class UIResizor;

// The eight resize handles around one widget. The handles are child widgets
// of the parent given; they go with it or with the selector, whichever ends
// first.
class TOLVANE_EDITOR_EXPORT UISelector
{
public:
    explicit UISelector(QWidget* parent);
    virtual ~UISelector();

    UISelector(const UISelector&) = delete;
    UISelector& operator=(const UISelector&) = delete;

    // Null hides the handles; a target with a parent widget can be resized.
    void setTarget(QWidget* target);
    QWidget* target() const;
    // Null once the parent widget has deleted it.
    UIResizor* handle(int position) const;

    void placeHandles();
    void hideHandles();
    void showHandles();

    // Repaints what the handles frame.
    virtual void refresh();

private:
    QHash<int, QPointer<UIResizor>> m_handles;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_target;
};
