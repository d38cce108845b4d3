/*
 * Converts the form widgets' property values to and from the texts kept as item attributes:
 * booleans as TRUE or FALSE, orders as decimal text, lists joined by semicolons, and separator
 * flags through a table indexed by flag value.
 */
#include "WendleFieldText.h"

#include "PluginConfig.h"

namespace WendleFieldText {

namespace {

// Indexed by the separator flags' values.
const char* const SeparatorTexts[] = {
    PluginConfig::SeparatorQuoteNoSpace,
    PluginConfig::SeparatorQuoteWithSpace,
    PluginConfig::SeparatorSpace,
    PluginConfig::SeparatorNone,
};
// Four entries, so only flags 0 to 3 map to a text; the table's order has to follow the
// enumerations' values.
const int SeparatorCount = int(sizeof SeparatorTexts / sizeof SeparatorTexts[0]);
const int NoSpaceNoQuotation = 3;

} // namespace

QString boolText(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool isTrue(const QString& text)
{
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

int orderFromText(const QString& text)
{
    bool isNumber = false;
    const int order = text.toInt(&isNumber, 10);
    return isNumber ? order : 0;
}

QString joinList(const QStringList& entries)
{
    return entries.join(QLatin1Char(';'));
}

QStringList splitList(const QString& text)
{
    // Empty pieces are kept, so "a;;b" gives three entries and an empty text gives one empty
    // entry, not an empty list.
    return text.split(QLatin1Char(';'), Qt::KeepEmptyParts);
}

QString separatorText(int flag)
{
    if (flag < 0 || flag >= SeparatorCount)
        return QString();
    return QLatin1String(SeparatorTexts[flag]);
}

int separatorFlag(const QString& text)
{
    for (int flag = 0; flag < SeparatorCount; ++flag) {
        if (text == QLatin1String(SeparatorTexts[flag]))
            return flag;
    }
    return NoSpaceNoQuotation;
}

} // namespace WendleFieldText
