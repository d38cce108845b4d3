#pragma once

#include "TolvaneDashboardGlobal.h"

#include "BuildHistory.h"
#include "EditorProcess.h"
#include "ProjectList.h"

#include "ui_MainDashboardBase.h"

#include <QMainWindow>

#include <memory>

class ProcessEndWatcher;
class QTimer;
class UIBuildHistory;
class UIBuildsPieChart;
class UIProjectPieChart;
class UIProjectViewItem;

// The dashboard's window: the project list with its states, the latest and
// all builds of the current project, and its settings pane. Every two
// seconds a tick reads the history files and asks the triggers. The tick is
// unattended: it opens no box and spins no event loop of its own; boxes come
// only from the user's actions.
class TOLVANE_DASHBOARD_EXPORT MainDashboard : public QMainWindow, public Ui::MainDashboardBase
{
    Q_OBJECT
public:
    // Runs the one-time migration first, then loads the project list, and
    // only then starts the timer: no tick may build from, or save over, a
    // list the migration is about to bring in.
    explicit MainDashboard(QWidget* parent = nullptr, const char* name = nullptr,
                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~MainDashboard() override;

    static constexpr int TickInterval = 2000;

    QString projectListPath() const { return m_projectListPath; }
    QTimer* tickTimer() const { return m_timer; }
    UIBuildHistory* buildHistoryView() const { return m_buildHistoryView; }
    UIProjectPieChart* projectChart() const { return m_projectChart; }
    UIBuildsPieChart* buildsChart() const { return m_buildsChart; }

public slots:
    // Closes the window for a termination signal: what would be a box at
    // close goes to standard error, since nobody may be there to answer it.
    void closeOnSignal();

    void onNewProject();
    void onAddProject();
    void onEditProject();
    void onLoadProject();
    void onLoadBuildLog();
    void onTimer();
    void refreshProjectList();
    void onProjectNameChanged(const QString& text);
    void onProjectBuildFileChanged(const QString& text);
    void onProjectLogdirChanged(const QString& text);
    void onSaveProject();
    void onRunProject();
    void onRefresh();
    void onRemoveProject();
    void onBrowseBuildFile();
    void onEnableDisable();
    void onHelp();
    void onScheduleChange(int state);
    void onNewprojectFinished();
    void onAddTrigger();
    void onDeleteTrigger();
    void onEditTrigger();

protected:
    // A list that could not be saved gets a last try; when that fails too,
    // the user learns that the changes are lost before the window goes.
    void closeEvent(QCloseEvent* event) override;

private:
    enum SaveOrigin { FromUser, FromTick };

    void setUpIcons();
    void setUpHistoryAndCharts();
    void connectSignals();
    void migrateOnce();
    // Writes the list; a failure is a box for the user's action and a trace
    // line for the tick, which tries again at each tick while the list is
    // unsaved and tells each reason once.
    bool saveProjectList(SaveOrigin origin);
    // Tells once, at start-up, that the list file was damaged.
    void reportDamagedList();
    void addProjectFrom(const class UIAddProject& dialog);
    void runAddProjectDialog(const QString& presetBuildFile);

    DashboardProject* current() const;
    int currentTriggerIndex(const DashboardProject* project) const;
    void loadHistory();
    void refreshDetails();
    void fillSettings();
    void showScheduleState(bool enabled);
    void refreshTriggerList();
    void showLogDirWarnings(const QString& logDir);
    void updateProjectChart(const ProjectCounts& counts);
    void updateBuildsChart(const BuildCounts& counts);

    QTimer* m_timer = nullptr;
    QString m_projectListPath;
    bool m_inTick = false;

    // The list in memory differs from its file since a save failed, for the
    // reason last told.
    bool m_listUnsaved = false;
    QString m_unsavedReason;
    bool m_closingOnSignal = false;

    // The current project's history and the charts of its builds and of all
    // projects; each chart draws again only when its counts changed.
    UIBuildHistory* m_buildHistoryView = nullptr;
    UIProjectPieChart* m_projectChart = nullptr;
    UIBuildsPieChart* m_buildsChart = nullptr;

    // The editor started to create a project; its end brings the add-project
    // dialog for the file it saved.
    ProcessEndWatcher* m_newProjectEditor = nullptr;
    std::unique_ptr<EditorProcess> m_editProcess;
    bool m_creatingNewProject = false;
};
