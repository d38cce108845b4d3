/*
 * Highlights, in each text block, every whole-word, case-insensitive occurrence of "failed",
 * "fail" or "error" in bold red. It uses one compiled regular expression per word, and all three
 * share one format.
 */
#include "KSyntaxHighter.h"

KSyntaxHighter::KSyntaxHighter(QTextDocument* parent)
    : QSyntaxHighlighter(parent)
{
    m_format.setForeground(Qt::red);
    m_format.setFontWeight(QFont::Bold);
    const QStringList words = {QStringLiteral("failed"), QStringLiteral("fail"), QStringLiteral("error")};
    for (const QString& word : words) {
        Rule rule;
        // The \b boundaries stop "fail" from matching the start of "failed". Unicode properties
        // make non-ASCII letters count as word characters at those boundaries.
        rule.pattern = QRegularExpression(QStringLiteral("\\b%1\\b").arg(word),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
        rule.format = m_format;
        m_rules.append(rule);
    }
}

void KSyntaxHighter::highlightBlock(const QString& text)
{
    for (const Rule& rule : qAsConst(m_rules)) {
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            // Zero-length matches are skipped because they leave nothing to format.
            if (match.capturedLength() > 0)
                setFormat(match.capturedStart(), match.capturedLength(), rule.format);
        }
    }
}
