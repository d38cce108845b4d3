// "Write Ini File" as users run it: steps of batch runs of bin/Tolvane,
// several runs at once on one file, and runs of a user who may not write it.

#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamWriter>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Tolvane::Testing::TestEnvironment;

namespace {

const char WriteIniUuid[] = "{f07a8bea-089a-432a-8731-aa98403f6cd1}";
constexpr int RunTimeoutMs = 120000;
constexpr int FailExitCode = 255;
// The account nobody: tests run as root, who may write every file.
constexpr uid_t UnprivilegedId = 65534;

// An ini file as users keep them: comments, blank lines, odd spacing.
const QByteArray IniFixture = "; shared settings\n"
                              "[General]\n"
                              "Name = Tolvane   \n"
                              "# kept comment\n"
                              "\n"
                              "[Paths]\n"
                              "Out=/tmp/out\n";

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

struct IniKey
{
    QString section;
    QString key;
    QString value;
};

void writeItem(QXmlStreamWriter& xml, int order, const QString& option, const QString& value, bool quoted)
{
    xml.writeEmptyElement(QStringLiteral("Item"));
    const QList<QPair<QString, QString>> item = {
        {"kind", "LineEdit"}, {"value", value}, {"name", "option" + QString::number(order)},
        {"relatedParameter", option}, {"ParameterOrder", QString::number(order)},
        {"ParaSeperator", quoted ? " \"" : " "}, {"ParameterEnabled", "TRUE"}};
    for (const auto& [name, text] : item)
        xml.writeAttribute(name, text);
}

// One "Write Ini File" node as the shipped form makes it: the file name
// quoted, the rest not; the build fails when the step answers -1.
void writeIniNode(QXmlStreamWriter& xml, int id, const QString& iniFile, const IniKey& write)
{
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    xml.writeAttribute(QStringLiteral("plugin"), WriteIniUuid);
    if (id == 1) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("startNode"));
        xml.writeAttribute(QStringLiteral("value"), QStringLiteral("TRUE"));
    }
    xml.writeStartElement(QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("PluginConfig"));
    xml.writeAttribute(QStringLiteral("uuid"), WriteIniUuid);
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Write Ini File"));
    xml.writeAttribute(QStringLiteral("displayName"), QStringLiteral("Write %1").arg(write.key));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("appName"), QStringLiteral("Built-in Functions"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("buildin"));
    xml.writeAttribute(QStringLiteral("executor"), QStringLiteral("Write Ini File"));
    xml.writeAttribute(QStringLiteral("failCondition"), QStringLiteral("$RETURN==-1"));
    const QList<QPair<QString, QString>> returns = {{"Done", "$RETURN==0"}, {"Failed", "$RETURN==-1"}};
    for (const auto& [name, condition] : returns) {
        xml.writeEmptyElement(QStringLiteral("Return"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("condition"), condition);
    }
    writeItem(xml, 1, QStringLiteral("-f"), iniFile, true);
    writeItem(xml, 2, QStringLiteral("-s"), write.section, false);
    writeItem(xml, 3, QStringLiteral("-i"), write.key, false);
    writeItem(xml, 4, QStringLiteral("-V"), write.value, false);
    xml.writeEndElement(); // PluginConfig
    xml.writeEndElement(); // config
    xml.writeEndElement(); // node
}

