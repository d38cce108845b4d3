#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

// The two record files a run leaves beside its detailed log:
//   <detailed log>.brief          one record per executed step
//   <log folder>/<project>.BuildHistory   one record per run
// A record is one line of eight fields, each followed by "||", ending "\r\n".
// Files are UTF-8 and every position is a byte offset, so non-ASCII names
// never move a record. Dashboard and runner share these readers and writers.

// One step of a run (a brief-log record).
struct BriefLogRecord
{
    QString stepName;      // 1
    QString result;        // 2: empty while the step runs
    QString startTime;     // 3
    QString finishTime;    // 4: empty while the step runs
    QString detailLogFile; // 5
    qint64 startPosition = -1; // 6: byte offset of the step's output in the detailed log
    qint64 endPosition = -1;   // 7: -1 while the step runs
    QString duration;      // 8

    QString toLine() const; // fields sanitized, without the line end
    static BriefLogRecord fromLine(const QString& line);
};

// One run of a project (a build-history record).
struct BuildHistoryRecord
{
    QString project;      // 1
    QString label;        // 2: "Build <number>"
    QString startTime;    // 3: KDateTimeText form
    QString briefLogFile; // 4
    QString status;       // 5: "Running", "Success", "Fail", "Stoped"
    qint64 briefStart = -1; // 6: byte offset of the run's first step record
    qint64 briefEnd = -1;   // 7: -1 while the run is open
    QString duration = QStringLiteral(" "); // 8: " " while the run is open

    QString toLine() const;
    static BuildHistoryRecord fromLine(const QString& line);
};

namespace BuildRecordFile {

inline constexpr int FieldCount = 8;
extern const QString Separator; // "||"

// A field text that can neither end a field early nor end the line: "||"
// and line breaks inside it are replaced, a trailing "|" is kept apart from
// the separator that follows it.
QString sanitizeField(const QString& text);
// Cuts the first field off `line` (text before the first "||"); without a
// separator the field is empty and `line` stays as it is.
QString takeField(QString& line);
// Splits a record into exactly eight fields (missing ones empty).
QStringList splitRecord(const QString& line);
// True when `line` (without its line end) is a whole record: eight fields,
// each ended by its separator, and nothing after the last one. A line a
// crash or a full disk cut short is none, nor is one that a record was
// written onto the end of.
bool isWholeRecord(QStringView line);

// The longest file name given to a record file or a report, in UTF-8 bytes:
// below the usual limit of 255, with room for a temporary name beside it.
inline constexpr int MaximumFileNameBytes = 200;

// `name` reduced to one safe file-name component: no separators, no control
// or reserved characters, not "." or "..", at most `maximumBytes` UTF-8
// bytes (cut between characters).
QString safeFileNameComponent(const QString& name, int maximumBytes = MaximumFileNameBytes);
// The detailed log a run writes for the log file its build file names (the
// resolved "BUILDLOGFILENAME"): every "|" and line break in it replaced by
// "_", as in the history file's name. A record's path field can hold neither
// "||" nor a line break; so named, the paths in the records (this one and the
// brief log's beside it) name the files written, whatever the project is
// called. Every other name stays as it is.
QString detailLogFileFor(const QString& logFileName);
// "<detailLog>.brief"
QString briefLogFileFor(const QString& detailLog);
// The detailed log beside a brief log: its name without ".brief"; empty when
// `briefLog` is named otherwise.
QString detailLogFileOfBrief(const QString& briefLog);
// "<absolute folder of detailLog>/<safe project>.BuildHistory"
QString historyFileFor(const QString& detailLog, const QString& project);
// "<absolute folder>/<safe project>.BuildHistory"; the dashboard's form.
QString historyFileInFolder(const QString& folder, const QString& project);

// Byte size of a file; 0 when it does not exist.
qint64 fileSize(const QString& path);

// How long a writer waits for a record file's lock, which others hold only
// for a write or a dashboard's look at a record; past it the write fails.
inline constexpr int WriteLockWaitMs = 10000;

// Appends `record` + "\r\n" (UTF-8), creating missing folders. Returns the
// byte offset at which the record begins, or -1 when the file cannot be
// written, with the reason in *error (when given). A record that does not
// fit whole is cut off again: a failed write leaves the file as it was.
qint64 appendRecord(const QString& path, const QString& record, QString* error = nullptr);

struct RewriteResult
{
    enum Outcome { InPlace, Appended, Failed };
    Outcome outcome = Failed;
    qint64 position = -1;   // where the new record now begins
    QByteArray writtenLine; // the bytes of the record as written (no line end)
};

// Replaces the record at `position` with `record`, provided the line there
// is still `expectedOld` (the bytes this writer put there), ended by "\r\n"
// or, in a file another tool converted, "\n" alone. A shorter record
// is padded on the left with spaces to the old length. When the line there
// is something else (another writer appended or rewrote meanwhile), the new
// record is appended instead. When it is ours but the new record is longer
// and other records follow it, the old line is blanked and the new record
// appended, so no following record is overwritten. A failed rewrite
// (outcome Failed, the reason in *error when given) leaves the file as it
// was, the old record included.
RewriteResult rewriteRecord(const QString& path, qint64 position,
                            const QByteArray& expectedOld, const QString& record,
                            QString* error = nullptr);

// Appends and rewrites the records of one file through handles it keeps
// open: a run writes two brief-log records a step, and opening the file for
// each would cost more than the rest of a quick step. The guarantees are
// those of appendRecord() and rewriteRecord(), which use it for a single
// operation: records are appended through an append-mode handle, so writers
// in other processes never overwrite each other; a rewrite replaces only a
// record that still holds the bytes written there. Each append or rewrite
// holds the file's exclusive flock for that write alone (unless this thread
// holds it already through a RecordFileLock), and decides where its bytes
// go from what the file holds under it: no other writer appends, rewrites
// or cuts the file back meanwhile. When the path no longer
// names the file held open (removed or replaced meanwhile), the next
// operation opens the file now there, creating it and its folders as needed.
class RecordFileWriter
{
public:
    explicit RecordFileWriter(const QString& path = QString());
    RecordFileWriter(const RecordFileWriter&) = delete;
    RecordFileWriter& operator=(const RecordFileWriter&) = delete;

