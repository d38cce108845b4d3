#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>

class QPlainTextEdit;

// Keeps what the runner's detail view shows of a step's output bounded,
// whatever the step prints: the detailed log file keeps every byte, the view
// only the output's last lines.
//
// - The view holds at most MaxLines lines and MaxChars characters of output;
//   older lines go as new ones come. When output is left out, the view's
//   first line says how many bytes and names the detailed log.
// - A line longer than LineLength characters is shown broken into lines of
//   that length: laying out and highlighting one growing line would cost
//   more with every piece of it.
// - Output is gathered and shown at most about ten times a second (less
//   often when showing it takes long), and only the part the view can hold
//   is added. Output that comes after a quiet spell is shown at once.
class DetailLogTail : public QObject
{
    Q_OBJECT
public:
    static constexpr int LineLength = 500;
    static constexpr int MaxLines = 10000;
    static constexpr qsizetype MaxChars = 2000000;

    // `view` gets no undo history: it would keep every removed line.
    explicit DetailLogTail(QPlainTextEdit* view, QObject* parent = nullptr);

    // Empties the view; what is appended next is output kept in `logFile`.
    void reset(const QString& logFile);
    // Shows bytes [start, end) of `logFile` (UTF-8): all of them, or their
    // tail with a first line telling what is left out. A range beyond the
    // end of the file shows what there is.
    void showRange(const QString& logFile, qint64 start, qint64 end);
    // Output to show after what the view holds.
    void append(const QString& text);

private:
    // One line of the view: the output characters and UTF-8 bytes it
    // shows (line ends and carriage returns included).
    struct Line
    {
        qsizetype chars = 0;
        qint64 bytes = 0;
    };

    void flush();
    void showPending();
    // Leaves out the pending output that would not be among the view's
    // lines, before it is made view lines.
    void leaveOutPendingBeyondTail();
    void leaveOutPendingBefore(size_t chunk, qsizetype position);
    // Turns gathered output into view lines: carriage returns go, long
    // lines are broken, characters the text document would take as a
    // paragraph or frame break are replaced. Adds a Line per new view line.
    void toViewText(QStringView output, QString& text);
    void dropOldestLine();
    bool matchesView() const;
    void relearnView();
    QString leftOutNote() const;

    QPointer<QPlainTextEdit> m_view;
    QString m_logFile;
    QTimer m_gatherTimer;

    // The view's lines after the note, oldest first, with their totals; the
    // last one is the line that more output continues.
    std::deque<Line> m_lines;
    qsizetype m_chars = 0;
    // Characters of the last line shown so far (where it is broken).
    int m_column = 0;
    // Bytes of output that the view does not show, and whether its first
    // line tells so.
    qint64 m_leftOut = 0;
    bool m_noteShown = false;

    // Output not shown yet, as it came; never much more than MaxChars.
    std::deque<QString> m_pending;
    qsizetype m_pendingChars = 0;
    // Pending output was left out: nothing the view holds now stays.
    bool m_pendingOverflow = false;
    qint64 m_pendingLeftOut = 0;
};
