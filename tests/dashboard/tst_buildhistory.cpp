// The dashboard's readers of a project's build history, on files the real
// runner wrote and on the line layouts a reader can meet.
#include "BuildHistory.h"
#include "BuildRecordFile.h"

#include "../Automation/RunnerHarness.h"

#include "TestMain.h"

#include <QFile>
#include <QTextStream>
#include <QtTest>

#include <memory>

using namespace Fixtures;

namespace {

// The project name has the separators a file name cannot hold: the reader
// must still find the file the runner wrote.
const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich/Build: \xce\xb1\xce\xb2");

// Holds the four outputs of BuildHistory::readLastRecord. The state starts at -1 and each text
// starts as "before", so a test can see which outputs the reader left untouched, as missingFile
// and runningLastRecord check.
struct LastRecord
{
    int state = -1;
    QString lastBuildTime = QStringLiteral("before");
    QString buildNumber = QStringLiteral("before");
    QString duration = QStringLiteral("before");
};

// Passes the pre-set fields by reference and keeps the returned state, so any field the reader
// does not write still reads "before".
LastRecord readLast(const QString& path)
{
    LastRecord last;
    last.state = BuildHistory::readLastRecord(path, last.lastBuildTime, last.buildNumber, last.duration);
    return last;
}

// What reading the whole file line by line and keeping the last line gives;
// lines of spaces only are records the runner moved and no lines of theirs,
// and lines cut short are no records.
LastRecord readLastLineByLine(const QString& path)
{
    LastRecord last;
    QFile file(path);
    // A file that cannot be opened gives Inactive and keeps the "before" texts, the same answer
    // readLastRecord gives for a missing file.
    if (!file.open(QIODevice::ReadOnly)) {
        last.state = StateInactive;
        return last;
    }
    QTextStream stream(&file);
    QString line;
    while (!stream.atEnd()) {
        const QString read = stream.readLine();
        // Keeps empty lines, so an empty last line becomes the last record. It also keeps lines
        // that are whole records and skips lines of spaces and cut lines. For an empty file, or a
        // file of cut lines only, the kept line stays empty.
        if (read.isEmpty() || (!read.trimmed().isEmpty() && BuildRecordFile::isWholeRecord(read)))
            line = read;
    }
    // fields.at(1) and fields.at(7) are read without a size check, so this needs splitRecord to
    // give at least eight fields, even for an empty line. For "P||Build
    // 4||<time>||b.brief||Fail||0||10||5 Seconds ||", field 1 is "Build 4", field 2 is the time,
    // field 4 is "Fail" and field 7 is "5 Seconds ".
    const QStringList fields = BuildRecordFile::splitRecord(line);
    last.buildNumber = fields.at(1);
    last.duration = fields.at(7);
    last.state = BuildHistory::statusOf(fields.at(4));
    // A running record leaves the last build time as it was, so the time still shows the build
    // before the running one.
    if (last.state != StateRunning)
        last.lastBuildTime = fields.at(2);
    return last;
}

// The shell node fails when $RETURN is not 0, so "exit 3" or "exit 2" ends in Fail. The
// BUILDNUMBER value becomes the record's "Build N" label.
XPtr<KMultiFlowDoc> buildDocument(const std::string& script, int buildNumber = 1)
{
    const XPtr<KMultiFlowDoc> doc = newDocument(ProjectName.toUtf8().constData());
    doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", std::to_string(buildNumber));
    const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "Schritt \xc3\xbc", script);
    configOf(node)->getReturnValues()->setFailCondition("$RETURN!=0");
    return doc;
}

QString historyOf(const RunnerHarness& harness)
{
    // The path where the harness's runner writes the history of ProjectName. The reader must find
    // the same file, whatever characters the name holds.
    return BuildRecordFile::historyFileInFolder(harness.folder, ProjectName);
}

QStringList rawLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Splits on "\r\n", so a file that ends with a line end gives one more, empty, element after
    // its last line. A file that cannot be opened gives an empty list.
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

void appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool isMovedRecord(const QString& line)
{
    // Only a non-empty line of nothing but whitespace counts as moved, so an empty line is not
    // one.
    return !line.isEmpty() && line.trimmed().isEmpty();
}

} // namespace

// Checks readLastRecord and readHistoryFile against histories the real runner wrote, and against
// handmade layouts where the line-by-line model gives the expected answer.
class TestBuildHistory : public QObject
{
    Q_OBJECT
private slots:
    void lastRecordOfRealRuns_data()
    {
        QTest::addColumn<QStringList>("scripts");
        QTest::addColumn<int>("state");
        QTest::newRow("success") << QStringList{"exit 0"} << int(StateSuccess);
        QTest::newRow("fail") << QStringList{"exit 3"} << int(StateFail);
        // The last of the three scripts exits 0, so the expected state is Success even though the
        // run before it failed.
        QTest::newRow("three runs, each rewritten in place") << QStringList{"exit 0", "exit 2", "exit 0"}
                                                             << int(StateSuccess);
    }

    void lastRecordOfRealRuns()
    {
        QFETCH(QStringList, scripts);
        QFETCH(int, state);
        RunnerHarness harness("closed");
        // Run i gets build number i, so the last label is "Build <number of scripts>".
        int number = 1;
        for (const QString& script : scripts)
            QVERIFY(harness.run(buildDocument(script.toStdString(), number++)));

        const QString path = historyOf(harness);
        const QList<BuildHistoryRecord> written = harness.history(ProjectName);
        QCOMPARE(written.size(), scripts.size());
        const BuildHistoryRecord& runnerLast = written.last();

        const LastRecord last = readLast(path);
        QCOMPARE(last.state, state);
        QCOMPARE(last.buildNumber, QStringLiteral("Build %1").arg(scripts.size()));
        // The reader's last build time must be the start time the runner stored for the closed
        // last record.
        QCOMPARE(last.lastBuildTime, runnerLast.startTime);
        QCOMPARE(last.duration, runnerLast.duration);
        const LastRecord byLines = readLastLineByLine(path);
        QCOMPARE(last.state, byLines.state);
        QCOMPARE(last.lastBuildTime, byLines.lastBuildTime);

        BuildHistory history;
        QVERIFY(history.readHistoryFile(path));
        QCOMPARE(history.records().size(), scripts.size());
        QCOMPARE(history.records().first().project, ProjectName);
        QCOMPARE(history.records().last().toLine(), runnerLast.toLine());
    }

    // While a build runs, its record is last: the state is Running, the
    // number and duration are the running record's, and the last build time
    // stays that of the build before.
    void runningLastRecord()
    {
        RunnerHarness harness("running");
        QVERIFY(harness.run(buildDocument("exit 0", 1)));
        // The start time of the finished first build, which the reader must still report while
        // build 2 runs.
        const QString finishedStart = readLast(historyOf(harness)).lastBuildTime;

        // begin returns without waiting for the end, and "sleep 1" keeps build 2 running long
        // enough to be read as running.
        QVERIFY(harness.begin(buildDocument("sleep 1", 2)));
        // Waits until the runner has written the record of build 2, so the file's last record is
        // the running one.
        QTRY_VERIFY_WITH_TIMEOUT(harness.history(ProjectName).size() == 2, 10000);
        QString lastBuildTime = finishedStart;
        QString buildNumber;
        QString duration;
        QCOMPARE(BuildHistory::readLastRecord(historyOf(harness), lastBuildTime, buildNumber, duration),
                 int(StateRunning));
        QCOMPARE(lastBuildTime, finishedStart);
        QCOMPARE(buildNumber, QStringLiteral("Build 2"));
        // The running record's duration field is a single space.
        QCOMPARE(duration, QStringLiteral(" "));

        BuildHistory history;
        QVERIFY(history.readHistoryFile(historyOf(harness)));
        QCOMPARE(history.countBuilds().running, 1);
        QCOMPARE(history.countBuilds().success, 1);
        QVERIFY(harness.waitForEnd());
        // After the end, the runner has closed build 2's record in place, so the last state is
        // Success.
        QCOMPARE(readLast(historyOf(harness)).state, int(StateSuccess));
    }

