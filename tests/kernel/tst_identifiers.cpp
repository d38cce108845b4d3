#include "KCounter.h"
#include "KMultiFlowDoc.h"

#include "TestMain.h"

#include <QtTest>

#include <limits>
#include <set>

// Node identifiers at the top of the 32-bit range. A program of its own: once
// the range above the highest identifier has run out it stays run out for the
// process, which the other build-file tests must not see.
class TestIdentifiers : public QObject
{
    Q_OBJECT
private:
    static constexpr unsigned Highest = std::numeric_limits<unsigned>::max();

    static QString writeScratchFile(const QString& folder, const QByteArray& content)
    {
        const QString path =
            Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(folder) + "/build.tvp";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return path;
    }

    // One line per node "flow:tag" and per link "flow:start>end", sorted.
    static QString describeByTags(const KMultiFlowDoc& doc)
    {
        QStringList lines;
        for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
            const QString name = QString::fromStdString(flow->first);
            for (auto it = flow->second->beginNode(); it != flow->second->endNode(); ++it)
                lines << name + ':' + QString::fromStdString(it->second->getProperty("tag"));
            for (auto it = flow->second->beginLink(); it != flow->second->endLink(); ++it) {
                const KBaseLink& link = *it->second;
                lines << name + ':' + QString::fromStdString(link.getStartNode()->getProperty("tag")) + '>'
                        + QString::fromStdString(link.getEndNode()->getProperty("tag"));
            }
        }
        lines.sort();
        return lines.join(' ');
    }

    // Every node under an identifier of its own, never 0.
    static void verifyIdentifiers(const KMultiFlowDoc& doc, std::set<unsigned>& ids)
    {
        ids.clear();
        for (auto flow = doc.begin(); flow != doc.end(); ++flow) {
            for (auto it = flow->second->beginNode(); it != flow->second->endNode(); ++it) {
                QCOMPARE(it->second->getID(), it->first);
                QVERIFY2(it->first != 0, "a node under identifier 0");
                QVERIFY2(ids.insert(it->first).second, qPrintable(QString("identifier %1 twice").arg(it->first)));
            }
        }
    }