    QString path() const { return m_path; }
    // Closes the file held for another path.
    void setPath(const QString& path);
    void close();

    // As appendRecord().
    qint64 append(const QString& record);
    // As rewriteRecord().
    RewriteResult rewrite(qint64 position, const QByteArray& expectedOld, const QString& record);
    // Why the last append or rewrite failed.
    QString errorString() const { return m_error; }

private:
    class WriteLock;
    // Opens `file` on the path unless it is open on the file the path names.
    bool openOnPath(QFile& file, QIODevice::OpenMode mode);
    bool stillAtPath(const QFile& file) const;
    // Opens the appender, through which the file's lock is taken, and locks.
    bool lockForWrite(bool& lockedHere);
    void unlockAfterWrite(bool lockedHere);
    qint64 appendLine(const QByteArray& line);

    QString m_path;
    QByteArray m_nativePath;
    QFile m_appender; // write-only, append mode
    QFile m_editor;   // read-write, for rewrites in place
    // A write through the appender failed: it is opened afresh once the
    // file's lock, which goes with it, is let go.
    bool m_reopenAppender = false;
    QString m_error;
};

// An flock on a record file. Every write to a record file is made under its
// exclusive lock (see RecordFileWriter). A runner appends its run's record
// while it holds the history file exclusively, and locks the record itself
// (OpenRecordLock) before it lets go of the file; the dashboard closes a
// record left "Running" only while it holds the file exclusively and no
// editor holds that record, so that it never touches the record of a run
// whose editor lives. While a thread holds a file exclusively here, its own
// writes to that file go ahead without locking again. The lock goes with the
// descriptor, which no started program inherits, so the kernel drops it
// however the process ends.
class RecordFileLock
{
public:
    enum Mode { Shared, Exclusive };

    RecordFileLock() = default;
    ~RecordFileLock() { release(); }
    RecordFileLock(const RecordFileLock&) = delete;
    RecordFileLock& operator=(const RecordFileLock&) = delete;

    // Takes the lock on `path`, creating the file (not its folder) when
    // missing, trying for up to waitMs. False when it is held otherwise or
    // the file cannot be opened.
    bool acquire(const QString& path, Mode mode, int waitMs = 0);
    void release();
    bool isHeld() const { return m_descriptor >= 0; }
    // Whether an editor holds the record that begins at `position` of the
    // locked file (an OpenRecordLock). True when it cannot be told.
    bool isRecordHeld(qint64 position) const;

private:
    int m_descriptor = -1;
    bool m_exclusive = false;
};

// A runner's lock on its run's record in the history file, held for as long
// as the record is open: a read lock on the record's first byte, through a
// descriptor of its own that no started program inherits, so that it goes
// with the editor however the editor ends (closed, killed, crashed). Each
// run that shares the file holds its own record.
class OpenRecordLock
{
public:
    OpenRecordLock() = default;
    ~OpenRecordLock() { release(); }
    OpenRecordLock(const OpenRecordLock&) = delete;
    OpenRecordLock& operator=(const OpenRecordLock&) = delete;

    // Locks the record that begins at `position` of the existing file
    // `path`. False when the file cannot be opened or locked.
    bool acquire(const QString& path, qint64 position);
    void release();
    bool isHeld() const { return m_descriptor >= 0; }

private:
    int m_descriptor = -1;
};

// The whole records (UTF-8, without line ends) on the lines that begin at
// byte offsets in [start, end): start < 0 reads from the beginning, end < 0
// to the end of the file. A line that begins before `end` is read whole.
// Blank lines are skipped; other lines that are no whole record are skipped
// and counted in *damagedLines (when given). Returns false when the file
// cannot be opened.
bool readRecords(const QString& path, qint64 start, qint64 end, QStringList& lines,
                 int* damagedLines = nullptr);

// Traces, once per file and process, that a record file holds lines that are
// no whole records and are not shown as `shownAs` ("builds", "steps").
void tellDamagedLines(const QString& path, const char* shownAs);

// Reads bytes [start, end) of a file as UTF-8 (start < 0 means 0). Empty when
// the range is empty or the file cannot be read.
QString readTextRange(const QString& path, qint64 start, qint64 end);

} // namespace BuildRecordFile
