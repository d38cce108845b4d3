/*
 * The dashboard's main window ties together the project list, the selected project's build
 * history, two pie charts, the settings fields and the trigger list. A timer runs onTimer every
 * TickInterval. Each tick closes builds of ended editors, refreshes rows from their history files,
 * asks every project's triggers and saves the list when something changed or an earlier save
 * failed. Selecting a project reloads its history, fills the settings fields with their signals
 * blocked and rebuilds the trigger list. Edits to those fields or triggers only show the Save
 * button; onSaveProject copies them into the project and writes the list. A failed save is kept in
 * m_listUnsaved and tried again.
 */
#include "UIMainDashboard.h"

#include "AppPaths.h"
#include "BuildFileDialog.h"
#include "DashboardClock.h"
#include "FileStamp.h"
#include "KLog.h"
#include "PlainText.h"
#include "ProcessEndWatcher.h"
#include "ProjectVariables.h"
#include "UIAddProject.h"
#include "UIBuildHistory.h"
#include "UIBuildsPieChart.h"
#include "UIIconMap.h"
#include "UIMigrationWizard.h"
#include "UIProjectPieChart.h"
#include "UIProjectListView.h"
#include "UITriggerDialog.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QScopedValueRollback>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {

const char Organisation[] = "Varnholt";
// Settings under this organisation are only read, to tell whether an older installation exists.
const char OlderOrganisation[] = "Quenmar";
const char Application[] = "Tolvane";

QSettings userSettings()
{
    return QSettings(QString::fromLatin1(Organisation), QString::fromLatin1(Application));
}

QString applicationDirectory()
{
    return QString::fromStdString(GetApplicationDirectory());
}

// Maps a project state to the name of its large result image; any state not listed gets
// UnknownBig.
const char* bigImageOf(int state)
{
    switch (state) {
    case StateSuccess: return "RedFlagBig";
    case StateFail: return "FailFlagBig";
    case StateRunning: return "RunningFlagBig";
    case StateInactive: return "InactiveBig";
    default: return "UnknownBig";
    }
}

} // namespace

MainDashboard::MainDashboard(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    setUpIcons();
    setUpHistoryAndCharts();
    // The project list sits beside the executable, not in the user's settings.
    m_projectListPath = applicationDirectory() + QStringLiteral("/projects.list");
    connectSignals();
    _btnSave->hide();
    _lblHistoryDamaged->hide();

    migrateOnce();

    // The path is set only after migrateOnce, so the list read is the one the wizard may have
    // brought over.
    _projectListView->setFilePath(m_projectListPath);
    _projectListView->loadProjects();
    // Told once the window is up, not over an empty screen.
    if (_projectListView->list()->isDamaged())
        QTimer::singleShot(0, this, &MainDashboard::reportDamagedList);
    // Builds started by an earlier dashboard still run: taken on, not repeated.
    const QList<QPair<qint64, QString>> runningBuilds = EditorProcess::runningBuilds();
    // The same list of running builds is offered to every project.
    for (int row = 0; row < _projectListView->projectCount(); ++row)
        _projectListView->projectAt(row)->attachBuild(runningBuilds);
    // Builds whose editors died while no dashboard watched.
    _projectListView->closeBuildsOfEndedEditors();
    // With no projects, no row becomes current and no selection change runs onLoadProject, so it
    // is called here to put the window into its empty state.
    if (_projectListView->projectCount() > 0)
        _projectListView->setCurrentItem(_projectListView->projectAt(0));
    else
        onLoadProject();
    refreshProjectList();
    refreshTriggerList();

    // The timer is created last, so no tick runs before the list is loaded and shown.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &MainDashboard::onTimer);
    m_timer->start(TickInterval);
}

MainDashboard::~MainDashboard()
{
    // The list's rows go with it: no selection change may reach this window then.
    _projectListView->disconnect(this);
}

