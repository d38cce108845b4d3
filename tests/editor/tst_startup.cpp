// The program's start-up around its event loop, in process: the command line
// acting at its moments, a batch run in the window it opened, the result line
// and exit code after the loop, nothing asked or written unattended, and the
// termination signals.
#include "ExampleBuildFile.h"
#include "EditorStartup.h"

#include "CommandLine.h"
#include "DescriptorCapture.h"
#include "EditorMessages.h"
#include "ModalDialogDriver.h"
#include "TerminationSignals.h"
#include "TestEnvironment.h"
#include "TestMain.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"

#include "KVariableManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

#include <sys/wait.h>
#include <unistd.h>

using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// The exact line the finished program writes to standard output after a successful run. Tests
// compare the whole output with it, or the output's end, so the "\r\n" is part of what must match.
const char successLine[] = "build executed successfully.\r\n";
// The matching line for every other outcome. Each test that expects it also expects exit code 255.
const char failLine[] = "build executed fail.\r\n";

// The settings store the program uses now. Each test clears it first, and batchAsksNobody checks
// that a batch start writes no "Migarated" key into it.
QSettings currentStore()
{
    return QSettings(QStringLiteral("Varnholt"), QStringLiteral("Tolvane"));
}

// The store of an older installation. A value in it makes an interactive start want to migrate, so
// init clears it for every test.
QSettings olderStore()
{
    return QSettings(QStringLiteral("Quenmar"), QStringLiteral("Tolvane"));
}

// The counter gives each call a folder of its own: "startup1", then "startup2", and so on.
// batchAsksNobody calls it twice and gets two separate folders.
QString scratchFolder()
{
    static int count = 0;
    return TestEnvironment::current()->makeScratchDirectory(QStringLiteral("startup%1").arg(++count));
}

// Empty both for a missing file and for an unreadable one. That is why an absent build file
// compares equal to the empty content of the "missing file" row.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt's own messages go to standard error, as in the program; the test's
// logger would put them on standard output among the lines under test.
void toStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    // Writes straight to the stderr stream with its own newline. Qt's messages then land in the
    // standard error capture, which `errors` is read from.
    const QByteArray line = message.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// One life of the program in this process, as main() leads it: start-up,
// the application's event loop, finish. Standard output and error are
// captured from the start to finish().
class ProgramRun
{
public:
    // Members are built in declaration order. The two captures and the message handler come before
    // `startup`, so everything readCommandLine and start() print is captured. A program name is
    // put first, as argv[0] would be.
    explicit ProgramRun(const QStringList& arguments)
        : m_output(std::make_unique<DescriptorCapture>(STDOUT_FILENO))
        , m_errors(std::make_unique<DescriptorCapture>(STDERR_FILENO))
        , m_previousHandler(qInstallMessageHandler(toStandardError))
        , startup(readCommandLine(QStringList{QStringLiteral("Tolvane")} + arguments))
    {
        // The whole start-up runs here, before any event loop. Tests may look at mainWindow() and
        // runWindow() as soon as the object exists.
        startup.start();
    }

    ~ProgramRun()
    {
        // A failed check left the captures open: what they hold explains it.
        if (m_output) {
            // The captures are read before the old message handler is put back, so their contents
            // can be printed below as the reason for the failure.
            const QByteArray output = m_output->bytes();
            const QByteArray errors = m_errors->bytes();
            qInstallMessageHandler(m_previousHandler);
            std::fprintf(stderr, "standard output:\n%s\nstandard error:\n%s\n", output.constData(),
                         errors.constData());
        }
    }

    // Runs the application's event loop; true when the program ended it,
    // false when the test had to after `timeoutMs`. `during` runs inside it.
    bool eventLoopEnds(int timeoutMs, const std::function<void()>& during = {})
    {
        // A local timer, so it is gone when the loop returns and cannot end a later loop. Exiting
        // with 1 makes exec() return 1, which reads as false. Example: runWithoutFileStaysOpen
        // expects false after 1500 ms.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        timeout.start(timeoutMs);
        if (during)
            QTimer::singleShot(0, qApp, during);
        return QApplication::exec() == 0;
    }

    void finish()
    {
        // finish() is called before the captures are read, so the result line it writes is part of
        // `output`. The tests expect 0 after a success and 255 otherwise.
        exitCode = startup.finish();
        output = m_output->bytes();
        errors = QString::fromUtf8(m_errors->bytes());
        // Resetting the captures marks the run as finished, so the destructor prints nothing.
        m_output.reset();
        m_errors.reset();
        qInstallMessageHandler(m_previousHandler);
    }

