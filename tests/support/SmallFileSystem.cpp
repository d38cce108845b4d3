/*
 * Mounts a tmpfs of the given size on a fresh temporary folder, recording why when that fails, and
 * unmounts it on destruction. leaveFree() removes any earlier filler file, then writes a new one
 * until the free space statvfs reports is down to the bytes asked for. makeRoom() removes the
 * filler again.
 */
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Tolvane::Testing {

namespace {
const QString FillerName = QStringLiteral(".filler");
}

SmallFileSystem::SmallFileSystem(qint64 size)
    : m_folder(QDir::tempPath() + QLatin1String("/tolvane-small-fs-XXXXXX"))
{
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("cannot make a folder to mount on: %1").arg(m_folder.errorString());
        return;
    }
    // tmpfs takes its size limit from the mount options, given here in bytes.
    const QByteArray options = "size=" + QByteArray::number(size);
    if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        m_error = QStringLiteral("mounting a small tmpfs is refused here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (!m_mounted)
        return;
    const QByteArray folder = QFile::encodeName(m_folder.path());
    // A file a failed test left open keeps the mount busy: detach it then.
    if (::umount(folder.constData()) != 0)
        ::umount2(folder.constData(), MNT_DETACH);
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &status) != 0)
        return -1;
    // Blocks free to an unprivileged user times the fragment size; -1 above means statvfs failed.
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

bool SmallFileSystem::leaveFree(qint64 bytes)
{
    makeRoom();
    // Measured after the old filler is gone: with 65536 free and 4096 asked, 61440 bytes are
    // written.
    const qint64 fill = freeBytes() - bytes;
    if (fill <= 0)
        return freeBytes() >= 0;
    const int fd = ::open(QFile::encodeName(filePath(FillerName)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return false;
    // Written, not reserved: a tmpfs counts only the pages that hold data.
    const QByteArray block(4096, 'f');
    qint64 left = fill;
    bool written = true;
    while (left > 0 && written) {
        const ssize_t count = ::write(fd, block.constData(), size_t(qMin<qint64>(left, block.size())));
        written = count > 0;
        // A failed or zero write ends the loop; the final check still tells whether enough was
        // filled.
        left -= count > 0 ? count : 0;
    }
    ::close(fd);
    return freeBytes() <= bytes;
}

void SmallFileSystem::makeRoom()
{
    QFile::remove(filePath(FillerName));
}

} // namespace Tolvane::Testing
