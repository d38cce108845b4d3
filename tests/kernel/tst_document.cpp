/*
 * Exercises KMultiFlowDoc, which holds named flows (a new one has a main and a failure flow) and
 * one variable manager shared with whoever runs the flows. Tests build flows directly with
 * KBaseNode and linkNode, push a node-level RETURN the way a run does, then ask getNextNode which
 * link to follow. The helper nodeOf reuses a node id already in the flow, so several links can end
 * at one node. Other tests cover variable defaults, a log path resolved against the build file's
 * folder, clearing, refilling retries, plugin version matching, content digests, and whether the
 * file changed on disk.
 */
#include "KContentDigest.h"
#include "KMultiFlowDoc.h"

#include "TestMain.h"

#include <QRandomGenerator>

#include <QtTest>

// A build document: what a new one holds, where its log goes, and how a run
// walks it.
class TestDocument : public QObject
{
    Q_OBJECT
private:
    static XPtr<KBaseNode> addNode(KFlowDoc& flow, unsigned id)
    {
        // The node gets an empty plugin handle, which is enough here because these tests only walk
        // and inspect flows and never execute a node.
        XPtr<KBaseNode> node(new KBaseNode(XPtr<KPlugin>(), id));
        flow.addNode(node);
        return node;
    }

    static XPtr<KBaseNode> nodeOf(KFlowDoc& flow, unsigned id)
    {
        const XPtr<KBaseNode> node = flow.getNode(id);
        // Link rows often name the same end id twice, for example two links both ending at 4;
        // looking the id up first makes them share one node instead of adding another node with
        // that id.
        return node ? node : addNode(flow, id);
    }

    // The variables a node's run leaves behind, as the runner pushes them.
    static void pushReturn(KVariableManager& vars, const QString& value)
    {
        // A fresh KVariable is pushed at NodeLevel on each call, so each call stands for one
        // node's run; walkThroughACycle pushes one per step.
        XPtr<KVariable> nodeVariables(new KVariable);
        nodeVariables->setValue("RETURN", value.toStdString());
        vars.pushVariables(KVariableManager::NodeLevel, "Node Var", nodeVariables);
    }

    static QString folderOf(const QString& path)
    {
        return QFileInfo(path).absolutePath();
    }

    static bool writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // Returns false unless the open succeeds and every byte is written, so a short write also
        // fails the calling QVERIFY.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        // A missing or unreadable file yields an empty array, which fileChangedOnDisk rejects with
        // isEmpty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void newDocumentIsReadyToRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("required");

