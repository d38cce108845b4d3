// The dashboard's status charts and build-history view on an X server of the
// test's own (Xvfb), for three projects whose last builds succeeded, failed
// and still run. Each view is saved as a picture for a person to look at
// (<build>/screenshots/dashboard-*.png).
#include "Screenshots.h"
#include "DashboardProject.h"
#include "UIBuildHistory.h"
#include "UIBuildsPieChart.h"
#include "UIProjectPieChart.h"

#include "../Automation/RunnerHarness.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "XvfbTestMain.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSet>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>
#include <memory>
#include <string>


using namespace Fixtures;


namespace {

// Builds one build of a project as two steps, "Prepare" running true and then the script, with
// failWhenNotZero on the script step, so the script's exit code alone gives the state
// threeProjects expects, as exit 2 giving a failed build. BUILDNUMBER gives each build its own
// number.
XPtr<KMultiFlowDoc> buildDocument(const QString& project, int buildNumber, const std::string& script)
{
    const XPtr<KMultiFlowDoc> doc = newDocument(project.toUtf8().constData());
    doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", std::to_string(buildNumber));
    const XPtr<KBaseNode> first = addShellNode(mainFlow(doc), "Prepare", "true");
    const XPtr<KBaseNode> second = addShellNode(mainFlow(doc), "Compile \xc3\xbc", script);
    failWhenNotZero(second);
    mainFlow(doc)->linkNode(first, second, "");
    return doc;
}

// A legend of four texts beside a chart, as the window lays them out.
struct Legend
{
    // The labels are children of parent, so Qt deletes them with it; Legend only holds the
    // pointers and may go first.
    explicit Legend(QWidget* parent)
        : success(new QLabel(parent))
        , fail(new QLabel(parent))
        , running(new QLabel(parent))
        , inactive(new QLabel(parent))
    {
    }

    // Each call returns a new layout with no parent, which the caller adds to its own; the stretch
    // keeps the four labels at the top.
    QVBoxLayout* layout() const
    {
        auto* column = new QVBoxLayout;
        for (QLabel* label : {success, fail, running, inactive})
            column->addWidget(label);
        column->addStretch();
        return column;
    }

    QLabel* success;
    QLabel* fail;
    QLabel* running;
    QLabel* inactive;
};

// The "All Builds" tab of one project: the history and its chart on the
// left, the selected build's brief log on the right.
class AllBuildsTab : public QSplitter
{
public:
    AllBuildsTab()
        : QSplitter(Qt::Horizontal)
    {
        auto* left = new QWidget(this);
        auto* column = new QVBoxLayout(left);
        history = new UIBuildHistory(left);
        column->addWidget(history);
        auto* chartRow = new QHBoxLayout;
        auto* frame = new QFrame(left);
        frame->setFixedSize(182, 162);
        chart = new UIBuildsPieChart(frame);
        // Legend is no QObject, so the tab keeps it in a unique_ptr; its labels still belong to
        // left.
        legend = std::make_unique<Legend>(left);
        chart->setLegendLabels(legend->success, legend->fail, legend->running, legend->inactive);
        chartRow->addWidget(frame);
        chartRow->addLayout(legend->layout());
        column->addLayout(chartRow);
        selected = new Bramble(this);
        // With this as context, the connection ends with the tab; each change of selection puts
        // that build's brief log in the right pane.
        connect(history, &QTreeWidget::itemSelectionChanged, this, [this] { history->showCurrentBriefLog(selected); });
        resize(1000, 560);
    }

    UIBuildHistory* history = nullptr;
    UIBuildsPieChart* chart = nullptr;
    std::unique_ptr<Legend> legend;
    Bramble* selected = nullptr;
};

} // namespace

class TestDashboardViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threeProjects();

private:
    void shoot(QWidget* widget, const QString& name);
};

// Needs the xcb platform, so the grabs come from the test's X server, and a screenshots folder,
// without which every save fails.
void TestDashboardViews::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
}

// A failed check returns from shoot only, yet QTest still marks the calling test failed.
// hasDrawing wants more than eight colours among every second pixel of every second row.
void TestDashboardViews::shoot(QWidget* widget, const QString& name)
{
    // Whatever was still to be painted.
    QTest::qWait(300);
    const QPixmap shot = widget->grab();
    QVERIFY(!shot.isNull());
    QVERIFY2(Screenshots::hasDrawing(shot.toImage()), qPrintable(name));
    QVERIFY(Screenshots::save(shot, name));
}

