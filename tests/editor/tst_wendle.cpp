// The form designer launcher: Qt's own designer, run in the launcher's
// process, loads the form widgets from the application directory.
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

using Tolvane::Testing::TestEnvironment;

class WendleTest : public QObject
{
    Q_OBJECT

private slots:
    void designerLoadsTheFormWidgets();
};

void WendleTest::designerLoadsTheFormWidgets()
{
    const QString appDir = TestEnvironment::current()->applicationDirectory();
    // canonicalFilePath resolves links, so the path matches how /proc/<pid>/maps lists the
    // library; it is empty when the file is missing, which the check after it catches.
    const QString collection =
        QFileInfo(appDir + QStringLiteral("/WendlePlugins/libtolvanewidgets.so")).canonicalFilePath();
    QVERIFY(!collection.isEmpty());

    QProcess designer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the designer run without a display. The inherited QT_PLUGIN_PATH
    // is removed so the test environment's plug-in path cannot supply the collection: it has to
    // come from the application directory.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    designer.setProcessEnvironment(environment);
    designer.start(appDir + QStringLiteral("/Wendle"),
                   {appDir + QStringLiteral("/plugins/General/Run Command.xml")});
    QVERIFY(designer.waitForStarted(10000));
    // The same pid is watched throughout. Checking /proc/<pid>/exe below then requires that the
    // launcher replaced its own image with the designer, rather than starting it as a child.
    const qint64 pid = designer.processId();

    const auto mapsList = [pid](const QString& path) {
        // Reading fails once the process is gone, and the lambda then returns false, so the wait
        // runs to its timeout.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return maps.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(maps.readAll()).contains(path);
    };
    const bool loaded = QTest::qWaitFor([&] { return mapsList(collection); }, 30000);
    // The launcher made way for the designer itself.
    const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    // The process is killed and reaped before any check, so a failed check leaves no designer
    // running; its standard error is read only after it has ended.
    designer.kill();
    designer.waitForFinished(10000);
    const QString errors = QString::fromLocal8Bit(designer.readAllStandardError());

    QVERIFY2(loaded, qPrintable(errors));
    QCOMPARE(QFileInfo(program).fileName(), QStringLiteral("designer"));
    QVERIFY2(!errors.contains(QLatin1String("libtolvanewidgets")), qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("Cannot load library")), qPrintable(errors));
    QVERIFY2(!errors.contains(QLatin1String("failed to load"), Qt::CaseInsensitive), qPrintable(errors));
}

TOLVANE_TEST_MAIN(WendleTest)
#include "tst_wendle.moc"
