// A run of the editor that the dashboard started, killed: the kill returns
// once the run has ended, so that the build's record can be closed then.
#include "EditorProcess.h"

#include "TestEnvironment.h"
#include "TestMain.h"

#include <QFile>
#include <QtTest>

using Tolvane::Testing::TestEnvironment;

class TestEditorProcess : public QObject
{
    Q_OBJECT
private slots:
    void killReturnsOnceTheRunHasEnded();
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
    // Its main thread is a zombie already; the memory another thread holds
    // is still being taken down when nothing of the session is left alive.
    run.kill();
    QVERIFY(!run.isRunning());
}

TOLVANE_TEST_MAIN(TestEditorProcess)
#include "tst_editorprocess.moc"
