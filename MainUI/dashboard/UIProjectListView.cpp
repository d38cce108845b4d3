#include "UIProjectListView.h"

#include "FileStamp.h"
#include "BuildRecordFile.h"
#include "ItemDelegate.h"
#include "KLog.h"
#include "KRegularFile.h"
#include "UIIconMap.h"

#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {

struct StateLook
{
    const char* icon;
    QColor colour;
};

StateLook lookOf(int state)
{
    switch (state) {
    case StateSuccess: return {"RedFlag", QColor(0, 170, 0)};
    case StateFail: return {"FailFlag", QColor(255, 85, 0)};
    case StateRunning: return {"RunningFlag", QColor(132, 177, 90)};
    case StateInactive: return {"Inactive", QColor(138, 138, 138)};
    default: return {"Unknown", QColor(245, 245, 245)};
    }
}

const QColor DisabledColour(138, 138, 138);

} // namespace

UIProjectViewItem::UIProjectViewItem(UIProjectListView* view, DashboardProject* project)
    : QTreeWidgetItem(view)
    , m_project(project)
{
    refresh();
}

UIProjectViewItem::~UIProjectViewItem() = default;

UIProjectListView* UIProjectViewItem::view() const
{
    return static_cast<UIProjectListView*>(treeWidget());
}

void UIProjectViewItem::refresh()
{
    const int state = m_project->state();
    const StateLook look = lookOf(state);
    const QBrush brush(m_project->isEnabled() ? look.colour : DisabledColour);
    if (state == m_shownState && text(1) == m_project->projectName() && background(0) == brush)
        return;
    if (view())
        view()->layOutLater();
    setText(1, m_project->projectName());
    // An icon never equals the one shown, so setting it always counts as a change.
    if (state != m_shownState)
        setIcon(0, view() ? view()->stateIcon(state) : QIcon());
    m_shownState = state;
    setBackground(0, brush);
    setBackground(1, brush);
}

bool UIProjectViewItem::isBuildRunning() const
{
    return m_build && m_build->isRunning();
}

bool UIProjectViewItem::attachBuild(const QList<QPair<qint64, QString>>& runningBuilds)
{
    for (const auto& build : runningBuilds) {
        if (build.second != m_project->buildFile())
            continue;
        auto process = std::make_unique<EditorProcess>();
        if (!process->attach(build.first, build.second))
            continue;
        m_build = std::move(process);
        m_historySizeAtStart = -1;
        m_project->noteBuildRunning(true);
        return true;
    }
    return false;
}

UIProjectViewItem::StartResult UIProjectViewItem::startBuild(QString* error)
{
    const FileStamp buildFile = FileStamp::of(m_project->buildFile());
    if (!buildFile.exists()) {
        if (error)
            *error = tr("Project Build file %1 does not exist, can not run build").arg(m_project->buildFile());
        return BuildFileMissing;
    }
    if (!buildFile.isRegularFile()) {
        if (error)
            *error = tr("Project Build file %1 is not a regular file, can not run build").arg(m_project->buildFile());
        return BuildFileMissing;
    }
    if (isBuildRunning()) {
        if (error)
            *error = tr("The build of %1 is still running").arg(m_project->projectName());
        return AlreadyRunning;
    }
    // A build whose editor died is closed before the next one opens its record.
    closeBuildOfEndedEditor();
    const qint64 historySize = BuildRecordFile::fileSize(m_project->historyFilePath());
    auto build = std::make_unique<EditorProcess>();
    if (!build->start(EditorProcess::buildArguments(m_project->buildFile()), error))
        return CannotStart;
    m_build = std::move(build);
    m_historySizeAtStart = historySize;
    // A build that ends before the next tick has still run.
    m_project->noteBuildRunning(true);
    forgetTraced();
    return Started;
}

bool UIProjectViewItem::stopBuild(QWidget* parent)
{
    // Each box runs the event loop, whose ticks let go of a build that ended
    // and may start another in its place: an answer reaches only the build
    // its box asked about, and a build that took its place is asked about in
    // turn.
    while (isBuildRunning()) {
        const QByteArray asked = m_build->stamp();
        switch (askStop(parent)) {
        case StopAnswer::Cancel:
            return false;
        case StopAnswer::Kill:
            killBuildAskedAbout(asked);
            break;
        case StopAnswer::TryStop:
            for (int attempt = 0; attempt < 6 && isBuildAskedAbout(asked); ++attempt) {
                m_build->terminate();
                QThread::msleep(200);
            }
            if (!isBuildAskedAbout(asked))
                break;
            if (!askKillAfterStop(parent))
                return true;
            killBuildAskedAbout(asked);
            break;
        }
    }
    return true;
}

