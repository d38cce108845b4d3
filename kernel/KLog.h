#pragma once

// Trace logging. Level 0 is progress, 1 a problem. Lines go to standard error
// (standard output belongs to the programs' own results), each whole line
// written at once so that threads never interleave within a line.
// TOLVANE_LOG_LEVEL sets the lowest level written (default 0: everything).
enum KLogLevel : unsigned { KLogProgress = 0, KLogProblem = 1 };

void KLog(unsigned level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
