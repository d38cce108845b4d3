#pragma once

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KBaseNote.h"
#include "KIProperty.h"
#include "KMatrix.h"
#include "XPtr.h"

#include <string>
#include <vector>

// One flow of a build file: its nodes, links and notes.
class KFlowDoc : public KIProperty, public KMatrix, public KRefCount
{
public:
    using NoteList = std::vector<XPtr<KBaseNote>>;

    KFlowDoc() = default;

    void addNote(const XPtr<KBaseNote>& note);
    bool removeNote(const XPtr<KBaseNote>& note);
    NoteList::const_iterator beginNote() const { return m_notes.begin(); }
    NoteList::const_iterator endNote() const { return m_notes.end(); }
    const NoteList& notes() const { return m_notes; }

    // The node marked "startNode"; without a mark, the one node that no link
    // leads to (when there is exactly one); otherwise null.
    XPtr<KBaseNode> getStartNode() const;

private:
    NoteList m_notes;
};
