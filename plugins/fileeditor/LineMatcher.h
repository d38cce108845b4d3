#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QThread;

namespace Quillmere {

// A stretch of one line.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};

// What one search in a line came to. A regular expression engine may give up
// before it knows whether there is a match (at its match or depth limit):
// that is no "no match".
struct LineSearch
{
    enum class Status { Found, NotFound, GaveUp };

    Status status = Status::NotFound;
    TextSpan match;  // when found
    QString reason;  // why the engine gave up
};

// Finds the find text in a line: as plain text or as a regular expression,
// matching case or not.
//
// A stop of the run (an interruption of the thread that made the matcher)
// makes a search give up, also within a long line, so that the edit of a
// line of any length ends soon after the stop.
class LineMatcher
{
public:
    LineMatcher(const QString& pattern, bool matchCase, bool regularExpression);
    ~LineMatcher();

    LineMatcher(const LineMatcher&) = delete;
    LineMatcher& operator=(const LineMatcher&) = delete;

    // False when the pattern is not a valid regular expression.
    bool isValid() const;
    QString errorString() const;

    // The first match that starts at or after from. A regular expression
    // may match nothing (an empty span).
    LineSearch find(const QString& line, qsizetype from) const;

    // The UTF-8 bytes that every line with a match contains, or empty when
    // there are none such (ignoring case, or a regular expression).
    QByteArray requiredBytes() const;

private:
    class Expression;

    QString m_pattern;
    Qt::CaseSensitivity m_caseSensitivity;
    const QThread* const m_thread;
    std::unique_ptr<Expression> m_expression; // null for plain text
};

} // namespace Quillmere
