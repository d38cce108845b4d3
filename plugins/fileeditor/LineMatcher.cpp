#include "LineMatcher.h"

namespace Quillmere {

namespace {

QRegularExpression makeExpression(const QString& pattern, bool matchCase, bool regularExpression)
{
    if (!regularExpression)
        return {};
    // \w, \b and the classes know the letters of every script, as the
    // file's text is Unicode.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

} // namespace

LineMatcher::LineMatcher(const QString& pattern, bool matchCase, bool regularExpression)
    : m_pattern(pattern)
    , m_caseSensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
    , m_regularExpression(regularExpression)
    , m_expression(makeExpression(pattern, matchCase, regularExpression))
{
}

bool LineMatcher::isValid() const
{
    return !m_regularExpression || m_expression.isValid();
}

QString LineMatcher::errorString() const
{
    return isValid() ? QString() : m_expression.errorString();
}

std::optional<TextSpan> LineMatcher::find(const QString& line, qsizetype from) const
{
    if (m_regularExpression) {
        // The line was decoded from valid UTF-8: checking it again for every
        // match would make a long line with many matches slow.
        const QRegularExpressionMatch match = m_expression.match(
            line, from, QRegularExpression::NormalMatch,
            QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch())
            return std::nullopt;
        return TextSpan{match.capturedStart(), match.capturedLength()};
    }
    const qsizetype start = line.indexOf(m_pattern, from, m_caseSensitivity);
    if (start < 0)
        return std::nullopt;
    return TextSpan{start, m_pattern.size()};
}

QByteArray LineMatcher::requiredBytes() const
{
    if (m_regularExpression || m_caseSensitivity == Qt::CaseInsensitive)
        return {};
    return m_pattern.toUtf8();
}

} // namespace Quillmere
