/*
 * Tests KFlowDoc's graph, in which nodes and links are held by id and each link also sits on its
 * nodes' lists: forward on its start node, backward on its end node. makeFlow builds a flow from
 * short text such as "1>2 2>3#7", and nodeOf adds each node when it is first named.
 * verifyConsistent is called after each change and checks that the link map and every node's lists
 * agree and stay in id order. Further tests cover held nodes and links coming out detached after
 * removal or after the flow is gone, how the start node is chosen, and reading node properties on
 * one thread while another writes them.
 */
#include "KFlowDoc.h"

#include "TestMain.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <thread>

// The graph under a flow: link order, removal without dangling pointers,
// start nodes.
class TestGraph : public QObject
{
    Q_OBJECT
private:
    static XPtr<KBaseNode> nodeOf(KFlowDoc& flow, unsigned id)
    {
        XPtr<KBaseNode> node = flow.getNode(id);
        if (!node) {
            node = new KBaseNode(XPtr<KPlugin>(), id);
            flow.addNode(node);
        }
        return node;
    }

    // "1>2 2>3#7": links in the order given, "#n" an explicit link identifier;
    // nodes are made as they are named.
    static XPtr<KFlowDoc> makeFlow(const QString& links, const QString& extraNodes = QString())
    {
        XPtr<KFlowDoc> flow(new KFlowDoc);
        for (const QString& id : extraNodes.split(' ', Qt::SkipEmptyParts))
            nodeOf(*flow, id.toUInt());
        for (const QString& linkText : links.split(' ', Qt::SkipEmptyParts)) {
            const QStringList idAndRest = linkText.split('#');
            const QStringList ends = idAndRest.first().split('>');
            // Without "#n" the id is 0, which asks linkNode for a fresh identifier.
            const unsigned linkId = idAndRest.size() > 1 ? idAndRest.at(1).toUInt() : 0;
            const XPtr<KBaseNode> from = nodeOf(*flow, ends.at(0).toUInt());
            const XPtr<KBaseNode> to = nodeOf(*flow, ends.at(1).toUInt());
            // qFatal stops the whole run, since every check after a refused fixture link would
            // test the wrong graph.
            if (!flow->linkNode(from, to, "", linkId))
                qFatal("fixture link %s refused", qPrintable(linkText));
        }
        return flow;
    }

    // "1>2 2>3" in link identifier order.
    static QString describeLinks(const KFlowDoc& flow)
    {
        QStringList parts;
        for (auto it = flow.beginLink(); it != flow.endLink(); ++it)
            parts << QString("%1>%2").arg(it->second->getStartNode()->getID()).arg(it->second->getEndNode()->getID());
        return parts.join(' ');
    }

    static QString linkIds(const KMatrixNode::LinkList* links)
    {
        QStringList ids;
        // A node without outgoing links can return a null forward list, which shows here as an
        // empty string.
        if (links) {
            for (const KBaseLink* link : *links)
                ids << QString::number(link->getID());
        }
        return ids.join(',');
    }

