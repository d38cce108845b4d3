/*
 * Checks the file built-ins: checking a file or folder (optionally waiting for it to appear),
 * walking a folder one entry per call, reading and writing ini files, and splitting file paths.
 * initTestCase builds a scratch folder tree once and maps the "{dir}" placeholder to it; the
 * harness expands that placeholder in tokens, variables and log lines. init and cleanup call
 * cleanupBuildins around every test, which clears stop requests and unfinished folder walks so
 * that nothing carries over between tests. Waits are ended by the path appearing, by a timer, or
 * by a stop request from another thread. The ini writer is also tested against held lock files,
 * full disks and paths that are not regular files.
 */
#include "BoundedCall.h"
#include "BuiltinHarness.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include "BuiltinFunctions.h"
#include "RunControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <thread>

using namespace HollyfetTest;
using Tolvane::Testing::NotAFile;

// Registering NotAFile lets it serve as a QTest column type in iniFileThatIsNoRegularFile_data.
Q_DECLARE_METATYPE(NotAFile)

namespace {

// Truncate makes a rewritten fixture replace all earlier content, even when the old content was
// longer. If the open fails, QVERIFY2 returns from this helper only: the failure is recorded and
// the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// "<missing>" stands for an unopenable file, so a row can expect a file to be absent by comparing
// bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Calls the iterator until it answers -3 and gives the entries it stored,
// relative to the folder.
QStringList walkAll(KMultiFlowDoc& doc, const QStringList& tokens, const QString& folder, long* lastResult = nullptr)
{
    QStringList entries;
    // The cap of 100 calls turns a walk that never ends into a failed comparison instead of a
    // hang.
    for (int call = 0; call < 100; ++call) {
        const Call step = callBuiltin(BIFileIteratorNamespace::Name, tokens, &doc);
        if (lastResult)
            *lastResult = step.result;
        // Any non-zero result ends the loop. The caller checks through lastResult that this result
        // was -3.
        if (step.result != 0)
            break;
        // The tokens must name F as the target variable, because that is the variable read here.
        const QString entry = QString::fromStdString(doc.getVariableManager()->getVariable("F"));
        // Relative paths let rows list entries like "sub/c.txt" without knowing where the scratch
        // folder lives.
        entries << QDir(folder).relativeFilePath(entry);
    }
    // Sorting makes the comparison independent of the order in which the built-in returns entries.
    entries.sort();
    return entries;
}

// An ini file as users keep them: comments, blank lines, odd spacing, mixed
// case, backslashes, a list-like value and a quoted one.
const QByteArray iniFixture =
    "; build settings\n"
    "[General]\n"
    "Path=C:\\tools\\bin\\\n"
    "Name = Tolvane   \n"
    ";Hidden=1\n"
    "# kept comment\n"
    "\n"
    "[Paths]\n"
    "Out=/tmp/out\n"
    "List=a, b, c\n"
    "Quoted=\"  spaced  \"\n";

} // namespace

// "Check Dir or File", "File Dir Iterator", "Read Ini File", "Write Ini File"
// and "File Path String Operation".
class FilesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checkDirOrFile_data();
    void checkDirOrFile();
    void waitEndsWhenThePathAppears();
    void stopEndsTheWaitAtOnce();
    void stopFromAnotherThread();

    void iterate_data();
    void iterate();
    void iterateStoresFullPathsAndStartsAgain();
    void nestedLoopsOverTwoFolders();
    void walksAreResetWhenARunStarts();
    void documentsKeepTheirOwnWalks();

    void readIni_data();
    void readIni();
    void readIniWithoutVariableSet();
    void writeIni_data();
    void writeIni();
    void writeIniOnAFullFileSystem_data();
    void writeIniOnAFullFileSystem();
    void writeIniWaitsForAnotherWriter();
    void stopEndsTheWaitForAnotherWriter();
    void iniFileThatIsNoRegularFile_data();
    void iniFileThatIsNoRegularFile();
    void writeThenReadGivesTheValueBack_data();
    void writeThenReadGivesTheValueBack();

    void filePath_data();
    void filePath();

private:
    // Maps "{dir}" to m_dir, so rows can write paths that are only known at run time.
    Placeholders m_places;
    // Shared by every test of this class. Tests that create files in it, such as appears.txt,
    // remove them themselves so that later tests start clean.
    QString m_dir;
};

void FilesTest::initTestCase()
{
    loadBuiltins();
    // Created once for the whole class, so the fixtures below exist for every row.
    m_dir = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("files"));
    QDir dir(m_dir);
    QVERIFY(dir.mkpath(QStringLiteral("sub")));
    writeFile(dir.filePath(QStringLiteral("file.txt")), "text");
    // Its name starts with a dot, which makes it the target of the hidden rows.
    writeFile(dir.filePath(QStringLiteral(".hidden")), "hidden");

    // Two folders to walk: "walk" with files, folders and a hidden file,
    // "other" with three files.
    QVERIFY(dir.mkpath(QStringLiteral("walk/sub")));
    // The empty folder gives the dirs rows a second entry besides sub. walk/.h.txt shows up only
    // with the hidden option.
    QVERIFY(dir.mkpath(QStringLiteral("walk/empty")));
    // "other" holds exactly three files, so a full walk over it always yields 3 entries.
    QVERIFY(dir.mkpath(QStringLiteral("other")));
    for (const char* name : {"walk/a.txt", "walk/b.log", "walk/sub/c.txt", "walk/.h.txt", "other/1", "other/2",
                             "other/3"})
        writeFile(dir.filePath(QLatin1String(name)), "x");

    // After this, rows can use "{dir}" in any column.
    m_places = {{QStringLiteral("{dir}"), m_dir}};
}

