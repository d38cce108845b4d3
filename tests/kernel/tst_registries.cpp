/*
 * Tests three process-wide registries. BuildInFuncFactory maps names to built-in functions and
 * runs reset and stop hooks. KCommandPath keeps program paths keyed by application and executor
 * and saves them as CommandPath.xml in the application directory. KCounter hands out rising IDs.
 * All the tests share these singletons, so later tests read values relative to what came before.
 * The full-disk test points TOLVANE_APP_DIR at a small file system and restores everything
 * afterwards.
 */
#include "AppPaths.h"
#include "BuildInFuncFactory.h"
#include "KCommandPath.h"
#include "KCounter.h"

#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QScopeGuard>
#include <QtTest>

namespace {
// These count hook calls across the test functions. Registered hooks stay registered, so
// stopRunsStopHooksOnly compares resets with the value it found first.
int resets = 0;
int stops = 0;
long first(int, char**, KMultiFlowDoc*, std::string& log) { log += "first\r\n"; return 1; }
long second(int, char**, KMultiFlowDoc*, std::string&) { return 2; }

// Registered before main(), as the built-in library's initialisers do.
const bool registeredEarly = BuildInFuncFactory::instance()->registerClass("Early Bird", &first);
}

class TestRegistries : public QObject
{
    Q_OBJECT
private slots:
    void registrationBeforeMain()
    {
        // The initializer ran before main and its registration succeeded.
        QVERIFY(registeredEarly);
        QVERIFY(BuildInFuncFactory::instance()->getFunction("Early Bird") == &first);
    }

    void firstRegistrationWins()
    {
        BuildInFuncFactory* factory = BuildInFuncFactory::instance();
        QVERIFY(factory->registerClass("Condition Check(IF)", &first));
        // A second registration under the same name is refused with false, and so is an empty
        // name.
        QVERIFY(!factory->registerClass("Condition Check(IF)", &second));
        QVERIFY(!factory->registerClass("", &second));
        QVERIFY(factory->getFunction("Condition Check(IF)") == &first);
        QVERIFY(!factory->getFunction("condition check(if)")); // exact names
        QVERIFY(!factory->getFunction("Missing"));
        const auto names = factory->names();
        // After these attempts, names() lists the name only once.
        QCOMPARE(std::count(names.begin(), names.end(), std::string("Condition Check(IF)")), 1L);
    }

    void cleanupRunsHooksAndKeepsRegistry()
    {
        BuildInFuncFactory* factory = BuildInFuncFactory::instance();
        factory->registerResetHook([] { ++resets; });
        const size_t before = factory->names().size();
        // Each cleanup runs the reset hook, so two calls give 2. The registered functions stay.
        factory->cleanupBuildins();
        factory->cleanupBuildins();
        QCOMPARE(resets, 2);
        QCOMPARE(factory->names().size(), before);
        QVERIFY(factory->getFunction("Early Bird"));
    }

    void stopRunsStopHooksOnly()
    {
        BuildInFuncFactory* factory = BuildInFuncFactory::instance();
        factory->registerStopHook([] { ++stops; });
        const int resetsBefore = resets;
        // stopBuildins runs stop hooks only, so resets does not change.
        factory->stopBuildins();
        QCOMPARE(stops, 1);
        QCOMPARE(resets, resetsBefore);
    }

    void commandPathKeysReachOneEntry()
    {
        KCommandPath* table = KCommandPath::instance();
        // The key is "application:executor", or the executor alone when the application is empty.
        QCOMPARE(KCommandPath::makeKey("make", "GNU Make"), std::string("GNU Make:make"));
        QCOMPARE(KCommandPath::makeKey("cmake", ""), std::string("cmake"));

        table->setValue("make", "GNU Make", "GNU Make_build", "/opt/a/make", false);
        QCOMPARE(table->getValue("make", "GNU Make"), std::string("/opt/a/make"));
        QCOMPARE(table->getValue("GNU Make:make"), std::string("/opt/a/make"));

        // Set by key alone (the path dialog), found again by executor and application.
        table->setValue("GNU Make:make", "", "", "/opt/b/make", true);
        QCOMPARE(table->getValue("make", "GNU Make"), std::string("/opt/b/make"));
        // The first setValue here passes false, yet the path was set, because no path existed yet.
        // Setting by key alone reaches the same single entry.
        QCOMPARE(table->entries().count("GNU Make:make"), size_t(1));

        table->setValue("make", "GNU Make", "GNU Make_clean", "", true);
        // Sub-commands accumulate, joined by ";".
        QCOMPARE(table->entries().at("GNU Make:make").getSubCommandStr(), std::string("GNU Make_build;GNU Make_clean"));
        QCOMPARE(table->getValue("unknown", ""), std::string());
    }

