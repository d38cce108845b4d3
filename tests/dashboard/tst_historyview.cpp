// The build-history view on histories a real runner wrote: its rows, the
// brief logs it shows through runner widgets (also after the log folder
// moved), and the line layouts a history file can hold.
#include "DashboardProject.h"
#include "UIBuildHistory.h"
#include "UIBuildHistoryItem.h"

#include "../Automation/RunnerHarness.h"

#include "KLogListView.h"
#include "ModalDialogDriver.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QtTest>

#include <memory>

using namespace Fixtures;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich \xce\xb1\xce\xb2");

const QColor SuccessColour(0, 170, 0);
const QColor FailColour(255, 85, 0);
const QColor RunningColour(132, 177, 90);
const QColor UnknownColour(245, 245, 245);

XPtr<KMultiFlowDoc> buildDocument(int buildNumber, const std::string& script, int steps = 1)
{
    const XPtr<KMultiFlowDoc> doc = newDocument(ProjectName.toUtf8().constData());
    doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", std::to_string(buildNumber));
    XPtr<KBaseNode> previous;
    for (int step = 1; step <= steps; ++step) {
        const std::string name = "Build " + std::to_string(buildNumber) + " Schritt \xc3\xbc " + std::to_string(step);
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), name, step == steps ? script : "true");
        failWhenNotZero(node);
        if (previous)
            mainFlow(doc)->linkNode(previous, node, "");
        previous = node;
    }
    return doc;
}

// The step names a runner widget shows in its brief-log view.
QStringList shownSteps(Bramble& runner)
{
    QStringList names;
    KLogListView* view = runner.getBriefLogView();
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        names << view->topLevelItem(row)->text(KLogListViewItem::StepColumn);
    return names;
}

// The step names the brief-log file holds for a build's range.
QStringList stepsOf(const QString& briefFile, qint64 start, qint64 end)
{
    QStringList lines;
    BuildRecordFile::readRecords(briefFile, start, end, lines);
    QStringList names;
    for (const QString& line : std::as_const(lines))
        names << BriefLogRecord::fromLine(line).stepName;
    return names;
}

QStringList rowTexts(const UIBuildHistory& view)
{
    QStringList rows;
    for (int row = 0; row < view.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = view.topLevelItem(row);
        rows << QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(QLatin1Char('|'));
    }
    return rows;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Three builds of the project, one step each (two in the second): success,
// fail, success.
struct RealHistory
{
    RealHistory()
        : harness("history")
    {
        ok = harness.run(buildDocument(1, "exit 0")) && harness.run(buildDocument(2, "exit 4", 2))
            && harness.run(buildDocument(3, "exit 0"));
        historyFile = BuildRecordFile::historyFileInFolder(harness.folder, ProjectName);
        records = harness.history(ProjectName);
    }

    RunnerHarness harness;
    bool ok = false;
    QString historyFile;
    QList<BuildHistoryRecord> records;
};

} // namespace

