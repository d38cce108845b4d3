#include "LineMatcher.h"

#include <QElapsedTimer>
#include <QThread>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace Quillmere {

namespace {

// Room for the engine's backtracking when it runs compiled to machine code:
// it starts small and may grow up to the larger size, as in Qt's own matcher.
constexpr size_t JitStackStart = 32 * 1024;
constexpr size_t JitStackMaximum = 512 * 1024;
// A search that finds nothing in a long line is made in windows of start
// positions, with a look for a stop between two, each window sized to take
// a few milliseconds whatever a start position costs.
constexpr qsizetype FirstWindow = 256;
constexpr qsizetype LargestWindow = qsizetype(1) << 24;
constexpr qint64 ShortWindowNs = 2'000'000;
constexpr qint64 LongWindowNs = 20'000'000;

LineSearch stoppedSearch()
{
    return {LineSearch::Status::GaveUp, {}, QStringLiteral("the run was stopped")};
}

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
    Expression(const QString& pattern, bool matchCase, const QThread* thread)
        : m_thread(thread)
        // \G matches where a search starts, and a verb such as (*COMMIT) ends
        // the search at a failed match: a search made in windows would find
        // \G at the start of each window and go on after the verb.
        , m_windowed(!pattern.contains(QLatin1String("\\G")) && !pattern.contains(QLatin1String("(*")))
    {
        // \w, \b and the classes know the letters of every script, as the
        // file's text is Unicode.
        uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_USE_OFFSET_LIMIT;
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
        const bool windowed = m_windowed && m_context;
        int result = PCRE2_ERROR_NOMATCH;
        for (;;) {
            const qsizetype limit = windowed ? qMin(line.size(), from + m_window) : line.size();
            if (windowed)
                pcre2_set_offset_limit(m_context.get(), PCRE2_SIZE(limit));
            QElapsedTimer clock;
            clock.start();
            // The line was decoded from valid UTF-8, and the search never
            // starts inside a surrogate pair: checking the line again for
            // every match would make a long line with many matches slow.
            result = pcre2_match(m_code.get(), reinterpret_cast<PCRE2_SPTR>(line.utf16()),
                                 PCRE2_SIZE(line.size()), PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK,
                                 m_matchData.get(), m_context.get());
            fitWindow(clock.nsecsElapsed());
            if (result != PCRE2_ERROR_NOMATCH || limit >= line.size())
                break;
            from = limit + 1;
            if (from < line.size() && line.at(from).isLowSurrogate() && line.at(from - 1).isHighSurrogate())
                ++from;
            if (m_thread->isInterruptionRequested())
                return stoppedSearch();
        }
        if (result == PCRE2_ERROR_NOMATCH)
            return {};
        if (result < 0)
            return {LineSearch::Status::GaveUp, {}, engineMessage(result)};
        const PCRE2_SIZE* bounds = pcre2_get_ovector_pointer(m_matchData.get());
        const qsizetype start = qsizetype(bounds[0]);
        return {LineSearch::Status::Found, {start, qsizetype(bounds[1]) - start}, {}};
    }

private:
    void fitWindow(qint64 nanoseconds) const
    {
        if (nanoseconds < ShortWindowNs)
            m_window = qMin(m_window * 2, LargestWindow);
        else if (nanoseconds > LongWindowNs)
            m_window = qMax<qsizetype>(m_window / 4, 1);
    }

    const QThread* const m_thread;
    const bool m_windowed;
    mutable qsizetype m_window = FirstWindow;
    std::unique_ptr<pcre2_code, FreeCode> m_code;
    std::unique_ptr<pcre2_match_data, FreeMatchData> m_matchData;
    std::unique_ptr<pcre2_match_context, FreeMatchContext> m_context;
    std::unique_ptr<pcre2_jit_stack, FreeJitStack> m_jitStack;
    QString m_error;
};

LineMatcher::LineMatcher(const QString& pattern, bool matchCase, bool regularExpression)
    : m_pattern(pattern)
    , m_caseSensitivity(matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive)
    , m_thread(QThread::currentThread())
    , m_expression(regularExpression ? std::make_unique<Expression>(pattern, matchCase, m_thread) : nullptr)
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
    // A line with many matches is searched many times.
    if (m_thread->isInterruptionRequested())
        return stoppedSearch();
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