void MainDashboard::setUpHistoryAndCharts()
{
    m_buildHistoryView = new UIBuildHistory(_buildHistoryPlace);
    _buildHistoryLayout->addWidget(m_buildHistoryView);

    // A chart takes its frame's size when it is made, before any layout ran.
    for (QWidget* frame : {static_cast<QWidget*>(_frmPieChart), static_cast<QWidget*>(_frmPieChart_Project)})
        frame->resize(frame->size().expandedTo(frame->minimumSize()));
    m_projectChart = new UIProjectPieChart(_frmPieChart);
    m_projectChart->setLegendLabels(_lblSuccess, _lblFail, _lblRunning, _lblInActive);
    m_buildsChart = new UIBuildsPieChart(_frmPieChart_Project);
    m_buildsChart->setLegendLabels(_lblSuccess_Project, _lblFail_Project, _lblRunning_Project,
                                   _lblInActive_Project);
}

void MainDashboard::setUpIcons()
{
    UIIconMap* icons = UIIconMap::instance();
    // Each legend image goes to both charts' labels, so the two legends always match.
    const struct { const char* flag; QLabel* dock; QLabel* builds; } legends[] = {
        {"RedFlag", _imgLbl_Success, _imgLbl_Success_Project},
        {"FailFlag", _imgLbl_Fail, _imgLbl_Fail_Project},
        {"RunningFlag", _imgLbl_Running, _imgLbl_Running_Project},
        {"Inactive", _imgLbl_Inactive, _imgLbl_Inactive_Project},
    };
    for (const auto& legend : legends) {
        const QPixmap pixmap = icons->pixmap(QString::fromLatin1(legend.flag));
        legend.dock->setPixmap(pixmap);
        legend.builds->setPixmap(pixmap);
    }
    const struct { QAction* action; const char* icon; } actions[] = {
        {_btnNewProject, "FileNew"}, {_btnAddProject, "AddProject"}, {_btnEditProject, "FileEdit"},
        {_btnRemoveProject, "RemoveProject"}, {_btnRefresh, "VarRefresh"}, {_btnRunProject, "run"},
        {_btnHelp, "help"}, {_btnEnable, "ScheduleEnabled"},
    };
    for (const auto& entry : actions)
        entry.action->setIcon(icons->icon(QString::fromLatin1(entry.icon)));
    _fbBuildFile->setIcon(icons->icon(QStringLiteral("FolderOpen")));
    _btnSave->setIcon(icons->icon(QStringLiteral("FileSave")));
}

void MainDashboard::connectSignals()
{
    connect(_btnNewProject, &QAction::triggered, this, &MainDashboard::onNewProject);
    connect(_btnAddProject, &QAction::triggered, this, &MainDashboard::onAddProject);
    connect(_btnEditProject, &QAction::triggered, this, &MainDashboard::onEditProject);
    // Both a double-click and a selection change reload the project, so the window follows the
    // current row however it changes.
    connect(_projectListView, &QTreeWidget::itemDoubleClicked, this, &MainDashboard::onLoadProject);
    connect(_projectListView, &QTreeWidget::itemSelectionChanged, this, &MainDashboard::onLoadProject);
    connect(m_buildHistoryView, &QTreeWidget::currentItemChanged, this, &MainDashboard::onLoadBuildLog);
    connect(_ibProjectName, &QLineEdit::textChanged, this, &MainDashboard::onProjectNameChanged);
    connect(_ibBuildFile, &QLineEdit::textChanged, this, &MainDashboard::onProjectBuildFileChanged);
    connect(_ibBuildLog, &QLineEdit::textChanged, this, &MainDashboard::onProjectLogdirChanged);
    connect(_btnSave, &QPushButton::clicked, this, &MainDashboard::onSaveProject);
    connect(_btnRunProject, &QAction::triggered, this, &MainDashboard::onRunProject);
    connect(_btnRefresh, &QAction::triggered, this, &MainDashboard::onRefresh);
    connect(_btnRemoveProject, &QAction::triggered, this, &MainDashboard::onRemoveProject);
    connect(_fbBuildFile, &QToolButton::clicked, this, &MainDashboard::onBrowseBuildFile);
    connect(_btnEnable, &QAction::triggered, this, &MainDashboard::onEnableDisable);
    connect(_btnHelp, &QAction::triggered, this, &MainDashboard::onHelp);
    connect(_enableSchedule, &QCheckBox::stateChanged, this, &MainDashboard::onScheduleChange);
    connect(_tbAddTrigger, &QToolButton::clicked, this, &MainDashboard::onAddTrigger);
    connect(_tbDeleteTrigger, &QToolButton::clicked, this, &MainDashboard::onDeleteTrigger);
    connect(_tbEditTrigger, &QToolButton::clicked, this, &MainDashboard::onEditTrigger);
    connect(_listTriggers, &QTreeWidget::itemDoubleClicked, this, &MainDashboard::onEditTrigger);
}