void FilesTest::init()
{
    // A 20 ms poll keeps waits short. It is reset before every test because two tests raise it to
    // an hour.
    Hollyfet::setPathPollInterval(20);
    // Clearing here as well means a stop request or half-finished walk left by a failed test
    // cannot leak into the next one.
    BuildInFuncFactory::instance()->cleanupBuildins();
}

void FilesTest::cleanup()
{
    BuildInFuncFactory::instance()->cleanupBuildins();
}

void FilesTest::checkDirOrFile_data()
{
    addCaseColumns();

    // The built-in writes two blanks after "Checking File/dir:" and after "Result:".
    const auto lines = [](const QString& path, bool result) {
        return QStringList{"Checking File/dir:  " + path, "", QStringLiteral("Result:  ") + (result ? "True" : "False"),
                           ""};
    };
    // The result column holds int(result), so true is expected as 1 and false as 0.
    const auto row = [&](const char* name, const QString& types, const QString& path, bool result,
                         const QString& wait = QStringLiteral("FALSE")) {
        QTest::newRow(name) << QStringList{"-t", types, "-i", path, "-w", wait} << QStringList{} << int(result)
                            << QStringList{} << lines(path, result);
    };

    row("is dir", "Is Dir", "{dir}/sub", true);
    row("a dir is no file", "Is File", "{dir}/sub", false);
    row("is file", "Is File", "{dir}/file.txt", true);
    // Every listed test must pass; a folder is not a file, so the combined result is false.
    row("both tests on a dir", "Is Dir;Is File", "{dir}/sub", false);
    // " Is Dir" is trimmed and counts as a test, and file.txt is not a folder, so the result is
    // false.
    row("types are trimmed: the second test counts", "Is File; Is Dir", "{dir}/file.txt", false);
    // "Reable" is spelled exactly as the built-in matches it.
    row("trimmed names all true", "Dir or File Exist ; Is File ;Dir or File Reable", "{dir}/file.txt", true);
    row("writable", "Dir or File Writable", "{dir}/file.txt", true);
    row("hidden", "Dir or File Hidden", "{dir}/.hidden", true);
    row("not hidden", "Dir or File Hidden", "{dir}/file.txt", false);
    row("missing path", "Dir or File Exist", "{dir}/missing", false);
    row("every test false for a missing path", "Is File;Is Dir", "{dir}/missing", false);
    // With no tests listed, none can fail, so even a missing path gives true.
    row("empty type list", "", "{dir}/missing", true);
    // "Exists" and lower-case "is dir" match no test name and are skipped, which leaves nothing to
    // fail.
    row("unknown names are ignored", "Exists;is dir", "{dir}/missing", true);
    // Only "TRUE" turns waiting on. With "true" a missing path gives false at once.
    row("lower-case true does not wait", "Dir or File Exist", "{dir}/missing", false, "true");
    // An empty path gives 0 and writes no log lines at all.
    QTest::newRow("empty path: nothing logged")
        << QStringList{"-t", "Is Dir", "-i", "", "-w", "FALSE"} << QStringList{} << 0 << QStringList{}
        << QStringList{};
}

void FilesTest::checkDirOrFile()
{
    // A wait that should not happen is cut short and shows in the log.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { Hollyfet::requestRunStop(); });
    guard.start(5000);
    runCase(CHECKDIRFILE_Namespace::Name, m_places);
}

// The file appears while the built-in waits: the timer that makes it can
// only fire because the wait keeps the event loop going.
void FilesTest::waitEndsWhenThePathAppears()
{
    const QString path = m_dir + QStringLiteral("/appears.txt");
    // The file is removed first so that a leftover from an earlier run cannot end the wait at
    // once.
    QFile::remove(path);
    QTimer::singleShot(100, [path] { writeFile(path, "now"); });

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(CHECKDIRFILE_Namespace::Name,
                                  {"-t", "Dir or File Exist;Is File", "-i", path, "-w", "TRUE"}, doc.ptr());
    // A result of 1 with no "Stopped waiting" line shows that the wait ended because the file
    // appeared.
    QCOMPARE(call.result, 1L);
    QCOMPARE(call.log, joinLogLines({"Checking File/dir:  " + path, "", "Result:  True", ""}));
}

// With a poll interval far beyond the test's time-out, only the stop
// request can end the wait; later waits of the same run do not start, and the
// next run waits again.
void FilesTest::stopEndsTheWaitAtOnce()
{
    // With an hour between polls, the path is effectively checked only once, so the stop request
    // is the only way this wait ends in time.
    Hollyfet::setPathPollInterval(3600 * 1000);
    const QString path = m_dir + QStringLiteral("/never.txt");
    const QStringList tokens = {"-t", "Dir or File Exist", "-i", path, "-w", "TRUE"};
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);

    QTimer::singleShot(50, [] { Hollyfet::requestRunStop(); });
    const Call stopped = callBuiltin(CHECKDIRFILE_Namespace::Name, tokens, doc.ptr());
    // A stopped wait returns 0 and logs both "Stopped waiting" and "Result: False".
    QCOMPARE(stopped.result, 0L);
    QCOMPARE(stopped.log, joinLogLines({"Checking File/dir:  " + path, "", "Stopped waiting for File/dir:  " + path,
                                        "", "Result:  False", ""}));

    // The stop request still holds for the rest of the run, so this call does not wait at all.
    // Otherwise the hour-long poll would make it hang.
    const Call sameRun = callBuiltin(CHECKDIRFILE_Namespace::Name, tokens, doc.ptr());
    QCOMPARE(sameRun.result, 0L);

    // cleanupBuildins marks the start of a new run and clears the stop request, as the next line
    // confirms.
    BuildInFuncFactory::instance()->cleanupBuildins();
    QVERIFY(!Hollyfet::isRunStopRequested());
    Hollyfet::setPathPollInterval(20);
    QTimer::singleShot(100, [path] { writeFile(path, "now"); });
    // The new run waits again, and sees the file once the 100 ms timer writes it.
    const Call nextRun = callBuiltin(CHECKDIRFILE_Namespace::Name, tokens, doc.ptr());
    QCOMPARE(nextRun.result, 1L);
    // The file is removed because stopFromAnotherThread expects the same path to be missing.
    QFile::remove(path);
}

