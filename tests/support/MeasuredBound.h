#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace Tolvane::Testing {

// How long a test may wait for work whose length follows the machine and
// the build (a step, a build, a file load, a child program's start): the same
// work timed in the same test, times a generous factor, plus a margin for a
// machine that is busy with other work meanwhile. Only a hang goes past it.
//
//     QElapsedTimer clock;
//     clock.start();
//     ... the work, unhindered ...
//     const int limitMs = measuredBoundMs(clock.elapsed());
inline int measuredBoundMs(qint64 measuredMs, int factor = 4, int marginMs = 20000)
{
    return int(std::clamp<qint64>(measuredMs * factor + marginMs, 0, std::numeric_limits<int>::max()));
}

} // namespace Tolvane::Testing
