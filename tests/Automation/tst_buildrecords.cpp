/*
 * Qt test suite for the build-record files: the brief log of steps and the per-project build
 * history, both kept as "||"-separated lines. The tests cover record encoding and decoding, the
 * file helpers that append, rewrite in place or fall back to appending under a lock, the writer
 * that keeps a file open, and KLogListView recording a run from open to close. Small helpers read
 * and write raw bytes, so the tests compare exact bytes and byte offsets. init gives each test,
 * and each data row, a fresh scratch folder. Tests that need a nearly full disk skip when
 * SmallFileSystem cannot mount one.
 */
#include "BuildRecordFile.h"
#include "KDateTimeText.h"
#include "KLogListView.h"

#include "BoundedCall.h"
#include "DescriptorCapture.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <thread>

#include <unistd.h>

using namespace Tolvane::Testing;

// Lets NotAFile serve as a QTest data column type; addColumn<NotAFile> and QFETCH in
// recordFileThatIsNoRegularFile would not compile without it.
Q_DECLARE_METATYPE(NotAFile)

namespace {

// A missing or unopenable file reads as an empty array, so it compares equal to an empty file; the
// "file cut short" and full-disk checks rely on this.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncate discards anything a previous step left. A failing QVERIFY here records the failure but
// returns only from this helper, so the caller goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Adds bytes at the end as a second writer would, behind the back of any writer that holds the
// file open.
void appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// The non-blank lines of a file, without line ends.
QStringList records(const QString& path)
{
    // Splitting on '\n' and then dropping '\r' lets CRLF and bare-LF files give the same lines.
    // Blanked records made only of spaces and the empty piece after the final line end are
    // skipped.
    QStringList lines;
    for (const QByteArray& line : readAll(path).split('\n')) {
        const QString text = QString::fromUtf8(line).remove(QLatin1Char('\r'));
        if (!text.trimmed().isEmpty())
            lines << text;
    }
    return lines;
}

// Rows are taken in display order, so comparisons also check the order in which records were read.
QStringList stepNames(const KLogListView& view)
{
    QStringList names;
    for (int row = 0; row < view.topLevelItemCount(); ++row)
        names << view.topLevelItem(row)->text(KLogListViewItem::StepColumn);
    return names;
}

// A record line of exactly `size` bytes, its line end included.
QByteArray padRecord(qsizetype size)
{
    // The 4-byte tail "||\r\n" plus size-4 filler gives exactly size bytes; for example,
    // padRecord(4000) is 3996 'p' bytes followed by the tail. Sizes below 4 are not meant to be
    // passed.
    return QByteArray(size - 4, 'p') + "||\r\n";
}

// One step of a run as the runner drives it: the row opens, output goes to
// the detailed log, the row closes with a result.
void runStep(KLogListView& view, const QString& name, const QByteArray& output)
{
    // The start time uses the "::" form, which getDuration reads as its default format.
    KLogListViewItem* row = view.addBuildStep(name, QString(), QStringLiteral("2026.12.08 01::39::01"), QString());
    // The output goes to the detailed log between opening and closing the row, so the row's start
    // and end positions span exactly these bytes.
    appendBytes(view.logFileName(), output);
    row->setText(KLogListViewItem::ResultColumn, QStringLiteral("ok($RETURN==0)"));
    row->setText(KLogListViewItem::FinishColumn, QStringLiteral("2026.12.08 01::40::06"));
    row->setText(KLogListViewItem::DurationColumn, QStringLiteral("1 Minutes 5 Seconds "));
    // The columns are set first, so the closing record carries the result, finish time and
    // duration.
    view.endBriefLogItem(row);
}

} // namespace

