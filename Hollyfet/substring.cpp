/*
 * Cuts a part out of a text read through the shared string options, either by position and length
 * or between two marker texts, and stores it. Position mode is taken when a start or a length is
 * given; otherwise the markers are used, and with neither marker the text passes through
 * unchanged. Both helpers change the text in place and return false after logging, which makes
 * execute return -1 without storing anything.
 */
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <optional>

using namespace Hollyfet;

namespace {

std::optional<qsizetype> toInteger(const QString& text)
{
    bool isNumber = false;
    const qlonglong number = text.toLongLong(&isNumber, 10);
    // Only a base-10 number is accepted; an empty text fails too, which is why an empty length is
    // handled before the call.
    return isNumber ? std::optional<qsizetype>(number) : std::nullopt;
}

// The part from a start position with a length (empty: to the end); a
// negative start counts from the end.
bool substringByPosition(QString& text, const QString& start, const QString& length, std::string& log)
{
    // Given only a length, the empty start is not a number, so this fails and nothing is cut.
    std::optional<qsizetype> position = toInteger(start);
    if (!position) {
        appendLogLine(log, "Error: start position is not correct!\r\n");
        return false;
    }
    // A length of -1 makes QString::mid take the rest of the text.
    std::optional<qsizetype> count = length.isEmpty() ? std::optional<qsizetype>(-1) : toInteger(length);
    if (!count) {
        appendLogLine(log, "Error: length is not correct!\r\n");
        return false;
    }
    // For "abcdef", a start of -2 becomes 4, so an empty length gives "ef"; a start still out of
    // range after the shift goes to mid as it is.
    if (*position < 0)
        *position += text.size();
    text = text.mid(*position, *count);
    return true;
}

struct Markers
{
    QString start;
    QString end;
    bool includeMarkers = false;
    Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
};

// The part between a start and an end marker. The end marker is searched
// after the start marker, so that a pair of equal markers (quotes, say)
// encloses the text between them, markers included or not.
bool substringByMarkers(QString& text, const Markers& markers, std::string& log)
{
    // With neither marker there is nothing to cut, and the text is kept as it was read.
    if (markers.start.isEmpty() && markers.end.isEmpty())
        return true;
    // An empty start marker matches at 0, so an end marker alone cuts from the beginning of the
    // text.
    const qsizetype startFound = text.indexOf(markers.start, 0, markers.sensitivity);
    if (startFound < 0) {
        appendLogLine(log, "Error: Can not find start string!\r\n");
        return false;
    }
    const qsizetype afterStart = startFound + markers.start.size();
    const qsizetype begin = markers.includeMarkers ? startFound : afterStart;
    // Searching from afterStart keeps the end marker from overlapping the start one: in say "hi"
    // now, with a quote as both markers, the start is at 4 and the end at 7, giving hi.
    const qsizetype endFound =
        markers.end.isEmpty() ? -1 : text.indexOf(markers.end, afterStart, markers.sensitivity);
    if (endFound < 0) {
        appendLogLine(log, "No endstring, will get the substring till end\r\n");
        // A missing end marker is not an error: the cut runs to the end of the text.
        text = text.mid(begin);
        return true;
    }
    // With the markers included, the same example gives "hi" with its quotes, from begin 4 to end
    // 8.
    const qsizetype end = markers.includeMarkers ? endFound + markers.end.size() : endFound;
    text = text.mid(begin, end - begin);
    return true;
}

} // namespace

// "substring": cuts a part out of a text, by position and length or between
// two marker texts.
namespace BIStringSubstringNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        StringOptions io(parser);
        TextOption& startPos = parser.addText("1", "startpos", "start pos");
        TextOption& length = parser.addText("2", "length", "length");
        TextOption& startString = parser.addText("3", "startstring", "start string");
        TextOption& endString = parser.addText("4", "endstring", "end string");
        SwitchOption& includeStartEnd = parser.addSwitch("5", "includestartend", "include start end string");
        SwitchOption& caseSensitive = parser.addSwitch("6", "case", "Case sensitive search");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString text;
        if (!io.readInput(*variables, log, text))
            return -1;

        const QString start = decodedTrimmed(startPos.value());
        const QString count = decodedTrimmed(length.value());
        bool cut = false;
        // Position mode wins whenever either value is given, and the markers are then ignored.
        if (!start.isEmpty() || !count.isEmpty()) {
            cut = substringByPosition(text, start, count, log);
        } else {
            Markers markers;
            markers.start = decodedTrimmed(startString.value());
            markers.end = decodedTrimmed(endString.value());
            markers.includeMarkers = includeStartEnd.isSet();
            markers.sensitivity = caseSensitive.isSet() ? Qt::CaseSensitive : Qt::CaseInsensitive;
            cut = substringByMarkers(text, markers, log);
        }
        if (!cut)
            return -1;
        io.storeResult(*variables, log, text);
        return 0;
    });
}

} // namespace BIStringSubstringNamespace
