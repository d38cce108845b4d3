#pragma once

// What the runner tells the built-ins about the run as a whole.

#include "HollyfetGlobal.h"

class QString;

namespace Hollyfet {

// The run was stopped (registered as the built-ins' stop hook, which the
// runner calls through BuildInFuncFactory::stopBuildins()). A built-in that is waiting ("Check Dir or File" waiting
// for a path to appear) gives up at once, and none waits again until the next
// run starts: BuildInFuncFactory::cleanupBuildins(), which the runner calls at
// every start, clears the request. Safe to call from any thread.
HOLLYFET_EXPORT void requestRunStop();
HOLLYFET_EXPORT bool isRunStopRequested();

// How long a waiting built-in sleeps between two looks at the file system
// (3000 ms unless set; tests shorten it). Values below 1 ms count as 1 ms.
HOLLYFET_EXPORT void setPathPollInterval(int milliseconds);
HOLLYFET_EXPORT int pathPollInterval();

// Waits, with the caller's thread still answering events, until the path
// exists: true then, false when the run was stopped first.
bool waitForPath(const QString& path);

// Sleeps as a waiting built-in does: the caller's thread still answers its
// events, and a stop ends the sleep at once. False, without sleeping, once
// the run was stopped.
bool sleepUnlessStopped(int milliseconds);

// Back to the state of a new run: no stop requested.
void clearRunStop();

} // namespace Hollyfet
