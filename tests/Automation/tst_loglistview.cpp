/*
 * Tests for the build-step list view, which shows one row per build step and, in a plain-text
 * detail view, what that step printed. Most tests build a Runner that puts the list and the detail
 * view into tabs under one owner. It writes each piece of output to the detailed log file on disk
 * and hands the same text to the list. The tests then check what the rows and the detail view
 * show. Rows hold byte positions into the detailed log, and the detail view reads those ranges
 * back from the file or follows output as it comes, within the DetailLogTail limits. Other tests
 * cover column fitting, held screen updates, durations under other date formats, failure colours,
 * HTML escaping, find and stored brief logs.
 */
#include "KLogListView.h"

#include "BuildRecordFile.h"
#include "DetailLogTail.h"
#include "UIGlobalSetting.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QtTest>

using namespace Tolvane::Testing;

namespace {

// Adds bytes at the end of a file, so anything already there stays and later positions count from
// the old size. A failing QVERIFY here returns from this helper only; the calling test goes on,
// but the failure is still recorded.
void appendBytes(const QString& path, const QByteArray& bytes)
{
    // Makes the parent folders first, so paths in folders not yet made (the moved folder below)
    // can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

// A stand-in for the runner: a visible owner with a detail view and tabs.
struct Runner
{
    // Declared before the pointers on purpose: members are built in declaration order, and their
    // initialisers pass &owner as the parent, so tabs and the view are destroyed with it.
    QWidget owner;
    QTabWidget* tabs = new QTabWidget(&owner);
    KLogListView* view = new KLogListView(&owner, nullptr);
    // Made without a parent; addTab in the constructor gives it the tab widget, and so the owner,
    // as its parent.
    QPlainTextEdit* detail = new QPlainTextEdit;

    explicit Runner(const QString& logFile)
    {
        auto* layout = new QVBoxLayout(&owner);
        layout->addWidget(tabs);
        tabs->addTab(view, QStringLiteral("Brief Log"));
        tabs->addTab(detail, QStringLiteral("Log Detail"));
        view->setDetailView(detail);
        view->setTabWidget(tabs);
        // Set before any step starts, since a new row takes its start position from this file.
        view->setLogFileName(logFile);
    }

    KLogListViewItem* startStep(const QString& name)
    {
        // Uses the text overload with a fixed start text, so every step here looks alike apart
        // from its name.
        return view->addBuildStep(name, QString(), QStringLiteral("2026.12.08 01::39::01"), QString());
    }

    // Output as the runner writes it: into the detailed log, then to the view.
    void output(const QString& text)
    {
        // The file gets the bytes before the view hears of them, so whatever the view later reads
        // back from the file already holds this text. \r\n is written as is; the detail view shows
        // it as \n.
        appendBytes(view->logFileName(), text.toUtf8());
        view->appendLog(text);
    }

    // What the detail view shows of a row once the user selects it.
    QString shownOutput(KLogListViewItem* row)
    {
        // Selecting the row alone does not fill the detail view (see
        // runIsFollowedUntilTheUserSelectsAnotherRow); the explicit display call reads the row's
        // range back.
        view->setCurrentItem(row);
        view->displayWholeDetailLog();
        return detail->toPlainText();
    }
};

// Rewrites bytes in place: ReadWrite keeps the rest of the file, and the tests write exactly as
// many bytes as they replace, so no position after them moves.
void overwriteBytes(const QString& path, qint64 position, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(position));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The detail view's lines, the first one (the note on what is left out,
// when there is one) apart.
QStringList viewLines(const QPlainTextEdit* detail)
{
    // toPlainText joins blocks with \n, so text that ends in a line end gives an empty last
    // element, which a later join puts back.
    return detail->toPlainText().split(QLatin1Char('\n'));
}

// The byte count in the view's note, or -1 when it has none.
qint64 leftOutBytes(const QPlainTextEdit* detail, const QString& logFile)
{
    // Only a first line that starts with '[' and names the log file counts as the note; anything
    // else gives -1.
    const QString first = viewLines(detail).value(0);
    if (!first.startsWith(QLatin1Char('[')) || !first.contains(logFile))
        return -1;
    // Takes the digits between '[' and the first space: for a line starting "[1234 " that is
    // mid(1, 5 - 1), "1234". Text that is not a number gives 0, which the caller's check for more
    // than 0 rejects.
    return first.mid(1, first.indexOf(QLatin1Char(' ')) - 1).toLongLong();
}

} // namespace

// Qt Test case for the build-step list view; each slot is one test, and the _data slots give table
// rows for the slot of the same name.
class TestLogListView : public QObject
{
    Q_OBJECT
private:
    // Scratch folder for the current test, set again by init before each test function and data
    // row.
    QString m_folder;
    // Detailed log path every Runner and record here uses; its brief log is this path plus
    // ".brief".
    QString logFile() const { return m_folder + QStringLiteral("/build.log"); }

