/*
 * Round-trips KMultiFlowDoc through saveXML and loadXML. Flows, nodes, links, notes and variables
 * must come back byte for byte, node identifiers must end up unique, and every link must stay
 * inside its own flow. Broken or unusual files must load with an error or warnings and still leave
 * a usable document. saveThenLoad writes a source document to a scratch file and loads it into a
 * target, answering an empty string on success. Tests that need plugins register them with
 * PluginManager and remove them right after the load, while the failed-save cases force full
 * disks, size limits and bad targets and check that the old file keeps its bytes.
 */
#include "BException.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "PluginManager.h"

#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

// Saving and loading build files: everything comes back, identifiers stay
// unique, broken files are reported, failed saves lose nothing.
class TestBuildFile : public QObject
{
    Q_OBJECT
private:
    // Counts the warning rows so that each row gets its own scratch folder.
    int m_run = 0;

    // Passes the length explicitly, so a NUL inside the array, as in the control-characters row,
    // stays part of the value.
    static std::string bytes(const QByteArray& data) { return std::string(data.constData(), size_t(data.size())); }

    static QString scratchFile(const QString& folder, const QString& name = "build.tvp")
    {
        return Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(folder) + '/' + name;
    }

    // A failed open or short write is recorded, but these macros return only from this helper, so
    // the calling test goes on.
    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }

    // Gives an empty array for an unreadable file, so a missing file compares equal only to empty
    // content.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The node takes the plugin, empty by default, and the given identifier before it joins the
    // flow. The returned pointer lets the caller link the node or set its properties.
    static XPtr<KBaseNode> addNode(KFlowDoc& flow, unsigned id, const XPtr<KPlugin>& plugin = XPtr<KPlugin>())
    {
        XPtr<KBaseNode> node(new KBaseNode(plugin, id));
        flow.addNode(node);
        return node;
    }

    // Sets a value for many fields, including conditions, an environment variable and two
    // parameter items, so that a field dropped by save or load shows up in compare's diff. Each
    // call builds a fresh object, and the uuid passed in keeps the tests' registrations apart.
    static XPtr<PluginConfig> makeConfig(const std::string& name, const std::string& uuid)
    {
        XPtr<PluginConfig> config(new PluginConfig);
        config->setName(name);
        config->setUUID(uuid);
        config->setGroup("Tools");
        config->setVersion("1.2");
        config->setType("command");
        config->setExecutor("make");
        config->setAppName("GNU Make");
        config->setFixedParas("-k");
        config->setRetryTimes(3);
        config->setRetryPause(2);
        config->setPauseAfterRun(1);
        config->setLogtoVar(true);
        config->setLogtoVarName("MAKE_LOG");
        config->addCondition("Success", "$RETURN==0");
        config->addCondition("Failed", "$RETURN!=0");
        config->getReturnValues()->setFailCondition("$RETURN!=0");
        config->getPluginVar()->setValue("CC", "gcc", VAR_TYPE_ENV, false, "compiler");

        XPtr<IConfigItem> target = IConfigItem::create("LineEdit");
        target->setAttribute("name", "target");
        target->setAttribute("ParameterOrder", "2");
        target->setValue("all");
        config->addParaConfigItem(target);
        XPtr<IConfigItem> keepGoing = IConfigItem::create("CheckBox");
        keepGoing->setAttribute("name", "-k");
        keepGoing->setValue("TRUE");
        config->addParaConfigItem(keepGoing);
        return config;
    }

    // Two empty pointers count as the same and one empty pointer as different; otherwise compare
    // decides and writes the difference into diff.
    static bool sameConfig(const XPtr<PluginConfig>& a, const XPtr<PluginConfig>& b, std::string& diff)
    {
        if (!a || !b)
            return !a && !b;
        return a->compare(b, diff);
    }

    // One line per link, "flow:start>end[condition]", nodes named by their "tag".
    static QString describeByTags(const KMultiFlowDoc& doc)
    {
        // Tags stand in for identifiers, which a load may renumber. Sorting makes the string
        // independent of iteration order, for example Main:a>b[] Other:c>d[$RETURN==0]
        // Other:d>c[].
        QStringList lines;
        for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
            for (auto it = flow->second->beginLink(); it != flow->second->endLink(); ++it) {
                const KBaseLink& link = *it->second;
                lines << QString("%1:%2>%3[%4]")
                             .arg(QString::fromStdString(flow->first),
                                  QString::fromStdString(link.getStartNode()->getProperty("tag")),
                                  QString::fromStdString(link.getEndNode()->getProperty("tag")),
                                  QString::fromStdString(link.getCondition()));
            }
        }
        lines.sort();
        return lines.join(' ');
    }

    // Identifiers unique across flows, every link inside its own flow.
    static void verifyIdentifiers(const KMultiFlowDoc& doc, size_t& nodeCount)
    {
        std::set<unsigned> ids;
        nodeCount = 0;
        for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
            for (auto it = flow->second->beginNode(); it != flow->second->endNode(); ++it) {
                // insert answers false when the identifier is already in the set, so an identifier
                // used twice fails here whether the two uses are in one flow or in two.
                QVERIFY2(ids.insert(it->first).second, qPrintable(QString("identifier %1 twice").arg(it->first)));
                QVERIFY(it->first != 0);
                ++nodeCount;
            }
            for (auto it = flow->second->beginLink(); it != flow->second->endLink(); ++it) {
                const KBaseLink& link = *it->second;
                // The link's end must be the very node its own flow holds under that identifier. A
                // link to another flow's node, or to a node replaced during repair, fails this
                // pointer comparison.
                QVERIFY(flow->second->getNode(link.getStartNode()->getID()).ptr() == link.getStartNode());
                QVERIFY(flow->second->getNode(link.getEndNode()->getID()).ptr() == link.getEndNode());
            }
        }
    }

    static QString saveThenLoad(KMultiFlowDoc& source, KMultiFlowDoc& target, const QString& folder)
    {
        const QString path = scratchFile(folder);
        // A false answer gets its own text, so the caller's comparison with an empty string fails
        // visibly. Otherwise the load's message is returned, which is empty when the file loaded.
        if (!source.saveXML(path.toStdString()))
            return "save answered false";
        return QString::fromStdString(target.loadXML(path.toStdString()));
    }