// The runner's worker thread may be the one that stops the run.
void FilesTest::stopFromAnotherThread()
{
    Hollyfet::setPathPollInterval(3600 * 1000);
    const QString path = m_dir + QStringLiteral("/never.txt");
    std::thread stopper;
    // The timer fires on the test's thread while the wait runs its event loop; it then starts a
    // separate thread that makes the stop request.
    QTimer::singleShot(50, [&stopper] { stopper = std::thread([] { Hollyfet::requestRunStop(); }); });

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(CHECKDIRFILE_Namespace::Name,
                                  {"-t", "Dir or File Exist", "-i", path, "-w", "TRUE"}, doc.ptr());
    // The join must come before stopper is destroyed, because destroying a joinable std::thread
    // terminates the program.
    stopper.join();
    QCOMPARE(call.result, 0L);
    QVERIFY(call.log.contains(QLatin1String("Stopped waiting")));
}

void FilesTest::iterate_data()
{
    // The options are appended to fixed tokens that name the walk folder and the target variable
    // F. The entries are relative and sorted.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("entries");

    // Going by the row titles, -3 selects files, -4 folders and -5 both.
    QTest::newRow("files") << QStringList{"-3"} << QStringList{"a.txt", "b.log"};
    QTest::newRow("dirs") << QStringList{"-4"} << QStringList{"empty", "sub"};
    QTest::newRow("dirs and files") << QStringList{"-5"} << QStringList{"a.txt", "b.log", "empty", "sub"};
    // Without a type option the walk yields the same entries as -5.
    QTest::newRow("no type: no type filter") << QStringList{} << QStringList{"a.txt", "b.log", "empty", "sub"};
    QTest::newRow("name filter") << QStringList{"-3", "-2", "'*.txt'"} << QStringList{"a.txt"};
    QTest::newRow("two name filters") << QStringList{"-3", "-2", "'*.txt; *.log'"} << QStringList{"a.txt", "b.log"};
    // The empty piece after ";" is dropped rather than matching everything, so only b.log remains.
    QTest::newRow("empty pieces are no filter") << QStringList{"-3", "-2", "'*.log;'"} << QStringList{"b.log"};
    // An empty filter means no name filter, so both top-level files are listed.
    QTest::newRow("empty filter: no filter") << QStringList{"-3", "-2", "''"} << QStringList{"a.txt", "b.log"};
    // -6 walks into subfolders, which adds sub/c.txt; folders themselves stay out because of -3.
    QTest::newRow("recursive") << QStringList{"-3", "-6"} << QStringList{"a.txt", "b.log", "sub/c.txt"};
    QTest::newRow("recursive with filter")
        << QStringList{"-3", "-6", "-2", "\"*.txt\""} << QStringList{"a.txt", "sub/c.txt"};
    // .h.txt appears only with -7.
    QTest::newRow("hidden") << QStringList{"-3", "-7"} << QStringList{".h.txt", "a.txt", "b.log"};
}

void FilesTest::iterate()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, entries);

    const QString folder = m_dir + QStringLiteral("/walk");
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    long last = 0;
    // The folder is quoted in single quotes here and in double quotes elsewhere; both forms are
    // accepted.
    QCOMPARE(walkAll(*doc, QStringList{"-1", "'" + folder + "'", "-8", "'F'"} + options, folder, &last), entries);
    // A walk that is used up ends with -3.
    QCOMPARE(last, -3L);
}

void FilesTest::iterateStoresFullPathsAndStartsAgain()
{
    const QString folder = m_dir + QStringLiteral("/other");
    // An empty double-quoted filter after -2 means no name filter.
    const QStringList tokens = {"-1", "\"" + folder + "\"", "-2", "\"\"", "-3", "-8", "\"F\""};
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);

    const Call first = callBuiltin(BIFileIteratorNamespace::Name, tokens, doc.ptr());
    QCOMPARE(first.result, 0L);
    const QString entry = QString::fromStdString(doc->getVariableManager()->getVariable("F"));
    // The stored entry is an absolute path inside the folder, not a bare file name.
    QVERIFY2(entry.startsWith(folder + "/"), qPrintable(entry));
    QCOMPARE(first.log, joinLogLines({"Iterate file/dir :" + entry, ""}));

    long last = 0;
    // The first call took one of the three files, so this walk finds the remaining 2 before
    // returning -3.
    QCOMPARE(walkAll(*doc, tokens, folder, &last).size(), 2);
    QCOMPARE(last, -3L);
    // After the end the next call starts a fresh walk.
    QCOMPARE(walkAll(*doc, tokens, folder).size(), 3);
}

