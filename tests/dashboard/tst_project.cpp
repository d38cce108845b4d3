// One project: its state from the history file, its name and log folder
// from the build file, and what it remembers of the builds it started.
#include "DashboardProject.h"
#include "ProjectVariables.h"
#include "TriggerItemFile.h"

#include "BuildRecordFile.h"
#include "DescriptorCapture.h"
#include "KMultiFlowDoc.h"
#include "TestEnvironment.h"

#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <unistd.h>

using Tolvane::Testing::TestEnvironment;

namespace {

// The name holds escaped UTF-8 bytes and a slash. Each test builds the expected history path with
// BuildRecordFile::historyFileInFolder from this same name, so whatever mapping that function
// gives the name is what the project must match.
const QString ProjectName = QString::fromUtf8("N\xc3\xa4" "chtlich/2");
// A finished record with "||" between fields: stateFromHistory reads it as StateFail, takes its
// third field as the last build time and its second as the build number.
const QByteArray Closed = "N||Build 7||2026-12-08 01:39:05||b.brief||Fail||0||10||5 Seconds ||";
// A record of a build still going. When it follows Closed, the state becomes StateRunning and the
// number becomes "Build 8", but the last build time is not taken from it.
const QByteArray Running = "N||Build 8||2026-12-08 02:00:00||b.brief||Running||10||-1|| ||";

// Truncates or creates the file. Returns true only if the open succeeded and every byte was
// written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Append mode also creates the file when it is absent; the result is true only if every byte was
// written.
bool appendBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// A build file as the editor saves it, logging to "<its folder>/logs".
QByteArray buildFileBytes(const QString& folder, const QString& projectName)
{
    // An otherwise empty document with only PROJECTNAME set is saved to a temporary file, read
    // back and removed. The folder is then left with only what the caller writes.
    const XPtr<KMultiFlowDoc> document(new KMultiFlowDoc);
    document->getVariableManager()->setGlobalVariable("PROJECTNAME", projectName.toStdString());
    const QString path = folder + QStringLiteral("/saved.tvp");
    document->saveXML(path.toStdString());
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.remove();
    return bytes;
}

// Moves a file's modification time to a chosen value, so change detection can be tested without
// waiting on the clock. setFileTime needs the file open, hence the ReadWrite open.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

// Drives DashboardProject, readProjectVariables and file triggers against files in scratch folders
// made per test.
class TestProject : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The trace lines looked for are problems; whatever the caller's
        // level, they are written (the level is read once, at the first line).
        qputenv("TOLVANE_LOG_LEVEL", "1");
    }

    void stateFromHistory_data()
    {
        QTest::addColumn<bool>("logFolderExists");
        // A null array means no file is written at all, which is distinct from an empty one.
        QTest::addColumn<QByteArray>("history"); // null: no history file
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("lastBuildDTime");
        QTest::addColumn<QString>("buildNumber");
        QTest::newRow("closed") << true << Closed + "\r\n" << int(StateFail) << "2026-12-08 01:39:05" << "Build 7";
        // The expected time is the seed set before the update, so the Running line leaves the last
        // build time as it was.
        QTest::newRow("running keeps the last build time")
            << true << Closed + "\r\n" + Running + "\r\n" << int(StateRunning) << "2026-01-01 00:00:00" << "Build 8";
        QTest::newRow("no history file") << true << QByteArray() << int(StateInactive) << "2026-01-01 00:00:00"
                                         << "";
        // The log folder points at a subfolder that does not exist, so no history can be found and
        // the state falls back to inactive.
        QTest::newRow("no log folder") << false << QByteArray() << int(StateInactive) << "2026-01-01 00:00:00"
                                       << "";
    }

    void stateFromHistory()
    {
        QFETCH(bool, logFolderExists);
        QFETCH(QByteArray, history);
        QFETCH(int, state);
        QFETCH(QString, lastBuildDTime);
        QFETCH(QString, buildNumber);
        const QString folder = TestEnvironment::current()->makeScratchDirectory("history");
        DashboardProject project;
        project.setProjectName(ProjectName);
        project.setLogDir(logFolderExists ? folder : folder + QStringLiteral("/gone"));
        // This seed is the value the running and no-history cases expect to see unchanged
        // afterwards.
        project.setLastBuildDTime(QStringLiteral("2026-01-01 00:00:00"));
        if (!history.isNull())
            QVERIFY(writeBytes(BuildRecordFile::historyFileInFolder(folder, ProjectName), history));

        project.updateFromHistory();
        QCOMPARE(project.state(), state);
        QCOMPARE(project.lastBuildDTime(), lastBuildDTime);
        // lastBuildTime must be the same moment as the text, parsed as "yyyy-MM-dd HH:mm:ss".
        QCOMPARE(project.lastBuildTime(), QDateTime::fromString(lastBuildDTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(project.buildNumber(), buildNumber);
        // The update records the file's state, so an immediate refresh sees no change and returns
        // false.
        QVERIFY(!project.refreshFromHistory());
    }

    // The history is read again exactly when its file changed.
    void refreshFromHistory()
    {
        const QString folder = TestEnvironment::current()->makeScratchDirectory("refresh");
        const QString path = BuildRecordFile::historyFileInFolder(folder, ProjectName);
        DashboardProject project;
        project.setProjectName(ProjectName);
        project.setLogDir(folder);
        project.updateFromHistory();
        // Still no file, so there is nothing new to read.
        QVERIFY(!project.refreshFromHistory());

        QVERIFY(writeBytes(path, Closed + "\r\n"));
        QVERIFY(project.refreshFromHistory());
        QCOMPARE(project.state(), int(StateFail));
        QVERIFY(!project.refreshFromHistory());

        QVERIFY(appendBytes(path, Running + "\r\n"));
        // The modification time is pushed a second ahead, so this write can never share a time
        // with the first one.
        setModified(path, QFileInfo(path).lastModified().addSecs(1));
        QVERIFY(project.refreshFromHistory());
        QCOMPARE(project.state(), int(StateRunning));
        QCOMPARE(project.buildNumber(), QStringLiteral("Build 8"));
    }

    // The history file is where the project's folder and name say, as they
    // are now: after a rename, a new folder, a folder that went away or a
    // file in its place.
    void historyFileFollowsFolderAndName()
    {
        const QString first = TestEnvironment::current()->makeScratchDirectory("path first");
        const QString second = TestEnvironment::current()->makeScratchDirectory("path second");
        const QString renamed = QStringLiteral("Umbenannt");
        // The history is written only under the later name, so reading under ProjectName finds
        // nothing and the state stays inactive.
        QVERIFY(writeBytes(BuildRecordFile::historyFileInFolder(first, renamed), Closed + "\r\n"));
        DashboardProject project;
        project.setProjectName(ProjectName);
        project.setLogDir(first);
        QCOMPARE(project.historyFilePath(), BuildRecordFile::historyFileInFolder(first, ProjectName));
        project.updateFromHistory();
        QCOMPARE(project.state(), int(StateInactive));

        project.setProjectName(renamed);
        QCOMPARE(project.historyFilePath(), BuildRecordFile::historyFileInFolder(first, renamed));
        // The rename points the path at the existing file, which counts as a change, so the
        // refresh reads it.
        QVERIFY(project.refreshFromHistory());
        QCOMPARE(project.state(), int(StateFail));

        project.setLogDir(second);
        QCOMPARE(project.historyFilePath(), BuildRecordFile::historyFileInFolder(second, renamed));
        QVERIFY(QDir(second).removeRecursively());
        // Once the folder is gone the path is empty rather than pointing into nowhere. A regular
        // file standing in its place gives the same result.
        QCOMPARE(project.historyFilePath(), QString());
        QVERIFY(writeBytes(second, "a file where the folder was"));
        QCOMPARE(project.historyFilePath(), QString());
        QVERIFY(QFile::remove(second));
        QVERIFY(QDir().mkpath(second));
        QCOMPARE(project.historyFilePath(), BuildRecordFile::historyFileInFolder(second, renamed));

        // A relative folder is taken in the working folder of the moment.
        const QString current = QDir::currentPath();
        QVERIFY(QDir::setCurrent(first));
        // "." is resolved against the current folder each time historyFilePath is called, not once
        // when it is set. The current folder is restored before the comparisons.
        project.setLogDir(QStringLiteral("."));
        const QString inFirst = project.historyFilePath();
        QVERIFY(QDir::setCurrent(second));
        const QString inSecond = project.historyFilePath();
        QVERIFY(QDir::setCurrent(current));
        QCOMPARE(inFirst, BuildRecordFile::historyFileInFolder(first, renamed));
        QCOMPARE(inSecond, BuildRecordFile::historyFileInFolder(second, renamed));
    }

    void readProjectVariablesOfABuildFile()
    {
        const QString folder = TestEnvironment::current()->makeScratchDirectory(QString::fromUtf8("vars \xc3\xa4"));
        const QString buildFile = folder + QStringLiteral("/main build.tvp");
        // The quotes and the non-ASCII bytes in the name, together with the space in both folder
        // and file name, have to survive the save and the read.
        const QString projectName = QString::fromUtf8("N\xc3\xa4" "chtlich \"2\"");
        QVERIFY(writeBytes(buildFile, buildFileBytes(folder, projectName)));
        QString name;
        QString logDir;
        QVERIFY(readProjectVariables(buildFile, name, logDir));
        QCOMPARE(name, projectName);
        // The log folder is given as an absolute path: "logs" under the build file's folder.
        QCOMPARE(logDir, QDir(folder).absoluteFilePath(QStringLiteral("logs")));
    }

    // A build file that does not load gives nothing: the caller keeps its
    // name, log folder and the build file's time, and tries again next time.
    void unreadableBuildFileKeepsTheProject_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("not a build file") << "text";
        // For "missing", nothing is written, so the build file does not exist at all.
        QTest::newRow("missing") << "missing";
        QTest::newRow("a folder") << "folder";
    }

    void unreadableBuildFileKeepsTheProject()
    {
        QFETCH(QString, damage);
        const QString folder = TestEnvironment::current()->makeScratchDirectory("damaged");
        const QString buildFile = folder + QStringLiteral("/project.tvp");
        const QByteArray good = buildFileBytes(folder, QStringLiteral("Renamed"));
        if (damage == QLatin1String("cut"))
            QVERIFY(writeBytes(buildFile, good.left(good.size() / 2)));
        else if (damage == QLatin1String("text"))
            QVERIFY(writeBytes(buildFile, "PROJECTNAME=Renamed\n"));
        else if (damage == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(buildFile));

        QString name = QStringLiteral("Kept");
        QString logDir = QStringLiteral("/kept/logs");
        // On failure both outputs keep the values they held before the call.
        QVERIFY(!readProjectVariables(buildFile, name, logDir));
        QCOMPARE(name, QStringLiteral("Kept"));
        QCOMPARE(logDir, QStringLiteral("/kept/logs"));

        DashboardProject project;
        project.setProjectName(name);
        project.setLogDir(logDir);
        project.setBuildFile(buildFile);
        const QDateTime known(QDate(2026, 1, 1), QTime(1, 2, 3));
        // The remembered time differs from the file's real one, so each refresh tries to read the
        // file.
        project.setBuildFileModifiedDT(known);
        Tolvane::Testing::DescriptorCapture trace(STDERR_FILENO);
        QVERIFY(!project.refreshFromBuildFile());
        QVERIFY(!project.refreshFromBuildFile());
        const QString traced = trace.text();
        // Two failed refreshes but only one trace line naming the file: a repeated failure is not
        // reported again.
        QCOMPARE(traced.count(buildFile), 1);
        QCOMPARE(project.projectName(), QStringLiteral("Kept"));
        QCOMPARE(project.logDir(), QStringLiteral("/kept/logs"));
        // A failed read does not store the file's time, which is why the next refresh tries again.
        QCOMPARE(project.buildFileModifiedDT(), known);

        // Once it reads, it is taken.
        if (damage == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(buildFile));
        QVERIFY(writeBytes(buildFile, good));
        // Name, log folder and the file's real modification time are all taken together, so the
        // refresh that follows finds nothing new.
        QVERIFY(project.refreshFromBuildFile());
        QCOMPARE(project.projectName(), QStringLiteral("Renamed"));
        QCOMPARE(project.logDir(), QDir(folder).absoluteFilePath(QStringLiteral("logs")));
        QCOMPARE(project.buildFileModifiedDT(), QFileInfo(buildFile).lastModified());
        QVERIFY(!project.refreshFromBuildFile());
    }

    // The build file's time is compared to the millisecond.
    void buildFileChangeWithinASecond()
    {
        const QString folder = TestEnvironment::current()->makeScratchDirectory("millis");
        const QString buildFile = folder + QStringLiteral("/project.tvp");
        QVERIFY(writeBytes(buildFile, buildFileBytes(folder, QStringLiteral("First"))));
        // The second time is 500 ms later in the same second, so the change is seen only if the
        // milliseconds are compared.
        const QDateTime first(QDate(2026, 5, 6), QTime(7, 8, 9, 100));
        setModified(buildFile, first);
        DashboardProject project;
        project.setBuildFile(buildFile);
        project.setBuildFileModifiedDT(first);
        QVERIFY(!project.refreshFromBuildFile());
        QVERIFY(writeBytes(buildFile, buildFileBytes(folder, QStringLiteral("Second"))));
        setModified(buildFile, first.addMSecs(500));
        QVERIFY(project.refreshFromBuildFile());
        QCOMPARE(project.projectName(), QStringLiteral("Second"));
        QCOMPARE(project.buildFileModifiedDT(), first.addMSecs(500));
    }

    // One build per time-trigger occurrence; a null build time is midnight.
    void startedOccurrence_data()
    {
        const QDate day(2026, 12, 12);
        QTest::addColumn<QDate>("rememberedDay");
        QTest::addColumn<QTime>("rememberedTime");
        QTest::addColumn<QDate>("askedDay");
        QTest::addColumn<QTime>("askedTime");
        QTest::addColumn<bool>("started");
        QTest::newRow("same occurrence") << day << QTime(22, 30) << day << QTime(22, 30) << true;
        QTest::newRow("next day") << day << QTime(22, 30) << day.addDays(1) << QTime(22, 30) << false;
        QTest::newRow("other time") << day << QTime(22, 30) << day << QTime(22, 31) << false;
        // Treating a null time as midnight holds in both directions, as the next row shows.
        QTest::newRow("null time is midnight") << day << QTime() << day << QTime(0, 0) << true;
        QTest::newRow("midnight is a null time") << day << QTime(0, 0) << day << QTime() << true;
        QTest::newRow("nothing started") << QDate() << QTime() << QDate() << QTime() << false;
    }

    void startedOccurrence()
    {
        QFETCH(QDate, rememberedDay);
        QFETCH(QTime, rememberedTime);
        QFETCH(QDate, askedDay);
        QFETCH(QTime, askedTime);
        QFETCH(bool, started);
        DashboardProject project;
        // An invalid day means nothing is remembered at all, as in the "nothing started" row.
        if (rememberedDay.isValid())
            project.rememberStartFor({rememberedDay, rememberedTime});
        QCOMPARE(project.hasStartedFor({askedDay, askedTime}), started);
    }

    // After a build, a "FileModified" trigger on the build file takes the
    // time the runner left; one on another file still fires for a change
    // made during the build.
    void buildFileTimesAfterABuild()
    {
        const QString folder = TestEnvironment::current()->makeScratchDirectory("buildfile");
        const QString buildFile = folder + QStringLiteral("/project.tvp");
        const QString source = folder + QStringLiteral("/source.txt");
        QVERIFY(writeBytes(buildFile, "x"));
        QVERIFY(writeBytes(source, "x"));
        const QDateTime before(QDate(2026, 1, 1), QTime(1, 0));
        const QDateTime during = before.addSecs(600);
        TriggerList triggers;
        for (const QString& path : {buildFile, source}) {
            XPtr<FileTriggerItem> trigger(new FileTriggerItem);
            trigger->setFileTriggerType(FileTriggerItem::FileModified);
            // Each path is spelled as folder + "/./" + name, so it differs in text from the path
            // given to setBuildFile.
            trigger->setTriggerFileName(QDir(folder).relativeFilePath(path).prepend(folder + QStringLiteral("/./")));
            // Both triggers remember a time 600 s before the files' new modification time.
            trigger->setFileModfiedTime(before.toSecsSinceEpoch());
            triggers.append(XPtr<TriggerItem>(trigger));
        }
        setModified(buildFile, during);
        setModified(source, during);
        DashboardProject project;
        project.setBuildFile(buildFile);
        project.setTriggers(triggers);

        // Only the first call takes the times; the second finds nothing left to take.
        QVERIFY(project.takeBuildFileTimes());
        QVERIFY(!project.takeBuildFileTimes());
        const QDateTime now = QDateTime::currentDateTime();
        // With a null previous time, the build file trigger no longer fires because it now holds
        // the file's time, while the source trigger still sees the change.
        QVERIFY(!triggers.at(0)->check(QDateTime(), now).fires);
        QVERIFY(triggers.at(1)->check(QDateTime(), now).fires);
    }

    void buildEndIsNotedOnce()
    {
        DashboardProject project;
        // True only when the flag goes from running to not running: false→false, false→true and
        // true→true give false, true→false gives true, and false→false afterwards gives false
        // again.
        QVERIFY(!project.noteBuildRunning(false));
        QVERIFY(!project.noteBuildRunning(true));
        QVERIFY(!project.noteBuildRunning(true));
        QVERIFY(project.noteBuildRunning(false));
        QVERIFY(!project.noteBuildRunning(false));
    }
};

// Expands to the test program's main for this class.
TOLVANE_TEST_MAIN(TestProject)
#include "tst_project.moc"