// An older installation's files (its project list among them) come over once,
// before anything reads or writes the list.
void MainDashboard::migrateOnce()
{
    QSettings settings = userSettings();
    const QSettings older(QString::fromLatin1(OlderOrganisation), QString::fromLatin1(Application));
    // The wizard is offered only when no earlier run set the flag and the older settings hold a
    // last used folder. The flag is then set whether or not the wizard ran, so it is never offered
    // twice.
    if (!settings.value(QStringLiteral("Migarated"), false).toBool()
        && !older.value(QStringLiteral("LastUsedDir")).toString().isEmpty()) {
        UIMigrationWizard wizard(nullptr);
        wizard.exec();
    }
    settings.setValue(QStringLiteral("Migarated"), true);
}

// A save started by the user reports every failure in a box. A save from a tick logs only when the
// error text differs from the last one, so a failure that repeats on every tick is logged once.
bool MainDashboard::saveProjectList(SaveOrigin origin)
{
    QString error;
    if (_projectListView->saveProjects(&error)) {
        m_listUnsaved = false;
        m_unsavedReason.clear();
        return true;
    }
    m_listUnsaved = true;
    if (origin == FromUser)
        PlainMessageBox::warning(this, tr("Save Project List"), error, QMessageBox::Ok);
    else if (error != m_unsavedReason)
        KLog(KLogProblem, "The project list is not saved: %s", qUtf8Printable(error));
    // Kept to compare with the next failure's text; a successful save clears it.
    m_unsavedReason = error;
    return false;
}

void MainDashboard::reportDamagedList()
{
    const ProjectList* list = _projectListView->list();
    const int recovered = list->count();
    // One recovered project takes the singular text; any other count, 0 included, takes the plural
    // with the number.
    const QString projects = recovered == 1 ? tr("1 project was") : tr("%1 projects were").arg(recovered);
    const QString text = tr("The project list %1 is damaged. %2 recovered from it. The damaged file is kept as %3 "
                            "when the list is next saved; until then it stays as it is.")
                             .arg(list->filePath(), projects, list->backupPath());
    KLog(KLogProblem, "%s", qUtf8Printable(text));
    PlainMessageBox::warning(this, tr("Project List"), text, QMessageBox::Ok);
}

void MainDashboard::closeOnSignal()
{
    // Marks the close as coming from a signal, so closeEvent logs instead of showing a box nobody
    // may answer.
    m_closingOnSignal = true;
    close();
}

void MainDashboard::closeEvent(QCloseEvent* event)
{
    // A closed window starts no more builds.
    m_timer->stop();
    QString error;
    // A save is tried only when one is owed. The window closes whether or not it succeeds.
    if (m_listUnsaved && !_projectListView->saveProjects(&error)) {
        const QString text = tr("The changes to the project list are not saved: %1").arg(error);
        if (m_closingOnSignal)
            KLog(KLogProblem, "%s", qUtf8Printable(text));
        else
            PlainMessageBox::warning(this, tr("Save Project List"), text, QMessageBox::Ok);
    } else {
        m_listUnsaved = false;
    }
    QMainWindow::closeEvent(event);
}

