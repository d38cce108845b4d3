#include "BuildRecordFile.h"

#include "KAtomicFile.h"
#include "KLog.h"
#include "KRegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");
const QString BriefLogSuffix = QStringLiteral(".brief");

QString positionText(qint64 position)
{
    return QString::number(position);
}

// A number field of a brief record: missing or malformed reads as 0.
qint64 briefNumber(const QString& field)
{
    return field.trimmed().toLongLong();
}

// A number field of a history record: missing or malformed reads as "not set".
qint64 historyNumber(const QString& field)
{
    bool ok = false;
    const qint64 value = field.trimmed().toLongLong(&ok);
    return ok ? value : -1;
}

QString joinFields(const QStringList& fields)
{
    QString line;
    for (const QString& field : fields) {
        line += BuildRecordFile::sanitizeField(field);
        line += BuildRecordFile::Separator;
    }
    return line;
}

bool ensureFolderOf(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    return QDir().mkpath(folder);
}

bool isReservedFileNameCharacter(char32_t c)
{
    if (c < 0x20 || c == 0x7f)
        return true;
    switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

// The size of the line end after `expected` when it stands at `position`,
// at the start of a line; 0 when it does not. A line ends in "\n", after
// any "\r": readers take such a line for a record, and so does this.
qint64 recordLineEndAt(QFile& file, qint64 position, qint64 fileSize, const QByteArray& expected)
{
    constexpr qint64 MaximumLineEndBytes = 16;
    if (position < 0 || expected.isEmpty() || position + expected.size() + 1 > fileSize)
        return 0;
    // One read: the line end before the record (unless it is the first),
    // the record and its own line end.
    const qint64 from = position - (position > 0 ? 1 : 0);
    const qint64 before = position - from;
    const QByteArray read =
        file.seek(from) ? file.read(qMin(fileSize - from, before + expected.size() + MaximumLineEndBytes)) : QByteArray();
    if (read.size() <= before + expected.size() || (before > 0 && read.at(0) != '\n')
        || QByteArrayView(read).sliced(before, expected.size()) != expected)
        return 0;
    for (qint64 at = before + expected.size(); at < read.size(); ++at) {
        if (read.at(at) == '\n')
            return at + 1 - before - expected.size();
        if (read.at(at) != '\r')
            return 0;
    }
    return 0;
}

// The record files this thread holds exclusively through a RecordFileLock:
// its writers write them without locking again, which would wait for ever
// on that lock.
struct HeldFile
{
    dev_t device;
    ino_t inode;
};
thread_local QList<HeldFile> heldExclusively;

bool isHeldExclusivelyHere(int handle)
{
    if (heldExclusively.isEmpty())
        return false;
    struct stat status;
    if (::fstat(handle, &status) != 0)
        return false;
    return std::any_of(heldExclusively.cbegin(), heldExclusively.cend(), [&](const HeldFile& held) {
        return held.device == status.st_dev && held.inode == status.st_ino;
    });
}

// Tries for the exclusive flock on `handle` for up to waitMs.
bool lockExclusively(int handle, int waitMs)
{
    QElapsedTimer clock;
    clock.start();
    for (unsigned long pause = 1;; pause = qMin(pause * 2, 10UL)) {
        if (::flock(handle, LOCK_EX | LOCK_NB) == 0)
            return true;
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= waitMs)
            return false;
        QThread::msleep(pause);
    }
}

// Tests widen the moment between deciding where a record goes and writing
// it, to show that no other writer comes in between. Asked at every write,
// so that a test sets it for its own writes; it costs nothing beside one.
void waitForTests()
{
    const int delayMs = qEnvironmentVariableIntValue("TOLVANE_TEST_RECORD_WRITE_DELAY_MS");
    if (delayMs > 0)
        QThread::msleep(delayMs);
}

