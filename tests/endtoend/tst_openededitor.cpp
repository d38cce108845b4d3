// The editor that the dashboard's Open starts, used as a person uses it: on
// an X server of the test's own with a window manager, the build is run in it
// with its keys (Ctrl+F5, or F5 for a debug run). When that editor is killed
// with its build's record open, the dashboard closes the record as failed
// within a few ticks and ends what the build left; while it still runs, also
// paused at a breakpoint, its record is never touched.
#include "RunnerFixtures.h"

#include "BuildRecordFile.h"
#include "EditorProcess.h"
#include "ProcessEndWatcher.h"
#include "ProjectList.h"
#include "UIBuildsPieChart.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "WindowFixtures.h"
#include "WindowManager.h"

#include "ModalDialogDriver.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "XKeyboard.h"
#include "XvfbTestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/types.h>

using ListFixtures::namedBuildDocument;
using ListFixtures::readBytes;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;
using Tolvane::Testing::WindowManager;
using Tolvane::Testing::XKeyboard;
using WindowFixtures::openWindow;

namespace {

// openbox on the test's display before Qt meets it: a window that the
// editor opens takes the keyboard, as on a user's desktop.
struct ManagedScreen
{
    WindowManager manager{TOLVANE_OPENBOX, TOLVANE_XPROP};
};

const QString ProjectName = QStringLiteral("Opened");
constexpr int BuildTimeoutMs = 60000;
constexpr int FewTicks = 3;

// The window's next tick, as its timer gives it: a killed editor's last
// threads may still hold its files a moment after it shows as ended.
void tickLater(MainDashboard* window)
{
    QTest::qWait(MainDashboard::TickInterval);
    window->onTimer();
}

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

// The live editors started with this test's application directory, each
// with its arguments (without the program).
QList<QPair<pid_t, QStringList>> editors()
{
    const QString appDir = TestEnvironment::current()->applicationDirectory();
    const QString editor = QFileInfo(appDir + QStringLiteral("/Tolvane")).canonicalFilePath();
    const QByteArray ownEnvironment = "TOLVANE_APP_DIR=" + QFile::encodeName(appDir);
    QList<QPair<pid_t, QStringList>> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toLong(&isNumber));
        const QString process = QStringLiteral("/proc/") + entry;
        if (!isNumber || processGone(pid) || QFileInfo(process + QStringLiteral("/exe")).canonicalFilePath() != editor
            || !readBytes(process + QStringLiteral("/environ")).split('\0').contains(ownEnvironment))
            continue;
        QList<QByteArray> arguments = readBytes(process + QStringLiteral("/cmdline")).split('\0');
        if (!arguments.isEmpty() && arguments.constLast().isEmpty())
            arguments.removeLast();
        QStringList decoded;
        for (int i = 1; i < arguments.size(); ++i)
            decoded << QFile::decodeName(arguments.at(i));
        found.append({pid, decoded});
    }
    return found;
}

} // namespace

class TestOpenedEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void killedEditorsBuildIsClosed_data();
    void killedEditorsBuildIsClosed();

private:
    struct Run
    {
        pid_t editor = 0;
        pid_t command = 0;
        pid_t leftover = 0;
    };
    QString historyFile() const { return BuildRecordFile::historyFileInFolder(m_logDir, ProjectName); }
    QString detailLog() const { return m_logDir + QStringLiteral("/build.log"); }
    QString gateFile() const { return m_gates + QStringLiteral("/open"); }
    QString runsFile() const { return m_gates + QStringLiteral("/runs"); }
    QList<Run> runs() const;
    int recordsWithStatus(const QString& status) const;
    // Presses the key in whatever window has the keyboard until `done`: the
    // editor's window may not be up yet.
    bool pressUntil(const char* key, bool control, const std::function<bool()>& done);

    XKeyboard m_keyboard;
    QString m_folder;
    QString m_gates;
    QString m_buildFile;
    QString m_logDir;
};

void TestOpenedEditor::initTestCase()
{
    QVERIFY(m_keyboard.isAvailable());
    const QString editor = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/Tolvane");
    QVERIFY2(QFileInfo(editor).isExecutable(), qPrintable(editor));
}

void TestOpenedEditor::init()
{
    static int count = 0;
    ++count;
    m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("opened %1").arg(count));
    m_buildFile = m_folder + QStringLiteral("/main build.tvp");
    m_logDir = m_folder + QStringLiteral("/logs");
    m_gates = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("gates-%1").arg(count));
    QVERIFY(QDir().mkpath(m_logDir));
    const QString listPath = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list");
    QFile::remove(listPath);
    ProjectList list(listPath);
    list.addProject(m_buildFile, ProjectName, m_logDir, {}, true);
    QVERIFY(list.saveProjects());
}

