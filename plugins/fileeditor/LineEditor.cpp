#include "LineEditor.h"

#include <QStringView>

#include <utility>

namespace Quillmere {

namespace {

// Only blanks and tabs separate words; any other character belongs to a word.
bool isBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

// The code point that ends just before index, surrogate pairs joined.
char32_t codePointBefore(QStringView text, qsizetype index)
{
    const QChar last = text.at(index - 1);
    if (last.isLowSurrogate() && index >= 2 && text.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(text.at(index - 2), last);
    return last.unicode();
}

char32_t codePointAt(QStringView text, qsizetype index)
{
    const QChar first = text.at(index);
    if (first.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(index + 1));
    return first.unicode();
}

// Where the search goes on behind a match left as it is. An empty match
// moves on by one character, a surrogate pair being one character: the
// regular expression cannot search from the middle of one.
qsizetype behind(QStringView text, qsizetype start, qsizetype length)
{
    if (length > 0)
        return start + length;
    const bool isPair = start + 1 < text.size() && text.at(start).isHighSurrogate()
                        && text.at(start + 1).isLowSurrogate();
    return start + (isPair ? 2 : 1);
}

// Where a whole word may start next after a candidate at start that was
// not one: behind the first character from start on that is no word
// character. A candidate starting before that follows a word character and
// can not stand alone either; one overlapping the candidate just rejected
// may ("a a" in "ba a a"). Past the end when no such character is left.
qsizetype nextWordStart(QStringView text, qsizetype start)
{
    qsizetype index = start;
    while (index < text.size()) {
        const char32_t character = codePointAt(text, index);
        index += QChar::requiresSurrogates(character) ? 2 : 1;
        if (!QChar::isLetterOrNumber(character))
            return index;
    }
    return text.size() + 1;
}

} // namespace

// A line during its edit: the edited text up to the search position, then
// the rest of the line as it was read. Matches are searched in the line as
// read, and the edited text only ever grows at its end, so a line with
// thousands of matches costs no more than copying it once.
class LineEditor::EditedLine
{
public:
    explicit EditedLine(const QString& original) : m_original(original) {}

    const QString& original() const { return m_original; }
    // Where the unsearched rest starts in the line as read.
    qsizetype cursor() const { return m_cursor; }
    // The edited text before the cursor.
    QString& head() { return m_head; }
    const QString& head() const { return m_head; }
    bool changed() const { return m_changed; }

    // Takes the text as read up to index; an index past the end means that
    // nothing is left to search.
    void keepUpTo(qsizetype index)
    {
        const qsizetype end = qMin(index, m_original.size());
        if (end > m_cursor)
            m_head += QStringView(m_original).sliced(m_cursor, end - m_cursor);
        m_cursor = qMax(m_cursor, index);
    }

    // Puts the replacement in place of the text as read from the cursor up to end.
    void replaceUpTo(qsizetype end, const QString& replacement)
    {
        m_changed |= QStringView(m_original).sliced(m_cursor, end - m_cursor) != replacement;
        m_head += replacement;
        m_cursor = end;
    }

    // Puts the replacement in place of a span of the edited text.
    void replaceInHead(const TextSpan& span, const QString& replacement)
    {
        m_changed |= QStringView(m_head).sliced(span.start, span.length) != replacement;
        m_head.replace(span.start, span.length, replacement);
    }

