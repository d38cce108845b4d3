#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace Quillmere {

// A stretch of one line.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype end() const { return start + length; }
};

// Finds the find text in a line: as plain text or as a regular expression,
// matching case or not.
class LineMatcher
{
public:
    LineMatcher(const QString& pattern, bool matchCase, bool regularExpression);

    // False when the pattern is not a valid regular expression.
    bool isValid() const;
    QString errorString() const;

    // The first match that starts at or after from. A regular expression
    // may match nothing (an empty span).
    std::optional<TextSpan> find(const QString& line, qsizetype from) const;

    // The UTF-8 bytes that every line with a match contains, or empty when
    // there are none such (ignoring case, or a regular expression).
    QByteArray requiredBytes() const;

private:
    QString m_pattern;
    Qt::CaseSensitivity m_caseSensitivity;
    bool m_regularExpression;
    QRegularExpression m_expression;
};

} // namespace Quillmere