// A build file whose steps write one key each, one after the other while
// they succeed.
QByteArray iniWritingBuildFile(const QString& project, const QString& iniFile, const QList<IniKey>& writes)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("BuildFile"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    xml.writeStartElement(QStringLiteral("variables"));
    const QList<QPair<QString, QString>> variables = {
        {"BUILDLOGFILENAME", "logs/$(PROJECTNAME).log"}, {"BUILDNUMBER", "1"}, {"PROJECTNAME", project}};
    for (const auto& [name, value] : variables) {
        xml.writeEmptyElement(QStringLiteral("variable"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), value);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("User"));
        xml.writeAttribute(QStringLiteral("required"), QStringLiteral("FALSE"));
        xml.writeAttribute(QStringLiteral("description"), QString());
    }
    xml.writeEndElement(); // variables
    xml.writeStartElement(QStringLiteral("flow"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Main"));
    for (int i = 0; i < writes.size(); ++i)
        writeIniNode(xml, i + 1, iniFile, writes.at(i));
    for (int i = 1; i < writes.size(); ++i) {
        xml.writeEmptyElement(QStringLiteral("link"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(i));
        xml.writeAttribute(QStringLiteral("from"), QString::number(i));
        xml.writeAttribute(QStringLiteral("to"), QString::number(i + 1));
        xml.writeAttribute(QStringLiteral("condition"), QStringLiteral("$RETURN==0"));
    }
    xml.writeEndElement(); // flow
    xml.writeEndElement(); // BuildFile
    xml.writeEndDocument();
    return bytes;
}

// Every "key=value" line of an ini file's text as "section/key=value".
QSet<QString> keysIn(const QByteArray& text)
{
    QSet<QString> keys;
    QString section;
    for (const QByteArray& line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
            section = trimmed.mid(1, trimmed.size() - 2);
        else if (trimmed.contains(QLatin1Char('=')))
            keys.insert(section + QLatin1Char('/') + trimmed);
    }
    return keys;
}

// The application directory as nobody may use it: the build's own may lie
// below a folder only root enters (a clone in /root), so nobody runs a copy
// of it, made once.
QString applicationDirectoryOfNobody()
{
    static const std::unique_ptr<QTemporaryDir> copy = [] {
        auto folder = std::make_unique<QTemporaryDir>();
        const QString target = folder->filePath(QStringLiteral("bin"));
        const int copied = QProcess::execute(QStringLiteral("cp"),
            {QStringLiteral("-a"), TestEnvironment::buildApplicationDirectory(), target});
        if (copied != 0 || ::chmod(QFile::encodeName(folder->path()).constData(), 0755) != 0)
            qFatal("can not copy the application directory for an unprivileged run");
        return folder;
    }();
    return copy->filePath(QStringLiteral("bin"));
}

// One batch run of bin/Tolvane in a folder of its own (home, configuration,
// temporary files, the build file and its logs), offscreen, as root or as
// nobody. Past the time limit it is killed with its process group.
class BatchRun
{
public:
    BatchRun(const QString& folder, bool unprivileged)
        : m_folder(folder)
        , m_unprivileged(unprivileged)
        , m_applicationDirectory(unprivileged ? applicationDirectoryOfNobody()
                                              : TestEnvironment::buildApplicationDirectory())
    {
        for (const char* sub : {"home", "config", "tmp"})
            QDir(m_folder).mkpath(QLatin1String(sub));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TMPDIR"), m_folder + QStringLiteral("/tmp"));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TOLVANE_APP_DIR"), m_applicationDirectory);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(m_folder);
        m_process.setStandardOutputFile(m_folder + QStringLiteral("/stdout"));
        m_process.setStandardErrorFile(m_folder + QStringLiteral("/stderr"));
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }

    ~BatchRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            killGroup();
            m_process.waitForFinished(5000);
        }
        if (QTest::currentTestFailed()) {
            qWarning("%s: exit code %d; standard output:\n%s\nstandard error:\n%s", qPrintable(m_folder),
                     m_process.exitCode(), readBytes(m_folder + QStringLiteral("/stdout")).constData(),
                     readBytes(m_folder + QStringLiteral("/stderr")).right(4000).constData());
        }
    }

    BatchRun(const BatchRun&) = delete;
    BatchRun& operator=(const BatchRun&) = delete;

    QString buildFile() const { return m_folder + QStringLiteral("/build.tvp"); }

    bool start()
    {
        const QString program = m_applicationDirectory + QStringLiteral("/Tolvane");
        const QStringList batch = {"-r", "-q", "-m", buildFile()};
        if (m_unprivileged) {
            const QString id = QString::number(UnprivilegedId);
            m_process.start(QStringLiteral("setpriv"),
                            QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", program} + batch);
        } else {
            m_process.start(program, batch);
        }
        return m_process.waitForStarted(10000);
    }

    // The exit code; -1 when the run did not end normally in time.
    int finish()
    {
        if (!m_process.waitForFinished(RunTimeoutMs)) {
            killGroup();
            m_process.waitForFinished(5000);
            return -1;
        }
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QByteArray detailedLog(const QString& project) const
    {
        return readBytes(m_folder + QStringLiteral("/logs/") + project + QStringLiteral(".log"));
    }

private:
    void killGroup()
    {
        if (const pid_t pid = pid_t(m_process.processId()); pid > 0)
            ::kill(-pid, SIGKILL);
    }

    QString m_folder;
    bool m_unprivileged;
    QString m_applicationDirectory;
    QProcess m_process;
};

bool changeOwner(const QString& path, uid_t id)
{
    return ::chown(QFile::encodeName(path).constData(), id, id) == 0;
}

bool changeMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Takes the lock of `iniFile` in a child process that then dies without
// giving it back, as a writer that was killed leaves it.
bool leaveLockOfADeadWriter(const QString& iniFile)
{
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(iniFile + QStringLiteral(".lock"));
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class TestIniWriters : public QObject
{
    Q_OBJECT
private slots:
    void concurrentRunsKeepEveryKey_data();
    void concurrentRunsKeepEveryKey();
    void lockOfAKilledWriterIsTakenOver();
    void fileTheUserMayNotWriteStays_data();
    void fileTheUserMayNotWriteStays();
};

// Runs write distinct keys into one file at the same time, several rounds
// over: every key of every run is there at the end, beside the file's own
// lines, and no lock file is left.
void TestIniWriters::concurrentRunsKeepEveryKey_data()
{
    QTest::addColumn<int>("runs");
    QTest::newRow("two runs") << 2;
    QTest::newRow("four runs") << 4;
}

void TestIniWriters::concurrentRunsKeepEveryKey()
{
    QFETCH(int, runs);
    constexpr int Rounds = 3;
    constexpr int KeysPerRun = 60;

    const QString root = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("concurrent%1").arg(runs));
    const QString shared = root + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    const QString iniFile = shared + QStringLiteral("/settings.ini");

    for (int round = 0; round < Rounds; ++round) {
        QVERIFY(writeBytes(iniFile, IniFixture));
        std::vector<std::unique_ptr<BatchRun>> batch;
        QList<IniKey> expected;
        for (int run = 0; run < runs; ++run) {
            const QString folder = root + QStringLiteral("/round%1-run%2").arg(round).arg(run);
            QDir(folder).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            // Each run writes keys of its own into a section of its own and
            // into the sections all runs share.
            QList<IniKey> writes;
            for (int i = 0; i < KeysPerRun; ++i) {
                const QString section = i % 3 == 0 ? QStringLiteral("Run%1").arg(run)
                                                   : (i % 3 == 1 ? QStringLiteral("General") : QStringLiteral("New"));
                writes.append({section, QStringLiteral("r%1k%2").arg(run).arg(i), QStringLiteral("v%1.%2").arg(run).arg(i)});
            }
            expected += writes;
            batch.push_back(std::make_unique<BatchRun>(folder, false));
            QVERIFY(writeBytes(batch.back()->buildFile(),
                               iniWritingBuildFile(QStringLiteral("Writer%1").arg(run), iniFile, writes)));
        }
        for (const auto& run : batch)
            QVERIFY(run->start());
        for (const auto& run : batch)
            QCOMPARE(run->finish(), 0);

        const QByteArray text = readBytes(iniFile);
        // The file's own lines stay, in their order.
        qsizetype from = 0;
        for (const QByteArray& line : IniFixture.split('\n')) {
            if (line.isEmpty())
                continue;
            from = text.indexOf(line + '\n', from);
            QVERIFY2(from >= 0, line.constData());
        }
        const QSet<QString> entries = keysIn(text);
        int lost = 0;
        for (const IniKey& key : std::as_const(expected)) {
            if (!entries.contains(key.section + QLatin1Char('/') + key.key + QLatin1Char('=') + key.value))
                ++lost;
        }
        QVERIFY2(lost == 0, qPrintable(QStringLiteral("round %1: %2 of %3 keys lost")
                                           .arg(round).arg(lost).arg(expected.size())));
        QCOMPARE(entriesOf(shared), QStringList{"settings.ini"});
    }
}

// A writer killed while it held the lock does not hold up the next one.
void TestIniWriters::lockOfAKilledWriterIsTakenOver()
{
    const QString root = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("killedwriter"));
    const QString shared = root + QStringLiteral("/shared");
    QVERIFY(QDir().mkpath(shared));
    const QString iniFile = shared + QStringLiteral("/settings.ini");

    // The same run without a lock: how long it takes on this machine.
    const QString unlockedFile = root + QStringLiteral("/unlocked/settings.ini");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/unlocked")));
    QVERIFY(writeBytes(unlockedFile, IniFixture));
    qint64 unlockedMs = 0;
    {
        BatchRun unlocked(root + QStringLiteral("/unlocked-run"), false);
        QVERIFY(QDir().mkpath(root + QStringLiteral("/unlocked-run")));
        QVERIFY(writeBytes(unlocked.buildFile(), iniWritingBuildFile(QStringLiteral("After"), unlockedFile,
                                                                     {{"Paths", "Added", "1"}})));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(unlocked.start());
        QCOMPARE(unlocked.finish(), 0);
        unlockedMs = timer.elapsed();
    }

    QVERIFY(writeBytes(iniFile, IniFixture));
    QVERIFY(leaveLockOfADeadWriter(iniFile));
    QVERIFY(QFile::exists(iniFile + QStringLiteral(".lock")));
    BatchRun run(root + QStringLiteral("/run"), false);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/run")));
    QVERIFY(writeBytes(run.buildFile(), iniWritingBuildFile(QStringLiteral("After"), iniFile,
                                                            {{"Paths", "Added", "1"}})));
    QElapsedTimer timer;
    timer.start();
    QVERIFY(run.start());
    QCOMPARE(run.finish(), 0);
    // Not held up anywhere near the time after which a lock of an unknown
    // owner goes stale (30 s): about as long as the run without a lock.
    constexpr qint64 StaleLockMs = 30000;
    QVERIFY2(timer.elapsed() < 2 * unlockedMs + StaleLockMs / 2,
             qPrintable(QStringLiteral("%1 ms, %2 ms without a lock").arg(timer.elapsed()).arg(unlockedMs)));
    QCOMPARE(readBytes(iniFile), IniFixture + "Added=1\n");
    QCOMPARE(entriesOf(shared), QStringList{"settings.ini"});
}

