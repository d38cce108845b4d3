// The whole dashboard window on an X server of the test's own (Xvfb), on a
// list of three projects whose last builds, run by the real runner,
// succeeded, failed and still run. The window, both charts and the "All
// Builds" tab are saved as pictures for a person to look at
// (<build>/screenshots/dashboard-window-*.png).
#include "Screenshots.h"
#include "BuildRecordFile.h"
#include "ProjectList.h"
#include "UIBuildHistory.h"
#include "UIBuildsPieChart.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "UIProjectPieChart.h"

#include "../Automation/RunnerHarness.h"

#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "XvfbTestMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <memory>
#include <utility>
#include <string>
#include <vector>

using namespace Fixtures;

using Tolvane::Testing::TestEnvironment;

namespace {

// Like a plain two-step build, with the script's exit code deciding the result, but
// BUILDLOGFILENAME points at the runner's log file, the same file that buildAfterACutHistory hands
// to historyFileFor to find the history.
XPtr<KMultiFlowDoc> buildDocument(const QString& project, const QString& logFile, int buildNumber,
                                  const std::string& script)
{
    const XPtr<KMultiFlowDoc> doc = newDocument(project.toUtf8().constData());
    KVariableManager* variables = doc->getVariableManager();
    variables->setGlobalVariable("BUILDNUMBER", std::to_string(buildNumber));
    variables->setGlobalVariable("BUILDLOGFILENAME", logFile.toStdString());
    const XPtr<KBaseNode> first = addShellNode(mainFlow(doc), "Prepare", "true");
    const XPtr<KBaseNode> second = addShellNode(mainFlow(doc), "Compile \xc3\xbc", script);
    failWhenNotZero(second);
    mainFlow(doc)->linkNode(first, second, "");
    return doc;
}

// Pixels of the colour, give or take the edges' blending.
int pixelsOf(const QImage& image, const QColor& colour)
{
    // Counts exact matches only, so blended pixels on a slice's rim are left out; callers ask for
    // more than 500, not for a whole slice's area.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour ? 1 : 0;
    }
    return count;
}

// The corners of every slice label that lie outside the chart's ellipse:
// white text past the rim cannot be read, and past the scene it is cut off.
QStringList labelCornersOutside(const UIPieChart* chart)
{
    const QRectF area = chart->scene()->sceneRect();
    // The centre is cut to whole pixels while the radii are not: a scene 201 wide gives a centre x
    // of 100 and rx of 100.5.
    const QPointF centre(int(area.width() / 2), int(area.height() / 2));
    const double rx = area.width() / 2;
    const double ry = area.height() / 2;
    QStringList outside;
    // Every item in the scene is looked at, and only simple text items are kept.
    for (const QGraphicsItem* item : chart->scene()->items()) {
        const auto* label = qgraphicsitem_cast<const QGraphicsSimpleTextItem*>(item);
        if (!label)
            continue;
        // mapToScene of the bounding rectangle gives its four corners in scene coordinates.
        for (const QPointF& corner : label->mapToScene(label->boundingRect())) {
            const double x = (corner.x() - centre.x()) / rx;
            const double y = (corner.y() - centre.y()) / ry;
            // A corner lies outside when (dx/rx)² + (dy/ry)² > 1. In a 200 by 180 scene the centre
            // is (100, 90): (190, 90) gives 0.81 and is inside, (190, 170) gives 0.81 + 0.79 =
            // 1.60 and is listed.
            if (x * x + y * y > 1.0)
                outside << QStringLiteral("%1 at (%2, %3)").arg(label->text()).arg(corner.x()).arg(corner.y());
        }
    }
    return outside;
}

struct Project
{
    QString name;
    QStringList scripts; // the last one still runs when it sleeps
    // The state the project must show after its last build.
    int state;
};

} // namespace

class TestDashboardWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void threeProjects();
    void emptyList();
    void userTexts();
    void buildAfterACutHistory();

private:
    QImage shoot(QWidget* widget, const QString& name);
};

void TestDashboardWindow::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
}

// Waits 300 ms for painting to finish, then saves as "dashboard-window-<name>.png". An empty image
// means the save failed; unlike the views test, nothing here checks that anything was drawn.
QImage TestDashboardWindow::shoot(QWidget* widget, const QString& name)
{
    QTest::qWait(300);
    const QPixmap shot = widget->grab();
    if (!Screenshots::save(shot, QStringLiteral("dashboard-window-") + name))
        return QImage();
    return shot.toImage();
}