DashboardProject* MainDashboard::current() const
{
    UIProjectViewItem* item = _projectListView->currentProject();
    return item ? item->project() : nullptr;
}

void MainDashboard::onTimer()
{
    // A tick never waits for the user, but a slot it reaches might one day:
    // a tick inside a tick would ask the same triggers twice.
    if (m_inTick)
        return;
    // Resets m_inTick on every return from this function.
    const QScopedValueRollback<bool> inTick(m_inTick, true);
    const QDateTime now = DashboardClock::now();
    _projectListView->closeBuildsOfEndedEditors();
    refreshProjectList();
    bool changed = false;
    // The project is asked before the || so that every project's triggers are checked. With the
    // operands swapped, the first change would skip the rest.
    for (int row = 0; row < _projectListView->projectCount(); ++row)
        changed = _projectListView->projectAt(row)->checkTriggers(now) || changed;
    // A list a save failed to write is written again, changed or not.
    if (changed || m_listUnsaved)
        saveProjectList(FromTick);
}

void MainDashboard::refreshProjectList()
{
    UIProjectViewItem* currentItem = _projectListView->currentProject();
    for (int row = 0; row < _projectListView->projectCount(); ++row) {
        UIProjectViewItem* item = _projectListView->projectAt(row);
        // Only rows whose history changed are refreshed, and the current one also reloads its
        // build history.
        if (item->project()->refreshFromHistory()) {
            item->refresh();
            if (item == currentItem)
                loadHistory();
        }
    }
    // A name typed but not saved yet stays in its row.
    if (currentItem && _ibProjectName->text() != currentItem->project()->projectName())
        currentItem->setText(1, _ibProjectName->text());
    // Both runners update their brief logs on every refresh, whether or not a history changed.
    _currentBuildLog->updateBriefLog();
    _selectedBuildLog->updateBriefLog();
    updateProjectChart(_projectListView->countProjects());
    updateBuildsChart(m_buildHistoryView->countBuilds());
    refreshDetails();
}

// Each chart draws its first counts, whatever they are, and later ones only
// when they changed.
void MainDashboard::updateProjectChart(const ProjectCounts& counts)
{
    // The project chart's third slice takes inactive and unknown projects together.
    m_projectChart->setCounts(counts.success, counts.fail, counts.inactiveOrUnknown, counts.running);
}

void MainDashboard::updateBuildsChart(const BuildCounts& counts)
{
    m_buildsChart->setCounts(counts.success, counts.fail, counts.unknown, counts.running);
}

void MainDashboard::loadHistory()
{
    DashboardProject* project = current();
    if (!project) {
        m_buildHistoryView->clear();
        _currentBuildLog->clear();
        _selectedBuildLog->clear();
        _lblHistoryDamaged->hide();
        return;
    }
    m_buildHistoryView->loadHistory(project, _currentBuildLog, _selectedBuildLog);
    // Told in a trace line once; shown while the project is.
    _lblHistoryDamaged->setVisible(m_buildHistoryView->damagedLines() > 0);
    _lblHistoryDamaged->setToolTip(project->historyFilePath());
    // Refreshed after loadHistory because that call sets the project's state from the last record.
    if (UIProjectViewItem* item = _projectListView->currentProject())
        item->refresh();
}

void MainDashboard::refreshDetails()
{
    const DashboardProject* project = current();
    if (!project) {
        for (QLabel* label : {_lblProjectName, _lblBuildNumber, _lblProjectFile, _lblProjectLog, _lblProjectResult,
                              _lblProjectBuildTime, _lblDuration})
            label->clear();
        _imgLbl_buildresult->setPixmap(UIIconMap::instance()->pixmap(QStringLiteral("UnknownBig")));
        return;
    }
    _lblProjectName->setText(project->projectName());
    _lblProjectFile->setText(project->buildFile());
    _lblProjectLog->setText(project->logDir());
    _lblProjectResult->setText(project->stateText());
    _lblProjectBuildTime->setText(project->buildStartTime());
    _lblBuildNumber->setText(project->buildNumber());
    _lblDuration->setText(project->buildDuration());
    showLogDirWarnings(project->logDir());
    _imgLbl_buildresult->setPixmap(UIIconMap::instance()->pixmap(QString::fromLatin1(bigImageOf(project->state()))));
}

