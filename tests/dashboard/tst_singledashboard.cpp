// One dashboard per application directory: a second start is refused, and
// the lock of a killed dashboard does not block the next one.
#include "DashboardInstanceLock.h"

#include "DescriptorCapture.h"
#include "ModalDialogDriver.h"
#include "ProcessProbe.h"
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

using Tolvane::Testing::DescriptorCapture;
using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;

namespace {

constexpr int StartTimeoutMs = 30000;

// Whether process `pid` holds a kernel lock on the file `path`, as the
// system lists its locks.
bool holdsLock(qint64 pid, const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray inode = ':' + QByteArray::number(qulonglong(status.st_ino)) + ' ';
    const QByteArray owner = ' ' + QByteArray::number(pid) + ' ';
    for (const QByteArray& line : locks.readAll().split('\n')) {
        if (line.contains(" FLOCK ") && line.contains(inode) && line.contains(owner))
            return true;
    }
    return false;
}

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

} // namespace

class TestSingleDashboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void oneHolderAtATime();
    void lockFileThatCannotBeMade();
    void secondStartSaysWhy();
    void secondProgramIsRefused();

private:
    QString program() const { return m_appDir + QStringLiteral("/TolvaneDashboard"); }
    // Starts the program; for the first one, waits until it holds the lock.
    std::unique_ptr<QProcess> start(bool waitForLock);
    void stop(QProcess& process, int signal);

    QString m_appDir;
    std::vector<std::unique_ptr<QProcess>> m_started;
};

void TestSingleDashboard::initTestCase()
{
    m_appDir = TestEnvironment::current()->applicationDirectory();
}

void TestSingleDashboard::cleanup()
{
    // No dashboard outlives its case, whatever failed.
    for (const std::unique_ptr<QProcess>& process : m_started) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }
    m_started.clear();
}

std::unique_ptr<QProcess> TestSingleDashboard::start(bool waitForLock)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program());
    process->start();
    if (!process->waitForStarted())
        return nullptr;
    const DashboardInstanceLock lock(m_appDir);
    if (waitForLock
        && !QTest::qWaitFor([&] { return holdsLock(process->processId(), lock.lockFilePath()); }, StartTimeoutMs))
        return nullptr;
    return process;
}

void TestSingleDashboard::oneHolderAtATime()
{
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("holders"));
    auto first = std::make_unique<DashboardInstanceLock>(folder);
    DashboardInstanceLock second(folder);
    QCOMPARE(first->acquire(), DashboardInstanceLock::Acquired);
    QVERIFY(first->isHeld());
    QCOMPARE(second.acquire(), DashboardInstanceLock::HeldElsewhere);
    QVERIFY(!second.isHeld());
    // Asked again, the holder keeps it.
    QCOMPARE(first->acquire(), DashboardInstanceLock::Acquired);
    first.reset();
    QCOMPARE(second.acquire(), DashboardInstanceLock::Acquired);
    // Another folder is another dashboard's.
    DashboardInstanceLock elsewhere(TestEnvironment::current()->makeScratchDirectory(QStringLiteral("other")));
    QCOMPARE(elsewhere.acquire(), DashboardInstanceLock::Acquired);
}

// Tests run as root: a folder behind a regular file is one nobody can write.
void TestSingleDashboard::lockFileThatCannotBeMade()
{
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("blocked"));
    QFile blocker(folder + QStringLiteral("/file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DashboardInstanceLock lock(blocker.fileName() + QStringLiteral("/app"));
    QCOMPARE(lock.acquire(), DashboardInstanceLock::Unavailable);
    QVERIFY2(lock.errorString().contains(lock.lockFilePath()), qPrintable(lock.errorString()));
}

void TestSingleDashboard::secondStartSaysWhy()
{
    const QString folder = QStringLiteral("/opt/Tolvane Ümlaut");
    const QString text = DashboardInstanceLock::secondStartText(folder);
    QVERIFY2(text.startsWith(QStringLiteral("A dashboard already runs for the application directory ") + folder),
             qPrintable(text));
    DescriptorCapture errors(STDERR_FILENO);
    ModalDialogDriver driver;
    driver.clickButton(QStringLiteral("OK"));
    QCOMPARE(DashboardInstanceLock::refuseSecondStart(folder), 1);
    QCOMPARE(driver.seenDialogs(), QStringList{QStringLiteral("Tolvane Dashboard / ") + text});
    QVERIFY(driver.unexpectedDialogs().isEmpty());
    QCOMPARE(errors.text(), text + QLatin1Char('\n'));
}

// The box of a refused start waits for an answer; a termination signal
// answers it too, and the exit code stays 1.
void TestSingleDashboard::secondProgramIsRefused()
{
    if (!QFileInfo(program()).isExecutable())
        QSKIP("TolvaneDashboard is not built");
    m_started.push_back(start(true));
    QProcess* first = m_started.back().get();
    QVERIFY(first);

    m_started.push_back(start(false));
    QProcess* second = m_started.back().get();
    QVERIFY(second);
    QByteArray errors;
    const QByteArray refusal = DashboardInstanceLock::secondStartText(m_appDir).toUtf8();
    QVERIFY2(QTest::qWaitFor([&] { return (errors += second->readAllStandardError()).contains(refusal); },
                             StartTimeoutMs),
             errors.constData());
    QCOMPARE(::kill(pid_t(second->processId()), SIGTERM), 0);
    QVERIFY(second->waitForFinished(StartTimeoutMs));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 1);
    QCOMPARE(first->state(), QProcess::Running);

    // A dashboard killed outright leaves its lock file, not its lock.
    first->kill();
    QVERIFY(first->waitForFinished(StartTimeoutMs));
    QVERIFY(QFileInfo::exists(DashboardInstanceLock(m_appDir).lockFilePath()));
    m_started.push_back(start(true));
    QProcess* third = m_started.back().get();
    QVERIFY(third);
    QVERIFY(QTest::qWaitFor([&] { return catchesTermination(third->processId()); }, StartTimeoutMs));
    QCOMPARE(third->state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(third->processId()), SIGTERM), 0);
    QVERIFY(third->waitForFinished(StartTimeoutMs));
    QCOMPARE(third->exitStatus(), QProcess::NormalExit);
    QCOMPARE(third->exitCode(), 0);
}

TOLVANE_TEST_MAIN(TestSingleDashboard)
#include "tst_singledashboard.moc"