// An outer loop over one folder with an inner loop over another: each node
// keeps its own walk, so the inner loop runs in full for every outer entry.
void FilesTest::nestedLoopsOverTwoFolders()
{
    const QString outer = m_dir + QStringLiteral("/walk");
    const QString inner = m_dir + QStringLiteral("/other");
    const QStringList outerTokens = {"-1", "'" + outer + "'", "-3", "-8", "'OUTER'"};
    const QStringList innerTokens = {"-1", "'" + inner + "'", "-3", "-8", "'INNER'"};
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);

    QStringList pairs;
    // The outer walk stops at its -3. The guard caps it at 20 steps so that a walk that never ends
    // cannot hang the test.
    for (int guard = 0; guard < 20 && callBuiltin(BIFileIteratorNamespace::Name, outerTokens, doc.ptr()).result == 0;
         ++guard) {
        const QString outerEntry = QString::fromStdString(doc->getVariableManager()->getVariable("OUTER"));
        // The inner walk runs until its own -3. Its next call then starts fresh, so the 2 outer
        // files times the 3 inner files give 6 pairs.
        for (int step = 0; step < 20 && callBuiltin(BIFileIteratorNamespace::Name, innerTokens, doc.ptr()).result == 0;
             ++step)
            pairs << QFileInfo(outerEntry).fileName() + "/"
                    + QFileInfo(QString::fromStdString(doc->getVariableManager()->getVariable("INNER"))).fileName();
    }
    pairs.sort();
    QCOMPARE(pairs, (QStringList{"a.txt/1", "a.txt/2", "a.txt/3", "b.log/1", "b.log/2", "b.log/3"}));
}

// A run stopped in the middle of a loop must not leave the next run halfway.
void FilesTest::walksAreResetWhenARunStarts()
{
    const QString folder = m_dir + QStringLiteral("/other");
    const QStringList tokens = {"-1", "'" + folder + "'", "-3", "-8", "'F'"};
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Two entries are taken, which leaves the walk unfinished.
    QCOMPARE(callBuiltin(BIFileIteratorNamespace::Name, tokens, doc.ptr()).result, 0L);
    QCOMPARE(callBuiltin(BIFileIteratorNamespace::Name, tokens, doc.ptr()).result, 0L);

    // Clearing the built-ins discards the unfinished walk, so a full walk of 3 follows.
    BuildInFuncFactory::instance()->cleanupBuildins();
    QCOMPARE(walkAll(*doc, tokens, folder).size(), 3);
}

void FilesTest::documentsKeepTheirOwnWalks()
{
    const QString folder = m_dir + QStringLiteral("/other");
    const QStringList tokens = {"-1", "'" + folder + "'", "-3", "-8", "'F'"};
    XPtr<KMultiFlowDoc> first(new KMultiFlowDoc);
    XPtr<KMultiFlowDoc> second(new KMultiFlowDoc);
    // The first document takes one entry, the second then walks all 3, and the first continues
    // with its remaining 2. Walks are kept per document.
    QCOMPARE(callBuiltin(BIFileIteratorNamespace::Name, tokens, first.ptr()).result, 0L);
    QCOMPARE(walkAll(*second, tokens, folder).size(), 3);
    QCOMPARE(walkAll(*first, tokens, folder).size(), 2);
}

void FilesTest::readIni_data()
{
    addCaseColumns();
    const QString file = QStringLiteral("{dir}/read.ini");
    // A null fileName means the default file. An explicit value, even a lone quote, replaces it.
    // Every row reads into V with DEF as the default.
    const auto tokens = [&](const QString& section, const QString& item, const QString& fileName = QString()) {
        return QStringList{"-f", fileName.isNull() ? file : fileName, "-s", section, "-i", item, "-d", "DEF",
                           "-V", "V"};
    };
    // The key is logged as section/item with the letter case as typed.
    const auto line = [](const QString& key, const QString& value, const QString& fileName) {
        return QStringList{"Read Ini Value: Key:" + key + ", Value:" + value + ", in File:" + fileName, ""};
    };

    // Backslashes, including the trailing one, come back unchanged.
    QTest::newRow("backslashes stay") << tokens("General", "Path") << QStringList{} << 0
                                      << QStringList{"V=C:\\tools\\bin\\"}
                                      << line("General/Path", "C:\\tools\\bin\\", file);
    // Section and key match regardless of letter case. The trailing blanks of "Tolvane   " are
    // trimmed.
    QTest::newRow("any letter case, value trimmed")
        << tokens("general", "NAME") << QStringList{} << 0 << QStringList{"V=Tolvane"}
        << line("general/NAME", "Tolvane", file);
    QTest::newRow("commas are text, not a list") << tokens("Paths", "List") << QStringList{} << 0
                                                 << QStringList{"V=a, b, c"} << line("Paths/List", "a, b, c", file);
    // The quotes are removed, but the blanks inside them are kept.
    QTest::newRow("quoted value keeps its blanks")
        << tokens("Paths", "Quoted") << QStringList{} << 0 << QStringList{"V=  spaced  "}
        << line("Paths/Quoted", "  spaced  ", file);
    // ";Hidden=1" is a comment, so the key is absent and DEF replaces the old value of V.
    QTest::newRow("commented key is absent") << tokens("General", "Hidden") << QStringList{"V=old"} << 0
                                             << QStringList{"V=DEF"} << line("General/Hidden", "DEF", file);
    // Out exists only under Paths; the lookup stays within the named section.
    QTest::newRow("key of another section is absent")
        << tokens("General", "Out") << QStringList{} << 0 << QStringList{"V=DEF"} << line("General/Out", "DEF", file);
    // The quotes around the file name are removed, and the log shows the name without them.
    QTest::newRow("quoted file name, absent key")
        << tokens("Paths", "Nothing", "\"" + file + "\"") << QStringList{} << 0 << QStringList{"V=DEF"}
        << line("Paths/Nothing", "DEF", file);
    // A missing file is not an error: V gets DEF and the result is 0.
    QTest::newRow("missing file") << tokens("General", "Path", "{dir}/none.ini") << QStringList{} << 0
                                  << QStringList{"V=DEF"} << line("General/Path", "DEF", "{dir}/none.ini");
    // A folder is refused with -1, and V keeps its old value.
    QTest::newRow("a folder: refused with the reason")
        << tokens("General", "Path", "{dir}/sub") << QStringList{"V=old"} << -1 << QStringList{"V=old"}
        << QStringList{"Error: can not read the ini file {dir}/sub: it is not a regular file", ""};
    // A lone quote reduces to an empty file name and is refused.
    QTest::newRow("no file name") << tokens("General", "Path", "\"") << QStringList{} << -1 << QStringList{"!V"}
                                  << QStringList{"Error: You have not provided the ini file name!", ""};
    // Without -f, the default of one blank counts as no file name.
    QTest::newRow("no -f: the blank default names no file")
        << QStringList{"-s", "General", "-i", "Path", "-d", "x", "-V", "V"} << QStringList{} << -1
        << QStringList{"!V"} << QStringList{"Error: You have not provided the ini file name!", ""};
    // Without -V the call fails with -1 and logs only the error.
    QTest::newRow("no variable name") << QStringList{"-f", file, "-s", "General", "-i", "Path", "-d", "x"}
                                      << QStringList{} << -1 << QStringList{}
                                      << QStringList{"Error: the variable name is empty!", ""};
}

