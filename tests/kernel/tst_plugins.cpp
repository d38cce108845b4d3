/*
 * Exercises the plugin layer: how a KPlugin derives its lookup keys from its PluginConfig, how the
 * PluginManager singleton registers, replaces, finds and drops plugins, and how queryInterface
 * resolves an "Execute" entry point, either from a shared library or from the BuildInFuncFactory
 * registry of built-in functions. init and cleanup clear the manager, so each test starts from an
 * empty registry. The helpers build configurations that carry only the fields a test needs, and
 * callEntry invokes a resolved library entry. The library tests expect the TolvaneTestPlugin
 * libraries to sit in the application directory.
 */
#include "TestMain.h"

#include "AppPaths.h"
#include "BuildInFuncFactory.h"
#include "KPlugin.h"
#include "PluginManager.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Empty defaults for uuid, file and group let a test state only the name. An empty group is what
// makes pluginIndex fall back to the bare name, as pluginKeys checks.
XPtr<PluginConfig> makeConfig(const std::string& name, const std::string& uuid = std::string(),
                              const std::string& file = std::string(), const std::string& group = std::string())
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setName(name);
    config->setUUID(uuid);
    config->setPluginConfigFile(file);
    config->setGroup(group);
    return config;
}

// Every library plugin is named "echo" with type "plugin", and the executor names the library.
// When formFile is given, its folder is a further place the library is looked for, as
// libraryBesideFormFile shows.
XPtr<KPlugin> makeLibraryPlugin(const std::string& executor, const std::string& formFile = std::string())
{
    XPtr<PluginConfig> config = makeConfig("echo", "", formFile);
    config->setType("plugin");
    config->setExecutor(executor);
    return XPtr<KPlugin>(new KPlugin(config));
}

QString applicationDirectory()
{
    return QString::fromStdString(GetApplicationDirectory());
}

// Calls an entry point as the runner does: UTF-8 arguments, no program name.
int callEntry(void* entry, const std::vector<std::string>& arguments, std::string& log)
{
    // argv points into the strings of arguments, so arguments must outlive the call. No trailing
    // null pointer is appended, so the entry has to rely on argc.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // libraryEntryPoint expects the test library to return the argument count and to write each
    // argument and a newline to log. For example, {"-f", "Größe ✓", "a b"} gives 3 and three
    // lines.
    return reinterpret_cast<PluginEntry>(entry)(static_cast<int>(argv.size()), argv.data(), log);
}

// builtinA and builtinB have distinct return values and log lines, so builtinEntryPoint can tell
// which registered function queryInterface handed back.
long builtinA(int, char**, KMultiFlowDoc*, std::string& log)
{
    log += "A\r\n";
    return 1;
}

long builtinB(int, char**, KMultiFlowDoc*, std::string& log)
{
    log += "B\r\n";
    return 2;
}

} // namespace

class TestPlugins : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pluginKeys();
    void registryFindsByIndexAndFile();
    void registryReplaces_data();
    void registryReplaces();
    void registryFindsConfigByGroupAndName();
    void checkPluginExistenceDropsVanishedForms();

    void libraryEntryPoint_data();
    void libraryEntryPoint();
    void libraryBesideFormFile();
    void missingEntryPoints_data();
    void missingEntryPoints();
    void entryPointFromManyThreads();
    void builtinEntryPoint_data();
    void builtinEntryPoint();
};

void TestPlugins::init()
{
    // The manager is a process-wide singleton. Clearing it before each test keeps plugins from
    // earlier tests or data rows out of the sizes and lookups checked here.
    PluginManager::instance()->clear();
}

void TestPlugins::cleanup()
{
    // Clearing again after each test leaves no registered plugins behind for the next test case.
    PluginManager::instance()->clear();
}