private slots:
    void textsSurvive_data()
    {
        QTest::addColumn<QByteArray>("text");

        // Each text is used below as a flow name, a property key and value, a link condition, a
        // note's text, and a variable's value and description, so every place that stores text in
        // the file meets it.
        QTest::newRow("plain") << QByteArray("value");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("outer spaces") << QByteArray("  padded  ");
        QTest::newRow("line ends") << QByteArray("first\r\nsecond\nthird\rfourth\n");
        QTest::newRow("tabs") << QByteArray("a\tb\t");
        QTest::newRow("markup") << QByteArray("<a href=\"x\">&amp; 'q' ]]></a>");
        QTest::newRow("unicode") << QByteArray("Grüße ✓ 日本 😀");
        // A NUL sits in the middle; the explicit lengths keep it and the bytes after it.
        QTest::newRow("control characters") << QByteArray("bell\x07 form\x0c nul", 14) + QByteArray(1, '\0') + "end";
        // Not valid UTF-8, yet it must still come back byte for byte.
        QTest::newRow("broken UTF-8") << QByteArray("\xff\xfe ok \xc3");
        QTest::newRow("bend points") << QByteArray("120.000000,45.500000;300.000000,12.250000;");
        QTest::newRow("references") << QByteArray("$(PROJECTNAME) %X% $RETURN==0 && \"a b\"");
    }

    void textsSurvive()
    {
        QFETCH(QByteArray, text);
        const std::string value = bytes(text);

        KMultiFlowDoc source;
        const std::string flowName = "Flow " + value;
        const XPtr<KFlowDoc> flow = source.addDoc(flowName);
        flow->setProperty("text", value);
        // Used in a key as well as in a value, so keys must survive the same way.
        flow->setProperty("key " + value, "v");
        const XPtr<KBaseNode> from = addNode(*flow, KCounter::generateID());
        const XPtr<KBaseNode> to = addNode(*flow, KCounter::generateID());
        from->setProperty("text", value);
        from->setProperty("key " + value, "v");
        from->setStartNode(true);
        const XPtr<KBaseLink> link = flow->linkNode(from, to, value);
        link->setProperty("MidPoint", value);
        link->setProperty("ConditionAlias", value);
        XPtr<KBaseNote> note(new KBaseNote);
        note->setNote(value);
        note->setProperty("x", 10);
        note->setProperty("text", value);
        flow->addNote(note);
        source.getVariableManager()->setGlobalVariable("TEXT", value, VAR_TYPE_USER, false, value);

        KMultiFlowDoc loaded;
        // An empty string means both the save and the load succeeded.
        QCOMPARE(saveThenLoad(source, loaded, "texts"), QString());

        const XPtr<KFlowDoc> loadedFlow = loaded.getDoc(flowName);
        QVERIFY(loadedFlow);
        // Whole property maps are compared, so a changed byte or a lost or extra key fails.
        QVERIFY(loadedFlow->properties() == flow->properties());
        QVERIFY(loadedFlow->getNode(from->getID())->properties() == from->properties());
        QCOMPARE(loadedFlow->linkCount(), size_t(1));
        const XPtr<KBaseLink> loadedLink = loadedFlow->beginLink()->second;
        QCOMPARE(loadedLink->getCondition(), value);
        QVERIFY(loadedLink->properties() == link->properties());
        QCOMPARE(loadedFlow->notes().size(), size_t(1));
        QCOMPARE(loadedFlow->notes().front()->getNote(), value);
        QVERIFY(loadedFlow->notes().front()->properties() == note->properties());
        VariableItem item;
        QVERIFY(loaded.getVariables()->getItem("TEXT", item));
        QCOMPARE(item.value, value);
        QCOMPARE(item.description, value);
    }

    void variablesSurvive()
    {
        KMultiFlowDoc source;
        KVariableManager* vars = source.getVariableManager();
        vars->setGlobalVariable("PATH_EXTRA", "/opt/bin", VAR_TYPE_ENV, true, "added to PATH");
        vars->setGlobalVariable("EMPTY", "", VAR_TYPE_USER, true, "");
        vars->setGlobalVariable("BUILDNUMBER", "1.2.9", VAR_TYPE_USER, false, "numbered");
        // The snapshots below must match exactly, so the loaded document must also lack LASTERROR,
        // which is removed here from the source.
        source.getVariables()->removeValue("LASTERROR");
        // Node variables pushed for the editor are not the document's.
        XPtr<KVariable> nodeVariables(new KVariable);
        nodeVariables->setValue("RETURN", "3");
        // Pushed at node level, RETURN must not reach the file: the loaded document's manager has
        // no value for it.
        vars->pushVariables(KVariableManager::NodeLevel, "Node Var", nodeVariables);

        KMultiFlowDoc loaded;
        QCOMPARE(saveThenLoad(source, loaded, "variables"), QString());
        QVERIFY(loaded.getVariables()->snapshot() == source.getVariables()->snapshot());
        QCOMPARE(loaded.getVariableManager()->getVariable("RETURN"), std::string());
    }

    void graphSurvives()
    {
        KMultiFlowDoc source;
        const XPtr<KFlowDoc> main = source.getDoc(KMultiFlowDoc::MainFlow);
        const XPtr<KFlowDoc> deploy = source.addDoc("Deploy");
        std::vector<XPtr<KBaseNode>> nodes;
        for (int i = 0; i < 4; ++i)
            nodes.push_back(addNode(*main, KCounter::generateID()));
        const XPtr<KBaseNode> cleanup = addNode(*source.getDoc(KMultiFlowDoc::FailureFlow), KCounter::generateID());
        const XPtr<KBaseNode> upload = addNode(*deploy, KCounter::generateID());
        // The links between nodes[1] and nodes[3] run both ways and form a cycle, and nodes[1] has
        // two forward links, so each node's list of forward link identifiers is checked in order.
        main->linkNode(nodes[0], nodes[1], "", 10);
        main->linkNode(nodes[1], nodes[2], "$RETURN==0", 3);
        main->linkNode(nodes[1], nodes[3], "$RETURN!=0", 7);
        main->linkNode(nodes[3], nodes[1], "");
        nodes[2]->setStartNode(true);
        nodes[3]->setBreakpoint(true);
        deploy->setProperty("description", "upload");
        upload->setProperty("x", 40);

        // Writes every flow, then each node with the identifiers of its forward links, then each
        // link with its ends and condition, all by identifier. Unlike describeByTags, this needs
        // the identifiers to come back unchanged.
        const auto describe = [](const KMultiFlowDoc& doc) {
            QStringList parts;
            for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
                parts << QString::fromStdString(flow->first) + ':';
                for (auto it = flow->second->beginNode(); it != flow->second->endNode(); ++it) {
                    QStringList forward;
                    if (const auto* links = it->second->getForwardLinks()) {
                        for (const KBaseLink* link : *links)
                            forward << QString::number(link->getID());
                    }
                    parts << QString("n%1(%2)").arg(it->first).arg(forward.join(','));
                }
                for (auto it = flow->second->beginLink(); it != flow->second->endLink(); ++it) {
                    parts << QString("l%1:%2>%3[%4]")
                                 .arg(it->first)
                                 .arg(it->second->getStartNode()->getID())
                                 .arg(it->second->getEndNode()->getID())
                                 .arg(QString::fromStdString(it->second->getCondition()));
                }
            }
            return parts.join(' ');
        };

        // Loading replaces whatever the document held.
        KMultiFlowDoc loaded;
        // The target holds a flow and a variable before the load; both must be gone after it.
        addNode(*loaded.addDoc("Junk"), KCounter::generateID());
        loaded.getVariableManager()->setGlobalVariable("JUNK", "x");

        QCOMPARE(saveThenLoad(source, loaded, "graph"), QString());
        QCOMPARE(describe(loaded), describe(source));
        QVERIFY(!loaded.getDoc("Junk"));
        QCOMPARE(loaded.getVariableManager()->getVariable("JUNK"), std::string());
        QVERIFY(loaded.getStartNode(KMultiFlowDoc::MainFlow)->getID() == nodes[2]->getID());
        QVERIFY(loaded.getNode(nodes[3]->getID())->isBreakpoint());
        QCOMPARE(loaded.getDoc("Deploy")->getProperty("description"), std::string("upload"));
        QCOMPARE(loaded.getNode(upload->getID())->getProperty("x"), std::string("40"));
        QCOMPARE(loaded.getVersion(), std::string(KMultiFlowDoc::CurrentVersion));
        // The identifier counter must stay above every identifier loaded, so nodes added later
        // never collide with them.
        QVERIFY(KCounter::generateID() > upload->getID());
    }

    void nodeConfigurationSurvives()
    {
        // loadPlugin registers the plugin, so the load can find it by the uuid stored for the
        // node.
        const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(makeConfig("Make", "uuid-make"));
        QVERIFY(plugin);

        KMultiFlowDoc source;
        const XPtr<KBaseNode> node = addNode(*source.getDoc(KMultiFlowDoc::MainFlow), KCounter::generateID(), plugin);
        // The node's own settings differ from the plugin's.
        node->getExecutorConfig()->setDisplayName("Build everything");
        node->getExecutorConfig()->findParaConfigItem("target")->setValue("install");
        node->getExecutorConfig()->setRetryTimes(5);
        node->getExecutorConfig()->getPluginVar()->setValue("RETURN", "0");

        KMultiFlowDoc loaded;
        const QString error = saveThenLoad(source, loaded, "configuration");
        // Removed before any check, so a failed comparison cannot leave the plugin registered for
        // the cases that follow.
        PluginManager::instance()->removePlugin(plugin);
        QCOMPARE(error, QString());

        const XPtr<KBaseNode> loadedNode = loaded.getNode(node->getID());
        QVERIFY(loadedNode);
        QVERIFY(loadedNode->getExecutor() == plugin);
        std::string diff;
        QVERIFY2(sameConfig(loadedNode->getExecutorConfig(), node->getExecutorConfig(), diff), diff.c_str());
        // Equal in content but a separate object, so a change to the loaded node's configuration
        // cannot touch the plugin's.
        QVERIFY(loadedNode->getExecutorConfig() != plugin->getPluginConfig());
        QCOMPARE(loadedNode->getDisplayName(), std::string("Build everything"));
        QCOMPARE(loadedNode->getExecutorConfig()->findParaConfigItem("target")->getValue(), std::string("install"));
    }

    void nodeStoredWithoutConfigurationTakesThePlugins()
    {
        const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(makeConfig("Make", "uuid-make-2"));
        const QString path = scratchFile("without-configuration");
        // Node 4 names a registered plugin but stores no configuration; node 5 names a uuid that
        // no plugin has.
        writeFile(path, R"(<BuildFile version="2.0"><flow name="Main">
  <node id="4" plugin="uuid-make-2"/>
  <node id="5" plugin="uuid-unknown"/>
</flow></BuildFile>)");
        KMultiFlowDoc doc;
        const std::string error = doc.loadXML(path.toStdString());
        // Removed straight after the load, so the plugin is registered only while the file is
        // read.
        PluginManager::instance()->removePlugin(plugin);
        QCOMPARE(error, std::string());

        const XPtr<KBaseNode> known = doc.getNode(4);
        QVERIFY(known->getExecutor() == plugin);
        std::string diff;
        QVERIFY2(sameConfig(known->getExecutorConfig(), plugin->getPluginConfig(), diff), diff.c_str());
        // A copy of the plugin's configuration, not the plugin's own object.
        QVERIFY(known->getExecutorConfig() != plugin->getPluginConfig());
        // Nothing to run it from: kept as it was stored.
        QVERIFY(!doc.getNode(5)->getExecutor());
        QVERIFY(!doc.getNode(5)->getExecutorConfig());
    }

    void loadWarningsNameWhatWasGotPast_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("expected"); // words each warning holds, one warning per entry

        QTest::newRow("clean file") << QByteArray(R"(<BuildFile version="2.0"><flow name="Main">
  <node id="1" plugin="uuid-make-3"/><node id="2" plugin="uuid-make-3"/><link id="1" from="1" to="2"/>
</flow></BuildFile>)") << QStringList();
        // Expected words are split at |; this row wants one warning that holds Link 7, the quoted
        // flow name and 99.
        QTest::newRow("link to a missing node") << QByteArray(R"(<BuildFile version="2.0"><flow name="Main">
  <node id="1" plugin="uuid-make-3"/><link id="7" from="1" to="99"/>
</flow></BuildFile>)") << QStringList{"Link 7|\"Main\"|99"};
        // The repeated identifier becomes another node, and the warning says so for identifier 3
        // in Side.
        QTest::newRow("repeated identifier") << QByteArray(R"(<BuildFile version="2.0"><flow name="Side">
  <node id="3" plugin="uuid-make-3"/><node id="3" plugin="uuid-make-3"/>
</flow></BuildFile>)") << QStringList{"\"3\"|\"Side\"|became node"};
        QTest::newRow("node without plugin or configuration") << QByteArray(R"(<BuildFile version="2.0"><flow name="Main">
  <node id="4"/>
</flow></BuildFile>)") << QStringList{"Node 4|\"Main\"|neither a plugin nor a configuration"};
    }

    void loadWarningsNameWhatWasGotPast()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, expected);
        const XPtr<KPlugin> plugin = PluginManager::instance()->loadPlugin(makeConfig("Make", "uuid-make-3"));
        const QString path = scratchFile(QStringLiteral("warnings-%1").arg(++m_run));
        writeFile(path, xml);
        KMultiFlowDoc doc;
        const std::string error = doc.loadXML(path.toStdString());
        PluginManager::instance()->removePlugin(plugin);
        QCOMPARE(error, std::string());
        // One warning per expected entry, in the same order.
        QCOMPARE(int(doc.loadWarnings().size()), int(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            const QString warning = QString::fromStdString(doc.loadWarnings().at(size_t(i)));
            for (const QString& word : expected.at(i).split('|'))
                QVERIFY2(warning.contains(word), qPrintable(warning + " lacks " + word));
        }

        // The next load starts afresh.
        const QString clean = scratchFile(QStringLiteral("warnings-clean-%1").arg(m_run));
        writeFile(clean, R"(<BuildFile version="2.0"><flow name="Main"/></BuildFile>)");
        // Loading into the same document again must clear the earlier warnings rather than add to
        // them.
        QCOMPARE(doc.loadXML(clean.toStdString()), std::string());
        QVERIFY(doc.loadWarnings().empty());
    }

    void unregisteredPluginGetsAStandIn()
    {
        KMultiFlowDoc source;
        const XPtr<KFlowDoc> main = source.getDoc(KMultiFlowDoc::MainFlow);
        // Neither uuid is registered; the check below confirms it for the first.
        const XPtr<KPlugin> gone(new KPlugin(makeConfig("Gone", "uuid-not-installed")));
        const XPtr<KPlugin> alsoGone(new KPlugin(makeConfig("Also Gone", "uuid-also-not-installed")));
        const XPtr<KBaseNode> first = addNode(*main, KCounter::generateID(), gone);
        const XPtr<KBaseNode> second = addNode(*main, KCounter::generateID(), gone);
        const XPtr<KBaseNode> other =
            addNode(*source.getDoc(KMultiFlowDoc::FailureFlow), KCounter::generateID(), alsoGone);
        first->getExecutorConfig()->setDisplayName("first");
        second->getExecutorConfig()->setDisplayName("second");
        QVERIFY(!PluginManager::instance()->getPlugin("uuid-not-installed"));

        KMultiFlowDoc loaded;
        QCOMPARE(saveThenLoad(source, loaded, "stand-in"), QString());

        const XPtr<KBaseNode> loadedFirst = loaded.getNode(first->getID());
        const XPtr<KBaseNode> loadedSecond = loaded.getNode(second->getID());
        const XPtr<KBaseNode> loadedOther = loaded.getNode(other->getID());
        QVERIFY(loadedFirst->getExecutor());
        QVERIFY(loadedFirst->getExecutor() == loadedSecond->getExecutor());
        QVERIFY(loadedOther->getExecutor() && loadedOther->getExecutor() != loadedFirst->getExecutor());
        QCOMPARE(loadedFirst->getExecutor()->v2pluginIndex(), std::string("uuid-not-installed"));
        QCOMPARE(loadedOther->getExecutor()->v2pluginIndex(), std::string("uuid-also-not-installed"));
        QVERIFY(loadedFirst->getExecutor()->getPluginConfig()->isCommand());

        // Each node keeps its own configuration, apart from the stand-in's.
        std::string diff;
        QVERIFY2(sameConfig(loadedFirst->getExecutorConfig(), first->getExecutorConfig(), diff), diff.c_str());
        QVERIFY2(sameConfig(loadedSecond->getExecutorConfig(), second->getExecutorConfig(), diff), diff.c_str());
        QVERIFY(loadedFirst->getExecutorConfig() != loadedFirst->getExecutor()->getPluginConfig());
        QCOMPARE(loadedSecond->getDisplayName(), std::string("second"));
    }

    void identifiersStayUnique_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<size_t>("nodeCount");
        QTest::addColumn<QString>("links");
        QTest::addColumn<unsigned>("highestId");

        // Both flows use 5, so one of the two nodes gets another identifier, yet each flow's links
        // still reach its own node: Other's link from 5 reaches c, not a. The highest identifier
        // read is 7.
        QTest::newRow("one identifier in two flows") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main">
    <node id="5"><property name="tag" value="a"/></node>
    <node id="6"><property name="tag" value="b"/></node>
    <link id="1" from="5" to="6"/>
  </flow>
  <flow name="Other">
    <node id="5"><property name="tag" value="c"/></node>
    <node id="7"><property name="tag" value="d"/></node>
    <link id="1" from="5" to="7" condition="$RETURN==0"/>
    <link id="2" from="7" to="5"/>
  </flow>
