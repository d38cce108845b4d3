// A row of the project list shows its project as it is now: the state's icon
// and colour, grey when the schedule is off, and the name.
#include "ProjectState.h"
#include "UIIconMap.h"
#include "UIProjectListView.h"

#include "TestEnvironment.h"

#include "TestMain.h"

#include <QtTest>

using Tolvane::Testing::TestEnvironment;

namespace {

// Renders the icon at 16 by 16 pixels in one fixed pixel format, so two icons can be compared
// pixel by pixel; QIcon itself offers no comparison by content.
QImage imageOf(const QIcon& icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestProjectRow : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the project's new state, schedule flag and name, with the icon name and
    // background colour the row must then show.
    void rowFollowsItsProject_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("unchanged") << int(StateSuccess) << true << "Alpha" << "RedFlag" << QColor(0, 170, 0);
        QTest::newRow("failed") << int(StateFail) << true << "Alpha" << "FailFlag" << QColor(255, 85, 0);
        QTest::newRow("running") << int(StateRunning) << true << "Alpha" << "RunningFlag" << QColor(132, 177, 90);
        QTest::newRow("inactive") << int(StateInactive) << true << "Alpha" << "Inactive" << QColor(138, 138, 138);
        QTest::newRow("unknown") << int(StateUnknown) << true << "Alpha" << "Unknown" << QColor(245, 245, 245);
        // With the schedule off the background is grey (138, 138, 138) whatever the state, while
        // the icon still follows the state.
        QTest::newRow("schedule off") << int(StateSuccess) << false << "Alpha" << "RedFlag" << QColor(138, 138, 138);
        QTest::newRow("failed, schedule off") << int(StateFail) << false << "Alpha" << "FailFlag"
                                              << QColor(138, 138, 138);
        QTest::newRow("renamed") << int(StateSuccess) << true << "Beta" << "RedFlag" << QColor(0, 170, 0);
    }

    // Each row starts as a shown success named "Alpha", then its project changes.
    void rowFollowsItsProject()
    {
        QFETCH(int, state);
        QFETCH(bool, enabled);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        const QString folder = TestEnvironment::current()->makeScratchDirectory("row");
        UIProjectListView view;
        // The list file lies in a scratch folder, so adding a project never touches a real list.
        view.setFilePath(folder + QStringLiteral("/projects.list"));
        UIProjectViewItem* item = view.addProject(folder + QStringLiteral("/main.tvp"), QStringLiteral("Alpha"),
                                                  folder, TriggerList(), true);
        QVERIFY(item);
        DashboardProject* project = item->project();
        // Showing a success first means the second refresh has to change a row already drawn, not
        // just paint a new one.
        project->setState(StateSuccess);
        item->refresh();

        project->setState(state);
        project->setEnabled(enabled);
        project->setProjectName(name);
        // All three changes are made before one refresh, so that refresh must pick up state,
        // schedule and name together.
        item->refresh();
        QCOMPARE(item->text(1), name);
        QCOMPARE(item->background(0).color(), colour);
        // Both columns carry the same background colour.
        QCOMPARE(item->background(1).color(), colour);
        QCOMPARE(imageOf(item->icon(0)), imageOf(UIIconMap::instance()->icon(icon)));
    }
};

TOLVANE_TEST_MAIN(TestProjectRow)
#include "tst_projectrow.moc"