    void commandPathKeepsAnExistingPathUnlessOverwritten()
    {
        KCommandPath* table = KCommandPath::instance();
        table->setValue("sh", "", "", "/bin/sh", true);
        // Without overwrite, an existing path is kept.
        table->setValue("sh", "", "", "/elsewhere/sh", false);
        QCOMPARE(table->getValue("sh", ""), std::string("/bin/sh"));
        table->setValue("gone", "", "", "/does/not/exist", true);
        // The old path names no file, so the test expects it to be replaced even without
        // overwrite.
        table->setValue("gone", "", "", "/bin/true", false);
        QCOMPARE(table->getValue("gone"), std::string("/bin/true"));
    }

    void commandPathSavesAndReloads()
    {
        KCommandPath* table = KCommandPath::instance();
        table->setValue("tool", "Ünïcode App", "p", "/opt/Grüße/tool", true);
        QVERIFY(table->save());
        QCOMPARE(QString::fromStdString(table->fileName()),
                 QString::fromStdString(GetApplicationDirectory()) + "/CommandPath.xml");
        table->setValue("tool", "Ünïcode App", "", "/changed", true);
        // reload rereads the saved file and discards the unsaved change to "/changed".
        table->reload();
        QCOMPARE(table->getValue("tool", "Ünïcode App"), std::string("/opt/Grüße/tool"));
    }

    void commandPathSurvivesGarbage()
    {
        QFile file(QString::fromStdString(KCommandPath::instance()->fileName()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is cut off mid-element. The complete entry before the cut is still read.
        file.write("<CommandPath><Command key=\"k\" path=\"/p\"/><Command");
        file.close();
        KCommandPath::instance()->reload();
        QCOMPARE(KCommandPath::instance()->getValue("k"), std::string("/p"));
    }

    // The disk fills up while the table is written: the save answers false
    // and the old file stays as it was.
    void commandPathSaveOnAFullFileSystem_data()
    {
        // 0 and 4096 free bytes both leave too little room for the roughly 9 KB table.
        QTest::addColumn<int>("freeBytes"); // -1: nothing filled
        QTest::addColumn<bool>("saved");
        QTest::newRow("no room") << 0 << false;
        QTest::newRow("room for a page") << 4096 << false;
        QTest::newRow("room enough") << -1 << true;
    }

    void commandPathSaveOnAFullFileSystem()
    {
        QFETCH(int, freeBytes);
        QFETCH(bool, saved);
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QByteArray appDir = qgetenv("TOLVANE_APP_DIR");
        // Runs on every exit, QSKIP and failures included. It restores the variable, drops the
        // sixty tool entries and reloads, so later tests see the old table.
        const auto restore = qScopeGuard([&] {
            qputenv("TOLVANE_APP_DIR", appDir);
            for (int i = 0; i < 60; ++i)
                KCommandPath::instance()->removeValue("tool" + std::to_string(i));
            KCommandPath::instance()->reload();
        });
        qputenv("TOLVANE_APP_DIR", QFile::encodeName(disk.path()));
        KCommandPath* table = KCommandPath::instance();
        const QString path = disk.filePath("CommandPath.xml");
        // fileName follows TOLVANE_APP_DIR at the time of the call.
        QCOMPARE(QString::fromStdString(table->fileName()), path);
        QVERIFY(table->save());
        QFile oldFile(path);
        QVERIFY(oldFile.open(QIODevice::ReadOnly));
        const QByteArray oldContent = oldFile.readAll();
        oldFile.close();

        // About 9 KB: more than a page, less than one write buffer.
        for (int i = 0; i < 60; ++i)
            table->setValue("tool" + std::to_string(i), "", "", "/opt/tools/" + std::string(100, 'x'), true);
        if (freeBytes >= 0)
            QVERIFY(disk.leaveFree(freeBytes));
        std::string reason;
        QCOMPARE(table->save(&reason), saved);
        // reason is filled exactly when the save fails.
        QCOMPARE(reason.empty(), saved);
        disk.makeRoom();

        // Hidden is included, so any leftover dot file would show up. Only CommandPath.xml may
        // remain.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"CommandPath.xml"});
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (saved) {
            table->reload();
            QCOMPARE(table->getValue("tool59"), "/opt/tools/" + std::string(100, 'x'));
        } else {
            QCOMPARE(file.readAll(), oldContent);
        }
    }

    void countersAreFreshAfterReserve()
    {
        const unsigned a = KCounter::generateID();
        const unsigned b = KCounter::generateID();
        QVERIFY(b > a);
        // reserveID moves the counter past the given value. A smaller value, such as 1, does not
        // lower it.
        KCounter::reserveID(b + 1000);
        QVERIFY(KCounter::generateID() > b + 1000);
        KCounter::reserveID(1); // never goes back
        QVERIFY(KCounter::generateID() > b + 1000);
    }
};

TOLVANE_TEST_MAIN(TestRegistries)
#include "tst_registries.moc"
