/*
 * Fills a FileStamp from one stat of the path; an empty path or a failed stat leaves the default
 * stamp: absent, with zero times.
 */
#include "FileStamp.h"

#include <QFile>

#include <sys/stat.h>

FileStamp FileStamp::of(const QString& path)
{
    FileStamp stamp;
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return stamp;
    stamp.m_exists = true;
    stamp.m_regular = S_ISREG(status.st_mode);
    stamp.m_modifiedSecs = status.st_mtim.tv_sec;
    // Whole seconds plus truncated nanoseconds: 12 s and 345678901 ns give 12345 ms.
    stamp.m_modifiedMSecs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    return stamp;
}
