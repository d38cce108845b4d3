#include "KLogListView.h"

#include "DetailLogTail.h"
#include "ItemDelegate.h"
#include "KDateTimeText.h"
#include "KLog.h"
#include "KStandardStream.h"
#include "UIGlobalSetting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>

namespace {

enum { DetailTab = 1 };

// A shown list follows a run at most this often: with quick steps, every
// new row would lay the whole list out and paint it anew.
constexpr int ScreenFollowMs = 100;

const QColor FailureColour(255, 85, 0);
const QColor GridColour(250, 249, 244);

bool mentionsFailure(const QString& result)
{
    return result.contains(QLatin1String("fail"), Qt::CaseInsensitive)
        || result.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

// Rows of the view are log rows; anything else added by hand is not.
KLogListViewItem* asLogItem(QTreeWidgetItem* item)
{
    return item && item->type() == KLogListViewItem::Type ? static_cast<KLogListViewItem*>(item) : nullptr;
}

class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// --- KLogListViewItem -------------------------------------------------------

KLogListViewItem::KLogListViewItem(KLogListView* view, const QString& lookupFolder)
    : QTreeWidgetItem(view, Type)
    , m_view(view)
    , m_lookupFolder(lookupFolder)
{
}

KLogListViewItem::KLogListViewItem(const KLogListViewItem& other) = default;

KLogListViewItem& KLogListViewItem::operator=(const KLogListViewItem& other)
{
    if (this == &other)
        return *this;
    QTreeWidgetItem::operator=(other);
    m_view = other.m_view;
    m_logFile = other.m_logFile;
    m_startPosition = other.m_startPosition;
    m_endPosition = other.m_endPosition;
    m_lookupFolder = other.m_lookupFolder;
    m_startTime = other.m_startTime;
    m_briefFile = other.m_briefFile;
    m_recordPosition = other.m_recordPosition;
    m_recordBytes = other.m_recordBytes;
    return *this;
}

KLogListViewItem::~KLogListViewItem()
{
    if (m_view)
        m_view->forgetItem(this);
}

BriefLogRecord KLogListViewItem::toRecord() const
{
    BriefLogRecord record;
    record.stepName = text(StepColumn);
    record.result = text(ResultColumn);
    record.startTime = text(StartColumn);
    record.finishTime = text(FinishColumn);
    record.detailLogFile = m_logFile;
    record.startPosition = m_startPosition;
    record.endPosition = m_endPosition;
    record.duration = text(DurationColumn);
    return record;
}

QString KLogListViewItem::toString() const
{
    return toRecord().toLine();
}

int KLogListViewItem::fromString(QString& line)
{
    const BriefLogRecord record = BriefLogRecord::fromLine(line);
    setText(StepColumn, record.stepName);
    setText(ResultColumn, record.result);
    setText(StartColumn, record.startTime);
    setText(FinishColumn, record.finishTime);
    setText(DurationColumn, record.duration);
    m_logFile = record.detailLogFile;
    m_startPosition = record.startPosition;
    m_endPosition = record.endPosition;
    refreshBackcolor();
    return 0;
}

void KLogListViewItem::set(const QString& name, const QString& result, const QString& start,
                           const QString& finish, const QString& logFile, const QString& duration)
{
    setText(StepColumn, name.trimmed());
    setText(ResultColumn, result);
    setText(StartColumn, start);
    setText(FinishColumn, finish);
    setText(DurationColumn, duration);
    m_logFile = logFile;
    refreshBackcolor();
}

void KLogListViewItem::finish(const QString& result, const QDateTime& finishTime, const QString& finishText)
{
    setText(ResultColumn, result);
    setText(FinishColumn, finishText);
    setText(DurationColumn, KLogListView::getDuration(m_startTime, finishTime));
    refreshBackcolor();
}

void KLogListViewItem::setLogPos(qint64 start, qint64 end)
{
    if (start >= 0)
        m_startPosition = start;
    if (end >= 0)
        m_endPosition = end;
}

QString KLogListViewItem::detailLogPath() const
{
    if (m_logFile.isEmpty() || QFileInfo::exists(m_logFile))
        return m_logFile;
    return m_lookupFolder + QLatin1Char('/') + QFileInfo(m_logFile).fileName();
}

void KLogListViewItem::refreshBackcolor()
{
    if (!mentionsFailure(text(ResultColumn)))
        return;
    const QBrush failure(FailureColour);
    for (int column = StepColumn; column <= DurationColumn; ++column)
        setBackground(column, failure);
}

QString KLogListViewItem::toHTMLTable() const
{
    const QString style = mentionsFailure(text(ResultColumn)) ? QStringLiteral(" style='background:red'")
                                                              : QStringLiteral(" ");
    return QStringLiteral("<td width=184 %6>%1</td><td width=116 %6>%2</td><td width=104 %6>%3</td>"
                          "<td width=106 %6>%4</td><td width=116 %6>%5</td>")
        .arg(text(StepColumn).trimmed().toHtmlEscaped(), text(ResultColumn).toHtmlEscaped(),
             text(StartColumn).toHtmlEscaped(), text(FinishColumn).toHtmlEscaped(),
             text(DurationColumn).toHtmlEscaped(), style);
}

// --- KLogListView -----------------------------------------------------------

KLogListView::KLogListView(QWidget* owner, QWidget* parent)
    : QTreeWidget(parent)
    , m_owner(owner)
{
    setFrameShape(QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setLineWidth(1);
    setMidLineWidth(1);
    setRootIsDecorated(false);
    // Every row is one line; equal heights keep long runs cheap to lay out.
    setUniformRowHeights(true);
    setHeaderLabels({tr("Build Step"), tr("Build Result"), tr("Start Time"), tr("Finish Time"), tr("Duration")});
    setItemDelegate(new ItemDelegate(this, GridColour));
    connect(this, &QTreeWidget::itemDoubleClicked, this, &KLogListView::onDoubleClicked);
    // The owner shows the detail view, also while this view is on a tab
    // that is not shown.
    if (m_owner)
        m_owner->installEventFilter(this);
    resetList();
}

KLogListView::~KLogListView()
{
    // Rows tell the view when they go; let them while the view is whole.
    clear();
}

void KLogListView::setDetailView(QPlainTextEdit* view)
{
    m_detailView = view;
    delete m_detailTail;
    m_detailTail = view ? new DetailLogTail(view, this) : nullptr;
}

QPlainTextEdit* KLogListView::detailView() const
{
    return m_detailView;
}

void KLogListView::setTabWidget(QTabWidget* tabs)
{
    m_tabs = tabs;
}

void KLogListView::setLogFileName(const QString& detailLog)
{
    m_logFile = detailLog;
}

QString KLogListView::getDefaultBriefLogFile() const
{
    return m_logFile.isEmpty() ? QString() : BuildRecordFile::briefLogFileFor(m_logFile);
}

void KLogListView::forgetItem(KLogListViewItem* item)
{
    if (m_currentItem == item)
        m_currentItem = nullptr;
    if (m_shownItem == item)
        m_shownItem = nullptr;
    if (m_lastFoundItem == item)
        m_lastFoundItem = nullptr;
    // Rows after it move up: rows waiting to be fitted are no longer known
    // by their place, so all are fitted.
    if (m_firstUnfittedRow > 0)
        m_firstUnfittedRow = 0;
}

void KLogListView::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    watchWindow();
    catchUp();
}

bool KLogListView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_owner && event->type() == QEvent::Show)
        || (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange))
        followScreenState();
    return QTreeWidget::eventFilter(watched, event);
}

