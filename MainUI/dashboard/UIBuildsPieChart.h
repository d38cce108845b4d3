#pragma once

#include "UIPieChart.h"

// The statuses of the selected project's builds: success, fail, unknown,
// running.
class TOLVANE_DASHBOARD_EXPORT UIBuildsPieChart : public UIPieChart
{
    Q_OBJECT
public:
    explicit UIBuildsPieChart(QWidget* frame);
    ~UIBuildsPieChart() override;
};
