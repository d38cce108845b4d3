#include "KAtomicFile.h"

#include "KContentDigest.h"
#include "KRegularFile.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype BufferSize = 64 * 1024;
// Every this many bytes, the system is asked to start writing them to the
// disk: commit()'s sync then waits for the last part only, not for a whole
// file of hundreds of megabytes.
constexpr qint64 WriteBackStep = 8 * 1024 * 1024;
constexpr int MaximumLinkHops = 40;
// Room for the dot, the dot before the random part and the random part
// within a file name of 255 bytes.
constexpr qsizetype MaximumNameStemBytes = 200;
constexpr int MaximumNameAttempts = 100;

// The new files of every KAtomicFile open in the process, for removal by a
// process that ends without destroying them. Made, renamed and removed under
// the lock, so that no new file escapes the removal and none takes its
// target's place after it.
class ScratchFiles
{
public:
    static ScratchFiles& instance()
    {
        // Never destroyed: threads may still use it while the process ends.
        static ScratchFiles* const files = new ScratchFiles;
        return *files;
    }

    QMutex& lock() { return m_lock; }
    // Under lock().
    bool acceptsCommits() const { return !m_removed; }
    void add(const QByteArray& path) { m_paths.insert(path); }
    void remove(const QByteArray& path) { m_paths.erase(path); }

    void removeAll()
    {
        const QMutexLocker locker(&m_lock);
        m_removed = true;
        for (const QByteArray& path : m_paths)
            ::unlink(path.constData());
        m_paths.clear();
    }

private:
    QMutex m_lock;
    std::set<QByteArray> m_paths;
    bool m_removed = false;
};

QString failureText(const char* action, const QString& name, int errorNumber)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(action), name, qt_error_string(errorNumber));
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The file `path` leads to, its symbolic links followed. A last link that
// leads nowhere yet leads to where the file is to be made.
bool followLinks(QByteArray& path, int& errorNumber)
{
    for (int hop = 0; hop < MaximumLinkHops; ++hop) {
        struct stat status;
        if (::lstat(path.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            return true;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t size = ::readlink(path.constData(), target.data(), size_t(target.size()));
        if (size < 0) {
            errorNumber = errno;
            return false;
        }
        target.truncate(size);
        path = target.startsWith('/') ? target : folderOf(path) + '/' + target;
    }
    errorNumber = ELOOP;
    return false;
}

// "<folder>/.<name>.<random>": hidden, and never a name a user would give
// a file of their own, such as "<name>.tmp".
QByteArray temporaryNameBeside(const QByteArray& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    QByteArray name = '.' + target.mid(slash + 1).left(MaximumNameStemBytes) + '.';
    for (int i = 0; i < 8; ++i)
        name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
    return folder + name;
}

bool readAllAt(int handle, QByteArray& bytes, qint64 position)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::pread(handle, bytes.data() + done, size_t(bytes.size() - done), off_t(position + done));
        if (count > 0) {
            done += count;
        } else if (count == 0 || errno != EINTR) {
            if (count == 0)
                errno = EIO; // the file was cut short meanwhile
            return false;
        }
    }
    return true;
}

// Cuts a file back to `size` after a failed write left it ending at
// `writtenEnd`. Bytes that another writer appended after those are never
// cut: the file then stays as it is, and the answer is false.
bool cutBackTo(int handle, qint64 size, qint64 writtenEnd)
{
    struct stat status;
    if (::fstat(handle, &status) != 0)
        return false;
    if (status.st_size == size)
        return true;
    return status.st_size == writtenEnd && ::ftruncate(handle, off_t(size)) == 0;
}

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, KExistingFile existing)
{
    KAtomicFile file(path);
    const bool written = file.open() && file.write(bytes) && file.commit(existing);
    if (!written)
        setError(error, file.errorString());
    return written;
}

KAtomicFile::KAtomicFile(const QString& path) : m_path(path)
{
}

KAtomicFile::~KAtomicFile()
{
    discard();
}

