#include "BuildFileFormat.h"

namespace BuildFileFormat {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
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

} // namespace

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
    if (isXmlSafe(value)) {
        writer.writeAttribute(name(attribute), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
        return;
    }
    const QByteArray raw = QByteArray::fromRawData(value.data(), static_cast<qsizetype>(value.size()));
    writer.writeAttribute(encodedName(attribute), QString::fromLatin1(raw.toBase64()));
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
            const QByteArray raw = QByteArray::fromBase64(candidate.value().toLatin1());
            return std::string(raw.constData(), static_cast<size_t>(raw.size()));
        }
    }
    return {};
}

} // namespace BuildFileFormat
