// The dashboard's runs of the editor: a killed run ends before the kill
// returns, so that the build's record can be closed then; a started run leads
// a session of its own; and which processes count as left over by builds
// whose editors ended (never an editor).
#include "EditorProcess.h"

#include "ProcessGroup.h"

#include "TestEnvironment.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <optional>
#include <utility>

#include <unistd.h>

using Tolvane::Testing::TestEnvironment;

class TestEditorProcess : public QObject
{
    Q_OBJECT
private slots:
    void killReturnsOnceTheRunHasEnded();
    void leftoverProcesses_data();
    void leftoverProcesses();
    void leftoverMarkReadOfTheCheckedProgram();
};

namespace {

// Gives the process its next program (it reads a line, then runs it) at the
// program check, as a child of a live nested editor runs its command then.
class ExecAtTheCheck : public LeftoverOfProject
{
public:
    ExecAtTheCheck(const QString& buildFile, const QString& historyFile, QProcess& process, QByteArray liveJob)
        : LeftoverOfProject(buildFile, historyFile, QByteArray())
        , m_process(process)
        , m_liveJob(std::move(liveJob))
    {
    }

protected:
    bool runsEditor(pid_t pid) const override
    {
        if (pid == pid_t(m_process.processId()) && !m_ran) {
            m_ran = true;
            m_process.write("go\n");
            const QString environment = QStringLiteral("/proc/%1/environ").arg(pid);
            QTest::qWaitFor([&] {
                QFile file(environment);
                return file.open(QIODevice::ReadOnly) && file.readAll().contains(m_liveJob);
            }, 20000);
        }
        return LeftoverOfProject::runsEditor(pid);
    }

private:
    QProcess& m_process;
    QByteArray m_liveJob;
    mutable bool m_ran = false;
};

} // namespace

void TestEditorProcess::killReturnsOnceTheRunHasEnded()
{
    const QString program = EditorProcess::editorProgram();
    QFile::remove(program);
    QVERIFY(QFile::link(QStringLiteral(SLOW_ENDING_EDITOR), program));
    const QString ready = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("kill"))
        + QStringLiteral("/ready");

    EditorProcess run;
    QVERIFY(run.start({ready}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ready), 20000);
    QVERIFY(run.isRunning());
    // The run leads its session: a kill may end the whole of it.
    QCOMPARE(qint64(::getsid(pid_t(run.pid()))), run.pid());
    QCOMPARE(qint64(run.sessionId()), run.pid());
    // Its main thread is a zombie already; the memory another thread holds
    // is still being taken down when nothing of the session is left alive.
    run.kill();
    QVERIFY(!run.isRunning());
}

void TestEditorProcess::leftoverProcesses_data()
{
    // Marks, with "<gone>" and "<live>" for the stamps of an ended editor and
    // a running one, and paths below the case's folder ("link" names it too).
    QTest::addColumn<QString>("jobs");
    QTest::addColumn<QString>("buildFile");
    QTest::addColumn<QString>("history");
    QTest::addColumn<bool>("ended");
    // The marked process: "sleep", or sleep started as the editor program
    // (`editor`), or so and then its file replaced as a rebuild does (`rebuilt`).
    QTest::addColumn<QString>("program");
    const QString project = QStringLiteral("folder/project.tvp");
    const QString history = QStringLiteral("folder/logs/P.BuildHistory");
    const QString sleep = QStringLiteral("sleep");
    QTest::newRow("its editor ended") << "<gone>-1-2" << project << history << true << sleep;
    QTest::newRow("its editor runs") << "<live>-1-2" << project << history << false << sleep;
    QTest::newRow("nested: its own editor runs, the outer one ended")
        << "<gone>-1-2,<live>-3-4" << project << history << false << sleep;
    QTest::newRow("nested: its own editor ended, the outer one runs")
        << "<live>-1-2,<gone>-3-4" << project << history << true << sleep;
    QTest::newRow("no job") << QString() << project << history << false << sleep;
    QTest::newRow("history through a linked folder")
        << "<gone>-1-2" << QStringLiteral("elsewhere/other.tvp") << QStringLiteral("link/logs/P.BuildHistory") << true
        << sleep;
    QTest::newRow("another history of the same build file")
        << "<gone>-1-2" << project << QStringLiteral("folder/logs/Q.BuildHistory") << false << sleep;
    QTest::newRow("older mark: the build file") << "<gone>-1-2" << project << QString() << true << sleep;
    QTest::newRow("older mark: the build file through a linked folder")
        << "<gone>-1-2" << QStringLiteral("link/project.tvp") << QString() << true << sleep;
    QTest::newRow("older mark: another build file")
        << "<gone>-1-2" << QStringLiteral("elsewhere/other.tvp") << QString() << false << sleep;
    // Started from a build whose editor ended: it runs a build of its own,
    // whatever arguments it got.
    QTest::newRow("the editor program, with other arguments than the dashboard's")
        << "<gone>-1-2" << project << history << false << QStringLiteral("editor");
    QTest::newRow("the editor program, its file replaced since it started")
        << "<gone>-1-2" << project << history << false << QStringLiteral("rebuilt");
}

