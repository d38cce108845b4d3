/*
 * Text helpers for reading configuration texts: a check for TRUE in any letter case, a splitter
 * that keeps empty parts, a strict decimal int parser with a fallback, and two tests on an item's
 * attributes.
 */
#include "PluginConfigText.h"

namespace PluginConfigText {

bool isTrue(const std::string& text)
{
    if (text.size() != 4)
        return false;
    static const char upper[] = "TRUE";
    for (size_t i = 0; i < 4; ++i) {
        const char c = text[i];
        // upper[i] + ('a' - 'A') is the lower-case letter, so each position takes either case:
        // "tRuE" passes, "TRUE " fails on its length.
        if (c != upper[i] && c != upper[i] + ('a' - 'A'))
            return false;
    }
    return true;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        // Parts begin past each separator, so "a;" gives "a" and "", and an empty text gives one
        // empty part.
        start = end + 1;
    }
}

int toInt(const std::string& text, int fallback)
{
    if (text.empty())
        return fallback;
    size_t i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size())
        return fallback;
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return fallback;
        value = value * 10 + (c - '0');
        // The cap lets "-2147483648" through and stops a long run of digits from growing without
        // end.
        if (value > 2147483648LL)
            return fallback;
    }
    value = negative ? -value : value;
    // After the sign is applied, only the positive 2147483648 is left out of range: "2147483648"
    // gives fallback, "-2147483648" gives INT_MIN.
    if (value > 2147483647LL)
        return fallback;
    return static_cast<int>(value);
}

bool isDisabled(const IConfigItem& item)
{
    const std::string& enabled = item.getAttribute("ParameterEnabled");
    // An empty "ParameterEnabled" counts as enabled; any text other than TRUE disables.
    return !enabled.empty() && !isTrue(enabled);
}

std::string fieldName(const IConfigItem& item, size_t position)
{
    const std::string& name = item.getAttribute("name");
    // position counts from zero, so the first unnamed item in the list is "parameter1".
    return name.empty() ? "parameter" + std::to_string(position + 1) : name;
}

} // namespace PluginConfigText
