#include "BuildHistory.h"

#include "KRegularFile.h"

#include <QFile>

#include <algorithm>

namespace {

const qint64 ChunkSize = 4096;

bool isMovedRecord(const QByteArray& line)
{
    return !line.isEmpty() && std::all_of(line.cbegin(), line.cend(), [](char c) { return c == ' '; });
}

// Reads a file backwards, a chunk at a time, so that the last record of a
// long history costs one small read.
class TailReader
{
public:
    explicit TailReader(QFile& file) : m_file(file), m_start(file.size()), m_size(m_start) {}

    qint64 size() const { return m_size; }
    bool failed() const { return m_failed; }

    // Where the last '\n' before `position` is, or -1 when there is none.
    qint64 lastNewlineBefore(qint64 position)
    {
        for (;;) {
            if (position > m_start) {
                const qsizetype at = m_tail.lastIndexOf('\n', position - m_start - 1);
                if (at >= 0)
                    return m_start + at;
            }
            if (m_start == 0 || !readEarlierChunk())
                return -1;
        }
    }

    // Bytes [from, to), both at or after an offset lastNewlineBefore() reached.
    QByteArray bytes(qint64 from, qint64 to)
    {
        while (from < m_start && readEarlierChunk()) {
        }
        if (from < m_start)
            return QByteArray();
        return m_tail.mid(from - m_start, to - from);
    }

private:
    bool readEarlierChunk()
    {
        const qint64 start = std::max<qint64>(0, m_start - std::max(ChunkSize, m_size - m_start));
        const qint64 length = m_start - start;
        QByteArray chunk;
        if (!m_file.seek(start) || (chunk = m_file.read(length)).size() != length) {
            // The file shrank under us: the runner cut back a failed write.
            m_failed = true;
            return false;
        }
        m_tail.prepend(chunk);
        m_start = start;
        return true;
    }

    QFile& m_file;
    QByteArray m_tail; // the file's bytes from m_start to m_size
    qint64 m_start;
    qint64 m_size;
    bool m_failed = false;
};

} // namespace

int BuildHistory::statusOf(const QString& status)
{
    if (status == QLatin1String("Success"))
        return StateSuccess;
    if (status == QLatin1String("Fail"))
        return StateFail;
    if (status == QLatin1String("Running"))
        return StateRunning;
    return StateUnknown;
}

int BuildHistory::readLastRecord(const QString& historyFile, QString& lastBuildTime,
                                 QString& buildNumber, QString& duration, QString* startTime)
{
    QFile file(historyFile);
    if (historyFile.isEmpty() || openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return StateInactive;

    TailReader reader(file);
    qint64 lineEnd = reader.size();
    // A line end at the very end closes the last line; it opens no new one.
    if (lineEnd > 0 && reader.lastNewlineBefore(lineEnd) == lineEnd - 1)
        --lineEnd;
    QByteArray line;
    bool damaged = false;
    for (;;) {
        const qint64 newline = reader.lastNewlineBefore(lineEnd);
        if (reader.failed())
            return StateInactive;
        line = reader.bytes(newline + 1, lineEnd);
        if (line.endsWith('\r'))
            line.chop(1);
        // A line cut short is no build; the last whole record before it is.
        const bool cut = !line.isEmpty() && !isMovedRecord(line)
            && !BuildRecordFile::isWholeRecord(QString::fromUtf8(line));
        damaged = damaged || cut;
        if (!cut && !isMovedRecord(line))
            break;
        if (newline < 0) {
            line.clear();
            break;
        }
        lineEnd = newline;
    }
    if (reader.failed())
        return StateInactive;
    if (damaged)
        BuildRecordFile::tellDamagedLines(historyFile, "builds");

    const BuildHistoryRecord record = BuildHistoryRecord::fromLine(QString::fromUtf8(line));
    buildNumber = record.label;
    duration = record.duration;
    const int state = statusOf(record.status);
    if (state != StateRunning)
        lastBuildTime = record.startTime;
    if (startTime)
        *startTime = record.startTime;
    return state;
}

bool BuildHistory::readHistoryFile(const QString& historyFile)
{
    clear();
    m_historyFile = historyFile;
    QStringList lines;
    // Blank lines are skipped there, moved records among them, and so are
    // lines cut short, which are counted.
    if (historyFile.isEmpty() || !BuildRecordFile::readRecords(historyFile, -1, -1, lines, &m_damagedLines))
        return false;
    if (m_damagedLines > 0)
        BuildRecordFile::tellDamagedLines(historyFile, "builds");
    m_records.reserve(lines.size());
    for (const QString& line : std::as_const(lines))
        m_records.append(BuildHistoryRecord::fromLine(line));
    return true;
}

void BuildHistory::clear()
{
    m_historyFile.clear();
    m_records.clear();
    m_damagedLines = 0;
}

BuildCounts BuildHistory::countBuilds() const
{
    BuildCounts counts;
    for (const BuildHistoryRecord& record : m_records) {
        switch (statusOf(record.status)) {
        case StateSuccess: ++counts.success; break;
        case StateFail: ++counts.fail; break;
        case StateRunning: ++counts.running; break;
        default: ++counts.unknown; break;
        }
    }
    return counts;
}
