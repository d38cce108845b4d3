#pragma once

#include <QTabWidget>

// A tab widget without a visible tab bar: its owner switches the pages with
// setCurrentIndex. Each instance is named "UITabWidget<n>", n counting the
// instances of the process from 0.
class UITabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit UITabWidget(QWidget* parent = nullptr);
    ~UITabWidget() override;

    // The number the next instance will get.
    static int nextSerialNumber() { return serialnumber; }

private:
    static int serialnumber;
};