UIProjectViewItem::StopAnswer UIProjectViewItem::askStop(QWidget* parent)
{
    QMessageBox question(QMessageBox::Question, tr("Stop Process"),
                         tr("Do you want to STOP(May be ignored by process) or KILL(May have data lost) the runing "
                            "build job?"),
                         QMessageBox::NoButton, parent);
    QPushButton* stop = question.addButton(tr("Try &Stop"), QMessageBox::AcceptRole);
    QPushButton* kill = question.addButton(tr("&Kill"), QMessageBox::DestructiveRole);
    question.addButton(tr("&Cancel"), QMessageBox::RejectRole);
    question.setDefaultButton(stop);
    question.exec();
    if (question.clickedButton() == stop)
        return StopAnswer::TryStop;
    if (question.clickedButton() == kill)
        return StopAnswer::Kill;
    return StopAnswer::Cancel;
}

bool UIProjectViewItem::askKillAfterStop(QWidget* parent)
{
    QMessageBox again(QMessageBox::Question, tr("Stop Process"),
                      tr("Can not stop the process, try to kill the process(maybe will cause data lost)?"),
                      QMessageBox::NoButton, parent);
    QPushButton* killNow = again.addButton(tr("Kill"), QMessageBox::DestructiveRole);
    again.addButton(tr("wait"), QMessageBox::RejectRole);
    again.exec();
    return again.clickedButton() == killNow;
}

bool UIProjectViewItem::isBuildAskedAbout(const QByteArray& asked) const
{
    // The editor's pid and start time: a build started since is another one.
    return isBuildRunning() && m_build->stamp() == asked;
}

void UIProjectViewItem::killBuildAskedAbout(const QByteArray& asked)
{
    // One that ended keeps its record as its editor closed it.
    if (!isBuildAskedAbout(asked))
        return;
    const std::optional<qint64> record = recordHeldByBuild();
    m_build->kill();
    if (!m_build->isRunning())
        closeKilledRecord(record);
}

std::optional<qint64> UIProjectViewItem::recordHeldByBuild() const
{
    // Held exclusively, no runner is between appending its record and
    // locking it.
    BuildRecordFile::RecordFileLock lock;
    const QString history = m_project->historyFilePath();
    if (history.isEmpty() || !lock.acquire(history, BuildRecordFile::RecordFileLock::Exclusive, CloseLockWaitMs))
        return std::nullopt;
    return m_build->heldRecordPosition(history);
}

void UIProjectViewItem::closeKilledRecord(std::optional<qint64> position)
{
    if (!position)
        closeOpenRecord(QStringLiteral("Stoped"));
    else if (*position >= 0)
        closeOpenRecord(QStringLiteral("Stoped"), QString(), *position);
}

bool UIProjectViewItem::closeBuildOfEndedEditor()
{
    // The row's own build, once ended, is one editor among others: its
    // record, when left open, is closed with theirs.
    if (m_build && !m_build->isRunning())
        m_build.reset();
    const qint64 modified = m_project->historyModifiedSeen();
    if (m_leftOpen.openCount() == 0 && m_leftOpenReadAt == modified)
        return false;
    m_leftOpenReadAt = modified;
    // The leftovers end before the records close: a dashboard that ends
    // meanwhile leaves the records open, and the next one ends them again.
    const DashboardProject* project = m_project;
    return m_leftOpen.closeEnded(project->historyFilePath(), [project] {
        EditorProcess::endLeftoverProcesses(project->buildFile(), project->historyFilePath(), QByteArray());
    }) > 0;
}