private slots:
    void generateNeverAnswersAnIdentifierInUse_data()
    {
        QTest::addColumn<QList<uint>>("held");
        QTest::addColumn<uint>("reserved");

        // In this order, and before any file with the highest identifier is
        // loaded: once the range has run out, it stays so.
        QTest::newRow("the range runs out on the way") << QList<uint>{Highest - 1, 1, 2} << Highest - 3;
        QTest::newRow("highest reserved") << QList<uint>{1, 2, 3, 5, Highest} << Highest;
        QList<uint> low;
        for (uint id = 1; id <= 2000; ++id)
            low << id;
        QTest::newRow("every low identifier held") << low << Highest;
    }

    // Each identifier handed out goes to a node that stays, so none may come back.
    void generateNeverAnswersAnIdentifierInUse()
    {
        QFETCH(QList<uint>, held);
        QFETCH(uint, reserved);

        std::vector<XPtr<KBaseNode>> nodes;
        std::set<unsigned> inUse;
        for (uint id : held) {
            nodes.emplace_back(new KBaseNode(XPtr<KPlugin>(), id));
            inUse.insert(id);
        }
        KCounter::reserveID(reserved);
        for (int i = 0; i < 5000; ++i) {
            const unsigned id = KCounter::generateID();
            QVERIFY2(id != 0 && inUse.insert(id).second, qPrintable(QString("answered %1 at call %2").arg(id).arg(i)));
            nodes.emplace_back(new KBaseNode(XPtr<KPlugin>(), id));
        }

        // Past the top, the lowest identifier not in use: one let go of comes back.
        const unsigned freed = nodes.back()->getID();
        nodes.pop_back();
        QCOMPARE(KCounter::generateID(), freed);
    }

    void topOfTheRangeLoadsAndSaves_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");

        QTest::newRow("highest identifier twice") << QByteArray(R"(<BuildFile version="2.0"><flow name="Main">
  <node id="4294967295"><property name="tag" value="a"/></node>
  <node id="4294967295"><property name="tag" value="b"/></node>
  <node id="1"><property name="tag" value="c"/></node>
  <link id="1" from="4294967295" to="1"/>
  <link id="2" from="1" to="4294967295"/>
</flow></BuildFile>)") << "Main:a Main:a>c Main:b Main:c Main:c>a";

        QTest::newRow("the two highest, each twice, over two flows") << QByteArray(R"(<BuildFile version="2.0">
<flow name="Main">
  <node id="4294967294"><property name="tag" value="a"/></node>
  <node id="4294967295"><property name="tag" value="b"/></node>
  <node id="4294967294"><property name="tag" value="c"/></node>
  <link id="4294967295" from="4294967294" to="4294967295"/>
  <link id="4294967295" from="4294967295" to="4294967294"/>
</flow>
<flow name="Other">
  <node id="4294967295"><property name="tag" value="d"/></node>
  <node id="2"><property name="tag" value="e"/></node>
  <link id="1" from="2" to="4294967295"/>
</flow></BuildFile>)") << "Main:a Main:a>b Main:b Main:b>a Main:c Other:d Other:e Other:e>d";

        QTest::newRow("zero, negative, text and out of range") << QByteArray(R"(<BuildFile version="2.0"><flow name="Main">
  <node id="0"><property name="tag" value="a"/></node>
  <node id="-1"><property name="tag" value="b"/></node>
  <node id="start"><property name="tag" value="c"/></node>
  <node id="4294967296"><property name="tag" value="d"/></node>
  <node><property name="tag" value="e"/></node>
  <node id="1"><property name="tag" value="f"/></node>
  <link id="1" from="0" to="-1"/>
  <link id="2" from="-1" to="start"/>
  <link id="3" from="start" to="4294967296"/>
  <link id="4" from="4294967296" to="1"/>
  <link id="-5" from="1" to="0"/>
</flow></BuildFile>)") << "Main:a Main:a>b Main:b Main:b>c Main:c Main:c>d Main:d Main:d>f Main:e Main:f Main:f>a";
    }

    // Every node and link of the file is loaded under an identifier of its
    // own, new nodes get free identifiers, and a save keeps all of it.
    void topOfTheRangeLoadsAndSaves()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);

        const QString path = writeScratchFile("top-of-range", xml);
        QVERIFY(!path.isEmpty());
        KMultiFlowDoc doc;
        QCOMPARE(doc.loadXML(path.toStdString()), std::string());
        std::set<unsigned> ids;
        verifyIdentifiers(doc, ids);
        QCOMPARE(describeByTags(doc), expected);

        const XPtr<KFlowDoc> main = doc.getDoc(KMultiFlowDoc::MainFlow);
        for (int i = 0; i < 3; ++i) {
            const unsigned id = KCounter::generateID();
            QVERIFY2(id != 0 && !ids.count(id), qPrintable(QString("new node given %1").arg(id)));
            XPtr<KBaseNode> node(new KBaseNode(XPtr<KPlugin>(), id));
            node->setProperty("tag", "new" + std::to_string(i));
            QVERIFY(main->addNode(node));
            ids.insert(id);
        }
        const QString withNewNodes = expected + " Main:new0 Main:new1 Main:new2";

        QVERIFY(doc.saveXML(path.toStdString()));
        KMultiFlowDoc reloaded;
        QCOMPARE(reloaded.loadXML(path.toStdString()), std::string());
        verifyIdentifiers(reloaded, ids);
        QStringList sorted = withNewNodes.split(' ');
        sorted.sort();
        QCOMPARE(describeByTags(reloaded), sorted.join(' '));
    }
};

TOLVANE_TEST_MAIN(TestIdentifiers)
#include "tst_identifiers.moc"