bool KAtomicFile::open()
{
    discard();
    m_error.clear();
    m_buffer.clear();
    m_written = 0;
    m_writtenBack = 0;
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("cannot write a file without a name");
        return false;
    }

    m_target = QFile::encodeName(m_path);
    int errorNumber = 0;
    if (!followLinks(m_target, errorNumber))
        return fail("cannot follow the link", errorNumber);
    struct stat old;
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return fail("cannot replace", EISDIR);
    if (exists && !S_ISREG(old.st_mode)) {
        m_error = QStringLiteral("cannot replace %1: it is not a regular file").arg(m_path);
        return false;
    }

    // Until it has the old file's permissions, the new file is the owner's
    // alone; a file made afresh gets what the process's umask leaves.
    for (int attempt = 0; m_handle < 0; ++attempt) {
        m_temporary = temporaryNameBeside(m_target);
        ScratchFiles& scratch = ScratchFiles::instance();
        const QMutexLocker locker(&scratch.lock());
        if (!scratch.acceptsCommits()) {
            m_temporary.clear();
            return fail("cannot make a new file beside", ECANCELED);
        }
        m_handle = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (m_handle < 0) {
            const int reason = errno;
            m_temporary.clear();
            if (reason != EEXIST || attempt == MaximumNameAttempts)
                return fail("cannot make a new file beside", reason);
        } else {
            scratch.add(m_temporary);
        }
    }
    if (exists && ::fchmod(m_handle, old.st_mode & 07777) != 0)
        return fail("cannot give the new file the permissions of", errno);
    return true;
}

bool KAtomicFile::write(QByteArrayView bytes)
{
    if (!checkOpen())
        return false;
    if (m_buffer.size() + bytes.size() > BufferSize && !flushBuffer())
        return false;
    if (bytes.size() < BufferSize) {
        m_buffer.append(bytes);
        return true;
    }
    if (!writeWholeAt(m_handle, bytes, -1))
        return fail("cannot write", errno);
    if (m_digest)
        m_digest->addData(bytes);
    wrote(bytes.size());
    return true;
}

void KAtomicFile::wrote(qint64 size)
{
    m_written += size;
    if (m_written - m_writtenBack < WriteBackStep)
        return;
    // Only a hint: a failure to write shows in the sync all the same.
    ::sync_file_range(m_handle, m_writtenBack, m_written - m_writtenBack, SYNC_FILE_RANGE_WRITE);
    m_writtenBack = m_written;
}

// After a failure the reason stays what it was.
bool KAtomicFile::checkOpen()
{
    if (m_handle < 0 && m_error.isEmpty())
        m_error = QStringLiteral("cannot write %1: it is not open").arg(m_path);
    return m_handle >= 0;
}

bool KAtomicFile::flushBuffer()
{
    const bool written = writeWholeAt(m_handle, m_buffer, -1);
    const int reason = errno;
    if (written) {
        if (m_digest)
            m_digest->addData(m_buffer);
        wrote(m_buffer.size());
    }
    m_buffer.clear();
    return written || fail("cannot write", reason);
}

bool KAtomicFile::flush()
{
    if (!checkOpen() || !flushBuffer())
        return false;
    return ::fsync(m_handle) == 0 || fail("cannot write", errno);
}

