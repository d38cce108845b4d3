#include "DetailLogTail.h"

#include "KRegularFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Gathered output is shown this often at most, as the brief log's rows are.
constexpr int GatherMs = 100;
// Showing output takes at most a fifth of the time: after a long showing,
// output is gathered longer.
constexpr int GatherPerShowingTime = 4;

int utf8Size(char16_t c)
{
    // A surrogate is half of a 4-byte character.
    return c < 0x80 ? 1 : (c < 0x800 || QChar::isSurrogate(c)) ? 2 : 3;
}

qint64 utf8Size(QStringView text)
{
    // Qt's encoder is many times faster than a loop over the characters,
    // and output left out passes here all of it.
    return text.toUtf8().size();
}

} // namespace

DetailLogTail::DetailLogTail(QPlainTextEdit* view, QObject* parent)
    : QObject(parent)
    , m_view(view)
{
    if (m_view)
        m_view->setUndoRedoEnabled(false);
    m_gatherTimer.setSingleShot(true);
    connect(&m_gatherTimer, &QTimer::timeout, this, &DetailLogTail::flush);
    reset(QString());
}

void DetailLogTail::reset(const QString& logFile)
{
    m_gatherTimer.stop();
    m_logFile = logFile;
    m_pending.clear();
    m_pendingChars = 0;
    m_pendingOverflow = false;
    m_pendingLeftOut = 0;
    m_lines.assign(1, Line());
    m_chars = 0;
    m_column = 0;
    m_leftOut = 0;
    m_noteShown = false;
    // Clearing builds the document anew even when it holds nothing, which
    // is what a hidden runner's detail view always holds.
    if (m_view && !m_view->document()->isEmpty())
        m_view->clear();
}

void DetailLogTail::showRange(const QString& logFile, qint64 start, qint64 end)
{
    reset(logFile);
    start = qMax<qint64>(start, 0);
    QFile file(logFile);
    if (!m_view || end <= start || openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return;
    end = qMin(end, file.size());
    // A character takes a byte at least: these bytes are all the view can hold.
    const qint64 from = qMax(start, end - qint64(MaxChars));
    if (end <= start || !file.seek(from))
        return;
    const QByteArray bytes = file.read(end - from);
    qsizetype skip = 0;
    if (from > start) {
        // Not from the middle of a character.
        while (skip < bytes.size() && skip < 3 && (uchar(bytes.at(skip)) & 0xC0) == 0x80)
            ++skip;
    }
    m_leftOut = from - start + skip;
    m_pending.push_back(QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip));
    m_pendingChars = m_pending.back().size();
    showPending();
}

void DetailLogTail::append(const QString& text)
{
    if (text.isEmpty() || !m_view)
        return;
    m_pending.push_back(text);
    m_pendingChars += text.size();
    // Output older than the last MaxChars characters will not be shown.
    while (m_pendingChars - m_pending.front().size() >= MaxChars) {
        m_pendingLeftOut += utf8Size(m_pending.front());
        m_pendingChars -= m_pending.front().size();
        m_pending.pop_front();
        m_pendingOverflow = true;
    }
    if (!m_gatherTimer.isActive())
        flush();
}

void DetailLogTail::flush()
{
    if (m_pending.empty())
        return;
    QElapsedTimer clock;
    clock.start();
    showPending();
    m_gatherTimer.start(int(qMax<qint64>(GatherMs, GatherPerShowingTime * clock.elapsed())));
}