    QList<QByteArray> outputLines() const
    {
        // Splitting on '\n' leaves the '\r' of each "\r\n" in place. The empty piece after the
        // final newline is dropped: "a\r\nb\r\n" gives "a\r" and "b\r".
        QList<QByteArray> lines = output.split('\n');
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    std::unique_ptr<DescriptorCapture> m_output;
    std::unique_ptr<DescriptorCapture> m_errors;
    QtMessageHandler m_previousHandler;

public:
    EditorStartup startup;
    int exitCode = -1;
    QByteArray output;
    QString errors;
};

UIMDIWindow* firstProjectWindow(UIMainWindow* window)
{
    auto* area = window ? window->findChild<QMdiArea*>() : nullptr;
    // Creation order makes this the first window opened, whichever one is active. The result is
    // null when there is no main window, no area, no sub-window, or a widget that is not a
    // UIMDIWindow.
    const QList<QMdiSubWindow*> windows = area ? area->subWindowList(QMdiArea::CreationOrder) : QList<QMdiSubWindow*>();
    return windows.isEmpty() ? nullptr : qobject_cast<UIMDIWindow*>(windows.constFirst()->widget());
}

// Does what a window system does while the main window is minimized or
// another window is active, which the offscreen platform does not: no
// sub-window of an MDI area stays active.
class NoActiveSubWindow : public QObject
{
public:
    // A filter on the whole application sees each MDI area as events reach it, including areas
    // created after this object. It must therefore exist before the program builds its windows.
    NoActiveSubWindow() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent*) override
    {
        auto* area = qobject_cast<QMdiArea*>(watched);
        // The set makes sure each area is connected only once, however many events it gets.
        if (area && !m_areas.contains(area)) {
            m_areas.insert(area);
            connect(area, &QMdiArea::subWindowActivated, this, [area](QMdiSubWindow* window) {
                // A null activation, such as the one setActiveSubWindow(nullptr) may report, is
                // let be, so clearing the active sub-window does not react to itself.
                if (window)
                    area->setActiveSubWindow(nullptr);
            });
        }
        // Events are only watched, never taken, so the program sees all of them.
        return false;
    }

private:
    QSet<QMdiArea*> m_areas;
};

bool processGone(pid_t pid)
{
    // Signal 0 sends nothing and only checks the pid. ESRCH means no such process, while any other
    // failure does not count as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

// QtTest calls init before each slot and cleanup after it. Slots with a _data partner run once per
// row.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resultFollowsTheLastRun_data();
    void resultFollowsTheLastRun();
    void runWithoutItsWindowFails();
    void batchRunsTheExample_data();
    void batchRunsTheExample();
    void batchWithoutARunEndsAtOnce_data();
    void batchWithoutARunEndsAtOnce();
    void batchTellsAFlowWithoutStartNode();
    void batchAsksNobody();
    void runWithoutFileStaysOpen_data();
    void runWithoutFileStaysOpen();
    void runWithoutFileIsRefused_data();
    void runWithoutFileIsRefused();
    void runAfterAFailedLoadStaysOpen();
    void resultOutlivesTheMainWindow();
    void startTellsWhetherARunGoes();
    void terminationStopsABatchRun();
    void terminationBeforeTheRunStopsIt_data();
    void terminationBeforeTheRunStopsIt();
    void terminationClosesTheEditor();
    void terminationSignalsComeThroughThePipe();
    void heldSignalsReachTheHandler();
    void aSignalBeforeAChildsProgramEndsTheChild_data();
    void aSignalBeforeAChildsProgramEndsTheChild();
};

void TestStartup::init()
{
    // Every test starts with no remembered settings and no trace of an older installation.
    // batchAsksNobody depends on this.
    currentStore().clear();
    olderStore().clear();
}

void TestStartup::cleanup()
{
    // Unattended mode is process-wide, so it is switched off here whatever the last test left
    // behind.
    EditorMessages::setUnattended(false);
}

