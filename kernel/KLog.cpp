/*
 * Formats a printf-style message into a string, prefixes its level in brackets, and hands the
 * finished line to writeStandardError.
 */
#include "KLog.h"

#include "KStandardStream.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

unsigned lowestLevel()
{
    // Read once, on the first call. A missing or non-numeric value gives 0, so every level is
    // written.
    static const unsigned level = [] {
        const char* text = std::getenv("TOLVANE_LOG_LEVEL");
        return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : 0u;
    }();
    return level;
}

} // namespace

void KLog(unsigned level, const char* format, ...)
{
    if (level < lowestLevel() || !format)
        return;

    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures the text with a copy of the argument list, because a va_list can be walked only
    // once. A formatting error yields an empty message.
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0u, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);

    // One write: whole lines, and no lock held here while a slow reader
    // takes it.
    const std::string line = '[' + std::to_string(level) + "] " + text + '\n';
    writeStandardError(line);
}
