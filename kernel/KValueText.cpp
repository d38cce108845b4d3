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

QString cutMark(std::size_t wholeBytes)
{
    return QStringLiteral(" \u2026 [cut: the whole value has %1 bytes]").arg(qulonglong(wholeBytes));
}

} // namespace KValueText
