/*
 * Opens paths only when they are regular files. It opens a descriptor with POSIX calls, checks the
 * opened object with fstat, and only then hands the descriptor to QFile. openFlagsFor and
 * completedMode turn a Qt open mode into the same system flags QFile itself would use. Descriptor
 * closes the handle on every early return until ownership is released. Helpers round this out:
 * reading a whole file, writing a whole buffer despite short writes, and checking write
 * permission.
 */
#include "KRegularFile.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The flags QFile::open() gives the system for `mode`.
int openFlagsFor(QIODevice::OpenMode mode)
{
    // Example: ReadWrite gives O_RDWR. WriteOnly|Append gives O_WRONLY|O_CREAT|O_APPEND.
    int flags = O_RDONLY;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR;
    else if (mode & QIODevice::WriteOnly)
        flags = O_WRONLY;
    // ExistingOnly withholds O_CREAT, so a missing file ends as Missing instead of being created.
    if ((mode & QIODevice::WriteOnly) && !(mode & QIODevice::ExistingOnly))
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    if (mode & QIODevice::NewOnly)
        flags |= O_EXCL;
    if (mode & QIODevice::Truncate)
        flags |= O_TRUNC;
    return flags;
}

// As QFile::open(): a write-only mode without Append, NewOnly or ReadOnly
// replaces the file's content.
QIODevice::OpenMode completedMode(QIODevice::OpenMode mode)
{
    if (mode & (QIODevice::Append | QIODevice::NewOnly))
        mode |= QIODevice::WriteOnly;
    // Example: WriteOnly becomes WriteOnly|Truncate, while ReadWrite and WriteOnly|Append are left
    // as they are.
    if ((mode & QIODevice::WriteOnly) && !(mode & (QIODevice::ReadOnly | QIODevice::Append | QIODevice::NewOnly)))
        mode |= QIODevice::Truncate;
    return mode;
}

bool isThereButNotRegular(const QByteArray& path)
{
    struct stat status;
    // A path that does not exist gives false because stat fails.
    return ::stat(path.constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

KFileOpen refuse(KFileOpen outcome, QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return outcome;
}

class Descriptor
{
public:
    explicit Descriptor(int handle) : m_handle(handle) {}
    ~Descriptor()
    {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_handle; }
    int release() { return std::exchange(m_handle, -1); }

private:
    int m_handle;
};

} // namespace

QString notRegularFileReason()
{
    return QStringLiteral("it is not a regular file");
}

int openRegularDescriptor(const QString& path, int flags, KFileOpen* outcome, QString* reason)
{
    // Callers may pass no outcome, so results go to a local that is then dropped.
    KFileOpen ignored;
    KFileOpen& result = outcome ? *outcome : ignored;
    const QByteArray name = QFile::encodeName(path);
    // An empty encoded name is reported as Missing without any system call.
    if (name.isEmpty()) {
        result = refuse(KFileOpen::Missing, reason, qt_error_string(ENOENT));
        return -1;
    }
    // Most such paths are refused before anything is opened: opening some
    // devices already does something.
    if (isThereButNotRegular(name)) {
        result = refuse(KFileOpen::NotRegular, reason, notRegularFileReason());
        return -1;
    }

    // Non-blocking: a FIFO put in the file's place now is opened (or, for
    // writing without a reader, refused) at once, never waited for.
    const bool truncate = flags & O_TRUNC;
    // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the handle
    // out of child processes. 0666 is reduced by the umask.
    Descriptor handle(::open(name.constData(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (handle.get() < 0) {
        const int error = errno;
        // A FIFO opened for writing without a reader fails at once, and checking again reports
        // that case as NotRegular.
        if (isThereButNotRegular(name))
            result = refuse(KFileOpen::NotRegular, reason, notRegularFileReason());
        else
            result = refuse(error == ENOENT && !(flags & O_CREAT) ? KFileOpen::Missing : KFileOpen::Failed, reason,
                            qt_error_string(error));
        return -1;
    }
    struct stat status;
    if (::fstat(handle.get(), &status) != 0) {
        result = refuse(KFileOpen::Failed, reason, qt_error_string(errno));
        return -1;
    }
    // Checking the opened descriptor catches a path that was replaced after the first stat.
    if (!S_ISREG(status.st_mode)) {
        result = refuse(KFileOpen::NotRegular, reason, notRegularFileReason());
        return -1;
    }
    // Blocking mode is restored so later reads and writes wait as usual.
    const int openFlags = ::fcntl(handle.get(), F_GETFL);
    if (openFlags < 0 || ::fcntl(handle.get(), F_SETFL, openFlags & ~O_NONBLOCK) != 0
        || (truncate && ::ftruncate(handle.get(), 0) != 0)) {
        result = refuse(KFileOpen::Failed, reason, qt_error_string(errno));
        return -1;
    }
    result = KFileOpen::Opened;
    return handle.release();
}

KFileOpen openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason)
{
    mode = completedMode(mode);
    if (file.isOpen())
        file.close();
    KFileOpen outcome = KFileOpen::Failed;
    Descriptor handle(openRegularDescriptor(file.fileName(), openFlagsFor(mode), &outcome, reason));
    if (handle.get() < 0)
        return outcome;
    // With AutoCloseHandle, QFile closes the descriptor. Ownership is released only on success,
    // otherwise Descriptor closes it.
    if (!file.open(handle.get(), mode, QFileDevice::AutoCloseHandle))
        return refuse(KFileOpen::Failed, reason, file.errorString());
    handle.release();
    return KFileOpen::Opened;
}

KFileOpen readRegularFile(const QString& path, QByteArray& bytes, QString* reason)
{
    bytes.clear();
    QFile file(path);
    const KFileOpen opened = openRegularFile(file, QIODevice::ReadOnly | QIODevice::Unbuffered, reason);
    if (opened != KFileOpen::Opened)
        return opened;
    const qint64 size = file.size();
    if (size > 0) {
        // The whole file is read in one call. An empty file skips the read and yields empty bytes.
        bytes = file.read(size);
        if (file.error() != QFileDevice::NoError) {
            bytes.clear();
            return refuse(KFileOpen::Failed, reason, file.errorString());
        }
    }
    return KFileOpen::Opened;
}

bool writeWholeAt(int handle, QByteArrayView bytes, qint64 position, qint64* written)
{
    // A negative position writes at the descriptor's offset. Otherwise pwrite writes at position
    // plus done and leaves the offset unchanged.
    qint64 done = 0;
    while (done < bytes.size()) {
        const char* from = bytes.data() + done;
        const size_t left = size_t(bytes.size() - done);
        const ssize_t count =
            position < 0 ? ::write(handle, from, left) : ::pwrite(handle, from, left, off_t(position + done));
        if (count > 0) {
            // A part: the rest is asked for again, and a full disk then
            // answers with its reason.
            done += count;
        } else if (count == 0 || errno != EINTR) {
            // A write of 0 bytes is reported as EIO so callers always find a reason in errno.
            // EINTR is retried.
            if (count == 0)
                errno = EIO;
            break;
        }
    }
    // On failure, the count still tells how many bytes reached the file.
    if (written)
        *written = done;
    return done == bytes.size();
}

bool writeWhole(int handle, QByteArrayView bytes, QString* reason)
{
    if (writeWholeAt(handle, bytes, -1))
        return true;
    if (reason)
        *reason = qt_error_string(errno);
    return false;
}

bool userMayWrite(const QString& path, QString* reason)
{
    // AT_EACCESS checks with the effective IDs. A missing file counts as writable, since there is
    // nothing yet to deny.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
        return true;
    if (reason)
        *reason = qt_error_string(errno);
    return false;
}
