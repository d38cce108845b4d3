// The dashboard's stop question ("Stop Process", and the box that follows a
// stop that did not end the build) answered after the build it asked about
// has changed under it: the build ended, or it ended and a trigger started
// another in its place. On an X server of the test's own with a window
// manager, the real editor's batch runs, and the window's ticks given while
// a box is open as its timer gives them. An answer reaches only the build it
// asked about: an ended one keeps the record its editor wrote and Run then
// starts a build; a new one runs on, and Run asks about it.
#include "RunnerFixtures.h"

#include "BuildRecordFile.h"
#include "ProjectList.h"
#include "TriggerItemFile.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"
#include "WindowFixtures.h"
#include "WindowManager.h"

#include "ModalDialogDriver.h"
#include "ProcessProbe.h"
#include "TestEnvironment.h"
#include "XvfbTestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QtTest>

#include <csignal>
#include <memory>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

using ListFixtures::fileTrigger;
using ListFixtures::namedBuildDocument;
using ListFixtures::readBytes;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;
using Tolvane::Testing::WindowManager;
using WindowFixtures::openWindow;

namespace {

// The boxes come up on a managed screen, as on a user's desktop.
struct ManagedScreen
{
    WindowManager manager{TOLVANE_OPENBOX, TOLVANE_XPROP};
};

const QString ProjectName = QStringLiteral("Questioned");
constexpr int BuildTimeoutMs = 60000;

bool touch(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
}

pid_t parentOf(pid_t pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return pid_t(stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toLongLong());
}

// Tells when a process has ended as the dashboard sees an end, through a
// pidfd of its own: the whole process, not only its main thread, which
// shows as a zombie while the other threads still end.
class EndWatch
{
public:
    explicit EndWatch(pid_t pid)
        : m_pidfd(int(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~EndWatch()
    {
        if (m_pidfd >= 0)
            ::close(m_pidfd);
    }
    EndWatch(const EndWatch&) = delete;
    EndWatch& operator=(const EndWatch&) = delete;

    bool isOpen() const { return m_pidfd >= 0; }
    bool ended() const
    {
        pollfd watched = {m_pidfd, POLLIN, 0};
        return ::poll(&watched, 1, 0) == 1;
    }

private:
    int m_pidfd;
};

QString buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    texts.sort();
    return texts.join(QLatin1Char(','));
}

} // namespace

class TestDashboardQuestion : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void answerAfterTheBuildChanged_data();
    void answerAfterTheBuildChanged();

private:
    QString historyFile() const { return BuildRecordFile::historyFileInFolder(m_logDir, ProjectName); }
    QString gateFile() const { return m_gates + QStringLiteral("/open"); }
    QString commandFile() const { return m_gates + QStringLiteral("/command.pid"); }
    QString goFile() const { return m_gates + QStringLiteral("/go"); }
    QList<BuildHistoryRecord> records() const;
    // The pid of the build's command once it runs (its editor is its parent).
    pid_t waitForCommand() const;

    QString m_gates;
    QString m_buildFile;
    QString m_logDir;
};

void TestDashboardQuestion::initTestCase()
{
    const QString editor = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/Tolvane");
    QVERIFY2(QFileInfo(editor).isExecutable(), qPrintable(editor));
}

void TestDashboardQuestion::init()
{
    static int count = 0;
    ++count;
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("question %1").arg(count));
    m_buildFile = folder + QStringLiteral("/main build.tvp");
    m_logDir = folder + QStringLiteral("/logs");
    m_gates = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("gates-%1").arg(count));
    QVERIFY(QDir().mkpath(m_logDir));
    const XPtr<KMultiFlowDoc> document = namedBuildDocument(ProjectName, m_logDir);
    // Bounded (a minute): a case that fails before opening the gate leaves
    // no loop behind.
    const QString script =
        QStringLiteral("echo $$ > %1; while [ ! -e %2 ] && [ $((n += 1)) -le 1200 ]; do sleep 0.05; done")
            .arg(commandFile(), gateFile());
    Fixtures::addShellNode(Fixtures::mainFlow(document), "Wait for the gate", script.toStdString())
        ->setStartNode(true);
    QVERIFY(document->saveXML(m_buildFile.toStdString()));
    // Fires at every tick while the file is there and no build runs.
    const QString listPath = TestEnvironment::current()->applicationDirectory() + QStringLiteral("/projects.list");
    QFile::remove(listPath);
    ProjectList list(listPath);
    list.addProject(m_buildFile, ProjectName, m_logDir, {fileTrigger(goFile(), FileTriggerItem::FileExist)}, true);
    QVERIFY(list.saveProjects());
}

void TestDashboardQuestion::cleanup()
{
    QFile::remove(goFile());
    touch(gateFile());
    const pid_t command = pid_t(readBytes(commandFile()).trimmed().toLongLong());
    if (command > 0 && !processGone(command)) {
        const pid_t editor = parentOf(command);
        if (editor > 1)
            ::kill(editor, SIGCONT);
        QTRY_VERIFY_WITH_TIMEOUT(processGone(command), BuildTimeoutMs);
    }
}

QList<BuildHistoryRecord> TestDashboardQuestion::records() const
{
    QStringList lines;
    BuildRecordFile::readRecords(historyFile(), -1, -1, lines);
    QList<BuildHistoryRecord> result;
    for (const QString& line : lines)
        result << BuildHistoryRecord::fromLine(line);
    return result;
}

