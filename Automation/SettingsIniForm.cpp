#include "SettingsIniForm.h"

#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>
#include <QStringList>

namespace {

// The file is written here because QSettings cannot tell when the disk
// fills up while it writes.

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

QByteArray hexCode(char16_t c, int digits)
{
    return QByteArray::number(c, 16).toUpper().rightJustified(digits, '0');
}

// Letters, digits, "_", "-" and "." as they are; "/" as "\"; the rest as
// %XX or %UXXXX.
QByteArray escapedKey(const QString& key)
{
    QByteArray escaped;
    for (const QChar letter : key) {
        const char16_t c = letter.unicode();
        if (c == '/')
            escaped += '\\';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                 || c == '.')
            escaped += char(c);
        else if (c <= 0xff)
            escaped += '%' + hexCode(c, 2);
        else
            escaped += "%U" + hexCode(c, 4);
    }
    return escaped;
}

// Always quoted, so that commas, semicolons and blanks stay text. A hex
// digit right after a numeric escape is escaped too, or it would be read as
// part of that escape.
QByteArray escapedText(const QString& text)
{
    QString escaped = QStringLiteral("\"");
    // A leading "@" marks a typed value; "@@" is a text starting with "@".
    if (text.startsWith(QLatin1Char('@')))
        escaped += QLatin1Char('@');
    bool afterNumericEscape = false;
    for (const QChar letter : text) {
        const char16_t c = letter.unicode();
        if (afterNumericEscape && isHexDigit(c)) {
            escaped += QLatin1String("\\x") + QLatin1String(hexCode(c, 2));
            continue;
        }
        afterNumericEscape = false;
        switch (c) {
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        default:
            if (c < 0x20) {
                escaped += QLatin1String("\\x") + QLatin1String(hexCode(c, 2));
                afterNumericEscape = true;
            } else {
                escaped += letter;
            }
        }
    }
    escaped += QLatin1Char('"');
    return escaped.toUtf8();
}

QByteArray escapedValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QStringList)
        return escapedText(value.toString());
    // A list (a value with commas that a person wrote unquoted) stays one.
    QByteArrayList items;
    for (const QString& item : value.toStringList())
        items << escapedText(item);
    return items.isEmpty() ? escapedText(QString()) : items.join(", ");
}

// Keys without "/" go to [General]; "a/b/c" is key "b/c" of section [a].
QByteArray sectionsText(const QMap<QString, QVariant>& values)
{
    QMap<QString, QByteArray> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        sections[section] += escapedKey(it.key().mid(slash + 1)) + '=' + escapedValue(it.value()) + '\n';
    }
    QByteArray text;
    for (auto it = sections.constBegin(); it != sections.constEnd(); ++it) {
        if (!text.isEmpty())
            text += '\n';
        QByteArray header = escapedKey(it.key());
        if (header.isEmpty())
            header = "General";
        else if (header.compare("general", Qt::CaseInsensitive) == 0)
            header.prepend('%');
        text += '[' + header + "]\n" + it.value();
    }
    return text;
}

// Reading follows what QSettings does with every byte, so that a file that
// QSettings wrote, or a person, reads as it always did.

constexpr int Space = 1;
constexpr int Special = 2;

int traits(char c)
{
    switch (c) {
    case '\t':
    case ' ': return Space;
    case '\n':
    case '\r': return Space | Special;
    case '"':
    case ';':
    case '=':
    case '\\': return Special;
    default: return 0;
    }
}

// One logical line from `position` on: leading blanks, blank lines and
// comment lines skipped; ends at a line break outside quotes (a backslash
// before it continues the line) or at a ";" after the line's start. False
// at the end of the data.
bool readLine(const QByteArray& data, qsizetype& position, qsizetype& lineStart, qsizetype& lineLength,
              qsizetype& equals)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    equals = -1;
    lineStart = position;
    while (lineStart < size && (traits(data.at(lineStart)) & Space))
        ++lineStart;
    qsizetype i = lineStart;
    bool ended = false;
    while (i < size && !ended) {
        const char c = data.at(i++);
        if (!(traits(c) & Special))
            continue;
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                --i;
                ended = true;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == lineStart + 1) { // ';' starting a comment line
            while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                ++i;
            while (i < size && (traits(data.at(i)) & Space))
                ++i;
            lineStart = i;
        } else if (!inQuotes) { // ';' ending the line
            --i;
            ended = true;
        }
    }
    position = i;
    lineLength = i - lineStart;
    return lineLength > 0;
}

