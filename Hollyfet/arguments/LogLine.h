#pragma once

// The log-line writer of the built-ins and the node plug-ins.
//
// The messages are kept as printf-style texts ("Fail: Can not read %s!"), but
// nothing is formatted by printf: each conversion (%s, %d, %ld, %f, ...) is
// replaced by the text of the next value, so a value is never read as a format
// and no line is cut to a buffer's length.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace Tolvane {

namespace LogLineDetail {

inline std::string toText(std::string_view text)
{
    return std::string(text);
}

inline std::string toText(const char* text)
{
    return text ? std::string(text) : std::string();
}

template <typename Number, std::enable_if_t<std::is_arithmetic_v<Number>, int> = 0>
std::string toText(Number number)
{
    return std::to_string(number);
}

// Length of the conversion that starts at format[percent] ('%'), flags,
// width, precision and length letters included.
inline std::size_t conversionLength(std::string_view format, std::size_t percent)
{
    std::size_t end = format.find_first_not_of("-+ #0123456789.hlLqjzt", percent + 1);
    return end == std::string_view::npos ? format.size() - percent : end - percent + 1;
}

template <std::size_t Count>
void appendFormatted(std::string& log, std::string_view format,
                     const std::array<std::string, Count>& values)
{
    std::size_t nextValue = 0;
    std::size_t position = 0;
    while (position < format.size()) {
        const std::size_t percent = format.find('%', position);
        log.append(format.substr(position, percent - position));
        if (percent == std::string_view::npos)
            return;
        if (percent + 1 < format.size() && format[percent + 1] == '%') {
            log += '%';
            position = percent + 2;
            continue;
        }
        const std::size_t length = conversionLength(format, percent);
        if (nextValue < Count)
            log += values[nextValue++];
        else
            log.append(format.substr(percent, length));
        position = percent + length;
    }
}

} // namespace LogLineDetail

// Appends the format with its values, then "\r\n". The format is a literal of
// the program's own; a user's text goes in as a value.
template <std::size_t N, typename... Values>
void appendLogLine(std::string& log, const char (&format)[N], const Values&... values)
{
    const std::array<std::string, sizeof...(Values)> texts{LogLineDetail::toText(values)...};
    LogLineDetail::appendFormatted(log, std::string_view(format), texts);
    log += "\r\n";
}

} // namespace Tolvane