void TestStartup::resultFollowsTheLastRun_data()
{
    // Each entry of "results" is one stop, with the BUILDRESULT that is set just before it. Only
    // the exact text "Success" counts, and only the last stop decides.
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("Success") << QStringList{"Success"} << true;
    QTest::newRow("success, other case") << QStringList{"success"} << false;
    QTest::newRow("SUCCESS") << QStringList{"SUCCESS"} << false;
    QTest::newRow("Fail") << QStringList{"Fail"} << false;
    QTest::newRow("Stoped") << QStringList{"Stoped"} << false;
    // A null string sets nothing before its stop, so that stop reports no result.
    QTest::newRow("no result set") << QStringList{QString()} << false;
    // An empty list means no stop at all, which still counts as a failure.
    QTest::newRow("no run stopped") << QStringList() << false;
    QTest::newRow("a success, then a failure") << QStringList{"Success", "Fail"} << false;
    QTest::newRow("a failure, then a success") << QStringList{"Fail", "Success"} << true;
}

void TestStartup::resultFollowsTheLastRun()
{
    QFETCH(QStringList, results);
    QFETCH(bool, succeeded);

    ProgramRun program({});
    UIMDIWindow* project = firstProjectWindow(program.startup.mainWindow());
    QVERIFY(project && project->variableManager());
    // No real run happens: the variable is set and runStop is emitted by hand, just as a finished
    // run would report it.
    for (const QString& result : std::as_const(results)) {
        // isNull, not isEmpty, is what marks the "no result set" row.
        if (!result.isNull())
            project->variableManager()->setGlobalVariable("BUILDRESULT", result.toStdString());
        emit project->runStop();
    }
    // The result is read from UIMainWindow as a whole, not from a window instance.
    // resultOutlivesTheMainWindow relies on that.
    QCOMPARE(UIMainWindow::buildResult(), succeeded);
    program.finish();
    QCOMPARE(program.output, QByteArray(succeeded ? successLine : failLine));
    QCOMPARE(program.exitCode, succeeded ? 0 : 255);
}

void TestStartup::runWithoutItsWindowFails()
{
    ProgramRun program({});
    UIMDIWindow* project = firstProjectWindow(program.startup.mainWindow());
    QVERIFY(project);
    project->variableManager()->setGlobalVariable("BUILDRESULT", "Success");
    // This first stop alone would be a success. The failure in the output comes from the second
    // stop below.
    emit project->runStop();
    // A stop that no project window reports.
    QVERIFY(QMetaObject::invokeMethod(program.startup.mainWindow(), "onRunStop"));
    program.finish();
    QCOMPARE(program.output, QByteArray("can not find current opening build.\r\n") + failLine);
    QCOMPARE(program.exitCode, 255);
}

void TestStartup::batchRunsTheExample_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("inactive");

    // "%1" stands for the example's copy.
    QTest::newRow("shown") << QStringList{"-r", "-q", "%1"} << false;
    QTest::newRow("minimized, as the dashboard starts it") << QStringList{"-r", "-q", "-m", "%1"} << true;
    // The offscreen platform activates sub-windows of a minimized window.
    QTest::newRow("minimized, its sub-window active") << QStringList{"-r", "-q", "-m", "%1"} << false;
    // The options are matched without regard to case.
    QTest::newRow("capitals") << QStringList{"-R", "-Q", "-M", "%1"} << true;
    // The missing file is named first and the copy last. The run window must hold the copy.
    QTest::newRow("the last file wins") << QStringList{"-r", "-q", "-m", "missing.tvp", "%1"} << true;
    QTest::newRow("shown, another window active") << QStringList{"-r", "-q", "%1"} << true;
}

void TestStartup::batchRunsTheExample()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, inactive);
    // Each call makes a fresh copy of the example build file, or returns an empty string when it
    // cannot.
    const QString file = exampleCopy();
    QVERIFY(!file.isEmpty());
    arguments.replaceInStrings(QStringLiteral("%1"), file);

    // Made before the program so that it sees the MDI area the start-up creates.
    std::unique_ptr<NoActiveSubWindow> windowSystem(inactive ? new NoActiveSubWindow : nullptr);
    // The driver exists before the start-up, so any dialog shown during it would be recorded.
    ModalDialogDriver driver;
    ProgramRun program(arguments);
    QVERIFY(program.eventLoopEnds(60000));
    QVERIFY(program.startup.runWindow());
    QCOMPARE(program.startup.runWindow()->currentFileName(), file);
    // "-m" holds to the end of the run: nobody saw the chart, so it made
    // no items.
    if (arguments.contains(QStringLiteral("-m"), Qt::CaseInsensitive)) {
        QVERIFY(program.startup.mainWindow()->isMinimized());
        const auto* flows = program.startup.runWindow()->findChild<UIMultiFlowchartView*>();
        QVERIFY(flows && flows->currentView());
        // The chart is never shown while minimized, so it has no node items even after the whole
        // run.
        QVERIFY(flows->currentView()->nodeItems().isEmpty());
    }
    program.finish();

    const QList<QByteArray> lines = program.outputLines();
    QCOMPARE(lines.size(), 6); // five steps and the result
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).startsWith("Build Step: ") && lines.at(i).endsWith('\r'), lines.at(i).constData());
    QVERIFY(program.output.endsWith(successLine));
    QCOMPARE(program.exitCode, 0);
    QVERIFY2(driver.seenDialogs().isEmpty(), qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
}