    QString finish()
    {
        m_head += QStringView(m_original).sliced(qMin(m_cursor, m_original.size()));
        return std::move(m_head);
    }

private:
    const QString& m_original;
    QString m_head;
    qsizetype m_cursor = 0;
    bool m_changed = false;
};

LineEditor::LineEditor(FindReplaceOptions options)
    : m_options(std::move(options))
    , m_matcher(m_options.findText, m_options.matchCase, m_options.regularExpression)
{
}

// Every step moves the cursor on, so every line comes to an end.
LineEditor::Result LineEditor::editLine(QString& line) const
{
    EditedLine edited(line);
    while (edited.cursor() <= line.size()) {
        const LineSearch search = m_matcher.find(line, edited.cursor());
        if (search.status == LineSearch::Status::GaveUp)
            return {Result::Outcome::GaveUp, search.reason};
        if (search.status == LineSearch::Status::NotFound)
            break;
        const TextSpan& match = search.match;
        if (m_options.wholeWord && !standsAlone(edited, match))
            edited.keepUpTo(nextWordStart(line, match.start));
        else if (replacesWords())
            replaceWordsAround(edited, match);
        else
            replaceMatch(edited, match);
    }
    if (!edited.changed())
        return {};
    line = edited.finish();
    return {Result::Outcome::Changed, {}};
}

// A whole word has neither a letter nor a digit on either side. What stands
// before the match may already be edited text.
bool LineEditor::standsAlone(const EditedLine& line, const TextSpan& match) const
{
    const bool edgeOfEdit = match.start == line.cursor();
    const QStringView before = edgeOfEdit ? QStringView(line.head()) : QStringView(line.original());
    const qsizetype beforeEnd = edgeOfEdit ? before.size() : match.start;
    if (beforeEnd > 0 && QChar::isLetterOrNumber(codePointBefore(before, beforeEnd)))
        return false;
    const QString& original = line.original();
    if (match.end() < original.size() && QChar::isLetterOrNumber(codePointAt(original, match.end())))
        return false;
    return true;
}

bool LineEditor::replacesWords() const
{
    // A negative count is refused before any line is edited.
    return m_options.wordsBefore > 0 || m_options.wordsAfter > 0;
}

// Replaces the match itself. An empty match is left as it is.
void LineEditor::replaceMatch(EditedLine& line, const TextSpan& match) const
{
    if (match.length == 0) {
        line.keepUpTo(behind(line.original(), match.start, 0));
        return;
    }
    line.keepUpTo(match.start);
    line.replaceUpTo(match.end(), m_options.replacement);
}

// Replaces the words before, then the words after the match, which stays.
// The search goes on behind the replaced words after the match, or else
// behind the match.
void LineEditor::replaceWordsAround(EditedLine& line, const TextSpan& match) const
{
    line.keepUpTo(match.start);
    if (const std::optional<TextSpan> before = wordsBefore(line.head(), line.head().size(), m_options.wordsBefore))
        line.replaceInHead(*before, m_options.replacement);
    const qsizetype matchInHead = line.head().size();
    line.keepUpTo(match.end());

    const std::optional<TextSpan> after = wordsAfter(line.original(), match.end(), m_options.wordsAfter);
    if (after) {
        line.keepUpTo(after->start);
        line.replaceUpTo(after->end(), m_options.replacement);
    }
    // An empty match whose words after were replaced by nothing: the search
    // must still move on.
    if (line.head().size() == matchInHead)
        line.keepUpTo(behind(line.original(), line.cursor(), 0));
}

// From the first character of the farthest of up to count words that stand
// before end, to the last character of the nearest one. Blanks around those
// words are kept.
std::optional<TextSpan> LineEditor::wordsBefore(const QString& text, qsizetype end, int count)
{
    qsizetype index = end;
    while (index > 0 && isBlank(text.at(index - 1)))
        --index;
    if (count <= 0 || index == 0)
        return std::nullopt;
    const qsizetype spanEnd = index;
    qsizetype spanStart = index;
    for (int words = 0; words < count; ++words) {
        while (index > 0 && isBlank(text.at(index - 1)))
            --index;
        if (index == 0)
            break;
        while (index > 0 && !isBlank(text.at(index - 1)))
            --index;
        spanStart = index;
    }
    return TextSpan{spanStart, spanEnd - spanStart};
}

// From the first character of the nearest of up to count words that stand
// from start on, to the last character of the farthest one.
std::optional<TextSpan> LineEditor::wordsAfter(const QString& text, qsizetype start, int count)
{
    const qsizetype size = text.size();
    qsizetype index = start;
    while (index < size && isBlank(text.at(index)))
        ++index;
    if (count <= 0 || index == size)
        return std::nullopt;
    const qsizetype spanStart = index;
    qsizetype spanEnd = index;
    for (int words = 0; words < count; ++words) {
        while (index < size && isBlank(text.at(index)))
            ++index;
        if (index == size)
            break;
        while (index < size && !isBlank(text.at(index)))
            ++index;
        spanEnd = index;
    }
    return TextSpan{spanStart, spanEnd - spanStart};
}

} // namespace Quillmere