void KLogListView::followScreenState()
{
    watchWindow();
    QWidget* owner = m_owner ? m_owner.data() : this;
    const bool minimized = window()->isMinimized();
    if (minimized && !m_heldForMinimized) {
        m_heldForMinimized = true;
        // Qt paints a minimized window's widgets as it paints shown ones,
        // and lays out every row of a list it counts visible at each new
        // row: the owner's painting is held and the list hidden meanwhile.
        m_paintingHeld = owner->updatesEnabled();
        if (m_paintingHeld)
            owner->setUpdatesEnabled(false);
        m_hiddenWhileMinimized = m_owner && !isHidden();
        if (m_hiddenWhileMinimized)
            hide();
    } else if (!minimized && m_heldForMinimized) {
        m_heldForMinimized = false;
        if (m_paintingHeld)
            owner->setUpdatesEnabled(true);
        m_paintingHeld = false;
        if (m_hiddenWhileMinimized)
            show();
        m_hiddenWhileMinimized = false;
    }
    catchUp();
}

void KLogListView::watchWindow()
{
    QWidget* current = window();
    if (current == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = current;
    if (current != this)
        current->installEventFilter(this);
}

void KLogListView::catchUp()
{
    if (isOnScreen(this)) {
        fitPendingRows();
        if (m_scrollPending && currentItem())
            scrollToItem(currentItem());
        m_scrollPending = false;
    }
    if (m_detailBehind && ownerOnScreen()) {
        m_detailBehind = false;
        // The followed step's output so far, from the detailed log; what
        // comes next is appended.
        if (m_currentItem && m_currentItem->isSelected() && m_detailTail)
            showOutputOf(m_currentItem);
    }
}

bool KLogListView::isOnScreen(const QWidget* widget)
{
    return widget->isVisible() && !widget->window()->isMinimized();
}

bool KLogListView::ownerOnScreen() const
{
    return isOnScreen(m_owner ? m_owner.data() : this);
}

KLogListViewItem* KLogListView::addBuildStep(const QString& name, const QDateTime& start, const QString& startText)
{
    return addStepRow(name, QString(), startText, QString(), start);
}

KLogListViewItem* KLogListView::addBuildStep(const QString& name, const QString& result,
                                             const QString& start, const QString& finish)
{
    return addStepRow(name, result, start, finish, QDateTime());
}

KLogListViewItem* KLogListView::addStepRow(const QString& name, const QString& result, const QString& start,
                                           const QString& finish, const QDateTime& startTime)
{
    auto* item = new KLogListViewItem(this, m_lookupFolder);
    item->set(name, result, start, finish, m_logFile, QString());
    item->m_startTime = startTime;
    item->setLogPos(BuildRecordFile::fileSize(m_logFile), -1);
    followNewRow(item);
    m_currentItem = item;
    startBriefLogItem(item);
    if (m_deferFitting && !isOnScreen(this)) {
        // The texts a row keeps from its start can wait; the result and
        // finish time are measured as the step ends.
        if (m_firstUnfittedRow < 0)
            m_firstUnfittedRow = indexOfTopLevelItem(item);
    } else {
        fitColumnsTo(item, {KLogListViewItem::StepColumn, KLogListViewItem::ResultColumn,
                            KLogListViewItem::StartColumn, KLogListViewItem::FinishColumn});
    }
    return item;
}

void KLogListView::holdScreenUpdates()
{
    // Held already, or by someone else, who will let go of it.
    if (!updatesEnabled())
        return;
    setUpdatesEnabled(false);
    m_heldDetailView = m_detailView && m_detailView->updatesEnabled() ? m_detailView : nullptr;
    if (m_heldDetailView)
        m_heldDetailView->setUpdatesEnabled(false);
    QTimer::singleShot(ScreenFollowMs, this, &KLogListView::releaseScreenUpdates);
}

void KLogListView::releaseScreenUpdates()
{
    // Painting held for a minimized window stays held.
    if (m_owner || !m_paintingHeld)
        setUpdatesEnabled(true);
    if (m_heldDetailView)
        m_heldDetailView->setUpdatesEnabled(true);
    m_heldDetailView = nullptr;
}

void KLogListView::setDeferredFitting(bool defer)
{
    m_deferFitting = defer;
    if (!defer)
        fitPendingRows();
}

void KLogListView::fitPendingRows()
{
    if (m_firstUnfittedRow < 0)
        return;
    const int rows = topLevelItemCount();
    for (int row = m_firstUnfittedRow; row < rows; ++row) {
        if (KLogListViewItem* item = asLogItem(topLevelItem(row)))
            fitColumnsTo(item, {KLogListViewItem::StepColumn, KLogListViewItem::StartColumn});
    }
    m_firstUnfittedRow = -1;
}

void KLogListView::followNewRow(KLogListViewItem* item)
{
    const bool followingRun = m_currentItem && m_currentItem->isSelected();
    if (!followingRun && topLevelItemCount() != 1)
        return;
    const bool onScreen = isOnScreen(this);
    if (onScreen)
        holdScreenUpdates();
    setCurrentItem(item);
    // Scrolling lays out every row; a view not on screen (a batch run)
    // scrolls once it is.
    if (onScreen)
        scrollToItem(item);
    else
        m_scrollPending = true;
    if (m_detailTail)
        m_detailTail->reset(item->logFileName());
    showNotices();
    m_detailBehind = false;
    // The detail view now follows the new row; showing a row anew reloads it.
    m_shownItem = nullptr;
}

void KLogListView::fitColumnsTo(KLogListViewItem* item, std::initializer_list<int> columns)
{
    // Widening for the new row only: fitting every row again would cost
    // time in proportion to the rows at every step of a long run. Rows
    // differ in their texts alone, so a text measured last time in its
    // column needs no new measure: a step's start and finish times stay the
    // same for a second, and most steps end with the same result.
    for (const int column : columns) {
        const QString text = item->text(column);
        // An empty cell (a running step's result) needs no width, and would
        // only push the last measured text out of the cache.
        if (text.isEmpty())
            continue;
        MeasuredText& measured = m_measured[column];
        if (measured.width < 0 || text != measured.text) {
            measured.text = text;
            measured.width = sizeHintForIndex(indexFromItem(item, column)).width();
        }
        if (measured.width > columnWidth(column))
            setColumnWidth(column, measured.width);
    }
}

void KLogListView::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    // Widths measured before no longer hold once the font or style changes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetMeasuredTexts();
    // A view that is a window of its own watches its own state here.
    if (event->type() == QEvent::WindowStateChange)
        followScreenState();
}