    // Every link joins two nodes of the flow and sits in both their lists, and
    // the lists hold nothing else, in identifier order.
    static void verifyConsistent(const KFlowDoc& flow)
    {
        for (auto it = flow.beginLink(); it != flow.endLink(); ++it) {
            const KBaseLink* link = it->second.ptr();
            // The key under which the flow holds a link must equal that link's own id.
            QCOMPARE(link->getID(), it->first);
            QVERIFY(link->getStartNode() && link->getEndNode());
            QVERIFY(flow.getNode(link->getStartNode()->getID()).ptr() == link->getStartNode());
            QVERIFY(flow.getNode(link->getEndNode()->getID()).ptr() == link->getEndNode());
        }
        for (auto it = flow.beginNode(); it != flow.endNode(); ++it) {
            const KBaseNode* node = it->second.ptr();
            const KMatrixNode::LinkList* forward = node->getForwardLinks();
            const KMatrixNode::LinkList noLinks;
            // A null forward list is treated as empty, so both lists go through the same ordering
            // and membership checks.
            for (const auto* list : {forward ? forward : &noLinks, &node->getBackwardLinks()}) {
                QVERIFY(std::is_sorted(list->begin(), list->end(),
                                       [](const KBaseLink* a, const KBaseLink* b) { return a->getID() < b->getID(); }));
                for (const KBaseLink* link : *list)
                    QVERIFY(flow.getLink(link->getID()).ptr() == link);
            }
            if (forward) {
                for (const KBaseLink* link : *forward)
                    QVERIFY(link->getStartNode() == node);
            }
            for (const KBaseLink* link : node->getBackwardLinks())
                QVERIFY(link->getEndNode() == node);
        }
    }

private slots:
    void linkListsKeepIdentifierOrder_data()
    {
        QTest::addColumn<QString>("linkIdentifiers"); // 0: a fresh one
        QTest::addColumn<QString>("expected");

        QTest::newRow("rising") << "1 2 3" << "1,2,3";
        QTest::newRow("falling") << "9 5 2" << "2,5,9";
        QTest::newRow("mixed") << "5 2 9 7" << "2,5,7,9";
        // A fresh id goes one above the highest taken: after 5 come 6 and 7. In the next row, 1 is
        // given first, 2 is taken explicitly, and the last fresh id is 3.
        QTest::newRow("fresh ones continue above") << "5 0 0" << "5,6,7";
        QTest::newRow("fresh ones skip taken") << "0 2 0" << "1,2,3";
    }

    void linkListsKeepIdentifierOrder()
    {
        QFETCH(QString, linkIdentifiers);
        QFETCH(QString, expected);

        QString links;
        // Every link runs from node 1 to node 2, so node 1's forward list and node 2's backward
        // list must both hold all of them.
        for (const QString& id : linkIdentifiers.split(' '))
            links += QString("1>2#%1 ").arg(id);
        const XPtr<KFlowDoc> flow = makeFlow(links);

        QCOMPARE(linkIds(flow->getNode(1)->getForwardLinks()), expected);
        QCOMPARE(linkIds(&flow->getNode(2)->getBackwardLinks()), expected);
        verifyConsistent(*flow);
    }

    void linkNodeRefuses_data()
    {
        QTest::addColumn<QString>("from"); // a node of the flow, "other" of another flow, "null"
        QTest::addColumn<QString>("to");
        QTest::addColumn<unsigned>("linkId");

        // Link id 1 is already taken, so a second link with that id is refused even in the
        // opposite direction.
        QTest::newRow("taken identifier") << "2" << "1" << 1u;
        QTest::newRow("start in another flow") << "other" << "1" << 0u;
        QTest::newRow("end in another flow") << "1" << "other" << 0u;
        QTest::newRow("null start") << "null" << "2" << 0u;
        QTest::newRow("null end") << "1" << "null" << 0u;
        // Same identifier as node 1 of this flow, but not that node.
        QTest::newRow("stranger with a member's identifier") << "1" << "stranger" << 0u;
    }

    void linkNodeRefuses()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(unsigned, linkId);

        const XPtr<KFlowDoc> flow = makeFlow("1>2#1");
        const XPtr<KFlowDoc> other = makeFlow("", "3");
        const auto pick = [&](const QString& name) -> XPtr<KBaseNode> {
            if (name == "null")
                return {};
            if (name == "other")
                return other->getNode(3);
            if (name == "stranger")
                return XPtr<KBaseNode>(new KBaseNode(XPtr<KPlugin>(), 1));
            return flow->getNode(name.toUInt());
        };