void TestOpenedEditor::cleanup()
{
    touch(gateFile());
    for (const auto& editor : editors())
        ::kill(editor.first, SIGKILL);
    for (const Run& run : runs()) {
        for (pid_t pid : {run.command, run.leftover}) {
            if (pid > 0 && !readBytes(QStringLiteral("/proc/%1/environ").arg(pid)).isEmpty())
                ::kill(pid, SIGKILL);
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(editors().isEmpty(), 10000);
}

QList<TestOpenedEditor::Run> TestOpenedEditor::runs() const
{
    QList<Run> found;
    for (const QByteArray& line : readBytes(runsFile()).split('\n')) {
        const QList<QByteArray> pids = line.split(' ');
        if (pids.size() == 3)
            found.append({pid_t(pids.at(0).toLongLong()), pid_t(pids.at(1).toLongLong()), pid_t(pids.at(2).toLongLong())});
    }
    return found;
}

int TestOpenedEditor::recordsWithStatus(const QString& status) const
{
    QStringList lines;
    BuildRecordFile::readRecords(historyFile(), -1, -1, lines);
    int count = 0;
    for (const QString& line : lines)
        count += BuildHistoryRecord::fromLine(line).status == status ? 1 : 0;
    return count;
}

bool TestOpenedEditor::pressUntil(const char* key, bool control, const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!m_keyboard.click(key, control))
            return false;
        if (QTest::qWaitFor(done, 2000))
            return true;
    }
    return false;
}

void TestOpenedEditor::killedEditorsBuildIsClosed_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("run") << false;
    // Beside it, a batch run by hand is killed: its record is closed, the
    // paused one's is not.
    QTest::newRow("debug run paused at a breakpoint") << true;
}

void TestOpenedEditor::killedEditorsBuildIsClosed()
{
    QFETCH(bool, debug);
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    const QString script = QStringLiteral("setsid sleep 300 & echo $PPID $$ $! >> %1; "
                                          "while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
                               .arg(runsFile(), gateFile());
    const XPtr<KBaseNode> node = Fixtures::addShellNode(Fixtures::mainFlow(document), "Note the run", script.toStdString());
    node->setStartNode(true);
    node->setBreakpoint(debug);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));

    ModalDialogDriver driver;
    const std::unique_ptr<MainDashboard> window = openWindow();
    window->onEditProject();
    QTRY_COMPARE_WITH_TIMEOUT(editors().size(), 1, 10000);
    const pid_t opened = editors().constFirst().first;
    QCOMPARE(editors().constFirst().second, QStringList{m_buildFile});

    // The run's record is written as it starts; a debug run then waits at
    // the breakpoint, before the command.
    QVERIFY(pressUntil("F5", !debug, [&] { return recordsWithStatus(QStringLiteral("Running")) == 1; }));
    const QByteArray closedLine = "The editor ended without closing the build";
    if (debug) {
        qint64 batch = 0;
        QVERIFY(ProcessEndWatcher::startDetached(EditorProcess::editorProgram(),
                                                 EditorProcess::buildArguments(m_buildFile), &batch));
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, BuildTimeoutMs);
        const Run killed = runs().constFirst();
        QCOMPARE(killed.editor, pid_t(batch));
        QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 2);
        QCOMPARE(::kill(killed.editor, SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(killed.editor), 10000);
        for (int tick = 0; tick < FewTicks && recordsWithStatus(QStringLiteral("Fail")) == 0; ++tick)
            tickLater(window.get());
        QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), 1);
        QVERIFY(processGone(killed.command));
        QVERIFY(processGone(killed.leftover));
        // The paused run is left alone, tick after tick.
        for (int tick = 0; tick < FewTicks; ++tick) {
            window->onTimer();
            QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);
        }
        QVERIFY(!processGone(opened));
        QCOMPARE(runs().size(), 1);
        QCOMPARE(::kill(opened, SIGKILL), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(runs().size(), 1, BuildTimeoutMs);
        QCOMPARE(runs().constFirst().editor, opened);
        window->onTimer();
        QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 1);
        QCOMPARE(::kill(opened, SIGKILL), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(processGone(opened), 10000);
    const int failedBefore = recordsWithStatus(QStringLiteral("Fail"));
    for (int tick = 0; tick < FewTicks && recordsWithStatus(QStringLiteral("Running")) > 0; ++tick)
        tickLater(window.get());
    QCOMPARE(recordsWithStatus(QStringLiteral("Running")), 0);
    QCOMPARE(recordsWithStatus(QStringLiteral("Fail")), failedBefore + 1);
    for (const Run& run : runs()) {
        QVERIFY(processGone(run.command));
        QVERIFY(processGone(run.leftover));
    }
    QCOMPARE(readBytes(detailLog()).count(closedLine), debug ? 2 : 1);
    window->onTimer();
    QCOMPARE(window->buildsChart()->counts(), (UIPieChart::Counts{0, debug ? 2 : 1, 0, 0}));
    QVERIFY(driver.seenDialogs().isEmpty());
}

TOLVANE_XVFB_TEST_MAIN_WITH(TestOpenedEditor, TOLVANE_XVFB, ManagedScreen)
#include "tst_openededitor.moc"
