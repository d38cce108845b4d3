#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Positions on a chart lie in 0 to MaxCoordinate: the extent the canvas and
// the items' bounding boxes assume.
namespace ChartExtent {

constexpr int MaxCoordinate = 655350;

// A coordinate as a whole number, as build files store it: truncated, NaN as
// 0, and held to int's range instead of overflowing.
inline int truncated(qreal value)
{
    if (!std::isfinite(value))
        return 0;
    const qreal t = std::trunc(value);
    if (t <= std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    if (t >= std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

} // namespace ChartExtent
