#include "BuildRecordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray LineEnd = QByteArrayLiteral("\r\n");
constexpr int MaximumFileNameBytes = 200;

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

// Appends in append mode, so that writers in other processes never
// overwrite each other's records. Returns where the record begins.
qint64 appendLine(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return -1;
    const qint64 position = file.size();
    const QByteArray bytes = line + LineEnd;
    if (file.write(bytes) != bytes.size() || !file.flush())
        return -1;
    return position;
}

// True when `expected` + line end stands at `position`, at the start of a line.
bool holdsRecord(QFile& file, qint64 position, const QByteArray& expected)
{
    if (position < 0 || expected.isEmpty() || position + expected.size() + LineEnd.size() > file.size())
        return false;
    if (position > 0) {
        if (!file.seek(position - 1) || file.read(1) != "\n")
            return false;
    } else if (!file.seek(0)) {
        return false;
    }
    return file.read(expected.size() + LineEnd.size()) == expected + LineEnd;
}

bool overwrite(QFile& file, qint64 position, const QByteArray& bytes)
{
    return file.seek(position) && file.write(bytes) == bytes.size();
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

QStringList splitRecord(const QString& line)
{
    QString rest = line;
    QStringList fields;
    fields.reserve(FieldCount);
    for (int i = 0; i < FieldCount; ++i)
        fields.append(takeField(rest));
    return fields;
}

QString safeFileNameComponent(const QString& name)
{
    QString safe;
    safe.reserve(name.size());
    int utf8Bytes = 0;
    for (char32_t c : name.toUcs4()) {
        if (isReservedFileNameCharacter(c))
            c = '_';
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (utf8Bytes + size > MaximumFileNameBytes)
            break;
        utf8Bytes += size;
        safe += QString::fromUcs4(&c, 1);
    }
    if (safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe.fill(QLatin1Char('_'));
    return safe;
}

QString briefLogFileFor(const QString& detailLog)
{
    return detailLog + QStringLiteral(".brief");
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
    return QFileInfo(path).size();
}

qint64 appendRecord(const QString& path, const QString& record)
{
    if (!ensureFolderOf(path))
        return -1;
    return appendLine(path, record.toUtf8());
}

RewriteResult rewriteRecord(const QString& path, qint64 position, const QByteArray& expectedOld,
                            const QString& record)
{
    RewriteResult result;
    if (!ensureFolderOf(path))
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return result;

    QByteArray line = record.toUtf8();
    if (holdsRecord(file, position, expectedOld)) {
        // Padding on the left keeps the file's size, so records after it stay put.
        if (line.size() < expectedOld.size())
            line.prepend(QByteArray(expectedOld.size() - line.size(), ' '));
        const bool isLastLine = position + expectedOld.size() + LineEnd.size() == file.size();
        if (line.size() == expectedOld.size() || isLastLine) {
            const QByteArray bytes = line.size() == expectedOld.size() ? line : line + LineEnd;
            if (!overwrite(file, position, bytes))
                return result;
            result.outcome = RewriteResult::InPlace;
            result.position = position;
            result.writtenLine = line;
            return result;
        }
        // Longer than the old record and other records follow: blank ours
        // rather than overwrite theirs, and append the new one.
        line = record.toUtf8();
        if (!overwrite(file, position, QByteArray(expectedOld.size(), ' ')))
            return result;
    }
    file.close();
    result.position = appendLine(path, line);
    if (result.position < 0)
        return result;
    result.outcome = RewriteResult::Appended;
    result.writtenLine = line;
    return result;
}

bool readRecords(const QString& path, qint64 start, qint64 end, QStringList& lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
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
        if (!line.trimmed().isEmpty())
            lines.append(line);
    }
    return true;
}

QString readTextRange(const QString& path, qint64 start, qint64 end)
{
    start = qMax<qint64>(start, 0);
    if (end <= start)
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(start))
        return QString();
    end = qMin(end, file.size());
    if (end <= start)
        return QString();
    return QString::fromUtf8(file.read(end - start));
}

} // namespace BuildRecordFile