void KLogListView::forgetMeasuredTexts()
{
    for (MeasuredText& measured : m_measured)
        measured = MeasuredText();
}

KLogListViewItem* KLogListView::addBuildStep(QString& line)
{
    auto* item = new KLogListViewItem(this, m_lookupFolder);
    item->fromString(line);
    return item;
}

void KLogListView::appendLog(const QString& text)
{
    if (!m_currentItem || !m_detailTail || !m_currentItem->isSelected())
        return;
    if (ownerOnScreen())
        m_detailTail->append(text);
    else
        m_detailBehind = true;
}

void KLogListView::resetList()
{
    clear();
    m_notices.clear();
    m_currentItem = nullptr;
    m_shownItem = nullptr;
    m_lastFoundItem = nullptr;
    m_firstUnfittedRow = -1;
    m_scrollPending = false;
    m_detailBehind = false;
    for (int column = 0; column < FittedColumns; ++column)
        resizeColumnToContents(column);
}

bool KLogListView::displayWholeDetailLog()
{
    if (!m_detailView)
        return false;
    auto* selected = asLogItem(currentItem());
    if (selected && !selected->isSelected())
        selected = nullptr;
    if (selected && selected == m_shownItem)
        return true;

    BusyCursor busy;
    m_shownItem = nullptr;
    if (selected && ownerOnScreen()) {
        showOutputOf(selected);
        m_shownItem = selected;
    } else {
        m_detailTail->reset(QString());
        showNotices();
    }
    return true;
}

