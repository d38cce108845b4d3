#pragma once

#include "MainUISharedGlobal.h"

#include <QSplitter>
#include <QSplitterHandle>

// A splitter with thin handles: 3 pixels painted, 2 more on each side that
// still catch the mouse. Style sheets select it by its "minisplitter" property.
class MAINUI_SHARED_EXPORT MiniSplitter : public QSplitter
{
    Q_OBJECT

public:
    explicit MiniSplitter(QWidget* parent = nullptr);
    ~MiniSplitter() override;

protected:
    QSplitterHandle* createHandle() override;
};

class MAINUI_SHARED_EXPORT MiniSplitterHandle : public QSplitterHandle
{
    Q_OBJECT

public:
    MiniSplitterHandle(Qt::Orientation orientation, QSplitter* parent);
    ~MiniSplitterHandle() override;

    static QColor colour();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