void TestDashboardWindow::threeProjects()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    // "sleep 60" outlasts every check, so that build is stopped at the end instead of awaited.
    const QList<Project> projects{
        {QStringLiteral("Success"), {"exit 0", "exit 1", "exit 0", "exit 0"}, StateSuccess},
        {QStringLiteral("Fail"), {"exit 0", "exit 0", "exit 2"}, StateFail},
        {QString::fromUtf8("Running \xc3\xbc"), {"exit 3", "exit 0", "sleep 60"}, StateRunning},
    };

    std::vector<std::unique_ptr<RunnerHarness>> runners;
    // The window reads this list, which emptyList removes to start with none, so it must be saved
    // before the window is made.
    ProjectList list(TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list"));
    for (const Project& project : projects) {
        runners.push_back(std::make_unique<RunnerHarness>(project.name));
        RunnerHarness& runner = *runners.back();
        int number = 1;
        // Kept past the loop, so the last build's document becomes the project file.
        XPtr<KMultiFlowDoc> doc;
        for (const QString& script : project.scripts) {
            doc = buildDocument(project.name, runner.logFile, number++, script.toStdString());
            if (script.startsWith(QLatin1String("sleep")))
                QVERIFY(runner.begin(doc));
            else
                QVERIFY(runner.run(doc));
        }
        const QString buildFile = runner.folder + QStringLiteral("/build.tvp");
        QVERIFY(doc->saveXML(buildFile.toStdString()));
        list.addProject(buildFile, project.name, runner.folder, {}, true);
    }
    QVERIFY(list.saveProjects());
    // The running build has written its first step.
    QTRY_VERIFY_WITH_TIMEOUT(runners.back()->briefLog().size() >= 6, 10000);

    MainDashboard window(nullptr, "maindashboard", Qt::Window);
    window.setWindowTitle(QStringLiteral("Tolvane Dashboard"));
    window.resize(1080, 814);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The counts may arrive after the window shows, so they are polled for up to 10 s: one project
    // each in three states, none in the fourth.
    QTRY_COMPARE_WITH_TIMEOUT(window.projectChart()->counts(), (UIPieChart::Counts{1, 1, 0, 1}), 10000);

    // Rows follow the order the projects were added, with the name in column 1.
    QCOMPARE(window._projectListView->projectCount(), projects.size());
    for (int row = 0; row < projects.size(); ++row) {
        const UIProjectViewItem* item = window._projectListView->projectAt(row);
        QCOMPARE(item->text(1), projects[row].name);
        QCOMPARE(item->project()->state(), projects[row].state);
    }
    // Three states, three looks.
    QCOMPARE(QSet<QRgb>({window._projectListView->projectAt(0)->background(0).color().rgb(),
                         window._projectListView->projectAt(1)->background(0).color().rgb(),
                         window._projectListView->projectAt(2)->background(0).color().rgb()})
                 .size(),
             3);
    QCOMPARE(window._lblSuccess->text(), QStringLiteral("1 Project Success"));
    QCOMPARE(window._lblFail->text(), QStringLiteral("1 Project Fail"));
    QCOMPARE(window._lblRunning->text(), QStringLiteral("1 Project Running"));
    QCOMPARE(window._lblInActive->text(), QStringLiteral("0 Project Inactive/Unknown"));
    // The first project is current: its details are shown.
    QCOMPARE(window._lblProjectName->text(), QStringLiteral("Success"));
    QCOMPARE(window._lblProjectResult->text(), QStringLiteral("Success"));
    QVERIFY(window._lblLogDirErr1->isHidden());

    const QImage whole = shoot(&window, QStringLiteral("latest-build"));
    QVERIFY(!whole.isNull());
    const QImage projectChart = shoot(window._frmPieChart, QStringLiteral("project-chart"));
    QVERIFY(!projectChart.isNull());
    // Each slice with a count of 1 must show its colour on more than 500 exact pixels; the fourth
    // colour, checked in emptyList, has no slice here.
    for (const QColor& slice : {QColor(0, 170, 0), QColor(255, 85, 0), QColor(132, 177, 90)})
        QVERIFY2(pixelsOf(projectChart, slice) > 500, qPrintable(slice.name()));
    // The helper runs a second time only to build the failure message.
    QVERIFY2(labelCornersOutside(window.projectChart()).isEmpty(),
             qPrintable(labelCornersOutside(window.projectChart()).join(QStringLiteral(", "))));

    // The running project's builds: one of each status.
    window._projectListView->setCurrentItem(window._projectListView->projectAt(2));
    window.tabWidget2->setCurrentWidget(window.tab2);
    // The Running project's builds: exit 3 failed, exit 0 succeeded and the sleep still runs,
    // hence 1, 1, 0 and 1.
    QCOMPARE(window.buildHistoryView()->topLevelItemCount(), 3);
    QCOMPARE(window.buildsChart()->counts(), (UIPieChart::Counts{1, 1, 0, 1}));
    QCOMPARE(window._lblSuccess_Project->text(), QStringLiteral("1 Builds Success"));
    QCOMPARE(window._lblFail_Project->text(), QStringLiteral("1 Builds Fail"));
    QCOMPARE(window._lblRunning_Project->text(), QStringLiteral("1 Builds Running"));
    QCOMPARE(window._lblInActive_Project->text(), QStringLiteral("0 Builds Unknow"));
    const QImage allBuilds = shoot(window.tab2, QStringLiteral("all-builds"));
    QVERIFY(!allBuilds.isNull());
    const QImage buildsChart = shoot(window._frmPieChart_Project, QStringLiteral("builds-chart"));
    QVERIFY(!buildsChart.isNull());
    for (const QColor& slice : {QColor(0, 170, 0), QColor(255, 85, 0), QColor(132, 177, 90)})
        QVERIFY2(pixelsOf(buildsChart, slice) > 500, qPrintable(slice.name()));
    QVERIFY2(labelCornersOutside(window.buildsChart()).isEmpty(),
             qPrintable(labelCornersOutside(window.buildsChart()).join(QStringLiteral(", "))));
    // The whole window again, now with the All Builds tab in front.
    QVERIFY(!shoot(&window, QStringLiteral("all-builds-window")).isNull());

    RunnerHarness& running = *runners.back();
    // Earlier builds may already have been counted, so only a later rise shows that the sleeping
    // build ended.
    const int ended = running.finished.count();
    // Set up before stop(), so that a dialog offering "&Kill" that comes up during the stop can be
    // answered.
    dialogs.clickButton(QStringLiteral("&Kill"));
    running.runner.stop();
    QTRY_VERIFY_WITH_TIMEOUT(running.finished.count() > ended, 10000);
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

// A first start: no list. Every legend tells 0, the charts show only their
// background, and the details pane shows no project.
void TestDashboardWindow::emptyList()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    const QString listPath = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list");
    // The result of remove is not checked: a list that was never there gives the same first start.
    QFile::remove(listPath);

    MainDashboard window(nullptr, "maindashboard", Qt::Window);
    window.setWindowTitle(QStringLiteral("Tolvane Dashboard"));
    window.resize(1080, 814);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window._projectListView->projectCount(), 0);
    // All eight legends, project and build alike, must start with a zero count.
    for (const QLabel* label : {window._lblSuccess, window._lblFail, window._lblRunning, window._lblInActive,
                                window._lblSuccess_Project, window._lblFail_Project, window._lblRunning_Project,
                                window._lblInActive_Project})
        QVERIFY2(label->text().startsWith(QStringLiteral("0 ")), qPrintable(label->text()));
    QVERIFY(window._lblProjectName->text().isEmpty());
    // Nothing to open, run, remove or set up.
    for (const QAction* action : {window._btnEditProject, window._btnRemoveProject, window._btnRunProject,
                                  window._btnEnable})
        QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    // The third tab is disabled, yet it is still made current below for its picture.
    QVERIFY(!window.tab3->isEnabled());

    QVERIFY(!shoot(&window, QStringLiteral("empty-latest-build")).isNull());
    window.tabWidget2->setCurrentWidget(window.tab2);
    QVERIFY(!shoot(&window, QStringLiteral("empty-all-builds")).isNull());
    window.tabWidget2->setCurrentIndex(2);
    QVERIFY(!shoot(&window, QStringLiteral("empty-settings")).isNull());
    const QImage chart = shoot(window._frmPieChart, QStringLiteral("empty-project-chart"));
    QVERIFY(!chart.isNull());
    // Only the background: no slice colour anywhere.
    for (const QColor& slice : {QColor(0, 170, 0), QColor(255, 85, 0), QColor(138, 138, 138), QColor(132, 177, 90)})
        QCOMPARE(pixelsOf(chart, slice), 0);
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