void TestDashboardViews::threeProjects()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    struct Project
    {
        QString name;
        QStringList scripts; // the last one still runs when "sleep"
        int state;
    };
    // Each expected state follows the project's last script; the earlier scripts mix results, so
    // each history holds both kinds.
    const QList<Project> projects{
        {QStringLiteral("Success"), {"exit 0", "exit 1", "exit 0", "exit 0"}, StateSuccess},
        {QStringLiteral("Fail"), {"exit 0", "exit 0", "exit 2"}, StateFail},
        {QStringLiteral("Running"), {"exit 3", "exit 0", "sleep 4"}, StateRunning},
    };

    // Held for the whole test: the Running project's runner must live until its sleeping build
    // ends in waitForEnd.
    std::vector<std::unique_ptr<RunnerHarness>> runners;
    std::vector<std::unique_ptr<DashboardProject>> records;
    for (const Project& project : projects) {
        runners.push_back(std::make_unique<RunnerHarness>(project.name));
        RunnerHarness& runner = *runners.back();
        int number = 1;
        for (const QString& script : project.scripts) {
            const XPtr<KMultiFlowDoc> doc = buildDocument(project.name, number++, script.toStdString());
            // A sleeping script is only started with begin, so that project's last build still
            // runs while the views load; the others go through run.
            if (script.startsWith(QLatin1String("sleep")))
                QVERIFY(runner.begin(doc));
            else
                QVERIFY(runner.run(doc));
        }
        records.push_back(std::make_unique<DashboardProject>());
        records.back()->setProjectName(project.name);
        records.back()->setLogDir(runner.folder);
    }
    // The running build has written its first step.
    QTRY_VERIFY_WITH_TIMEOUT(runners.back()->briefLog().size() >= 6, 10000);

    // The project chart, as the dock shows it.
    QWidget dock;
    auto* dockLayout = new QHBoxLayout(&dock);
    auto* frame = new QFrame(&dock);
    frame->setFixedSize(202, 182);
    // Declared after dock, so it is destroyed first and leaves frame before dock deletes its
    // children.
    UIProjectPieChart projectChart(frame);
    Legend legend(&dock);
    projectChart.setLegendLabels(legend.success, legend.fail, legend.running, legend.inactive);
    dockLayout->addWidget(frame);
    dockLayout->addLayout(legend.layout());

    int counts[5] = {};
    for (const auto& record : records) {
        // updateFromHistory has to come before state(), which indexes counts and is checked again
        // per tab.
        record->updateFromHistory();
        ++counts[record->state()];
    }
    QCOMPARE(counts[StateSuccess], 1);
    QCOMPARE(counts[StateFail], 1);
    QCOMPARE(counts[StateRunning], 1);
    // Inactive and unknown projects share the third slice; here the slices get 1, 1, 0 and 1.
    QVERIFY(projectChart.setCounts(counts[StateSuccess], counts[StateFail],
                                   counts[StateInactive] + counts[StateUnknown], counts[StateRunning]));
    dock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dock));
    shoot(&dock, QStringLiteral("dashboard-project-chart"));

    for (int i = 0; i < projects.size(); ++i) {
        // A fresh tab per project, gone at the end of the iteration, so each picture holds one
        // project's history.
        AllBuildsTab tab;
        Bramble current;
        tab.history->loadHistory(records[i].get(), &current, tab.selected);
        QCOMPARE(records[i]->state(), projects[i].state);
        // One row per build run: 4, 3 and 3 for the three projects.
        QCOMPARE(tab.history->topLevelItemCount(), projects[i].scripts.size());
        const BuildCounts builds = tab.history->countBuilds();
        // Here the third slice takes only the unknown builds.
        QVERIFY(tab.chart->setCounts(builds.success, builds.fail, builds.unknown, builds.running));
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        shoot(&tab, QStringLiteral("dashboard-all-builds-%1").arg(projects[i].name.toLower()));
    }

    // The Running project's build sleeps 4 s; its end is awaited before the runners are destroyed.
    QVERIFY(runners.back()->waitForEnd());
    // Any dialog that came up unexpectedly fails the test, listed one per line.
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

TOLVANE_XVFB_TEST_MAIN(TestDashboardViews, TOLVANE_XVFB)

#include "tst_dashboardviews.moc"
