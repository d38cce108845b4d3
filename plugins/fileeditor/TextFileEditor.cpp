#include "TextFileEditor.h"

#include "KAtomicFile.h"
#include "KRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace Quillmere {

namespace {

constexpr qsizetype ChunkSize = 1 << 20;
constexpr char LineFeed = '\n';
const QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// "\r\n" or "\n" at the end of a line, or nothing.
qsizetype lineBreakLength(QByteArrayView line)
{
    if (!line.endsWith(LineFeed))
        return 0;
    return line.endsWith("\r\n") ? 2 : 1;
}

// The copy gets the file's owner and group where we may give them, so that
// an edit made by another account keeps the file usable by its owners.
void keepOwnership(const QFileInfo& original, const KAtomicFile& copy)
{
#ifdef Q_OS_UNIX
    if (original.ownerId() != ::geteuid() || original.groupId() != ::getegid())
        static_cast<void>(::fchown(copy.handle(), original.ownerId(), original.groupId()));
#else
    Q_UNUSED(original);
    Q_UNUSED(copy);
#endif
}

} // namespace

TextFileEditor::TextFileEditor(const LineEditor& lines)
    : m_lines(lines)
    , m_requiredBytes(lines.requiredBytes())
    , m_requiredMatcher(m_requiredBytes)
    // Stateless: each line is decoded on its own. A U+FEFF that starts a line
    // is text and stays; only the file's own byte-order mark is set aside.
    , m_decoder(QStringDecoder::Utf8,
                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom)
    , m_thread(QThread::currentThread())
{
}

bool TextFileEditor::stopRequested()
{
    m_stopped = m_stopped || m_thread->isInterruptionRequested();
    return m_stopped;
}

TextFileEditor::Outcome TextFileEditor::edit(const QString& path)
{
    m_error.clear();
    m_failedOffset = -1;
    m_failedLine = 0;
    // A folder, a device or a pipe is no text file: reading one may never
    // end, and the rename would put a plain file in its place.
    QFile input(path);
    if (openRegularFile(input, QIODevice::ReadOnly | QIODevice::Unbuffered) != KFileOpen::Opened)
        return Outcome::CannotOpen;
    // The copy replaces the file by a rename, which asks only the folder's
    // permission: a file the user may not write is left as it is.
    if (!userMayWrite(path, &m_error))
        return Outcome::CannotOpen;

    // The edited copy is made beside the symbolic link's target, with the
    // target's permissions, and renamed over the target on commit.
    KAtomicFile output(path);
    if (!output.open()) {
        m_error = output.errorString();
        return Outcome::CannotOpen;
    }
    keepOwnership(QFileInfo(path), output);

    m_atFileStart = true;
    m_changed = false;
    m_stopped = false;
    Outcome outcome = copyEdited(input, output);
    if (outcome == Outcome::EngineGaveUp)
        m_failedLine = lineNumberAt(input, m_failedOffset);
    input.close();
    // The edited copy is on disk before the last look for a stop, so that
    // once the stop is not seen there, only the rename is left: an edit that
    // was stopped never replaced the file, and one that replaced it was done.
    if (outcome == Outcome::Edited && m_changed && !output.flush()) {
        m_error = output.errorString();
        return Outcome::ReplaceFailed;
    }
    if (outcome == Outcome::Edited && stopRequested())
        outcome = Outcome::Stopped;
    if (outcome == Outcome::WriteFailed)
        m_error = output.errorString();
    if (outcome != Outcome::Edited || !m_changed) {
        output.cancel();
        return outcome == Outcome::Edited ? Outcome::Unchanged : outcome;
    }
    if (!output.commit()) {
        m_error = output.errorString();
        return Outcome::ReplaceFailed;
    }
    return Outcome::Edited;
}

// Reads chunk after chunk; the lines completed so far are edited, the start
// of an unfinished line waits for the next chunk.
TextFileEditor::Outcome TextFileEditor::copyEdited(QIODevice& input, KAtomicFile& output)
{
    QByteArray pending;
    qint64 pendingOffset = 0; // where in the file pending starts
    for (;;) {
        if (stopRequested())
            return Outcome::Stopped;
        const qsizetype kept = pending.size();
        pending.resize(kept + ChunkSize);
        const qint64 count = input.read(pending.data() + kept, ChunkSize);
        if (count < 0)
            return Outcome::ReadFailed;
        pending.resize(kept + count);
        if (count == 0)
            return editRegion(pending, pendingOffset, output);

        const qsizetype lastBreak = QByteArrayView(pending).sliced(kept).lastIndexOf(LineFeed);
        if (lastBreak < 0)
            continue;
        const qsizetype completeLines = kept + lastBreak + 1;
        const Outcome outcome = editRegion(QByteArrayView(pending).first(completeLines), pendingOffset, output);
        if (outcome != Outcome::Edited)
            return outcome;
        pending.remove(0, completeLines);
        pendingOffset += completeLines;
    }
}

