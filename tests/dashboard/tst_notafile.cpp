// A FIFO, a folder or a device where the dashboard expects a file: a build
// file, a project's build history, the project list. Nothing waits on it,
// and the program keeps its window and answers a signal to end.
#include "BuildHistory.h"
#include "BuildRecordFile.h"
#include "ProjectListFixtures.h"
#include "ProjectVariables.h"
#include "UIProjectListView.h"

#include "BoundedCall.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace ListFixtures;
using Tolvane::Testing::boundedCall;
using Tolvane::Testing::BoundedOutcome;
using Tolvane::Testing::makeNotAFile;
using Tolvane::Testing::NotAFile;
using Tolvane::Testing::TestEnvironment;

Q_DECLARE_METATYPE(NotAFile)

namespace {

constexpr int StartTimeoutMs = 30000;
constexpr int EndTimeoutMs = 10000;
const QString ProjectName = QStringLiteral("Nightly");

// Whether process `pid` catches SIGTERM: the dashboard does once its window
// is up, and then answers the signal by closing it.
bool catchesTermination(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
    }
    return false;
}

bool isRegularFile(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

class TestNotAFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readersGiveUpAtOnce_data();
    void readersGiveUpAtOnce();
    void noBuildStartsOnIt_data();
    void noBuildStartsOnIt();
    void programStaysResponsive_data();
    void programStaysResponsive();

private:
    QString listPath() const { return m_appDir + QStringLiteral("/projects.list"); }
    QString buildFile() const { return m_folder + QStringLiteral("/build.tvp"); }
    QString historyFile() const { return BuildRecordFile::historyFileInFolder(m_folder, ProjectName); }

    QString m_appDir;
    QString m_folder;
    std::unique_ptr<QProcess> m_dashboard;
};

void TestNotAFile::initTestCase()
{
    m_appDir = TestEnvironment::current()->applicationDirectory();
}

void TestNotAFile::init()
{
    m_folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("notafile"));
}

void TestNotAFile::cleanup()
{
    // No dashboard outlives its case, whatever failed.
    if (m_dashboard && m_dashboard->state() != QProcess::NotRunning) {
        m_dashboard->kill();
        m_dashboard->waitForFinished(EndTimeoutMs);
    }
    m_dashboard.reset();
    // The list and any backup the program kept of it.
    const QFileInfo list(listPath());
    const QDir folder = list.absoluteDir();
    for (const QString& name :
         folder.entryList({list.fileName() + QStringLiteral("*")}, QDir::System | QDir::Files | QDir::Hidden))
        QFile::remove(folder.filePath(name));
}

void TestNotAFile::readersGiveUpAtOnce_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<NotAFile>("kind");
    for (const char* reader : {"build file", "last build", "all builds", "project list"}) {
        QTest::addRow("%s: FIFO", reader) << QString::fromLatin1(reader) << NotAFile::Fifo;
        QTest::addRow("%s: folder", reader) << QString::fromLatin1(reader) << NotAFile::Folder;
        QTest::addRow("%s: /dev/zero", reader) << QString::fromLatin1(reader) << NotAFile::EndlessDevice;
    }
}

// Each reads nothing: a build file gives no project, a history no build, a
// list no project.
void TestNotAFile::readersGiveUpAtOnce()
{
    QFETCH(QString, reader);
    QFETCH(NotAFile, kind);
    const QString path = m_folder + QStringLiteral("/named");
    QVERIFY(makeNotAFile(kind, path));

    const BoundedOutcome outcome = boundedCall([&]() -> QByteArray {
        if (reader == QLatin1String("build file")) {
            QString name;
            QString logDir;
            return readProjectVariables(path, name, logDir) ? "read" : "not read";
        }
        if (reader == QLatin1String("last build")) {
            QString time, number, duration;
            return BuildHistory::readLastRecord(path, time, number, duration) == StateInactive
                ? "not read" : "read";
        }
        if (reader == QLatin1String("all builds")) {
            BuildHistory history;
            return history.readHistoryFile(path) ? "read" : "not read";
        }
        ProjectList list(path);
        return list.loadProjects() ? "read" : "not read";
    });

    QVERIFY2(outcome.ended, qPrintable(outcome.failure));
    QCOMPARE(outcome.answer, QByteArray("not read"));
    QVERIFY(!isRegularFile(path) || QFileInfo(path).isSymLink());
}