void TestStartup::batchWithoutARunEndsAtOnce_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    // "%1" in the reason is filled with the file's path. The two rows differ only in whether the
    // file opens at all or fails to parse.
    QTest::newRow("missing file") << false << QByteArray() << "Open File Error: File %1 can not be opened properly.";
    // The XML is cut off inside an open element.
    QTest::newRow("malformed file") << true << QByteArray("<?xml version=\"1.0\"?>\n<BuildFile version=\"2.0\">\n <flow")
                                    << "Open Build File Error: File %1 can not be Opened properly";
}

void TestStartup::batchWithoutARunEndsAtOnce()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);

    const QString folder = scratchFolder();
    const QString file = folder + QStringLiteral("/build.tvp");
    // For the "missing file" row nothing is written, so the path does not exist.
    if (exists) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(content) == content.size());
    }

    ProgramRun program({"-r", "-q", "-m", file});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(program.eventLoopEnds(30000));
    // The loop has 30 s, but a run that never starts must end in under 5 s; otherwise the program
    // waited for something.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // A load that failed leaves no run window.
    QVERIFY(!program.startup.runWindow());
    program.finish();

    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
    QVERIFY2(program.errors.contains(reason.arg(file)), qPrintable(program.errors));
    // Nothing ran, nothing was written.
    QCOMPARE(QFileInfo::exists(file), exists);
    QCOMPARE(contents(file), content);
    // The folder holds only what the test wrote: no logs and no other file.
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             exists ? QStringList{QStringLiteral("build.tvp")} : QStringList());
}

// A main flow whose two first nodes no link leads to, none marked as the
// start: the batch run ends "Fail" and its output says why.
void TestStartup::batchTellsAFlowWithoutStartNode()
{
    QString file = exampleCopy();
    QVERIFY(!file.isEmpty());
    QString text = QString::fromUtf8(contents(file));
    const QString startMark = QStringLiteral("<property name=\"startNode\" value=\"TRUE\"/>");
    const QString firstLink = QStringLiteral("<link id=\"1\" from=\"1\" to=\"2\" condition=\"$RETURN==0\"/>");
    QVERIFY(text.contains(startMark) && text.contains(firstLink));
    // The start mark of "Main" comes first.
    text.replace(text.indexOf(startMark), startMark.size(), QStringLiteral("<property name=\"startNode\" value=\"FALSE\"/>"));
    // remove() drops every exact occurrence of this link text.
    text.remove(firstLink);
    QFile out(file);
    // Truncate, because the edited text is shorter than the file it overwrites.
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(text.toUtf8()) > 0);
    out.close();

    ModalDialogDriver driver;
    ProgramRun program({"-r", "-q", "-m", file});
    QVERIFY(program.eventLoopEnds(60000));
    QVERIFY(program.startup.runWindow());
    QCOMPARE(program.startup.runWindow()->variableManager()->getGlobalVariable("BUILDRESULT"), std::string("Fail"));
    program.finish();

    const QList<QByteArray> lines = program.outputLines();
    // One step line that names the flow, then the result line.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).startsWith("Build Step: Flow \"Main\"||No start node, not run||"), lines.at(0).constData());
    // The kept '\r' plus an added '\n' rebuilds the whole failLine.
    QCOMPARE(lines.at(1) + '\n', QByteArray(failLine));
    QVERIFY2(program.errors.contains(QStringLiteral("No start node, not run -->Flow \"Main\"")), qPrintable(program.errors));
    const QString log = QString::fromUtf8(contents(QFileInfo(file).path() + QStringLiteral("/logs/Hello.log")));
    // Exactly one entry: the missing start node is logged once, not once per attempt.
    QCOMPARE(log.count(QStringLiteral("Flow \"Main\" has no start node, it did not run")), 1);
    QVERIFY(driver.seenDialogs().isEmpty());
}

