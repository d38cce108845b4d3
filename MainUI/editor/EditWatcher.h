#pragma once

#include "TolvaneEditorGlobal.h"

#include <QObject>

class QWidget;

// Tells when a value shown in a dialog may have changed: every widget in it
// whose user property has a change signal (a line edit's text, a button's
// checked state, a spin box's value, a combo box's text...) and every item
// view report through changed(). Lives as a child of the watched widget.
class TOLVANE_EDITOR_EXPORT EditWatcher : public QObject
{
    Q_OBJECT
public:
    explicit EditWatcher(QWidget* watched);

signals:
    void changed();

private:
    void watch(QWidget* widget);
};