        // Only the project name and the log file are expected to be required; BUILDNUMBER starts
        // at "1", and the run variables below start empty and not required.
        QTest::newRow("project name") << "PROJECTNAME" << "NewProject" << true;
        // The default log name refers to PROJECTNAME through $(...); the log-folder test expects
        // it to resolve to logs/NewProject.log.
        QTest::newRow("log file") << "BUILDLOGFILENAME" << "logs/$(PROJECTNAME).log" << true;
        QTest::newRow("build number") << "BUILDNUMBER" << "1" << false;
        for (const char* runVariable : {"BUILDRESULT", "DETAILBUILDRESULT", "BUILDDATETIME", "BUILDDATE", "BUILDTIME",
                                        "LASTERROR", "HtmlReportFile"})
            QTest::newRow(runVariable) << runVariable << "" << false;
    }

    void newDocumentIsReadyToRun()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, required);

        KMultiFlowDoc doc;
        // A new document holds exactly two flows, main and failure, before anything is added.
        QCOMPARE(doc.size(), size_t(2));
        QVERIFY(doc.getDoc(KMultiFlowDoc::MainFlow));
        QVERIFY(doc.getDoc(KMultiFlowDoc::FailureFlow));
        QCOMPARE(doc.getVersion(), std::string(KMultiFlowDoc::CurrentVersion));
        QVERIFY(doc.getVariableManager());
        // The == compares the two handles, so the document's variables and the manager's globals
        // must be one object, and an edit through either shows in both.
        QVERIFY(doc.getVariables() == doc.getVariableManager()->getGlobalVarialbes());

        VariableItem item;
        QVERIFY(doc.getVariables()->getItem(name.toStdString(), item));
        QCOMPARE(QString::fromStdString(item.value), value);
        QCOMPARE(item.type, VAR_TYPE_USER);
        QCOMPARE(item.required, required);
    }

    void logFileIsTakenAgainstTheBuildFileFolder_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("file name set") << "set";
        QTest::newRow("saved") << "saved";
        QTest::newRow("loaded") << "loaded";
    }

    void logFileIsTakenAgainstTheBuildFileFolder()
    {
        QFETCH(QString, how);
        const auto* environment = Tolvane::Testing::TestEnvironment::current();
        const QString projectFolder = environment->makeScratchDirectory("project");
        const QString elsewhere = environment->makeScratchDirectory("elsewhere");
        const QString path = projectFolder + "/build.tvp";
        const QString previousFolder = QDir::currentPath();
        // The current folder is moved to an unrelated scratch folder, so a log path resolved
        // against it would differ from one resolved against the project folder.
        QDir::setCurrent(elsewhere);

        KMultiFlowDoc doc;
        if (how == "set") {
            doc.setFileName(path.toStdString());
        } else if (how == "saved") {
            QVERIFY(doc.saveXML(path.toStdString()));
        } else {
            KMultiFlowDoc writer;
            writer.saveXML(path.toStdString());
            // An empty error string means the load succeeded.
            QCOMPARE(doc.loadXML(path.toStdString()), std::string());
        }
        const QString logFile =
            QString::fromStdString(doc.getVariableManager()->getResolvedVariable("BUILDLOGFILENAME"));
        // The previous folder is restored before the QCOMPAREs, because a failing QCOMPARE returns
        // from the slot and would leave the current folder changed for later tests.
        QDir::setCurrent(previousFolder);

        QCOMPARE(doc.getFileName(), path.toStdString());
        // logs/$(PROJECTNAME).log with PROJECTNAME=NewProject must become
        // <projectFolder>/logs/NewProject.log, not a path under the folder set as current above.
        QCOMPARE(logFile, QDir(projectFolder).absoluteFilePath("logs/NewProject.log"));
    }

    void clearDocs_data()
    {
        QTest::addColumn<bool>("resetVariables");
        QTest::newRow("keeping variables") << false;
        QTest::newRow("resetting variables") << true;
    }

    void clearDocs()
    {
        QFETCH(bool, resetVariables);
        KMultiFlowDoc doc;
        KVariableManager* manager = doc.getVariableManager();
        addNode(*doc.getDoc(KMultiFlowDoc::MainFlow), 41);
        manager->setGlobalVariable("PROJECTNAME", "Changed");
        manager->setGlobalVariable("EXTRA", "x");
        // Pushing a node-level RETURN of 3 lets the test see whether clearDocs also drops pushed
        // variable levels.
        pushReturn(*manager, "3");

        doc.clearDocs(resetVariables);

        // Clearing removes every flow, main and failure included, so the size is 0 and node 41 can
        // no longer be found.
        QCOMPARE(doc.size(), size_t(0));
        QVERIFY(!doc.getNode(41));
        QVERIFY(doc.getVariableManager() == manager); // borrowed by views and the runner
        // With reset, PROJECTNAME goes back to NewProject and both EXTRA and the pushed RETURN
        // read empty; without reset all three keep "Changed", "x" and "3".
        QCOMPARE(manager->getGlobalVariable("PROJECTNAME"), std::string(resetVariables ? "NewProject" : "Changed"));
        QCOMPARE(manager->getVariable("EXTRA"), std::string(resetVariables ? "" : "x"));
        QCOMPARE(manager->getVariable("RETURN"), std::string(resetVariables ? "" : "3"));
        // Still usable.
        QVERIFY(doc.addDoc(KMultiFlowDoc::MainFlow));
        // After clearing, the one flow added again is the only one.
        QCOMPARE(doc.size(), size_t(1));
    }

    void nodesAreFoundInEveryFlow()
    {
        KMultiFlowDoc doc;
        const XPtr<KFlowDoc> main = doc.getDoc(KMultiFlowDoc::MainFlow);
        const XPtr<KFlowDoc> failure = doc.getDoc(KMultiFlowDoc::FailureFlow);
        const XPtr<KBaseNode> inMain = addNode(*main, 5);
        const XPtr<KBaseNode> inFailure = addNode(*failure, 6);

        // getNode on the document searches every flow, so node 6 of the failure flow is found just
        // like node 5 of the main flow.
        QVERIFY(doc.getNode(5) == inMain);
        QVERIFY(doc.getNode(6) == inFailure);
        QVERIFY(!doc.getNode(7));
        QVERIFY(doc.getFlowOf(inFailure.ptr()) == failure);
        // This node has id 5 but was never added, and it is not matched, so getFlowOf must go by
        // the node object rather than its id.
        const XPtr<KBaseNode> stranger(new KBaseNode(XPtr<KPlugin>(), 5));
        QVERIFY(!doc.getFlowOf(stranger.ptr()));
        QVERIFY(!doc.getFlowOf(nullptr));

        QVERIFY(doc.removeDoc(KMultiFlowDoc::FailureFlow));
        QVERIFY(!doc.getNode(6));
        // Once the failure flow is removed, node 6 and that flow's start node are gone; main's
        // only node, 5, is still its start because nothing links to it.
        QVERIFY(!doc.getStartNode(KMultiFlowDoc::FailureFlow));
        QVERIFY(doc.getStartNode(KMultiFlowDoc::MainFlow) == inMain);
    }

    void nextNode_data()
    {
        QTest::addColumn<QStringList>("links"); // "link id|condition|end node", from node 1, made in this order
        QTest::addColumn<QString>("returnValue");
        QTest::addColumn<QString>("globals"); // "NAME=value"
        QTest::addColumn<unsigned>("expectedNode"); // 0: the flow ends
        QTest::addColumn<unsigned>("expectedLink");

        // Links are tried in id order: link 1 needs RETURN 1 and fails on 0, link 2 holds, so the
        // walk goes to node 3 by link 2 and never reaches link 3's empty condition.
        QTest::newRow("first condition that holds")
            << QStringList{"1|$RETURN==1|2", "2|$RETURN==0|3", "3||4"} << "0" << "" << 3u << 2u;
        // An empty condition is only a fallback: link 1 is empty, but link 2's condition holds, so
        // link 2 is chosen even though link 1 has the lower id.
        QTest::newRow("a condition that holds beats an earlier empty one")
            << QStringList{"1||4", "2|$RETURN==0|3"} << "0" << "" << 3u << 2u;
        QTest::newRow("first empty condition when none holds")
            << QStringList{"1|$RETURN==1|2", "2||4", "3||5"} << "0" << "" << 4u << 2u;
        QTest::newRow("none holds and none is empty")
            << QStringList{"1|$RETURN==1|2", "2|$RETURN>5|3"} << "0" << "" << 0u << 0u;
        // Link 7 (RETURN<5) was made first and also holds, but link 3 has the lower id and wins.
        QTest::newRow("identifier order, not the order made")
            << QStringList{"7|$RETURN<5|2", "3|$RETURN==0|3"} << "0" << "" << 3u << 3u;
        QTest::newRow("a condition that does not parse does not hold")
            << QStringList{"1|$RETURN == == 0 (|2", "2||4"} << "0" << "" << 4u << 2u;
        QTest::newRow("a blank condition is an empty one") << QStringList{"1|  |2"} << "0" << "" << 2u << 1u;
        QTest::newRow("global variables") << QStringList{"1|$(MODE)==2|2", "2||4"} << "0" << "MODE=2" << 2u << 1u;
        QTest::newRow("the node's own RETURN hides a global one")
            << QStringList{"1|$RETURN==0|2", "2||4"} << "0" << "RETURN=5" << 2u << 1u;
        QTest::newRow("negative return value") << QStringList{"1|$RETURN<0|2", "2||4"} << "-1" << "" << 2u << 1u;
        // A link may end at its own start: RETURN 1 makes link 1 hold, and the next node is node 1
        // again.
        QTest::newRow("back to itself") << QStringList{"1|$RETURN!=0|1", "2||2"} << "1" << "" << 1u << 1u;
        // With no links at all the flow ends, giving both a null node and a null link.
        QTest::newRow("end of the flow") << QStringList{} << "0" << "" << 0u << 0u;
    }

    void nextNode()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, returnValue);
        QFETCH(QString, globals);
        QFETCH(unsigned, expectedNode);
        QFETCH(unsigned, expectedLink);

        KMultiFlowDoc doc;
        const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
        const XPtr<KBaseNode> current = addNode(*flow, 1);
        for (const QString& linkText : links) {
            const QStringList parts = linkText.split('|');
            // The parts are link id, condition and end node; nodeOf makes each end node the first
            // time it is named.
            QVERIFY(flow->linkNode(current, nodeOf(*flow, parts.at(2).toUInt()), parts.at(1).toStdString(),
                                   parts.at(0).toUInt()));
        }
        // Unrelated link that the out-parameter holds before the call.
        XPtr<KBaseLink> link = flow->linkNode(nodeOf(*flow, 90), nodeOf(*flow, 91), "", 90);

        KVariableManager* vars = doc.getVariableManager();
        if (!globals.isEmpty())
            vars->setGlobalVariable(globals.section('=', 0, 0).toStdString(), globals.section('=', 1).toStdString());
        pushReturn(*vars, returnValue);

        // link is passed by reference and is replaced by the link that leads to the next node.
        const XPtr<KBaseNode> next = doc.getNextNode(current, vars, link);
        QCOMPARE(next ? next->getID() : 0u, expectedNode);
        // link held link 90 before the call, so expecting 0 in the rows where the flow ends shows
        // the out-parameter is cleared, not left as it was.
        QCOMPARE(link ? link->getID() : 0u, expectedLink);
        if (link)
            QVERIFY(link->getEndNode() == next.ptr());
    }

    void walkThroughACycle()
    {
        // 1 -> 2; 2 -> 1 while RETURN is not 0; 2 -> 3 once it is.
        KMultiFlowDoc doc;
        const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
        const XPtr<KBaseNode> first = addNode(*flow, 1), second = addNode(*flow, 2), third = addNode(*flow, 3);
        flow->linkNode(first, second, "");
        flow->linkNode(second, first, "$RETURN!=0");
        flow->linkNode(second, third, "$RETURN==0");
        first->setStartNode(true); // every node has a link leading to it

        // One RETURN per step: node 1 goes to 2 by the empty link, node 2 with 4 goes back to 1,
        // node 1 goes to 2 again, node 2 with 0 goes to 3, and node 3 has no links, so the visits
        // are 1,2,1,2,3.
        const QStringList returns{"0", "4", "0", "0", "0"};
        QList<unsigned> visited;
        XPtr<KBaseLink> link;
        XPtr<KBaseNode> node = doc.getStartNode(KMultiFlowDoc::MainFlow);
        QVERIFY(node == first);
        for (const QString& value : returns) {
            if (!node)
                break;
            visited << node->getID();
            pushReturn(*doc.getVariableManager(), value);
            node = doc.getNextNode(node, doc.getVariableManager(), link);
        }
        QCOMPARE(visited, (QList<unsigned>{1, 2, 1, 2, 3}));
        // The fifth step, from node 3, ends the flow, so both the node and the link come back
        // null.
        QVERIFY(!node);
        QVERIFY(!link);
    }

    void withoutVariablesConditionsStayUnresolved()
    {
        KMultiFlowDoc doc;
        const XPtr<KFlowDoc> flow = doc.getDoc(KMultiFlowDoc::MainFlow);
        const XPtr<KBaseNode> current = addNode(*flow, 1);
        flow->linkNode(current, addNode(*flow, 2), "$RETURN==0");
        flow->linkNode(current, addNode(*flow, 3), "1==1");
        pushReturn(*doc.getVariableManager(), "0");

        XPtr<KBaseLink> link;
        // With no variable manager, $RETURN==0 stays unresolved and fails, so only the constant
        // 1==1 holds and node 3 comes next.
        QCOMPARE(doc.getNextNode(current, nullptr, link)->getID(), 3u);
        // A null current node gives no next node and also clears the link.
        QVERIFY(!doc.getNextNode(XPtr<KBaseNode>(), doc.getVariableManager(), link));
        QVERIFY(!link);
    }

    void prepareForRunRefillsEveryRetry()
    {
        KMultiFlowDoc doc;
        std::vector<XPtr<PluginConfig>> configs;
        unsigned id = 1;
        // One configured node goes into each of three flows, one of them not a default flow, so
        // prepareForRun has to reach every flow, not only main and failure.
        for (const char* flowName : {KMultiFlowDoc::MainFlow, KMultiFlowDoc::FailureFlow, "Extra"}) {
            XPtr<PluginConfig> config(new PluginConfig);
            config->setRetryTimes(2);
            config->resetRetry();
            config->retry();
            config->retry();
            // Two retries out of two leave none available before the run is prepared.
            QCOMPARE(config->getAvailableRetry(), 0u);
            doc.addDoc(flowName)->addNode(XPtr<KBaseNode>(new KBaseNode(XPtr<KPlugin>(), config, id++)));
            configs.push_back(config);
        }
        // A node without a configuration is included, so prepareForRun also meets a node that has
        // nothing to refill.
        doc.addDoc("Extra")->addNode(XPtr<KBaseNode>(new KBaseNode(XPtr<KPlugin>(), id++))); // no configuration

        doc.prepareForRun();
        // Every configuration is back to its full 2 retries.
        for (const XPtr<PluginConfig>& config : configs)
            QCOMPARE(config->getAvailableRetry(), 2u);
    }

    void versionMatch_data()
    {
        QTest::addColumn<QString>("pluginVersion");
        QTest::addColumn<QString>("pluginUuid");
        QTest::addColumn<bool>("withPlugin");
        QTest::addColumn<bool>("expected");

        // A node matches only when the plugin has the same UUID and version as the node's stored
        // configuration; without a plugin there is nothing to conflict with, so it matches.
        QTest::newRow("same plugin, same version") << "1.0" << "uuid-a" << true << true;
        QTest::newRow("the toolbox has a newer version") << "1.1" << "uuid-a" << true << false;
        QTest::newRow("another plugin") << "1.0" << "uuid-b" << true << false;
        QTest::newRow("no plugin to compare with") << "" << "" << false << true;
    }

    void versionMatch()
    {
        QFETCH(QString, pluginVersion);
        QFETCH(QString, pluginUuid);
        QFETCH(bool, withPlugin);
        QFETCH(bool, expected);

        XPtr<PluginConfig> nodeConfig(new PluginConfig);
        nodeConfig->setName("Tool");
        nodeConfig->setUUID("uuid-a");
        nodeConfig->setVersion("1.0");
        XPtr<KPlugin> plugin;
        if (withPlugin) {
            // The toolbox configuration starts as a copy of the node's and then takes the row's
            // version and UUID.
            XPtr<PluginConfig> toolbox(new PluginConfig(*nodeConfig));
            toolbox->setVersion(pluginVersion.toStdString());
            toolbox->setUUID(pluginUuid.toStdString());
            plugin = new KPlugin(toolbox);
        }
        const XPtr<KBaseNode> node(new KBaseNode(plugin, nodeConfig, 1));
        QCOMPARE(node->checkMatchedVersion(), expected);
        // isVersionMatched is read after checkMatchedVersion and must give the same answer for the
        // row.
        QCOMPARE(node->isVersionMatched(), expected);

        // Taking over the toolbox's configuration resolves the conflict.
        if (plugin) {
            // clone gives the node its own copy of the toolbox configuration, after which the
            // versions agree in every row with a plugin.
            node->setExecutor(plugin, plugin->getPluginConfig()->clone());
            QVERIFY(node->checkMatchedVersion());
        }
    }

    void digestDoesNotDependOnThePieces_data()
    {
        QTest::addColumn<int>("piece");
        // The sizes sit on both sides of 65536, and 300000 covers the whole input in a single
        // call; the digest must be the same for every split.
        for (int piece : {1, 999, 65535, 65536, 65537, 200000, 300000})
            QTest::addRow("pieces of %d", piece) << piece;
    }

    void digestDoesNotDependOnThePieces()
    {
        QFETCH(int, piece);
        QByteArray bytes(300000, Qt::Uninitialized);
        // The fixed seed 7 produces the same bytes on every run, so a failure can be repeated.
        QRandomGenerator random(7);
        for (char& byte : bytes)
            byte = char(random.bounded(256));
        KContentDigest whole;
        whole.addData(bytes);
        KContentDigest inPieces;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            inPieces.addData(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(piece, bytes.size() - at)));
        QVERIFY(whole == inPieces);

        // One byte anywhere, or one byte more, is another digest.
        for (qsizetype at : {qsizetype(0), qsizetype(65536), bytes.size() - 1}) {
            QByteArray changed = bytes;
            // XOR with 1 flips the lowest bit, the smallest possible change, at the first byte, at
            // offset 65536 and at the last byte.
            changed[at] = char(changed[at] ^ 1);
            KContentDigest other;
            other.addData(changed);
            QVERIFY(other != whole);
        }
        KContentDigest longer = whole;
        // A single extra byte after the same content must give another digest.
        longer.addData("x");
        QVERIFY(longer != whole);
    }

    void fileChangedOnDisk_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("changed");

        // "load" means the document read a file that another document wrote; "save" means it wrote
        // the file itself.
        for (const char* after : {"load", "save"}) {
            QTest::addRow("%s, nothing", after) << after << "" << false;
            QTest::addRow("%s, written again as it was", after) << after << "same" << false;
            QTest::addRow("%s, one byte other", after) << after << "byte" << true;
            QTest::addRow("%s, a byte more", after) << after << "longer" << true;
            // A removed file is expected to count as unchanged.
            QTest::addRow("%s, removed", after) << after << "removed" << false;
            // A file the document never read nor wrote answers false, even though its bytes
            // differ.
            QTest::addRow("%s, another file asked", after) << after << "other" << false;
            // Asking through a link to the changed file must report the change.
            QTest::addRow("%s, through a link, one byte other", after) << after << "link" << true;
        }
        // Here only the writer saved the file, so this document has nothing to compare with and
        // answers false even after a byte changed.
        QTest::newRow("never read nor written") << "" << "byte" << false;
    }

    void fileChangedOnDisk()
    {
        QFETCH(QString, after);
        QFETCH(QString, change);
        QFETCH(bool, changed);

        const QString folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory("disk");
        const QString path = folder + "/build.tvp";
        KMultiFlowDoc doc;
        if (after == QLatin1String("save")) {
            QVERIFY(doc.saveXML(path.toStdString()));
        } else {
            KMultiFlowDoc writer;
            QVERIFY(writer.saveXML(path.toStdString()));
            if (after == QLatin1String("load"))
                QCOMPARE(doc.loadXML(path.toStdString()), std::string());
        }
        // The bytes as written are the starting point that every change row alters.
        const QByteArray written = contents(path);
        QVERIFY(!written.isEmpty());

        QString asked = path;
        QByteArray other = written;
        // The middle byte becomes a tab if it was a space and a space otherwise, so other differs
        // from written in exactly one byte and has the same length.
        other[other.size() / 2] = other.at(other.size() / 2) == ' ' ? '\t' : ' ';
        if (change == QLatin1String("same")) {
            // The same bytes are written again, and the document must still report no change.
            QVERIFY(writeFile(path, written));
        } else if (change == QLatin1String("byte") || change == QLatin1String("link")) {
            QVERIFY(writeFile(path, other));
        } else if (change == QLatin1String("longer")) {
            QVERIFY(writeFile(path, written + "\n"));
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("other")) {
            asked = folder + "/other.tvp";
            QVERIFY(writeFile(asked, other));
        }
        if (change == QLatin1String("link")) {
            asked = folder + "/link.tvp";
            QVERIFY(QFile::link(path, asked));
        }
        QCOMPARE(doc.isFileChangedOnDisk(asked.toStdString()), changed);
    }
};

TOLVANE_TEST_MAIN(TestDocument)
#include "tst_document.moc"