// A name that looks like markup, in a folder that does too, and a 300-letter
// name in a folder of more than 1,650 letters: shown as typed, the long ones
// cut at the window's edge, and the window keeps its size.
void TestDashboardWindow::userTexts()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    // The folder's name looks like markup too, so the file and log labels are tested as well as
    // the name.
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("<i>italic folder"));
    QString longFolder = folder;
    // Each pass adds 201 letters: a folder of 100 letters takes eight passes and ends at 1,708.
    while (longFolder.size() < 1650)
        longFolder += QLatin1Char('/') + QString(200, QLatin1Char('p'));
    const QString markupName = QStringLiteral("<b>Bold</b> <font color=red>RED</font>");
    const QString longName = QString(300, QLatin1Char('W'));
    ProjectList list(TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list"));
    for (const auto& [name, place] : {std::pair{markupName, folder}, std::pair{longName, longFolder}}) {
        QVERIFY(QDir().mkpath(place + QStringLiteral("/logs")));
        // Only the name and log file are set and no build runs, so these projects have no history
        // at all.
        const XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        doc->getVariableManager()->setGlobalVariable("PROJECTNAME", name.toStdString());
        doc->getVariableManager()->setGlobalVariable("BUILDLOGFILENAME",
                                                     (place + QStringLiteral("/logs/build.log")).toStdString());
        QVERIFY(doc->saveXML((place + QStringLiteral("/build.tvp")).toStdString()));
        list.addProject(place + QStringLiteral("/build.tvp"), name, place + QStringLiteral("/logs"), {}, true);
    }
    QVERIFY(list.saveProjects());

    MainDashboard window(nullptr, "maindashboard", Qt::Window);
    window.setWindowTitle(QStringLiteral("Tolvane Dashboard"));
    window.resize(1080, 814);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Taken after the markup project shows, to compare once the long texts are in.
    const QSize size = window.size();
    // The label must hold the tags as typed.
    QCOMPARE(window._lblProjectName->text(), markupName);
    QCOMPARE(window._lblProjectFile->text(), folder + QStringLiteral("/build.tvp"));
    const QImage markup = shoot(&window, QStringLiteral("user-texts-markup"));
    QVERIFY(!markup.isNull());
    // "RED" in the window's text colour, not in red.
    QCOMPARE(pixelsOf(window._lblProjectName->grab().toImage(), QColor(255, 0, 0)), 0);

    // Selecting the second project puts its long name and folder into the details pane.
    window._projectListView->setCurrentItem(window._projectListView->projectAt(1));
    QCOMPARE(window._lblProjectName->text(), longName);
    QVERIFY(!shoot(&window, QStringLiteral("user-texts-long")).isNull());
    QCOMPARE(window.size(), size);
    for (const QLabel* label : {window._lblProjectName, window._lblProjectFile, window._lblProjectLog})
        QVERIFY2(label->geometry().right() < window.centralWidget()->width(), qPrintable(label->objectName()));
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

// A crash or a full disk cut the history's last record short; the next build
// succeeded. The window shows that build as it ended, the cut record as no
// build, and says that the history holds damaged lines.
void TestDashboardWindow::buildAfterACutHistory()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    const QString name = QStringLiteral("Cut history");
    RunnerHarness runner(QStringLiteral("cut-history"));
    XPtr<KMultiFlowDoc> doc;
    int number = 1;
    // Build 1 succeeds, build 2 fails; the cut below falls in build 2's record.
    for (const char* script : {"exit 0", "exit 1"}) {
        doc = buildDocument(name, runner.logFile, number++, script);
        QVERIFY(runner.run(doc));
    }
    const QString history = BuildRecordFile::historyFileFor(runner.logFile, name);
    QFile file(history);
    // ReadWrite is needed for resize as well as readAll.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // The last record ends inside its status field, with no line end.
    QVERIFY(file.resize(bytes.lastIndexOf("||Fail||") + 5));
    file.close();
    // Build 3 succeeds and its record comes after the cut one.
    doc = buildDocument(name, runner.logFile, number++, "exit 0");
    QVERIFY(runner.run(doc));

    const QString buildFile = runner.folder + QStringLiteral("/build.tvp");
    QVERIFY(doc->saveXML(buildFile.toStdString()));
    ProjectList list(TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list"));
    list.addProject(buildFile, name, runner.folder, {}, true);
    QVERIFY(list.saveProjects());

    MainDashboard window(nullptr, "maindashboard", Qt::Window);
    window.setWindowTitle(QStringLiteral("Tolvane Dashboard"));
    window.resize(1080, 814);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const UIProjectViewItem* item = window._projectListView->projectAt(0);
    // The project's state comes from build 3, not from the cut record.
    QCOMPARE(item->project()->state(), int(StateSuccess));
    QCOMPARE(window._lblProjectResult->text(), QStringLiteral("Success"));
    QCOMPARE(window._lblBuildNumber->text(), QStringLiteral("Build 3"));
    QVERIFY(window._lblHistoryDamaged->isVisible());
    // One project, whose last build succeeded.
    QCOMPARE(window.projectChart()->counts(), (UIPieChart::Counts{1, 0, 0, 0}));
    QVERIFY(!shoot(&window, QStringLiteral("after-a-cut-history")).isNull());

    window.tabWidget2->setCurrentWidget(window.tab2);
    // Builds 1 and 3; the cut record gives no row.
    QCOMPARE(window.buildHistoryView()->topLevelItemCount(), 2);
    QCOMPARE(window.buildHistoryView()->topLevelItem(1)->text(0), QStringLiteral("Build 3"));
    // Both rows shown are successful builds.
    QCOMPARE(window.buildsChart()->counts(), (UIPieChart::Counts{2, 0, 0, 0}));
    QVERIFY(!shoot(&window, QStringLiteral("after-a-cut-history-all-builds")).isNull());
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

TOLVANE_XVFB_TEST_MAIN(TestDashboardWindow, TOLVANE_XVFB)

#include "tst_dashboardwindow.moc"