pid_t TestDashboardQuestion::waitForCommand() const
{
    if (!QTest::qWaitFor([this] { return readBytes(commandFile()).endsWith('\n'); }, BuildTimeoutMs))
        return 0;
    return pid_t(readBytes(commandFile()).trimmed().toLongLong());
}

void TestDashboardQuestion::answerAfterTheBuildChanged_data()
{
    // The answer, in the box it is given in ("stop" for the question's
    // "Try &Stop", "kill" for its "&Kill", "kill after the stop" for the
    // "Kill" of the box that follows a stop that did not end the build);
    // whether a trigger's build took the place of the one asked about.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("replaced");
    for (const char* answer : {"stop", "kill", "kill after the stop"}) {
        QTest::addRow("%s, the build ended", answer) << QString::fromLatin1(answer) << false;
        QTest::addRow("%s, another build in its place", answer) << QString::fromLatin1(answer) << true;
    }
}

void TestDashboardQuestion::answerAfterTheBuildChanged()
{
    QFETCH(QString, answer);
    QFETCH(bool, replaced);
    const bool secondBox = answer == QLatin1String("kill after the stop");
    // A box whose answers are given a build's time after it opened.
    ModalDialogDriver driver(BuildTimeoutMs);
    const std::unique_ptr<MainDashboard> window = openWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    UIProjectViewItem* item = window->_projectListView->projectAt(0);

    window->onRunProject();
    QVERIFY(item->isBuildRunning());
    const pid_t firstCommand = waitForCommand();
    QVERIFY(firstCommand > 0);
    const pid_t firstEditor = parentOf(firstCommand);
    QVERIFY(firstEditor > 1);
    const EndWatch firstEditorEnd(firstEditor);
    QVERIFY(firstEditorEnd.isOpen());

    // What the build asked about ends as, and the build that comes next: the
    // trigger's, or none. Done from inside the box the answer is given in,
    // ticking the window as its timer does.
    QString firstStatus;
    pid_t nextCommand = 0;
    const auto changeTheBuild = [&] {
        if (secondBox) {
            // Let go, the editor stops its run as asked.
            QCOMPARE(::kill(firstEditor, SIGCONT), 0);
        } else {
            QVERIFY(touch(gateFile()));
        }
        QTRY_VERIFY_WITH_TIMEOUT(firstEditorEnd.ended(), BuildTimeoutMs);
        firstStatus = records().value(0).status;
        // The build that comes next waits for the gate again.
        QVERIFY(QFile::remove(gateFile()) || secondBox);
        QVERIFY(QFile::remove(commandFile()));
        if (replaced)
            QVERIFY(touch(goFile()));
        window->onTimer();
        if (replaced) {
            QVERIFY(item->isBuildRunning());
            nextCommand = waitForCommand();
            QVERIFY(nextCommand > 0);
            QVERIFY(QFile::remove(goFile()));
        } else {
            QVERIFY(!item->isBuildRunning());
        }
    };
    QStringList boxes;
    const auto click = [&](QWidget* box, const QString& text) {
        boxes << buttonTexts(box);
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (button->text() == text) {
                button->click();
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button %1 in the box").arg(text)));
    };
    // Asked about the build that took the place of the first: left running.
    const auto cancelTheNext = [&] {
        driver.onNextModal([&](QWidget* box) { click(box, QStringLiteral("&Cancel")); });
    };
    if (secondBox) {
        // An editor that does not get to its stop in the dashboard's time.
        driver.onNextModal([&](QWidget* box) {
            QCOMPARE(::kill(firstEditor, SIGSTOP), 0);
            click(box, QStringLiteral("Try &Stop"));
        });
        driver.onNextModal([&](QWidget* box) {
            changeTheBuild();
            click(box, QStringLiteral("Kill"));
            cancelTheNext();
        });
    } else {
        driver.onNextModal([&](QWidget* box) {
            changeTheBuild();
            click(box, answer == QLatin1String("stop") ? QStringLiteral("Try &Stop") : QStringLiteral("&Kill"));
            cancelTheNext();
        });
    }

    window->onRunProject();
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(firstStatus, secondBox ? QStringLiteral("Stoped") : QStringLiteral("Success"));
    const QString question = QStringLiteral("&Cancel,&Kill,Try &Stop");
    QStringList expectedBoxes{question};
    if (secondBox)
        expectedBoxes << QStringLiteral("Kill,wait");
    if (replaced)
        expectedBoxes << question;
    QCOMPARE(boxes, expectedBoxes);
    // The Cancel queued for a question that never came goes unused.
    QCOMPARE(driver.pendingHandlers(), replaced ? 0 : 1);

    // The build that runs now: the trigger's, untouched, or the one Run
    // started once the build asked about had ended.
    QVERIFY(item->isBuildRunning());
    if (!replaced)
        nextCommand = waitForCommand();
    QVERIFY(nextCommand > 0);
    QVERIFY(!processGone(nextCommand));
    QCOMPARE(records().size(), 2);
    QCOMPARE(records().value(0).status, firstStatus);
    QCOMPARE(records().value(1).status, QStringLiteral("Running"));
    QVERIFY(touch(gateFile()));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(nextCommand), BuildTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(records().value(1).status, QStringLiteral("Success"), BuildTimeoutMs);
    QCOMPARE(records().size(), 2);
    QCOMPARE(records().value(0).status, firstStatus);
}

TOLVANE_XVFB_TEST_MAIN_WITH(TestDashboardQuestion, TOLVANE_XVFB, ManagedScreen)
#include "tst_dashboardquestion.moc"
