#pragma once

#include "BuildRecordFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <initializer_list>

class DetailLogTail;
class KLogListView;
class QPlainTextEdit;
class QTabWidget;

// One step of a run in the brief log: the five visible columns and the rest
// of its brief-log record. The step's output is not kept: it is the byte
// range [start, end) of the detailed log, read when the step is shown.
class KLogListViewItem : public QTreeWidgetItem
{
public:
    enum Column { StepColumn = 0, ResultColumn, StartColumn, FinishColumn, DurationColumn };
    enum { Type = QTreeWidgetItem::UserType + 1 };

    // A top-level row of `view`; `lookupFolder` is where the detailed log is
    // looked for when it is missing at its recorded path.
    KLogListViewItem(KLogListView* view, const QString& lookupFolder);
    KLogListViewItem(const KLogListViewItem& other);
    KLogListViewItem& operator=(const KLogListViewItem& other);
    ~KLogListViewItem() override;

    // The eight brief-log fields, each followed by "||" (no line end).
    QString toString() const;
    BriefLogRecord toRecord() const;
    // Fills the row from one brief-log record; always 0.
    int fromString(QString& line);

    void set(const QString& name, const QString& result, const QString& start,
             const QString& finish, const QString& logFile, const QString& duration);
    // Ends a live step: its result and finish time, and the duration from
    // its start time held here. Texts are never read back for it: the
    // user's format may not tell the year or the century.
    void finish(const QString& result, const QDateTime& finishTime, const QString& finishText);
    // Sets each position that is 0 or greater; a negative one is left alone.
    void setLogPos(qint64 start, qint64 end);
    qint64 startPosition() const { return m_startPosition; }
    qint64 endPosition() const { return m_endPosition; }
    QString logFileName() const { return m_logFile; }
    QString lookupFolder() const { return m_lookupFolder; }

    // The detailed log, or, when no file is there, the file of its name in
    // the lookup folder (logs moved together with their brief log).
    QString detailLogPath() const;

    // Red background once the result mentions "fail" or "error".
    void refreshBackcolor();
    // The row's cells for the HTML report (HTML-escaped).
    QString toHTMLTable() const;

private:
    friend class KLogListView;

    QPointer<KLogListView> m_view;
    QString m_logFile;
    qint64 m_startPosition = -1;
    qint64 m_endPosition = -1;
    QString m_lookupFolder;
    // When a live step started (invalid for a row made from texts).
    QDateTime m_startTime;
    // Where this row's record stands in the brief log and the bytes written
    // there, so that closing it rewrites only our own record.
    QString m_briefFile;
    qint64 m_recordPosition = -1;
    QByteArray m_recordBytes;
};

// The brief log of a run: one row per step. It also writes the brief-log
// and build-history records of the run (see BuildRecordFile.h) and reads a
// stored brief log back.
//
// The view keeps the runner's "current step row" itself, so that it can never
// dangle: the runner's getCurrentLogItem()/setCurrentLogItem() forward to
// currentLogItem()/setCurrentLogItem(). The runner hands over its detail
// text view and its tab widget (tab 0 brief, tab 1 detail) with the setters.
class KLogListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit KLogListView(QWidget* owner, QWidget* parent = nullptr);
    ~KLogListView() override;

    void setDetailView(QPlainTextEdit* view);
    QPlainTextEdit* detailView() const;
    void setTabWidget(QTabWidget* tabs);
    KLogListViewItem* currentLogItem() const { return m_currentItem; }
    void setCurrentLogItem(KLogListViewItem* item) { m_currentItem = item; }

    void setLogFileName(const QString& detailLog);
    QString logFileName() const { return m_logFile; }
    // The detailed log name + ".brief".
    QString getDefaultBriefLogFile() const;
    // The history file of the open (or last) run.
    QString getBuildHistoryFile() const { return m_historyFile; }

    // A live step row: the runner calls it when a node starts, with the
    // moment and its text (made once for the detailed log as well). The row
    // becomes the current step row and its brief-log record is written.
    KLogListViewItem* addBuildStep(const QString& name, const QDateTime& start, const QString& startText);
    // A row shown from texts alone, otherwise as the one above; its duration
    // is left empty, as no duration is counted from texts.
    KLogListViewItem* addBuildStep(const QString& name, const QString& result,
                                   const QString& start, const QString& finish);
    // A row from one stored brief-log record.
    KLogListViewItem* addBuildStep(QString& line);
    // While deferred, the step name and start time of rows added to the
    // view when it is not on screen (the texts a row keeps from its start)
    // are fitted all at once when it comes on screen or the deferral ends,
    // not one by one: measuring them costs more than the rest of a quick
    // step. The runner defers for every run.
    void setDeferredFitting(bool defer);
    // Shown, in a window that is not minimized. A minimized window's
    // widgets still count as visible, but nobody sees them: the views hold
    // their rows' layout and the detail view's output until it is restored
    // (a batch run is minimized).
    static bool isOnScreen(const QWidget* widget);
    // Output of the running step, shown while its row is selected (the
    // detailed log holds it already).
    void appendLog(const QString& text);
    // Removes every row; the current step row becomes null.
    void resetList();
    // Shows the selected step's output in the detail view.
    bool displayWholeDetailLog();
    // Selects the next/previous row whose step name holds `text` (no wrap).
    bool find(const QString& text, bool forward, bool caseSensitive, bool wholeWord);
    // "<tr>...</tr>" per row, for the HTML report.
    QString toHTMLTable() const;

    // Step record: opened when the step starts, closed when it ends (the
    // row is complete then, and its columns are widened to fit). 0 always.
    int startBriefLogItem(KLogListViewItem* item);
    int endBriefLogItem(KLogListViewItem* item);
    // Run record. 1 when written, 0 when the file could not be written (or,
    // for the close, when no run record is open: a run is closed once).
    int startBuildHistoryItem(const QString& project, const QString& label, const QString& status);
    int endBuildHistoryItem(const QString& status);
    bool isBuildHistoryOpen() const { return m_historyOpen; }
    void getBuildDateTimeInfo(QDateTime& start, QDateTime& end, QString& duration) const;

    // Shows the records of `briefFile` (the default brief log when empty)
    // that begin in the byte range [start, end) (-1: open end). Returns the
    // number of rows shown, 0 when none or when the file cannot be read.
    int readBriefLog(const QString& briefFile, qint64 start, qint64 end);

    static QString convertSecondesToDurationString(qint64 seconds);
    static QString getDuration(const QDateTime& start, const QDateTime& finish);
    // "" when either text is empty or cannot be read as a date-time.
    static QString getDuration(const QString& start, const QString& finish);

    // A line that stays in sight above whatever output the detail view
    // shows, until the list is reset: what a run could not write.
    void addNotice(const QString& line);

