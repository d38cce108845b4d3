#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <initializer_list>

namespace Tolvane::Testing {

// Counts the paint events of the widgets it watches, together.
//
//     PaintCounter paints{view->viewport()};
//     ... what must not paint ...
//     QCOMPARE(paints.count, 0);
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(std::initializer_list<QWidget*> widgets)
    {
        for (QWidget* widget : widgets)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace Tolvane::Testing