        QVERIFY(!flow->linkNode(pick(from), pick(to), "", linkId));
        // After a refusal the flow still holds only its original link, and the other flow's node
        // has gained no links.
        QCOMPARE(describeLinks(*flow), QString("1>2"));
        QVERIFY(!other->getNode(3)->getForwardLinks());
        QVERIFY(other->getNode(3)->getBackwardLinks().empty());
        verifyConsistent(*flow);
    }

    void removeNodeRemovesItsLinks_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<unsigned>("removed");
        QTest::addColumn<QString>("remaining");

        QTest::newRow("middle of a chain") << "1>2 2>3" << 2u << "";
        // Removing node 2 drops 1>2, 2>3 and 3>2, while 1>3 does not touch it and remains.
        QTest::newRow("cycle through the node") << "1>2 2>3 3>2 1>3" << 2u << "1>3";
        // The self-link sits on both of node 1's lists and still has to be removed only once.
        QTest::newRow("link to itself") << "1>1 1>2 2>1" << 1u << "";
        QTest::newRow("parallel links") << "1>2 1>2 2>3" << 1u << "2>3";
        QTest::newRow("untouched neighbours") << "1>2 3>4 2>4" << 3u << "1>2 2>4";
    }

    void removeNodeRemovesItsLinks()
    {
        QFETCH(QString, links);
        QFETCH(unsigned, removed);
        QFETCH(QString, remaining);

        const XPtr<KFlowDoc> flow = makeFlow(links);
        const XPtr<KBaseNode> node = flow->getNode(removed);
        // Handles to every link are taken before the removal, so the test can look at the links
        // the flow let go.
        std::vector<XPtr<KBaseLink>> held;
        for (auto it = flow->beginLink(); it != flow->endLink(); ++it)
            held.push_back(it->second);

        QVERIFY(flow->removeNode(removed));
        QVERIFY(!flow->getNode(removed));
        // A second removal finds nothing and fails.
        QVERIFY(!flow->removeNode(removed));
        QCOMPARE(describeLinks(*flow), remaining);
        verifyConsistent(*flow);

        // Handles kept elsewhere (the editor, the runner) point at nothing removed.
        QVERIFY(!node->getForwardLinks());
        QVERIFY(node->getBackwardLinks().empty());
        for (const XPtr<KBaseLink>& link : held) {
            // A held link that the flow no longer has under its id was removed, and both of its
            // ends must be cleared.
            if (!flow->getLink(link->getID()) || flow->getLink(link->getID()) != link) {
                QVERIFY(!link->getStartNode());
                QVERIFY(!link->getEndNode());
            }
        }
    }

    void unlinkNodeDetachesBothEnds()
    {
        const XPtr<KFlowDoc> flow = makeFlow("1>2#4 1>3#5 3>2#6");
        const XPtr<KBaseLink> link = flow->getLink(5);
        QVERIFY(flow->unlinkNode(5));
        // A link that is already gone cannot be unlinked again.
        QVERIFY(!flow->unlinkNode(5));
        QCOMPARE(linkIds(flow->getNode(1)->getForwardLinks()), QString("4"));
        QVERIFY(flow->getNode(3)->getBackwardLinks().empty());
        QVERIFY(!link->getStartNode() && !link->getEndNode());
        verifyConsistent(*flow);
        // The identifier is free again.
        QVERIFY(flow->linkNode(flow->getNode(1), flow->getNode(3), "", 5));
    }

    void destroyedFlowLeavesHeldObjectsSafe()
    {
        XPtr<KFlowDoc> flow = makeFlow("1>2 2>1");
        const XPtr<KBaseNode> node = flow->getNode(1);
        // Link 1 is the fresh id that 1>2, the first link made, received.
        const XPtr<KBaseLink> link = flow->getLink(1);
        // Releasing the flow handle lets the flow go while node 1 and link 1 live on through their
        // own handles, and both must come out detached.
        flow = XPtr<KFlowDoc>();
        QVERIFY(!node->getForwardLinks());
        QVERIFY(node->getBackwardLinks().empty());
        QVERIFY(node->getForwardChilden().empty());
        QVERIFY(!link->getStartNode() && !link->getEndNode());
    }

    void forwardChildrenAreUniqueInLinkOrder()
    {
        // Node 1 links to 3, then 2, then 3 again, so its children come out in link-id order
        // without the repeat, as 3 then 2; link 4 runs into node 1 and is not a child.
        const XPtr<KFlowDoc> flow = makeFlow("1>3#1 1>2#2 1>3#3 2>1#4");
        std::vector<unsigned> children;
        for (const KBaseNode* child : flow->getNode(1)->getForwardChilden())
            children.push_back(child->getID());
        QCOMPARE(children, (std::vector<unsigned>{3, 2}));
        QVERIFY(flow->getNode(3)->getForwardChilden().empty());
    }

    void renumberNodeKeepsLinks()
    {
        const XPtr<KFlowDoc> flow = makeFlow("1>2 2>3");
        // Renumbering fails when the new id is taken (3) or the old one is absent (9).
        QVERIFY(!flow->renumberNode(2, 3));
        QVERIFY(!flow->renumberNode(9, 10));
        QVERIFY(flow->renumberNode(2, 20));
        QVERIFY(!flow->getNode(2));
        QCOMPARE(flow->getNode(20)->getID(), 20u);
        // The links keep pointing at the same node object, which now carries id 20.
        QCOMPARE(describeLinks(*flow), QString("1>20 20>3"));
        verifyConsistent(*flow);
    }

    void startNode_data()
    {
        QTest::addColumn<QString>("links");
        QTest::addColumn<QString>("nodes");
        QTest::addColumn<QString>("mark"); // "id=text" for the "startNode" property
        QTest::addColumn<unsigned>("expected"); // 0: none

        // A node whose startNode property reads true in any letter case wins; otherwise the start
        // is the single node with no incoming link, and there is none when zero or several such
        // nodes exist.
        QTest::newRow("marked node wins") << "1>2 2>3" << "" << "2=TRUE" << 2u;
        QTest::newRow("mark in any letter case") << "1>2 2>3" << "" << "3=true" << 3u;
        QTest::newRow("FALSE is no mark") << "1>2 2>3" << "" << "3=FALSE" << 1u;
        QTest::newRow("the one node nothing leads to") << "1>2 2>3 3>2" << "" << "" << 1u;
        QTest::newRow("a lone node") << "" << "4" << "" << 4u;
        // Nodes 1 and 2 both have nothing leading to them, so there is no single start.
        QTest::newRow("two nodes nothing leads to") << "1>3 2>3" << "" << "" << 0u;
        QTest::newRow("only a cycle") << "1>2 2>1" << "" << "" << 0u;
        // 1>1 gives node 1 an incoming link, and 1>2 gives node 2 one, so no node is free of
        // incoming links.
        QTest::newRow("link to itself is an incoming link") << "1>1 1>2" << "" << "" << 0u;
        QTest::newRow("empty flow") << "" << "" << "" << 0u;
    }

    void startNode()
    {
        QFETCH(QString, links);
        QFETCH(QString, nodes);
        QFETCH(QString, mark);
        QFETCH(unsigned, expected);

        const XPtr<KFlowDoc> flow = makeFlow(links, nodes);
        if (!mark.isEmpty()) {
            const QStringList parts = mark.split('=');
            flow->getNode(parts.at(0).toUInt())->setProperty("startNode", parts.at(1).toStdString());
        }
        const XPtr<KBaseNode> start = flow->getStartNode();
        QCOMPARE(start ? start->getID() : 0u, expected);
    }

    // The worker reads "breakpoint" while the editor changes the node's properties.
    void propertiesAreSafeAcrossThreads()
    {
        KBaseNote note;
        std::atomic<bool> done{false};
        // The reader loops on a second thread until the writer finishes; the test passes if
        // neither side crashes and the final value is right.
        std::thread reader([&] {
            while (!done) {
                note.getBoolProperty("breakpoint");
                note.properties();
            }
        });
        for (int i = 0; i < 20000; ++i) {
            // Odd i writes TRUE, and the last i, 19999, is odd, so breakpoint ends as TRUE.
            note.setProperty("breakpoint", i % 2 ? "TRUE" : "FALSE");
            note.setProperty("key" + std::to_string(i % 500), i);
            // Every 97th step removes the key just set, so the property map both grows and shrinks
            // while the reader runs.
            if (i % 97 == 0)
                note.removeProperty("key" + std::to_string(i % 500));
        }
        // done is atomic, so the reader sees the store and leaves its loop before join returns.
        done = true;
        reader.join();
        QVERIFY(note.getBoolProperty("breakpoint")); // the last value set
    }
};

TOLVANE_TEST_MAIN(TestGraph)
#include "tst_graph.moc"
