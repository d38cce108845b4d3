#pragma once

#include <QByteArrayView>

// The program's own writes to standard output and standard error. A write
// waits while a slow reader (a full pipe, a slow terminal) takes its bytes,
// so that every line arrives whole and in order, and lines of several
// threads never interleave. Once stopWaitingForStandardStreams() was called
// (a termination signal came), no write waits any more: what cannot be
// written at once is dropped, so that a stop is acted on also while nobody
// reads the program's output. What a reader that went away would have read
// is dropped too. After a line cut by the stop, the next write that goes out
// on the same file begins with a line end of its own.
//
// The descriptors' file-status flags (O_NONBLOCK) belong to the open file
// description, which a parent shell shares, so they stay as they are. A
// pipe or FIFO is written through a non-blocking description of the
// program's own on it (the same pipe opened again), a socket with a
// non-blocking send; a write that waits does so in poll(), which the stop
// ends. A terminal, or any other character device, is never opened again (a
// pseudo-terminal's master or /dev/tty opened again is another terminal): it
// is written as a blocking writer writes it, the whole buffer in one call,
// which a terminal keeps together among other programs' writes. The stop
// ends such a write by a signal (SIGURG) to the writing thread, repeated
// until the thread has left the write.

void writeStandardOutput(QByteArrayView bytes);
void writeStandardError(QByteArrayView bytes);

// Ends every wait of the writes above, now and later. Async-signal-safe: for
// a signal handler. A background program on a terminal set to `stty tostop`
// is stopped by SIGTTOU at each write: from the stop on, SIGTTOU is ignored
// (when it had its default action), so that the stopped program can end.
void stopWaitingForStandardStreams() noexcept;

// Puts SIGTTOU back to its default action where the stop above ignored it,
// so that a program started after the stop is stopped by its terminal as
// usual. Async-signal-safe: for a child between fork() and exec().
void restoreTerminalStopForChild() noexcept;
