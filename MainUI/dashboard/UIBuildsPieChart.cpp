/*
 * Sets the builds chart's four slices in the order success, fail, unknown, running, each with a
 * name and a count text whose %1 takes the number of builds.
 */
#include "UIBuildsPieChart.h"

UIBuildsPieChart::UIBuildsPieChart(QWidget* frame)
    : UIPieChart(frame,
                 {tr("Success"), tr("Fail"), tr("Unknown"), tr("Running")},
                 {tr("%1 Builds Success"), tr("%1 Builds Fail"), tr("%1 Builds Unknow"), tr("%1 Builds Running")})
{
}

UIBuildsPieChart::~UIBuildsPieChart() = default;
