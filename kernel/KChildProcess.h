#pragma once

// For a process this program starts, in the child between fork and exec
// (only async-signal-safe calls): SIGTERM, SIGINT and SIGHUP back at their
// default actions and unblocked, so that the program it runs is stopped by
// them as any program is, and a signal that comes before the exec ends the
// child instead of running this program's handler in it. SIGTTOU too is
// back at its default action where a stop of this program ignored it.
void resetStopSignalsForExec() noexcept;
