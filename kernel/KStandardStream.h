#pragma once

#include <QByteArrayView>

// The program's own writes to standard output and standard error. A write
// waits while a slow reader (a full pipe) takes its bytes, so that every
// line arrives whole and in order, and lines of several threads never
// interleave. Once stopWaitingForStandardStreams() was called (a termination
// signal came), no write waits any more: what cannot be written at once is
// dropped, so that a stop is acted on also while nobody reads the program's
// output. What a reader that went away would have read is dropped too.
//
// The descriptors' file-status flags (O_NONBLOCK) belong to the open file
// description, which a parent shell shares, so they stay as they are. No
// write waits where the stop cannot end it: a pipe or a terminal is written
// through a non-blocking description of the program's own on it, a socket
// with a non-blocking send, and a write that waits does so in poll(). A
// terminal that can not be opened again (another user's that is not the
// program's controlling terminal, or no /proc) is written as a pipe is.

void writeStandardOutput(QByteArrayView bytes);
void writeStandardError(QByteArrayView bytes);

// Ends every wait of the writes above, now and later. Async-signal-safe: for
// a signal handler.
void stopWaitingForStandardStreams() noexcept;
