#pragma once

#include "LineMatcher.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Quillmere {

struct FindReplaceOptions
{
    QString findText;
    QString replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
    int wordsBefore = 0;
    int wordsAfter = 0;
};

// Finds and replaces within one line of text (no line break in it).
//
// Each match is replaced, or, when words before or after are asked for, those
// words are replaced and the match stays. The search always goes on behind
// what it has just replaced or passed over, so a replacement is never
// searched again and every line comes to an end. In whole-word mode a match
// that is no whole word is passed over only up to where the next word may
// start: "a a" in "ba a a" is found at its second "a". Matches are found in the
// line as read: like sed, a regular expression's look-behind, \b and ^ see
// the text around the match as it was, never an earlier replacement.
class LineEditor
{
public:
    explicit LineEditor(FindReplaceOptions options);

    // False when the find text is not a valid regular expression.
    bool isValid() const { return m_matcher.isValid(); }
    QString errorString() const { return m_matcher.errorString(); }

    // How the edit of one line ended. GaveUp: the regular expression engine
    // gave up on the line before it knew whether the rest of it matches (see
    // LineSearch); the line is left as it was.
    struct Result
    {
        enum class Outcome { Unchanged, Changed, GaveUp };

        Outcome outcome = Outcome::Unchanged;
        QString reason; // why the engine gave up
    };

    // Edits the line in place.
    Result editLine(QString& line) const;

    // See LineMatcher::requiredBytes: a line without them stays as it is.
    QByteArray requiredBytes() const { return m_matcher.requiredBytes(); }

private:
    class EditedLine;

    bool standsAlone(const EditedLine& line, const TextSpan& match) const;
    bool replacesWords() const;
    void replaceMatch(EditedLine& line, const TextSpan& match) const;
    void replaceWordsAround(EditedLine& line, const TextSpan& match) const;

    static std::optional<TextSpan> wordsBefore(const QString& text, qsizetype end, int count);
    static std::optional<TextSpan> wordsAfter(const QString& text, qsizetype start, int count);

    FindReplaceOptions m_options;
    LineMatcher m_matcher;
};

} // namespace Quillmere