signals:
    // A brief-log or build-history record could not be written; `what`
    // names the kind of file, `reason` says what failed.
    void writeFailed(const QString& what, const QString& file, const QString& reason);

public slots:
    void onDoubleClicked(QTreeWidgetItem* item, int column);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class KLogListViewItem;
    // The columns widened to fit new rows (all but the duration).
    static constexpr int FittedColumns = 4;
    // The text measured last in a column and its width (-1: none yet).
    struct MeasuredText
    {
        QString text;
        int width = -1;
    };

    void forgetItem(KLogListViewItem* item);
    KLogListViewItem* addStepRow(const QString& name, const QString& result, const QString& start,
                                 const QString& finish, const QDateTime& startTime);
    void followNewRow(KLogListViewItem* item);
    // Widens the columns (of the fitted ones) that the row's texts need.
    void fitColumnsTo(KLogListViewItem* item, std::initializer_list<int> columns);
    void fitPendingRows();
    // Holds the list's and the detail view's screen updates for a moment;
    // the steps that follow meanwhile are shown together.
    void holdScreenUpdates();
    void releaseScreenUpdates();
    void forgetMeasuredTexts();
    bool ownerOnScreen() const;
    // Holds the owner's painting and this list's layout while the window is
    // minimized, releases them when it is restored, and catches up once the
    // view is on screen.
    void followScreenState();
    // Follows the state of the window the view is in now (it changes when
    // the runner is put into another window).
    void watchWindow();
    // Does what was held while the view or its owner was not on screen.
    void catchUp();
    void showOutputOf(KLogListViewItem* item);
    void showNotices();

    QPointer<QWidget> m_owner;
    QPointer<QPlainTextEdit> m_detailView;
    // What the detail view shows of a step's output (a child of the view).
    DetailLogTail* m_detailTail = nullptr;
    QPointer<QTabWidget> m_tabs;
    QPointer<QPlainTextEdit> m_heldDetailView;
    KLogListViewItem* m_currentItem = nullptr;
    KLogListViewItem* m_shownItem = nullptr;
    KLogListViewItem* m_lastFoundItem = nullptr;
    bool m_scrollPending = false;
    // Output of the followed step was not shown while the owner was not on
    // screen.
    bool m_detailBehind = false;
    QStringList m_notices;
    QPointer<QWidget> m_watchedWindow;
    // While the window is minimized: the owner's painting is held (unless
    // someone else held it) and the list hidden (unless it was).
    bool m_heldForMinimized = false;
    bool m_paintingHeld = false;
    bool m_hiddenWhileMinimized = false;
    MeasuredText m_measured[FittedColumns];
    bool m_deferFitting = false;
    // The first of the rows not fitted yet (-1: none).
    int m_firstUnfittedRow = -1;

    QString m_logFile;
    QString m_lookupFolder;
    // The brief log's step records, kept open while a run writes them.
    BuildRecordFile::RecordFileWriter m_briefWriter;

    // The open (or last) run record.
    bool m_historyOpen = false;
    QString m_historyFile;
    qint64 m_historyPosition = -1;
    QByteArray m_historyBytes;
    BuildRecordFile::OpenRecordLock m_recordLock;
    QString m_briefFileOfRun;
    QString m_project;
    QString m_label;
    qint64 m_briefStart = -1;
    qint64 m_briefEnd = -1;
    QDateTime m_runStart;
    QDateTime m_runEnd;
    QString m_runDuration;
};
