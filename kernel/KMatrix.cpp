/*
 * Holds a graph of ref-counted nodes and links, each kept in a map by identifier through XPtr.
 * Each link keeps raw pointers to its two end nodes, and each node keeps raw pointers to its
 * outgoing and incoming links in identifier order. These raw pointers are valid only while the
 * objects remain in the matrix, so every removal detaches a link from its nodes' lists before the
 * map drops it. Every KMatrixNode holds its identifier in KCounter for its lifetime, while link
 * identifiers are allocated per matrix.
 */
#include "KMatrix.h"

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KCounter.h"

#include <algorithm>

namespace {

// Link lists stay in identifier order; links are mostly made in rising order,
// so appending is the common case.
void insertInIdOrder(KMatrixNode::LinkList& links, KBaseLink* link)
{
    const unsigned id = link->getID();
    if (links.empty() || links.back()->getID() < id) {
        links.push_back(link);
        return;
    }
    // For example, with a list of ids 2, 5, 9, inserting 7 goes before 9.
    const auto at = std::lower_bound(links.begin(), links.end(), id,
                                     [](const KBaseLink* l, unsigned value) { return l->getID() < value; });
    links.insert(at, link);
}

void eraseLink(KMatrixNode::LinkList& links, const KBaseLink* link)
{
    links.erase(std::remove(links.begin(), links.end(), link), links.end());
}

} // namespace

KMatrixNode::KMatrixNode(unsigned id) : m_id(id)
{
    KCounter::holdID(m_id);
}

KMatrixNode::KMatrixNode(const KMatrixNode& other) : KRefCount(other), m_id(other.m_id)
{
    // A copy holds the identifier as well, since KCounter counts the holders of each identifier.
    KCounter::holdID(m_id);
}

KMatrixNode::~KMatrixNode()
{
    KCounter::releaseID(m_id);
}

void KMatrixNode::setID(unsigned id)
{
    // Holds the new identifier before releasing the old one, so when id equals m_id the count
    // never reaches zero in between.
    KCounter::holdID(id);
    KCounter::releaseID(m_id);
    m_id = id;
}

std::vector<KBaseNode*> KMatrixNode::getForwardChilden() const
{
    // Several links to the same node yield that node once, and the order follows link identifiers.
    std::vector<KBaseNode*> children;
    children.reserve(m_forward.size());
    for (const KBaseLink* link : m_forward) {
        KBaseNode* end = link->getEndNode();
        if (end && std::find(children.begin(), children.end(), end) == children.end())
            children.push_back(end);
    }
    return children;
}

KMatrix::KMatrix() = default;

KMatrix::~KMatrix()
{
    // Links or nodes held elsewhere must not keep pointers into this graph.
    clearGraph();
}

XPtr<KBaseNode> KMatrix::getNode(unsigned id) const
{
    const auto it = m_nodes.find(id);
    return it == m_nodes.end() ? XPtr<KBaseNode>() : it->second;
}

XPtr<KBaseLink> KMatrix::getLink(unsigned id) const
{
    const auto it = m_links.find(id);
    return it == m_links.end() ? XPtr<KBaseLink>() : it->second;
}

bool KMatrix::holds(const XPtr<KBaseNode>& node) const
{
    if (!node)
        return false;
    const auto it = m_nodes.find(node->getID());
    // Checks the very object, not just its identifier, so a different node with the same
    // identifier is rejected.
    return it != m_nodes.end() && it->second == node;
}

bool KMatrix::addNode(const XPtr<KBaseNode>& node)
{
    if (!node)
        return false;
    // If the identifier is already present, the existing node stays and the answer is false.
    return m_nodes.emplace(node->getID(), node).second;
}

unsigned KMatrix::takeLinkId(unsigned wanted)
{
    // With no wanted id, returns the next free one, skipping 0 and any id in use. A wanted id that
    // is taken gives 0. Otherwise the counter moves past the wanted id: with the counter at 3,
    // wanting 10 returns 10, and the next automatic id is 11.
    if (wanted == 0) {
        while (m_nextLinkId == 0 || m_links.count(m_nextLinkId))
            ++m_nextLinkId;
        return m_nextLinkId++;
    }
    if (m_links.count(wanted))
        return 0;
    if (wanted >= m_nextLinkId)
        m_nextLinkId = wanted + 1;
    return wanted;
}

