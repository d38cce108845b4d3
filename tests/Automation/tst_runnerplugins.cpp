// Shared-library and built-in nodes through the runner widget (beside command
// nodes where all three kinds must agree), and a run of one node
// configuration alone.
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
    // Each argument becomes its own "arg:" line ending in CRLF, so the tests can match the exact
    // split that the runner produced.
    for (int i = 0; i < argc; ++i)
        log += std::string("arg:") + argv[i] + "\r\n";
    // The count becomes the node's return value: "-v" and "$VALUE" sent apart give 2, which
    // builtInResultAndCondition expects.
    return argc;
}

// Sets a variable of the running document.
long setVariable(int, char**, KMultiFlowDoc* doc, std::string& log)
{
    // Without a document or variable manager the step answers -1 and never dereferences a null
    // pointer.
    if (!doc || !doc->getVariableManager())
        return -1;
    // builtInReachesTheDocument reads this variable back after the run to show the built-in wrote
    // into the running document.
    doc->getVariableManager()->setGlobalVariable("SET_BY_BUILTIN", "yes");
    log += "set\r\n";
    return 0;
}

// What "DETAILBUILDRESULT" held when each step ran.
QStringList detailSeen;

// Records "DETAILBUILDRESULT", then puts a text of its own there.
long overwriteDetail(int, char**, KMultiFlowDoc* doc, std::string&)
{
    KVariableManager* vars = doc ? doc->getVariableManager() : nullptr;
    if (!vars)
        return -1;
    // The value is taken before the overwrite, so the list shows what the runner handed this step,
    // not what the step left behind.
    detailSeen << QString::fromStdString(vars->getGlobalVariable("DETAILBUILDRESULT"));
    // detailResultHoldsEveryStep checks that this text never shows up in any later step's record
    // or in the final value.
    vars->setGlobalVariable("DETAILBUILDRESULT", "overwritten by a step");
    return 0;
}

// Only records "DETAILBUILDRESULT" and leaves it as found; the first, third and fourth steps of
// the chain use it.
long recordDetail(int, char**, KMultiFlowDoc* doc, std::string&)
{
    KVariableManager* vars = doc ? doc->getVariableManager() : nullptr;
    if (!vars)
        return -1;
    detailSeen << QString::fromStdString(vars->getGlobalVariable("DETAILBUILDRESULT"));
    return 0;
}

// Whether the step and start columns of the runner's brief log fitted all
// rows so far, taken by a step while the run goes on.
const Bramble* runnerShown = nullptr;
// One entry per checkColumns call, added only while runnerShown points at a runner.
QList<bool> rowsFitted;

// Compares the step and start columns of every top-level row with that cell's size hint; one cell
// wider than its column makes the whole answer false.
bool columnsFitEveryRow(const KLogListView& view)
{
    for (int row = 0; row < view.topLevelItemCount(); ++row) {
        for (const int column : {KLogListViewItem::StepColumn, KLogListViewItem::StartColumn}) {
            const QModelIndex index = view.model()->index(row, column);
            if (view.columnWidth(column) < view.sizeHintForIndex(index).width())
                return false;
        }
    }
    return true;
}

long checkColumns(int, char**, KMultiFlowDoc*, std::string&)
{
    // With runnerShown null the step records nothing, so rowsFitted stays as last cleared.
    if (runnerShown)
        rowsFitted << columnsFitEveryRow(*runnerShown->getBriefLogView());
    return 0;
}

// Whether nobody could be asked, as each call saw it.
QList<bool> unattendedSeen;

long recordUnattended(int, char**, KMultiFlowDoc*, std::string&)
{
    // The factory's flag is read while the step runs, so it shows what the calling runner set at
    // that moment.
    unattendedSeen << BuildInFuncFactory::instance()->isUnattended();
    return 0;
}