void MainDashboard::showLogDirWarnings(const QString& logDir)
{
    // An empty path counts as missing because QDir with an empty path is the current folder, which
    // always exists.
    const bool exists = !logDir.isEmpty() && QDir(logDir).exists();
    _lblLogDirErr1->setVisible(!exists);
    _lblLogDirErr2->setVisible(!exists);
}

void MainDashboard::fillSettings()
{
    DashboardProject* project = current();
    // Without a project there is nothing to open, run, switch or set up.
    for (QAction* action : {_btnEditProject, _btnRemoveProject, _btnRunProject, _btnEnable})
        action->setEnabled(project != nullptr);
    tab3->setEnabled(project != nullptr);
    // Filling the fields must not run their changed slots, or loading a project would show Save.
    // Each blocker releases its widget when the function returns.
    const QSignalBlocker nameBlocker(_ibProjectName);
    const QSignalBlocker fileBlocker(_ibBuildFile);
    const QSignalBlocker logBlocker(_ibBuildLog);
    const QSignalBlocker scheduleBlocker(_enableSchedule);
    if (!project) {
        _ibProjectName->clear();
        _ibBuildFile->clear();
        _ibBuildLog->clear();
        refreshDetails();
        // With no project, the schedule controls show the enabled state.
        showScheduleState(true);
        _lblLogDirErr1->hide();
        _lblLogDirErr2->hide();
        return;
    }
    // A build file that does not load leaves the project as it is.
    QString name = project->projectName();
    QString logDir = project->logDir();
    // Values read from the build file overwrite the stored name and log folder, and the row shows
    // them at once.
    if (readProjectVariables(project->buildFile(), name, logDir)) {
        project->setProjectName(name);
        project->setLogDir(logDir);
        _projectListView->currentProject()->refresh();
    }
    _ibProjectName->setText(project->projectName());
    _ibBuildFile->setText(project->buildFile());
    _ibBuildLog->setText(project->logDir());
    refreshDetails();
    showScheduleState(project->isEnabled());
}

void MainDashboard::showScheduleState(bool enabled)
{
    // Blocked here too because onSaveProject and onEnableDisable call this outside fillSettings,
    // and a checkbox change would otherwise show Save.
    const QSignalBlocker blocker(_enableSchedule);
    _btnEnable->setText(enabled ? tr("Disable Schedule") : tr("Enable Schedule"));
    _btnEnable->setIcon(UIIconMap::instance()->icon(enabled ? QStringLiteral("ScheduleEnabled")
                                                            : QStringLiteral("ScheduleDisabled")));
    _enableSchedule->setChecked(enabled);
}

void MainDashboard::refreshTriggerList()
{
    _listTriggers->clear();
    const DashboardProject* project = current();
    if (!project)
        return;
    // Shows the project's edited triggers, which may differ from its saved ones until Save; null
    // entries get no row.
    for (const XPtr<TriggerItem>& trigger : project->editTriggers()) {
        if (trigger)
            new QTreeWidgetItem(_listTriggers, {trigger->typeName(), trigger->description()});
    }
}

void MainDashboard::onLoadProject()
{
    // What was typed for the project left behind is dropped, its row's name too.
    for (int row = 0; row < _projectListView->projectCount(); ++row)
        _projectListView->projectAt(row)->refresh();
    DashboardProject* project = current();
    // The project's status is brought up to date from its history before the history list and the
    // details are drawn.
    if (project)
        project->refreshFromHistory();
    loadHistory();
    fillSettings();
    updateProjectChart(_projectListView->countProjects());
    updateBuildsChart(m_buildHistoryView->countBuilds());
    refreshTriggerList();
}