</BuildFile>)") << size_t(4) << "Main:a>b[] Other:c>d[$RETURN==0] Other:d>c[]" << 7u;

        // The link from 3 reaches a, the first node with that identifier. b gets another
        // identifier, which leaves 3 nodes and only the link a>c.
        QTest::newRow("one identifier twice in a flow") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main">
    <node id="3"><property name="tag" value="a"/></node>
    <node id="3"><property name="tag" value="b"/></node>
    <node id="4"><property name="tag" value="c"/></node>
    <link id="1" from="3" to="4"/>
  </flow>
</BuildFile>)") << size_t(3) << "Main:a>c[]" << 4u;

        // A link read before its nodes still finds them, and 900000 must push the counter above
        // it.
        QTest::newRow("links before their nodes, a high identifier") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main">
    <link id="4" from="900000" to="2"/>
    <node id="900000"><property name="tag" value="a"/></node>
    <node id="2"><property name="tag" value="b"/></node>
  </flow>
</BuildFile>)") << size_t(2) << "Main:a>b[]" << 900000u;

        // A node with no identifier, or with a non-numeric one, is kept and given a fresh
        // identifier: 3 nodes, no links.
        QTest::newRow("node without identifier") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main">
    <node><property name="tag" value="a"/></node>
    <node id="x"><property name="tag" value="b"/></node>
    <node id="8"><property name="tag" value="c"/></node>
  </flow>