void DetailLogTail::showPending()
{
    if (!m_view) {
        m_pending.clear();
        m_pendingChars = 0;
        return;
    }
    if (!matchesView())
        relearnView();

    leaveOutPendingBeyondTail();
    bool clearView = false;
    if (m_pendingOverflow) {
        // Nothing the view holds is among the output to show now.
        for (const Line& line : m_lines)
            m_leftOut += line.bytes;
        m_leftOut += m_pendingLeftOut;
        m_lines.assign(1, Line());
        m_chars = 0;
        m_column = 0;
        clearView = true;
    }

    const qsizetype viewLines = qsizetype(m_lines.size());
    QString text;
    text.reserve(m_pendingChars + m_pendingChars / LineLength + 1);
    for (const QString& output : m_pending)
        toViewText(output, text);
    m_pending.clear();
    m_pendingChars = 0;
    m_pendingOverflow = false;
    m_pendingLeftOut = 0;

    qsizetype droppedLines = 0;
    while (m_lines.size() > 1 && (m_lines.size() > size_t(MaxLines) || m_chars > MaxChars)) {
        dropOldestLine();
        ++droppedLines;
    }
    // The view's last line goes on in the new text: when it is dropped, its
    // rest goes from the text, and so do the new lines dropped after it.
    qsizetype textStart = 0;
    int blocksToDrop = 0;
    if (droppedLines >= viewLines) {
        clearView = true;
        for (qsizetype line = viewLines - 1; line < droppedLines; ++line)
            textStart = text.indexOf(QLatin1Char('\n'), textStart) + 1;
    } else {
        blocksToDrop = int(droppedLines);
    }

    // Separate edits, no edit block: one change from the first line to the
    // last would have every line highlighted and laid out anew.
    QTextDocument* document = m_view->document();
    QTextCursor cursor(document);
    const int firstLine = m_noteShown ? 1 : 0;
    if (clearView || blocksToDrop > 0) {
        cursor.setPosition(document->findBlockByNumber(firstLine).position());
        if (clearView)
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        else
            cursor.setPosition(document->findBlockByNumber(firstLine + blocksToDrop).position(),
                               QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (m_leftOut > 0) {
        const QString note = leftOutNote();
        cursor.setPosition(0);
        if (!m_noteShown) {
            cursor.insertText(note + QLatin1Char('\n'));
            m_noteShown = true;
        } else if (document->firstBlock().text() != note) {
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            cursor.insertText(note);
        }
    }
    if (textStart < text.size()) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(textStart == 0 ? text : text.mid(textStart));
    }
}

void DetailLogTail::leaveOutPendingBeyondTail()
{
    if (m_pendingChars > MaxChars) {
        qsizetype cut = m_pendingChars - MaxChars;
        if (cut < m_pending.front().size() && m_pending.front().at(cut).isLowSurrogate())
            ++cut;
        leaveOutPendingBefore(0, cut);
    }
    // After the last MaxLines line ends there are MaxLines lines: what comes
    // before goes without being made view lines first.
    int lineEnds = 0;
    for (size_t chunk = m_pending.size(); chunk-- > 0;) {
        const QString& output = m_pending[chunk];
        for (qsizetype at = output.size(); at-- > 0;) {
            if ((output.at(at) == u'\n' || output.at(at) == QChar::ParagraphSeparator) && ++lineEnds == MaxLines) {
                leaveOutPendingBefore(chunk, at + 1);
                return;
            }
        }
    }
}

void DetailLogTail::leaveOutPendingBefore(size_t chunk, qsizetype position)
{
    for (; chunk > 0; --chunk) {
        m_pendingLeftOut += utf8Size(m_pending.front());
        m_pendingChars -= m_pending.front().size();
        m_pending.pop_front();
    }
    QString& first = m_pending.front();
    m_pendingLeftOut += utf8Size(QStringView(first).left(position));
    first.remove(0, position);
    m_pendingChars -= position;
    m_pendingOverflow = true;
}

void DetailLogTail::toViewText(QStringView output, QString& text)
{
    for (const QChar ch : output) {
        const char16_t c = ch.unicode();
        const bool lineEnd = c == u'\n' || c == QChar::ParagraphSeparator;
        const bool shown = !lineEnd && c != u'\r';
        if (shown && m_column >= LineLength && !ch.isLowSurrogate()) {
            text += QLatin1Char('\n');
            m_lines.emplace_back();
            m_column = 0;
        }
        Line& line = m_lines.back();
        ++line.chars;
        line.bytes += utf8Size(c);
        ++m_chars;
        if (lineEnd) {
            text += QLatin1Char('\n');
            m_lines.emplace_back();
            m_column = 0;
        } else if (shown) {
            // The text document takes these for frame boundaries.
            const bool frameMark = c == 0xFDD0 || c == 0xFDD1;
            text += frameMark ? QChar(QChar::ReplacementCharacter) : ch;
            ++m_column;
        }
    }
}

void DetailLogTail::dropOldestLine()
{
    const Line& oldest = m_lines.front();
    m_leftOut += oldest.bytes;
    m_chars -= oldest.chars;
    m_lines.pop_front();
}

bool DetailLogTail::matchesView() const
{
    return m_view->document()->blockCount() == int(m_lines.size()) + (m_noteShown ? 1 : 0);
}

void DetailLogTail::relearnView()
{
    // Someone else changed the view (cleared it, or added a line of its
    // own): its lines are taken as output, a byte a character.
    m_lines.clear();
    m_chars = 0;
    m_leftOut = 0;
    m_noteShown = false;
    for (QTextBlock block = m_view->document()->firstBlock(); block.isValid(); block = block.next()) {
        const int length = block.length();
        m_lines.push_back(Line{length, length});
        m_chars += length;
    }
    m_column = qMax(0, m_view->document()->lastBlock().length() - 1);
}

QString DetailLogTail::leftOutNote() const
{
    return tr("[%1 bytes of this step's output are left out here; the detailed log %2 holds all of it]")
        .arg(m_leftOut)
        .arg(QDir::toNativeSeparators(m_logFile));
}
