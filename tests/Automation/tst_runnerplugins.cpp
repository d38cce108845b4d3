// Shared-library and built-in nodes through the runner widget, and a run of
// one node configuration alone.
#include "BuildInFuncFactory.h"
#include "KLogListView.h"
#include "KVariableManager.h"
#include "RunnerHarness.h"

#include "TestMain.h"

#include <QtTest>

using namespace Fixtures;

namespace {

// Writes each argument on a line of its own and answers their number.
long echoArguments(int argc, char** argv, KMultiFlowDoc*, std::string& log)
{
    for (int i = 0; i < argc; ++i)
        log += std::string("arg:") + argv[i] + "\r\n";
    return argc;
}

// Sets a variable of the running document.
long setVariable(int, char**, KMultiFlowDoc* doc, std::string& log)
{
    if (!doc || !doc->getVariableManager())
        return -1;
    doc->getVariableManager()->setGlobalVariable("SET_BY_BUILTIN", "yes");
    log += "set\r\n";
    return 0;
}

void registerBuiltins()
{
    static const bool registered = [] {
        BuildInFuncFactory::instance()->registerClass("tst echo arguments", &echoArguments);
        BuildInFuncFactory::instance()->registerClass("tst set variable", &setVariable);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

class TestRunnerPlugins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        registerBuiltins();
    }

    void sharedLibraryEchoesArguments()
    {
        RunnerHarness harness("plugin");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("VALUE", "x###y");
        const XPtr<PluginConfig> config = makeConfig("plugin", "Echo", "TolvaneTestPlugin.dll");
        for (const char* value : {"Gr\xc3\xbc\xc3\x9f" "e", "two words", "$VALUE"})
            addParameter(config, IConfigItem::NormalItem, "", value, PluginConfig::SeparatorNone);
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), config);
        failWhenNotZero(node);

        QVERIFY(harness.run(doc));

        QVERIFY2(harness.logContains(QString::fromUtf8("    Gr\xc3\xbc\xc3\x9f" "e\ntwo words\nx###y\n")),
                 qPrintable(harness.log()));
        QCOMPARE(nodeReturn(node), std::string("3"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
    }

    void sharedLibraryWithoutEntryPoint_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("no Execute") << "TolvaneTestPluginNoEntry.dll";
        QTest::newRow("no library") << "TolvaneNoSuchPlugin.dll";
    }

    void sharedLibraryWithoutEntryPoint()
    {
        QFETCH(QString, library);
        RunnerHarness harness("noentry");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), makeConfig("plugin", "Broken", library.toStdString()));
        const XPtr<KBaseNode> onError = addShellNode(mainFlow(doc), "OnError", "echo took-error-link");
        const XPtr<KBaseNode> onSuccess = addShellNode(mainFlow(doc), "OnSuccess", "echo took-success-link");
        mainFlow(doc)->linkNode(node, onError, "$RETURN==-1");
        mainFlow(doc)->linkNode(node, onSuccess, "$RETURN==0");

        QVERIFY(harness.run(doc));

        QCOMPARE(nodeReturn(node), std::string("-1"));
        QVERIFY(harness.logContains("took-error-link\n"));
        QVERIFY(!harness.logContains("took-success-link\n"));
        QVERIFY(harness.logContains("no entry point \"Execute\""));
    }

    void builtInResultAndCondition()
    {
        RunnerHarness harness("builtin");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("VALUE", "a###b");
        const XPtr<PluginConfig> config = makeConfig("buildin", "Echo", "tst echo arguments");
        addParameter(config, IConfigItem::NormalItem, "-v", "$VALUE", PluginConfig::SeparatorSpace);
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), config);
        configOf(node)->addCondition("two", "$RETURN==2");
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");

        QVERIFY(harness.run(doc));

        QCOMPARE(nodeReturn(node), std::string("2"));
        QVERIFY(harness.logContains("arg:-v\r\narg:a###b\r\n"));
        QCOMPARE(global(doc, "OUT"), std::string("arg:-varg:a###b"));
        const QList<BriefLogRecord> brief = harness.briefLog();
        QCOMPARE(brief.size(), 1);
        QCOMPARE(brief[0].result, QString("two($RETURN==2)"));
        QVERIFY(QString::fromStdString(global(doc, "DETAILBUILDRESULT")).startsWith("\t\ttwo(RETURN==2)\t\t-->Echo"));
    }

    void builtInReachesTheDocument()
    {
        RunnerHarness harness("builtindoc");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        addNode(mainFlow(doc), makeConfig("buildin", "Set", "tst set variable"));
        QVERIFY(harness.run(doc));
        QCOMPARE(global(doc, "SET_BY_BUILTIN"), std::string("yes"));
        QCOMPARE(global(doc, "LASTERROR"), std::string("0"));
    }

    void unregisteredBuiltInFails()
    {
        RunnerHarness harness("nobuiltin");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), makeConfig("buildin", "Nothing", "tst not registered"));
        failWhenNotZero(node);
        QVERIFY(harness.run(doc));
        QCOMPARE(nodeReturn(node), std::string("-1"));
        QVERIFY(harness.logContains("Can not find Execotor's main function for Build in command"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
    }

    void singleNodeRun()
    {
        RunnerHarness harness("single");
        const XPtr<KMultiFlowDoc> doc = newDocument("Single");
        const QString file = harness.folder + "/single.tvp";
        doc->setFileName(file.toStdString());
        KVariableManager vars;
        vars.setGlobalVariable("PROJECTNAME", "Single");
        vars.setGlobalVariable("GREETING", "hello there");
        const XPtr<PluginConfig> config = shellConfig("Alone", "echo \"said:$1\"; exit 5");
        addParameter(config, IConfigItem::NormalItem, "", "sh", PluginConfig::SeparatorNone, 1);
        addParameter(config, IConfigItem::NormalItem, "", "$GREETING", PluginConfig::SeparatorQuoteNoSpace, 2);
        config->getReturnValues()->setFailCondition("$RETURN!=0");
        QSignalSpy working(&harness.runner, &Bramble::working);

        QVERIFY(harness.runner.assignSingleTask(doc, XPtr<KPlugin>(new KPlugin(config)), config, &vars,
                                                harness.logFile));
        harness.runner.start(false);
        QVERIFY(harness.waitForEnd());

        QVERIFY2(harness.logContains("said:hello there\n"), qPrintable(harness.log()));
        QCOMPARE(config->getPluginVar()->getValue("RETURN"), std::string("5"));
        QCOMPARE(vars.getGlobalVariable("BUILDRESULT"), std::string("Fail"));
        QCOMPARE(working.count(), 1);
        QVERIFY(!working[0][0].value<KBaseNodeXPtr>());
        QCOMPARE(harness.runner.getBriefLogView()->topLevelItemCount(), 1);
        QVERIFY(!QFile::exists(file)); // a single node's run saves no document
        QCOMPARE(harness.history("Single").value(0).status, QString("Fail"));
    }
};

TOLVANE_TEST_MAIN(TestRunnerPlugins)
#include "tst_runnerplugins.moc"