bool KMatrix::addLink(const XPtr<KBaseLink>& link, const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to,
                      unsigned linkId)
{
    if (!link || !holds(from) || !holds(to))
        return false;
    KMatrixLink& graphLink = *link;
    // A link that already has ends is refused, so one link is never in two graphs' lists.
    if (graphLink.m_start || graphLink.m_end)
        return false;
    // The id is taken only after every other check has passed, so a refused link leaves the
    // counter as it was.
    const unsigned id = takeLinkId(linkId);
    if (id == 0)
        return false;

    graphLink.m_id = id;
    graphLink.m_start = from.ptr();
    graphLink.m_end = to.ptr();
    insertInIdOrder(static_cast<KMatrixNode&>(*from).m_forward, link.ptr());
    insertInIdOrder(static_cast<KMatrixNode&>(*to).m_backward, link.ptr());
    m_links.emplace(id, link);
    return true;
}

XPtr<KBaseLink> KMatrix::linkNode(const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to,
                                  const std::string& condition, unsigned linkId)
{
    XPtr<KBaseLink> link(new KBaseLink);
    link->setCondition(condition);
    // On failure the only handle to the new link is dropped.
    if (!addLink(link, from, to, linkId))
        return {};
    return link;
}

void KMatrix::detach(KBaseLink* link)
{
    KMatrixLink& graphLink = *link;
    if (graphLink.m_start)
        eraseLink(static_cast<KMatrixNode*>(graphLink.m_start)->m_forward, link);
    if (graphLink.m_end)
        eraseLink(static_cast<KMatrixNode*>(graphLink.m_end)->m_backward, link);
    graphLink.m_start = nullptr;
    graphLink.m_end = nullptr;
}

bool KMatrix::unlinkNode(unsigned linkId)
{
    const auto it = m_links.find(linkId);
    if (it == m_links.end())
        return false;
    // The copied handle keeps the link alive through detach and after the map's entry is erased.
    const XPtr<KBaseLink> link = it->second;
    detach(link.ptr());
    m_links.erase(it);
    return true;
}

bool KMatrix::removeNode(unsigned id)
{
    const auto it = m_nodes.find(id);
    if (it == m_nodes.end())
        return false;
    const XPtr<KBaseNode> node = it->second;
    const KMatrixNode& graphNode = *node;

    // A link to itself is in both lists; unlinkNode answers false the second time.
    std::vector<unsigned> touching;
    touching.reserve(graphNode.m_forward.size() + graphNode.m_backward.size());
    for (const KBaseLink* link : graphNode.m_forward)
        touching.push_back(link->getID());
    for (const KBaseLink* link : graphNode.m_backward)
        touching.push_back(link->getID());
    // The identifiers are gathered first because unlinkNode erases from the very lists being
    // walked.
    for (unsigned linkId : touching)
        unlinkNode(linkId);

    m_nodes.erase(it);
    return true;
}

void KMatrix::clearGraph()
{
    // The end pointers are cleared before the maps drop their references, so handles kept outside
    // the matrix see no ends.
    for (auto& entry : m_links) {
        KMatrixLink& graphLink = *entry.second;
        graphLink.m_start = nullptr;
        graphLink.m_end = nullptr;
    }
    for (auto& entry : m_nodes) {
        KMatrixNode& graphNode = *entry.second;
        graphNode.m_forward.clear();
        graphNode.m_backward.clear();
    }
    m_links.clear();
    m_nodes.clear();
    m_nextLinkId = 1;
}

bool KMatrix::renumberNode(unsigned oldId, unsigned newId)
{
    const auto it = m_nodes.find(oldId);
    if (it == m_nodes.end())
        return false;
    if (oldId == newId)
        return true;
    // Identifier 0 is refused, as is one already used by another node in this matrix.
    if (newId == 0 || m_nodes.count(newId))
        return false;
    const XPtr<KBaseNode> node = it->second;
    m_nodes.erase(it);
    // setID also moves the node's KCounter hold to the new identifier before the node is re-keyed.
    static_cast<KMatrixNode&>(*node).setID(newId);
    m_nodes.emplace(newId, node);
    return true;
}
