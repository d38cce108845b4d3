// The dashboard's runs of the editor: a killed run ends before the kill
// returns, so that the build's record can be closed then; a started run leads
// a session of its own; and which processes count as left over by builds
// whose editors ended.
#include "EditorProcess.h"

#include "ProcessGroup.h"

#include "TestEnvironment.h"
#include "TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

using Tolvane::Testing::TestEnvironment;

class TestEditorProcess : public QObject
{
    Q_OBJECT
private slots:
    void killReturnsOnceTheRunHasEnded();
    void leftoverProcesses_data();
    void leftoverProcesses();
};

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
    const QString project = QStringLiteral("folder/project.tvp");
    const QString history = QStringLiteral("folder/logs/P.BuildHistory");
    QTest::newRow("its editor ended") << "<gone>-1-2" << project << history << true;
    QTest::newRow("its editor runs") << "<live>-1-2" << project << history << false;
    QTest::newRow("nested: its own editor runs, the outer one ended")
        << "<gone>-1-2,<live>-3-4" << project << history << false;
    QTest::newRow("nested: its own editor ended, the outer one runs")
        << "<live>-1-2,<gone>-3-4" << project << history << true;
    QTest::newRow("no job") << QString() << project << history << false;
    QTest::newRow("history through a linked folder")
        << "<gone>-1-2" << QStringLiteral("elsewhere/other.tvp") << QStringLiteral("link/logs/P.BuildHistory") << true;
    QTest::newRow("another history of the same build file")
        << "<gone>-1-2" << project << QStringLiteral("folder/logs/Q.BuildHistory") << false;
    QTest::newRow("older mark: the build file") << "<gone>-1-2" << project << QString() << true;
    QTest::newRow("older mark: the build file through a linked folder")
        << "<gone>-1-2" << QStringLiteral("link/project.tvp") << QString() << true;
    QTest::newRow("older mark: another build file")
        << "<gone>-1-2" << QStringLiteral("elsewhere/other.tvp") << QString() << false;
}

// A process counts as left over when its mark ties it to the project (the
// history it writes, or in an older mark the build file, whatever path named
// it) and the editor of its own job has ended.
void TestEditorProcess::leftoverProcesses()
{
    QFETCH(QString, jobs);
    QFETCH(QString, buildFile);
    QFETCH(QString, history);
    QFETCH(bool, ended);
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
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    QVERIFY(process.waitForStarted());

    EditorProcess::endLeftoverProcesses(root + QStringLiteral("/folder/project.tvp"),
                                        root + QStringLiteral("/folder/logs/P.BuildHistory"), QByteArray());
    // An ended one is a zombie until collected here: the sweep returned once it was.
    QCOMPARE(process.waitForFinished(ended ? 20000 : 0), ended);
    if (ended)
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    process.kill();
    process.waitForFinished();
}

TOLVANE_TEST_MAIN(TestEditorProcess)
#include "tst_editorprocess.moc"
