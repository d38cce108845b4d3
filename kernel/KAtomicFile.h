#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Writes that never report success over a broken file. On every failure the
// reason is given as "<what failed> <file>: <system's reason>", the file
// keeps every byte it had, and no scratch file is left behind.

// What a commit does with a file already at the path: replace it, or keep
// it and fail (for files that only ever get written once).
enum class KExistingFile { Replace, Keep };

// Replaces the file at `path` with `bytes`, as KAtomicFile does. False on
// failure, with the reason in *error (when given).
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         KExistingFile existing = KExistingFile::Replace);

// Replaces a file with one written in parts: the parts go to a new file
// beside it (same folder, a name of its own), which takes the file's place
// in one rename once every byte is on disk. A symbolic link stays a link:
// the file it leads to is replaced. The new file gets the old one's
// permissions. Until commit() succeeds the old file is untouched; without a
// commit (cancel(), a failure, or destruction) the new file is removed.
//
//     KAtomicFile file(path);
//     if (!file.open() || !file.write(head) || !file.write(body) || !file.commit())
//         report(file.errorString());
class KContentDigest;

class KAtomicFile
{
public:
    explicit KAtomicFile(const QString& path);
    ~KAtomicFile();

    KAtomicFile(const KAtomicFile&) = delete;
    KAtomicFile& operator=(const KAtomicFile&) = delete;

    // Makes the new file. False when no file can be made beside the target
    // or the target is no regular file.
    bool open();
    // Appends to the new file (buffered; every count the system answers is
    // checked). False once anything failed: the new file is gone then.
    bool write(QByteArrayView bytes);
    // Writes what is buffered and waits until the new file is on disk, so
    // that a commit right after has only the rename left to do. False once
    // anything failed: the new file is gone then.
    bool flush();
    // Writes what is buffered, syncs the new file, renames it over the
    // target and syncs the folder. False with the old file in place on any
    // failure, except that a failed sync of the folder is reported after the
    // rename: the new content is in place but may not survive a crash. With
    // Keep, a file that is there by then (made meanwhile too) stays as it is
    // and the commit fails.
    bool commit(KExistingFile existing = KExistingFile::Replace);
    // Drops the new file; the target stays as it was.
    void cancel();

    // For a process that ends without destroying its objects (threads left
    // computing when it ends): removes the new file of every KAtomicFile
    // still open, and makes every later commit fail, so that each target
    // stays as it was. Callable from any thread.
    static void removeScratchFiles();

    // Every byte written from now on is added to `digest` as it goes to the
    // file, in the large pieces the buffer gathers.
    void digestInto(KContentDigest* digest) { m_digest = digest; }

    bool isOpen() const { return m_handle >= 0; }
    // The new file's descriptor while open, e.g. to give it an owner.
    int handle() const { return m_handle; }
    QString fileName() const { return m_path; }
    QString errorString() const { return m_error; }

private:
    bool checkOpen();
    bool flushBuffer();
    void wrote(qint64 size);
    bool fail(const char* action, int errorNumber);
    // Renames the new file over the target (under the scratch files' lock).
    bool replaceTarget(KExistingFile existing);
    void discard();

    QString m_path;
    QByteArray m_target;    // the file replaced: m_path with its symbolic links followed
    QByteArray m_temporary; // the new file, beside m_target
    QByteArray m_buffer;
    qint64 m_written = 0;     // bytes in the new file
    qint64 m_writtenBack = 0; // of them, those the system was asked to write to the disk
    int m_handle = -1;
    KContentDigest* m_digest = nullptr;
    QString m_error;
};

// In-place writes for files that grow record by record, where replacing the
// whole file for every record would cost too much. Each one either succeeds
// or leaves the file byte for byte as it was and gives the reason in *error
// (when given); `name` is the file's name for that text.

// Appends `bytes` through `handle`, a descriptor opened in append mode.
// Answers the offset at which they begin, or -1. A short write is cut off
// again, unless another writer appended after it meanwhile.
qint64 appendToFile(int handle, QByteArrayView bytes, const QString& name, QString* error);

// Writes `bytes` at `position` (at most the file's size) through `handle`,
// a descriptor opened for reading and writing, not in append mode. The part
// beyond the end of the file is written first and cut off again when it
// fails, unless another writer appended after it meanwhile (writers that
// share a file take its lock around this); when the overwrite of existing
// bytes fails, they are written back.
bool rewriteInFile(int handle, qint64 position, QByteArrayView bytes, const QString& name, QString* error);