// UTF-8, with "%XX" and "%UXXXX" as the letter and "\" as "/".
QString unescapedKey(QByteArrayView bytes)
{
    const QString key = QString::fromUtf8(bytes);
    QString result;
    qsizetype i = 0;
    while (i < key.size()) {
        const QChar c = key.at(i);
        if (c == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c != QLatin1Char('%') || i == key.size() - 1) {
            result += c;
            ++i;
            continue;
        }
        qsizetype firstDigit = i + 1;
        int digits = 2;
        if (key.at(firstDigit) == QLatin1Char('U')) {
            ++firstDigit;
            digits = 4;
        }
        bool ok = false;
        const ushort code = firstDigit + digits > key.size() ? 0 : QStringView(key).sliced(firstDigit, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = firstDigit + digits;
    }
    return result;
}

void chopTrailingBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.endsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char('\t'))))
        text.chop(1);
}

// The letter that a one-letter escape ("\n", "\"", ...) stands for; 0 for
// none.
char escapedLetter(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\': return c;
    default: return 0;
    }
}

// A value's text: quotes, escapes, a backslash before a line break, blanks
// around unquoted text dropped. True when unquoted commas make it a list,
// whose items are then in `items`.
bool unescapedValue(QByteArrayView bytes, QString& text, QStringList& items)
{
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    qsizetype chopLimit = 0;
    // A backslash at the very end keeps the blanks before it.
    bool endsInEscape = false;
    const auto skipBlanks = [&] {
        while (i < bytes.size() && (bytes.at(i) == ' ' || bytes.at(i) == '\t'))
            ++i;
        chopLimit = text.size();
    };
    // A numeric escape: its digits, as many as there are.
    const auto numericEscape = [&](int base) {
        char16_t code = 0;
        while (i < bytes.size()) {
            const char digit = bytes.at(i);
            int value = -1;
            if (digit >= '0' && digit <= '9')
                value = digit - '0';
            else if (base == 16 && digit >= 'a' && digit <= 'f')
                value = digit - 'a' + 10;
            else if (base == 16 && digit >= 'A' && digit <= 'F')
                value = digit - 'A' + 10;
            if (value < 0 || value >= base)
                break;
            code = char16_t(code * base + value);
            ++i;
        }
        text += QChar(code);
    };

    skipBlanks();
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c == '\\') {
            ++i;
            if (i >= bytes.size()) {
                endsInEscape = true;
                break;
            }
            const char escaped = bytes.at(i++);
            if (const char letter = escapedLetter(escaped)) {
                text += QLatin1Char(letter);
            } else if (escaped == 'x') {
                if (i >= bytes.size()) {
                    endsInEscape = true;
                    break;
                }
                const char digit = bytes.at(i);
                if (!isHexDigit(char16_t(digit))) {
                    chopLimit = text.size();
                    continue;
                }
                numericEscape(16);
            } else if (escaped >= '0' && escaped <= '7') {
                --i;
                numericEscape(8);
            } else if (escaped == '\n' || escaped == '\r') {
                if (i < bytes.size()) {
                    const char after = bytes.at(i);
                    if ((after == '\n' || after == '\r') && after != escaped)
                        ++i;
                }
            } // any other escaped letter is dropped
            chopLimit = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(text, chopLimit);
            isList = true;
            items.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype end = i + 1;
            while (end < bytes.size() && bytes.at(end) != '\\' && bytes.at(end) != '"' && bytes.at(end) != ',')
                ++end;
            text += fromUtf8(bytes.sliced(i, end - i));
            i = end;
        }
    }
    if (!quoted && !endsInEscape)
        chopTrailingBlanks(text, chopLimit);
    if (isList)
        items.append(text);
    return isList;
}