void TestPlugins::pluginKeys()
{
    XPtr<PluginConfig> config = makeConfig("compile", "", "", "Compilers");
    config->setAppName("gcc");
    config->setExecutor("gcc.exe");
    const XPtr<KPlugin> plugin(new KPlugin(config));
    QCOMPARE(plugin->name(), std::string("compile"));
    // pluginIndex joins group and name with "::". Without a UUID, v2pluginIndex gives the same
    // text.
    QCOMPARE(plugin->pluginIndex(), std::string("Compilers::compile"));
    QCOMPARE(plugin->v2pluginIndex(), std::string("Compilers::compile"));
    // The key has the form "appName:executor", the same form KCommandPath::makeKey builds in
    // tst_registries.
    QCOMPARE(plugin->commandPathKey(), std::string("gcc:gcc.exe"));
    // The plugin reads its configuration live. Setting a UUID after construction makes
    // v2pluginIndex the UUID, which matches the configuration's own getPluginIndex.
    config->setUUID("{7}");
    QCOMPARE(plugin->v2pluginIndex(), std::string("{7}"));
    QCOMPARE(plugin->v2pluginIndex(), config->getPluginIndex());
    config->setGroup("");
    QCOMPARE(plugin->pluginIndex(), std::string("compile"));

    // A plugin built on a null configuration yields an empty index and no entry point, rather than
    // failing.
    const XPtr<KPlugin> empty(new KPlugin(XPtr<PluginConfig>()));
    QCOMPARE(empty->pluginIndex(), std::string());
    QVERIFY(!empty->queryInterface("Execute"));
}

void TestPlugins::registryFindsByIndexAndFile()
{
    PluginManager* manager = PluginManager::instance();
    // An empty name and a null configuration are both refused with a null plugin and nothing is
    // registered, so the size checked below counts only the two real plugins.
    QVERIFY(!manager->loadPlugin(makeConfig("")));
    QVERIFY(!manager->loadPlugin(XPtr<PluginConfig>()));

    const XPtr<KPlugin> withUuid = manager->loadPlugin(makeConfig("make", "{11}", "/plugins/Build/make.xml", "Build"));
    const XPtr<KPlugin> plain = manager->loadPlugin(makeConfig("copy", "", "/plugins/copy.xml"));
    QVERIFY(withUuid && plain);
    QCOMPARE(manager->size(), size_t(2));

    // getPlugin accepts either the group-qualified index or the UUID. The bare name "make" does
    // not reach a grouped plugin, and an empty key finds nothing.
    QVERIFY(manager->getPlugin("Build::make") == withUuid);
    QVERIFY(manager->getPlugin("{11}") == withUuid);
    QVERIFY(manager->getPlugin("copy") == plain);
    QVERIFY(!manager->getPlugin("make"));
    QVERIFY(!manager->getPlugin(""));
    QVERIFY(manager->getPluginByFile("/plugins/Build/make.xml") == withUuid);
    // File lookup compares normalised paths, so "/plugins/Build/../Build/./make.xml" reaches the
    // same plugin.
    QVERIFY(manager->getPluginByFile("/plugins/Build/../Build/./make.xml") == withUuid);
    QVERIFY(!manager->getPluginByFile("/plugins/other.xml"));
    QVERIFY(!manager->getPluginByFile(""));

    // The file a plugin is given counts from then on.
    plain->setFileName("/moved/copy.xml");
    QVERIFY(manager->getPluginByFile("/moved/copy.xml") == plain);

    manager->removePlugin(plain);
    QCOMPARE(manager->size(), size_t(1));
    QVERIFY(manager->plugins()[0] == withUuid);
}

// Each row loads a second plugin after a first one named "make" with UUID "{11}" and file
// "/plugins/make.xml". count is the registry size expected afterwards: 1 means the second replaced
// the first.
void TestPlugins::registryReplaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("count");

    // Neither plugin has a group, so both have the index "make" and match, even though their files
    // differ.
    QTest::newRow("same group and name") << "make" << "" << "/plugins/other.xml" << 1;
    QTest::newRow("same UUID") << "make2" << "{11}" << "/plugins/other.xml" << 1;
    // A new name and a new UUID still replace the first plugin when the form file is the same.
    QTest::newRow("same form file") << "renamed" << "{99}" << "/plugins/make.xml" << 1;
    QTest::newRow("another plugin") << "copy" << "{12}" << "/plugins/copy.xml" << 2;
}

void TestPlugins::registryReplaces()
{
    QFETCH(QString, name);
    QFETCH(QString, uuid);
    QFETCH(QString, file);
    QFETCH(int, count);

    PluginManager* manager = PluginManager::instance();
    const XPtr<KPlugin> first = manager->loadPlugin(makeConfig("make", "{11}", "/plugins/make.xml"));
    const XPtr<KPlugin> second =
        manager->loadPlugin(makeConfig(name.toStdString(), uuid.toStdString(), file.toStdString()));
    QCOMPARE(manager->size(), size_t(count));
    // The newer plugin is always found by its own key and by its file. The first one survives only
    // in the row where nothing matched, the row with count 2.
    QVERIFY(manager->getPlugin(second->v2pluginIndex()) == second);
    QVERIFY(manager->getPluginByFile(file.toStdString()) == second);
    const bool firstKept = manager->getPluginByFile("/plugins/make.xml") == first;
    QCOMPARE(firstKept, count == 2);
}

