#include "TestMain.h"

#include "BuildInFuncFactory.h"
#include "BuiltinLibrary.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QTest>

#include <string>
#include <vector>

namespace {

const std::vector<std::string> tableOrder = {
    "Indicate Build Fail", "Indicate Build Success", "Check Dir or File", "File Dir Iterator",
    "Condition Check(IF)", "Show Messagebox", "Read Ini File", "Select File or Dir", "Change Case",
    "stringcompare", "stringreplace", "substring", "Trim", "Variables Input Dialog", "Write Ini File",
    "File Path String Operation", "Play Sound", "Edit Variable",
};

std::vector<BuiltinEntry> registeredEntries()
{
    std::vector<BuiltinEntry> entries;
    for (const std::string& name : BuildInFuncFactory::instance()->names())
        entries.push_back(BuildInFuncFactory::instance()->getFunction(name));
    return entries;
}

// Points the application directory at another folder while it lives.
class ApplicationDirectoryOverride
{
public:
    explicit ApplicationDirectoryOverride(const QString& folder)
        : m_saved(qgetenv("TOLVANE_APP_DIR"))
    {
        qputenv("TOLVANE_APP_DIR", folder.toLocal8Bit());
    }
    ~ApplicationDirectoryOverride() { qputenv("TOLVANE_APP_DIR", m_saved); }

    ApplicationDirectoryOverride(const ApplicationDirectoryOverride&) = delete;
    ApplicationDirectoryOverride& operator=(const ApplicationDirectoryOverride&) = delete;

private:
    const QByteArray m_saved;
};

} // namespace

// This program links the built-in library but calls none of its symbols, as a
// program that only runs built-in nodes does; a linker that drops unused
// libraries leaves it out. The built-ins must be there all the same once
// loadBuiltinLibrary() answers true. The failures run first: after one
// success every call answers true.
class LinkedLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void failureIsReported_data();
    void failureIsReported();
    void loadRegistersEveryBuiltinInOrder();
    void secondCallRegistersNothingTwice();
};

void LinkedLibraryTest::failureIsReported_data()
{
    QTest::addColumn<QString>("standIn"); // what lies in the folder as libHollyfet.so
    QTest::addColumn<QString>("reason");  // a part of the error text

    QTest::newRow("no library") << "" << "libHollyfet.so";
    QTest::newRow("no initBuildInLibrary") << "libTolvaneNoBuiltinInit.so" << "initBuildInLibrary";
    QTest::newRow("not a library") << "text" << "libHollyfet.so";
}

void LinkedLibraryTest::failureIsReported()
{
    QFETCH(QString, standIn);
    QFETCH(QString, reason);

    Tolvane::Testing::TestEnvironment* environment = Tolvane::Testing::TestEnvironment::current();
    const QString folder = environment->makeScratchDirectory(QString::fromLatin1(QTest::currentDataTag()));
    const QString library = folder + QStringLiteral("/libHollyfet.so");
    if (standIn == QLatin1String("text")) {
        QFile file(library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    } else if (!standIn.isEmpty()) {
        QVERIFY(QFile::link(environment->applicationDirectory() + QLatin1Char('/') + standIn, library));
    }
    ApplicationDirectoryOverride override(folder);

    QVERIFY(!loadBuiltinLibrary(nullptr));
    std::string error;
    QVERIFY(!loadBuiltinLibrary(&error));
    QVERIFY2(QString::fromStdString(error).contains(reason), error.c_str());
}

void LinkedLibraryTest::loadRegistersEveryBuiltinInOrder()
{
    std::string error;
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
    QCOMPARE(BuildInFuncFactory::instance()->names(), tableOrder);
    for (const std::string& name : tableOrder)
        QVERIFY2(BuildInFuncFactory::instance()->getFunction(name), name.c_str());
}

void LinkedLibraryTest::secondCallRegistersNothingTwice()
{
    const std::vector<BuiltinEntry> entries = registeredEntries();
    QCOMPARE(entries.size(), tableOrder.size());

    std::string error;
    QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
    QCOMPARE(BuildInFuncFactory::instance()->names(), tableOrder);
    QVERIFY(registeredEntries() == entries);

    // Once loaded, the library is not looked for again.
    ApplicationDirectoryOverride override(
        Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(QStringLiteral("empty")));
    QVERIFY(loadBuiltinLibrary(nullptr));
    QCOMPARE(BuildInFuncFactory::instance()->names(), tableOrder);
}

TOLVANE_TEST_MAIN(LinkedLibraryTest)
#include "tst_linkedlibrary.moc"