// A process counts as left over when its mark ties it to the project (the
// history it writes, or in an older mark the build file, whatever path named
// it), the editor of its own job has ended, and it is no editor itself.
void TestEditorProcess::leftoverProcesses()
{
    QFETCH(QString, jobs);
    QFETCH(QString, buildFile);
    QFETCH(QString, history);
    QFETCH(bool, ended);
    QFETCH(QString, program);
    const QString root = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("leftovers"));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/folder/logs")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/elsewhere")));
    QVERIFY(QFile::link(root + QStringLiteral("/folder"), root + QStringLiteral("/link")));
    for (const char* file : {"/folder/project.tvp", "/folder/logs/P.BuildHistory", "/elsewhere/other.tvp"}) {
        QFile created(root + QLatin1String(file));
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray live = JobMark::processStamp(QCoreApplication::applicationPid());
    QVERIFY(!live.isEmpty());
    jobs.replace(QStringLiteral("<live>"), QString::fromLatin1(live));
    jobs.replace(QStringLiteral("<gone>"), QString::fromLatin1(self + ".1"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {JobMark::JobVariable, JobMark::BuildFileVariable, JobMark::HistoryVariable})
        environment.remove(QString::fromLatin1(variable));
    if (!jobs.isEmpty())
        environment.insert(QString::fromLatin1(JobMark::JobVariable), jobs);
    environment.insert(QString::fromLatin1(JobMark::BuildFileVariable), root + QLatin1Char('/') + buildFile);
    if (!history.isEmpty())
        environment.insert(QString::fromLatin1(JobMark::HistoryVariable), root + QLatin1Char('/') + history);
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    const QString editor = EditorProcess::editorProgram();
    QFile::remove(editor);
    if (program == QLatin1String("editor"))
        QVERIFY(QFile::link(sleep, editor));
    else if (program == QLatin1String("rebuilt"))
        QVERIFY(QFile::copy(sleep, editor));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program == QLatin1String("sleep") ? sleep : editor, {QStringLiteral("300")});
    QVERIFY(process.waitForStarted());
    if (program == QLatin1String("rebuilt")) {
        // A new file at the path; the process runs the old one, gone from it.
        QVERIFY(QFile::remove(editor));
        QVERIFY(QFile::copy(sleep, editor));
    }

    EditorProcess::endLeftoverProcesses(root + QStringLiteral("/folder/project.tvp"),
                                        root + QStringLiteral("/folder/logs/P.BuildHistory"), QByteArray());
    // An ended one is a zombie until collected here: the sweep returned once it was.
    QCOMPARE(process.waitForFinished(ended ? 20000 : 0), ended);
    if (ended)
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    process.kill();
    process.waitForFinished();
}

// A process seen while it still ran the editor program, forked from a live
// nested editor and so carrying that editor's mark (the dead outer job
// last), runs its own command with its own mark by the time of the program
// check: the mark that condemned it is not of the program checked, and it
// is spared.
void TestEditorProcess::leftoverMarkReadOfTheCheckedProgram()
{
    const QString root = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("image"));
    const QString buildFile = root + QStringLiteral("/project.tvp");
    const QString history = root + QStringLiteral("/P.BuildHistory");
    for (const QString& path : {buildFile, history}) {
        QFile created(path);
        QVERIFY(created.open(QIODevice::WriteOnly));
    }
    const QByteArray gone = QByteArray::number(QCoreApplication::applicationPid()) + ".1-1-2";
    const QByteArray live = JobMark::processStamp(QCoreApplication::applicationPid()) + "-3-4";
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!shell.isEmpty() && !sleep.isEmpty());
    const QString editor = EditorProcess::editorProgram();
    QFile::remove(editor);
    QVERIFY(QFile::copy(shell, editor));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(JobMark::JobVariable), QString::fromLatin1(gone));
    environment.insert(QString::fromLatin1(JobMark::BuildFileVariable), buildFile);
    environment.insert(QString::fromLatin1(JobMark::HistoryVariable), history);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(editor, {QStringLiteral("-c"), QStringLiteral("read line; exec env %1=%2,%3 %4 300")
                                                     .arg(QString::fromLatin1(JobMark::JobVariable),
                                                          QString::fromLatin1(gone), QString::fromLatin1(live), sleep)});
    QVERIFY(process.waitForStarted());
    const std::optional<JobMark::Process> seen = JobMark::processOf(pid_t(process.processId()));
    QVERIFY(seen);
    QCOMPARE(seen->jobs, QList<QByteArray>{gone});

    const ExecAtTheCheck leftover(buildFile, history, process, live);
    QVERIFY(!leftover(*seen));
    // Seen again now, with its own mark, it is no leftover either.
    const std::optional<JobMark::Process> now = JobMark::processOf(pid_t(process.processId()));
    QVERIFY(now);
    QCOMPARE(now->jobs.size(), 2);
    QVERIFY(!leftover(*now));
    QCOMPARE(process.state(), QProcess::Running);
    process.kill();
    process.waitForFinished();
}

TOLVANE_TEST_MAIN(TestEditorProcess)
#include "tst_editorprocess.moc"