void MainDashboard::onLoadBuildLog()
{
    m_buildHistoryView->showCurrentBriefLog(_selectedBuildLog);
}

void MainDashboard::onNewProject()
{
    // Only one new-project editor at a time; the check asks the watcher whether its process still
    // runs.
    if (m_newProjectEditor && m_newProjectEditor->isRunning()) {
        PlainMessageBox::warning(this, tr("Already creating new project"),
                             tr("You are already creating a new build, please finish that one before creating "
                                "another project"),
                             QMessageBox::Ok);
        return;
    }
    EditorProcess editor;
    QString error;
    if (!editor.start({}, &error)) {
        PlainMessageBox::warning(this, tr("New Project"), error, QMessageBox::Ok);
        return;
    }
    // The editor runs on by itself; the watcher only tells of its end.
    if (m_newProjectEditor)
        m_newProjectEditor->deleteLater();
    m_newProjectEditor = new ProcessEndWatcher(editor.pid(), this);
    connect(m_newProjectEditor, &ProcessEndWatcher::ended, this, &MainDashboard::onNewprojectFinished);
    // Consumed by onNewprojectFinished; only an end seen while this is set opens the add dialog.
    m_creatingNewProject = true;
}

void MainDashboard::onNewprojectFinished()
{
    if (!m_creatingNewProject)
        return;
    m_creatingNewProject = false;
    // The editor wrote it on disk; this process's copy of the settings is old.
    QSettings settings = userSettings();
    settings.sync();
    // The editor's last saved file becomes the new project's build file; when it is empty or gone,
    // no dialog opens.
    const QString buildFile = settings.value(QStringLiteral("LastSavedFile")).toString();
    if (!buildFile.isEmpty() && QFileInfo::exists(buildFile))
        runAddProjectDialog(buildFile);
}

void MainDashboard::onAddProject()
{
    runAddProjectDialog(QString());
}

void MainDashboard::runAddProjectDialog(const QString& presetBuildFile)
{
    UIAddProject dialog(this);
    if (!presetBuildFile.isEmpty())
        dialog.setBuildFile(presetBuildFile);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's own fields are read after it is accepted; its triggers are copied in as they
    // stand.
    _projectListView->addProject(dialog._ibBuildFile->text(), dialog._ibProjectName->text(), dialog.logDir(),
                                 dialog.triggers(), dialog._enableSchedule->isChecked());
    saveProjectList(FromUser);
    refreshTriggerList();
    showLogDirWarnings(dialog.logDir());
}

void MainDashboard::onEditProject()
{
    UIProjectViewItem* item = _projectListView->currentProject();
    if (!item)
        return;
    if (item->isBuildRunning()) {
        PlainMessageBox::warning(this, tr("Already Running  project"),
                             tr("Current project is runing, please wait or stop it before editing"),
                             QMessageBox::Ok);
        return;
    }
    if (m_editProcess && m_editProcess->isRunning()) {
        PlainMessageBox::warning(this, tr("Already Editing project"),
                             tr("You are already editing a build project, please finish that one before editing "
                                "another project"),
                             QMessageBox::Ok);
        return;
    }
    auto editor = std::make_unique<EditorProcess>();
    QString error;
    if (!editor->start({item->project()->buildFile()}, &error)) {
        PlainMessageBox::warning(this, tr("Edit Project"), error, QMessageBox::Ok);
        return;
    }
    m_editProcess = std::move(editor);
    // Clears the pending new project, so a new-project editor that ends later does not open the
    // add dialog.
    m_creatingNewProject = false;
}

void MainDashboard::onProjectNameChanged(const QString& text)
{
    DashboardProject* project = current();
    if (!project)
        return;
    // The row shows the name as typed, also when typed back to the stored one.
    _projectListView->currentProject()->setText(1, text);
    // Save appears only for a real difference, but typing back to the stored name does not hide it
    // again.
    if (text != project->projectName())
        _btnSave->show();
}