</BuildFile>)") << size_t(3) << "" << 8u;

        // A link whose end lies in another flow is dropped, so no links remain.
        QTest::newRow("link to a node of another flow") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main"><node id="1"><property name="tag" value="a"/></node></flow>
  <flow name="Other"><node id="2"><property name="tag" value="b"/></node><link id="1" from="2" to="1"/></flow>
</BuildFile>)") << size_t(2) << "" << 2u;

        // A repeated link identifier keeps both links.
        QTest::newRow("one link identifier twice") << QByteArray(R"(<BuildFile version="2.0">
  <flow name="Main">
    <node id="1"><property name="tag" value="a"/></node>
    <node id="2"><property name="tag" value="b"/></node>
    <link id="1" from="1" to="2" condition="first"/>
    <link id="1" from="2" to="1" condition="second"/>
  </flow>
</BuildFile>)") << size_t(2) << "Main:a>b[first] Main:b>a[second]" << 2u;
    }

    void identifiersStayUnique()
    {
        QFETCH(QByteArray, xml);
        QFETCH(size_t, nodeCount);
        QFETCH(QString, links);
        QFETCH(unsigned, highestId);

        const QString path = scratchFile("identifiers");
        writeFile(path, xml);
        KMultiFlowDoc doc;
        QCOMPARE(doc.loadXML(path.toStdString()), std::string());

        size_t loadedCount = 0;
        verifyIdentifiers(doc, loadedCount);
        QCOMPARE(loadedCount, nodeCount);
        QCOMPARE(describeByTags(doc), links);
        // Every identifier handed out after the load lies above the highest one read, for example
        // 900000 in the third row.
        QVERIFY(KCounter::generateID() > highestId);
        // Every node keeps what the file gave it, whatever identifier it got.
        std::set<std::string> tags;
        for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
            for (auto it = flow->second->beginNode(); it != flow->second->endNode(); ++it)
                tags.insert(it->second->getProperty("tag"));
        }
        // There are as many distinct tags as nodes, so no node was merged into another or lost its
        // properties while being renumbered.
        QCOMPARE(tags.size(), nodeCount);

        // A save and load of the repaired document changes nothing more.
        KMultiFlowDoc again;
        QCOMPARE(saveThenLoad(doc, again, "identifiers-again"), QString());
        // Once repaired, identifiers are unique, so a further round trip gives the same link list.
        QCOMPARE(describeByTags(again), links);
    }

    void version_data()
    {
        QTest::addColumn<QByteArray>("root");
        QTest::addColumn<QString>("expected");

        // A missing or empty version attribute reads as an empty version; any other value is kept
        // as written, even one that is not the current format.
        QTest::newRow("older file without version") << QByteArray("<BuildFile>") << "";
        QTest::newRow("empty version") << QByteArray("<BuildFile version=\"\">") << "";
        QTest::newRow("current version") << QByteArray("<BuildFile version=\"2.0\">") << KMultiFlowDoc::CurrentVersion;
        QTest::newRow("another version") << QByteArray("<BuildFile version=\"1.5\">") << "1.5";
    }

    void version()
    {
        QFETCH(QByteArray, root);
        QFETCH(QString, expected);

        const QString path = scratchFile("version");
        writeFile(path,
                  root + R"(<flow name="Main"><node id="3"><property name="x" value="100"/></node></flow></BuildFile>)");
        KMultiFlowDoc doc;
        // Each root is followed by one flow holding node 3 with x set to 100, which must load
        // whatever the version says.
        QCOMPARE(doc.loadXML(path.toStdString()), std::string());
        QCOMPARE(QString::fromStdString(doc.getVersion()), expected);
        QCOMPARE(doc.getNode(3)->getProperty("x"), std::string("100"));

        // Saving writes the current format.
        QVERIFY(doc.saveXML(path.toStdString()));
        // Saving sets the document's own version to the current one as well as writing it.
        QCOMPARE(doc.getVersion(), std::string(KMultiFlowDoc::CurrentVersion));
        KMultiFlowDoc reloaded;
        QCOMPARE(reloaded.loadXML(path.toStdString()), std::string());
        QCOMPARE(reloaded.getVersion(), std::string(KMultiFlowDoc::CurrentVersion));
    }

    void brokenFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<missing>": no file; "<truncated>": half a saved file

        QTest::newRow("missing file") << QByteArray("<missing>");
        // <folder> is a further marker, meaning a folder made at the file's path.
        QTest::newRow("a folder") << QByteArray("<folder>");
        QTest::newRow("empty file") << QByteArray("");
        QTest::newRow("not XML") << QByteArray("PROJECTNAME=Tolvane\n");
        QTest::newRow("foreign root") << QByteArray("<html><body><flow name=\"Main\"/></body></html>");
        QTest::newRow("unclosed element")
            << QByteArray(R"(<BuildFile version="2.0"><flow name="Main"><node id="1"></flow></BuildFile>)");
        QTest::newRow("unknown entity") << QByteArray(R"(<BuildFile version="2.0"><flow name="&bogus;"/></BuildFile>)");
        QTest::newRow("content after the root") << QByteArray(R"(<BuildFile version="2.0"/><BuildFile/>)");
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe<BuildFile>", 15);
        QTest::newRow("truncated") << QByteArray("<truncated>");
    }

    void brokenFile()
    {
        QFETCH(QByteArray, content);
        const QString path = scratchFile("broken");
        if (content == "<truncated>") {
            KMultiFlowDoc source;
            const XPtr<KFlowDoc> main = source.getDoc(KMultiFlowDoc::MainFlow);
            XPtr<KBaseNode> previous;
            // Forty tagged nodes chained by links, so the cut falls among many elements.
            for (int i = 0; i < 40; ++i) {
                const XPtr<KBaseNode> node = addNode(*main, KCounter::generateID());
                node->setProperty("tag", "node " + std::to_string(i));
                if (previous)
                    main->linkNode(previous, node, "$RETURN==0");
                previous = node;
            }
            QVERIFY(source.saveXML(path.toStdString()));
            const QByteArray whole = readFile(path);
            // Keeps the first two thirds of the saved bytes, which cuts the file somewhere among
            // its 40 linked nodes.
            writeFile(path, whole.left(whole.size() * 2 / 3));
        } else if (content == "<folder>") {
            QDir().mkpath(path);
        } else if (content != "<missing>") {
            writeFile(path, content);
        }

        KMultiFlowDoc doc;
        const std::string error = doc.loadXML(path.toStdString());
        // Every case must give an error text, yet leave a document that still has its variable
        // manager and consistent identifiers.
        QVERIFY(!error.empty());
        QVERIFY(doc.getVariableManager());
        size_t nodeCount = 0;
        verifyIdentifiers(doc, nodeCount);
        if (content == "<truncated>")
            QVERIFY(nodeCount > 0); // what was read before the cut stays

        // The document stays usable: it can be drawn in, saved and loaded.
        addNode(*doc.addDoc(KMultiFlowDoc::MainFlow), KCounter::generateID());
        // The node added above must come through a full round trip from this half-loaded document.
        KMultiFlowDoc again;
        QCOMPARE(saveThenLoad(doc, again, "broken-again"), QString());
        QVERIFY(again.getDoc(KMultiFlowDoc::MainFlow)->nodeCount() >= 1);
    }

    void unknownElementsAreSkipped()
    {
        const QString path = scratchFile("unknown");
        // Unknown elements are skipped along with everything inside them: the flow in settings,
        // node 99 in layer, the variable in group and the tag in badge never reach the document.
        // Unknown attributes are ignored.
        writeFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- written by a later version -->
<BuildFile version="3.0" extra="yes">
  <settings><flow name="Hidden"><node id="98"/></flow></settings>
  <variables>
    <variable name="X" value="1" type="User" required="FALSE" future="?"/>
    <group><variable name="HIDDEN" value="2"/></group>
  </variables>
  <flow name="Main" colour="red">
    <layer><node id="99"/></layer>
    <node id="1" shape="round">
      <property name="tag" value="a"/><badge level="2"><property name="tag" value="z"/></badge>
    </node>
    <node id="2"><property name="tag" value="b"/></node>
    <link id="1" from="1" to="2" style="dashed"><waypoint x="1" y="2"/></link>
    <note text="hello"><font size="10"/></note>
  </flow>
</BuildFile>
)");
        KMultiFlowDoc doc;
        QCOMPARE(doc.loadXML(path.toStdString()), std::string());
        QCOMPARE(doc.getVersion(), std::string("3.0"));
        // Only Main is there, since the flow inside settings was not read.
        QCOMPARE(doc.size(), size_t(1));
        QVERIFY(!doc.getNode(98));
        QVERIFY(!doc.getNode(99));
        // The tag is a, not z, because the property inside badge was skipped along with the badge.
        QCOMPARE(doc.getNode(1)->getProperty("tag"), std::string("a"));
        QCOMPARE(describeByTags(doc), QString("Main:a>b[]"));
        QCOMPARE(doc.getDoc(KMultiFlowDoc::MainFlow)->notes().front()->getNote(), std::string("hello"));
        QCOMPARE(doc.getVariableManager()->getGlobalVariable("X"), std::string("1"));
        QCOMPARE(doc.getVariableManager()->getGlobalVariable("HIDDEN"), std::string());
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("disk full") << "disk full";
        QTest::newRow("read-only folder") << "read-only folder";
        QTest::newRow("target is a folder") << "target is a folder";
        QTest::newRow("no such folder") << "no such folder";
        QTest::newRow("no file name") << "no file name";
    }

    void failedSaveKeepsTheOldFile()
    {
        QFETCH(QString, failure);
        const QString path = scratchFile("failed-save");
        const QString folder = QFileInfo(path).absolutePath();

        KMultiFlowDoc old;
        // The old file is what an empty document saves, so the new one is far larger.
        QVERIFY(old.saveXML(path.toStdString()));
        const QByteArray oldContent = readFile(path);
        QVERIFY(!oldContent.isEmpty());

        // Far larger than the old file.
        KMultiFlowDoc doc;
        // 500 nodes with 500 bytes of text each come to over 250000 bytes, far past the 64 KiB
        // limit set for the disk-full row.
        const XPtr<KFlowDoc> main = doc.getDoc(KMultiFlowDoc::MainFlow);
        for (int i = 0; i < 500; ++i)
            addNode(*main, KCounter::generateID())->setProperty("text", std::string(500, 'x'));

        QString target = path;
        rlimit savedLimit{};
        if (failure == "disk full") {
            // A file-size limit stands in for a full disk: writes past 64 * 1024 bytes fail.
            // SIGXFSZ, which ends the process by default, is ignored so that the write fails with
            // an error instead.
            getrlimit(RLIMIT_FSIZE, &savedLimit);
            signal(SIGXFSZ, SIG_IGN);
            rlimit small = savedLimit;
            small.rlim_cur = 64 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
        } else if (failure == "read-only folder") {
            // The superuser is not held back by folder permissions, so this row cannot fail and is
            // skipped.
            if (geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            // Read and search only, so no file can be created in the folder.
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else if (failure == "target is a folder") {
            // A folder at the target's path. QDir::Files in the last check leaves it out of the
            // listing.
            target = folder + "/folder.tvp";
            QDir().mkpath(target);
        } else if (failure == "no such folder") {
            target = folder + "/missing/build.tvp";
        } else {
            target.clear();
        }

        std::string message;
        bool thrown = false;
        try {
            // The answer is not checked: every row must throw, and the test judges by the
            // exception alone.
            doc.saveXML(target.toStdString());
        } catch (const BException& e) {
            thrown = true;
            message = e.GetErrorString();
        }
        // The limit and the permissions are restored before any check, so a failure cannot leave
        // them in place for later cases.
        if (failure == "disk full") {
            setrlimit(RLIMIT_FSIZE, &savedLimit);
            signal(SIGXFSZ, SIG_DFL);
        } else if (failure == "read-only folder") {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }

        QVERIFY(thrown);
        QVERIFY(!message.empty());
        // The old file at the original path must keep every byte, even in rows whose target lies
        // elsewhere.
        QCOMPARE(readFile(path), oldContent);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"build.tvp"}); // no leftovers
        // A failed save leaves the document without a file name.
        QCOMPARE(doc.getFileName(), std::string());
    }

    // The disk fills up while the file is written: the save fails and the
    // old file stays as it was, whatever part of the new one fitted.
    void saveOnAFullFileSystem_data()
    {
        QTest::addColumn<int>("nodes");     // 500 bytes of text each
        QTest::addColumn<int>("freeBytes"); // -1: nothing filled
        QTest::addColumn<bool>("saved");
        // A file that fits in one write buffer meets the full disk only at
        // the last flush.
        QTest::newRow("small file, no room") << 20 << 0 << false;
        QTest::newRow("small file, room for a page") << 20 << 4096 << false;
        QTest::newRow("small file, room for two pages") << 20 << 8192 << false;
        QTest::newRow("small file, room enough") << 20 << -1 << true;
        // Twenty nodes give a little over 10000 bytes and forty over 20000, and each row's free
        // space is less than its file needs.
        QTest::newRow("large file, room for three pages") << 40 << 12288 << false;
        QTest::newRow("large file, room enough") << 40 << -1 << true;
    }

    void saveOnAFullFileSystem()
    {
        QFETCH(int, nodes);
        QFETCH(int, freeBytes);
        QFETCH(bool, saved);
        Tolvane::Testing::SmallFileSystem disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.errorString()));
        const QString path = disk.filePath("build.tvp");
        KMultiFlowDoc old;
        QVERIFY(old.saveXML(path.toStdString()));
        const QByteArray oldContent = readFile(path);

        KMultiFlowDoc doc;
        const XPtr<KFlowDoc> main = doc.getDoc(KMultiFlowDoc::MainFlow);
        for (int i = 0; i < nodes; ++i)
            addNode(*main, KCounter::generateID())->setProperty("text", std::string(500, 'x'));
        // A different name set beforehand shows whether the save takes over path: only a
        // successful save does.
        doc.setFileName("/elsewhere/build.tvp");
        if (freeBytes >= 0)
            QVERIFY(disk.leaveFree(freeBytes));

        std::string message;
        try {
            QVERIFY(doc.saveXML(path.toStdString()));
        } catch (const BException& e) {
            message = e.GetErrorString();
        }
        // Room comes back before any check, so a failed comparison cannot leave the disk full.
        disk.makeRoom();
        // Hidden files are listed too, so a leftover scratch file shows.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"build.tvp"});
        if (saved) {
            QCOMPARE(message, std::string());
            QCOMPARE(doc.getFileName(), path.toStdString());
            KMultiFlowDoc loaded;
            QCOMPARE(loaded.loadXML(path.toStdString()), std::string());
            QCOMPARE(loaded.getDoc(KMultiFlowDoc::MainFlow)->nodeCount(), size_t(nodes));
        } else {
            QVERIFY2(QString::fromStdString(message).contains("No space left on device"), message.c_str());
            QVERIFY2(QString::fromStdString(message).contains(path), message.c_str());
            QCOMPARE(readFile(path), oldContent);
            QCOMPARE(doc.getFileName(), std::string("/elsewhere/build.tvp"));
        }
    }
};

TOLVANE_TEST_MAIN(TestBuildFile)
#include "tst_buildfile.moc"