bool KAtomicFile::commit(KExistingFile existing)
{
    if (!flush())
        return false;
    // Some file systems report a failed write only when the file is closed.
    if (::close(std::exchange(m_handle, -1)) != 0)
        return fail("cannot write", errno);
    if (!replaceTarget(existing))
        return false;

    // The rename itself is on disk only once the folder is.
    const int folder = ::open(folderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && (::fsync(folder) == 0 || errno == EINVAL);
    const int reason = errno;
    if (folder >= 0)
        ::close(folder);
    if (!synced)
        m_error = failureText("cannot sync the folder of", m_path, reason);
    return synced;
}

bool KAtomicFile::replaceTarget(KExistingFile existing)
{
    const char* failedAction = nullptr;
    int reason = 0;
    {
        ScratchFiles& scratch = ScratchFiles::instance();
        const QMutexLocker locker(&scratch.lock());
        if (!scratch.acceptsCommits()) {
            failedAction = "cannot replace";
            reason = ECANCELED;
        } else if (existing == KExistingFile::Keep) {
            // One step that fails when a file is there, so none made between
            // open() and now is ever lost.
            if (::renameat2(AT_FDCWD, m_temporary.constData(), AT_FDCWD, m_target.constData(), RENAME_NOREPLACE)
                != 0) {
                // File systems without that rename: a second name fails the same way.
                if (errno != EINVAL || ::link(m_temporary.constData(), m_target.constData()) != 0) {
                    failedAction = "cannot make";
                    reason = errno;
                } else {
                    ::unlink(m_temporary.constData());
                }
            }
        } else if (::rename(m_temporary.constData(), m_target.constData()) != 0) {
            failedAction = "cannot replace";
            reason = errno;
        }
        if (!failedAction)
            scratch.remove(std::exchange(m_temporary, QByteArray()));
    }
    // The new file, still there, is removed with the lock free.
    return !failedAction || fail(failedAction, reason);
}

void KAtomicFile::removeScratchFiles()
{
    ScratchFiles::instance().removeAll();
}

void KAtomicFile::cancel()
{
    discard();
}

bool KAtomicFile::fail(const char* action, int errorNumber)
{
    m_error = failureText(action, m_path, errorNumber);
    discard();
    return false;
}

void KAtomicFile::discard()
{
    if (m_handle >= 0)
        ::close(std::exchange(m_handle, -1));
    if (!m_temporary.isEmpty()) {
        ScratchFiles& scratch = ScratchFiles::instance();
        const QMutexLocker locker(&scratch.lock());
        ::unlink(m_temporary.constData());
        scratch.remove(std::exchange(m_temporary, QByteArray()));
    }
    m_buffer.clear();
}

qint64 appendToFile(int handle, QByteArrayView bytes, const QString& name, QString* error)
{
    qint64 written = 0;
    const bool complete = writeWholeAt(handle, bytes, -1, &written);
    const int reason = errno;
    // An append-mode write leaves the offset just after its own bytes,
    // wherever other writers' bytes went meanwhile.
    const off_t end = ::lseek(handle, 0, SEEK_CUR);
    if (complete && end >= 0)
        return end - bytes.size();

    QString text = failureText("cannot append to", name, complete ? errno : reason);
    if (written > 0) {
        struct stat status;
        const bool cut = end >= 0 && ::fstat(handle, &status) == 0 && status.st_size == end
            && ::ftruncate(handle, end - written) == 0;
        if (!cut)
            text += QStringLiteral(" (%1 bytes of the record stay in it)").arg(written);
    }
    setError(error, text);
    return -1;
}

bool rewriteInFile(int handle, qint64 position, QByteArrayView bytes, const QString& name, QString* error)
{
    struct stat status;
    if (::fstat(handle, &status) != 0) {
        setError(error, failureText("cannot rewrite", name, errno));
        return false;
    }
    const qint64 size = status.st_size;
    if (position < 0 || position > size) {
        setError(error, failureText("cannot rewrite", name, EINVAL));
        return false;
    }
    const qint64 inside = qMin<qint64>(bytes.size(), size - position);
    QByteArray old(inside, Qt::Uninitialized);
    if (!readAllAt(handle, old, position)) {
        setError(error, failureText("cannot read", name, errno));
        return false;
    }

    const bool extends = bytes.size() > inside;
    qint64 extended = 0;
    if (extends && !writeWholeAt(handle, bytes.sliced(inside), size, &extended)) {
        QString text = failureText("cannot write", name, errno);
        if (!cutBackTo(handle, size, size + extended))
            text += QStringLiteral(" (nor cut back to its old size)");
        setError(error, text);
        return false;
    }
    qint64 overwritten = 0;
    if (!writeWholeAt(handle, bytes.first(inside), position, &overwritten)) {
        QString text = failureText("cannot write", name, errno);
        if (!writeWholeAt(handle, QByteArrayView(old).first(overwritten), position)
            || (extends && !cutBackTo(handle, size, size + extended)))
            text += QStringLiteral(" (nor write its old bytes back)");
        setError(error, text);
        return false;
    }
    return true;
}