void TestStartup::batchAsksNobody()
{
    // An older installation: an interactive start would run the migration.
    olderStore().setValue(QStringLiteral("LastUsedDir"), scratchFolder());
    // A second folder of its own, and the file in it is never created.
    const QString file = scratchFolder() + QStringLiteral("/missing.tvp");

    ModalDialogDriver driver;
    ProgramRun program({"-r", "-q", "-m", file});
    QVERIFY(program.eventLoopEnds(30000));
    program.finish();

    QVERIFY2(driver.seenDialogs().isEmpty(), qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
    // No migration ran, which would have meant asking the user.
    QVERIFY(!currentStore().contains(QStringLiteral("Migarated")));
    QVERIFY2(program.errors.contains(QStringLiteral("Open File Error: File %1 can not be opened properly.").arg(file)),
             qPrintable(program.errors));
    QCOMPARE(program.output, QByteArray(failLine));
}

void TestStartup::runWithoutFileStaysOpen_data()
{
    QTest::addColumn<QStringList>("arguments");

    // "-q" without "-r" opens the file but never runs it.
    QTest::newRow("-q alone, with a file") << QStringList{"-q", "%1"};
}

void TestStartup::runWithoutFileStaysOpen()
{
    QFETCH(QStringList, arguments);
    const QString file = exampleCopy();
    QVERIFY(!file.isEmpty());
    arguments.replaceInStrings(QStringLiteral("%1"), file);

    ProgramRun program(arguments);
    // False: after 1.5 s the loop was still running and the timeout ended it.
    QVERIFY(!program.eventLoopEnds(1500));
    QPointer<UIMainWindow> window = program.startup.mainWindow();
    QVERIFY(window && window->isVisible());
    QVERIFY(!program.startup.runWindow());
    // Nothing ran: no log folder beside the file.
    QVERIFY(!QFileInfo::exists(QFileInfo(file).path() + QStringLiteral("/logs")));

    // Closing the window ends the loop normally. No run stopped, so the result is still a failure.
    QVERIFY(program.eventLoopEnds(30000, [window] { window->close(); }));
    program.finish();
    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
}

// "-r" without a build file would leave an editor waiting for a person:
// refused before anything is built.
void TestStartup::runWithoutFileIsRefused_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("-r") << QStringList{"-r"};
    QTest::newRow("-r -q") << QStringList{"-r", "-q"};
    QTest::newRow("-r -q -m") << QStringList{"-r", "-q", "-m"};
    // "--" after the options still names no file.
    QTest::newRow("-r -q -m --") << QStringList{"-r", "-q", "-m", "--"};
}

void TestStartup::runWithoutFileIsRefused()
{
    QFETCH(QStringList, arguments);

    ModalDialogDriver driver;
    ProgramRun program(arguments);
    // The refusal happens inside start(): no main window is built.
    QVERIFY(!program.startup.mainWindow());
    // Nothing is left for an event loop to do, so finish() follows directly.
    QVERIFY(!program.startup.needsEventLoop());
    program.finish();
    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
    QVERIFY2(program.errors.contains(QStringLiteral("-r needs a build file")), qPrintable(program.errors));
    QVERIFY2(driver.seenDialogs().isEmpty(), qPrintable(driver.seenDialogs().join(QLatin1Char('\n'))));
}