// What the file behind `handle` lacks at its end to end its last line:
// nothing for an empty file or one that ends in "\n", "\n" after a "\r",
// else "\r\n".
QByteArray lineEndMissingAtEnd(int handle)
{
    struct stat status;
    if (::fstat(handle, &status) != 0 || status.st_size == 0)
        return QByteArray();
    char last = '\n';
    if (::pread(handle, &last, 1, status.st_size - 1) != 1 || last == '\n')
        return QByteArray();
    return last == '\r' ? QByteArrayLiteral("\n") : LineEnd;
}

} // namespace

const QString BuildRecordFile::Separator = QStringLiteral("||");

QString BriefLogRecord::toLine() const
{
    return joinFields({stepName, result, startTime, finishTime, detailLogFile,
                       positionText(startPosition), positionText(endPosition), duration});
}

BriefLogRecord BriefLogRecord::fromLine(const QString& line)
{
    const QStringList fields = BuildRecordFile::splitRecord(line);
    BriefLogRecord record;
    record.stepName = fields.at(0).trimmed();
    record.result = fields.at(1);
    record.startTime = fields.at(2);
    record.finishTime = fields.at(3);
    record.detailLogFile = fields.at(4);
    record.startPosition = briefNumber(fields.at(5));
    record.endPosition = briefNumber(fields.at(6));
    record.duration = fields.at(7);
    return record;
}

QString BuildHistoryRecord::toLine() const
{
    return joinFields({project, label, startTime, briefLogFile, status,
                       positionText(briefStart), positionText(briefEnd), duration});
}

BuildHistoryRecord BuildHistoryRecord::fromLine(const QString& line)
{
    const QStringList fields = BuildRecordFile::splitRecord(line);
    BuildHistoryRecord record;
    record.project = fields.at(0).trimmed();
    record.label = fields.at(1);
    record.startTime = fields.at(2);
    record.briefLogFile = fields.at(3);
    record.status = fields.at(4);
    record.briefStart = historyNumber(fields.at(5));
    record.briefEnd = historyNumber(fields.at(6));
    record.duration = fields.at(7);
    return record;
}

