#include "KValueText.h"

#include <algorithm>

namespace KValueText {

QString shown(std::string_view value, Transform transform, qsizetype limit)
{
    // Enough bytes for `limit` characters, cut back to the start of one.
    std::size_t take = std::min(value.size(), std::size_t(limit) * 4);
    while (take > 0 && take < value.size() && (static_cast<unsigned char>(value[take]) & 0xC0) == 0x80)
        --take;
    QString text = QString::fromUtf8(value.data(), qsizetype(take));
    if (transform)
        text = transform(text);
    if (take == value.size() && text.size() <= limit)
        return text;

    qsizetype keep = std::min(limit, text.size());
    // Never half of a character outside the basic plane.
    if (keep > 0 && keep < text.size() && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    return text + cutMark(value.size());
}

std::optional<QString> whole(std::string_view value, qsizetype limit, Transform transform)
{
    // Every 4 bytes of UTF-8 give at least one character, and a transform
    // never shortens the text.
    if (value.size() > std::size_t(limit) * 4)
        return std::nullopt;
    QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    if (transform)
        text = transform(text);
    if (text.size() > limit)
        return std::nullopt;
    return text;
}

QString cutMark(std::size_t wholeBytes)
{
    return QStringLiteral(" \u2026 [cut: the whole value has %1 bytes]").arg(qulonglong(wholeBytes));
}

} // namespace KValueText