// Each private slot is one test. Slots named with a _data suffix supply the rows for the slot of
// the same name, read through QFETCH and QTEST.
class TestBuildRecords : public QObject
{
    Q_OBJECT
private:
    // The per-test scratch folder. init resets it, and runAfterACutRecordFile replaces it with a
    // folder per data row.
    QString m_folder;
    // The detailed log sits in a logs subfolder of the scratch folder, so derived files such as
    // the brief log and the history end up beside it.
    QString logFile() const { return m_folder + QStringLiteral("/logs/build.log"); }

private slots:
    // QtTest calls init before every test function and every data row, so no file carries over
    // from one case to the next.
    void init()
    {
        m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("records"));
    }

    // Expected read-back forms: "||" inside a field becomes "| |", so a field can never hold a
    // separator (for example "a|||b" gives "a| | |b"). A single bar is kept. Each line break
    // becomes a space, and surrounding blanks are trimmed.
    void fieldsNeverShift_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expectedName"); // as read back
        QTest::newRow("plain") << "Compile" << "Compile";
        QTest::newRow("non-ASCII") << "Übersetzen 构建 🚀" << "Übersetzen 构建 🚀";
        QTest::newRow("separator") << "a||b" << "a| |b";
        QTest::newRow("three bars") << "a|||b" << "a| | |b";
        QTest::newRow("trailing bar") << "step|" << "step|";
        QTest::newRow("leading bars") << "||x" << "| |x";
        QTest::newRow("line breaks") << "one\r\ntwo\nthree\rfour" << "one two three four";
        QTest::newRow("surrounding blanks") << "  Link  " << "Link";
    }

    // If any text field kept a separator or a line break, every later field would shift by one and
    // the positions would be read from the wrong places.
    void fieldsNeverShift()
    {
        QFETCH(QString, name);
        QFETCH(QString, expectedName);

        BriefLogRecord step;
        step.stepName = name;
        // Each text field carries the same name, so one field left unsanitised would show up as a
        // wrong field count or a wrong position.
        step.result = name; // every text field carries the troublesome name
        step.startTime = QStringLiteral("2026.12.08 01::39::01");
        step.finishTime = name;
        step.detailLogFile = name;
        step.startPosition = 120;
        step.endPosition = 5310;
        step.duration = QStringLiteral("1 Minutes 5 Seconds ");
        const QString line = step.toLine();
        QVERIFY(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')));
        // A brief record has eight fields, each closed by a separator, so a well-formed line holds
        // exactly eight separators and ends with one.
        QCOMPARE(line.count(BuildRecordFile::Separator), 8);
        QVERIFY(line.endsWith(BuildRecordFile::Separator));

        const BriefLogRecord back = BriefLogRecord::fromLine(line);
        QCOMPARE(back.stepName, expectedName);
        QCOMPARE(back.startTime, step.startTime);
        // Positions come back as numbers only if the fields before them stayed in place.
        QCOMPARE(back.startPosition, 120);
        QCOMPARE(back.endPosition, 5310);
        QCOMPARE(back.duration, step.duration);

        BuildHistoryRecord run;
        run.project = name;
        run.label = QStringLiteral("Build 12");
        // The start time is stored in KDateTimeText's text form; the check at the end requires
        // that form to round-trip to the same QDateTime.
        run.startTime = KDateTimeText::toText(QDateTime(QDate(2026, 12, 8), QTime(1, 39)));
        run.briefLogFile = QStringLiteral("/logs/build.log.brief");
        run.status = QStringLiteral("Success");
        run.briefStart = 0;
        run.briefEnd = 4096;
        // The duration is the last field, so a line end or separator here would cut the line or
        // add a field at its end.
        run.duration = name;
        const BuildHistoryRecord runBack = BuildHistoryRecord::fromLine(run.toLine());
        QCOMPARE(runBack.project, expectedName);
        QCOMPARE(runBack.status, run.status);
        QCOMPARE(runBack.briefStart, 0);
        QCOMPARE(runBack.briefEnd, 4096);
        QCOMPARE(KDateTimeText::fromText(runBack.startTime), QDateTime(QDate(2026, 12, 8), QTime(1, 39)));
    }

    // Field order in a brief line is step name, result, start, finish, detail log, start position,
    // end position and duration. Missing or non-numeric positions read as 0. Spaces on the left,
    // as an in-place rewrite leaves them, are ignored, so "     A||||||||f||7||9||||" gives A, 7
    // and 9.
    void malformedRecordsReadWhatIsThere_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("no separator") << "just text" << "" << qint64(0) << qint64(0);
        QTest::newRow("five fields") << "A||ok||t1||t2||f||" << "A" << qint64(0) << qint64(0);
        QTest::newRow("non-numeric positions") << "A||||||||f||x||y||||" << "A" << qint64(0) << qint64(0);
        QTest::newRow("padded on the left") << "     A||||||||f||7||9||||" << "A" << qint64(7) << qint64(9);
    }

    // Whatever can be read is read: fromLine is expected to return defaults rather than fail on a
    // short or garbled line.
    void malformedRecordsReadWhatIsThere()
    {
        QFETCH(QString, line);
        const BriefLogRecord record = BriefLogRecord::fromLine(line);
        QTEST(record.stepName, "name");
        QTEST(record.startPosition, "start");
        QTEST(record.endPosition, "end");
    }

    // Path separators, the drive colon, line breaks and reserved characters each become one '_'.
    // Dots stay when part of a longer name, but ".." alone becomes "__", so a project name can
    // never climb out of the log folder.
    void projectNameIsOneFileNameComponent_data()
    {
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("component");
        QTest::newRow("plain") << "Nightly" << "Nightly";
        QTest::newRow("non-ASCII") << "Nächtlich 构建" << "Nächtlich 构建";
        QTest::newRow("slash") << "a/b" << "a_b";
        QTest::newRow("climbing") << "../../etc/x" << ".._.._etc_x";
        QTest::newRow("backslash and drive") << "C:\\x" << "C__x";
        QTest::newRow("line break") << "a\nb" << "a_b";
        QTest::newRow("reserved") << "a*?\"<>|b" << "a______b";
        QTest::newRow("dot dot") << ".." << "__";
    }

    void projectNameIsOneFileNameComponent()
    {
        QFETCH(QString, project);
        QTEST(BuildRecordFile::safeFileNameComponent(project), "component");

        // Whatever the project name, the history file lands in the same folder as the detailed
        // log.
        const QString history = BuildRecordFile::historyFileFor(logFile(), project);
        QCOMPARE(QFileInfo(history).absolutePath(), QFileInfo(logFile()).absolutePath());
        QVERIFY(history.endsWith(QStringLiteral(".BuildHistory")));
    }

    // 150 characters of 3 UTF-8 bytes each make 450 bytes. Cut to at most 200 bytes at a character
    // boundary this gives 66 characters (198 bytes), since 67 would need 201.
    void longProjectNameIsCutAtACharacter()
    {
        const QString name = QString(150, QChar(0x6784)); // 3 UTF-8 bytes each
        const QString safe = BuildRecordFile::safeFileNameComponent(name);
        QVERIFY(safe.toUtf8().size() <= 200);
        QCOMPARE(safe, QString(66, QChar(0x6784)));
    }

    // The detailed log and the brief log beside it stand in the records as
    // they are named; names without bars or line breaks stay as they are.
    void logNamesStandInRecords_data()
    {
        // Each bar, CR and LF becomes one '_', so "a\r\nb\n" gives "a__b_". Other characters that
        // are reserved on some file systems, tabs and spaces are kept.
        QTest::addColumn<QString>("logFileName");
        QTest::addColumn<QString>("detailLog");
        QTest::newRow("plain") << "/b/logs/Nightly.log" << "/b/logs/Nightly.log";
        QTest::newRow("other reserved characters")
            << "/b/lo:gs/N\u00e4*?\"<>\\ \tb.log" << "/b/lo:gs/N\u00e4*?\"<>\\ \tb.log";
        QTest::newRow("bar") << "/b/logs/a|b.log" << "/b/logs/a_b.log";
        QTest::newRow("separator") << "/b/logs/a||b|c.log" << "/b/logs/a__b_c.log";
        QTest::newRow("bars at the ends") << "|x|" << "_x_";
        QTest::newRow("line breaks") << "/b/logs/a\r\nb\n.log" << "/b/logs/a__b_.log";
        QTest::newRow("in a folder") << "/b/a||b/build.log" << "/b/a__b/build.log";
    }

    void logNamesStandInRecords()
    {
        QFETCH(QString, logFileName);
        QFETCH(QString, detailLog);
        // The brief log name is derived from the sanitised detailed name. Both must already pass
        // sanitizeField unchanged, so the names written into records are exactly the files' names,
        // and the detailed name can be recovered from the brief one.
        QCOMPARE(BuildRecordFile::detailLogFileFor(logFileName), detailLog);
        const QString briefLog = BuildRecordFile::briefLogFileFor(detailLog);
        QCOMPARE(BuildRecordFile::sanitizeField(detailLog), detailLog);
        QCOMPARE(BuildRecordFile::sanitizeField(briefLog), briefLog);
        QCOMPARE(BuildRecordFile::detailLogFileOfBrief(briefLog), detailLog);
    }

    void rewrite_data()
    {
        // "first||\r\n" is 9 bytes, so our record starts at offset 9. "OLD-RECORD||" is 12 bytes:
        // a 5-byte "NEW||" gets 7 spaces on the left to keep the line's size, and a blanked record
        // is 12 spaces before its line end.
        QTest::addColumn<QByteArray>("before");   // the file; our record is "OLD-RECORD||"
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("newRecord");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QByteArray>("after");

        const QByteArray first = "first||\r\n";
        const qint64 ours = first.size();
        QTest::newRow("shorter: padded on the left, size kept")
            << first + "OLD-RECORD||\r\n" + "next||\r\n" << ours << "NEW||" << int(BuildRecordFile::RewriteResult::InPlace)
            << first + "       NEW||\r\n" + "next||\r\n";
        QTest::newRow("longer, last line: extends the file")
            << first + "OLD-RECORD||\r\n" << ours << "NEW-LONGER-RECORD||" << int(BuildRecordFile::RewriteResult::InPlace)
            << first + "NEW-LONGER-RECORD||\r\n";
        QTest::newRow("longer, records follow: old blanked, new appended")
            << first + "OLD-RECORD||\r\n" + "next||\r\n" << ours << "NEW-LONGER-RECORD||"
            << int(BuildRecordFile::RewriteResult::Appended)
            << first + "            \r\n" + "next||\r\n" + "NEW-LONGER-RECORD||\r\n";
        // When the bytes at the position are not the expected record, or the file is too short, or
        // the position falls inside a line, the new record is appended and nothing else is
        // touched.
        QTest::newRow("record replaced by another writer: appended")
            << first + "THEIR-RECORD||\r\n" << ours << "NEW||" << int(BuildRecordFile::RewriteResult::Appended)
            << first + "THEIR-RECORD||\r\n" + "NEW||\r\n";
        QTest::newRow("file cut short meanwhile: appended")
            << QByteArray() << ours << "NEW||" << int(BuildRecordFile::RewriteResult::Appended)
            << QByteArray("NEW||\r\n");
        QTest::newRow("position inside a line: appended")
            << QByteArray("xOLD-RECORD||\r\n") << qint64(1) << "NEW||" << int(BuildRecordFile::RewriteResult::Appended)
            << QByteArray("xOLD-RECORD||\r\nNEW||\r\n");
        // Lines that another tool converted to end in "\n" alone: still ours.
        QTest::newRow("bare line feeds, shorter: padded in place")
            << QByteArray("first||\nOLD-RECORD||\nnext||\n") << qint64(8) << "NEW||"
            << int(BuildRecordFile::RewriteResult::InPlace) << QByteArray("first||\n       NEW||\nnext||\n");
        QTest::newRow("bare line feeds, longer, last line: extends the file")
            << QByteArray("first||\nOLD-RECORD||\n") << qint64(8) << "NEW-LONGER-RECORD||"
            << int(BuildRecordFile::RewriteResult::InPlace) << QByteArray("first||\nNEW-LONGER-RECORD||\r\n");
        QTest::newRow("bare line feeds, longer, records follow: old blanked, new appended")
            << QByteArray("first||\nOLD-RECORD||\nnext||\n") << qint64(8) << "NEW-LONGER-RECORD||"
            << int(BuildRecordFile::RewriteResult::Appended)
            << QByteArray("first||\n            \nnext||\nNEW-LONGER-RECORD||\r\n");
    }

    // The outcome goes through int because the enum is compared against an int data column.
    void rewrite()
    {
        QFETCH(QByteArray, before);
        QFETCH(qint64, position);
        QFETCH(QString, newRecord);
        QFETCH(QByteArray, after);

        const QString path = m_folder + QStringLiteral("/file.brief");
        writeAll(path, before);
        const BuildRecordFile::RewriteResult result =
            BuildRecordFile::rewriteRecord(path, position, QByteArrayLiteral("OLD-RECORD||"), newRecord);
        QTEST(int(result.outcome), "outcome");
        QCOMPARE(readAll(path), after);
        // The result reports where the line actually went, which differs from the requested
        // position whenever the record was appended.
        QCOMPARE(readAll(path).mid(result.position, result.writtenLine.size()), result.writtenLine);
    }

    // A write waits while another holds the file's lock (the dashboard
    // deciding what to close, another run writing); the thread that holds it
    // writes at once.
    void writesWaitForTheFilesLock_data()
    {
        // "append" expects the other thread's record after ours. "rewrite" expects its record at
        // offset 0, padded to 12 bytes, once the lock is free.
        QTest::addColumn<bool>("append");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("append") << true << QByteArray("OLD-RECORD||\r\nmine||\r\ntheirs||\r\n");
        QTest::newRow("rewrite") << false << QByteArray("       NEW||\r\nmine||\r\n");
    }

    void writesWaitForTheFilesLock()
    {
        QFETCH(bool, append);
        QFETCH(QByteArray, after);
        const QString path = m_folder + QStringLiteral("/P.BuildHistory");
        writeAll(path, "OLD-RECORD||\r\n");
        // This thread takes the exclusive lock by hand, standing in for a dashboard or another
        // run.
        BuildRecordFile::RecordFileLock held;
        QVERIFY(held.acquire(path, BuildRecordFile::RecordFileLock::Exclusive));
        // The thread holding the lock writes at once. 14 is the length of "OLD-RECORD||\r\n", the
        // offset where the appended record begins.
        QCOMPARE(BuildRecordFile::appendRecord(path, QStringLiteral("mine||")), qint64(14));

        // Atomic because the worker sets it while this thread reads it.
        std::atomic<bool> written = false;
        std::thread other([&] {
            if (append)
                BuildRecordFile::appendRecord(path, QStringLiteral("theirs||"));
            else
                BuildRecordFile::rewriteRecord(path, 0, "OLD-RECORD||", QStringLiteral("NEW||"));
            written = true;
        });
        // Gives the other thread time to write; had it not waited for the lock, written or the
        // file contents would show it below.
        QThread::msleep(200);
        const bool writtenWhileHeld = written;
        const QByteArray whileHeld = readAll(path);
        // Releasing the lock lets the blocked write proceed; join waits for it before the final
        // contents are compared.
        held.release();
        other.join();
        QVERIFY(!writtenWhileHeld);
        QCOMPARE(whileHeld, QByteArray("OLD-RECORD||\r\nmine||\r\n"));
        QCOMPARE(readAll(path), after);
    }

    void runWithNonAsciiNamesKeepsBytePositions()
    {
        KLogListView view(nullptr);
        view.setLogFileName(logFile());
        const QString project = QStringLiteral("Nächtlich 构建");

        // 1 means the run's history record was opened; the failure tests expect 0.
        QCOMPARE(view.startBuildHistoryItem(project, QStringLiteral("Build 12"), QStringLiteral("Running")), 1);
        const QString historyFile = view.getBuildHistoryFile();
        QCOMPARE(QFileInfo(historyFile).fileName(), project + QStringLiteral(".BuildHistory"));

        const BuildHistoryRecord open = BuildHistoryRecord::fromLine(records(historyFile).value(0));
        QCOMPARE(open.project, project);
        QCOMPARE(open.label, QStringLiteral("Build 12"));
        QCOMPARE(open.status, QStringLiteral("Running"));
        QCOMPARE(open.briefStart, 0);
        // While a run is open its brief-log end is -1 and its duration a single space; closing
        // rewrites both.
        QCOMPARE(open.briefEnd, -1);
        QCOMPARE(open.duration, QStringLiteral(" "));
        QCOMPARE(open.briefLogFile, logFile() + QStringLiteral(".brief"));
        QVERIFY(KDateTimeText::fromText(open.startTime).isValid());
        QVERIFY(records(historyFile).value(0).endsWith(QStringLiteral("||-1|| ||")));

        // Both outputs mix multi-byte characters, so byte counts differ from character counts and
        // a position counted in characters would fail the checks below.
        const QByteArray firstOutput = "Übersetze Datei «ä.cpp»\r\n";
        const QByteArray secondOutput = "链接 ✓\r\n";
        runStep(view, QStringLiteral("Übersetzen"), firstOutput);
        runStep(view, QStringLiteral("链接"), secondOutput);

        const QStringList steps = records(view.getDefaultBriefLogFile());
        QCOMPARE(steps.size(), 2);
        const BriefLogRecord first = BriefLogRecord::fromLine(steps.at(0));
        const BriefLogRecord second = BriefLogRecord::fromLine(steps.at(1));
        QCOMPARE(first.stepName, QStringLiteral("Übersetzen"));
        QCOMPARE(first.result, QStringLiteral("ok($RETURN==0)"));
        QCOMPARE(first.startPosition, 0);
        QCOMPARE(first.endPosition, firstOutput.size()); // bytes, not characters
        QCOMPARE(second.startPosition, firstOutput.size());
        // The second step starts exactly where the first ended, so consecutive step ranges in the
        // detailed log neither gap nor overlap.
        QCOMPARE(second.endPosition, firstOutput.size() + secondOutput.size());
        QCOMPARE(second.detailLogFile, logFile());

        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Success")), 1);
        const QStringList runs = records(historyFile);
        QCOMPARE(runs.size(), 1);
        const BuildHistoryRecord closed = BuildHistoryRecord::fromLine(runs.at(0));
        QCOMPARE(closed.project, project);
        QCOMPARE(closed.status, QStringLiteral("Success"));
        QCOMPARE(closed.briefStart, 0);
        // The brief log was empty when the run opened, so the run's range goes from 0 to the brief
        // file's size after closing.
        QCOMPARE(closed.briefEnd, QFileInfo(view.getDefaultBriefLogFile()).size());
        QCOMPARE(closed.startTime, open.startTime); // one round-trip form, open or closed

        QDateTime start, end;
        QString duration;
        view.getBuildDateTimeInfo(start, end, duration);
        QCOMPARE(closed.duration, duration);
        // The stored duration is the view's start-to-end time in seconds, put into the duration
        // text form.
        QCOMPARE(duration, KLogListView::convertSecondesToDurationString(start.secsTo(end)));
        QCOMPARE(KDateTimeText::toText(start), closed.startTime);

        // The run's range of the brief log shows exactly its steps, output included.
        KLogListView reader(nullptr);
        // A fresh view reads only the run's byte range of the brief log and must find both steps.
        QCOMPARE(reader.readBriefLog(closed.briefLogFile, closed.briefStart, closed.briefEnd), 2);
        // The second row's detail path and byte range must give back exactly the second step's
        // output.
        auto* row = static_cast<KLogListViewItem*>(reader.topLevelItem(1));
        QCOMPARE(BuildRecordFile::readTextRange(row->detailLogPath(), row->startPosition(), row->endPosition()),
                 QString::fromUtf8(secondOutput));
    }

    void runClosesWithItsStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::newRow("success") << "Success";
        QTest::newRow("fail") << "Fail";
        // The status text is stored as given, whatever its spelling.
        QTest::newRow("stopped") << "Stoped";
    }

    void runClosesWithItsStatus()
    {
        QFETCH(QString, status);
        KLogListView view(nullptr);
        view.setLogFileName(logFile());
        QVERIFY(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 1"), QStringLiteral("Running")));
        QVERIFY(view.isBuildHistoryOpen());
        QCOMPARE(view.endBuildHistoryItem(status), 1);
        QVERIFY(!view.isBuildHistoryOpen());
        // A run is closed once: a later close (the run-finished event after a
        // stop) leaves the record as it is.
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Running")), 0);

        const QStringList runs = records(view.getBuildHistoryFile());
        QCOMPARE(runs.size(), 1);
        // A history record has eight fields; the status is the fifth, after project, label, start
        // time and brief-log file.
        const QStringList fields = BuildRecordFile::splitRecord(runs.at(0));
        QCOMPARE(fields.size(), 8);
        QCOMPARE(fields.at(4), status);
    }

    // A crash or a full disk leaves a record file whose last line stops
    // short, without a line end. The next run's records start on lines of
    // their own and are rewritten in place, so the run is recorded once, as
    // it ended; the cut line is shown as no record, and that is told.
    void runAfterACutRecordFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("cut");
        QTest::addColumn<bool>("damaged");
        // Both sample lines are complete records. Each data row below cuts one of them at a
        // different point before the next run writes to the file.
        const QByteArray history = "P||Build 1||2026.12.08 01::39::00||/l/build.log.brief||Success||0||120||5 Seconds ||";
        const QByteArray brief = "Compile||ok||2026.12.08 01::39::01||2026.12.08 01::39::06||/l/build.log||0||50||5 Seconds ||";
        for (const QString& file : {QStringLiteral("history"), QStringLiteral("brief log")}) {
            const QByteArray record = file == QLatin1String("history") ? history : brief;
            const QByteArray name = file.toUtf8();
            // Cuts ending inside a field, inside a separator, or after the last field without its
            // closing separator leave a damaged line. A cut inside the line end or right after the
            // last separator leaves a whole record.
            QTest::addRow("%s: inside a field", name.constData()) << file << record.left(24) << true;
            QTest::addRow("%s: inside a separator", name.constData())
                << file << record.left(record.indexOf("||", 30) + 1) << true;
            QTest::addRow("%s: after the last field", name.constData()) << file << record.chopped(2) << true;
            QTest::addRow("%s: inside the line end", name.constData()) << file << record + "\r" << false;
            QTest::addRow("%s: after the last separator", name.constData()) << file << record << false;
        }
    }

    void runAfterACutRecordFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, cut);
        QFETCH(bool, damaged);
        // Damage is told once per file: each case has files of its own.
        m_folder = TestEnvironment::current()->makeScratchDirectory(
            QStringLiteral("cut %1").arg(QString::fromUtf8(QTest::currentDataTag())).replace(QLatin1Char(':'), QLatin1Char('_')));
        KLogListView view(nullptr);
        view.setLogFileName(logFile());
        const QString historyFile = BuildRecordFile::historyFileFor(logFile(), QStringLiteral("P"));
        const QString briefFile = view.getDefaultBriefLogFile();
        const QString cutFile = file == QLatin1String("history") ? historyFile : briefFile;
        // The cut file is written before the view creates anything, so its folder must exist
        // first.
        QVERIFY(QDir().mkpath(QFileInfo(cutFile).absolutePath()));
        writeAll(cutFile, cut);

        // Damage reports go to standard error, which is captured here to count them.
        DescriptorCapture errors(STDERR_FILENO);
        QVERIFY(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 2"), QStringLiteral("Running")));
        runStep(view, QStringLiteral("Link"), "linked\r\n");
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Success")), 1);

        QStringList lines;
        int damagedLines = 0;
        QVERIFY(BuildRecordFile::readRecords(historyFile, -1, -1, lines, &damagedLines));
        // An undamaged history cut still holds one earlier run. A damaged one, or a history that
        // was never cut (because the brief log was cut instead), has none.
        const int earlierRuns = file == QLatin1String("history") && !damaged ? 1 : 0;
        QCOMPARE(lines.size(), earlierRuns + 1);
        const BuildHistoryRecord run = BuildHistoryRecord::fromLine(lines.constLast());
        QCOMPARE(run.label, QStringLiteral("Build 2"));
        QCOMPARE(run.status, QStringLiteral("Success"));
        // No "Running" anywhere shows that the open record was rewritten in place when the run
        // closed, not left behind with a second record appended.
        QVERIFY(!readAll(historyFile).contains("Running"));
        QCOMPARE(damagedLines, file == QLatin1String("history") && damaged ? 1 : 0);
        // The cut bytes stay as they were, on a line of their own.
        const QByteArray bytes = readAll(cutFile);
        // The cut bytes stay at the start of the file, with only the missing line end completed: a
        // lone "\r" gets "\n", anything else gets "\r\n".
        QVERIFY2(bytes.startsWith(cut.endsWith('\r') ? cut + "\n" : cut + "\r\n"), bytes.constData());

        // The run's range shows its step; the whole brief log its whole records.
        KLogListView reader(nullptr);
        QCOMPARE(reader.readBriefLog(briefFile, run.briefStart, run.briefEnd), 1);
        QCOMPARE(stepNames(reader), QStringList{QStringLiteral("Link")});
        const bool earlierStep = file == QLatin1String("brief log") && !damaged;
        // Read whole, the brief log shows the earlier step only when its cut line was intact.
        QCOMPARE(reader.readBriefLog(briefFile, -1, -1), earlierStep ? 2 : 1);
        QCOMPARE(stepNames(reader).constLast(), QStringLiteral("Link"));
        // Read again, as a view that follows the file does: told once.
        reader.readBriefLog(briefFile, -1, -1);
        const QString told = errors.text();
        const QString damageOfBrief = briefFile + QStringLiteral(" holds damaged lines");
        QCOMPARE(told.count(damageOfBrief), file == QLatin1String("brief log") && damaged ? 1 : 0);
    }

    // Both views write to the same brief log and the same history file, so every record must be
    // found by content, not by an assumed position.
    void concurrentRunsNeverOverwriteEachOther()
    {
        // Two runs of one project into one log folder, interleaved: the second
        // appends while the first is open, then both close.
        KLogListView first(nullptr);
        KLogListView second(nullptr);
        first.setLogFileName(logFile());
        second.setLogFileName(logFile());

        QVERIFY(first.startBuildHistoryItem(QStringLiteral("Nightly"), QStringLiteral("Build 1"), QStringLiteral("Running")));
        runStep(first, QStringLiteral("first A"), "aaa\r\n");
        QVERIFY(second.startBuildHistoryItem(QStringLiteral("Nightly"), QStringLiteral("Build 2"), QStringLiteral("Running")));
        // first B stays open while the second run writes its step, so a later record now follows
        // first B's record.
        KLogListViewItem* openStep = first.addBuildStep(QStringLiteral("first B"), QString(), QStringLiteral("t"), QString());
        runStep(second, QStringLiteral("second A"), "bbb\r\n");
        // The longer result cannot fit in place with a record after it, so closing must blank the
        // open record and append a new one.
        openStep->setText(KLogListViewItem::ResultColumn, QStringLiteral("a long result text that no longer fits"));
        first.endBriefLogItem(openStep);
        QCOMPARE(first.endBuildHistoryItem(QStringLiteral("Success")), 1);
        QCOMPARE(second.endBuildHistoryItem(QStringLiteral("Fail")), 1);

        const QString historyFile = first.getBuildHistoryFile();
        QStringList statuses;
        QStringList labels;
        for (const QString& line : records(historyFile)) {
            const BuildHistoryRecord run = BuildHistoryRecord::fromLine(line);
            statuses << run.status;
            labels << run.label;
        }
        QCOMPARE(statuses.size(), 2);
        QVERIFY(!statuses.contains(QStringLiteral("Running")));
        QCOMPARE(labels.count(QStringLiteral("Build 1")), 1);
        QCOMPARE(labels.count(QStringLiteral("Build 2")), 1);

        QStringList steps;
        for (const QString& line : records(first.getDefaultBriefLogFile())) {
            const BriefLogRecord step = BriefLogRecord::fromLine(line);
            steps << step.stepName;
            // A negative end position would mean a step record that was opened but never closed.
            QVERIFY2(step.endPosition >= 0, qPrintable(step.stepName)); // no step left open
        }
        // Sorted because the order of appended records depends on which rewrite had to move to the
        // end.
        steps.sort();
        QCOMPARE(steps, QStringList({"first A", "first B", "second A"}));
    }

    void recordRemovedMeanwhileIsWrittenAfresh()
    {
        KLogListView view(nullptr);
        view.setLogFileName(logFile());
        QVERIFY(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 3"), QStringLiteral("Running")));
        // Overwriting the history removes the run's open record, so the close cannot find it at
        // its position.
        writeAll(view.getBuildHistoryFile(), "someone else's||record||\r\n");
        // The close still succeeds by appending a fresh record, and the other writer's line is
        // kept.
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Fail")), 1);

        const QStringList runs = records(view.getBuildHistoryFile());
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.at(0), QStringLiteral("someone else's||record||"));
        QCOMPARE(BuildHistoryRecord::fromLine(runs.at(1)).status, QStringLiteral("Fail"));
    }

    // A writer keeps the file open: records others append meanwhile must
    // neither be overwritten nor shift the positions it reports.
    void writerKeepsItsPositionsWhileOthersAppend()
    {
        // The held folder is not created here; the first append at 0 relies on the writer making
        // it.
        const QString path = m_folder + QStringLiteral("/held/file.brief");
        BuildRecordFile::RecordFileWriter writer(path);
        // append returns the byte offset where the record begins.
        const qint64 ours = writer.append(QStringLiteral("OURS-FIRST||"));
        QCOMPARE(ours, 0);
        appendBytes(path, "theirs||\r\n");
        const qint64 next = writer.append(QStringLiteral("OURS-NEXT||"));
        // The writer's reported offset must match where its record really landed, after the bytes
        // appended meanwhile.
        QCOMPARE(next, readAll(path).indexOf("OURS-NEXT||"));

        // 12 bytes become "DONE||" with 6 spaces on the left, in place.
        BuildRecordFile::RewriteResult written = writer.rewrite(ours, "OURS-FIRST||", QStringLiteral("DONE||"));
        QCOMPARE(int(written.outcome), int(BuildRecordFile::RewriteResult::InPlace));
        appendBytes(path, "theirs again||\r\n");
        // A longer record with lines after it: the 11-byte old record is blanked to 11 spaces and
        // the new one appended after "theirs again".
        written = writer.rewrite(next, "OURS-NEXT||", QStringLiteral("NEXT DONE AND LONGER||"));
        QCOMPARE(int(written.outcome), int(BuildRecordFile::RewriteResult::Appended));
        QCOMPARE(readAll(path), QByteArray("      DONE||\r\ntheirs||\r\n           \r\ntheirs again||\r\n"
                                           "NEXT DONE AND LONGER||\r\n"));
        QCOMPARE(written.position, readAll(path).indexOf("NEXT DONE"));
    }

    // The path names another file than the one held open: the writer goes on
    // with the file now there and never rewrites into the old one.
    void writerFollowsTheFileAtItsPath_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("file removed") << "remove" << QByteArray("NEXT||\r\nDONE||\r\n");
        QTest::newRow("folder removed") << "folder" << QByteArray("NEXT||\r\nDONE||\r\n");
        QTest::newRow("file replaced") << "replace" << QByteArray("new file||\r\nNEXT||\r\nDONE||\r\n");
    }

    void writerFollowsTheFileAtItsPath()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, after);
        const QString folder = m_folder + QStringLiteral("/moving");
        const QString path = folder + QStringLiteral("/file.brief");
        BuildRecordFile::RecordFileWriter writer(path);
        const qint64 first = writer.append(QStringLiteral("FIRST||"));
        // A same-text rewrite at the record's own position comes back at that position, in place.
        QCOMPARE(writer.rewrite(first, "FIRST||", QStringLiteral("FIRST||")).position, first); // both handles open

        if (change == "remove") {
            QVERIFY(QFile::remove(path));
        } else if (change == "folder") {
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            QVERIFY(QFile::rename(path, folder + QStringLiteral("/old.brief")));
            writeAll(path, "new file||\r\n");
        }
        // The writer appends to whatever is now at the path, recreating the file, and the folder
        // when it was removed.
        QVERIFY(writer.append(QStringLiteral("NEXT||")) >= 0);
        const BuildRecordFile::RewriteResult written = writer.rewrite(first, "FIRST||", QStringLiteral("DONE||"));
        // The file at the path no longer holds FIRST at that offset, so the rewrite appends
        // instead of writing into the old file.
        QCOMPARE(int(written.outcome), int(BuildRecordFile::RewriteResult::Appended));
        QCOMPARE(readAll(path), after);
        if (change == "replace")
            QCOMPARE(readAll(folder + QStringLiteral("/old.brief")), QByteArray("FIRST||\r\n"));
    }

    // The disk is full and a record needs a new page: the write fails and
    // the file keeps every byte, the old record included. A rewrite of the
    // same size needs no room and still succeeds.
    void recordWritesOnAFullFileSystem_data()
    {
        // The sizes are chosen around a 4096-byte boundary. Appending 14 bytes after 4000 ends at
        // 4014, while after 4090 it reaches 4104. 4000 + 14 + 82 is exactly 4096. A 102-byte
        // record plus its line end after 4000 reaches 4104.
        QTest::addColumn<QByteArray>("before"); // our record is "OLD-RECORD||" at position 4000
        QTest::addColumn<QString>("record");    // empty: append "NEW-RECORD||" instead of a rewrite
        QTest::addColumn<int>("outcome");       // a RewriteResult outcome; for appends InPlace means written
        const QByteArray old = "OLD-RECORD||\r\n";
        const QString longer = QString(100, 'L') + "||";
        QTest::newRow("append within the last page") << padRecord(4000) << QString() << int(BuildRecordFile::RewriteResult::InPlace);
        QTest::newRow("append past the last page") << padRecord(4090) << QString() << int(BuildRecordFile::RewriteResult::Failed);
        QTest::newRow("same size in place")
            << padRecord(4000) + old + padRecord(82) << "NEW||" << int(BuildRecordFile::RewriteResult::InPlace);
        QTest::newRow("longer last record past the page")
            << padRecord(4000) + old << longer << int(BuildRecordFile::RewriteResult::Failed);
        QTest::newRow("longer with a record after it: blanked, the append fails")
            << padRecord(4000) + old + "next||\r\n" << longer << int(BuildRecordFile::RewriteResult::Failed);
    }

    void recordWritesOnAFullFileSystem()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, record);
        QFETCH(int, outcome);
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath("build.log.brief");
        writeAll(path, before);
        // Leaving no free space means any write that needs a new block fails, while bytes inside
        // the file's last block can still be written.
        QVERIFY(disk.leaveFree(0));

        BuildRecordFile::RecordFileWriter writer(path);
        bool written = false;
        if (record.isEmpty()) {
            // A successful append returns the old file size, where the new record starts.
            written = writer.append(QStringLiteral("NEW-RECORD||")) == before.size();
            // A failed append must leave the file exactly as before, with no partial record.
            QCOMPARE(readAll(path), written ? before + "NEW-RECORD||\r\n" : before);
        } else {
            // The record sits at offset 4000, after the padding line.
            const BuildRecordFile::RewriteResult result = writer.rewrite(4000, "OLD-RECORD||", record);
            written = result.outcome != BuildRecordFile::RewriteResult::Failed;
            if (written)
                QCOMPARE(readAll(path).mid(result.position, result.writtenLine.size()), result.writtenLine);
            else
                QCOMPARE(readAll(path), before);
        }
        QCOMPARE(written, outcome != int(BuildRecordFile::RewriteResult::Failed));
        if (!written)
            QVERIFY2(writer.errorString().contains("No space left on device"), qPrintable(writer.errorString()));
        disk.makeRoom();
        // After room is made, the folder holds only the record file: no side file is left behind.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"build.log.brief"});
    }

    // A run's history record cannot be opened or closed on a full disk: the
    // history writers answer 0 and the history file keeps every byte.
    void historyOnAFullFileSystem()
    {
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        KLogListView view(nullptr);
        view.setLogFileName(disk.filePath("build.log"));
        const QString history = BuildRecordFile::historyFileFor(view.logFileName(), QStringLiteral("P"));
        // A history exactly 4096 bytes long leaves no room in its last block for the new run's
        // record.
        writeAll(history, padRecord(4096));
        QVERIFY(disk.leaveFree(0));
        QCOMPARE(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 1"), QStringLiteral("Running")), 0);
        // A failed open leaves the history byte for byte as it was.
        QCOMPARE(readAll(history), padRecord(4096));

        // Opened with room; another run's record then fills the page, so the
        // longer closing record must go to a new one.
        disk.makeRoom();
        writeAll(history, QByteArray());
        // The closing record's brief-log end ("1000") is longer than the open one's ("-1").
        writeAll(view.getDefaultBriefLogFile(), padRecord(1000));
        QCOMPARE(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 2"), QStringLiteral("Running")), 1);
        // Pads the history to exactly 4096 bytes after the open record, standing in for another
        // run's record filling the block.
        appendBytes(history, padRecord(4096 - readAll(history).size()));
        const QByteArray before = readAll(history);
        QCOMPARE(before.size(), 4096);
        QVERIFY(disk.leaveFree(0));
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Success")), 0);
        QCOMPARE(readAll(history), before);
        // The run stays open after a failed close, so a later close can still finish it.
        QVERIFY(view.isBuildHistoryOpen());

        disk.makeRoom();
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Success")), 1);
        QCOMPARE(BuildHistoryRecord::fromLine(records(history).last()).status, QStringLiteral("Success"));
    }

    // Step records on a full disk, with room for part of a record: the
    // brief log keeps every byte; once there is room again the step's
    // record is written.
    void briefLogOnAFullFileSystem()
    {
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        KLogListView view(nullptr);
        view.setLogFileName(disk.filePath("build.log"));
        const QString brief = view.getDefaultBriefLogFile();
        // 4090 bytes leave 6 bytes in the last block: room for part of a record but not a whole
        // one.
        const QByteArray before = padRecord(4090);
        writeAll(brief, before);
        writeAll(view.logFileName(), QByteArray());
        QVERIFY(disk.leaveFree(0));

        KLogListViewItem* row = view.addBuildStep(QStringLiteral("Compile"), QString(), QStringLiteral("t"), QString());
        // The step's opening record is not written, not even partly.
        QCOMPARE(readAll(brief), before);
        row->setText(KLogListViewItem::ResultColumn, QStringLiteral("ok($RETURN==0)"));
        view.endBriefLogItem(row);
        QCOMPARE(readAll(brief), before);

        disk.makeRoom();
        // Closing again once there is room writes the step's record.
        view.endBriefLogItem(row);
        QCOMPARE(readAll(brief).left(before.size()), before);
        QCOMPARE(records(brief).size(), 2);
        QCOMPARE(BriefLogRecord::fromLine(records(brief).last()).result, QStringLiteral("ok($RETURN==0)"));
    }

    // A FIFO, a folder or a device where a record file belongs: every reader
    // and writer gives up at once, with the reason where it says one, and
    // the thing stays as it was.
    void recordFileThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<NotAFile>("kind");
        QTest::addColumn<QByteArray>("answer");
        // Each operation's expected answer; {path} is replaced with the actual path before
        // comparing.
        const QByteArray refused = "cannot open {path}: it is not a regular file";
        const QList<QPair<QString, QByteArray>> operations = {
            {"read records", "false"},
            {"read a range", ""},
            {"append", "-1 " + refused},
            {"rewrite", "failed " + refused},
            {"lock", "not held"},
        };
        for (const auto& [operation, answer] : operations) {
            QTest::addRow("%s: FIFO", qPrintable(operation)) << operation << NotAFile::Fifo << answer;
            QTest::addRow("%s: folder", qPrintable(operation)) << operation << NotAFile::Folder << answer;
            QTest::addRow("%s: /dev/zero", qPrintable(operation)) << operation << NotAFile::EndlessDevice << answer;
        }
    }

    void recordFileThatIsNoRegularFile()
    {
        QFETCH(QString, operation);
        QFETCH(NotAFile, kind);
        QFETCH(QByteArray, answer);
        const QString path = m_folder + QStringLiteral("/P.BuildHistory");
        // Puts a FIFO, a folder or the device at the record file's path.
        QVERIFY(makeNotAFile(kind, path));

        // The lambda's answer comes back in outcome.answer. outcome.ended is checked below, and
        // outcome.failure explains a call that never returned.
        const BoundedOutcome outcome = boundedCall([&]() -> QByteArray {
            using namespace BuildRecordFile;
            if (operation == QLatin1String("read records")) {
                QStringList lines;
                return readRecords(path, -1, -1, lines) ? "true" : "false";
            }
            if (operation == QLatin1String("read a range"))
                return readTextRange(path, 0, 100).toUtf8();
            if (operation == QLatin1String("append")) {
                RecordFileWriter writer(path);
                const qint64 position = writer.append(QStringLiteral("a||"));
                return QByteArray::number(position) + ' ' + writer.errorString().toUtf8();
            }
            if (operation == QLatin1String("rewrite")) {
                RecordFileWriter writer(path);
                const RewriteResult result = writer.rewrite(0, "a||", QStringLiteral("b||"));
                return (result.outcome == RewriteResult::Failed ? "failed " : "written ") + writer.errorString().toUtf8();
            }
            RecordFileLock lock;
            return lock.acquire(path, RecordFileLock::Exclusive) ? "held" : "not held";
        });

        QVERIFY2(outcome.ended, qPrintable(outcome.failure));
        QCOMPARE(outcome.answer, QByteArray(answer).replace("{path}", path.toUtf8()));
        // Whatever was put at the path is still there and still not a regular file, whether a
        // symbolic link or anything else.
        QVERIFY(QFileInfo(path).isSymLink() || !QFileInfo(path).isFile());
    }

    void unwritableHistoryAnswersZero()
    {
        KLogListView view(nullptr);
        const QString blocker = m_folder + QStringLiteral("/blocker");
        // A plain file where the log folder should be makes every history file under it impossible
        // to create.
        writeAll(blocker, "a file where a folder should be");
        view.setLogFileName(blocker + QStringLiteral("/build.log"));
        QCOMPARE(view.startBuildHistoryItem(QStringLiteral("P"), QStringLiteral("Build 1"), QStringLiteral("Running")), 0);
        QVERIFY(!view.isBuildHistoryOpen());
        // With no open run, a close has nothing to rewrite and answers 0.
        QCOMPARE(view.endBuildHistoryItem(QStringLiteral("Fail")), 0);
    }

    void readBriefLogRanges_data()
    {
        // Row numbers index the offsets appendRecord returned for the four records, so ranges are
        // built from real byte positions.
        QTest::addColumn<int>("startLine"); // -1: start -1; else the offset of that line
        QTest::addColumn<int>("endLine");   // -1: end -1; else the offset of that line
        QTest::addColumn<int>("endShift");  // added to the end offset
        QTest::addColumn<QStringList>("expected");
        const QStringList all = {"Ä eins", "B zwei", "C 三", "D four"};
        QTest::newRow("whole file") << -1 << -1 << 0 << all;
        QTest::newRow("from a record to the end") << 2 << -1 << 0 << QStringList({"C 三", "D four"});
        QTest::newRow("one run") << 1 << 3 << 0 << QStringList({"B zwei", "C 三"});
        // The end falls 3 bytes into "C 三"; a record that begins before the end is read whole.
        QTest::newRow("end inside a line reads it whole") << 1 << 2 << 3 << QStringList({"B zwei", "C 三"});
        // A record that begins exactly at the end offset lies outside the range.
        QTest::newRow("line beginning at the end is not read") << 0 << 1 << 0 << QStringList({"Ä eins"});
        QTest::newRow("empty range") << 2 << 2 << 0 << QStringList();
    }

    void readBriefLogRanges()
    {
        QFETCH(int, startLine);
        QFETCH(int, endLine);
        QFETCH(int, endShift);
        QFETCH(QStringList, expected);

        const QString brief = m_folder + QStringLiteral("/build.log.brief");
        QList<qint64> offsets;
        for (const QString& name : QStringList{"Ä eins", "B zwei", "C 三", "D four"}) {
            BriefLogRecord record;
            record.stepName = name;
            offsets << BuildRecordFile::appendRecord(brief, record.toLine());
        }
        // The trailing all-space line stands for a blanked record, and it must not appear as a
        // row.
        appendBytes(brief, "   \r\n"); // a blanked record is skipped

        const qint64 start = startLine < 0 ? -1 : offsets.at(startLine);
        const qint64 end = endLine < 0 ? -1 : offsets.at(endLine) + endShift;
        KLogListView view(nullptr);
        const int shown = view.readBriefLog(brief, start, end);
        QCOMPARE(stepNames(view), expected);
        QCOMPARE(shown, int(expected.size())); // non-zero exactly when rows are shown
    }

    void readBriefLogOnMissingFile()
    {
        KLogListView view(nullptr);
        view.addBuildStep(QStringLiteral("left over"), QString(), QString(), QString());
        // A missing file gives 0 and also clears rows left from earlier.
        QCOMPARE(view.readBriefLog(m_folder + QStringLiteral("/missing.brief"), -1, -1), 0);
        QCOMPARE(view.topLevelItemCount(), 0);
        QCOMPARE(view.currentLogItem(), nullptr);
    }

    void readBriefLogDefaultsToTheRunnersFile()
    {
        KLogListView writer(nullptr);
        writer.setLogFileName(logFile());
        runStep(writer, QStringLiteral("only step"), "x\r\n");

        KLogListView reader(nullptr);
        reader.setLogFileName(logFile());
        // An empty file name makes the reader use the brief log derived from its own log file
        // name.
        QCOMPARE(reader.readBriefLog(QString(), -1, -1), 1);
        QCOMPARE(stepNames(reader), QStringList({"only step"}));

        // The file changed: reading again shows the new record too.
        runStep(writer, QStringLiteral("second step"), "y\r\n");
        // Each read goes back to the file, so it shows the record written since the last read.
        QCOMPARE(reader.readBriefLog(QString(), -1, -1), 2);
    }

    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // Zero and negative durations give an empty text. Zero units are left out, so 3600 gives
        // "1 Hours ". 3725 is 3600 + 2×60 + 5, and 90061 is 86400 + 3600 + 60 + 1.
        QTest::newRow("zero") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-5) << "";
        QTest::newRow("seconds") << qint64(59) << "59 Seconds ";
        QTest::newRow("65") << qint64(65) << "1 Minutes 5 Seconds ";
        QTest::newRow("an hour") << qint64(3600) << "1 Hours ";
        QTest::newRow("3725") << qint64(3725) << "1 Hours 2 Minutes 5 Seconds ";
        QTest::newRow("a day") << qint64(86400) << "1 Day ";
        QTest::newRow("90061") << qint64(90061) << "1 Day 1 Hours 1 Minutes 1 Seconds ";
        // The day unit reads "Day" even for a count above one.
        QTest::newRow("two days") << qint64(2 * 86400 + 7) << "2 Day 7 Seconds ";
    }

    void durationText()
    {
        QFETCH(qint64, seconds);
        QTEST(KLogListView::convertSecondesToDurationString(seconds), "text");
    }

    void durationOfTimeTexts_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("finish");
        QTest::addColumn<QString>("duration");
        // Both the "::" display form and the stored "-"/":" form are read. An empty or unreadable
        // time on either side gives an empty duration. The midnight row spans a date change,
        // giving 2 seconds.
        QTest::newRow("default format") << "2026.12.08 01::39::01" << "2026.12.08 01::40::06" << "1 Minutes 5 Seconds ";
        QTest::newRow("over midnight") << "2026.12.08 23::59::59" << "2026.12.09 00::00::01" << "2 Seconds ";
        QTest::newRow("stored form") << "2026-12-08 01:00:00" << "2026-12-08 02:00:00" << "1 Hours ";
        QTest::newRow("no finish") << "2026.12.08 01::39::01" << "" << "";
        QTest::newRow("no start") << "" << "2026.12.08 01::39::01" << "";
        QTest::newRow("unreadable") << "yesterday" << "2026.12.08 01::39::01" << "";
    }

    void durationOfTimeTexts()
    {
        QFETCH(QString, start);
        QFETCH(QString, finish);
        QTEST(KLogListView::getDuration(start, finish), "duration");
    }
};

TOLVANE_TEST_MAIN(TestBuildRecords)
#include "tst_buildrecords.moc"