void TestStartup::runAfterAFailedLoadStaysOpen()
{
    const QString folder = scratchFolder();
    const QString file = folder + QStringLiteral("/missing.tvp");

    ModalDialogDriver driver;
    // The answer is queued before the program starts, because the open error dialog appears inside
    // start().
    driver.clickButton(QStringLiteral("OK"));
    ProgramRun program({"-r", file});
    // Zero pending means the "OK" was used during start-up, so exactly one dialog came there.
    QCOMPARE(driver.pendingHandlers(), 0);
    QVERIFY(!program.startup.runWindow());
    // Without "-q" the editor stays open after the failed load and the loop has to be timed out.
    QVERIFY(!program.eventLoopEnds(1500));

    QPointer<UIMainWindow> window = program.startup.mainWindow();
    QVERIFY(program.eventLoopEnds(30000, [window] { window->close(); }));
    program.finish();
    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(driver.seenDialogs().size(), 1);
    QVERIFY2(driver.seenDialogs().constFirst().contains(QStringLiteral("Open File Error")),
             qPrintable(driver.seenDialogs().constFirst()));
    // Nothing ran and nothing was written: no build file, no logs.
    QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

void TestStartup::resultOutlivesTheMainWindow()
{
    const QString file = exampleCopy();
    QVERIFY(!file.isEmpty());

    ModalDialogDriver driver;
    ProgramRun program({"-r", file});
    QPointer<UIMDIWindow> project = program.startup.runWindow();
    QVERIFY(project);
    QPointer<UIMainWindow> window = program.startup.mainWindow();
    // The user closes the editor once the run stopped.
    QObject::connect(project, &UIMDIWindow::runStop, window, &QWidget::close, Qt::QueuedConnection);
    QVERIFY(program.eventLoopEnds(60000));
    // Deferred deletions pending after the loop are carried out now, so the QPointer shows whether
    // the window was deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    program.finish();
    // The window is gone, yet the success line still comes: the result outlives it.
    QVERIFY(program.output.endsWith(successLine));
    QCOMPARE(program.exitCode, 0);
    QVERIFY2(driver.unexpectedDialogs().isEmpty(), qPrintable(driver.unexpectedDialogs().join(QLatin1Char('\n'))));
}

void TestStartup::startTellsWhetherARunGoes()
{
    // The step prints and then keeps running for 30 s. exec keeps the same process, so the run
    // stays busy.
    const QString file = exampleCopy(QStringLiteral("echo started; exec sleep 30"));
    QVERIFY(!file.isEmpty());
    // A project window standing alone, with no main window or start-up.
    UIMDIWindow project;
    QVERIFY(project.load(file));
    QSignalSpy stops(&project, &UIMDIWindow::runStop);

    QVERIFY(project.start(false));
    QVERIFY(project.isRunning());
    {
        ModalDialogDriver driver;
        // A start while a run goes asks first; "&No" refuses it.
        driver.clickButton(QStringLiteral("&No"));
        // Refused: no run started, none will report its stop.
        QVERIFY(!project.start(false));
        QCOMPARE(driver.pendingHandlers(), 0);
    }
    QVERIFY(project.isRunning());
    QCOMPARE(stops.count(), 0);

    ModalDialogDriver driver;
    // stop() asks how to stop the running step, and "&Kill" is chosen.
    driver.clickButton(QStringLiteral("&Kill"));
    project.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!project.isRunning(), 20000);
    // Exactly one stop, from the first run only; the refused start added none.
    QCOMPARE(stops.count(), 1);
}

void TestStartup::terminationStopsABatchRun()
{
    const QString folder = scratchFolder();
    const QString pidFile = folder + QStringLiteral("/command.pid");
    // The shell writes its own pid, and exec makes the sleep keep that pid. The '>' is written as
    // &gt; because the command is put into the build file's XML.
    const QString file = exampleCopy(QStringLiteral("echo $$ &gt; '%1'; exec sleep 30").arg(pidFile));
    QVERIFY(!file.isEmpty());

    ProgramRun program({"-r", "-q", "-m", file});
    pid_t command = 0;
    const bool ended = program.eventLoopEnds(60000, [&] {
        // If no pid appears within 20 s, `command` stays 0 and the check after the loop fails.
        if (!QTest::qWaitFor([&] { return !contents(pidFile).trimmed().isEmpty(); }, 20000))
            return;
        command = pid_t(contents(pidFile).trimmed().toInt());
        // The second changes nothing.
        std::raise(SIGTERM);
        std::raise(SIGTERM);
    });
    QVERIFY(command > 0);
    QVERIFY(ended);
    QVERIFY(program.startup.runWindow());
    QCOMPARE(QString::fromStdString(program.startup.runWindow()->variableManager()->getGlobalVariable("BUILDRESULT")),
             QStringLiteral("Stoped"));
    // Stopping the run also ended the command's process.
    QVERIFY(processGone(command));
    // The detailed log names the signal as what stopped the step.
    const QString log = QString::fromUtf8(contents(QFileInfo(file).path() + QStringLiteral("/logs/Hello.log")));
    QVERIFY2(log.contains(QStringLiteral("error info:Crashed\r\nThe step was stopped by a termination signal\r\n")),
             qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("Process crashed")));
    // The chart, made once the window is shown, shows the stopped step as
    // the brief log does.
    program.startup.mainWindow()->showNormal();
    const auto* flows = program.startup.runWindow()->findChild<UIMultiFlowchartView*>();
    QVERIFY(flows && flows->currentView());
    QTRY_VERIFY_WITH_TIMEOUT(!flows->currentView()->nodeItems().isEmpty(), 10000);
    QStringList results;
    for (const UINodeWidget* item : flows->currentView()->nodeItems()) {
        QVERIFY2(!item->isRunning(), qPrintable(item->shownName()));
        if (!item->resultText().isEmpty())
            results << item->shownName() + QLatin1Char(' ') + item->resultText();
    }
    // Only the step that was running shows a result, and it reads "Stoped".
    QCOMPARE(results, QStringList{QStringLiteral("Write hello.ini Stoped")});
    // No node is still marked as working after the stop.
    QVERIFY(!flows->currentView()->workingNode());
    program.finish();

    const QList<QByteArray> lines = program.outputLines();
    QCOMPARE(lines.size(), 2);
    // The single step line carries "||Stoped||" between its fields.
    QVERIFY2(lines.at(0).startsWith("Build Step: ") && lines.at(0).contains("||Stoped||"), lines.at(0).constData());
    QCOMPARE(lines.at(1) + '\n', QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
}

