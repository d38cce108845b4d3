#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Marks the words "failed", "fail" and "error" (any case, whole words) in
// bold red in a log text.
class KSyntaxHighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    explicit KSyntaxHighter(QTextDocument* parent);

protected:
    void highlightBlock(const QString& text) override;

private:
    struct Rule
    {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    QList<Rule> m_rules;
    QTextCharFormat m_format;
};