void KLogListView::showOutputOf(KLogListViewItem* item)
{
    const QString file = item->detailLogPath();
    qint64 end = item->endPosition();
    if (file.isEmpty() || (item->startPosition() < 0 && end < 0)) {
        m_detailTail->reset(file);
        showNotices();
        return;
    }
    if (end < 0) {
        // Only the running step's output goes on to the end of the file; a
        // step left open by an earlier run shows nothing. The runner flushes
        // every write, so the file's size is the output so far.
        if (item != m_currentItem) {
            m_detailTail->reset(file);
            showNotices();
            return;
        }
        end = BuildRecordFile::fileSize(file);
    }
    m_detailTail->showRange(file, item->startPosition(), end);
    showNotices();
}

void KLogListView::addNotice(const QString& line)
{
    m_notices << line;
    // A view that follows the run shows it at once; another shows it with
    // the next row it shows.
    if (m_detailTail && (!m_currentItem || m_currentItem->isSelected()))
        m_detailTail->append(line + QLatin1Char('\n'));
}

void KLogListView::showNotices()
{
    if (!m_detailTail)
        return;
    for (const QString& line : std::as_const(m_notices))
        m_detailTail->append(line + QLatin1Char('\n'));
}

void KLogListView::onDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(item);
    Q_UNUSED(column);
    displayWholeDetailLog();
    if (m_tabs)
        m_tabs->setCurrentIndex(DetailTab);
}

bool KLogListView::find(const QString& text, bool forward, bool caseSensitive, bool wholeWord)
{
    Q_UNUSED(wholeWord); // step names are matched as parts of the name
    if (topLevelItemCount() == 0)
        return false;

    Qt::MatchFlags flags = Qt::MatchContains | Qt::MatchRecursive;
    if (caseSensitive)
        flags |= Qt::MatchCaseSensitive;
    QList<KLogListViewItem*> matches;
    for (QTreeWidgetItem* item : findItems(text, flags, KLogListViewItem::StepColumn))
        if (KLogListViewItem* row = asLogItem(item))
            matches.append(row);
    if (matches.isEmpty()) {
        setCurrentItem(nullptr);
        clearSelection();
        m_lastFoundItem = nullptr;
        return false;
    }

    int index = matches.indexOf(m_lastFoundItem);
    if (index < 0)
        index = 0;
    else if (forward)
        index = qMin(index + 1, int(matches.size()) - 1);
    else
        index = qMax(index - 1, 0);

    m_lastFoundItem = matches.at(index);
    setCurrentItem(m_lastFoundItem);
    scrollToItem(m_lastFoundItem);
    return true;
}

