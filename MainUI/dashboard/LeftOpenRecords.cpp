#include "LeftOpenRecords.h"

#include "BuildRecordFile.h"
#include "KDateTimeText.h"
#include "KLog.h"
#include "KLogListView.h"
#include "KRegularFile.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {

const QString RunningStatus = QStringLiteral("Running");

// Whether `record` still stands whole at its position, as it was read.
bool stillThere(QFile& file, qint64 position, const QByteArray& line)
{
    if (!file.seek(position))
        return false;
    const QByteArray read = file.read(line.size() + 1);
    return read.size() == line.size() + 1 && read.startsWith(line) && (read.endsWith('\r') || read.endsWith('\n'));
}

} // namespace

void LeftOpenRecords::forget()
{
    m_device = 0;
    m_inode = 0;
    m_readTo = 0;
    m_sizeRead = 0;
    m_open.clear();
}

bool LeftOpenRecords::readAppended(qint64 size)
{
    QFile file(m_path);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened || !file.seek(m_readTo))
        return false;
    m_sizeRead = size;
    // Read in large pieces and searched for the open status alone: a history
    // of many builds is gone through at the speed of the disk, since nearly
    // all its records are closed.
    const QByteArrayView marker("||Running||");
    QByteArray pending;              // read, and not yet ended by a line break
    qint64 pendingStart = m_readTo;  // where in the file `pending` begins
    qint64 readEnd = m_readTo;
    bool inLongLine = false;         // `pending` goes on a line far too long for a record
    while (readEnd < size) {
        const QByteArray more = file.read(qMin(ReadPieceBytes, size - readEnd));
        if (more.isEmpty())
            break;
        readEnd += more.size();
        pending += more;
        const qsizetype linesEnd = pending.lastIndexOf('\n') + 1;
        if (linesEnd == 0) {
            // Far longer than any record: no build's, gone through in pieces.
            if (pending.size() > MaximumRecordBytes) {
                inLongLine = true;
                pendingStart += pending.size();
                pending.clear();
            }
            continue;
        }
        qsizetype from = 0;
        if (inLongLine) {
            from = pending.indexOf('\n') + 1;
            inLongLine = false;
        }
        for (qsizetype hit = pending.indexOf(marker, from); hit >= 0 && hit < linesEnd;) {
            const qsizetype begin = qMax(from, pending.lastIndexOf('\n', hit) + 1);
            const qsizetype lineEnd = pending.indexOf('\n', hit);
            QByteArrayView line(pending.constData() + begin, lineEnd - begin);
            while (line.endsWith('\r'))
                line.chop(1);
            const QString text = QString::fromUtf8(line);
            if (line.size() <= MaximumRecordBytes && BuildRecordFile::isWholeRecord(text)
                && BuildHistoryRecord::fromLine(text).status == RunningStatus)
                m_open.append({pendingStart + begin, line.toByteArray()});
            hit = pending.indexOf(marker, lineEnd + 1);
        }
        pendingStart += linesEnd;
        pending.remove(0, linesEnd);
        m_readTo = pendingStart;
    }
    // A last line still being written, or cut short for good, is read again
    // once the file has grown.
    return true;
}

bool LeftOpenRecords::anyEnded()
{
    BuildRecordFile::RecordFileLock lock;
    QFile file(m_path);
    if (!lock.acquire(m_path, BuildRecordFile::RecordFileLock::Exclusive)
        || openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return false;
    for (const OpenRecord& record : std::as_const(m_open)) {
        if (stillThere(file, record.position, record.line) && !lock.isRecordHeld(record.position))
            return true;
    }
    return false;
}

int LeftOpenRecords::closeEnded(const QString& historyFile, const std::function<void()>& beforeClosing)
{
    if (historyFile != m_path) {
        forget();
        m_path = historyFile;
    }
    struct stat status;
    if (m_path.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
        forget();
        return 0;
    }
    // Another file now, or one cut back: read from its beginning.
    if (status.st_dev != m_device || status.st_ino != m_inode || status.st_size < m_readTo) {
        forget();
        m_device = status.st_dev;
        m_inode = status.st_ino;
    }
    if (status.st_size > m_readTo && status.st_size != m_sizeRead && !readAppended(status.st_size))
        return 0;
    if (m_open.isEmpty())
        return 0;
    if (beforeClosing) {
        // Held exclusively meanwhile, the file would hold up every runner
        // that writes to it.
        if (!anyEnded())
            return 0;
        beforeClosing();
    }

    // While the file is held exclusively no runner is between appending its
    // record and locking it, so a record no editor holds is one whose editor
    // has ended. Held otherwise, it is asked for again at the next check.
    BuildRecordFile::RecordFileLock lock;
    QFile file(m_path);
    if (!lock.acquire(m_path, BuildRecordFile::RecordFileLock::Exclusive)
        || openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return 0;
    int closed = 0;
    for (auto record = m_open.begin(); record != m_open.end();) {
        // Closed by its own editor meanwhile.
        if (!stillThere(file, record->position, record->line)) {
            record = m_open.erase(record);
            continue;
        }
        if (lock.isRecordHeld(record->position)) {
            ++record;
            continue;
        }
        QString error;
        if (LeftOpenRecord::close(m_path, record->position, record->line, QStringLiteral("Fail"),
                                  LeftOpenRecord::closedLine(), &error)) {
            ++closed;
            record = m_open.erase(record);
            continue;
        }
        // Still open as it was (a disk full for a moment, the file briefly
        // unwritable): tried again at the next check, and traced once.
        if (error != record->failure) {
            KLog(KLogProblem, "Project %s: the build's record is not closed: %s",
                 qUtf8Printable(BuildHistoryRecord::fromLine(QString::fromUtf8(record->line)).project),
                 qUtf8Printable(error));
            record->failure = error;
        }
        ++record;
    }
    return closed;
}


QString LeftOpenRecord::closedLine()
{
    return QStringLiteral("The editor ended without closing the build; the dashboard closed it as Fail");
}

bool LeftOpenRecord::close(const QString& historyFile, qint64 position, const QByteArray& line, const QString& status,
                           const QString& detailLine, QString* failure)
{
    BuildHistoryRecord record = BuildHistoryRecord::fromLine(QString::fromUtf8(line));
    record.status = status;
    record.briefEnd = BuildRecordFile::fileSize(record.briefLogFile);
    const QDateTime started = KDateTimeText::fromText(record.startTime);
    record.duration = KLogListView::convertSecondesToDurationString(
        started.isValid() ? started.secsTo(QDateTime::currentDateTime()) : 0);
    QString error;
    const BuildRecordFile::RewriteResult result
        = BuildRecordFile::rewriteRecord(historyFile, position, line, record.toLine(), &error);
    if (result.outcome == BuildRecordFile::RewriteResult::Failed) {
        if (failure)
            *failure = error;
        else
            KLog(KLogProblem, "Project %s: the build's record is not closed: %s", qUtf8Printable(record.project),
                 qUtf8Printable(error));
        return false;
    }
    const QString detailLog = BuildRecordFile::detailLogFileOfBrief(record.briefLogFile);
    if (!detailLine.isEmpty() && !detailLog.isEmpty()) {
        // Only a regular file: a pipe named there would hold the dashboard up.
        QFile detail(detailLog);
        if (openRegularFile(detail, QIODevice::WriteOnly | QIODevice::Append | QIODevice::ExistingOnly)
            == KFileOpen::Opened)
            detail.write(QStringLiteral("\r\n%1: %2\r\n")
                             .arg(KDateTimeText::toText(QDateTime::currentDateTime()), detailLine)
                             .toUtf8());
    }
    return true;
}
