#pragma once

#include "LineEditor.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

class KAtomicFile;
class QIODevice;
class QThread;

namespace Quillmere {

// Runs a LineEditor over every line of a UTF-8 text file and replaces the file
// with the result in one rename.
//
// The file is read in chunks, so memory follows the longest line, not the
// file. The edited text goes to a new temporary file beside the file (beside
// the target of a symbolic link), with the file's permissions; the original
// is never removed first, and nothing is written when no line changes. Each
// line keeps its own line break ("\n" or "\r\n"; none for a last line without
// one), and lines without a match are copied byte for byte.
//
// A stop of the run (an interruption of the thread that made the editor) is
// looked for between lines, within a long line (see LineMatcher) and just
// before the rename: the edit then ends at once, the file untouched and no
// scratch file left. Once the file is replaced, the edit is done.
class TextFileEditor
{
public:
    enum class Outcome {
        Edited,
        Unchanged,
        CannotOpen,   // the file cannot be read, or no file can be written beside it
        NotUtf8,      // left untouched
        ReadFailed,   // left untouched
        WriteFailed,  // left untouched
        ReplaceFailed, // the edited copy could not take the file's place; left untouched
        EngineGaveUp,  // the regular expression engine gave up on a line; left untouched
        Stopped        // the run was stopped; left untouched
    };

    explicit TextFileEditor(const LineEditor& lines);

    Outcome edit(const QString& path);
    // Why the edited copy could not be made, written or take the file's
    // place, or why the engine gave up; empty after other outcomes.
    QString errorString() const { return m_error; }
    // The line (counted from 1) the engine gave up on; 0 after other
    // outcomes, or when the file could not be read again to count it.
    qint64 failedLine() const { return m_failedLine; }

private:
    Outcome copyEdited(QIODevice& input, KAtomicFile& output);
    Outcome editRegion(QByteArrayView region, qint64 offset, KAtomicFile& output);
    bool editMatchingLines(QByteArrayView region, KAtomicFile& output);
    bool editEveryLine(QByteArrayView region, KAtomicFile& output);
    bool editLine(QByteArrayView lineWithBreak, KAtomicFile& output);
    QByteArrayView skipByteOrderMark(QByteArrayView region, KAtomicFile& output, bool& written);
    static qint64 lineNumberAt(QIODevice& input, qint64 offset);
    bool stopRequested();

    const LineEditor& m_lines;
    const QByteArray m_requiredBytes;
    const QByteArrayMatcher m_requiredMatcher;
    QStringDecoder m_decoder;
    bool m_atFileStart = true;
    bool m_changed = false;
    QByteArrayView m_region;  // the lines being edited
    qint64 m_regionOffset = 0; // where they start in the file
    qint64 m_failedOffset = -1; // where the line the engine gave up on starts
    qint64 m_failedLine = 0;
    QThread* const m_thread;
    bool m_stopped = false;
    QString m_error;
};

} // namespace Quillmere