void MainDashboard::onProjectBuildFileChanged(const QString& text)
{
    const DashboardProject* project = current();
    if (project && text != project->buildFile())
        _btnSave->show();
}

void MainDashboard::onProjectLogdirChanged(const QString& text)
{
    const DashboardProject* project = current();
    if (project && text != project->logDir())
        _btnSave->show();
}

void MainDashboard::onScheduleChange(int state)
{
    const DashboardProject* project = current();
    // Compared as checked or not, so a partly checked state counts as disabled.
    if (project && (state == Qt::Checked) != project->isEnabled())
        _btnSave->show();
}

void MainDashboard::onSaveProject()
{
    UIProjectViewItem* item = _projectListView->currentProject();
    if (!item)
        return;
    DashboardProject* project = item->project();
    project->setProjectName(_ibProjectName->text());
    project->setBuildFile(_ibBuildFile->text());
    project->setLogDir(_ibBuildLog->text());
    project->setEnabled(_enableSchedule->isChecked());
    // The edited triggers become the ones the project fires on only here, at Save.
    project->setTriggers(project->editTriggers());
    saveProjectList(FromUser);
    _btnSave->hide();
    showScheduleState(project->isEnabled());
    project->updateFromHistory();
    item->refresh();
    showLogDirWarnings(project->logDir());
}

void MainDashboard::onRunProject()
{
    UIProjectViewItem* item = _projectListView->currentProject();
    // An answer of false from stopBuild ends here without starting a build.
    if (!item || !item->stopBuild(this))
        return;
    _currentBuildLog->clear();
    QString error;
    const UIProjectViewItem::StartResult result = item->startBuild(&error);
    // A missing build file gets an information box; a failed start gets a warning over this
    // window.
    if (result == UIProjectViewItem::BuildFileMissing)
        PlainMessageBox::information(nullptr, tr("Project build file missing.."), error, QMessageBox::Ok);
    else if (result == UIProjectViewItem::CannotStart)
        PlainMessageBox::warning(this, tr("Run Project"), error, QMessageBox::Ok);
}

void MainDashboard::onRefresh()
{
    refreshProjectList();
    refreshTriggerList();
}