class TestHistoryView : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_driver = std::make_unique<ModalDialogDriver>(); }
    void cleanup()
    {
        QVERIFY(m_driver->unexpectedDialogs().isEmpty());
        m_driver.reset();
    }

    void rowsOfRealRuns()
    {
        RealHistory real;
        QVERIFY(real.ok);
        QCOMPARE(real.records.size(), 3);

        UIBuildHistory view;
        QCOMPARE(view.headerItem()->text(0), QStringLiteral("Build Number"));
        QCOMPARE(view.headerItem()->text(3), QStringLiteral("Build Duration"));
        QVERIFY(!view.rootIsDecorated());
        view.readHistoryFile(real.historyFile);
        QCOMPARE(view.topLevelItemCount(), 3);
        const QList<QColor> colours{SuccessColour, FailColour, SuccessColour};
        for (int row = 0; row < 3; ++row) {
            const BuildHistoryRecord& record = real.records.at(row);
            UIBuildHistoryItem* item = view.buildItem(row);
            QCOMPARE(item->text(0), record.label);
            QCOMPARE(item->text(1), record.status);
            QCOMPARE(item->text(2), record.startTime);
            QCOMPARE(item->text(3), record.duration);
            QCOMPARE(item->title(), ProjectName);
            QCOMPARE(item->briefLogFile(), record.briefLogFile);
            QCOMPARE(item->briefLogStart(), record.briefStart);
            QCOMPARE(item->briefLogEnd(), record.briefEnd);
            QCOMPARE(item->historyFile(), real.historyFile);
            for (int column = 0; column < 4; ++column)
                QCOMPARE(item->background(column).color(), colours.at(row));
        }
        const BuildCounts counts = view.countBuilds();
        QCOMPARE(counts.success, 2);
        QCOMPARE(counts.fail, 1);
        QCOMPARE(counts.running + counts.unknown, 0);

        // Each row shows its own build's steps, nothing of the others.
        Bramble viewer;
        for (int row = 0; row < 3; ++row) {
            UIBuildHistoryItem* item = view.buildItem(row);
            QVERIFY(item->showBriefLog(&viewer));
            const QStringList expected = stepsOf(item->briefLogFile(), item->briefLogStart(), item->briefLogEnd());
            QCOMPARE(expected.size(), row == 1 ? 2 : 1);
            QCOMPARE(shownSteps(viewer), expected);
            QVERIFY(shownSteps(viewer).first().startsWith(QStringLiteral("Build %1 ").arg(row + 1)));
        }
    }

    // The log folder moved with its files: the rows name brief logs that
    // are gone, and find them beside the history file.
    void briefLogAfterTheFolderMoved()
    {
        RealHistory real;
        QVERIFY(real.ok);
        const QString moved = real.harness.folder + QStringLiteral(" verschoben \xc3\xa4");
        QVERIFY(QDir().rename(real.harness.folder, moved));
        const QString historyFile = BuildRecordFile::historyFileInFolder(moved, ProjectName);

        UIBuildHistory view;
        view.readHistoryFile(historyFile);
        QCOMPARE(view.topLevelItemCount(), 3);
        Bramble viewer;
        UIBuildHistoryItem* item = view.buildItem(1);
        QVERIFY(!QFile::exists(item->briefLogFile()));
        QVERIFY(item->showBriefLog(&viewer));
        QCOMPARE(QFileInfo(item->briefLogFile()).absolutePath(), QFileInfo(historyFile).absolutePath());
        QCOMPARE(QFileInfo(item->briefLogFile()).fileName(), QFileInfo(real.records.at(1).briefLogFile).fileName());
        QCOMPARE(shownSteps(viewer), stepsOf(item->briefLogFile(), item->briefLogStart(), item->briefLogEnd()));
        QCOMPARE(shownSteps(viewer).size(), 2);

        // Gone from both places: nothing shown, the runner as it was.
        QVERIFY(QFile::remove(item->briefLogFile()));
        UIBuildHistoryItem* other = view.buildItem(2);
        const QStringList before = shownSteps(viewer);
        QVERIFY(!other->showBriefLog(&viewer));
        QCOMPARE(shownSteps(viewer), before);
    }

    // Loading a project shows its last build in both runners and makes that
    // row current; selecting another row shows it in the selected runner.
    void loadHistoryOfAProject()
    {
        RealHistory real;
        QVERIFY(real.ok);
        DashboardProject project;
        project.setProjectName(ProjectName);
        project.setLogDir(real.harness.folder);

        UIBuildHistory view;
        Bramble current;
        Bramble selected;
        // As the window connects its selection to the selected build's runner.
        connect(&view, &QTreeWidget::itemSelectionChanged, &view, [&] { view.showCurrentBriefLog(&selected); });
        view.loadHistory(&project, &current, &selected);

        QCOMPARE(view.topLevelItemCount(), 3);
        QCOMPARE(view.currentBuildItem(), view.buildItem(2));
        QCOMPARE(project.state(), int(StateSuccess));
        QVERIFY(!project.refreshFromHistory());
        const BuildHistoryRecord& last = real.records.last();
        const QStringList lastSteps = stepsOf(last.briefLogFile, last.briefStart, last.briefEnd);
        QCOMPARE(shownSteps(current), lastSteps);
        QCOMPARE(shownSteps(selected), lastSteps);

        view.setCurrentItem(view.buildItem(1));
        const BuildHistoryRecord& second = real.records.at(1);
        QCOMPARE(shownSteps(selected), stepsOf(second.briefLogFile, second.briefStart, second.briefEnd));
        QCOMPARE(shownSteps(current), lastSteps);

        // A project without history empties the list and both runners.
        DashboardProject empty;
        empty.setProjectName(QStringLiteral("Leer"));
        empty.setLogDir(TestEnvironment::current()->makeScratchDirectory("empty"));
        view.loadHistory(&empty, &current, &selected);
        QCOMPARE(view.topLevelItemCount(), 0);
        QVERIFY(shownSteps(current).isEmpty());
        QVERIFY(shownSteps(selected).isEmpty());
        QCOMPARE(empty.state(), int(StateInactive));
    }

    // A row whose brief log cannot be shown must not leave the runner
    // showing the steps of another build or another project.
    void rowWithoutBriefLogShowsNothing()
    {
        RealHistory real;
        QVERIFY(real.ok);
        UIBuildHistory view;
        view.readHistoryFile(real.historyFile);
        Bramble selected;
        view.setCurrentItem(view.buildItem(0));
        QVERIFY(view.showCurrentBriefLog(&selected));
        QCOMPARE(shownSteps(selected).size(), 1);

        // Another project whose last build's brief log is gone.
        const QString folder = TestEnvironment::current()->makeScratchDirectory("nolog");
        const QString historyFile = BuildRecordFile::historyFileInFolder(folder, QStringLiteral("Other"));
        QVERIFY(writeBytes(historyFile, "Other||Build 9||2026-12-08 01:39:05||" + folder.toUtf8()
                                            + "/gone.log.brief||Success||0||80||3 Seconds ||\r\n"));
        DashboardProject other;
        other.setProjectName(QStringLiteral("Other"));
        other.setLogDir(folder);
        Bramble current;
        QVERIFY(view.buildItem(0)->showBriefLog(&current));
        view.loadHistory(&other, &current, &selected);
        QCOMPARE(view.topLevelItemCount(), 1);
        QCOMPARE(other.state(), int(StateSuccess));
        QVERIFY(shownSteps(current).isEmpty());
        QVERIFY(shownSteps(selected).isEmpty());
    }

    // A build still running: its record is open (end -1), its steps so far
    // show, and its row has the running colour.
    void runningBuild()
    {
        RunnerHarness harness("running");
        QVERIFY(harness.begin(buildDocument(1, "sleep 1", 2)));
        const QString historyFile = BuildRecordFile::historyFileInFolder(harness.folder, ProjectName);
        QTRY_VERIFY_WITH_TIMEOUT(harness.history(ProjectName).size() == 1 && harness.briefLog().size() >= 1, 10000);

        UIBuildHistory view;
        view.readHistoryFile(historyFile);
        QCOMPARE(view.topLevelItemCount(), 1);
        UIBuildHistoryItem* item = view.buildItem(0);
        QCOMPARE(item->briefLogEnd(), qint64(-1));
        QCOMPARE(item->background(0).color(), RunningColour);
        QCOMPARE(view.countBuilds().running, 1);
        Bramble viewer;
        QVERIFY(item->showBriefLog(&viewer));
        QVERIFY(!shownSteps(viewer).isEmpty());
        QVERIFY(harness.waitForEnd());
        // The runner follows the brief log while the build writes it.
        QTRY_VERIFY_WITH_TIMEOUT((viewer.updateBriefLog(), shownSteps(viewer).size() == 2), 5000);
    }

    // The line layouts a history file can hold.
    void lineLayouts_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<int>("damaged");
        QTest::newRow("no separators: no build") << QByteArray("nothing here\r\n") << QStringList{} << QList<QColor>{} << 1;
        // A crash or a full disk cut the first line short; the next build's
        // record was glued onto it (as an older runner did) or starts a line.
        QTest::newRow("cut lines are no builds")
            << QByteArray("P||Build 1||t1||b||Succ\r\nP||Build 2||t2||b||Fail||0||5||2 Seconds ||\r\n"
                          "P||Build 3||t3||bP||Build 4||t4||b||Running||5||-1|| ||\r\nP||Build 5||t5||b||Success||5")
            << QStringList{"Build 2|Fail|t2|2 Seconds "} << QList<QColor>{FailColour} << 3;
        QTest::newRow("blank and moved lines are no builds")
            << QByteArray("P||Build 1||t1||b||Fail||0||5||2 Seconds ||\r\n\r\n          \r\n"
                          "P||Build 2||t2||b||Running||5||-1|| ||\r\n")
            << QStringList{"Build 1|Fail|t1|2 Seconds ", "Build 2|Running|t2| "}
            << QList<QColor>{FailColour, RunningColour} << 0;
        QTest::newRow("other statuses are unknown")
            << QByteArray("P||Build 1||t||b||Stoped||0||5||1 Seconds ||\r\nP||Build 2||t||b||success||0||5||x||\n")
            << QStringList{"Build 1|Stoped|t|1 Seconds ", "Build 2|success|t|x"}
            << QList<QColor>{UnknownColour, UnknownColour} << 0;
        QTest::newRow("padded rewrite") << QByteArray("      P||Build 3||t||b||Success||0||5||d||\r\n")
                                        << QStringList{"Build 3|Success|t|d"} << QList<QColor>{SuccessColour} << 0;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << QList<QColor>{} << 0;
    }

    void lineLayouts()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        QFETCH(QList<QColor>, colours);
        QFETCH(int, damaged);
        const QString folder = TestEnvironment::current()->makeScratchDirectory("layouts");
        const QString path = folder + QStringLiteral("/P.BuildHistory");
        QVERIFY(writeBytes(path, content));

        UIBuildHistory view;
        view.readHistoryFile(path);
        QCOMPARE(rowTexts(view), rows);
        QCOMPARE(view.damagedLines(), damaged);
        for (int row = 0; row < colours.size(); ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(view.buildItem(row)->background(column).color(), colours.at(row));
        }
        const BuildCounts counts = view.countBuilds();
        QCOMPARE(counts.success + counts.fail + counts.running + counts.unknown, rows.size());

        // Reading again replaces the rows; a missing file leaves none.
        view.readHistoryFile(path);
        QCOMPARE(view.topLevelItemCount(), rows.size());
        view.readHistoryFile(folder + QStringLiteral("/missing.BuildHistory"));
        QCOMPARE(view.topLevelItemCount(), 0);
    }

    // A record whose range is not a number names no build's steps: the
    // runner must not show the whole brief log, every build's steps.
    void recordWithoutRange_data()
    {
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("empty") << QByteArray("||");
        QTest::newRow("words") << QByteArray("start||end");
    }

    void recordWithoutRange()
    {
        QFETCH(QByteArray, range);
        RealHistory real;
        QVERIFY(real.ok);
        const QString folder = TestEnvironment::current()->makeScratchDirectory("norange");
        const QString path = folder + QStringLiteral("/P.BuildHistory");
        QVERIFY(writeBytes(path, "P||Build 1||t||" + real.records.first().briefLogFile.toUtf8() + "||Success||" + range
                                     + "||d||\r\n"));
        UIBuildHistory view;
        view.readHistoryFile(path);
        QCOMPARE(view.topLevelItemCount(), 1);
        Bramble viewer;
        QVERIFY(!view.buildItem(0)->showBriefLog(&viewer));
        QVERIFY(shownSteps(viewer).isEmpty());
    }

private:
    std::unique_ptr<ModalDialogDriver> m_driver;
};

TOLVANE_TEST_MAIN(TestHistoryView)
#include "tst_historyview.moc"
