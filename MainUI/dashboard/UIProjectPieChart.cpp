/*
 * Gives the project pie chart its four slices (success, fail, inactive, running), each with a
 * label that shows its project count.
 */
#include "UIProjectPieChart.h"

UIProjectPieChart::UIProjectPieChart(QWidget* frame)
    : UIPieChart(frame,
                 {tr("Success"), tr("Fail"), tr("Inactive"), tr("Running")},
                 {tr("%1 Project Success"), tr("%1 Project Fail"), tr("%1 Project Inactive/Unknown"),
                  tr("%1 Project Running")})
{
}

UIProjectPieChart::~UIProjectPieChart() = default;