// Raises a signal when the main window is first shown: during the start-up,
// before the command line's run starts.
class SignalAtFirstShow : public QObject
{
public:
    // The signal number is raised at most once, on the first Show event of any UIMainWindow.
    explicit SignalAtFirstShow(int number)
        : m_number(number)
    {
        qApp->installEventFilter(this);
    }
    // Removing the filter spares later shows. The test drops this object as soon as start()
    // returns.
    ~SignalAtFirstShow() override { qApp->removeEventFilter(this); }

    bool raised() const { return m_raised; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_raised && event->type() == QEvent::Show && qobject_cast<UIMainWindow*>(watched)) {
            m_raised = true;
            // Raised synchronously inside the Show event, so the signal arrives during start(),
            // before the run begins.
            std::raise(m_number);
        }
        return false;
    }

private:
    int m_number;
    bool m_raised = false;
};

void TestStartup::terminationBeforeTheRunStopsIt_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");

    // With -m the start-up lets events through before the run starts, and
    // the signal is taken in then.
    QTest::newRow("SIGTERM, -m") << int(SIGTERM) << "SIGTERM" << QStringList{"-r", "-q", "-m"};
    QTest::newRow("SIGINT, -m") << int(SIGINT) << "SIGINT" << QStringList{"-r", "-q", "-m"};
    QTest::newRow("SIGHUP, -m") << int(SIGHUP) << "SIGHUP" << QStringList{"-r", "-q", "-m"};
    // The "shown" rows leave out "-m", so the window is shown at once and never minimized.
    QTest::newRow("SIGTERM, shown") << int(SIGTERM) << "SIGTERM" << QStringList{"-r", "-q"};
    QTest::newRow("SIGHUP, shown") << int(SIGHUP) << "SIGHUP" << QStringList{"-r", "-q"};
}

// A stop signal that comes before the run starts stops it as it starts: no
// step runs, the run's records say "Stoped", and the program fails.
void TestStartup::terminationBeforeTheRunStopsIt()
{
    QFETCH(int, number);
    QFETCH(QString, name);
    QFETCH(QStringList, options);

    const QString folder = scratchFolder();
    const QString marker = folder + QStringLiteral("/ran");
    // The step would create the marker; its absence afterwards proves no step ran.
    const QString file = exampleCopy(QStringLiteral("echo ran &gt; '%1'").arg(marker));
    QVERIFY(!file.isEmpty());

    // Made before the program so that it sees the first Show inside the constructor's start().
    auto signal = std::make_unique<SignalAtFirstShow>(number);
    ProgramRun program(options + QStringList{file});
    // True here proves the signal came during start-up, not in the loop.
    QVERIFY(signal->raised());
    signal.reset();
    QVERIFY(program.startup.runWindow());
    QVERIFY(program.eventLoopEnds(30000));
    QCOMPARE(QString::fromStdString(program.startup.runWindow()->variableManager()->getGlobalVariable("BUILDRESULT")),
             QStringLiteral("Stoped"));
    program.finish();

    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
    // The message names the signal, e.g. "SIGHUP received: the build is stopped."
    QVERIFY2(program.errors.contains(name + QStringLiteral(" received: the build is stopped.")),
             qPrintable(program.errors));
    QVERIFY(!QFileInfo::exists(marker));
    const QString history = QFileInfo(file).path() + QStringLiteral("/logs/Hello.BuildHistory");
    // The build history records the stopped run, even though no step ran.
    QVERIFY2(contents(history).contains("||Stoped||"), contents(history).constData());
}

