// The closing of build records left "Running": the dashboard closes those no
// editor holds, wherever they stand in the history, and leaves those a runner
// holds (its record's lock, or the file's while it appends); it reads a
// growing history only where it grew, and never waits on a history that is
// no regular file. Runs that write one history at once, and the dashboard
// closing records meanwhile, never damage each other's records.
#include "BuildRecordFile.h"
#include "LeftOpenRecords.h"

#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

using Tolvane::Testing::SmallFileSystem;
using Tolvane::Testing::TestEnvironment;

class TestLeftOpenRecords : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void closesTheRecordsNoEditorHolds_data();
    void closesTheRecordsNoEditorHolds();
    void readsWhatWasAppended();
    void findsOpenRecordsAmongManyAndPastLongLines();
    void historyThatIsNoRegularFile_data();
    void historyThatIsNoRegularFile();
    void closesOnceWhereLinesEndInLineFeedsAlone_data();
    void closesOnceWhereLinesEndInLineFeedsAlone();
    void closeThatFailedIsTriedAgain();
    void runsEndingTogetherKeepEveryRecord_data();
    void runsEndingTogetherKeepEveryRecord();

private:
    // Appends a record of `status` whose detailed log is build<number>.log;
    // its position.
    qint64 append(const QString& status, int number);
    QStringList statuses() const;
    QByteArray detailLog(int number) const;

    QString m_folder;
    QString m_history;
};

void TestLeftOpenRecords::init()
{
    static int count = 0;
    m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("case %1").arg(++count));
    m_history = BuildRecordFile::historyFileInFolder(m_folder, QStringLiteral("Nightly"));
}

qint64 TestLeftOpenRecords::append(const QString& status, int number)
{
    const QString detail = m_folder + QStringLiteral("/build%1.log").arg(number);
    QFile log(detail);
    if (!log.open(QIODevice::Append))
        return -1;
    BuildHistoryRecord record;
    record.project = QStringLiteral("Nightly");
    record.label = QStringLiteral("Build %1").arg(number);
    record.startTime = QStringLiteral("2026-03-01 10:00:00");
    record.briefLogFile = detail + QStringLiteral(".brief");
    record.status = status;
    record.briefStart = 0;
    if (status != QLatin1String("Running")) {
        record.briefEnd = 0;
        record.duration = QStringLiteral("1 Seconds ");
    }
    return BuildRecordFile::appendRecord(m_history, record.toLine());
}

QStringList TestLeftOpenRecords::statuses() const
{
    QStringList lines;
    BuildRecordFile::readRecords(m_history, -1, -1, lines);
    QStringList found;
    for (const QString& line : lines) {
        const BuildHistoryRecord record = BuildHistoryRecord::fromLine(line);
        found << record.label + QLatin1Char(' ') + record.status;
    }
    found.sort();
    return found;
}

