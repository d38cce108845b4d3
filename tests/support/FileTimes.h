#pragma once

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace Tolvane::Testing {

// Moves the modification time of a file or folder by `seconds` (whole
// seconds), so that a change shows whatever the clock's grain.
inline bool shiftModificationTime(const QString& path, int seconds)
{
    const QDateTime when = QFileInfo(path).lastModified().addSecs(seconds);
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when.toSecsSinceEpoch();
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// Sets the modification time of `path` to one fixed instant, as a file
// system whose timestamps have a coarse step leaves it for rewrites made
// within one step.
inline bool pinModificationTime(const QString& path)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = 1700000000;
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace Tolvane::Testing
