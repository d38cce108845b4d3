#pragma once

#include "UIPieChart.h"

// The states of all projects: success, fail, inactive or unknown, running.
class TOLVANE_DASHBOARD_EXPORT UIProjectPieChart : public UIPieChart
{
    Q_OBJECT
public:
    explicit UIProjectPieChart(QWidget* frame);
    ~UIProjectPieChart() override;
};
