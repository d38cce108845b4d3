/*
 * Keeps a flow's notes in insertion order, with no nulls or duplicates, and picks the flow's start
 * node from the node graph it inherits.
 */
#include "KFlowDoc.h"

#include <algorithm>

void KFlowDoc::addNote(const XPtr<KBaseNote>& note)
{
    if (note && std::find(m_notes.begin(), m_notes.end(), note) == m_notes.end())
        m_notes.push_back(note);
}

bool KFlowDoc::removeNote(const XPtr<KBaseNote>& note)
{
    const auto it = std::find(m_notes.begin(), m_notes.end(), note);
    if (it == m_notes.end())
        return false;
    m_notes.erase(it);
    return true;
}

XPtr<KBaseNode> KFlowDoc::getStartNode() const
{
    // A marked start node is returned as soon as it is met. Otherwise, a node with no backward
    // links counts only if it is the only one: two such nodes give null.
    XPtr<KBaseNode> onlyUnreached;
    int unreachedCount = 0;
    for (auto it = beginNode(); it != endNode(); ++it) {
        const XPtr<KBaseNode>& node = it->second;
        if (node->isStartNode())
            return node;
        if (node->getBackwardLinks().empty()) {
            ++unreachedCount;
            onlyUnreached = node;
        }
    }
    return unreachedCount == 1 ? onlyUnreached : XPtr<KBaseNode>();
}