    // `line` shown broken into lines of the view's length, then the next line.
    static void verifyBrokenLine(const QPlainTextEdit* detail, const QString& line)
    {
        // The count of broken lines is the line's length divided by LineLength, rounded up: 3 *
        // LineLength + 7 characters give 4 lines, the last of 7 characters.
        const int length = DetailLogTail::LineLength;
        const int broken = int((line.size() + length - 1) / length);
        // Waits, since the view may update only as the event loop runs. The two extra blocks are
        // "error: next line" and the empty block after its line end.
        QTRY_COMPARE(detail->blockCount(), broken + 2);
        QTextBlock block = detail->document()->firstBlock();
        QString joined;
        for (int i = 0; i < broken; ++i, block = block.next()) {
            // QTextBlock::length counts the block separator too, hence the - 1. Every broken line
            // but the last is exactly LineLength long.
            QCOMPARE(block.length() - 1, i < broken - 1 ? length : int(line.size()) - (broken - 1) * length);
            joined += block.text();
        }
        // Joined back, the parts must give the line unchanged: breaking adds line ends and drops
        // nothing.
        QCOMPARE(joined, line);
        QCOMPARE(block.text(), QStringLiteral("error: next line"));
    }

private slots:
    void init()
    {
        m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("view"));
    }

    void headerAndLiveRow()
    {
        Runner runner(logFile());
        QCOMPARE(runner.view->columnCount(), 5);
        QStringList header;
        for (int column = 0; column < 5; ++column)
            header << runner.view->headerItem()->text(column);
        QCOMPARE(header, QStringList({"Build Step", "Build Result", "Start Time", "Finish Time", "Duration"}));
        QVERIFY(!runner.view->rootIsDecorated());

        // 13 bytes ("earlier run" plus \r\n) already in the log, so the new row's output starts at
        // byte 13.
        appendBytes(logFile(), "earlier run\r\n");
        const QDateTime start(QDate(2026, 12, 8), QTime(1, 39, 1));
        KLogListViewItem* row = runner.view->addBuildStep(QStringLiteral("  Compile ✓ "), start,
                                                          QStringLiteral("2026.12.08 01::39::01"));
        // The step name is shown trimmed.
        QCOMPARE(row->text(KLogListViewItem::StepColumn), QStringLiteral("Compile ✓"));
        QCOMPARE(row->text(KLogListViewItem::StartColumn), QStringLiteral("2026.12.08 01::39::01"));
        QVERIFY(row->text(KLogListViewItem::DurationColumn).isEmpty());
        // 65 seconds make "1 Minutes 5 Seconds ", trailing space included. finish alone leaves the
        // end position at -1; only endBriefLogItem closes the range.
        row->finish(QStringLiteral("ok($RETURN==0)"), start.addSecs(65), QStringLiteral("2026.12.08 01::40::06"));
        QCOMPARE(row->text(KLogListViewItem::DurationColumn), QStringLiteral("1 Minutes 5 Seconds "));
        QCOMPARE(row->startPosition(), qint64(13));
        QCOMPARE(row->endPosition(), qint64(-1));
        QCOMPARE(row->logFileName(), logFile());
        QCOMPARE(runner.view->currentLogItem(), row);
        // The step column was widened to fit the new row's content.
        QVERIFY(runner.view->columnWidth(0) >= runner.view->sizeHintForIndex(runner.view->indexFromItem(row, 0)).width());
    }