QByteArray TestLeftOpenRecords::detailLog(int number) const
{
    QFile file(m_folder + QStringLiteral("/build%1.log").arg(number));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestLeftOpenRecords::closesTheRecordsNoEditorHolds_data()
{
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<bool>("fileHeld");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("first, later builds after it")
        << QStringList{"Running", "Success", "Fail"} << QList<int>{} << false
        << QStringList{"Build 1 Fail", "Build 2 Success", "Build 3 Fail"};
    QTest::newRow("several, one held by its editor")
        << QStringList{"Running", "Running", "Success", "Running"} << QList<int>{2} << false
        << QStringList{"Build 1 Fail", "Build 2 Running", "Build 3 Success", "Build 4 Fail"};
    QTest::newRow("the last, held by its editor")
        << QStringList{"Success", "Running"} << QList<int>{2} << false
        << QStringList{"Build 1 Success", "Build 2 Running"};
    QTest::newRow("the file held by a runner appending")
        << QStringList{"Running", "Success"} << QList<int>{} << true
        << QStringList{"Build 1 Running", "Build 2 Success"};
}

void TestLeftOpenRecords::closesTheRecordsNoEditorHolds()
{
    QFETCH(QStringList, written);
    QFETCH(QList<int>, held);
    QFETCH(bool, fileHeld);
    QFETCH(QStringList, expected);
    std::vector<std::unique_ptr<BuildRecordFile::OpenRecordLock>> editors;
    for (int number = 1; number <= written.size(); ++number) {
        const qint64 position = append(written.at(number - 1), number);
        QVERIFY(position >= 0);
        if (held.contains(number)) {
            editors.push_back(std::make_unique<BuildRecordFile::OpenRecordLock>());
            QVERIFY(editors.back()->acquire(m_history, position));
        }
    }
    BuildRecordFile::RecordFileLock appending;
    if (fileHeld)
        QVERIFY(appending.acquire(m_history, BuildRecordFile::RecordFileLock::Shared));

    LeftOpenRecords records;
    const int closed = int(expected.filter(QStringLiteral(" Fail")).size() - written.filter(QStringLiteral("Fail")).size());
    QCOMPARE(records.closeEnded(m_history), closed);
    QCOMPARE(statuses(), expected);
    for (int number = 1; number <= written.size(); ++number) {
        const bool closedHere = written.at(number - 1) == QLatin1String("Running")
            && expected.contains(QStringLiteral("Build %1 Fail").arg(number));
        QCOMPARE(detailLog(number).count(LeftOpenRecord::closedLine().toUtf8()), closedHere ? 1 : 0);
    }
    // Asked again, nothing more is closed while the holders hold.
    QCOMPARE(records.closeEnded(m_history), 0);
    QCOMPARE(statuses(), expected);

    // Their editors gone, the records left are closed too.
    editors.clear();
    appending.release();
    QCOMPARE(records.closeEnded(m_history), int(expected.filter(QStringLiteral(" Running")).size()));
    QCOMPARE(statuses().filter(QStringLiteral(" Running")), QStringList());
    QCOMPARE(records.openCount(), 0);
}

void TestLeftOpenRecords::readsWhatWasAppended()
{
    LeftOpenRecords records;
    QCOMPARE(records.closeEnded(m_history), 0); // none yet
    QVERIFY(append(QStringLiteral("Success"), 1) >= 0);
    QCOMPARE(records.closeEnded(m_history), 0);

    const qint64 second = append(QStringLiteral("Running"), 2);
    BuildRecordFile::OpenRecordLock editor;
    QVERIFY(editor.acquire(m_history, second));
    QCOMPARE(records.closeEnded(m_history), 0);
    QCOMPARE(records.openCount(), 1);
    // The editor closes its own record: it is forgotten, not closed again.
    BuildHistoryRecord closed = BuildHistoryRecord::fromLine(QStringLiteral(
        "Nightly||Build 2||2026-03-01 10:00:00||x||Success||0||0||1 Seconds ||"));
    QStringList lines;
    BuildRecordFile::readRecords(m_history, second, -1, lines);
    QCOMPARE(BuildRecordFile::rewriteRecord(m_history, second, lines.value(0).toUtf8(), closed.toLine()).outcome,
             BuildRecordFile::RewriteResult::InPlace);
    editor.release();
    QCOMPARE(records.closeEnded(m_history), 0);
    QCOMPARE(records.openCount(), 0);

    // A last line still being written is read once it has ended.
    QFile history(m_history);
    QVERIFY(history.open(QIODevice::Append));
    const QByteArray running = "Nightly||Build 3||2026-03-01 10:00:00||" + QFile::encodeName(m_folder)
        + "/build3.log.brief||Running||0||-1|| ||";
    QCOMPARE(history.write(running.left(20)), qint64(20));
    history.flush();
    QCOMPARE(records.closeEnded(m_history), 0);
    QCOMPARE(history.write(running.mid(20) + "\r\n"), running.size() - 20 + 2);
    history.close();
    QCOMPARE(records.closeEnded(m_history), 1);
    QCOMPARE(statuses(), (QStringList{"Build 1 Success", "Build 2 Success", "Build 3 Fail"}));

    // Another file in its place is read from its beginning.
    QVERIFY(QFile::remove(m_history));
    QVERIFY(append(QStringLiteral("Running"), 4) >= 0);
    QCOMPARE(records.closeEnded(m_history), 1);
    QCOMPARE(statuses(), QStringList{"Build 4 Fail"});
}

// A history of many builds is read in large pieces: records that cross a
// piece's end, and the lines after one far longer than any record, are found
// at their true positions (a record is closed only where it stands).
void TestLeftOpenRecords::findsOpenRecordsAmongManyAndPastLongLines()
{
    const auto line = [](int number, const char* status) {
        return "Nightly||Build " + QByteArray::number(number) + "||2026-03-01 10:00:00||/nowhere/build.log.brief||"
            + status + "||0||-1|| ||\r\n";
    };
    const QList<int> open{1, 7001, 13331, 20000};
    QByteArray bytes = QByteArray(3 << 20, 'x') + "||Running||" + QByteArray(1 << 20, 'x') + "\n";
    for (int number = 1; number <= 20000; ++number)
        bytes += line(number, open.contains(number) ? "Running" : "Success");
    QFile history(m_history);
    QVERIFY(history.open(QIODevice::WriteOnly));
    QCOMPARE(history.write(bytes), bytes.size());
    history.close();

    LeftOpenRecords records;
    QCOMPARE(records.closeEnded(m_history), int(open.size()));
    const QStringList found = statuses();
    QCOMPARE(found.size(), 20000);
    QStringList failed = found.filter(QStringLiteral(" Fail"));
    QStringList expected;
    for (int number : open)
        expected << QStringLiteral("Build %1 Fail").arg(number);
    failed.sort();
    expected.sort();
    QCOMPARE(failed, expected);
    QCOMPARE(found.filter(QStringLiteral(" Running")), QStringList());
}

void TestLeftOpenRecords::historyThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestLeftOpenRecords::historyThatIsNoRegularFile()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(m_history).constData(), 0644), 0);
    else
        QVERIFY(QDir().mkpath(m_history));
    LeftOpenRecords records;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(records.closeEnded(m_history), 0);
    QCOMPARE(records.closeEnded(m_history), 0);
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(records.openCount(), 0);
}