void FilesTest::readIni()
{
    // The fixture is rewritten for each row. The final comparison shows that reading never changes
    // the file.
    writeFile(m_dir + QStringLiteral("/read.ini"), iniFixture);
    runCase(BIReadIniNamespace::Name, m_places);
    QCOMPARE(readFile(m_dir + QStringLiteral("/read.ini")), iniFixture);
}

void FilesTest::readIniWithoutVariableSet()
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // With no variable set the call returns -3 and logs only the null-object line.
    doc->getVariableManager()->popVariables(KVariableManager::GlobalLevel);
    const Call call = callBuiltin(BIReadIniNamespace::Name,
                                  {"-f", m_dir + "/read.ini", "-s", "S", "-i", "I", "-d", "D", "-V", "V"}, doc.ptr());
    QCOMPARE(call.result, -3L);
    QCOMPARE(call.log, joinLogLines({"variable is null object", ""}));
}

void FilesTest::writeIni_data()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QByteArray>("before");  // the file; null: no file
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("log");

    const QString file = QStringLiteral("{dir}/write.ini");
    const auto tokens = [&](const QString& section, const QString& item, const QString& value) {
        return QStringList{"-f", file, "-s", section, "-i", item, "-V", value};
    };
    const auto line = [&](const QString& key, const QString& value) {
        return QStringList{"Write Ini File, Key:" + key + ", Value:" + value + ", to file " + file, ""};
    };
    // replaced works on a copy, because QByteArray::replace changes the array it is called on.
    const auto replaced = [](const char* from, const char* to) {
        return QByteArray(iniFixture).replace(from, to);
    };

    // Only the Path line changes; comments, blank lines and the other keys stay byte for byte.
    QTest::newRow("one value changes, the rest stays")
        << tokens("General", "Path", "D:\\new\\") << iniFixture << 0
        << replaced("Path=C:\\tools\\bin\\\n", "Path=D:\\new\\\n") << line("General/Path", "D:\\new\\");
    // The existing line keeps its key spelling and its blanks around "=", but the old trailing
    // blanks go.
    QTest::newRow("spelling and spacing of the key stay")
        << tokens("general", "NAME", "Other") << iniFixture << 0 << replaced("Name = Tolvane   \n", "Name = Other\n")
        << line("general/NAME", "Other");
    // The new key goes directly after the last line of General, before the blank line that
    // separates the sections.
    QTest::newRow("new key at the end of its section")
        << tokens("General", "Added", "1") << iniFixture << 0
        << replaced("# kept comment\n", "# kept comment\nAdded=1\n") << line("General/Added", "1");
    // Paths is the last section, so its new key ends up at the end of the file.
    QTest::newRow("new key in the last section")
        << tokens("Paths", "New", "x") << iniFixture << 0 << iniFixture + "New=x\n" << line("Paths/New", "x");
    // A new section is appended after a blank line.
    QTest::newRow("new section") << tokens("Extra", "K", "v") << iniFixture << 0 << iniFixture + "\n[Extra]\nK=v\n"
                                 << line("Extra/K", "v");
    // A value with leading or trailing blanks is written in quotes so that reading it keeps the
    // blanks.
    QTest::newRow("value with outer blanks is quoted")
        << tokens("Paths", "Out", " a ") << iniFixture << 0 << replaced("Out=/tmp/out", "Out=\" a \"")
        << line("Paths/Out", " a ");
    // The new line uses the file's own CRLF line ends.
    QTest::newRow("CRLF file keeps its line ends")
        << tokens("S", "B", "2") << QByteArray("[S]\r\nA=1\r\n") << 0 << QByteArray("[S]\r\nA=1\r\nB=2\r\n")
        << line("S/B", "2");
    // A line end is added to the last line before the new key is written.
    QTest::newRow("last line without line end")
        << tokens("S", "B", "2") << QByteArray("[S]\nA=1") << 0 << QByteArray("[S]\nA=1\nB=2\n") << line("S/B", "2");
    // A null "before" means no file. The write creates it with the section and the key.
    QTest::newRow("new file") << tokens("S", "K", "V") << QByteArray() << 0 << QByteArray("[S]\nK=V\n")
                              << line("S/K", "V");
    // This row writes into a new nested folder, not write.ini, so write.ini stays missing. Success
    // is shown by the result 0 and the log.
    QTest::newRow("new file in a new folder")
        << QStringList{"-f", "\"{dir}/newdir/deeper/w.ini\"", "-s", "S", "-i", "K", "-V", "V"} << QByteArray() << 0
        << QByteArray("<missing>")
        << QStringList{"Write Ini File, Key:S/K, Value:V, to file {dir}/newdir/deeper/w.ini", ""};
    // A line break in a value is refused, because it would start a new section. The file stays
    // unchanged.
    QTest::newRow("line break in a value is refused")
        << tokens("General", "Path", "a\n[Evil]") << iniFixture << -1 << iniFixture
        << QStringList{"Error: can not write the ini file " + file
                           + ": a section, key or value can not hold a line break",
                       ""};
    QTest::newRow("empty key is refused")
        << tokens("General", "", "x") << iniFixture << -1 << iniFixture
        << QStringList{"Error: can not write the ini file " + file + ": \"\" can not be a key", ""};
    // A key containing "=" would be read back as a different key and value, so it is refused.
    QTest::newRow("key with = is refused")
        << tokens("General", "a=b", "x") << iniFixture << -1 << iniFixture
        << QStringList{"Error: can not write the ini file " + file + ": \"a=b\" can not be a key", ""};
    // Without -f the call fails and the fixture is untouched.
    QTest::newRow("no file name") << QStringList{"-s", "S", "-i", "K", "-V", "V"} << iniFixture << -1 << iniFixture
                                  << QStringList{"Error: You have not provided the ini file name!", ""};
}