std::optional<UIProjectViewItem::OpenRecord>
UIProjectViewItem::openRecordOf(const BuildRecordFile::RecordFileLock& lock) const
{
    const QString history = m_project->historyFilePath();
    QFile file(history);
    const bool takenOn = m_historySizeAtStart < 0;
    if (history.isEmpty() || openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened
        || !file.seek(takenOn ? 0 : m_historySizeAtStart))
        return std::nullopt;
    // The build's record: the first one that begins at or after where the
    // file ended at its start, or the last for a build taken on, of those
    // no live editor holds. A line of spaces is a record the runner moved; a
    // line that is no whole record (cut short, or cut with a record glued
    // on) is nobody's.
    if (!takenOn && m_historySizeAtStart > 0) {
        char before = '\n';
        if (file.seek(m_historySizeAtStart - 1) && file.getChar(&before) && before != '\n')
            file.readLine(); // the rest of a line that began before the build
    }
    OpenRecord open;
    while (!file.atEnd()) {
        const qint64 begin = file.pos();
        QByteArray read = file.readLine();
        while (read.endsWith('\n') || read.endsWith('\r'))
            read.chop(1);
        if (read.trimmed().isEmpty() || !BuildRecordFile::isWholeRecord(QString::fromUtf8(read)))
            continue;
        if (BuildHistoryRecord::fromLine(QString::fromUtf8(read)).status == QLatin1String("Running")
            && lock.isRecordHeld(begin))
            continue;
        open.position = begin;
        open.line = read;
        if (!takenOn)
            break;
    }
    open.record = BuildHistoryRecord::fromLine(QString::fromUtf8(open.line));
    if (open.line.isEmpty() || open.record.status != QLatin1String("Running"))
        return std::nullopt;
    return open;
}

bool UIProjectViewItem::closeOpenRecord(const QString& status, const QString& detailLine, qint64 position)
{
    const QString history = m_project->historyFilePath();
    // Held exclusively, no runner is between appending its record and
    // locking it. Held otherwise, the record is left to the next tick.
    BuildRecordFile::RecordFileLock lock;
    if (!lock.acquire(history, BuildRecordFile::RecordFileLock::Exclusive, CloseLockWaitMs))
        return false;
    const std::optional<OpenRecord> open = position >= 0 ? recordAt(lock, position) : openRecordOf(lock);
    return open && LeftOpenRecord::close(history, open->position, open->line, status, detailLine);
}

std::optional<UIProjectViewItem::OpenRecord>
UIProjectViewItem::recordAt(const BuildRecordFile::RecordFileLock& lock, qint64 position) const
{
    QFile file(m_project->historyFilePath());
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened || !file.seek(position))
        return std::nullopt;
    OpenRecord open;
    open.position = position;
    open.line = file.readLine(MaximumRecordBytes);
    if (!open.line.endsWith('\n'))
        return std::nullopt;
    while (open.line.endsWith('\n') || open.line.endsWith('\r'))
        open.line.chop(1);
    const QString text = QString::fromUtf8(open.line);
    if (!BuildRecordFile::isWholeRecord(text) || lock.isRecordHeld(position))
        return std::nullopt;
    open.record = BuildHistoryRecord::fromLine(text);
    if (open.record.status != QLatin1String("Running"))
        return std::nullopt;
    return open;
}

bool UIProjectViewItem::checkTriggers(const QDateTime& now)
{
    if (!m_project->isEnabled())
        return false;
    const FileStamp buildFile = FileStamp::of(m_project->buildFile());
    const bool buildFileThere = buildFile.exists();
    // A build file that is back may be reported missing again.
    if (m_tracedResult == BuildFileMissing && buildFileThere)
        forgetTraced();
    // A missing build file has nothing to read: a trigger that fires reports
    // it, in one trace line.
    bool changed = buildFileThere && m_project->refreshFromBuildFile(buildFile);
    const bool running = isBuildRunning();
    // Every run rewrites its own build file; that is no change to build on.
    if (m_project->noteBuildRunning(running))
        changed = m_project->takeBuildFileTimes() || changed;
    // Asked now, a "FileModified" trigger would use up a change no build sees.
    if (running)
        return changed;

    const TriggerList triggers = m_project->triggers();
    for (const XPtr<TriggerItem>& trigger : triggers) {
        if (!trigger)
            continue;
        const TriggerItem::Answer answer = trigger->check(m_project->lastBuildTime(), now);
        changed = changed || answer.stateChanged;
        if (!answer.fires)
            continue;
        // The window holds several ticks: its occurrence is built once.
        if (answer.occurrence.isValid() && m_project->hasStartedFor(answer.occurrence))
            continue;
        QString problem;
        const StartResult result = startBuild(&problem);
        if (result == Started) {
            if (answer.occurrence.isValid())
                m_project->rememberStartFor(answer.occurrence);
        } else if (result != AlreadyRunning) {
            traceOnce(result, problem);
        }
        break;
    }
    return changed;
}

