#include "BuildFileFormat.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace BuildFileFormat {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Eight bytes at a time for the long texts a build file can hold (a step's
// output in a variable): the bytes of a word are tested together.
constexpr std::uint64_t everyByte(unsigned char byte)
{
    return 0x0101010101010101ull * byte;
}

std::uint64_t wordAt(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of a byte is set in the mask when the byte is below `limit`
// (at most 0x80); others may be set, but only above such a byte.
std::uint64_t belowMask(std::uint64_t word, unsigned char limit)
{
    return (word - everyByte(limit)) & ~word;
}

// Printable ASCII only: no control character and nothing of UTF-8's
// multi-byte sequences.
std::uint64_t notPrintableAsciiMask(std::uint64_t word)
{
    return word | belowMask(word, 0x20);
}

// A byte that an attribute writes as a reference: a control character (in
// a text XML holds, tab and line ends), '"' or '&' (0x22 and 0x26, alike but
// for 0x04), '<' or '>' (0x3C and 0x3E, alike but for 0x02).
std::uint64_t needsReferenceMask(std::uint64_t word)
{
    return belowMask(word, 0x20) | belowMask((word | everyByte(0x04)) ^ everyByte(0x26), 0x01)
        | belowMask((word | everyByte(0x02)) ^ everyByte(0x3E), 0x01);
}

// The first offset from `from` on, short of `end`, where a word of eight
// bytes may have a byte that `mask` marks; four words at a time while none
// does.
template<std::uint64_t (*mask)(std::uint64_t)>
size_t skipWords(const char* bytes, size_t from, size_t end)
{
    constexpr std::uint64_t High = everyByte(0x80);
    while (end - from >= 32) {
        const char* at = bytes + from;
        if (((mask(wordAt(at)) | mask(wordAt(at + 8)) | mask(wordAt(at + 16)) | mask(wordAt(at + 24))) & High) != 0)
            break;
        from += 32;
    }
    while (end - from >= 8 && (mask(wordAt(bytes + from)) & High) == 0)
        from += 8;
    return from;
}

// The code point of a valid UTF-8 sequence starting at text[i] and its length;
// false for broken, overlong or surrogate sequences.
bool decodeSequence(const std::string& text, size_t i, char32_t& codePoint, size_t& length)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return false;
    }
    if (i + length > text.size())
        return false;
    for (size_t k = 1; k < length; ++k) {
        if (!isContinuation(byte(k)))
            return false;
        codePoint = (codePoint << 6) | (byte(k) & 0x3F);
    }
    return codePoint >= minimum && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

QString encodedName(const char16_t* attribute)
{
    return name(attribute) + QLatin1String(EncodedSuffix);
}

// Whether the byte stands for itself in an attribute value: '<', '>', '&',
// '"' and the line ends and tab (which a parser would fold to blanks) are
// written as references.
struct PlainBytes
{
    bool plain[256];
    constexpr PlainBytes() : plain()
    {
        for (int byte = 0; byte < 256; ++byte)
            plain[byte] = byte != '<' && byte != '>' && byte != '&' && byte != '"' && byte != '\t' && byte != '\n'
                && byte != '\r';
    }
};
constexpr PlainBytes Plain;

const char* reference(unsigned char byte)
{
    switch (byte) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    default: return "&#13;";
    }
}

// Gathers an attribute's bytes and hands them to the device a piece at a
// time, so that a long value costs one piece of memory, not a copy. After a
// failed write the rest is dropped: the device keeps its error.
class TextPieces
{
public:
    // `expected`: about the bytes to come; a short text takes no more
    // memory than it needs.
    TextPieces(QIODevice& device, size_t expected)
        : m_device(device)
        , m_size(qsizetype(std::min(expected, size_t(TextPieceSize))))
        , m_piece(new char[size_t(m_size) + Base64Group])
    {
    }

    void append(QByteArrayView bytes)
    {
        for (qsizetype from = 0; from < bytes.size() && !m_failed;) {
            const qsizetype length = std::min(bytes.size() - from, m_size - m_used);
            std::memcpy(m_piece.get() + m_used, bytes.data() + from, size_t(length));
            m_used += length;
            from += length;
            if (m_used >= m_size)
                flush();
        }
    }

    void appendEscaped(const std::string& text)
    {
        const char* const data = text.data();
        const size_t size = text.size();
        size_t from = 0;
        while (from < size && !m_failed) {
            // Plain bytes up to the next one that needs a reference.
            const size_t end = std::min(size, from + LongestRun);
            size_t at = skipWords<needsReferenceMask>(data, from, end);
            while (at < end && Plain.plain[static_cast<unsigned char>(data[at])])
                ++at;
            appendPlain(data + from, at - from);
            if (at < end) {
                const char* escaped = reference(static_cast<unsigned char>(data[at++]));
                append(QByteArrayView(escaped, qsizetype(std::strlen(escaped))));
            }
            from = at;
        }
    }