// "@Size(1 2)": the words between the parentheses, a ")" ending a word.
QStringList typedArguments(const QString& text, qsizetype open)
{
    QStringList words;
    QString word;
    for (const QChar c : QStringView(text).sliced(open + 1)) {
        if (c == QLatin1Char(')')) {
            words.append(word);
        } else if (c == QLatin1Char(' ')) {
            words.append(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A text that starts with "@" may name a typed value.
QVariant typedValue(const QString& text)
{
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    if (text.endsWith(QLatin1Char(')'))) {
        if (text.startsWith(QLatin1String("@ByteArray(")))
            return QStringView(text).sliced(11).chopped(1).toLatin1();
        if (text.startsWith(QLatin1String("@String(")))
            return QStringView(text).sliced(8).chopped(1).toString();
        const bool dateTime = text.startsWith(QLatin1String("@DateTime("));
        if (dateTime || text.startsWith(QLatin1String("@Variant("))) {
            QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant value;
            stream >> value;
            return value;
        }
        if (text.startsWith(QLatin1String("@Rect("))) {
            const QStringList numbers = typedArguments(text, 5);
            if (numbers.size() == 4)
                return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
        } else if (text.startsWith(QLatin1String("@Size("))) {
            const QStringList numbers = typedArguments(text, 5);
            if (numbers.size() == 2)
                return QSize(numbers[0].toInt(), numbers[1].toInt());
        } else if (text.startsWith(QLatin1String("@Point("))) {
            const QStringList numbers = typedArguments(text, 6);
            if (numbers.size() == 2)
                return QPoint(numbers[0].toInt(), numbers[1].toInt());
        } else if (text == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (text.startsWith(QLatin1String("@@")))
        return text.mid(1);
    return text;
}

QVariant listValue(const QStringList& items)
{
    QStringList texts;
    for (const QString& item : items) {
        if (item.startsWith(QLatin1Char('@')) && !item.startsWith(QLatin1String("@@"))) {
            QVariantList values;
            for (const QString& each : items)
                values.append(typedValue(each));
            return values;
        }
        texts.append(item.startsWith(QLatin1Char('@')) ? item.mid(1) : item);
    }
    return texts;
}

// "a//b/" as "a/b", as QSettings looks a key up.
QString normalizedKey(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

} // namespace

namespace SettingsIniForm {

QByteArray text(const QMap<QString, QVariant>& values)
{
    return sectionsText(values);
}

bool parse(const QByteArray& bytes, QMap<QString, QVariant>& values)
{
    static const QByteArray ByteOrderMark("\xEF\xBB\xBF");
    QMap<QString, QVariant> parsed;
    bool ok = true;
    QString section;
    qsizetype position = bytes.startsWith(ByteOrderMark) ? ByteOrderMark.size() : 0;
    qsizetype lineStart = 0;
    qsizetype lineLength = 0;
    qsizetype equals = -1;
    while (readLine(bytes, position, lineStart, lineLength, equals)) {
        const QByteArrayView line = QByteArrayView(bytes).sliced(lineStart, lineLength);
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                ok = false;
            const QByteArray name = line.sliced(1, (close < 0 ? line.size() : close) - 1).toByteArray().trimmed();
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
            else
                section = unescapedKey(name) + QLatin1Char('/');
            continue;
        }
        // A line without "=" is passed over, as QSettings does.
        if (equals < 0)
            continue;
        qsizetype keyEnd = equals;
        while (keyEnd > lineStart && (traits(bytes.at(keyEnd - 1)) & Space))
            --keyEnd;
        const QString key = section + unescapedKey(QByteArrayView(bytes).sliced(lineStart, keyEnd - lineStart));
        QString text;
        QStringList items;
        const QByteArrayView value = QByteArrayView(bytes).sliced(equals + 1, lineStart + lineLength - equals - 1);
        parsed.insert(key, unescapedValue(value, text, items) ? listValue(items) : typedValue(text));
    }
    // A key is looked up as QSettings looks it up.
    values.clear();
    for (auto it = parsed.constBegin(); it != parsed.constEnd(); ++it)
        values.insert(it.key(), it.key().isEmpty() ? QVariant() : parsed.value(normalizedKey(it.key())));
    return ok;
}

} // namespace SettingsIniForm