void FilesTest::writeIni()
{
    QFETCH(QStringList, tokens);
    QFETCH(QByteArray, before);
    QFETCH(int, result);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, log);

    const QString path = m_dir + QStringLiteral("/write.ini");
    // The file is always removed first. It is written again only when "before" is not null, so a
    // null "before" leaves no file.
    QFile::remove(path);
    if (!before.isNull())
        writeFile(path, before);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // The tokens and the expected log go through the same placeholder expansion, so "{dir}"
    // matches on both sides.
    const Call call = callBuiltin(BIWRITEININamespace::Name, expand(tokens, m_places), doc.ptr());
    QCOMPARE(call.log, joinLogLines(expand(log, m_places)));
    QCOMPARE(int(call.result), result);
    QCOMPARE(readFile(path), after);
}

// A FIFO, a folder or a device where the ini file belongs: the call fails at
// once with the reason, waits for no writer, reads nothing without end, and
// leaves the thing as it was.
void FilesTest::iniFileThatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("builtin");
    QTest::addColumn<NotAFile>("kind");
    // Each of the two built-ins is combined with each of the three kinds, which gives six rows.
    for (const char* builtin : {BIReadIniNamespace::Name, BIWRITEININamespace::Name}) {
        QTest::addRow("%s: FIFO", builtin) << QString::fromLatin1(builtin) << NotAFile::Fifo;
        QTest::addRow("%s: folder", builtin) << QString::fromLatin1(builtin) << NotAFile::Folder;
        QTest::addRow("%s: /dev/zero", builtin) << QString::fromLatin1(builtin) << NotAFile::EndlessDevice;
    }
}

void FilesTest::iniFileThatIsNoRegularFile()
{
    QFETCH(QString, builtin);
    QFETCH(NotAFile, kind);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    // makeNotAFile puts the chosen kind of non-regular file where the ini file is expected.
    QVERIFY(Tolvane::Testing::makeNotAFile(kind, path));
    const bool reads = builtin == QLatin1String(BIReadIniNamespace::Name);
    const QStringList tokens = reads ? QStringList{"-f", path, "-s", "S", "-i", "K", "-d", "DEF", "-V", "V"}
                                     : QStringList{"-f", path, "-s", "S", "-i", "K", "-V", "new"};

    // boundedCall runs the call under a time bound. outcome.ended and outcome.failure report
    // whether it finished, so a call that blocks on the FIFO or keeps reading the device fails the
    // test instead of hanging it.
    const Tolvane::Testing::BoundedOutcome outcome = Tolvane::Testing::boundedCall([&] {
        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        const Call call = callBuiltin(builtin.toLatin1().constData(), tokens, doc.ptr());
        // The result and the log are packed into one "result|log" text so a single comparison
        // checks both.
        return QByteArray::number(qint64(call.result)) + '|' + call.log.toUtf8();
    });

    QVERIFY2(outcome.ended, qPrintable(outcome.failure));
    const QString verb = reads ? QStringLiteral("read") : QStringLiteral("write");
    QCOMPARE(QString::fromUtf8(outcome.answer),
             "-1|" + joinLogLines({"Error: can not " + verb + " the ini file " + path + ": it is not a regular file", ""}));
    // The path still is not a regular file (a symlink also passes), so the call left it as it was.
    QVERIFY(QFileInfo(path).isSymLink() || !QFileInfo(path).isFile());
}