    // Base64 of the whole text, as QByteArray::toBase64() writes it: the
    // padding only at the end.
    void appendBase64(const std::string& text)
    {
        static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
        const size_t size = text.size();
        for (size_t at = 0; at < size && !m_failed; at += 3) {
            const unsigned bits = (unsigned(byte(at)) << 16) | (at + 1 < size ? unsigned(byte(at + 1)) << 8 : 0u)
                | (at + 2 < size ? unsigned(byte(at + 2)) : 0u);
            char* out = m_piece.get() + m_used;
            out[0] = Alphabet[(bits >> 18) & 0x3F];
            out[1] = Alphabet[(bits >> 12) & 0x3F];
            out[2] = at + 1 < size ? Alphabet[(bits >> 6) & 0x3F] : '=';
            out[3] = at + 2 < size ? Alphabet[bits & 0x3F] : '=';
            m_used += Base64Group;
            if (m_used >= m_size)
                flush();
        }
    }

    // A run of a piece or more goes to the device as it is, not through
    // the piece.
    void appendPlain(const char* bytes, size_t size)
    {
        if (size < size_t(m_size)) {
            append(QByteArrayView(bytes, qsizetype(size)));
            return;
        }
        flush();
        if (!m_failed)
            m_failed = m_device.write(bytes, qint64(size)) != qint64(size);
    }

    void flush()
    {
        if (m_used > 0 && !m_failed)
            m_failed = m_device.write(m_piece.get(), m_used) != m_used;
        m_used = 0;
    }

private:
    // A piece may pass its size by one group of base64.
    static constexpr qsizetype Base64Group = 4;
    // Plain bytes scanned before they are written: the scan and the write
    // share the processor's cache.
    static constexpr size_t LongestRun = 16 * size_t(TextPieceSize);

    QIODevice& m_device;
    const qsizetype m_size;
    std::unique_ptr<char[]> m_piece;
    qsizetype m_used = 0;
    bool m_failed = false;
};

} // namespace

std::string fromBase64(QStringView text)
{
    // Straight into the bytes: a captured output can be hundreds of
    // megabytes, not worth a Latin-1 copy and a byte array besides. As
    // QByteArray::fromBase64 does, a character outside the alphabet ("=" too)
    // is skipped.
    std::string bytes;
    bytes.reserve(static_cast<size_t>(text.size()) / 4 * 3 + 3);
    quint32 bits = 0;
    int bitCount = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        int digit = -1;
        if (unit >= u'A' && unit <= u'Z')
            digit = unit - u'A';
        else if (unit >= u'a' && unit <= u'z')
            digit = unit - u'a' + 26;
        else if (unit >= u'0' && unit <= u'9')
            digit = unit - u'0' + 52;
        else if (unit == u'+')
            digit = 62;
        else if (unit == u'/')
            digit = 63;
        if (digit < 0)
            continue;
        bits = (bits << 6) | quint32(digit);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<char>(bits >> bitCount));
            bits &= (1u << bitCount) - 1;
        }
    }
    return bytes;
}

std::string toStdString(QStringView text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = data[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
            continue;
        }
        char32_t codePoint = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < size && data[i + 1] >= 0xDC00 && data[i + 1] <= 0xDFFF) {
            codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(data[i + 1]) - 0xDC00);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            codePoint = 0xFFFD; // a lone surrogate, as Qt's own conversion does
        }
        appendUtf8(out, codePoint);
    }
    return out;
}

QStringView attributeValue(const QXmlStreamAttributes& attributes, const char16_t* attribute)
{
    const QStringView wanted(attribute);
    for (const QXmlStreamAttribute& candidate : attributes) {
        if (candidate.name() == wanted)
            return candidate.value();
    }
    return {};
}

bool isXmlSafe(const std::string& text)
{
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        i = skipWords<notPrintableAsciiMask>(text.data(), i, size);
        if (i == size)
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
                return false;
            ++i;
            continue;
        }
        char32_t codePoint = 0;
        size_t length = 0;
        if (!decodeSequence(text, i, codePoint, length) || codePoint == 0xFFFE || codePoint == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

void writeText(QXmlStreamWriter& writer, const char16_t* attribute, const std::string& value)
{
    QIODevice* device = writer.device();
    if (!device) {
        // A writer into a QString: no bytes to stream.
        if (isXmlSafe(value))
            writer.writeAttribute(name(attribute), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
        else
            writer.writeAttribute(encodedName(attribute), QString::fromLatin1(QByteArray::fromRawData(
                value.data(), static_cast<qsizetype>(value.size())).toBase64()));
        return;
    }
    // The writer hands every call's bytes to its device at once, so the
    // attribute can go there directly, in the bytes the writer would write,
    // without a UTF-16 copy of a value that may be hundreds of megabytes.
    const bool safe = isXmlSafe(value);
    const QByteArray attributeName = (safe ? name(attribute) : encodedName(attribute)).toLatin1();
    const size_t valueBytes = safe ? value.size() : (value.size() + 2) / 3 * 4;
    TextPieces pieces(*device, size_t(attributeName.size()) + valueBytes + 4);
    pieces.append(" ");
    pieces.append(attributeName);
    pieces.append("=\"");
    if (safe)
        pieces.appendEscaped(value);
    else
        pieces.appendBase64(value);
    pieces.append("\"");
    pieces.flush();
}

std::string readText(const QXmlStreamAttributes& attributes, const char16_t* attribute)
{
    const QStringView wanted(attribute);
    for (const QXmlStreamAttribute& candidate : attributes) {
        if (candidate.name() == wanted)
            return toStdString(candidate.value());
    }
    const QString encoded = encodedName(attribute);
    for (const QXmlStreamAttribute& candidate : attributes) {
        if (candidate.name() == encoded) {
            return fromBase64(candidate.value());
        }
    }
    return {};
}

} // namespace BuildFileFormat