    void runIsFollowedUntilTheUserSelectsAnotherRow()
    {
        Runner runner(logFile());
        runner.owner.show();

        KLogListViewItem* first = runner.startStep(QStringLiteral("first"));
        // A new row takes the selection while the user has not picked another one, and the detail
        // view follows its output.
        QVERIFY(first->isSelected()); // the only row is selected
        runner.output(QStringLiteral("one\r\n"));
        KLogListViewItem* second = runner.startStep(QStringLiteral("second"));
        QVERIFY(second->isSelected());
        QVERIFY(runner.detail->toPlainText().isEmpty()); // cleared for the new step
        runner.output(QStringLiteral("two\r\n"));
        // The \r\n written to the file shows as a single \n.
        QCOMPARE(runner.detail->toPlainText(), QStringLiteral("two\n"));

        // The user picks another row: the view stops following, but output still goes to the
        // running step in the file.
        runner.view->setCurrentItem(first);
        runner.output(QStringLiteral("more of two\r\n"));
        runner.view->endBriefLogItem(second);
        // With the user on another row, the new step neither takes the selection nor clears the
        // detail view.
        KLogListViewItem* third = runner.startStep(QStringLiteral("third"));
        QVERIFY(first->isSelected());
        QVERIFY(!third->isSelected());
        runner.output(QStringLiteral("three\r\n"));
        // Still the text shown before the user's choice: neither later output nor the selection
        // change touched it.
        QCOMPARE(runner.detail->toPlainText(), QStringLiteral("two\n"));
        // The second step's range ran until it was ended, so it includes output written while the
        // user looked at the first row.
        QCOMPARE(runner.shownOutput(second), QStringLiteral("two\nmore of two\n"));
        QCOMPARE(runner.shownOutput(third), QStringLiteral("three\n"));
    }

    // A shown list following a run of quick steps paints them together: its
    // updates (and the detail view's) are held a moment, then given back,
    // but never turned on where someone else turned them off.
    void followingHoldsScreenUpdatesAMoment_data()
    {
        QTest::addColumn<bool>("detailHeldByOwner");
        QTest::newRow("detail view free") << false;
        QTest::newRow("detail view held by its owner") << true;
    }

    void followingHoldsScreenUpdatesAMoment()
    {
        QFETCH(bool, detailHeldByOwner);
        Runner runner(logFile());
        runner.owner.show();
        // Waits until the window is exposed, so the list counts as shown and follows the run.
        QVERIFY(QTest::qWaitForWindowExposed(&runner.owner));
        // The detail view's updates are turned off from outside, as its owner might.
        if (detailHeldByOwner)
            runner.detail->setUpdatesEnabled(false);

        runner.startStep(QStringLiteral("first"));
        runner.startStep(QStringLiteral("second"));
        // Right after the quick steps both widgets hold their updates.
        QVERIFY(!runner.view->updatesEnabled());
        QVERIFY(!runner.detail->updatesEnabled());
        // Updates come back later, as the event loop runs, so the test waits for them.
        QTRY_VERIFY(runner.view->updatesEnabled());
        // The detail view gets its updates back only when they were on before the hold.
        QCOMPARE(runner.detail->updatesEnabled(), !detailHeldByOwner);
        QVERIFY(runner.view->topLevelItem(1)->isSelected());
    }

    void hiddenRunnerShowsNothingNew()
    {
        Runner runner(logFile()); // not shown
        KLogListViewItem* row = runner.startStep(QStringLiteral("step"));
        runner.output(QStringLiteral("text"));
        // While hidden, output is not put into the detail view.
        QVERIFY(runner.detail->toPlainText().isEmpty());
        runner.owner.show();
        // Shown later, the row reads its output from the file: "text" without a line end, as
        // written.
        QCOMPARE(runner.shownOutput(row), QStringLiteral("text"));
    }

    // A row keeps no output of its own: it shows its range of the detailed
    // log as the file holds it when shown (here changed behind the view's
    // back to tell the two apart).
    void rowShowsItsOutputFromTheDetailedLog_data()
    {
        QTest::addColumn<bool>("running");
        QTest::newRow("finished step") << false;
        QTest::newRow("running step, more output after it is shown") << true;
    }

    void rowShowsItsOutputFromTheDetailedLog()
    {
        QFETCH(bool, running);
        Runner runner(logFile());
        runner.owner.show();
        // Written before the step starts, so it lies before the row's start position and never
        // shows.
        runner.output(QStringLiteral("before the run\r\n"));
        KLogListViewItem* first = runner.startStep(QStringLiteral("first"));
        runner.output(QStringLiteral("one\r\n"));
        if (!running)
            runner.view->endBriefLogItem(first);
        KLogListViewItem* row = first;
        // The running case ends the first step and shows the second one while it still runs.
        if (running) {
            runner.view->endBriefLogItem(first);
            row = runner.startStep(QStringLiteral("second"));
            runner.output(QStringLiteral("two\r\n"));
            // The selection moves off the running step, so "more" goes only to the file.
            runner.view->setCurrentItem(first); // the user looks elsewhere a while
            runner.output(QStringLiteral("more\r\n"));
        }
        // Replaces the row's first three bytes ("one" or "two") in the file; the view keeps no
        // copy, so the shown text must say "ONE".
        overwriteBytes(logFile(), row->startPosition(), "ONE");

        QCOMPARE(runner.shownOutput(row), running ? QStringLiteral("ONE\nmore\n") : QStringLiteral("ONE\n"));
        if (running) {
            // Showing the running row makes the view follow it again, so this new output is
            // appended live.
            runner.output(QStringLiteral("last\r\n"));
            QTRY_COMPARE(runner.detail->toPlainText(), QStringLiteral("ONE\nmore\nlast\n"));
        }
    }

