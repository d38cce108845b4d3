/*
 * Runs whole builds end to end. Each case assembles a document with the fixture helpers, saves it
 * and loads it back through throughBuildFile, runs the loaded copy in a RunnerHarness folder, then
 * checks global variables, log text and the files the steps touched. The built-in nodes used here
 * (variable edit, file iteration, if-statement, build fail) need the library loaded once, in
 * initTestCase, before any case runs. The cases cover a loop with a decision, a PATH extended by
 * the document and by a node, and a plug-in node that edits a file or fails on a missing one.
 */
#include "RunnerFixtures.h"
#include "RunnerHarness.h"

#include "BuiltinFunctions.h"
#include "BuiltinLibrary.h"
#include "TestMain.h"

#include <QDir>
#include <QtTest>

using namespace Fixtures;

namespace {

// A built-in node's option: switch and value as two tokens; quoted when the
// built-in strips quotes from that option.
void addOption(const XPtr<PluginConfig>& config, const std::string& option, const std::string& value,
               bool quoted = false)
{
    // The quoted separator is chosen for folder paths and variable names; the unquoted one for
    // plain values such as "-n COUNT".
    addParameter(config, IConfigItem::NormalItem, option, value,
                 quoted ? PluginConfig::SeparatorQuoteWithSpace : PluginConfig::SeparatorSpace);
}

// Turns on a switch that takes no value: a CheckBox item set to TRUE, tied to the option through
// relatedParameter and named after it with a "check" prefix.
void addCheckedSwitch(const XPtr<PluginConfig>& config, const std::string& option)
{
    XPtr<IConfigItem> box = IConfigItem::create("CheckBox");
    box->setType(IConfigItem::NormalItem);
    box->setAttribute("name", "check" + option);
    box->setAttribute("relatedParameter", option);
    box->setValue("TRUE");
    config->addParaConfigItem(box);
}

XPtr<PluginConfig> builtin(const char* name)
{
    // The kind string is "buildin", spelled as the runner's configs have it; the built-in's name
    // serves as both of makeConfig's name arguments.
    return makeConfig("buildin", name, name);
}

XPtr<KBaseNode> editVariable(const XPtr<KFlowDoc>& flow, const std::string& name, const std::string& value)
{
    // The -r value may refer to variables, so "$COUNT+1" raises COUNT by one on each pass.
    XPtr<PluginConfig> config = builtin(edit_var::Name);
    addOption(config, "-n", name);
    addOption(config, "-r", value);
    return addNode(flow, config);
}

// Saves the document and loads it back into a new one: what runs is the build file.
XPtr<KMultiFlowDoc> throughBuildFile(const XPtr<KMultiFlowDoc>& doc, const QString& path)
{
    // The save's result is not checked. loadXML returns error text, empty on success, and a failed
    // load is only warned about, so it shows up as failures in the checks that follow.
    doc->saveXML(path.toStdString());
    XPtr<KMultiFlowDoc> loaded(new KMultiFlowDoc);
    const std::string error = loaded->loadXML(path.toStdString());
    if (!error.empty())
        qWarning("loading %s: %s", qPrintable(path), error.c_str());
    return loaded;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestBuilds : public QObject
{
    Q_OBJECT
private slots:
    // Linking the built-in library does not register the built-ins: load it.
    void initTestCase()
    {
        std::string error;
        QVERIFY2(loadBuiltinLibrary(&error), error.c_str());
    }

    // Counts the files of a folder in a loop and checks the count:
    //   COUNT = 0 -> iterate -(entry)-> COUNT = $COUNT+1 -> iterate ...
    //   iterate -(done)-> IF $COUNT==3 -(true)-> OK = yes
    //                                  -(false)-> Indicate Build Fail
    void builtinsLoopAndDecide_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("ok");
        QTest::newRow("three files") << 3 << "Success" << "yes";
        QTest::newRow("two files") << 2 << "Fail" << "";
    }

    void builtinsLoopAndDecide()
    {
        QFETCH(int, files);
        QFETCH(QString, result);
        QFETCH(QString, ok);

        RunnerHarness harness(QStringLiteral("loop%1").arg(files));
        const QString folder = harness.folder + "/input";
        // The subfolder sits beside the files, and COUNT must still equal the number of files, so
        // the walk must not count it. File names contain spaces too.
        QDir().mkpath(folder + "/sub folder");
        for (int i = 0; i < files; ++i)
            writeFile(folder + QStringLiteral("/file %1.txt").arg(i), "x");

        XPtr<KMultiFlowDoc> doc = newDocument("Loop Build");
        XPtr<KFlowDoc> flow = mainFlow(doc);

        XPtr<KBaseNode> start = editVariable(flow, "COUNT", "0");
        start->setStartNode(true);

        XPtr<PluginConfig> iterate = builtin(BIFileIteratorNamespace::Name);
        addOption(iterate, "-1", folder.toStdString(), true);
        addCheckedSwitch(iterate, "-3");
        addOption(iterate, "-8", "ENTRY", true);
        XPtr<KBaseNode> walk = addNode(flow, iterate);

        XPtr<KBaseNode> count = editVariable(flow, "COUNT", "$COUNT+1");

        XPtr<PluginConfig> check = builtin(BIIFSTATEMENT_NAMESPACE::Name);
        addOption(check, "-c", "$COUNT==3");
        XPtr<KBaseNode> decide = addNode(flow, check);

        XPtr<KBaseNode> good = editVariable(flow, "OK", "yes");
        XPtr<KBaseNode> fail = addNode(flow, builtin(BUILDFAIL_NAMESPACE::Name));

        flow->linkNode(start, walk, "");
        // A zero return means the iterator handed out an entry; count links straight back to walk,
        // which closes the loop.
        flow->linkNode(walk, count, "$RETURN==0");
        flow->linkNode(count, walk, "");
        // A non-zero return means the walk is done, and it leads out of the loop to the decision.
        flow->linkNode(walk, decide, "$RETURN!=0");
        flow->linkNode(decide, good, "$RETURN==1");
        flow->linkNode(decide, fail, "$RETURN==0");

        XPtr<KMultiFlowDoc> loaded = throughBuildFile(doc, harness.folder + "/loop.tvp");
        QVERIFY(harness.run(loaded));

        QCOMPARE(QString::fromStdString(global(loaded, "COUNT")), QString::number(files));
        QCOMPARE(QString::fromStdString(global(loaded, "OK")), ok);
        QCOMPARE(QString::fromStdString(global(loaded, "BUILDRESULT")), result);
        // The saved build file holds the result of the run too.
        XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
        // A fresh document loaded from the same path proves that the run wrote its variables back
        // into the build file.
        QVERIFY(saved->loadXML((harness.folder + "/loop.tvp").toStdString()).empty());
        QCOMPARE(QString::fromStdString(global(saved, "COUNT")), QString::number(files));
    }

    // PATH extended in its own value: later commands find the programs of
    // the inherited PATH and those of the added folder.
    void commandsFindProgramsAfterPathExtension_data()
    {
        QTest::addColumn<bool>("onTheNode");
        QTest::newRow("the document's environment variable") << false;
        QTest::newRow("the node's, over the document's") << true;
    }

    void commandsFindProgramsAfterPathExtension()
    {
        QFETCH(bool, onTheNode);
        RunnerHarness harness(QStringLiteral("path%1").arg(onTheNode));
        // The folder name contains a space, so the PATH entry holds a space the command lookup
        // must cope with.
        const QString tools = harness.folder + "/x bin";
        const QString nodeTools = harness.folder + "/node bin";
        QVERIFY(QDir().mkpath(tools) && QDir().mkpath(nodeTools));
        for (const QString& folder : {tools, nodeTools}) {
            const QString tool = folder + "/tolvane-added-tool";
            // Each copy of the tool prints the name of its own folder, so the log tells which copy
            // answered: "from x bin: here" or "from node bin: here".
            writeFile(tool, "#!/bin/sh\necho from " + QFileInfo(folder).fileName().toUtf8() + ": $1\n");
            QVERIFY(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }

        XPtr<KMultiFlowDoc> doc = newDocument("Path Build");
        // $PATH expands to the inherited value, and "ls -d /" checks that the system's programs
        // are still found after the extension.
        doc->getVariableManager()->setGlobalVariable("PATH", "$PATH:" + tools.toStdString(), VAR_TYPE_ENV,
                                                     false, "");
        XPtr<KBaseNode> node = addShellNode(mainFlow(doc), "List", "ls -d / && tolvane-added-tool here");
        node->setStartNode(true);
        failWhenNotZero(node);
        if (onTheNode) {
            // Ahead of the document's folder: the node's copy of the tool answers.
            configOf(node)->getPluginVar()->setValue("PATH", nodeTools.toStdString() + ":$(PATH)", VAR_TYPE_ENV,
                                                      false, "");
        }

        XPtr<KMultiFlowDoc> loaded = throughBuildFile(doc, harness.folder + "/path.tvp");
        QVERIFY(harness.run(loaded));

        const QString answer = onTheNode ? QStringLiteral("from node bin: here") : QStringLiteral("from x bin: here");
        QVERIFY2(harness.logContains(answer), qPrintable(harness.log()));
        QCOMPARE(QString::fromStdString(global(loaded, "BUILDRESULT")), QString("Success"));
    }

    // A shared-library node: the file-editor plug-in edits a file in place.
    void fileEditorNodeEditsAFile()
    {
        RunnerHarness harness(QStringLiteral("fileeditor"));
        // Both a space and non-ASCII letters are in the path, and the text mixes CRLF and LF line
        // ends with no final line end, all of which the edit must keep.
        const QString target = harness.folder + "/Grüße config.ini";
        writeFile(target, "name = old value\r\nkeep = old\nlast = old");

        XPtr<KMultiFlowDoc> doc = newDocument("Edit Build");
        doc->getVariableManager()->setGlobalVariable("NEWVALUE", "new");
        XPtr<PluginConfig> edit = makeConfig("plugin", "FileEditor_replace", "Quillmere.dll");
        addParameter(edit, IConfigItem::NormalItem, "-f", target.toStdString());
        addParameter(edit, IConfigItem::NormalItem, "-i", "old");
        addParameter(edit, IConfigItem::NormalItem, "-o", "$NEWVALUE");
        addCheckedSwitch(edit, "-w");
        XPtr<KBaseNode> node = addNode(mainFlow(doc), edit);
        node->setStartNode(true);
        failWhenNotZero(node);

        XPtr<KMultiFlowDoc> loaded = throughBuildFile(doc, harness.folder + "/edit.tvp");
        QVERIFY(harness.run(loaded));

        QCOMPARE(QString::fromStdString(global(loaded, "BUILDRESULT")), QString("Success"));
        // Worked example: "-o $NEWVALUE" expands to "new", so every "old" becomes "new" ("old
        // value" becomes "new value") while each line end stays as it was.
        QCOMPARE(RunnerHarness::readText(target), QString("name = new value\r\nkeep = new\nlast = new"));
        QVERIFY(harness.logContains("Success"));
    }

    // The input file does not exist, so the plug-in step fails and, through failWhenNotZero, so
    // does the build; the run itself still completes.
    void fileEditorFailureFailsTheBuild()
    {
        RunnerHarness harness(QStringLiteral("fileeditor-missing"));
        XPtr<KMultiFlowDoc> doc = newDocument("Edit Build");
        XPtr<PluginConfig> edit = makeConfig("plugin", "FileEditor_replace", "Quillmere.dll");
        addParameter(edit, IConfigItem::NormalItem, "-f", (harness.folder + "/missing.txt").toStdString());
        addParameter(edit, IConfigItem::NormalItem, "-i", "a");
        addParameter(edit, IConfigItem::NormalItem, "-o", "b");
        XPtr<KBaseNode> node = addNode(mainFlow(doc), edit);
        node->setStartNode(true);
        failWhenNotZero(node);

        QVERIFY(harness.run(throughBuildFile(doc, harness.folder + "/edit.tvp")));
        // The failing step must not create the file it was told to edit.
        QVERIFY(!QFile::exists(harness.folder + "/missing.txt"));
        QVERIFY(harness.logContains("Fail: The input file does not exist!"));
    }
};

TOLVANE_TEST_MAIN(TestBuilds)
#include "tst_builds.moc"
