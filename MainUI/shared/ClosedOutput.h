#pragma once

#include "MainUISharedGlobal.h"

// A reader of standard output that goes away (as in `Tolvane -r -q f | head -1`)
// must not end the program in the middle of a build: once this is called, a
// write to a closed pipe fails (EPIPE) and the writer drops it, instead of
// SIGPIPE ending the process. The signal is caught rather than ignored: an
// ignored signal stays ignored in every program started from here, a caught
// one is back at its default there.
MAINUI_SHARED_EXPORT void surviveClosedOutput();