    // Two runs into one history: the first to close finds the other's record
    // after its own, so the runner blanks its line and appends the closed
    // record. The line of spaces is no build.
    void lineOfSpacesBetweenTwoRecords()
    {
        RunnerHarness first("shared");
        Bramble second;
        QSignalSpy secondFinished(&second, &Bramble::finished);

        // The first build sleeps 1.2 s and the second 3 s, so the second is still running when the
        // first closes.
        QVERIFY(first.begin(buildDocument("sleep 1.2", 1)));
        QTRY_VERIFY_WITH_TIMEOUT(first.history(ProjectName).size() == 1, 10000);
        // The second run writes into the first harness's log file, so both records share one
        // history.
        QVERIFY(second.assignTask(buildDocument("sleep 3", 2), first.logFile, XPtr<KBaseNode>()));
        second.start(false);
        QVERIFY(first.waitForEnd());

        const QString path = historyOf(first);
        const QStringList lines = rawLines(path);
        QCOMPARE(lines.size(), 4); // moved, running, closed, and the empty text after the last line end
        QVERIFY(isMovedRecord(lines.at(0)));

        const LastRecord last = readLast(path);
        QCOMPARE(last.state, int(StateSuccess));
        QCOMPARE(last.buildNumber, QStringLiteral("Build 1"));
        BuildHistory history;
        QVERIFY(history.readHistoryFile(path));
        QCOMPARE(history.records().size(), 2);
        // File order, with the moved line skipped: build 2's running record comes first, then
        // build 1's closed record appended after it.
        QCOMPARE(history.records().at(0).label, QStringLiteral("Build 2"));
        QCOMPARE(history.records().at(1).label, QStringLiteral("Build 1"));
        const BuildCounts counts = history.countBuilds();
        QCOMPARE(counts.running, 1);
        QCOMPARE(counts.success, 1);
        QCOMPARE(counts.fail + counts.unknown, 0);

        QVERIFY(secondFinished.wait(20000));
        QVERIFY(history.readHistoryFile(path));
        // Once the second build has ended, its record is closed too, and both records count as
        // successes.
        QCOMPARE(history.countBuilds().success, 2);
        QCOMPARE(history.countBuilds().running, 0);
        QCOMPARE(readLast(path).buildNumber, QStringLiteral("Build 2"));
    }

    // An empty last line is read as the last record: Unknown, empty fields.
    void emptyLastLine()
    {
        RunnerHarness harness("emptyline");
        QVERIFY(harness.run(buildDocument("exit 0")));
        const QString path = historyOf(harness);
        // The runner's file already ends with a line end, so these bytes add one empty line after
        // it.
        appendBytes(path, "\r\n");

        const LastRecord last = readLast(path);
        QCOMPARE(last.state, int(StateUnknown));
        QCOMPARE(last.buildNumber, QString());
        QCOMPARE(last.duration, QString());
        QCOMPARE(last.lastBuildTime, QString());
        BuildHistory history;
        QVERIFY(history.readHistoryFile(path));
        // readHistoryFile does not count the empty line as a build: the one real record stays.
        QCOMPARE(history.records().size(), 1);
        QCOMPARE(history.countBuilds().success, 1);
    }

    void missingFile()
    {
        const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("missing");
        const QString path = BuildRecordFile::historyFileInFolder(folder, ProjectName);
        const LastRecord last = readLast(path);
        QCOMPARE(last.state, int(StateInactive));
        // For a missing file the reader writes none of the outputs, so the texts stay "before".
        QCOMPARE(last.lastBuildTime, QStringLiteral("before"));
        QCOMPARE(last.buildNumber, QStringLiteral("before"));
        QCOMPARE(last.duration, QStringLiteral("before"));
        // An empty path is read as a missing file as well.
        QCOMPARE(readLast(QString()).state, int(StateInactive));

        BuildHistory history;
        // Reading fails and leaves the history empty, with every count at zero.
        QVERIFY(!history.readHistoryFile(path));
        QVERIFY(history.isEmpty());
        const BuildCounts counts = history.countBuilds();
        QCOMPARE(counts.success + counts.fail + counts.running + counts.unknown, 0);
    }

