// A runner in a minimized window (a batch run minimizes the editor): its
// widgets still count as visible, yet the views must hold their work until
// the window is restored, and the run must write what a shown run writes.
#include "KLogListView.h"
#include "RunnerHarness.h"

#include "PaintCounter.h"
#include "TestMain.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace Fixtures;
using Tolvane::Testing::PaintCounter;

namespace {

constexpr int Steps = 40;

// A window holding a runner, as a project window does.
struct RunnerWindow
{
    QWidget window;
    Bramble* runner = new Bramble(&window);
    QString folder;
    QString logFile;

    explicit RunnerWindow(const QString& name)
        : folder(Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(name))
        , logFile(folder + QStringLiteral("/build.log"))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(runner);
        // Far fewer rows fit than the run has.
        window.resize(700, 260);
    }

    KLogListView* view() const { return runner->getBriefLogView(); }
    QPlainTextEdit* detail() const { return runner->getLogViewer(); }

    bool run(const XPtr<KMultiFlowDoc>& doc)
    {
        QSignalSpy finished(runner, &Bramble::finished);
        if (!runner->assignTask(doc, logFile, XPtr<KBaseNode>()))
            return false;
        runner->start(false);
        return finished.count() > 0 || finished.wait(60000);
    }
};

// Steps whose names grow, each printing a line.
XPtr<KMultiFlowDoc> growingNames()
{
    XPtr<KMultiFlowDoc> doc = newDocument("Held");
    XPtr<KBaseNode> previous;
    for (int i = 1; i <= Steps; ++i) {
        const std::string name = "Step " + std::to_string(i) + std::string(size_t(i), 'w');
        const XPtr<KBaseNode> node = addShellNode(mainFlow(doc), name, "echo output of step " + std::to_string(i));
        if (previous)
            mainFlow(doc)->linkNode(previous, node, "");
        previous = node;
    }
    return doc;
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What two runs of the same flow in different folders have in common: the
// folder named alike, every digit (times, durations) alike.
QString comparable(QString text, const QString& folder)
{
    text.replace(folder, QStringLiteral("<folder>"));
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return text.replace(digit, QStringLiteral("0"));
}

// The detailed log, each brief-log record and the history record of a
// run, in that comparable form; times and durations are left out of the
// records (a step may cross a second in one run and not in the other).
QStringList runFiles(const RunnerWindow& w)
{
    QStringList files{comparable(QString::fromUtf8(readBytes(w.logFile)), w.folder)};
    QStringList lines;
    BuildRecordFile::readRecords(BuildRecordFile::briefLogFileFor(w.logFile), -1, -1, lines);
    for (const QString& line : lines) {
        const BriefLogRecord r = BriefLogRecord::fromLine(line);
        files << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(r.stepName, r.result, comparable(r.detailLogFile, w.folder))
                     .arg(r.startPosition)
                     .arg(r.endPosition);
    }
    lines.clear();
    BuildRecordFile::readRecords(BuildRecordFile::historyFileFor(w.logFile, QStringLiteral("Held")), -1, -1, lines);
    for (const QString& line : lines) {
        const BuildHistoryRecord r = BuildHistoryRecord::fromLine(line);
        files << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(r.project, r.label, comparable(r.briefLogFile, w.folder), r.status)
                     .arg(r.briefStart)
                     .arg(r.briefEnd);
    }
    return files;
}

} // namespace

class TestMinimizedRunner : public QObject
{
    Q_OBJECT
private slots:
    // From the moment its window is minimized the runner neither widens
    // columns, nor scrolls to new rows, nor adds output to the detail
    // view; restored, it shows the last row, every row fitted, and the
    // followed step's output.
    void viewsWaitUntilRestored_data()
    {
        QTest::addColumn<int>("minimizeAfterStep");
        QTest::newRow("minimized before the run") << 0;
        QTest::newRow("minimized after the first step") << 1;
    }

