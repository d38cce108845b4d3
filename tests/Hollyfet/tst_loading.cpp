/*
 * Tests that loadBuiltinLibrary() finds the built-in library in the application directory and
 * fills the BuildInFuncFactory registry with it. QTest runs the slots in the order they are
 * declared, so initTestCase performs the one load that every later slot depends on. The later
 * slots then check the order and distinctness of the names, a direct second call of the exported
 * init function, a real call through a registered entry, and the stop hooks reached through the
 * registry. The last slot calls cleanupBuildins() both before and after its own check.
 */
#include "TestMain.h"

#include "AppPaths.h"
#include "BuildInFuncFactory.h"
#include "BuiltinLibrary.h"
#include "KMultiFlowDoc.h"

#include <QLibrary>
#include <QObject>
#include <QSet>
#include <QTest>

// Loads the built-in library from the application directory, as the main
// program does; this test program does not link it.
class LoadingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyBuiltinIsRegisteredInOrder();
    void initFunctionIsExported();
    void registeredEntryRuns();
    void stopHookIsRegistered();
};

void LoadingTest::initTestCase()
{
    // An empty registry here shows that every name checked later comes from the library that
    // loadBuiltinLibrary() loads at run time.
    QVERIFY(BuildInFuncFactory::instance()->names().empty());
    std::string error;
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
}

void LoadingTest::everyBuiltinIsRegisteredInOrder()
{
    const std::vector<std::string> expected = {
        "Indicate Build Fail", "Indicate Build Success", "Check Dir or File", "File Dir Iterator",
        "Condition Check(IF)", "Show Messagebox", "Read Ini File", "Select File or Dir", "Change Case",
        "stringcompare", "stringreplace", "substring", "Trim", "Variables Input Dialog", "Write Ini File",
        "File Path String Operation", "Play Sound", "Edit Variable",
    };
    const BuildInFuncFactory* registry = BuildInFuncFactory::instance();
    QCOMPARE(registry->names(), expected);

    // If two names resolved to the same function, the set would hold fewer than the 18 names and
    // the size check below would fail.
    QSet<BuiltinEntry> entries;
    for (const std::string& name : expected) {
        QVERIFY2(registry->getFunction(name), name.c_str());
        entries.insert(registry->getFunction(name));
    }
    QCOMPARE(entries.size(), qsizetype(expected.size()));
}

void LoadingTest::initFunctionIsExported()
{
    // The library is already loaded by initTestCase, so init() runs a second time; the count
    // staying at 18 shows that a repeated init adds no duplicate names.
    QLibrary library(QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/libHollyfet.so"));
    using InitFunction = void (*)();
    const auto init = reinterpret_cast<InitFunction>(library.resolve("initBuildInLibrary"));
    QVERIFY(init);
    init();
    QCOMPARE(BuildInFuncFactory::instance()->names().size(), size_t(18));
}

void LoadingTest::registeredEntryRuns()
{
    const BuiltinEntry entry = BuildInFuncFactory::instance()->getFunction("Condition Check(IF)");
    QVERIFY(entry);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    char flag[] = "-c";
    char expression[] = "2 > 1";
    char* argv[] = {flag, expression};
    std::string log;
    // The two tokens are passed as "-c" followed by the expression; 2 > 1 is true, so the entry is
    // expected to return 1 and log both the expression and the result.
    QCOMPARE(entry(2, argv, doc.ptr(), log), 1L);
    QCOMPARE(log, std::string("If statement: Expression : 2 > 1, Result:True\r\n\r\n"));
}

// The runner does not link the library either: it stops the built-ins
// through the registry's stop hooks. After the stop a wait for a missing path
// ends at once.
void LoadingTest::stopHookIsRegistered()
{
    // With the stop hooks fired, a "Check Dir or File" wait on a path that never exists has to
    // return 0 with a "Stopped waiting" line instead of blocking the test.
    BuildInFuncFactory::instance()->cleanupBuildins();
    BuildInFuncFactory::instance()->stopBuildins();

    const BuiltinEntry check = BuildInFuncFactory::instance()->getFunction("Check Dir or File");
    QVERIFY(check);
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    std::string type = "Dir or File Exist", path = "/nonexistent/never", wait = "TRUE";
    std::string t = "-t", i = "-i", w = "-w";
    // std::string::data() gives writable char pointers, which the char* argv of the entry needs.
    char* argv[] = {t.data(), type.data(), i.data(), path.data(), w.data(), wait.data()};
    std::string log;
    QCOMPARE(check(6, argv, doc.ptr(), log), 0L);
    QVERIFY2(log.find("Stopped waiting for File/dir:  /nonexistent/never") != std::string::npos, log.c_str());
    BuildInFuncFactory::instance()->cleanupBuildins();
}

TOLVANE_TEST_MAIN(LoadingTest)
#include "tst_loading.moc"
