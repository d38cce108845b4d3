#pragma once

#include "XPtr.h"

#include <map>
#include <string>
#include <vector>

class KBaseNode;
class KBaseLink;
class KMatrixLink;

// A node of the graph under a flow: its identifier and links. The links are
// borrowed: the flow (KMatrix) owns nodes and links. A node holds its
// identifier in KCounter while it lives, so no new node is given it.
class KMatrixNode : public KRefCount
{
public:
    using LinkList = std::vector<KBaseLink*>;

    ~KMatrixNode() override;

    unsigned getID() const { return m_id; }
    // The outgoing links in link-identifier order; null when there are none.
    const LinkList* getForwardLinks() const { return m_forward.empty() ? nullptr : &m_forward; }
    const LinkList& getBackwardLinks() const { return m_backward; }
    // The end nodes of the outgoing links, each once, in link order.
    std::vector<KBaseNode*> getForwardChilden() const;

protected:
    explicit KMatrixNode(unsigned id);
    KMatrixNode(const KMatrixNode& other);
    KMatrixNode& operator=(const KMatrixNode&) = delete;

private:
    friend class KMatrix;
    void setID(unsigned id);

    unsigned m_id;
    LinkList m_forward;
    LinkList m_backward;
};

// A link of the graph: its identifier and its two nodes (borrowed).
class KMatrixLink : public KRefCount
{
public:
    unsigned getID() const { return m_id; }
    KBaseNode* getStartNode() const { return m_start; }
    KBaseNode* getEndNode() const { return m_end; }

protected:
    KMatrixLink() = default;

private:
    friend class KMatrix;
    unsigned m_id = 0;
    KBaseNode* m_start = nullptr;
    KBaseNode* m_end = nullptr;
};

// The graph of one flow: nodes and links by identifier.
class KMatrix
{
public:
    using NodeMap = std::map<unsigned, XPtr<KBaseNode>>;
    using LinkMap = std::map<unsigned, XPtr<KBaseLink>>;

    KMatrix();
    virtual ~KMatrix();
    KMatrix(const KMatrix&) = delete;
    KMatrix& operator=(const KMatrix&) = delete;

    // Nodes and links in identifier order; it->first is the identifier.
    NodeMap::const_iterator beginNode() const { return m_nodes.begin(); }
    NodeMap::const_iterator endNode() const { return m_nodes.end(); }
    LinkMap::const_iterator beginLink() const { return m_links.begin(); }
    LinkMap::const_iterator endLink() const { return m_links.end(); }
    size_t nodeCount() const { return m_nodes.size(); }
    size_t linkCount() const { return m_links.size(); }

    XPtr<KBaseNode> getNode(unsigned id) const;
    XPtr<KBaseLink> getLink(unsigned id) const;

    // False when the node is null or its identifier is taken in this flow.
    bool addNode(const XPtr<KBaseNode>& node);
    // Links two nodes of this flow with a condition. linkId 0 takes a fresh
    // identifier; a taken or foreign identifier, or a node not in this flow,
    // gives null.
    XPtr<KBaseLink> linkNode(const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to,
                             const std::string& condition, unsigned linkId = 0);
    // Puts a prepared link (condition and properties already set) between two
    // nodes of this flow, under the same rules as linkNode; false when the
    // link is null or already joins two nodes.
    bool addLink(const XPtr<KBaseLink>& link, const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to,
                 unsigned linkId = 0);
    // Removes a node with every link that touches it.
    bool removeNode(unsigned id);
    bool unlinkNode(unsigned linkId);
    // Removes every node and link.
    void clearGraph();

    // Gives a node a new identifier (loading resolves clashes with it).
    bool renumberNode(unsigned oldId, unsigned newId);

private:
    void detach(KBaseLink* link);
    bool holds(const XPtr<KBaseNode>& node) const;
    unsigned takeLinkId(unsigned wanted);

    NodeMap m_nodes;
    LinkMap m_links;
    unsigned m_nextLinkId = 1;
};
