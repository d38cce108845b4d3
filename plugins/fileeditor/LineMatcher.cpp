#include "LineMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace Quillmere {

namespace {

// Room for the engine's backtracking when it runs compiled to machine code:
// it starts small and may grow up to the larger size, as in Qt's own matcher.
constexpr size_t JitStackStart = 32 * 1024;
constexpr size_t JitStackMaximum = 512 * 1024;

struct FreeCode { void operator()(pcre2_code* code) const { pcre2_code_free(code); } };
struct FreeMatchData { void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); } };
struct FreeMatchContext { void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); } };
struct FreeJitStack { void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); } };

QString engineMessage(int errorCode)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(errorCode, buffer, std::size(buffer));
    if (length < 0)
        return QStringLiteral("error %1 of the regular expression engine").arg(errorCode);
    return QString(reinterpret_cast<const QChar*>(buffer), length);
}

} // namespace

// A regular expression compiled by PCRE2, the engine under Qt's own matcher,
// with the options Qt gives it, so that patterns mean what they meant there.
// It is used directly because Qt's matcher answers "no match" also when the
// engine gave up on a line (at its match limit), and the line would then be
// left unedited without a word.
class LineMatcher::Expression
{
public:
    Expression(const QString& pattern, bool matchCase)
    {
        // \w, \b and the classes know the letters of every script, as the
        // file's text is Unicode.
        uint32_t options = PCRE2_UTF | PCRE2_UCP;
        if (!matchCase)
            options |= PCRE2_CASELESS;
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        m_code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                                   options, &errorCode, &errorOffset, nullptr));
        if (!m_code) {
            m_error = engineMessage(errorCode);
            return;
        }
        // Without machine code (not supported here) the engine interprets the
        // pattern: slower, with the same results and limits.
        pcre2_jit_compile(m_code.get(), PCRE2_JIT_COMPLETE);
        m_matchData.reset(pcre2_match_data_create_from_pattern(m_code.get(), nullptr));
        m_context.reset(pcre2_match_context_create(nullptr));
        m_jitStack.reset(pcre2_jit_stack_create(JitStackStart, JitStackMaximum, nullptr));
        if (m_context && m_jitStack)
            pcre2_jit_stack_assign(m_context.get(), nullptr, m_jitStack.get());
    }

    bool isValid() const { return m_code != nullptr; }
    QString errorString() const { return m_error; }

    LineSearch find(const QString& line, qsizetype from) const
    {
        if (!m_matchData)
            return {LineSearch::Status::GaveUp, {}, engineMessage(PCRE2_ERROR_NOMEMORY)};
        // The line was decoded from valid UTF-8, and the search never starts
        // inside a surrogate pair: checking the line again for every match
        // would make a long line with many matches slow.
        const int result = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(line.utf16()),
                                       PCRE2_SIZE(line.size()), PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK,
                                       m_matchData.get(), m_context.get());
        if (result == PCRE2_ERROR_NOMATCH)
            return {};
        if (result < 0)
            return {LineSearch::Status::GaveUp, {}, engineMessage(result)};
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(m_matchData.get());
        const qsizetype start = qsizetype(bounds[0]);
        return {LineSearch::Status::Found, {start, qsizetype(bounds[1]) - start}, {}};
    }

private:
    std::unique_ptr<pcre2_code, FreeCode> m_code;
    std::unique_ptr<pcre2_match_data, FreeMatchData> m_matchData;
    std::unique_ptr<pcre2_match_context, FreeMatchContext> m_context;
    std::unique_ptr<pcre2_jit_stack, FreeJitStack> m_jitStack;
    QString m_error;
};

LineMatcher::LineMatcher(const QString& pattern, bool matchCase, bool regularExpression)
    : m_pattern(pattern)
    , m_caseSensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
    , m_expression(regularExpression ? std::make_unique<Expression>(pattern, matchCase) : nullptr)
{
}

LineMatcher::~LineMatcher() = default;

bool LineMatcher::isValid() const
{
    return !m_expression || m_expression->isValid();
}

QString LineMatcher::errorString() const
{
    return m_expression ? m_expression->errorString() : QString();
}

LineSearch LineMatcher::find(const QString& line, qsizetype from) const
{
    if (m_expression)
        return m_expression->find(line, from);
    const qsizetype start = line.indexOf(m_pattern, from, m_caseSensitivity);
    if (start < 0)
        return {};
    return {LineSearch::Status::Found, {start, m_pattern.size()}, {}};
}

QByteArray LineMatcher::requiredBytes() const
{
    if (m_expression || m_caseSensitivity == Qt::CaseInsensitive)
        return {};
    return m_pattern.toUtf8();
}

} // namespace Quillmere