void MainDashboard::onRemoveProject()
{
    UIProjectViewItem* item = _projectListView->currentProject();
    if (!item)
        return;
    if (PlainMessageBox::question(this, tr("Remove Project"),
                              tr("Do you want to remove project %1?").arg(item->project()->projectName()),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The question's loop ran ticks; the row is still the same object.
    const int row = _projectListView->indexOfTopLevelItem(item);
    if (row < 0)
        return;
    // The row after the removed one becomes current, or the one before it for the last row; next
    // is null only when no other row is left.
    UIProjectViewItem* next = _projectListView->projectAt(row + 1);
    if (!next)
        next = _projectListView->projectAt(row - 1);
    // The row leaves the selection before it goes: a row deleted while
    // selected changes the selection from inside its destructor, and the
    // window would then show a row half gone.
    _projectListView->setCurrentItem(next);
    _projectListView->removeProject(item);
    // No row became current, so the empty window is drawn directly.
    if (!next)
        onLoadProject();
    updateProjectChart(_projectListView->countProjects());
    saveProjectList(FromUser);
}

void MainDashboard::onBrowseBuildFile()
{
    const QString path = askForBuildFile(this, tr("open file dialog"), _ibBuildFile->text());
    if (path.isEmpty())
        return;
    _ibBuildFile->setText(QDir::toNativeSeparators(path));
    QString name = _ibProjectName->text();
    QString logDir = _ibBuildLog->text();
    // The typed name and log folder stay when the chosen file does not load.
    if (readProjectVariables(path, name, logDir)) {
        _ibProjectName->setText(name);
        _ibBuildLog->setText(logDir);
    }
    // Tests the field's text as it now stands, whichever path filled it.
    _lblLogDirErr2->setVisible(!QDir(_ibBuildLog->text()).exists());
}

void MainDashboard::onEnableDisable()
{
    UIProjectViewItem* item = _projectListView->currentProject();
    if (!item)
        return;
    DashboardProject* project = item->project();
    // Enabling needs the build file to exist; disabling is always allowed.
    if (!project->isEnabled() && !FileStamp::of(project->buildFile()).exists()) {
        PlainMessageBox::information(nullptr, tr("Enable Project"),
                                 tr("Project Build file %1 does not exist, can not enable this project?")
                                     .arg(project->buildFile()),
                                 QMessageBox::Ok);
    } else {
        project->setEnabled(!project->isEnabled());
        saveProjectList(FromUser);
    }
    // Redraws the fields and the schedule controls from the project after the change or the
    // refusal.
    fillSettings();
    project->updateFromHistory();
    item->refresh();
}

// The shipped page in the desktop's viewer; without the page or without a
// viewer (a machine with no desktop launcher) a box names the file.
void MainDashboard::onHelp()
{
    const QString helpFile = applicationDirectory() + QStringLiteral("/help/Online Help Tolvane.html");
    // Opening is skipped when the page is not a file. A false answer from openUrl, as when no
    // viewer exists, falls through to the same box.
    if (QFileInfo(helpFile).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(helpFile)))
        return;
    PlainMessageBox::warning(this, tr("Help"), tr("The help file %1 can not be opened.").arg(helpFile),
                             QMessageBox::Ok);
}

void MainDashboard::onAddTrigger()
{
    UITriggerDialog dialog(XPtr<TriggerItem>(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The current project is looked up only after the dialog closes, since the selection may have
    // changed while it was open.
    DashboardProject* project = current();
    if (!project)
        return;
    TriggerList triggers = project->editTriggers();
    triggers.append(dialog.trigger());
    project->setEditTriggers(triggers);
    refreshTriggerList();
    // The new trigger is only in the edited list; the project fires on it after Save.
    _btnSave->show();
}

// The row of the trigger list that is current, as an index into the
// project's edited triggers; -1 without one.
int MainDashboard::currentTriggerIndex(const DashboardProject* project) const
{
    QTreeWidgetItem* row = _listTriggers->currentItem();
    if (!project || !row)
        return -1;
    const int index = _listTriggers->indexOfTopLevelItem(row);
    // A row past the end of the edited list gives -1, as no row is shown.
    return index < project->editTriggers().size() ? index : -1;
}

void MainDashboard::onEditTrigger()
{
    DashboardProject* project = current();
    const int index = currentTriggerIndex(project);
    if (index < 0)
        return;
    UITriggerDialog dialog(project->editTriggers().at(index), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's loop ran ticks, but nothing of them changes the edited list.
    TriggerList triggers = project->editTriggers();
    // A list that shrank while the dialog was open drops the edit rather than writing past its
    // end.
    if (index >= triggers.size())
        return;
    triggers[index] = dialog.trigger();
    project->setEditTriggers(triggers);
    refreshTriggerList();
    _btnSave->show();
}

void MainDashboard::onDeleteTrigger()
{
    DashboardProject* project = current();
    const int index = currentTriggerIndex(project);
    if (index < 0)
        return;
    // Held as its own copy so the question can still name the trigger after the dialog's loop has
    // run.
    const XPtr<TriggerItem> trigger = project->editTriggers().at(index);
    if (PlainMessageBox::question(this, tr("Delete trigger"),
                              tr("Do you want to remove this trigger: %1:%2?")
                                  .arg(trigger ? trigger->typeName() : QString(),
                                       trigger ? trigger->description() : QString()),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    TriggerList triggers = project->editTriggers();
    triggers.removeAt(index);
    project->setEditTriggers(triggers);
    // Only the removed trigger's row is deleted, which keeps the rows in step with the edited list
    // without a rebuild.
    delete _listTriggers->topLevelItem(index);
    _btnSave->show();
}
