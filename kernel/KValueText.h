#pragma once

#include <QString>

#include <optional>
#include <string_view>

// What a view shows of a variable's value. A value can hold hundreds of
// megabytes of a step's output: laying all of it out in a widget takes
// seconds and gigabytes, and the font engine gives up on it. A view shows at
// most a bounded prefix, followed by a mark that names the whole value's
// length; the value itself stays whole wherever it is kept or edited.
namespace KValueText {

// The characters of a value that a view shows at most.
constexpr qsizetype ShownLength = 1000;

// Turns the shown part into what the view displays (an escaping), or null.
using Transform = QString (*)(const QString&);

// `value` (UTF-8) as a view shows it: the whole text when it has at most
// `limit` characters once transformed; else its first `limit` characters and
// cutMark(). Reads only the start of `value`.
QString shown(std::string_view value, Transform transform = nullptr, qsizetype limit = ShownLength);

// The mark after a cut text, naming the length of the whole value in bytes.
QString cutMark(std::size_t wholeBytes);

// For an editor that holds at most `limit` characters: `value` whole as
// its text (transformed) when it fits, else nothing. Converts nothing of a
// value too long in any case. Bytes that are no UTF-8 become replacement
// characters: an editor keeps the value's own bytes while its text is left
// as it was.
std::optional<QString> whole(std::string_view value, qsizetype limit, Transform transform = nullptr);

} // namespace KValueText