// As a user, not root: a file that user may not write is neither replaced
// nor changed in its mode, and the step fails the build with the reason; the
// folder gets no lock or scratch file. Replacing goes by a rename, which
// needs only the folder's permission, so the file's own must be asked.
void TestIniWriters::fileTheUserMayNotWriteStays_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOwned"); // by the user, or else by root
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("fileOwned");
    QTest::addColumn<bool>("throughLink"); // the step names a symbolic link to the file
    QTest::addColumn<QString>("reason");   // empty: the write succeeds

    const QString fileDenied = QStringLiteral("cannot write %1: Permission denied");
    const QString lockDenied = QStringLiteral("cannot make the lock file %1.lock: Permission denied");
    QTest::newRow("read-only file, read-only folder") << 0555 << true << 0444 << true << false << lockDenied;
    QTest::newRow("read-only file, writable folder") << 0755 << true << 0444 << true << false << fileDenied;
    QTest::newRow("another user's file, writable folder") << 0777 << false << 0644 << false << false << fileDenied;
    QTest::newRow("link to a read-only file") << 0755 << true << 0444 << true << true << fileDenied;
    QTest::newRow("writable file, read-only folder") << 0555 << true << 0644 << true << false << lockDenied;
    QTest::newRow("writable file, writable folder") << 0755 << true << 0644 << true << false << QString();
}