// Counts the lines before offset only when a line must be named: counting
// them as the file is edited would slow down the search for plain text,
// which copies the lines without a match unseen.
qint64 TextFileEditor::lineNumberAt(QIODevice& input, qint64 offset)
{
    if (!input.seek(0))
        return 0;
    qint64 lines = 1;
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    for (qint64 left = offset; left > 0;) {
        const qint64 count = input.read(chunk.data(), qMin<qint64>(left, ChunkSize));
        if (count <= 0)
            return 0;
        lines += QByteArrayView(chunk.constData(), count).count(LineFeed);
        left -= count;
    }
    return lines;
}

// Edits whole lines. UTF-8 never uses the line feed byte inside a character,
// so a region of whole lines is whole characters and is checked as one.
TextFileEditor::Outcome TextFileEditor::editRegion(QByteArrayView region, qint64 offset, KAtomicFile& output)
{
    if (!region.isValidUtf8())
        return Outcome::NotUtf8;
    m_region = region;
    m_regionOffset = offset;
    bool written = true;
    region = skipByteOrderMark(region, output, written);
    if (written)
        written = m_requiredBytes.isEmpty() ? editEveryLine(region, output)
                                            : editMatchingLines(region, output);
    if (m_stopped)
        return Outcome::Stopped;
    if (m_failedOffset >= 0)
        return Outcome::EngineGaveUp;
    return written ? Outcome::Edited : Outcome::WriteFailed;
}

// The file's byte-order mark is no part of its first line: a word walk
// that reaches the start of the line must not take it away.
QByteArrayView TextFileEditor::skipByteOrderMark(QByteArrayView region, KAtomicFile& output, bool& written)
{
    if (!m_atFileStart || region.isEmpty())
        return region;
    m_atFileStart = false;
    if (!region.startsWith(ByteOrderMark))
        return region;
    written = output.write(ByteOrderMark);
    return region.sliced(ByteOrderMark.size());
}

// The fast road: a line can only match where the find text's bytes are, so
// the lines between such places are copied without being decoded.
bool TextFileEditor::editMatchingLines(QByteArrayView region, KAtomicFile& output)
{
    qsizetype copiedUpTo = 0;
    qsizetype hit = m_requiredMatcher.indexIn(region, copiedUpTo);
    while (hit >= 0) {
        const qsizetype lineStart = hit == 0 ? 0 : region.lastIndexOf(LineFeed, hit - 1) + 1;
        const qsizetype lineBreak = region.indexOf(LineFeed, hit);
        const qsizetype lineEnd = lineBreak < 0 ? region.size() : lineBreak + 1;
        if (!output.write(region.sliced(copiedUpTo, lineStart - copiedUpTo))
            || !editLine(region.sliced(lineStart, lineEnd - lineStart), output))
            return false;
        copiedUpTo = lineEnd;
        hit = m_requiredMatcher.indexIn(region, copiedUpTo);
    }
    return output.write(region.sliced(copiedUpTo));
}

bool TextFileEditor::editEveryLine(QByteArrayView region, KAtomicFile& output)
{
    qsizetype lineStart = 0;
    while (lineStart < region.size()) {
        const qsizetype lineBreak = region.indexOf(LineFeed, lineStart);
        const qsizetype lineEnd = lineBreak < 0 ? region.size() : lineBreak + 1;
        if (!editLine(region.sliced(lineStart, lineEnd - lineStart), output))
            return false;
        lineStart = lineEnd;
    }
    return true;
}

// Edits the text of one line and puts its own line break back behind it.
// False when it cannot be written, when the engine gave up on it (the rest
// of the line might hold matches that would then stay unreplaced), or,
// nothing written, once the run was stopped.
bool TextFileEditor::editLine(QByteArrayView lineWithBreak, KAtomicFile& output)
{
    if (stopRequested())
        return false;
    const qsizetype breakLength = lineBreakLength(lineWithBreak);
    QString text = m_decoder.decode(lineWithBreak.chopped(breakLength));
    const LineEditor::Result edit = m_lines.editLine(text);
    switch (edit.outcome) {
    case LineEditor::Result::Outcome::Unchanged:
        return output.write(lineWithBreak);
    case LineEditor::Result::Outcome::Changed:
        m_changed = true;
        return output.write(text.toUtf8()) && output.write(lineWithBreak.last(breakLength));
    case LineEditor::Result::Outcome::GaveUp:
        // The search in a long line gives up on a stop, too.
        if (stopRequested())
            return false;
        break;
    }
    m_failedOffset = m_regionOffset + (lineWithBreak.data() - m_region.data());
    m_error = edit.reason;
    return false;
}

} // namespace Quillmere
