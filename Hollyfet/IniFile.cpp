/*
 * Keeps an ini file as a list of lines, each holding its text and its own line end, plus any UTF-8
 * byte order mark, so that toBytes rebuilds an unchanged file byte for byte. load fills the list
 * through parse. value and setValue find a section as a line range with findSection, then a key
 * inside it with findKey. setValue then rewrites the value part of the found line, inserts a new
 * line at the end of the section, or appends a new section. save makes the folder, checks write
 * permission and writes toBytes atomically. Errors go through fail, which stores the reason and
 * answers false.
 */
#include "IniFile.h"

#include "KAtomicFile.h"
#include "KRegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QByteArray Utf8ByteOrderMark("\xEF\xBB\xBF");

bool isComment(const QByteArray& trimmed)
{
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// The name of a "[name]" line; nullopt for any other line.
std::optional<QByteArray> sectionName(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.startsWith('['))
        return std::nullopt;
    // lastIndexOf keeps a ']' inside the name, so "[a]b]" gives "a]b". close < 1 rejects a line
    // with no ']' at all.
    const qsizetype close = trimmed.lastIndexOf(']');
    if (close < 1)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

// The key of a "key = value" line; nullopt for comments and other lines.
std::optional<QByteArray> keyName(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    const qsizetype equals = trimmed.indexOf('=');
    // Section headers are excluded even when they hold an '=', so "[a=b]" is never read as a key.
    if (trimmed.isEmpty() || isComment(trimmed) || equals < 0 || sectionName(line))
        return std::nullopt;
    return trimmed.left(equals).trimmed();
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray readValue(const QByteArray& line)
{
    // This is the text after the first '='. A lone '"' keeps its quote, because stripping needs at
    // least two characters.
    QByteArray value = line.mid(line.indexOf('=') + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

// Quoted when reading it back would change it otherwise.
QByteArray writtenValue(const QByteArray& value)
{
    // A value with a blank at either end, or one already enclosed in double quotes, would lose
    // that when readValue reads it back. Such a value gets one more pair of quotes, which
    // readValue strips again: " x" is written as "\" x\"".
    const bool keepsAsIs = value.trimmed() == value && !(value.startsWith('"') && value.endsWith('"'));
    return keepsAsIs || value.isEmpty() ? value : '"' + value + '"';
}

bool hasLineBreak(const QByteArray& text)
{
    return text.contains('\n') || text.contains('\r');
}

} // namespace

bool IniFile::load(const QString& path)
{
    m_error.clear();
    m_lines.clear();
    m_byteOrderMark.clear();
    m_notRegularFile = false;
    QByteArray bytes;
    QString reason;
    switch (readRegularFile(path, bytes, &reason)) {
    case KFileOpen::Opened:
        parse(bytes);
        return true;
    // A missing file is no error: the object stays empty, and a later save creates the file.
    case KFileOpen::Missing:
        return true;
    case KFileOpen::NotRegular:
        // The flag is set before failing, so callers can tell a non-regular file from a read
        // failure.
        m_notRegularFile = true;
        break;
    case KFileOpen::Failed:
        break;
    }
    return fail(reason);
}

void IniFile::parse(const QByteArray& bytes)
{
    qsizetype position = 0;
    // The mark is set aside so that keys on the first line are still found, and toBytes writes it
    // back.
    if (bytes.startsWith(Utf8ByteOrderMark)) {
        m_byteOrderMark = Utf8ByteOrderMark;
        position = Utf8ByteOrderMark.size();
    }
    while (position < bytes.size()) {
        const qsizetype lineFeed = bytes.indexOf('\n', position);
        const qsizetype end = lineFeed < 0 ? bytes.size() : lineFeed;
        Line line{bytes.mid(position, end - position), lineFeed < 0 ? QByteArray() : QByteArray("\n")};
        // A '\r' counts as part of the line end only when a '\n' follows it. A last line ending in
        // a bare '\r' keeps it in its text.
        if (line.text.endsWith('\r') && !line.ending.isEmpty()) {
            line.text.chop(1);
            line.ending = "\r\n";
        }
        m_lines.append(line);
        // end + 1 steps past the '\n'. A file ending in '\n' gives no empty trailing line: for
        // "a\n" the position becomes 2, which equals the size.
        position = end + 1;
    }
}

QByteArray IniFile::toBytes() const
{
    QByteArray bytes = m_byteOrderMark;
    for (const Line& line : m_lines)
        bytes += line.text + line.ending;
    return bytes;
}

bool IniFile::save(const QString& path)
{
    m_error.clear();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("can not make the folder %1").arg(info.absolutePath()));
    // The new file takes the old one's place by a rename, which asks only
    // the folder's permission: a file the user may not write is refused here,
    // as a settings file would be.
    QString error;
    if (!userMayWrite(path, &error))
        return fail(QStringLiteral("cannot write %1: %2").arg(path, error));
    return writeFileAtomically(path, toBytes(), &error) || fail(error);
}

IniFile::Range IniFile::findSection(const QByteArray& section) const
{
    // Section "" holds the lines before the first header.
    int begin = section.isEmpty() ? 0 : -1;
    for (int i = 0; i < m_lines.size(); ++i) {
        const std::optional<QByteArray> name = sectionName(m_lines[i].text);
        if (!name)
            continue;
        if (begin >= 0)
            return {begin, i, true};
        if (sameName(*name, section))
            begin = i + 1;
    }
    if (begin >= 0)
        return {begin, int(m_lines.size()), true};
    // A missing section reports an empty range at the end of the file, with exists false.
    return {int(m_lines.size()), int(m_lines.size()), false};
}

int IniFile::findKey(const Range& range, const QByteArray& key) const
{
    for (int i = range.begin; i < range.end; ++i) {
        const std::optional<QByteArray> name = keyName(m_lines[i].text);
        // The first matching key in the range wins; later duplicates are neither read nor changed.
        if (name && sameName(*name, key))
            return i;
    }
    return -1;
}

std::optional<QByteArray> IniFile::value(const QByteArray& section, const QByteArray& key) const
{
    const Range range = findSection(section.trimmed());
    if (!range.exists)
        return std::nullopt;
    const int line = findKey(range, key.trimmed());
    if (line < 0)
        return std::nullopt;
    return readValue(m_lines[line].text);
}

bool IniFile::setValue(const QByteArray& rawSection, const QByteArray& rawKey, const QByteArray& value)
{
    m_error.clear();
    const QByteArray section = rawSection.trimmed();
    const QByteArray key = rawKey.trimmed();
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return fail(QStringLiteral("a section, key or value can not hold a line break"));
    // These are checked after trimming. A key starting with ';', '#' or '[' would read back as a
    // comment or a section header.
    if (key.isEmpty() || key.contains('=') || isComment(key) || key.startsWith('['))
        return fail(QStringLiteral("\"%1\" can not be a key").arg(QString::fromUtf8(key)));

    const QByteArray written = writtenValue(value);
    const Range range = findSection(section);
    if (!range.exists) {
        appendSection(section, key + '=' + written);
        return true;
    }
    const int line = findKey(range, key);
    if (line >= 0) {
        // Everything up to the value stays: the key's spelling and the
        // blanks around "=".
        QByteArray& text = m_lines[line].text;
        // Only the blanks right after '=' are kept, and everything after them is replaced: "Key =
        // old" becomes "Key = new".
        qsizetype valueStart = text.indexOf('=') + 1;
        while (valueStart < text.size() && (text[valueStart] == ' ' || text[valueStart] == '\t'))
            ++valueStart;
        text = text.left(valueStart) + written;
        return true;
    }
    // After the section's last non-blank line, so that the blank lines that
    // part it from the next section stay where they are.
    int position = range.end;
    // For a section holding x=1 followed by two blank lines before the next header, the new key
    // goes right after x=1.
    while (position > range.begin && m_lines[position - 1].text.trimmed().isEmpty())
        --position;
    insertLine(position, key + '=' + written);
    return true;
}

void IniFile::insertLine(int position, const QByteArray& text)
{
    // The line before gets an ending if it was the file's last one without.
    if (position > 0 && m_lines[position - 1].ending.isEmpty())
        m_lines[position - 1].ending = newline();
    m_lines.insert(position, Line{text, newline()});
}

void IniFile::appendSection(const QByteArray& section, const QByteArray& entry)
{
    if (section.isEmpty()) {
        insertLine(0, entry);
        return;
    }
    // A blank line separates the new header from a non-blank last line. In an empty file the
    // header becomes the first line.
    if (!m_lines.isEmpty() && !m_lines.last().text.trimmed().isEmpty())
        insertLine(m_lines.size(), QByteArray());
    insertLine(m_lines.size(), '[' + section + ']');
    insertLine(m_lines.size(), entry);
}

QByteArray IniFile::newline() const
{
    // The file's own line end; a new file gets this platform's.
    for (const Line& line : m_lines) {
        // The first line end found decides, so in a file that mixes line ends, new lines take the
        // first one's.
        if (!line.ending.isEmpty())
            return line.ending;
    }
    return "\n";
}

bool IniFile::fail(const QString& reason)
{
    m_error = reason;
    return false;
}