void registerBuiltins()
{
    // The function-local static runs the lambda once per process, so a second call never registers
    // the same names again.
    static const bool registered = [] {
        BuildInFuncFactory::instance()->registerClass("tst record unattended", &recordUnattended);
        BuildInFuncFactory::instance()->registerClass("tst echo arguments", &echoArguments);
        BuildInFuncFactory::instance()->registerClass("tst set variable", &setVariable);
        BuildInFuncFactory::instance()->registerClass("tst overwrite detail", &overwriteDetail);
        BuildInFuncFactory::instance()->registerClass("tst record detail", &recordDetail);
        BuildInFuncFactory::instance()->registerClass("tst check columns", &checkColumns);
        return true;
    }();
    // The flag exists only to trigger the one-time registration and is never read.
    Q_UNUSED(registered);
}

// Built-in nodes linked one after the other.
QList<XPtr<KBaseNode>> builtInChain(const XPtr<KMultiFlowDoc>& doc,
                                    const QList<std::pair<std::string, std::string>>& nameAndBuiltIn)
{
    // The nodes are added in list order; from the second one on, each is linked from the one
    // before with an empty condition, so four entries give three links run in that order.
    QList<XPtr<KBaseNode>> nodes;
    for (const auto& [name, builtIn] : nameAndBuiltIn) {
        nodes << addNode(mainFlow(doc), makeConfig("buildin", name, builtIn));
        if (nodes.size() > 1)
            mainFlow(doc)->linkNode(nodes[nodes.size() - 2], nodes.last(), "");
    }
    return nodes;
}

} // namespace