void TestPlugins::registryFindsConfigByGroupAndName()
{
    PluginManager* manager = PluginManager::instance();
    const XPtr<KPlugin> plugin = manager->loadPlugin(makeConfig("make", "{new}", "", "Build"));
    // A node's stored copy of an older version (another UUID) still finds its plugin.
    QVERIFY(manager->getPlugin(makeConfig("make", "{old}", "", "Build")) == plugin);
    // A configuration with the same UUID but no group also finds the plugin. With another group
    // and an unknown UUID, nothing matches.
    QVERIFY(manager->getPlugin(makeConfig("make", "{new}")) == plugin);
    QVERIFY(!manager->getPlugin(makeConfig("make", "{old}", "", "Other")));
    QVERIFY(!manager->getPlugin(XPtr<PluginConfig>()));
}

void TestPlugins::checkPluginExistenceDropsVanishedForms()
{
    const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("forms");
    const QString kept = folder + "/kept.xml";
    const QString vanishing = folder + "/vanishing.xml";
    // Empty files are enough here, because checkPluginExistence only needs the files to exist.
    for (const QString& path : {kept, vanishing}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    PluginManager* manager = PluginManager::instance();
    manager->loadPlugin(makeConfig("kept", "", kept.toStdString()));
    manager->loadPlugin(makeConfig("vanishing", "", vanishing.toStdString()));
    manager->loadPlugin(makeConfig("stored", "")); // made from a build file: no form file

    // With both form files present nothing is dropped. A plugin with no form file at all is kept
    // in both checks.
    manager->checkPluginExistence();
    QCOMPARE(manager->size(), size_t(3));
    QVERIFY(QFile::remove(vanishing));
    manager->checkPluginExistence();
    QCOMPARE(manager->size(), size_t(2));
    QVERIFY(manager->getPlugin("kept"));
    QVERIFY(manager->getPlugin("stored"));
    QVERIFY(!manager->getPlugin("vanishing"));
}

void TestPlugins::libraryEntryPoint_data()
{
    // Every row spells the executor of the same library differently: the suffix in either case, no
    // suffix, the Unix file name, an absolute path, and a backslash path through "..".
    QTest::addColumn<QString>("executor");

    QTest::newRow("Windows name") << "TolvaneTestPlugin.dll";
    QTest::newRow("Windows name in capitals") << "TolvaneTestPlugin.DLL";
    QTest::newRow("bare name") << "TolvaneTestPlugin";
    QTest::newRow("library file name") << "libTolvaneTestPlugin.so";
    QTest::newRow("absolute path") << applicationDirectory() + "/libTolvaneTestPlugin.so";
    QTest::newRow("Windows path") << "subdir\\..\\TolvaneTestPlugin.dll";
}

void TestPlugins::libraryEntryPoint()
{
    QFETCH(QString, executor);

    // Creates the folder that the "subdir\\..\\" row passes through, so that path can resolve.
    QDir(applicationDirectory()).mkpath("subdir");
    const XPtr<KPlugin> plugin = makeLibraryPlugin(executor.toStdString());
    void* entry = plugin->queryInterface("Execute");
    QVERIFY(entry);
    // Asking a second time returns the same address.
    QVERIFY(plugin->queryInterface("Execute") == entry);

    std::string log;
    // Arguments with non-ASCII characters and spaces arrive unchanged, one per log line.
    QCOMPARE(callEntry(entry, {"-f", "Größe ✓", "a b"}, log), 3);
    QCOMPARE(QString::fromStdString(log), QString::fromUtf8("-f\nGröße ✓\na b\n"));
}

void TestPlugins::libraryBesideFormFile()
{
    const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("beside");
    // The copy lives only in the scratch folder under a name the application directory lacks.
    // "BesideForm.dll" maps to libBesideForm.so, just as the rows in libraryEntryPoint map their
    // names.
    QVERIFY(QFile::copy(applicationDirectory() + "/libTolvaneTestPlugin.so", folder + "/libBesideForm.so"));

    const XPtr<KPlugin> plugin = makeLibraryPlugin("BesideForm.dll", (folder + "/form.xml").toStdString());
    QVERIFY(plugin->queryInterface("Execute"));
    // Not in the application directory: without the form file's folder it is not found.
    QVERIFY(!makeLibraryPlugin("BesideForm.dll")->queryInterface("Execute"));
    // The file set on the plugin wins over the configuration's.
    const XPtr<KPlugin> moved = makeLibraryPlugin("BesideForm.dll", "/nowhere/form.xml");
    moved->setFileName((folder + "/form.xml").toStdString());
    QVERIFY(moved->queryInterface("Execute"));
}

void TestPlugins::missingEntryPoints_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("executor");
    QTest::addColumn<QString>("name");

    // Each row must yield no entry point: a library without Execute, a missing library, an empty
    // executor, another symbol name, the "command" type, and a file that is not a library.
    QTest::newRow("library without Execute") << "plugin" << "TolvaneTestPluginNoEntry.dll" << "Execute";
    QTest::newRow("missing library") << "plugin" << "NoSuchPlugin.dll" << "Execute";
    QTest::newRow("no executor") << "plugin" << "" << "Execute";
    QTest::newRow("another entry point name") << "plugin" << "TolvaneTestPlugin.dll" << "Setup";
    QTest::newRow("a command has no entry point") << "command" << "TolvaneTestPlugin.dll" << "Execute";
    QTest::newRow("a file that is no library") << "plugin" << "notalibrary.txt" << "Execute";
}