// The disk fills up while the file is written: the call fails with the
// reason and the file stays as it was.
void FilesTest::writeIniOnAFullFileSystem_data()
{
    QTest::addColumn<int>("freeBytes"); // -1: nothing filled
    QTest::addColumn<long>("result");
    QTest::addColumn<QString>("reason"); // %1: the file
    // Without room even for the lock file that keeps other writers out.
    QTest::newRow("no room") << 0 << -1L << "cannot make the lock file %1.lock; the disk may be full";
    // The lock file fits into 4096 bytes, but the ini file of about 10 KB does not.
    QTest::newRow("room for a page") << 4096 << -1L << "cannot write %1: No space left on device";
    QTest::newRow("room enough") << -1 << 0L << QString();
}

void FilesTest::writeIniOnAFullFileSystem()
{
    QFETCH(int, freeBytes);
    QFETCH(long, result);
    QFETCH(QString, reason);
    Tolvane::Testing::SmallFileSystem disk;
    // The test is skipped when the small file system cannot be mounted.
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    const QString path = disk.filePath(QStringLiteral("settings.ini"));
    // About 6 KB, and a new value that makes it about 10 KB.
    const QByteArray old = iniFixture + "Long=" + QByteArray(6000, 'o') + '\n';
    writeFile(path, old);
    if (freeBytes >= 0)
        QVERIFY(disk.leaveFree(freeBytes));

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const QString value(4000, QLatin1Char('n'));
    const Call call = callBuiltin(BIWRITEININamespace::Name, {"-f", path, "-s", "Paths", "-i", "New", "-V", value},
                                  doc.ptr());
    // Room is made before the comparisons, so the disk is not left full when one of them ends the
    // test early.
    disk.makeRoom();

    QCOMPARE(call.result, result);
    // Hidden files are listed too, so any leftover lock file or temporary file would show up here.
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.ini"});
    if (result == 0) {
        // Paths is the last section, so the new key is simply appended.
        QCOMPARE(readFile(path), old + "New=" + value.toUtf8() + '\n');
    } else {
        QCOMPARE(readFile(path), old);
        QCOMPARE(call.log, joinLogLines({"Error: can not write the ini file " + path + ": " + reason.arg(path), ""}));
    }
}

// Another writer holds the file's lock (as QSettings takes it): the write
// waits for it, answering events meanwhile, and then keeps both changes.
void FilesTest::writeIniWaitsForAnotherWriter()
{
    const QString path = m_dir + QStringLiteral("/locked.ini");
    writeFile(path, iniFixture);
    // The lock is held through a unique_ptr so the timer can release it by destroying it.
    // tryLock(0) does not wait.
    auto other = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    QVERIFY(other->tryLock(0));
    bool released = false;
    // After 200 ms the other writer makes its change and then releases the lock.
    QTimer::singleShot(200, [&] {
        writeFile(path, iniFixture + "Other=1\n");
        other.reset();
        released = true;
    });

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(BIWRITEININamespace::Name, {"-f", path, "-s", "Paths", "-i", "New", "-V", "x"},
                                  doc.ptr());
    // This can only be true if the write kept the event loop running while it waited.
    QVERIFY(released);
    QCOMPARE(call.result, 0L);
    // The file is read after the lock is obtained, so the other writer's Other=1 is kept and New=x
    // follows it.
    QCOMPARE(readFile(path), iniFixture + "Other=1\nNew=x\n");
    // The writer removes its lock file when it is done.
    QVERIFY(!QFile::exists(path + QStringLiteral(".lock")));
}

// A stop ends the wait for another writer at once; the file stays.
void FilesTest::stopEndsTheWaitForAnotherWriter()
{
    const QString path = m_dir + QStringLiteral("/held.ini");
    writeFile(path, iniFixture);
    QLockFile other(path + QStringLiteral(".lock"));
    // The lock is held for the whole test; only the stop 100 ms later can end the wait.
    QVERIFY(other.tryLock(0));
    QTimer::singleShot(100, [] { Hollyfet::requestRunStop(); });

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    QElapsedTimer timer;
    timer.start();
    const Call call = callBuiltin(BIWRITEININamespace::Name, {"-f", path, "-s", "Paths", "-i", "New", "-V", "x"},
                                  doc.ptr());
    // Without the stop the writer would wait this long for the other one.
    constexpr int WriterWaitMs = 40 * 1000;
    QVERIFY2(timer.elapsed() < WriterWaitMs, "the wait went on after the stop");
    // A stopped wait fails with -1 and its reason, and the file keeps the fixture bytes.
    QCOMPARE(call.result, -1L);
    QCOMPARE(call.log, joinLogLines({"Error: can not write the ini file " + path
                                         + ": the run was stopped while waiting for another writer",
                                     ""}));
    QCOMPARE(readFile(path), iniFixture);
}

// Texts that a naive ini writer mangles come back as they were written.
void FilesTest::writeThenReadGivesTheValueBack_data()
{
    QTest::addColumn<QString>("value");

    // Each value contains something an ini writer must quote or escape, such as trailing
    // backslashes, outer blanks, quotes, = and ; signs, comment signs, commas, an empty text or
    // non-ASCII letters.
    QTest::newRow("backslashes") << "C:\\a\\b\\";
    QTest::newRow("outer blanks") << "  both  ";
    QTest::newRow("quotes") << "\"quoted\"";
    QTest::newRow("equals and semicolon") << "a=b;c";
    QTest::newRow("comment signs") << "; not # a comment";
    QTest::newRow("commas") << "a, b";
    QTest::newRow("empty") << "";
    QTest::newRow("unicode") << QStringLiteral("Grüße 日本");
}