    // Deferred rows are fitted when the view is shown or the deferral ends,
    // also after rows went meanwhile.
    void deferredRowsAreFittedLater_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("deferral ends") << "end";
        QTest::newRow("view shown") << "show";
        QTest::newRow("rows removed meanwhile") << "removed";
    }

    void deferredRowsAreFittedLater()
    {
        QFETCH(QString, how);
        Runner runner(logFile()); // not shown
        // Fitted at once, before deferral starts.
        runner.startStep(QStringLiteral("fitted at once"));
        runner.view->setDeferredFitting(true);
        runner.startStep(QStringLiteral("a name wider than the others, and wider still"));
        // Deleting the first row moves the deferred rows to lower indices; fitting must still find
        // them.
        if (how == "removed")
            delete runner.view->topLevelItem(0); // the deferred rows move up
        runner.startStep(QStringLiteral("b"));
        if (how == "show")
            runner.owner.show();
        else
            runner.view->setDeferredFitting(false);

        // Every row's step and start columns must be at least as wide as their content.
        for (int row = 0; row < runner.view->topLevelItemCount(); ++row) {
            for (const int column : {KLogListViewItem::StepColumn, KLogListViewItem::StartColumn}) {
                const QModelIndex index = runner.view->model()->index(row, column);
                QVERIFY(runner.view->columnWidth(column) >= runner.view->sizeHintForIndex(index).width());
            }
        }
    }

    // The result (with the return value) and the finish time are filled in
    // as a step ends: the columns widen then, deferred or not.
    void completedRowWidensItsColumns_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden, fitting deferred") << false;
    }

    void completedRowWidensItsColumns()
    {
        QFETCH(bool, shown);
        Runner runner(logFile());
        if (shown)
            runner.owner.show();
        // Fitting is deferred only while the view is hidden.
        runner.view->setDeferredFitting(!shown);
        // The second result is much longer, so its column must widen when the step ends.
        for (const QString& result : {QStringLiteral("ok($RETURN==0)"),
                                      QStringLiteral("a condition with a long name($RETURN==0)")}) {
            KLogListViewItem* row = runner.startStep(QStringLiteral("step"));
            // Result and finish texts are set directly; endBriefLogItem is then what makes the
            // columns fit.
            row->setText(KLogListViewItem::ResultColumn, result);
            row->setText(KLogListViewItem::FinishColumn, QStringLiteral("2026.12.08 01::40::06"));
            runner.view->endBriefLogItem(row);
        }
        // The check below runs after deferred fitting has been done.
        runner.view->setDeferredFitting(false);

        for (int row = 0; row < runner.view->topLevelItemCount(); ++row) {
            for (const int column : {KLogListViewItem::ResultColumn, KLogListViewItem::FinishColumn}) {
                const QModelIndex index = runner.view->model()->index(row, column);
                QVERIFY(runner.view->columnWidth(column) >= runner.view->sizeHintForIndex(index).width());
            }
        }
    }

    // A date format may leave out the century or the year: read back, the
    // texts would give 19xx. The duration counts from the times themselves.
    void durationCountsFromTheTimesNotTheirTexts_data()
    {
        QTest::addColumn<QString>("dateFormat");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("duration");
        // 23:59:59 plus 2 seconds gives 00:00:01 in 2100; the texts "99.12.31" and "00.01.01"
        // alone could not give 2 seconds.
        QTest::newRow("two-digit year across a century")
            << "yy.MM.dd" << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)) << 2 << "2 Seconds ";
        // 23:59:30 plus 60 seconds falls on 1 January of the next year. A zero seconds part is
        // left out, hence "1 Minutes ".
        QTest::newRow("no year across New Year")
            << "MM.dd" << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 30)) << 60 << "1 Minutes ";
        QTest::newRow("default format") << "yyyy.MM.dd" << QDateTime(QDate(2026, 12, 8), QTime(1, 39, 1)) << 65
                                        << "1 Minutes 5 Seconds ";
    }

    void durationCountsFromTheTimesNotTheirTexts()
    {
        QFETCH(QString, dateFormat);
        QFETCH(QDateTime, start);
        QFETCH(int, seconds);
        QFETCH(QString, duration);
        UIGlobalSetting& settings = UIGlobalSetting::instance();
        // The date format is a global setting; its old value, or "yyyy.MM.dd" when unset, is kept
        // for restoring.
        const QString previousFormat = settings.get(QStringLiteral("DateFormat"), "yyyy.MM.dd");
        // The guard restores the format even when a QCOMPARE below returns early, so later tests
        // see the old format.
        const auto restore = qScopeGuard([&] { settings.set(QStringLiteral("DateFormat"), previousFormat); });
        settings.set(QStringLiteral("DateFormat"), dateFormat);

        KLogListView view(nullptr);
        view.setLogFileName(logFile());
        const QDateTime finish = start.addSecs(seconds);
        // The start text comes from the same global setting, so it follows the format set above.
        KLogListViewItem* row = view.addBuildStep(QStringLiteral("step"), start, settings.getDateTimeString(start));
        row->finish(QStringLiteral("ok($RETURN==0)"), finish, settings.getDateTimeString(finish));
        view.endBriefLogItem(row);

        // The row shows the times in the chosen date format plus " hh::mm::ss".
        QCOMPARE(row->text(KLogListViewItem::StartColumn), start.toString(dateFormat + " hh::mm::ss"));
        QCOMPARE(row->text(KLogListViewItem::FinishColumn), finish.toString(dateFormat + " hh::mm::ss"));
        QCOMPARE(row->text(KLogListViewItem::DurationColumn), duration);
        QFile brief(view.getDefaultBriefLogFile());
        QVERIFY(brief.open(QIODevice::ReadOnly));
        // The duration written to the brief log equals the one shown; trimmed drops the line end.
        QCOMPARE(BriefLogRecord::fromLine(QString::fromUtf8(brief.readAll().trimmed())).duration, duration);
    }

    void rowsGoneLeaveNoDanglingCurrentRow()
    {
        Runner runner(logFile());
        runner.startStep(QStringLiteral("step"));
        QVERIFY(runner.view->currentLogItem());
        // clear deletes the rows, and the view must forget its current row with them.
        runner.view->clear(); // the runner's clear() empties the view this way
        QCOMPARE(runner.view->currentLogItem(), nullptr);
        // After clear, output has no current row to go to.
        runner.view->appendLog(QStringLiteral("late output")); // must not touch a deleted row

        KLogListViewItem* row = runner.startStep(QStringLiteral("again"));
        // Deleting a single row has the same effect when that row is the current one.
        delete row;
        QCOMPARE(runner.view->currentLogItem(), nullptr);
        // Ending a null row must be accepted.
        runner.view->endBriefLogItem(runner.view->currentLogItem());
    }

    void failureColour_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("red");
        // Marked from these cases: results containing fail or error in any case turn red; success
        // and an empty result do not.
        QTest::newRow("success") << "Success($RETURN==0)" << false;
        QTest::newRow("capital FAILED") << "FAILED($RETURN==1)" << true;
        QTest::newRow("Failure") << "Failure" << true;
        QTest::newRow("error in a word") << "compileErrors($RETURN==2)" << true;
        QTest::newRow("empty") << "" << false;
    }

    void failureColour()
    {
        QFETCH(QString, result);
        QFETCH(bool, red);
        KLogListView view(nullptr);
        KLogListViewItem* row = view.addBuildStep(QStringLiteral("s"), QString(), QString(), QString());
        row->setText(KLogListViewItem::ResultColumn, result);
        row->refreshBackcolor();
        // Every one of the five columns gets the same colour.
        for (int column = 0; column < 5; ++column)
            QCOMPARE(row->background(column).color() == QColor(255, 85, 0), red);

        // The HTML report marks each of the five cells red when the row is red; the count of cells
        // does not change.
        const QString html = row->toHTMLTable();
        QCOMPARE(html.count(QStringLiteral("style='background:red'")), red ? 5 : 0);
        QCOMPARE(html.count(QStringLiteral("<td ")), 5);

        // Once marked, a row keeps its colour.
        row->setText(KLogListViewItem::ResultColumn, QStringLiteral("Success"));
        row->refreshBackcolor();
        QCOMPARE(row->background(0).color() == QColor(255, 85, 0), red);
    }

    void reportTableIsEscaped()
    {
        KLogListView view(nullptr);
        // This overload takes step, result, start and finish texts in that order; the result here
        // holds markup that must be escaped.
        KLogListViewItem* row = view.addBuildStep(QStringLiteral(" <script>alert(1)</script> & \"x\" "),
                                                  QStringLiteral("ok<b>"), QStringLiteral("t1"), QStringLiteral("t2"));
        Q_UNUSED(row);
        view.addBuildStep(QStringLiteral("second"), QString(), QString(), QString());
        const QString table = view.toHTMLTable();
        QVERIFY(!table.contains(QStringLiteral("<script>")));
        // <, >, & and " in the name are written as entities, so the report shows them as text.
        QVERIFY(table.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;")));
        QVERIFY(table.contains(QStringLiteral(">ok&lt;b&gt;</td>")));
        QCOMPARE(table.count(QStringLiteral("<tr>")), 2);
        // The first cell is written with a fixed width of 184.
        QVERIFY(table.startsWith(QStringLiteral("<tr><td width=184  >")));

        KLogListView empty(nullptr);
        // A view with no rows gives an empty string, not an empty table.
        QCOMPARE(empty.toHTMLTable(), QString());
    }

    void find_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QList<bool>>("directions"); // true: forward
        QTest::addColumn<QStringList>("selected");   // "" when nothing is found
        QTest::newRow("forward three times stays on the last")
            << "compile" << false << QList<bool>{true, true, true} << QStringList{"Compile A", "compile B", "compile B"};
        QTest::newRow("back again stops at the first")
            << "compile" << false << QList<bool>{true, true, false, false}
            << QStringList{"Compile A", "compile B", "Compile A", "Compile A"};
        QTest::newRow("case sensitive") << "compile" << true << QList<bool>{true, true} << QStringList{"compile B", "compile B"};
        // Only the step name column is searched; "ok" is only in the result column, so nothing is
        // found.
        QTest::newRow("only in the result column") << "ok" << false << QList<bool>{true} << QStringList{""};
        // Case-insensitive matching covers non-ASCII letters too.
        QTest::newRow("non-ASCII") << "ÜBER" << false << QList<bool>{true} << QStringList{"über setzen"};
    }

    void find()
    {
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        QFETCH(QList<bool>, directions);
        QFETCH(QStringList, selected);

        KLogListView view(nullptr);
        // An empty view finds nothing.
        QVERIFY(!view.find(text, true, caseSensitive, false)); // no rows
        for (const QString& name : QStringList{"Compile A", "Link", "compile B", "über setzen"})
            view.addBuildStep(name, QStringLiteral("ok($RETURN==0)"), QString(), QString());

        for (int i = 0; i < directions.size(); ++i) {
            const bool found = view.find(text, directions.at(i), caseSensitive, false);
            QCOMPARE(found, !selected.at(i).isEmpty());
            // A current row counts only while it is selected.
            const QString current = view.currentItem() && view.currentItem()->isSelected()
                ? view.currentItem()->text(0) : QString();
            QCOMPARE(current, selected.at(i));
        }
    }

    void storedStepShowsItsOutput_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<QString>("shown");
        const QByteArray before = "Vorher: «alt»\r\n";
        // Positions are UTF-8 byte offsets, not characters: « and » take two bytes each, so the
        // step starts at byte 17, not 15.
        const qint64 stepStart = before.size();
        const qint64 stepEnd = stepStart + QByteArray("Schritt: 构建 ok\r\n").size();
        QTest::newRow("closed step") << stepStart << stepEnd << "Schritt: 构建 ok\n";
        // A start of -1 reads from the beginning of the file.
        QTest::newRow("no start reads from the beginning") << qint64(-1) << stepStart << "Vorher: «alt»\n";
        // A range never closed (end -1) shows nothing.
        QTest::newRow("never closed") << stepStart << qint64(-1) << "";
        // An end past the file's size stops at the end of the file, so the line after the step
        // shows too.
        QTest::newRow("end beyond the file") << stepStart << qint64(100000) << "Schritt: 构建 ok\nNachher\n";
    }

    void storedStepShowsItsOutput()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(QString, shown);

        appendBytes(logFile(), "Vorher: «alt»\r\nSchritt: 构建 ok\r\nNachher\r\n");
        BriefLogRecord record;
        record.stepName = QStringLiteral("Schritt");
        record.detailLogFile = logFile();
        record.startPosition = start;
        record.endPosition = end;
        // The record goes into the brief log beside the detailed log; the test requires a
        // non-negative result.
        QVERIFY(BuildRecordFile::appendRecord(logFile() + QStringLiteral(".brief"), record.toLine()) >= 0);

        Runner runner(logFile());
        runner.owner.show();
        // With an empty path the view reads the brief log written above and returns one row.
        QCOMPARE(runner.view->readBriefLog(QString(), -1, -1), 1);
        runner.view->setCurrentItem(runner.view->topLevelItem(0));
        QVERIFY(runner.view->displayWholeDetailLog());
        QCOMPARE(runner.detail->toPlainText(), shown);
    }

    // However much a step prints, the detail view holds a bounded tail of
    // it: long lines broken, the oldest lines dropped, and a first line
    // telling how many bytes are left out, whether the output is shown from
    // the detailed log or followed as it comes.
    void detailViewKeepsABoundedTail_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("how");
        for (const char* how : {"shown from the log", "followed in one piece", "followed in many pieces"}) {
            QTest::addRow("short lines, %s", how) << "lines" << how;
            QTest::addRow("one long line, %s", how) << "long line" << how;
            QTest::addRow("non-ASCII lines, %s", how) << "non-ASCII" << how;
        }
    }

    void detailViewKeepsABoundedTail()
    {
        QFETCH(QString, shape);
        QFETCH(QString, how);
        QString output;
        if (shape == "lines") {
            // 50 lines more than the view keeps, so the oldest lines must be dropped.
            for (int line = 0; line < DetailLogTail::MaxLines + 50; ++line)
                output += QStringLiteral("line %1\r\n").arg(line);
        } else if (shape == "long line") {
            // A single line with no line end, longer than the view's character limit.
            for (int i = 0; output.size() < DetailLogTail::MaxChars + 3 * DetailLogTail::LineLength + 7; ++i)
                output += QChar(u'a' + i % 26);
        } else {
            for (int line = 0; line < DetailLogTail::MaxLines + 50; ++line)
                output += QStringLiteral("Übersetze «%1» 构建 \U0001F600\r\n").arg(line);
        }
        const QByteArray bytes = output.toUtf8();
        // 1000 pieces feed about a thousandth of the output at a time; one piece feeds it all at
        // once.
        const int pieces = how == "followed in many pieces" ? 1000 : 1;

        Runner runner(logFile());
        runner.owner.show();
        KLogListViewItem* row = runner.startStep(QStringLiteral("chatty"));
        if (how == "shown from the log") {
            // Written to the file only, not through appendLog, so the text comes from reading the
            // file back.
            appendBytes(logFile(), bytes);
            runner.view->endBriefLogItem(row);
            runner.shownOutput(row);
        } else {
            // Pieces as a decoder makes them: never half a character.
            for (qsizetype at = 0; at < output.size();) {
                // Each piece is the output's length divided by pieces, plus 1, or what is left
                // when less.
                qsizetype length = qMin(output.size() / pieces + 1, output.size() - at);
                // A piece ending on a high surrogate takes its low surrogate too, so no piece ends
                // halfway through a character.
                if (output.at(at + length - 1).isHighSurrogate())
                    ++length;
                runner.output(output.mid(at, length));
                at += length;
            }
        }

        // Shown: the output from the first byte not left out, line ends as
        // the view shows them, long lines broken.
        const auto withoutLineEnds = [](QString text) {
            return text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        };
        // Waits until the end of the output is shown. Line ends are removed on both sides, since
        // the view adds breaks of its own and drops \r.
        QTRY_VERIFY(withoutLineEnds(runner.detail->toPlainText()).endsWith(withoutLineEnds(output.right(100))));
        const qint64 leftOut = leftOutBytes(runner.detail, logFile());
        // The output is over every limit, so a note giving a byte count above 0 must be there; the
        // first 80 characters of that line are printed if not.
        QVERIFY2(leftOut > 0, qPrintable(viewLines(runner.detail).value(0).left(80)));
        QStringList lines = viewLines(runner.detail);
        lines.removeFirst();
        QVERIFY(lines.size() <= DetailLogTail::MaxLines);
        qsizetype chars = 0;
        for (const QString& line : lines) {
            QVERIFY(line.size() <= DetailLogTail::LineLength);
            chars += line.size();
        }
        QVERIFY(chars <= DetailLogTail::MaxChars);
        // The left-out count is taken as bytes from the start of the step's output, which is also
        // the start of the file here, so what follows it must be shown.
        const QString rest = QString::fromUtf8(bytes.mid(leftOut));
        QString expected;
        int column = 0;
        for (const QChar c : rest) {
            if (c == u'\r')
                continue;
            // A break goes in when a line has reached LineLength and more follows on it, never
            // just before a line end or between the two halves of a surrogate pair.
            if (c != u'\n' && column == DetailLogTail::LineLength && !c.isLowSurrogate()) {
                expected += QLatin1Char('\n');
                column = 0;
            }
            expected += c;
            column = c == u'\n' ? 0 : column + 1;
        }
        // For the long line the kept text may start partway through a broken line, so the breaks
        // can fall elsewhere; only the characters are compared there.
        if (shape != "long line") // a broken line's first part may be left out
            QCOMPARE(lines.join(QLatin1Char('\n')), expected);
        else
            QCOMPARE(lines.join(QString()), QString(expected).remove(QLatin1Char('\n')));
    }

    void longLinesAreBrokenForTheView_data()
    {
        QTest::addColumn<QList<int>>("pieces"); // lengths of the output's pieces
        // 3 * LineLength + 7 characters give four lines, the last of 7.
        QTest::newRow("one piece") << QList<int>{3 * DetailLogTail::LineLength + 7};
        QTest::newRow("pieces across the breaks")
            << QList<int>{DetailLogTail::LineLength - 1, 2, DetailLogTail::LineLength, 1, DetailLogTail::LineLength + 3};
    }

    void longLinesAreBrokenForTheView()
    {
        QFETCH(QList<int>, pieces);
        Runner runner(logFile());
        runner.owner.show();
        KLogListViewItem* row = runner.startStep(QStringLiteral("long"));
        QString line;
        for (const int length : pieces) {
            const QString piece(length, QLatin1Char('x'));
            line += piece;
            runner.output(piece);
        }
        runner.output(QStringLiteral("\r\nerror: next line\r\n"));
        verifyBrokenLine(runner.detail, line);
        // A failed comparison inside the helper returns from it only; this stops the test before
        // checking the same thing again.
        if (QTest::currentTestFailed())
            return;
        // The same line, read back from the file after the step ends, must be broken the same way.
        runner.view->endBriefLogItem(row);
        runner.shownOutput(row);
        verifyBrokenLine(runner.detail, line);
    }

    void movedLogsAreFoundBesideTheBriefLog()
    {
        const QString oldPlace = m_folder + QStringLiteral("/old/build.log");
        BriefLogRecord record;
        record.stepName = QStringLiteral("Step");
        // This path does not exist; the detailed log is found beside the brief log it is read
        // from.
        record.detailLogFile = oldPlace; // no longer there
        record.startPosition = 0;
        // The range ends after 6 bytes, so only "moved!" shows and "rest" does not.
        record.endPosition = 6;
        const QString movedFolder = m_folder + QStringLiteral("/moved");
        appendBytes(movedFolder + QStringLiteral("/build.log"), "moved!rest");
        QVERIFY(BuildRecordFile::appendRecord(movedFolder + QStringLiteral("/build.log.brief"), record.toLine()) >= 0);

        Runner runner(logFile());
        runner.owner.show();
        QCOMPARE(runner.view->readBriefLog(movedFolder + QStringLiteral("/build.log.brief"), -1, -1), 1);
        auto* row = static_cast<KLogListViewItem*>(runner.view->topLevelItem(0));
        QCOMPARE(row->detailLogPath(), movedFolder + QStringLiteral("/build.log"));
        QCOMPARE(runner.shownOutput(row), QStringLiteral("moved!"));
    }

    void doubleClickShowsTheDetailTab()
    {
        Runner runner(logFile());
        runner.owner.show();
        KLogListViewItem* row = runner.startStep(QStringLiteral("step"));
        runner.output(QStringLiteral("out\r\n"));
        runner.view->endBriefLogItem(row);
        // Emptied so that the check below shows the double-click filled the view again.
        runner.detail->clear();
        QCOMPARE(runner.tabs->currentIndex(), 0);

        // Emitting the signal directly stands for the user's double-click.
        emit runner.view->itemDoubleClicked(row, 0);
        // Double-clicking switches to the detail tab and fills it with the row's output.
        QCOMPARE(runner.tabs->currentIndex(), 1);
        QCOMPARE(runner.detail->toPlainText(), QStringLiteral("out\n"));
    }

    void withoutDetailViewShowsNothing()
    {
        KLogListView view(nullptr);
        view.addBuildStep(QStringLiteral("s"), QString(), QString(), QString());
        // Without a detail view there is nowhere to show the output, and the call returns false.
        QVERIFY(!view.displayWholeDetailLog());
    }
};

TOLVANE_TEST_MAIN(TestLogListView)
#include "tst_loglistview.moc"
