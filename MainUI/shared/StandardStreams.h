#pragma once

#include "MainUISharedGlobal.h"

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is
// closed (as a service manager or a job starter may leave them). Otherwise
// the next descriptor the program opens (the termination signals' pipe, a
// log) would take its place, and what the program writes to standard error
// would go there. For the start of main(), before anything opens a
// descriptor.
MAINUI_SHARED_EXPORT void openClosedStandardStreams();

// Qt's messages (its own warnings and the program's) and the C++ standard
// streams (std::cout, std::cerr, std::clog: the built-ins' usage and
// argument errors) go through the program's writer (KStandardStream.h), so
// that they too never hold the program after a stop. Qt's messages keep
// Qt's format. For the start of main(), before any thread is made.
MAINUI_SHARED_EXPORT void writeMessagesThroughTheWriter();