// A history that another tool converted to lines ending in "\n" alone: the
// record left open is closed where it stands, once, however often the
// dashboard starts (each start reads the history afresh).
void TestLeftOpenRecords::closesOnceWhereLinesEndInLineFeedsAlone_data()
{
    QTest::addColumn<QStringList>("written");
    QTest::newRow("the last record") << QStringList{"Success", "Running"};
    QTest::newRow("records after it") << QStringList{"Success", "Running", "Success"};
    QTest::newRow("the only record") << QStringList{"Running"};
}

void TestLeftOpenRecords::closesOnceWhereLinesEndInLineFeedsAlone()
{
    QFETCH(QStringList, written);
    for (int number = 1; number <= written.size(); ++number)
        QVERIFY(append(written.at(number - 1), number) >= 0);
    QFile history(m_history);
    QVERIFY(history.open(QIODevice::ReadOnly));
    const QByteArray converted = history.readAll().replace("\r\n", "\n");
    history.close();
    QVERIFY(history.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(history.write(converted), converted.size());
    history.close();

    QStringList expected;
    for (int number = 1; number <= written.size(); ++number)
        expected << QStringLiteral("Build %1 %2").arg(number).arg(written.at(number - 1)).replace("Running", "Fail");
    const int running = written.indexOf(QStringLiteral("Running")) + 1;
    for (int start = 0; start < 3; ++start) {
        LeftOpenRecords records;
        QCOMPARE(records.closeEnded(m_history), start == 0 ? 1 : 0);
        QCOMPARE(statuses(), expected);
        QCOMPARE(detailLog(running).count(LeftOpenRecord::closedLine().toUtf8()), 1);
    }
}

// The close fails (the disk is full for a moment): the record stays known
// and is closed at a later check, once, when there is room again.
void TestLeftOpenRecords::closeThatFailedIsTriedAgain()
{
    SmallFileSystem disk;
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    m_history = disk.filePath(QStringLiteral("Nightly.BuildHistory"));
    QVERIFY(append(QStringLiteral("Success"), 1) >= 0);
    QVERIFY(append(QStringLiteral("Running"), 2) >= 0);
    // Padded to fill its last page exactly: the longer closed record needs
    // another, which the full disk refuses.
    QFile file(m_history);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray records = file.readAll();
    const QByteArray padding = QByteArray(4096 - records.size() - 2, ' ') + "\r\n";
    QVERIFY(file.resize(0));
    QCOMPARE(file.write(padding + records), qint64(4096));
    file.close();
    QVERIFY(disk.leaveFree(0));

    LeftOpenRecords closer;
    for (int check = 0; check < 2; ++check) {
        QCOMPARE(closer.closeEnded(m_history), 0);
        QCOMPARE(closer.openCount(), 1);
        QCOMPARE(statuses(), (QStringList{"Build 1 Success", "Build 2 Running"}));
    }
    disk.makeRoom();
    QCOMPARE(closer.closeEnded(m_history), 1);
    QCOMPARE(closer.openCount(), 0);
    QCOMPARE(statuses(), (QStringList{"Build 1 Success", "Build 2 Fail"}));
    QCOMPARE(closer.closeEnded(m_history), 0);
    QCOMPARE(detailLog(2).count(LeftOpenRecord::closedLine().toUtf8()), 1);
}

// Many runs of one project end together, every write slowed to widen the
// moment between deciding where a record goes and writing it, while the
// dashboard closes the records of the runs that were killed: every record
// stays whole, and each is closed once, with its own run's result. Where the
// disk fills as they end, writes fail, and none takes away what another
// wrote: a run whose close failed is closed by the dashboard once there is
// room again.
void TestLeftOpenRecords::runsEndingTogetherKeepEveryRecord_data()
{
    QTest::addColumn<bool>("diskFills");
    QTest::newRow("room enough") << false;
    QTest::newRow("the disk fills as they end") << true;
}

void TestLeftOpenRecords::runsEndingTogetherKeepEveryRecord()
{
    QFETCH(bool, diskFills);
    std::unique_ptr<SmallFileSystem> disk;
    QString folder = m_folder;
    if (diskFills) {
        disk = std::make_unique<SmallFileSystem>();
        if (!disk->isMounted())
            QSKIP(qPrintable(disk->errorString()));
        folder = disk->path();
    }
    m_history = BuildRecordFile::historyFileInFolder(folder, QStringLiteral("stand-in"));
    const QString brief = folder + QStringLiteral("/build.log.brief");
    const QString go = m_folder + QStringLiteral("/go");
    {
        QFile detail(folder + QStringLiteral("/build.log"));
        QVERIFY(detail.open(QIODevice::WriteOnly));
    }
    constexpr int Runs = 24;
    const QStringList endings{"Success", "Fail", "Stoped"};
    const auto killed = [](int run) { return run % 4 == 3; };
    const QByteArray delay = "TOLVANE_TEST_RECORD_WRITE_DELAY_MS";

    std::vector<std::unique_ptr<QProcess>> runs;
    for (int run = 0; run < Runs; ++run) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TOLVANE_STANDIN_HISTORY"), m_history);
        environment.insert(QStringLiteral("TOLVANE_STANDIN_BRIEF"), brief);
        environment.insert(QStringLiteral("TOLVANE_STANDIN_GO"), go);
        environment.insert(QStringLiteral("TOLVANE_STANDIN_LABEL"), QStringLiteral("Build %1").arg(run));
        environment.insert(QStringLiteral("TOLVANE_STANDIN_STATUS"), endings.at(run % endings.size()));
        environment.insert(QString::fromLatin1(delay), QStringLiteral("5"));
        runs.push_back(std::make_unique<QProcess>());
        runs.back()->setProcessEnvironment(environment);
        runs.back()->setProcessChannelMode(QProcess::ForwardedChannels);
        runs.back()->start(QStringLiteral(STANDIN_EDITOR), QStringList());
    }
    const auto endAll = qScopeGuard([&] {
        for (auto& run : runs) {
            run->kill();
            run->waitForFinished();
        }
    });
    // Every run has opened its record and its step (a hang guard, far above
    // the time it takes).
    const auto recordCount = [](const QString& path) {
        QStringList lines;
        BuildRecordFile::readRecords(path, -1, -1, lines);
        return int(lines.size());
    };
    QTRY_VERIFY_WITH_TIMEOUT(recordCount(m_history) == Runs && recordCount(brief) == Runs, 60000);
    for (int run = 0; run < Runs; ++run) {
        if (!killed(run))
            continue;
        runs[run]->kill();
        QVERIFY(runs[run]->waitForFinished(60000));
    }
    if (diskFills)
        QVERIFY(disk->leaveFree(0));

    // The dashboard's closer runs with the same slowed writes while the runs end.
    qputenv(delay.constData(), "5");
    const auto noDelay = qScopeGuard([&] { qunsetenv(delay.constData()); });
    LeftOpenRecords closer;
    {
        QFile started(go);
        QVERIFY(started.open(QIODevice::WriteOnly));
    }
    QElapsedTimer clock;
    clock.start();
    for (bool ending = true; ending && clock.elapsed() < 120000;) {
        closer.closeEnded(m_history);
        ending = false;
        for (auto& run : runs) {
            if (run->state() != QProcess::NotRunning && !run->waitForFinished(1))
                ending = true;
        }
    }
    if (diskFills)
        disk->makeRoom();
    // The next ticks.
    for (int check = 0; check < 3; ++check)
        closer.closeEnded(m_history);
    QCOMPARE(closer.openCount(), 0);

    QStringList lines;
    int damaged = 0;
    QVERIFY(BuildRecordFile::readRecords(m_history, -1, -1, lines, &damaged));
    QCOMPARE(damaged, 0);
    QStringList found;
    QStringList expected;
    int closedByDashboard = 0;
    for (const QString& line : std::as_const(lines)) {
        const BuildHistoryRecord record = BuildHistoryRecord::fromLine(line);
        QCOMPARE(record.project, QStringLiteral("stand-in"));
        found << record.label + QLatin1Char(' ') + record.status;
    }
    for (int run = 0; run < Runs; ++run) {
        QCOMPARE(runs[run]->state(), QProcess::NotRunning);
        const bool closeFailed = !killed(run) && runs[run]->exitCode() == 4;
        if (!killed(run))
            QVERIFY2(runs[run]->exitCode() == 0 || (diskFills && closeFailed),
                     qPrintable(QStringLiteral("run %1 exit code %2").arg(run).arg(runs[run]->exitCode())));
        const bool dashboardCloses = killed(run) || closeFailed;
        closedByDashboard += dashboardCloses ? 1 : 0;
        expected << QStringLiteral("Build %1 %2").arg(run).arg(dashboardCloses ? QStringLiteral("Fail")
                                                                                : endings.at(run % endings.size()));
    }
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);

    QStringList steps;
    damaged = 0;
    QVERIFY(BuildRecordFile::readRecords(brief, -1, -1, steps, &damaged));
    QCOMPARE(damaged, 0);
    QStringList stepNames;
    QStringList expectedSteps;
    for (const QString& line : std::as_const(steps)) {
        const BriefLogRecord step = BriefLogRecord::fromLine(line);
        stepNames << step.stepName;
        const int run = step.stepName.section(QLatin1Char(' '), -1).toInt();
        if (!diskFills)
            QCOMPARE(step.result.isEmpty(), killed(run));
    }
    for (int run = 0; run < Runs; ++run)
        expectedSteps << QStringLiteral("Step of Build %1").arg(run);
    stepNames.sort();
    expectedSteps.sort();
    QCOMPARE(stepNames, expectedSteps);
    if (!diskFills) {
        QFile detail(folder + QStringLiteral("/build.log"));
        QVERIFY(detail.open(QIODevice::ReadOnly));
        QCOMPARE(detail.readAll().count(LeftOpenRecord::closedLine().toUtf8()), closedByDashboard);
    }
}

TOLVANE_TEST_MAIN(TestLeftOpenRecords)
#include "tst_leftopenrecords.moc"
