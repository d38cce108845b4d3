#include "IniFileLock.h"

#include "RunControl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

// A writer holds the lock for the few milliseconds of one write; look again
// soon rather than in QLockFile's own growing steps.
constexpr int RetryMs = 10;
// Past QLockFile's stale time (30 s), so that a lock nobody holds any more
// is always taken over before the wait ends.
constexpr int MaximumWaitMs = 40 * 1000;

// Beside the file that a write replaces, by one name whatever path leads to
// it (a symbolic link, or a folder reached through one).
QString lockFileName(const QString& iniFile)
{
    const QFileInfo info(iniFile);
    if (info.exists())
        return info.canonicalFilePath() + QStringLiteral(".lock");
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName()
        + QStringLiteral(".lock");
}

} // namespace

IniFileLock::IniFileLock(const QString& iniFile) : m_lock(lockFileName(iniFile))
{
}

bool IniFileLock::lock()
{
    m_error.clear();
    // A new file may be written into a new folder: the lock file goes first.
    const QString folder = QFileInfo(m_lock.fileName()).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_error = QStringLiteral("can not make the folder %1").arg(folder);
        return false;
    }
    const QDeadlineTimer deadline(MaximumWaitMs);
    while (!m_lock.tryLock(0)) {
        switch (m_lock.error()) {
        case QLockFile::LockFailedError:
            break;
        case QLockFile::PermissionError:
            m_error = QStringLiteral("cannot make the lock file %1: %2").arg(m_lock.fileName(), qt_error_string(EACCES));
            return false;
        default:
            // Qt answers this when the lock file cannot be made or written in full.
            m_error = QStringLiteral("cannot make the lock file %1; the disk may be full").arg(m_lock.fileName());
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("another writer has held the lock file %1 for %2 s")
                          .arg(m_lock.fileName())
                          .arg(MaximumWaitMs / 1000);
            return false;
        }
        if (!Hollyfet::sleepUnlessStopped(RetryMs)) {
            m_error = QStringLiteral("the run was stopped while waiting for another writer");
            return false;
        }
    }
    return true;
}
