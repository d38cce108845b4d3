#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

class QFile;

// Opening a file at a path that a user or a build file named. Such a path
// may name a FIFO, a device or a folder: opening a FIFO can wait for ever
// for its other end, and reading a device may never end. These open a
// regular file only, and never wait on the way: the open itself does not
// block, and what was opened is checked before anything is read or written,
// so a FIFO put in the file's place meanwhile is refused all the same.

enum class KFileOpen {
    Opened,
    Missing,    // nothing at the path, and the mode makes no file
    NotRegular, // a FIFO, a device, a folder, a socket
    Failed,     // the system's reason (permissions, a full disk, ...)
};

// The reason given for a path that names no regular file.
QString notRegularFileReason();

// Opens `file` (its fileName()) in `mode` as QFile::open() does, for a
// regular file only. Anything else is not opened and `reason` (when given)
// says why: "it is not a regular file", or the system's reason. A mode that
// writes makes a missing file, as QFile::open() does; its folder must exist.
// The file is opened through the descriptor that was checked, so its
// fileName() is empty from then on: set the name again before another open.
KFileOpen openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason = nullptr);

// The same for a descriptor: `flags` as for open(2) (O_CLOEXEC and O_NOCTTY
// are added; O_TRUNC takes effect only on a regular file). Answers the
// descriptor, or -1 with `outcome` and `reason` (when given) saying why.
int openRegularDescriptor(const QString& path, int flags, KFileOpen* outcome = nullptr, QString* reason = nullptr);

// The whole content of the regular file at `path`, read up to the size it
// had when it was opened: a file that grows while it is read is not followed
// for ever. Anything but Opened leaves `bytes` empty, with the reason.
KFileOpen readRegularFile(const QString& path, QByteArray& bytes, QString* reason = nullptr);

// Writes every byte through `handle` (the descriptor of an unbuffered file),
// retrying what the system took only in part. False with the system's
// reason for the write that took nothing: a short write is "No space left on
// device" or whatever the system said, never an unknown error.
bool writeWhole(int handle, QByteArrayView bytes, QString* reason = nullptr);

// As writeWhole(), at `position` (pwrite) or, when it is negative, at the
// descriptor's offset; false with errno set. `written` (when given) gets the
// count of bytes that did reach the file.
bool writeWholeAt(int handle, QByteArrayView bytes, qint64 position, qint64* written = nullptr);

// Whether the user may write the file at `path`: true when it is missing or
// writable for this process's effective user. A file is replaced by a
// rename, which asks only the folder's permission, so a writer that replaces
// asks this first and leaves a read-only file as it is. False with the
// system's reason ("Permission denied", ...).
bool userMayWrite(const QString& path, QString* reason = nullptr);