QString KLogListView::toHTMLTable() const
{
    QString table;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        if (const KLogListViewItem* item = asLogItem(topLevelItem(row)))
            table += QStringLiteral("<tr>") + item->toHTMLTable() + QStringLiteral("</tr>");
    }
    return table;
}

int KLogListView::startBriefLogItem(KLogListViewItem* item)
{
    const QString briefFile = getDefaultBriefLogFile();
    if (!item || briefFile.isEmpty())
        return 0;
    const QString line = item->toString();
    item->m_briefFile = briefFile;
    m_briefWriter.setPath(briefFile);
    item->m_recordPosition = m_briefWriter.append(line);
    item->m_recordBytes = item->m_recordPosition >= 0 ? line.toUtf8() : QByteArray();
    if (item->m_recordPosition < 0) {
        KLog(KLogProblem, "the brief log record of a step is not written: %s",
             m_briefWriter.errorString().toUtf8().constData());
        emit writeFailed(tr("brief log"), briefFile, m_briefWriter.errorString());
    }
    return 0;
}

int KLogListView::endBriefLogItem(KLogListViewItem* item)
{
    if (!item)
        return 0;
    item->setLogPos(-1, BuildRecordFile::fileSize(item->logFileName()));
    fitColumnsTo(item, {KLogListViewItem::ResultColumn, KLogListViewItem::FinishColumn});
    const QString briefFile = item->m_briefFile.isEmpty() ? getDefaultBriefLogFile() : item->m_briefFile;
    if (briefFile.isEmpty())
        return 0;

    const QString line = item->toString();
    m_briefWriter.setPath(briefFile);
    const BuildRecordFile::RewriteResult written =
        m_briefWriter.rewrite(item->m_recordPosition, item->m_recordBytes, line);
    if (written.outcome != BuildRecordFile::RewriteResult::Failed) {
        item->m_briefFile = briefFile;
        item->m_recordPosition = written.position;
        item->m_recordBytes = written.writtenLine;
    } else {
        KLog(KLogProblem, "the brief log record of a finished step is not written: %s",
             m_briefWriter.errorString().toUtf8().constData());
        emit writeFailed(tr("brief log"), briefFile, m_briefWriter.errorString());
    }

    // Batch runs show their progress on standard output. A reader that went
    // away takes nothing from the run: what it would have read is dropped;
    // one that does not read holds the run only until a stop.
    writeStandardOutput(QByteArrayLiteral("Build Step: ") + line.toUtf8() + QByteArrayLiteral("\r\n"));
    return 0;
}

int KLogListView::startBuildHistoryItem(const QString& project, const QString& label, const QString& status)
{
    if (m_logFile.isEmpty())
        return 0;
    m_briefFileOfRun = getDefaultBriefLogFile();
    m_historyFile = BuildRecordFile::historyFileFor(m_logFile, project);
    m_project = project;
    m_label = label;
    m_briefStart = BuildRecordFile::fileSize(m_briefFileOfRun);
    m_briefEnd = -1;
    m_runStart = QDateTime::currentDateTime();
    m_runEnd = QDateTime();
    m_runDuration.clear();

    BuildHistoryRecord record;
    record.project = project;
    record.label = label;
    record.startTime = KDateTimeText::toText(m_runStart);
    record.briefLogFile = m_briefFileOfRun;
    record.status = status;
    record.briefStart = m_briefStart;
    const QString line = record.toLine();

    // The record is locked for as long as it is open: the dashboard closes a
    // record left "Running" only while it holds the file exclusively and no
    // editor holds that record. The file is held exclusively from before the
    // record is appended until it is locked, and for that moment only.
    QDir().mkpath(QFileInfo(m_historyFile).absolutePath());
    BuildRecordFile::RecordFileLock appending;
    if (!appending.acquire(m_historyFile, BuildRecordFile::RecordFileLock::Exclusive, BuildRecordFile::WriteLockWaitMs))
        KLog(KLogProblem, "the build history file is not locked: %s", qUtf8Printable(m_historyFile));
    QString error;
    m_historyPosition = BuildRecordFile::appendRecord(m_historyFile, line, &error);
    m_historyOpen = m_historyPosition >= 0;
    if (!m_historyOpen) {
        KLog(KLogProblem, "the build history record of a run is not written: %s", error.toUtf8().constData());
        emit writeFailed(tr("build history"), m_historyFile, error);
    } else if (!m_recordLock.acquire(m_historyFile, m_historyPosition)) {
        KLog(KLogProblem, "the build history record of a run is not locked: %s", qUtf8Printable(m_historyFile));
    }
    appending.release();
    m_historyBytes = m_historyOpen ? line.toUtf8() : QByteArray();
    return m_historyOpen ? 1 : 0;
}