void TestIniWriters::fileTheUserMayNotWriteStays()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOwned);
    QFETCH(int, fileMode);
    QFETCH(bool, fileOwned);
    QFETCH(bool, throughLink);
    QFETCH(QString, reason);

    // Outside the test's own folder, which only root may enter.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(changeMode(root.path(), 0755));
    const QString runFolder = root.filePath(QStringLiteral("run"));
    const QString folder = root.filePath(QStringLiteral("settings"));
    const QString iniFile = folder + QStringLiteral("/settings.ini");
    QVERIFY(QDir().mkpath(runFolder) && QDir().mkpath(folder));
    QVERIFY(changeOwner(runFolder, UnprivilegedId));
    QVERIFY(writeBytes(iniFile, IniFixture));
    QVERIFY(changeMode(iniFile, mode_t(fileMode)));
    if (fileOwned)
        QVERIFY(changeOwner(iniFile, UnprivilegedId));
    QString named = iniFile;
    if (throughLink) {
        named = folder + QStringLiteral("/link.ini");
        QVERIFY(QFile::link(QStringLiteral("settings.ini"), named));
    }
    const QStringList entries = entriesOf(folder);
    QVERIFY(changeMode(folder, mode_t(folderMode)));
    if (folderOwned)
        QVERIFY(changeOwner(folder, UnprivilegedId));

    BatchRun run(runFolder, true);
    const char* project = "Unprivileged";
    QVERIFY(writeBytes(run.buildFile(), iniWritingBuildFile(QLatin1String(project), named, {{"Paths", "Added", "1"}})));
    QVERIFY(changeOwner(run.buildFile(), UnprivilegedId));
    for (const char* sub : {"home", "config", "tmp"})
        QVERIFY(changeOwner(runFolder + QLatin1Char('/') + QLatin1String(sub), UnprivilegedId));
    QVERIFY(run.start());
    const int exitCode = run.finish();

    QCOMPARE(entriesOf(folder), entries);
    QCOMPARE(modeOf(iniFile), mode_t(fileMode));
    if (reason.isEmpty()) {
        QCOMPARE(exitCode, 0);
        QCOMPARE(readBytes(iniFile), IniFixture + "Added=1\n");
        return;
    }
    QCOMPARE(exitCode, FailExitCode);
    QCOMPARE(readBytes(iniFile), IniFixture);
    const QByteArray line = "Error: can not write the ini file " + named.toUtf8() + ": " + reason.arg(named).toUtf8();
    const QByteArray log = run.detailedLog(QLatin1String(project));
    QVERIFY2(log.contains(line), log.constData());
}

TOLVANE_TEST_MAIN(TestIniWriters)
#include "tst_iniwriters.moc"