class TestRunnerPlugins : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The built-ins must be registered before any test slot builds a node that names them.
        registerBuiltins();
    }

    void sharedLibraryEchoesArguments()
    {
        RunnerHarness harness("plugin");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("VALUE", "x###y");
        const XPtr<PluginConfig> config = makeConfig("plugin", "Echo", "TolvaneTestPlugin.dll");
        // The escaped value is split into two literals so that the hex escape cannot swallow the
        // following "e"; adjacent literals are joined at compile time.
        for (const char* value : {"Gr\xc3\xbc\xc3\x9f" "e", "two words", "$VALUE"})
            addParameter(config, IConfigItem::NormalItem, "", value, PluginConfig::SeparatorNone);
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), config);
        // Three parameters give a non-zero return, so this node's step is expected to fail.
        failWhenNotZero(node);

        QVERIFY(harness.run(doc));

        // The plug-in prints each argument on its own line after a four-space indent; "$VALUE"
        // must arrive as "x###y", already substituted.
        QVERIFY2(harness.logContains(QString::fromUtf8("    Gr\xc3\xbc\xc3\x9f" "e\ntwo words\nx###y\n")),
                 qPrintable(harness.log()));
        QCOMPARE(nodeReturn(node), std::string("3"));
        // The return of 3 counts as failure, so the whole build is recorded as "Fail".
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
    }

    void sharedLibraryWithoutEntryPoint_data()
    {
        QTest::addColumn<QString>("library");
        // Both rows expect the same outcome: a library without the "Execute" entry point and a
        // library that cannot be found.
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
        // Only one of the two conditions can hold, so the log shows which link the runner took
        // after the failed load.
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
        // With a space separator the switch and the value reach the built-in as two argv entries.
        addParameter(config, IConfigItem::NormalItem, "-v", "$VALUE", PluginConfig::SeparatorSpace);
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), config);
        // The condition's name and expression together form the brief log's result text,
        // "two($RETURN==2)".
        configOf(node)->addCondition("two", "$RETURN==2");
        configOf(node)->setLogtoVar(true);
        configOf(node)->setLogtoVarName("OUT");

        QVERIFY(harness.run(doc));

        QCOMPARE(nodeReturn(node), std::string("2"));
        QVERIFY(harness.logContains("arg:-v\r\narg:a###b\r\n"));
        // The CRLFs that the built-in wrote are absent from the variable, as this comparison
        // shows.
        QCOMPARE(global(doc, "OUT"), std::string("arg:-varg:a###b"));
        const QList<BriefLogRecord> brief = harness.briefLog();
        QCOMPARE(brief.size(), 1);
        QCOMPARE(brief[0].result, QString("two($RETURN==2)"));
        // In the detail text the "$" is dropped before RETURN, while the brief log keeps it.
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

    // The runner adds a line to "DETAILBUILDRESULT" for every step; a step
    // that puts something else there does not keep it past its own end.
    void detailResultHoldsEveryStep()
    {
        RunnerHarness harness("detailresult");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        builtInChain(doc, {{"First", "tst record detail"},
                           {"Second", "tst overwrite detail"},
                           {"Third", "tst record detail"},
                           {"Fourth", "tst record detail"}});
        // detailSeen is shared by the whole file, so it is cleared before each run it checks.
        detailSeen.clear();
        QVERIFY(harness.run(doc));

        // Builds the prefix of one step's detail line, up to its "end at: " time.
        const auto line = [](const char* name) {
            return QStringLiteral("\t\t(RETURN==0)\t\t-->%1\t\t  end at: ").arg(QLatin1String(name));
        };
        QCOMPARE(detailSeen.size(), 4);
        // The first step runs before any line has been added, so it sees an empty value.
        QCOMPARE(detailSeen[0], QString());
        QVERIFY(detailSeen[1].startsWith(line("First")));
        // The third step sees exactly two CRLF-ended lines, for First and Second; Second's
        // overwrite is gone.
        QCOMPARE(detailSeen[2].count(QStringLiteral("\r\n")), 2);
        QVERIFY(detailSeen[2].contains(line("Second")));
        QVERIFY(!detailSeen[2].contains(QStringLiteral("overwritten")));
        // Each later step sees the earlier text unchanged, with new lines appended after it.
        QVERIFY(detailSeen[3].startsWith(detailSeen[2]));
        const QString detail = QString::fromStdString(global(doc, "DETAILBUILDRESULT"));
        QVERIFY(detail.startsWith(detailSeen[3]));
        QCOMPARE(detail.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 4);
        QVERIFY(detail.contains(line("Fourth")));

        // A second run starts with an empty text again.
        detailSeen.clear();
        QVERIFY(harness.run(doc));
        // A fresh run begins with an empty value again, even though the same document is reused.
        QCOMPARE(detailSeen[0], QString());
        QCOMPARE(QString::fromStdString(global(doc, "DETAILBUILDRESULT")).split(QStringLiteral("\r\n"),
                                                                                 Qt::SkipEmptyParts).size(), 4);
    }

    // A shown runner fits the brief log's columns to each row as it comes;
    // one that is not shown (a batch run) may leave it to the end of the run.
    // After the run the step and start columns fit every row either way.
    void briefLogColumnsFitEveryRow_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("not shown") << false;
    }

    void briefLogColumnsFitEveryRow()
    {
        QFETCH(bool, shown);
        RunnerHarness harness("columns");
        // Only the shown row gives the runner a size and waits until its window is exposed; the
        // other row runs it hidden.
        if (shown) {
            harness.runner.resize(800, 500);
            harness.runner.show();
            QVERIFY(QTest::qWaitForWindowExposed(&harness.runner));
        }
        const XPtr<KMultiFlowDoc> doc = newDocument();
        builtInChain(doc, {{"a", "tst check columns"},
                           {"a step whose name is much wider than the others", "tst check columns"},
                           {"b", "tst check columns"}});
        // runnerShown is set only around the run, so checkColumns measures this runner alone and
        // nothing afterwards.
        runnerShown = &harness.runner;
        rowsFitted.clear();
        QVERIFY(harness.run(doc));
        runnerShown = nullptr;

        // Only a shown runner must fit its columns after every row; both rows check the final
        // state below.
        if (shown)
            QCOMPARE(rowsFitted, QList<bool>({true, true, true}));
        const KLogListView& view = *harness.runner.getBriefLogView();
        QCOMPARE(view.topLevelItemCount(), 3);
        QVERIFY(columnsFitEveryRow(view));
        // Column 0 must be strictly wider than its first row's hint, not merely equal to it.
        QVERIFY(view.columnWidth(0) > view.sizeHintForIndex(view.model()->index(0, 0)).width());
    }

    // A built-in learns from the runner that calls it whether anybody can
    // answer a window; afterwards the state is as it was.
    void builtInKnowsWhetherTheRunIsUnattended_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("unattended runner") << true;
        QTest::newRow("attended runner") << false;
    }

    void builtInKnowsWhetherTheRunIsUnattended()
    {
        QFETCH(bool, unattended);
        RunnerHarness harness("unattendedbuiltin");
        // The flag is set on the runner before the run; the built-ins read it through the factory.
        harness.runner.setUnattended(unattended);
        const XPtr<KMultiFlowDoc> doc = newDocument();
        builtInChain(doc, {{"First", "tst record unattended"}, {"Second", "tst record unattended"}});
        unattendedSeen.clear();

        QVERIFY(harness.run(doc));

        // Both steps see the same value, so the state holds for the whole run and not only its
        // first step.
        QCOMPARE(unattendedSeen, QList<bool>({unattended, unattended}));
        QVERIFY(!BuildInFuncFactory::instance()->isUnattended());
    }

    void unregisteredBuiltInFails()
    {
        RunnerHarness harness("nobuiltin");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), makeConfig("buildin", "Nothing", "tst not registered"));
        failWhenNotZero(node);
        QVERIFY(harness.run(doc));
        // A name that is not registered gives -1 and the log line checked below.
        QCOMPARE(nodeReturn(node), std::string("-1"));
        QVERIFY(harness.logContains("Can not find Execotor's main function for Build in command"));
        QCOMPARE(global(doc, "BUILDRESULT"), std::string("Fail"));
    }

    // A value that the user typed reaches the program, the built-in or the
    // plug-in as written, "###" included, alone or after a switch, in every
    // quote style of the form; each receiver sees the quotes its kind gets.
    void typedValuesArriveWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("separator");

        const QList<std::pair<const char*, const char*>> separators = {
            {"quoted, no space", PluginConfig::SeparatorQuoteNoSpace},
            {"quoted, after a space", PluginConfig::SeparatorQuoteWithSpace},
            {"space", PluginConfig::SeparatorSpace},
            {"no space", PluginConfig::SeparatorNone}};
        // Three kinds times four separators give twelve rows, named like "plugin, space".
        for (const char* kind : {"command", "buildin", "plugin"}) {
            for (const auto& [name, separator] : separators)
                QTest::addRow("%s, %s", kind, name) << kind << separator;
        }
    }

    void typedValuesArriveWhole()
    {
        QFETCH(QString, kind);
        QFETCH(QString, separator);
        // "###" appears at the start, middle, end and alone, and one value ends in a variable
        // reference.
        const QStringList values = {"###old", "scratch/###old", "C###sharp", "notes###", "###", "####",
                                    "### Release notes", "a###b###c", "pre###$NAME"};

        RunnerHarness harness("separatorvalues");
        const XPtr<KMultiFlowDoc> doc = newDocument();
        doc->getVariableManager()->setGlobalVariable("NAME", "n");
        XPtr<PluginConfig> config;
        if (kind == "command")
            config = shellConfig("Args", "printf 'seen:'; printf '<%s>' \"$0\" \"$@\"; echo");
        else if (kind == "buildin")
            config = makeConfig("buildin", "Args", "tst echo arguments");
        else
            config = makeConfig("plugin", "Args", "TolvaneTestPlugin.dll");

        const std::string separatorText = separator.toStdString();
        const bool quoted = separatorText == PluginConfig::SeparatorQuoteNoSpace
            || separatorText == PluginConfig::SeparatorQuoteWithSpace;
        // A built-in's option parser needs switch and value apart; a command's
        // quotes are taken off on the way to its process.
        const bool apart = kind == "buildin" || separatorText == PluginConfig::SeparatorQuoteWithSpace
            || separatorText == PluginConfig::SeparatorSpace;
        // Built-ins and plug-ins receive the quote characters literally; a command's process never
        // sees them.
        const bool quotesArrive = quoted && kind != "command";
        QStringList expected;
        for (const QString& value : values) {
            // Matches the NAME variable set above, so "pre###$NAME" is expected as "pre###n".
            const QString typed = QString(value).replace("$NAME", "n");
            // For example, with a quote separator a built-in receives "C###sharp" wrapped in
            // double quotes.
            const QString received = quotesArrive ? '"' + typed + '"' : typed;
            // Each value is added twice, once bare and once after "-x".
            for (const QString& commandSwitch : {QString(), QStringLiteral("-x")}) {
                addParameter(config, IConfigItem::NormalItem, commandSwitch.toStdString(), value.toStdString(),
                             separatorText.c_str(), 1);
                // For example, a plug-in with "no space" gets "-x###old" as one entry, while a
                // built-in always gets "-x" and "###old" apart.
                if (commandSwitch.isEmpty())
                    expected << received;
                else if (apart)
                    expected << commandSwitch << received;
                else
                    expected << commandSwitch + received;
            }
        }
        const XPtr<KBaseNode> node = addNode(mainFlow(doc), config);

        QVERIFY(harness.run(doc));

        const QString log = harness.log();
        if (kind == "command") {
            QVERIFY2(log.contains("seen:<" + expected.join("><") + ">\n"), qPrintable(log));
        } else {
            const QString lines = kind == "buildin" ? "arg:" + expected.join("\r\narg:") + "\r\n"
                                                    : "    " + expected.join('\n') + '\n';
            QVERIFY2(log.contains(lines), qPrintable(log));
            // Nine bare values plus nine switched ones give 18 entries when each switch is joined
            // to its value, or 27 when kept apart.
            QCOMPARE(nodeReturn(node), std::to_string(expected.size()));
        }
    }

    void singleNodeRun()
    {
        RunnerHarness harness("single");
        const XPtr<KMultiFlowDoc> doc = newDocument("Single");
        const QString file = harness.folder + "/single.tvp";
        doc->setFileName(file.toStdString());
        // This manager, not the document's, receives the single run's variables and results, as
        // the checks below read it.
        KVariableManager vars;
        vars.setGlobalVariable("PROJECTNAME", "Single");
        vars.setGlobalVariable("GREETING", "hello there");
        const XPtr<PluginConfig> config = shellConfig("Alone", "echo \"said:$1\"; exit 5");
        addParameter(config, IConfigItem::NormalItem, "", "sh", PluginConfig::SeparatorNone, 1);
        // The quoted value arrives as one argument, $1, as "said:hello there" in the log shows.
        addParameter(config, IConfigItem::NormalItem, "", "$GREETING", PluginConfig::SeparatorQuoteNoSpace, 2);
        // With this condition the script's exit code 5 makes the step and the build fail.
        config->getReturnValues()->setFailCondition("$RETURN!=0");
        QSignalSpy working(&harness.runner, &Bramble::working);

        QVERIFY(harness.runner.assignSingleTask(doc, XPtr<KPlugin>(new KPlugin(config)), config, &vars,
                                                harness.logFile));
        harness.runner.start(false);
        QVERIFY(harness.waitForEnd());

        QVERIFY2(harness.logContains("said:hello there\n"), qPrintable(harness.log()));
        QCOMPARE(config->getPluginVar()->getValue("RETURN"), std::string("5"));
        QCOMPARE(vars.getGlobalVariable("BUILDRESULT"), std::string("Fail"));
        // A single-node run emits working once, with a null node pointer.
        QCOMPARE(working.count(), 1);
        QVERIFY(!working[0][0].value<KBaseNodeXPtr>());
        QCOMPARE(harness.runner.getBriefLogView()->topLevelItemCount(), 1);
        QVERIFY(!QFile::exists(file)); // a single node's run saves no document
        // The run is still recorded in the build history under the document name "Single".
        QCOMPARE(harness.history("Single").value(0).status, QString("Fail"));
    }
};

TOLVANE_TEST_MAIN(TestRunnerPlugins)
#include "tst_runnerplugins.moc"