int KLogListView::endBuildHistoryItem(const QString& status)
{
    if (!m_historyOpen)
        return 0;
    // The run's step records are all written.
    m_briefWriter.close();
    m_briefEnd = BuildRecordFile::fileSize(m_briefFileOfRun);
    m_runEnd = QDateTime::currentDateTime();
    m_runDuration = convertSecondesToDurationString(m_runStart.secsTo(m_runEnd));

    BuildHistoryRecord record;
    record.project = m_project;
    record.label = m_label;
    record.startTime = KDateTimeText::toText(m_runStart);
    record.briefLogFile = m_briefFileOfRun;
    record.status = status;
    record.briefStart = m_briefStart;
    record.briefEnd = m_briefEnd;
    record.duration = m_runDuration;

    QString error;
    const BuildRecordFile::RewriteResult written =
        BuildRecordFile::rewriteRecord(m_historyFile, m_historyPosition, m_historyBytes, record.toLine(), &error);
    if (written.outcome == BuildRecordFile::RewriteResult::Failed) {
        KLog(KLogProblem, "the build history record of a finished run is not written: %s", error.toUtf8().constData());
        emit writeFailed(tr("build history"), m_historyFile, error);
        return 0;
    }
    m_historyOpen = false;
    m_recordLock.release();
    m_historyPosition = written.position;
    m_historyBytes = written.writtenLine;
    return 1;
}

void KLogListView::getBuildDateTimeInfo(QDateTime& start, QDateTime& end, QString& duration) const
{
    start = m_runStart;
    end = m_runEnd;
    duration = m_runDuration;
}

int KLogListView::readBriefLog(const QString& briefFile, qint64 start, qint64 end)
{
    resetList();
    const QString file = briefFile.isEmpty() ? getDefaultBriefLogFile() : briefFile;
    if (file.isEmpty())
        return 0;
    m_lookupFolder = QFileInfo(file).absolutePath();

    QStringList lines;
    int damagedLines = 0;
    if (!BuildRecordFile::readRecords(file, start, end, lines, &damagedLines))
        return 0;
    if (damagedLines > 0)
        BuildRecordFile::tellDamagedLines(file, "steps");
    for (QString& line : lines)
        addBuildStep(line);
    for (int column = 0; column < FittedColumns; ++column)
        resizeColumnToContents(column);
    return topLevelItemCount();
}

QString KLogListView::convertSecondesToDurationString(qint64 seconds)
{
    if (seconds <= 0)
        return QString();
    const qint64 days = seconds / 86400;
    qint64 rest = seconds - days * 86400;
    const qint64 hours = rest / 3600;
    rest -= hours * 3600;
    const qint64 minutes = rest / 60;
    rest -= minutes * 60;

    QString text;
    if (days > 0)
        text += QStringLiteral("%1 Day ").arg(days);
    if (hours > 0)
        text += QStringLiteral("%1 Hours ").arg(hours);
    if (minutes > 0)
        text += QStringLiteral("%1 Minutes ").arg(minutes);
    if (rest > 0)
        text += QStringLiteral("%1 Seconds ").arg(rest);
    return text;
}

QString KLogListView::getDuration(const QDateTime& start, const QDateTime& finish)
{
    if (!start.isValid() || !finish.isValid())
        return QString();
    return convertSecondesToDurationString(start.secsTo(finish));
}

QString KLogListView::getDuration(const QString& start, const QString& finish)
{
    if (start.isEmpty() || finish.isEmpty())
        return QString();
    const auto parse = [](const QString& text) {
        const QDateTime dateTime = UIGlobalSetting::instance().getDateTimeFromString(text);
        return dateTime.isValid() ? dateTime : KDateTimeText::fromText(text);
    };
    return getDuration(parse(start), parse(finish));
}