void UIProjectViewItem::traceOnce(StartResult result, const QString& problem)
{
    if (result == m_tracedResult && problem == m_tracedProblem)
        return;
    m_tracedResult = result;
    m_tracedProblem = problem;
    KLog(KLogProblem, "Project %s: no build started: %s", qUtf8Printable(m_project->projectName()),
         qUtf8Printable(problem));
}

void UIProjectViewItem::forgetTraced()
{
    m_tracedResult = Started;
    m_tracedProblem.clear();
}

UIProjectListView::UIProjectListView(QWidget* parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({tr("Status"), tr("ProjectName")});
    header()->hide();
    setRootIsDecorated(false);
    setAutoFillBackground(true);
    setItemDelegate(new ItemDelegate(this, QColor(172, 168, 153)));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setLineWidth(1);
    setMidLineWidth(1);
    resizeColumnToContents(0);
    setColumnWidth(0, 34);
    setIconSize(QSize(32, 32));
    // Every row is one line beside an icon: laying out a long list measures
    // one row, not each.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(false);
    QPalette colours = parent ? parent->palette() : palette();
    const QBrush window = colours.brush(QPalette::Active, QPalette::Window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setBrush(group, QPalette::Base, window);
        colours.setBrush(group, QPalette::Window, window);
    }
    setPalette(colours);
}

UIProjectListView::~UIProjectListView()
{
    // The rows point into the list: they go first, telling nobody, since
    // whoever listens may be half destroyed by now.
    const QSignalBlocker blocker(this);
    clear();
}

QIcon UIProjectListView::stateIcon(int state) const
{
    auto icon = m_stateIcons.constFind(state);
    if (icon == m_stateIcons.constEnd())
        icon = m_stateIcons.insert(state, UIIconMap::instance()->icon(QString::fromLatin1(lookOf(state).icon)));
    return *icon;
}

void UIProjectListView::layOutLater()
{
    scheduleDelayedItemsLayout();
}

void UIProjectListView::setFilePath(const QString& path)
{
    clear();
    m_list = std::make_unique<ProjectList>(path);
}

QString UIProjectListView::filePath() const
{
    return m_list ? m_list->filePath() : QString();
}

bool UIProjectListView::loadProjects()
{
    clear();
    if (!m_list)
        return false;
    const bool clean = m_list->loadProjects();
    for (int i = 0; i < m_list->count(); ++i)
        new UIProjectViewItem(this, m_list->at(i));
    return clean;
}

bool UIProjectListView::saveProjects(QString* error)
{
    if (!m_list) {
        if (error)
            *error = tr("The project list has no file");
        return false;
    }
    return m_list->saveProjects(error);
}

UIProjectViewItem* UIProjectListView::addProject(const QString& buildFile, const QString& projectName,
                                                 const QString& logDir, const TriggerList& triggers, bool enabled)
{
    if (!m_list)
        return nullptr;
    auto* item = new UIProjectViewItem(this, m_list->addProject(buildFile, projectName, logDir, triggers, enabled));
    setCurrentItem(item);
    return item;
}

void UIProjectListView::removeProject(UIProjectViewItem* item)
{
    if (!item || !m_list)
        return;
    const int index = m_list->indexOf(item->project());
    delete item;
    if (index >= 0)
        m_list->takeAt(index);
}

UIProjectViewItem* UIProjectListView::projectAt(int row) const
{
    return static_cast<UIProjectViewItem*>(topLevelItem(row));
}

UIProjectViewItem* UIProjectListView::currentProject() const
{
    return static_cast<UIProjectViewItem*>(currentItem());
}

bool UIProjectListView::closeBuildsOfEndedEditors()
{
    bool closed = false;
    for (int row = 0; row < projectCount(); ++row)
        closed = projectAt(row)->closeBuildOfEndedEditor() || closed;
    return closed;
}

ProjectCounts UIProjectListView::countProjects() const
{
    return m_list ? m_list->countProjects() : ProjectCounts();
}