void TestPlugins::missingEntryPoints()
{
    QFETCH(QString, type);
    QFETCH(QString, executor);
    QFETCH(QString, name);

    // The junk file is written before every row, so "notalibrary.txt" exists and fails as a
    // library, not as a missing file.
    QFile junk(applicationDirectory() + "/notalibrary.txt");
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();

    const XPtr<KPlugin> plugin = makeLibraryPlugin(executor.toStdString());
    // The type is changed after construction, so the "command" row shows that queryInterface reads
    // the current type.
    plugin->getPluginConfig()->setType(type.toStdString());
    QVERIFY(!plugin->queryInterface(name.toStdString()));
}

// The runner asks on its worker thread while others may ask too.
void TestPlugins::entryPointFromManyThreads()
{
    const XPtr<KPlugin> plugin = makeLibraryPlugin("TolvaneTestPlugin.dll");
    // Each thread writes only its own slot, so the threads share no written element. join
    // completes before the results are read.
    std::vector<void*> found(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < found.size(); ++i)
        threads.emplace_back([&plugin, &found, i] { found[i] = plugin->queryInterface("Execute"); });
    for (std::thread& thread : threads)
        thread.join();
    // All eight threads must get the same non-null address.
    QVERIFY(found[0]);
    for (void* entry : found)
        QVERIFY(entry == found[0]);
}

void TestPlugins::builtinEntryPoint_data()
{
    QTest::addColumn<QString>("executor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // A registered executor wins over a registered name.
    QTest::newRow("by executor") << "Test Builtin A" << "Test Builtin B" << "A";
    // An unknown executor falls back to the name.
    QTest::newRow("by name when the executor is unknown") << "unknown" << "Test Builtin B" << "B";
    QTest::newRow("by name without executor") << "" << "Test Builtin A" << "A";
    QTest::newRow("neither registered") << "unknown" << "also unknown" << "";
}

void TestPlugins::builtinEntryPoint()
{
    QFETCH(QString, executor);
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // Every row registers both names again. The rows after the first are refused, because the
    // first registration wins, but the same functions stay registered.
    BuildInFuncFactory::instance()->registerClass("Test Builtin A", &builtinA);
    BuildInFuncFactory::instance()->registerClass("Test Builtin B", &builtinB);
    XPtr<PluginConfig> config = makeConfig(name.toStdString());
    config->setType("BuildIn");
    config->setExecutor(executor.toStdString());
    const XPtr<KPlugin> plugin(new KPlugin(config));

    void* entry = plugin->queryInterface("Execute");
    if (expected.isEmpty()) {
        QVERIFY(!entry);
        return;
    }
    QVERIFY(entry);
    std::string log;
    // Both built-ins ignore argc, argv and the document, so zero and null pointers are enough to
    // call them.
    reinterpret_cast<BuiltinEntry>(entry)(0, nullptr, nullptr, log);
    QCOMPARE(QString::fromStdString(log), expected + "\r\n");
    // Only "Execute" resolves for a built-in.
    QVERIFY(!plugin->queryInterface("Setup"));
}

TOLVANE_TEST_MAIN(TestPlugins)
#include "tst_plugins.moc"