namespace BuildRecordFile {

QString sanitizeField(const QString& text)
{
    // Most fields hold neither bars nor line breaks.
    const auto special = [](QChar c) {
        return c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString field = text;
    field.replace(QLatin1String("\r\n"), QLatin1String(" "));
    field.replace(QLatin1Char('\r'), QLatin1Char(' '));
    field.replace(QLatin1Char('\n'), QLatin1Char(' '));
    while (field.contains(Separator))
        field.replace(Separator, QStringLiteral("| |"));
    // A bar next to a separator would make "|||", which readers may split
    // on either side.
    if (field.endsWith(QLatin1Char('|')))
        field += QLatin1Char(' ');
    if (field.startsWith(QLatin1Char('|')))
        field.prepend(QLatin1Char(' '));
    return field;
}

QString takeField(QString& line)
{
    const int at = line.indexOf(Separator);
    if (at < 0)
        return QString();
    const QString field = line.left(at);
    line.remove(0, at + Separator.size());
    return field;
}

bool isWholeRecord(QStringView line)
{
    qsizetype from = 0;
    for (int i = 0; i < FieldCount; ++i) {
        const qsizetype at = line.indexOf(Separator, from);
        if (at < 0)
            return false;
        from = at + Separator.size();
    }
    return from == line.size();
}

QStringList splitRecord(const QString& line)
{
    QString rest = line;
    QStringList fields;
    fields.reserve(FieldCount);
    for (int i = 0; i < FieldCount; ++i)
        fields.append(takeField(rest));
    return fields;
}

QString safeFileNameComponent(const QString& name, int maximumBytes)
{
    QString safe;
    safe.reserve(name.size());
    int utf8Bytes = 0;
    for (char32_t c : name.toUcs4()) {
        if (isReservedFileNameCharacter(c))
            c = '_';
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (utf8Bytes + size > maximumBytes)
            break;
        utf8Bytes += size;
        safe += QString::fromUcs4(&c, 1);
    }
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.fill(QLatin1Char('_'));
    return safe;
}

QString detailLogFileFor(const QString& logFileName)
{
    QString path = logFileName;
    for (QChar& c : path) {
        if (c == QLatin1Char('|') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char('_');
    }
    return path;
}

QString briefLogFileFor(const QString& detailLog)
{
    return detailLog + BriefLogSuffix;
}

QString detailLogFileOfBrief(const QString& briefLog)
{
    return briefLog.endsWith(BriefLogSuffix) ? briefLog.chopped(BriefLogSuffix.size()) : QString();
}

QString historyFileInFolder(const QString& folder, const QString& project)
{
    return QDir(folder).absolutePath() + QLatin1Char('/') + safeFileNameComponent(project)
        + QStringLiteral(".BuildHistory");
}

QString historyFileFor(const QString& detailLog, const QString& project)
{
    return historyFileInFolder(QFileInfo(detailLog).absolutePath(), project);
}

qint64 fileSize(const QString& path)
{
    // Asked twice a step: a plain stat costs a fraction of a QFileInfo.
    struct stat status;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_size;
}

qint64 appendRecord(const QString& path, const QString& record, QString* error)
{
    RecordFileWriter writer(path);
    const qint64 position = writer.append(record);
    if (position < 0 && error)
        *error = writer.errorString();
    return position;
}

RewriteResult rewriteRecord(const QString& path, qint64 position, const QByteArray& expectedOld,
                            const QString& record, QString* error)
{
    RecordFileWriter writer(path);
    const RewriteResult result = writer.rewrite(position, expectedOld, record);
    if (result.outcome == RewriteResult::Failed && error)
        *error = writer.errorString();
    return result;
}

RecordFileWriter::RecordFileWriter(const QString& path)
{
    setPath(path);
}

void RecordFileWriter::setPath(const QString& path)
{
    if (path == m_path)
        return;
    close();
    m_path = path;
    m_nativePath = QFile::encodeName(path);
}

void RecordFileWriter::close()
{
    m_appender.close();
    m_editor.close();
}

bool RecordFileWriter::stillAtPath(const QFile& file) const
{
    struct stat held;
    struct stat named;
    return ::fstat(file.handle(), &held) == 0 && ::stat(m_nativePath.constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool RecordFileWriter::openOnPath(QFile& file, QIODevice::OpenMode mode)
{
    if (file.isOpen()) {
        if (stillAtPath(file))
            return true;
        file.close();
    }
    if (m_path.isEmpty()) {
        m_error = QStringLiteral("no record file is named");
        return false;
    }
    // Unbuffered: every write reaches the file at once (readers follow it,
    // and the file's size is where the next record goes), and every read
    // sees what other writers wrote meanwhile.
    mode |= QIODevice::Unbuffered;
    file.setFileName(m_path);
    QString reason;
    KFileOpen opened = openRegularFile(file, mode, &reason);
    // The folder is made only when the file cannot be opened: a check at
    // every record would cost as much as writing it.
    if (opened == KFileOpen::Failed && ensureFolderOf(m_path))
        opened = openRegularFile(file, mode, &reason);
    if (opened == KFileOpen::Opened)
        return true;
    m_error = QStringLiteral("cannot open %1: %2").arg(m_path, reason);
    return false;
}

bool RecordFileWriter::lockForWrite(bool& lockedHere)
{
    lockedHere = false;
    if (m_reopenAppender) {
        m_appender.close();
        m_reopenAppender = false;
    }
    // The lock is taken through the appender, which every write may need.
    // Readable too, where it may be: the file's last byte tells whether its
    // last line ended. A file put in the path's place while the lock was
    // waited for is opened and locked anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!openOnPath(m_appender, QIODevice::ReadWrite | QIODevice::Append)
            && !openOnPath(m_appender, QIODevice::WriteOnly | QIODevice::Append))
            return false;
        if (isHeldExclusivelyHere(m_appender.handle()))
            return true;
        if (!lockExclusively(m_appender.handle(), WriteLockWaitMs)) {
            m_error = QStringLiteral("cannot write %1: another process holds it locked").arg(m_path);
            return false;
        }
        if (stillAtPath(m_appender)) {
            lockedHere = true;
            return true;
        }
        ::flock(m_appender.handle(), LOCK_UN);
    }
    m_error = QStringLiteral("cannot write %1: it is replaced again and again").arg(m_path);
    return false;
}

void RecordFileWriter::unlockAfterWrite(bool lockedHere)
{
    if (lockedHere && m_appender.isOpen())
        ::flock(m_appender.handle(), LOCK_UN);
    if (m_reopenAppender) {
        m_appender.close();
        m_reopenAppender = false;
    }
}

// Holds the file's lock for one append or rewrite.
class RecordFileWriter::WriteLock
{
public:
    explicit WriteLock(RecordFileWriter& writer) : m_writer(writer), m_held(writer.lockForWrite(m_lockedHere)) {}
    ~WriteLock() { m_writer.unlockAfterWrite(m_lockedHere); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool isHeld() const { return m_held; }

private:
    RecordFileWriter& m_writer;
    bool m_lockedHere = false;
    bool m_held;
};

// Called with the file's lock held.
qint64 RecordFileWriter::appendLine(const QByteArray& line)
{
    // A record begins on a line of its own, also after a last line that a
    // crash or a full disk cut short: glued onto that line, it would be
    // neither that record nor its own, and no rewrite would find it.
    const QByteArray lineStart = lineEndMissingAtEnd(m_appender.handle());
    waitForTests();
    const qint64 position = appendToFile(m_appender.handle(), lineStart + line + LineEnd, m_path, &m_error);
    if (position < 0) {
        m_reopenAppender = true;
        return -1;
    }
    return position + lineStart.size();
}

qint64 RecordFileWriter::append(const QString& record)
{
    const WriteLock lock(*this);
    if (!lock.isHeld())
        return -1;
    return appendLine(record.toUtf8());
}

RewriteResult RecordFileWriter::rewrite(qint64 position, const QByteArray& expectedOld, const QString& record)
{
    RewriteResult result;
    const WriteLock lock(*this);
    if (!lock.isHeld() || !openOnPath(m_editor, QIODevice::ReadWrite))
        return result;

    QByteArray line = record.toUtf8();
    const qint64 fileSize = m_editor.size();
    const qint64 lineEndSize = recordLineEndAt(m_editor, position, fileSize, expectedOld);
    const bool ours = lineEndSize > 0;
    waitForTests();
    if (ours) {
        // Padding on the left keeps the file's size, so records after it stay put.
        if (line.size() < expectedOld.size())
            line.prepend(QByteArray(expectedOld.size() - line.size(), ' '));
        const bool isLastLine = position + expectedOld.size() + lineEndSize == fileSize;
        if (line.size() == expectedOld.size() || isLastLine) {
            const QByteArray bytes = line.size() == expectedOld.size() ? line : line + LineEnd;
            if (!rewriteInFile(m_editor.handle(), position, bytes, m_path, &m_error))
                return result;
            result.outcome = RewriteResult::InPlace;
            result.position = position;
            result.writtenLine = line;
            return result;
        }
        // Longer than the old record and other records follow: blank ours
        // rather than overwrite theirs, and append the new one.
        line = record.toUtf8();
        if (!rewriteInFile(m_editor.handle(), position, QByteArray(expectedOld.size(), ' '), m_path, &m_error))
            return result;
    }
    result.position = appendLine(line);
    if (result.position < 0) {
        // The old record comes back, so that a failed rewrite changes nothing.
        if (ours)
            rewriteInFile(m_editor.handle(), position, expectedOld, m_path, nullptr);
        return result;
    }
    result.outcome = RewriteResult::Appended;
    result.writtenLine = line;
    return result;
}

bool readRecords(const QString& path, qint64 start, qint64 end, QStringList& lines, int* damagedLines)
{
    QFile file(path);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return false;
    if (start > 0 && !file.seek(start))
        return true;
    while (!file.atEnd()) {
        if (end >= 0 && file.pos() >= end)
            break;
        QByteArray bytes = file.readLine();
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        const QString line = QString::fromUtf8(bytes);
        if (line.trimmed().isEmpty())
            continue;
        if (isWholeRecord(line))
            lines.append(line);
        else if (damagedLines)
            ++*damagedLines;
    }
    return true;
}

void tellDamagedLines(const QString& path, const char* shownAs)
{
    // Readers run on the GUI thread, but a lock costs nothing here.
    static QMutex mutex;
    static QSet<QString> told;
    const QMutexLocker locker(&mutex);
    if (told.contains(path))
        return;
    told.insert(path);
    KLog(KLogProblem, "%s holds damaged lines (cut short, as a crash or a full disk leaves them); they are not shown as %s",
         qUtf8Printable(path), shownAs);
}

QString readTextRange(const QString& path, qint64 start, qint64 end)
{
    start = qMax<qint64>(start, 0);
    if (end <= start)
        return QString();
    QFile file(path);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened || !file.seek(start))
        return QString();
    end = qMin(end, file.size());
    if (end <= start)
        return QString();
    return QString::fromUtf8(file.read(end - start));
}

} // namespace BuildRecordFile

// ---------------------------------------------------------------- lock

bool BuildRecordFile::RecordFileLock::acquire(const QString& path, Mode mode, int waitMs)
{
    release();
    const int descriptor = openRegularDescriptor(path, O_RDWR | O_CREAT);
    if (descriptor < 0)
        return false;
    const int operation = (mode == Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (::flock(descriptor, operation) == 0) {
            m_descriptor = descriptor;
            struct stat status;
            m_exclusive = mode == Exclusive && ::fstat(descriptor, &status) == 0;
            if (m_exclusive)
                heldExclusively.append({status.st_dev, status.st_ino});
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || clock.elapsed() >= waitMs)
            break;
        QThread::msleep(10);
    }
    ::close(descriptor);
    return false;
}

void BuildRecordFile::RecordFileLock::release()
{
    if (m_descriptor < 0)
        return;
    struct stat status;
    if (m_exclusive && ::fstat(m_descriptor, &status) == 0) {
        const auto held = std::find_if(heldExclusively.cbegin(), heldExclusively.cend(), [&](const HeldFile& file) {
            return file.device == status.st_dev && file.inode == status.st_ino;
        });
        if (held != heldExclusively.cend())
            heldExclusively.erase(held);
    }
    ::close(m_descriptor);
    m_descriptor = -1;
    m_exclusive = false;
}

namespace {

// The lock request on the first byte of the record at `position`.
struct flock recordRange(short type, qint64 position)
{
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = off_t(position);
    range.l_len = 1;
    return range;
}

} // namespace

bool BuildRecordFile::RecordFileLock::isRecordHeld(qint64 position) const
{
    if (m_descriptor < 0 || position < 0)
        return true;
    // Locks of the open file description: any other descriptor's, also in
    // this process, conflict with the one asked for here.
    struct flock range = recordRange(F_WRLCK, position);
    if (::fcntl(m_descriptor, F_OFD_GETLK, &range) != 0)
        return true;
    return range.l_type != F_UNLCK;
}

bool BuildRecordFile::OpenRecordLock::acquire(const QString& path, qint64 position)
{
    release();
    if (position < 0)
        return false;
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct flock range = recordRange(F_RDLCK, position);
    if (::fcntl(descriptor, F_OFD_SETLK, &range) != 0) {
        ::close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    return true;
}

void BuildRecordFile::OpenRecordLock::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}