void TestStartup::terminationClosesTheEditor()
{
    ProgramRun program({});
    QPointer<UIMainWindow> window = program.startup.mainWindow();
    // With no file, SIGTERM only closes the editor. The loop then ends normally and the result is
    // a failure.
    QVERIFY(program.eventLoopEnds(30000, [] { std::raise(SIGTERM); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
    program.finish();
    QCOMPARE(program.output, QByteArray(failLine));
    QCOMPARE(program.exitCode, 255);
}

void TestStartup::terminationSignalsComeThroughThePipe()
{
    struct sigaction before = {};
    // A null new action only reads the current SIGINT handler, to compare after destruction.
    QCOMPARE(::sigaction(SIGINT, nullptr, &before), 0);
    {
        TerminationSignals handling;
        QVERIFY(handling.isActive());
        // Only one listens at a time.
        TerminationSignals second;
        // The second instance installs nothing while the first is active.
        QVERIFY(!second.isActive());

        QSignalSpy received(&handling, &TerminationSignals::received);
        std::raise(SIGINT);
        std::raise(SIGTERM);
        std::raise(SIGHUP);
        // Delivery goes through the event loop, hence QTRY. The order of the three signals is
        // kept.
        QTRY_COMPARE(received.count(), 3);
        QCOMPARE(received.at(0).at(0).toInt(), SIGINT);
        QCOMPARE(received.at(1).at(0).toInt(), SIGTERM);
        QCOMPARE(received.at(2).at(0).toInt(), SIGHUP);
    }
    // The handlers it replaced are back.
    struct sigaction after = {};
    QCOMPARE(::sigaction(SIGINT, nullptr, &after), 0);
    // The handler in place before is restored once the active instance is destroyed.
    QVERIFY(after.sa_handler == before.sa_handler);
    TerminationSignals again;
    // With the first one gone, a new instance can become active again.
    QVERIFY(again.isActive());
}

// A signal that comes while the program starts, before anything handles it,
// is kept for the handler instead of ending the process.
void TestStartup::heldSignalsReachTheHandler()
{
    // Catching starts here, before any TerminationSignals exists, so the two raises below are held
    // instead of ending the process.
    QVERIFY(TerminationSignals::catchFromStart());
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    TerminationSignals handling;
    QVERIFY(handling.isActive());
    QSignalSpy received(&handling, &TerminationSignals::received);
    QTRY_COMPARE(received.count(), 2);
    QList<int> numbers{received.at(0).at(0).toInt(), received.at(1).at(0).toInt()};
    // The held signals may arrive in either order, so they are sorted before comparing.
    std::sort(numbers.begin(), numbers.end());
    QCOMPARE(numbers, (QList<int>{SIGHUP, SIGTERM}));
}

void TestStartup::aSignalBeforeAChildsProgramEndsTheChild_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// A process the program starts has the handler until it runs its program
// (a stop of a command's group may reach it there): the signal must end it
// as it would end the program, and never be told to this one.
void TestStartup::aSignalBeforeAChildsProgramEndsTheChild()
{
    QFETCH(int, signalNumber);
    TerminationSignals handling;
    QVERIFY(handling.isActive());
    // The spy must stay at zero: the child's signal must never be counted as this process's.
    QSignalSpy received(&handling, &TerminationSignals::received);

    const pid_t child = ::fork();
    // fork returns -1 on failure.
    QVERIFY(child >= 0);
    if (child == 0) {
        // Only async-signal-safe calls in the child of a threaded process.
        ::raise(signalNumber);
        ::_exit(0);
    }
    int status = 0;
    // A signal may interrupt waitpid, so it is retried on EINTR until the child's status is in.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // WIFSIGNALED is false only if the child got past the raise to _exit(0). The raw status is
    // shown then.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("the child went on and ended with %1").arg(status)));
    QCOMPARE(WTERMSIG(status), signalNumber);
    // Whatever is pending is taken in now, so a signal the child passed on would show in the spy.
    handling.takePending();
    QCOMPARE(received.count(), 0);
}

TOLVANE_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
