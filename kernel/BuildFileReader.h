#pragma once

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KFlowDoc.h"
#include "KPlugin.h"
#include "XPtr.h"

#include <QXmlStreamReader>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class KMultiFlowDoc;
class QIODevice;

// Reads a build file into a cleared document, streaming: no tree is built.
//
// Node identifiers are unique across the document: a node whose identifier
// was already taken, or is no number in range (missing, 0, negative, text),
// waits until the whole file is read, then gets a fresh one from KCounter with
// its links following it. Links name nodes as the file does, so they follow
// a node whatever its identifier's text.
class BuildFileReader
{
public:
    explicit BuildFileReader(KMultiFlowDoc& doc);

    // "" when read, else the error text; what was read before an error stays
    // in the document.
    std::string read(QIODevice* device);
    // The file's format version; "" for an older file.
    const std::string& version() const { return m_version; }
    // What the read got past without failing, each a sentence for the user.
    const std::vector<std::string>& warnings() const { return m_warnings; }

private:
    // A node of the flow being read, by the identifier the file gives it.
    struct FileNode
    {
        KBaseNode* node = nullptr;
        bool placed = false; // in the flow already (not waiting for a fresh identifier)
    };
    // By the node's identifier as the file writes it.
    using FileNodes = std::unordered_map<std::string, FileNode>;

    struct FileLink
    {
        XPtr<KBaseLink> link;
        unsigned id = 0;
        std::string from;
        std::string to;
    };

    struct WaitingNode
    {
        XPtr<KFlowDoc> flow;
        std::string flowName;
        std::string fileId; // as the file writes it
        XPtr<KBaseNode> node;
    };

    struct WaitingLink
    {
        XPtr<KFlowDoc> flow;
        std::string flowName;
        XPtr<KBaseLink> link;
        unsigned id = 0;
        KBaseNode* from = nullptr;
        KBaseNode* to = nullptr;
    };

    void readDocument();
    void readVariables();
    void readFlow();
    void readNode(const std::string& flowName, const XPtr<KFlowDoc>& flow, FileNodes& nodes);
    XPtr<PluginConfig> readConfig(unsigned nodeId);
    void readLink(std::vector<FileLink>& links);
    void readNote(KFlowDoc& flow);
    void readProperty(KIProperty& target);

    // key: how the flow's links name the node (see fileNodeKey()).
    void placeNode(const std::string& flowName, const XPtr<KFlowDoc>& flow, const std::string& fileId,
                   const std::string& key, const XPtr<KBaseNode>& node, FileNodes& nodes);
    void attachLinks(const std::string& flowName, const XPtr<KFlowDoc>& flow, const FileNodes& nodes,
                     std::vector<FileLink>& links);
    void placeWaitingNodes();
    void placeLink(const std::string& flowName, const XPtr<KFlowDoc>& flow, const XPtr<KBaseLink>& link,
                   unsigned id, const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to);
    void dropped(const std::string& what);
    XPtr<KPlugin> pluginFor(const std::string& index, const XPtr<PluginConfig>& config);

    void raiseError(const std::string& message);
    std::string errorText() const;

    KMultiFlowDoc& m_doc;
    QXmlStreamReader m_xml;
    std::string m_version;
    std::vector<std::string> m_warnings;
    std::unordered_set<unsigned> m_usedIds;
    unsigned m_highestId = 0;
    // Plugins by index, registered or stand-in, so that nodes of one index share one.
    std::unordered_map<std::string, XPtr<KPlugin>> m_plugins;
    std::vector<WaitingNode> m_waitingNodes;
    std::vector<WaitingLink> m_waitingLinks;
};