void FilesTest::writeThenReadGivesTheValueBack()
{
    QFETCH(QString, value);
    const QString path = m_dir + QStringLiteral("/roundtrip.ini");
    writeFile(path, iniFixture);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // The value goes into Paths/Out and is read back into V with the same document.
    QCOMPARE(callBuiltin(BIWRITEININamespace::Name, {"-f", path, "-s", "Paths", "-i", "Out", "-V", value}, doc.ptr())
                 .result,
             0L);
    QCOMPARE(callBuiltin(BIReadIniNamespace::Name,
                         {"-f", path, "-s", "Paths", "-i", "Out", "-d", "DEF", "-V", "V"}, doc.ptr())
                 .result,
             0L);
    verifyVariables(*doc, {"V=" + value});
    // The other keys are untouched.
    QCOMPARE(callBuiltin(BIReadIniNamespace::Name,
                         {"-f", path, "-s", "General", "-i", "Path", "-d", "DEF", "-V", "P"}, doc.ptr())
                 .result,
             0L);
    // General/Path still reads back with its backslashes after the write.
    verifyVariables(*doc, {"P=C:\\tools\\bin\\"});
}

void FilesTest::filePath_data()
{
    addCaseColumns();
    const auto stored = [](const char* operation, const QString& value) {
        // "Varialbe" is spelled exactly as the built-in logs it.
        return QStringList{QLatin1String(operation), "", "Set Varialbe :R, to new value:" + value, ""};
    };
    // -e gives the input path and -o the variable R that receives the result.
    const auto row = [&](const char* name, const QString& path, const QStringList& options, const char* operation,
                         const QString& result) {
        QTest::newRow(name) << QStringList{"-e", path, "-o", "R"} + options << QStringList{} << 0
                            << QStringList{"R=" + result} << stored(operation, result);
    };

    row("name", "/a/b/file.txt", {"-1"}, "Get File Name:", "file.txt");
    row("path", "/a/b/file.txt", {"-2"}, "Get File Path:", "/a/b");
    // The drive of a Unix path is "/".
    row("drive", "/a/b/file.txt", {"-3"}, "Get File Drive:", "/");
    row("extension", "/a/b/file.txt", {"-4"}, "Get File Extension:", "txt");
    row("change extension", "/a/b/file.txt", {"-5", "-6", "doc"}, "Change File Extension:", "/a/b/file.doc");
    row("change extension given with its dot", "/a/b/file.txt", {"-5", "-6", ".doc"}, "Change File Extension:",
        "/a/b/file.doc");
    // Only the last suffix is replaced: .gz becomes .zip and .tar stays.
    row("change the last extension only", "/a/x.tar.gz", {"-5", "-6", "zip"}, "Change File Extension:",
        "/a/x.tar.zip");
    // The dot in the folder name is not taken as an extension, so ".doc" is added to the file
    // name.
    row("add an extension: the dot comes too", "/a.dir/file", {"-5", "-6", "doc"}, "Change File Extension:",
        "/a.dir/file.doc");
    // -5 without -6 means an empty new extension, which removes the old one together with its dot.
    row("empty new extension removes it", "/a/file.txt", {"-5"}, "Change File Extension:", "/a/file");
    // -7 strips every trailing slash and backslash, not just one.
    row("remove every end separator", "/a/b//\\\\/", {"-7"}, "Remove end backslash:", "/a/b");
    row("include end separator", "/a/b", {"-8"}, "Include end backslash:", "/a/b/");
    row("include: a slash is already one", "/a/b/", {"-8"}, "Include end backslash:", "/a/b/");
    // A trailing backslash already counts as a separator, so nothing is added.
    row("include: a backslash is already one", "a\\", {"-8"}, "Include end backslash:", "a\\");
    // Operations are checked in a fixed order, not in token order: -1 wins although -4 is given
    // first.
    row("first operation wins", "/a/file.txt", {"-4", "-1"}, "Get File Name:", "file.txt");

    // With no operation the input is trimmed and stored, and only the Set line is logged.
    QTest::newRow("no operation: unchanged")
        << QStringList{"-e", " /a/b ", "-o", "R"} << QStringList{} << 0 << QStringList{"R=/a/b"}
        << QStringList{"Set Varialbe :R, to new value:/a/b", ""};
    // -a takes the input from P, and references in its value are resolved: $D/y.txt becomes
    // /x/y.txt, whose name y.txt -r writes back into P.
    QTest::newRow("variable input, replaced, references resolved")
        << QStringList{"-a", "P", "-r", "-1"} << QStringList{"D=/x", "P=$D/y.txt"} << 0 << QStringList{"P=y.txt"}
        << QStringList{"Get File Name:", "", "Set Varialbe :P, to new value:y.txt", ""};
    // -r without -a has no variable to replace, so nothing is stored, only the operation line is
    // logged, and the result is still 0.
    QTest::newRow("replace without an input variable stores nothing")
        << QStringList{"-e", "/a/f.txt", "-r", "-4"} << QStringList{} << 0 << QStringList{"! "}
        << QStringList{"Get File Extension:", ""};
    // With neither -e nor -a the call fails with -1.
    QTest::newRow("no input") << QStringList{"-4", "-o", "R"} << QStringList{} << -1 << QStringList{"!R"}
                              << QStringList{"Error: the input string is empty!", ""};
}

void FilesTest::filePath()
{
    // These rows use no placeholders, so none are passed.
    runCase(BIStringFileNamespace::Name);
}

TOLVANE_TEST_MAIN(FilesTest)
#include "tst_files.moc"