    void viewsWaitUntilRestored()
    {
        QFETCH(int, minimizeAfterStep);
        RunnerWindow w("held");
        KLogListView* view = w.view();
        if (minimizeAfterStep == 0) {
            w.window.showMinimized();
        } else {
            w.window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        }

        PaintCounter paints{view->viewport(), w.detail()->viewport()};
        int paintsBeforeMinimized = 0;
        int step = 0;
        int heldWidth = -1;
        QList<int> widths, scrolls, scrollRanges;
        QList<bool> detailEmpty;
        connect(w.runner, &Bramble::finishedOneStep, &w.window, [&] {
            if (++step == minimizeAfterStep) {
                paintsBeforeMinimized = paints.count;
                w.window.showMinimized();
            }
            if (step < minimizeAfterStep)
                return;
            if (heldWidth < 0)
                heldWidth = view->columnWidth(KLogListViewItem::StepColumn);
            widths << view->columnWidth(KLogListViewItem::StepColumn);
            scrolls << view->verticalScrollBar()->value();
            // Laying out the rows sets the scroll bar's range.
            scrollRanges << view->verticalScrollBar()->maximum();
            // Each new step empties the view for its own output.
            if (step > minimizeAfterStep)
                detailEmpty << w.detail()->document()->isEmpty();
        });
        QVERIFY(w.window.isMinimized() || minimizeAfterStep > 0);
        QVERIFY(w.run(growingNames()));
        QVERIFY(w.window.isMinimized());
        QVERIFY(w.runner->isVisible()); // as Qt counts it

        const int heldSteps = Steps - qMax(0, minimizeAfterStep - 1);
        QCOMPARE(widths, QList<int>(heldSteps, heldWidth));
        QCOMPARE(scrolls, QList<int>(heldSteps, 0));
        QCOMPARE(scrollRanges, QList<int>(heldSteps, scrollRanges.value(0)));
        QCOMPARE(detailEmpty, QList<bool>(Steps - minimizeAfterStep, true));
        QCoreApplication::processEvents();
        QCOMPARE(paints.count, paintsBeforeMinimized);

        w.window.showNormal();
        QVERIFY(!w.window.isMinimized());
        QTreeWidgetItem* last = view->topLevelItem(Steps - 1);
        QVERIFY(view->viewport()->rect().intersects(view->visualItemRect(last)));
        QVERIFY(view->verticalScrollBar()->value() > 0);
        for (int row = 0; row < Steps; ++row) {
            for (const int column : {KLogListViewItem::StepColumn, KLogListViewItem::StartColumn}) {
                const QModelIndex index = view->model()->index(row, column);
                QVERIFY(view->columnWidth(column) >= view->sizeHintForIndex(index).width());
            }
        }
        const int paintsWhileMinimized = paints.count;
        QTRY_VERIFY(paints.count > paintsWhileMinimized);
        QTRY_VERIFY2(w.detail()->toPlainText().contains(QStringLiteral("output of step %1").arg(Steps)),
                     qPrintable(w.detail()->toPlainText()));
    }

    // What a run writes does not depend on being seen: the detailed log,
    // the brief log and the history of a run in a minimized window are
    // those of the same run in a shown one.
    void minimizedRunWritesWhatAShownRunWrites()
    {
        RunnerWindow shown("run-shown"); // names of one length: the records hold them
        shown.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(shown.run(growingNames()));

        RunnerWindow minimized("minimized");
        minimized.window.showMinimized();
        QVERIFY(minimized.run(growingNames()));

        const QStringList expected = runFiles(shown);
        QCOMPARE(expected.size(), 1 + Steps + 1);
        QVERIFY(expected.last().contains(QStringLiteral("|Success|")));
        QCOMPARE(runFiles(minimized), expected);
        QVERIFY(QFileInfo::exists(minimized.runner->getHTMLReportFile()));
    }
};

TOLVANE_TEST_MAIN(TestMinimizedRunner)
#include "tst_minimizedrunner.moc"