    // Layouts read from the end the way a line-by-line read answers them,
    // also where the last line starts chunks before the end.
    void lastRecordAsReadLineByLine_data()
    {
        const QByteArray closed = "P||Build 4||2026-12-08 01:39:05||b.brief||Fail||0||10||5 Seconds ||";
        const QByteArray running = "P||Build 5||2026-12-08 01:40:00||b.brief||Running||10||-1|| ||";
        // A label of 9000 bytes makes the last record start far back from the file's end.
        const QByteArray longLabel = "P||Build " + QByteArray(9000, 'x') + "||t||b||Success||0||1||d||";
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("state");
        // The line-by-line model keeps an empty line here, so an empty file reads as Unknown.
        QTest::newRow("empty file") << QByteArray() << int(StateUnknown);
        QTest::newRow("one record") << closed + "\r\n" << int(StateFail);
        // A last record with no line end after it still counts, here as Running.
        QTest::newRow("no line end after the last") << closed + "\r\n" + running << int(StateRunning);
        QTest::newRow("empty last line") << closed + "\r\n\r\n" << int(StateUnknown);
        QTest::newRow("only a line end") << QByteArray("\r\n") << int(StateUnknown);
        // A line of 30 spaces is skipped, so build 4's Fail counts.
        QTest::newRow("moved record last") << closed + "\r\n" + QByteArray(30, ' ') + "\r\n" << int(StateFail);
        // Plain "\n" line ends are read as well: build 4, written last, gives Fail.
        QTest::newRow("plain line ends") << running + "\n" + closed + "\n" << int(StateFail);
        // Lines that are no whole record are no builds: the last whole one counts.
        QTest::newRow("line without separators") << closed + "\r\nnothing here\r\n" << int(StateFail);
        QTest::newRow("cut inside a field") << closed + "\r\n" + running.left(20) << int(StateFail);
        // indexOf finds the separator after field 3, and the +1 keeps only its first bar, so the
        // line ends halfway through that separator.
        QTest::newRow("cut inside a separator") << closed + "\r\n" + running.left(running.indexOf("||", 40) + 1)
                                                << int(StateFail);
        // Drops the final "||", so the running record lacks its closing separator and is not
        // whole.
        QTest::newRow("cut after the last field") << closed + "\r\n" + running.chopped(2) << int(StateFail);
        QTest::newRow("a record glued onto a cut line")
            << closed + "\r\n" + closed.left(30) + running + "\r\n" << int(StateFail);
        QTest::newRow("cut line, then a record") << closed.left(30) + "\r\n" + running + "\r\n" << int(StateRunning);
        // A file holding only a cut line has no record, so it reads as Unknown, like an empty
        // file.
        QTest::newRow("only a cut line") << closed.left(30) << int(StateUnknown);
        QTest::newRow("long last record") << closed + "\r\n" + longLabel + "\r\n" << int(StateSuccess);
        QTest::newRow("long record before a short one")
            << longLabel + "\r\n" + QByteArray(5000, ' ') + "\r\n" + closed + "\r\n" << int(StateFail);
        QTest::newRow("padded rewrite")
            << closed + "\r\n" + QByteArray(12, ' ') + QByteArray(running).replace("Running", "Success") + "\r\n"
            << int(StateSuccess);
    }

    void lastRecordAsReadLineByLine()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("layouts");
        // A fixed name in the case's own scratch folder. Only the content differs from row to row.
        const QString path = folder + QStringLiteral("/P.BuildHistory");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();

        const LastRecord last = readLast(path);
        const LastRecord byLines = readLastLineByLine(path);
        // All four outputs must match the line-by-line model, not only the state.
        QCOMPARE(last.state, state);
        QCOMPARE(last.state, byLines.state);
        QCOMPARE(last.buildNumber, byLines.buildNumber);
        QCOMPARE(last.duration, byLines.duration);
        QCOMPARE(last.lastBuildTime, byLines.lastBuildTime);
    }
};

TOLVANE_TEST_MAIN(TestBuildHistory)
#include "tst_buildhistory.moc"
