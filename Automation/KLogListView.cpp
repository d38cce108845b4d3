#include "KLogListView.h"

#include "ItemDelegate.h"
#include "KDateTimeText.h"
#include "UIGlobalSetting.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <cstdio>

namespace {

enum { FittedColumns = 4, DetailTab = 1 };

const QColor FailureColour(255, 85, 0);
const QColor GridColour(250, 249, 244);

bool mentionsFailure(const QString& result)
{
    return result.contains(QLatin1String("fail"), Qt::CaseInsensitive)
        || result.contains(QLatin1String("error"), Qt::CaseInsensitive);
}

// Plain text for a QPlainTextEdit: the log keeps Windows line ends.
QString displayText(QString text)
{
    text.remove(QLatin1Char('\r'));
    return text;
}

void appendToDetailView(QPlainTextEdit* view, const QString& text)
{
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(displayText(text));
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
    m_log = other.m_log;
    m_lookupFolder = other.m_lookupFolder;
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

void KLogListViewItem::setLogPos(qint64 start, qint64 end)
{
    if (start >= 0)
        m_startPosition = start;
    if (end >= 0)
        m_endPosition = end;
}

void KLogListViewItem::loadLog()
{
    if (!m_log.isEmpty() || m_logFile.isEmpty())
        return;
    if (m_startPosition < 0 && m_endPosition < 0)
        return;
    QString file = m_logFile;
    if (!QFileInfo::exists(file))
        file = m_lookupFolder + QLatin1Char('/') + QFileInfo(m_logFile).fileName();
    m_log = BuildRecordFile::readTextRange(file, m_startPosition, m_endPosition);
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
}

void KLogListView::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (m_scrollPending && currentItem())
        scrollToItem(currentItem());
    m_scrollPending = false;
}

bool KLogListView::ownerVisible() const
{
    const QWidget* owner = m_owner ? m_owner.data() : this;
    return owner->isVisible();
}

KLogListViewItem* KLogListView::addBuildStep(const QString& name, const QString& result,
                                             const QString& start, const QString& finish)
{
    auto* item = new KLogListViewItem(this, m_lookupFolder);
    item->set(name, result, start, finish, m_logFile, getDuration(start, finish));
    item->setLogPos(BuildRecordFile::fileSize(m_logFile), -1);
    followNewRow(item);
    m_currentItem = item;
    startBriefLogItem(item);
    fitColumnsTo(item);
    return item;
}

void KLogListView::followNewRow(KLogListViewItem* item)
{
    const bool followingRun = m_currentItem && m_currentItem->isSelected();
    if (!followingRun && topLevelItemCount() != 1)
        return;
    setCurrentItem(item);
    // Scrolling lays out every row; a hidden view (a batch run) scrolls once
    // it is shown.
    if (isVisible())
        scrollToItem(item);
    else
        m_scrollPending = true;
    if (m_detailView)
        m_detailView->clear();
    // The detail view now follows the new row; showing a row anew reloads it.
    m_shownItem = nullptr;
}

void KLogListView::fitColumnsTo(KLogListViewItem* item)
{
    // Widening for the new row only: fitting every row again would cost
    // time in proportion to the rows at every step of a long run.
    for (int column = 0; column < FittedColumns; ++column) {
        const int wanted = sizeHintForIndex(indexFromItem(item, column)).width();
        if (wanted > columnWidth(column))
            setColumnWidth(column, wanted);
    }
}

KLogListViewItem* KLogListView::addBuildStep(QString& line)
{
    auto* item = new KLogListViewItem(this, m_lookupFolder);
    item->fromString(line);
    return item;
}

void KLogListView::appendLog(const QString& text)
{
    if (!m_currentItem)
        return;
    if (m_detailView && m_currentItem->isSelected() && ownerVisible())
        appendToDetailView(m_detailView, text);
    m_currentItem->appendLog(text);
}

void KLogListView::resetList()
{
    clear();
    m_currentItem = nullptr;
    m_shownItem = nullptr;
    m_lastFoundItem = nullptr;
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
    m_detailView->clear();
    m_shownItem = nullptr;
    if (selected && ownerVisible()) {
        selected->loadLog();
        m_detailView->setPlainText(displayText(selected->getLog()));
        m_shownItem = selected;
    }
    return true;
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
    item->m_recordPosition = BuildRecordFile::appendRecord(briefFile, line);
    item->m_recordBytes = item->m_recordPosition >= 0 ? line.toUtf8() : QByteArray();
    return 0;
}

int KLogListView::endBriefLogItem(KLogListViewItem* item)
{
    if (!item)
        return 0;
    item->setLogPos(-1, BuildRecordFile::fileSize(item->logFileName()));
    const QString briefFile = item->m_briefFile.isEmpty() ? getDefaultBriefLogFile() : item->m_briefFile;
    if (briefFile.isEmpty())
        return 0;

    const QString line = item->toString();
    const BuildRecordFile::RewriteResult written =
        BuildRecordFile::rewriteRecord(briefFile, item->m_recordPosition, item->m_recordBytes, line);
    if (written.outcome != BuildRecordFile::RewriteResult::Failed) {
        item->m_briefFile = briefFile;
        item->m_recordPosition = written.position;
        item->m_recordBytes = written.writtenLine;
    }

    // Batch runs show their progress on standard output.
    const QByteArray progress = QByteArrayLiteral("Build Step: ") + line.toUtf8() + QByteArrayLiteral("\r\n");
    std::fwrite(progress.constData(), 1, size_t(progress.size()), stdout);
    std::fflush(stdout);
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

    m_historyPosition = BuildRecordFile::appendRecord(m_historyFile, line);
    m_historyOpen = m_historyPosition >= 0;
    m_historyBytes = m_historyOpen ? line.toUtf8() : QByteArray();
    return m_historyOpen ? 1 : 0;
}

int KLogListView::endBuildHistoryItem(const QString& status)
{
    if (!m_historyOpen)
        return 0;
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

    const BuildRecordFile::RewriteResult written =
        BuildRecordFile::rewriteRecord(m_historyFile, m_historyPosition, m_historyBytes, record.toLine());
    if (written.outcome == BuildRecordFile::RewriteResult::Failed)
        return 0;
    m_historyOpen = false;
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
    if (!BuildRecordFile::readRecords(file, start, end, lines))
        return 0;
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