void TestNotAFile::noBuildStartsOnIt_data()
{
    QTest::addColumn<NotAFile>("kind");
    QTest::newRow("FIFO") << NotAFile::Fifo;
    QTest::newRow("folder") << NotAFile::Folder;
}

// A build file that is no regular file is one no build can run from: the
// project is refused as for a missing build file, with the reason.
void TestNotAFile::noBuildStartsOnIt()
{
    QFETCH(NotAFile, kind);
    QVERIFY(makeNotAFile(kind, buildFile()));
    UIProjectListView view;
    view.setFilePath(m_folder + QStringLiteral("/projects.list"));
    UIProjectViewItem* item = view.addProject(buildFile(), ProjectName, m_folder, TriggerList(), true);
    QVERIFY(item);
    QString error;
    QCOMPARE(item->startBuild(&error), UIProjectViewItem::BuildFileMissing);
    QCOMPARE(error, QStringLiteral("Project Build file %1 is not a regular file, can not run build").arg(buildFile()));
    QVERIFY(!item->isBuildRunning());
}

void TestNotAFile::programStaysResponsive_data()
{
    QTest::addColumn<QString>("file"); // "history", "build file" or "list"
    QTest::addColumn<bool>("whileRunning"); // made after the window is up
    QTest::newRow("FIFO history at the start") << "history" << false;
    QTest::newRow("history replaced by a FIFO") << "history" << true;
    QTest::newRow("FIFO build file at the start") << "build file" << false;
    QTest::newRow("build file replaced by a FIFO") << "build file" << true;
    QTest::newRow("FIFO project list") << "list" << false;
}

// The real program, with the project selected at its start: its window comes
// up, it reads the file at its ticks, and SIGTERM still ends it at once.
void TestNotAFile::programStaysResponsive()
{
    QFETCH(QString, file);
    QFETCH(bool, whileRunning);
    const QString program = m_appDir + QStringLiteral("/TolvaneDashboard");
    QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

    QVERIFY(writeBuildFile(buildFile(), ProjectName, m_folder));
    QVERIFY(writeBytes(historyFile(), QByteArray()));
    if (file == QLatin1String("list")) {
        QVERIFY(makeNotAFile(NotAFile::Fifo, listPath()));
    } else {
        ProjectList list(listPath());
        list.addProject(buildFile(), ProjectName, m_folder, {}, true);
        QVERIFY(list.saveProjects());
    }
    const QString named = file == QLatin1String("history") ? historyFile() : buildFile();
    const auto replaceByFifo = [&] { return QFile::remove(named) && makeNotAFile(NotAFile::Fifo, named); };
    if (file != QLatin1String("list") && !whileRunning)
        QVERIFY(replaceByFifo());

    m_dashboard = std::make_unique<QProcess>();
    m_dashboard->setProgram(program);
    m_dashboard->setProcessChannelMode(QProcess::ForwardedChannels);
    m_dashboard->start();
    QVERIFY(m_dashboard->waitForStarted());
    const qint64 pid = m_dashboard->processId();
    QVERIFY2(QTest::qWaitFor([&] { return catchesTermination(pid); }, StartTimeoutMs), "no window came up");
    if (whileRunning) {
        QVERIFY(replaceByFifo());
        // The history is read at the next tick once it changed; the build
        // file once its time changed. Two ticks pass.
        QTest::qWait(5000);
    }

    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY2(m_dashboard->waitForFinished(EndTimeoutMs), "the program did not answer SIGTERM");
    QCOMPARE(m_dashboard->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_dashboard->exitCode(), 0);
    QVERIFY(!isRegularFile(file == QLatin1String("list") ? listPath() : named));
}

TOLVANE_TEST_MAIN(TestNotAFile)
#include "tst_notafile.moc"
