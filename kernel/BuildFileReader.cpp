/*
 * Loads a build file from an XML stream into a KMultiFlowDoc. read drives readDocument, which
 * hands each flow element to readFlow and the variables list to readVariables. readFlow collects a
 * flow's nodes and links and joins them only when the flow ends. Nodes with a zero, repeated or
 * refused identifier are set aside with their links, and placeWaitingNodes renumbers them after
 * the highest file identifier has been reserved. Errors go into the stream reader through
 * raiseError, so only the first one is kept. Problems that do not stop the load collect in
 * m_warnings, and plugins are looked up once per index.
 */
#include "BuildFileReader.h"

#include "BuildFileFormat.h"
#include "KCounter.h"
#include "KLog.h"
#include "KMultiFlowDoc.h"
#include "KVariable.h"
#include "KVariableManager.h"
#include "PluginManager.h"

#include <QIODevice>

#include <algorithm>

using namespace BuildFileFormat;

namespace {

bool isTrueText(QStringView text)
{
    // Only "true" in any case counts as true; "1" or "yes" are read as false.
    return text.compare(u"TRUE", Qt::CaseInsensitive) == 0;
}

// A missing, negative, non-numeric or out-of-range identifier gives 0, which placeNode never
// places directly.
unsigned toId(QStringView text)
{
    bool ok = false;
    const unsigned id = text.toUInt(&ok);
    return ok ? id : 0;
}

// How links find a node: by number when its identifier is one ("05" and "5"
// name one node), else by its text; "" for a node without an identifier.
std::string fileNodeKey(QStringView fileId)
{
    bool ok = false;
    const unsigned id = fileId.toUInt(&ok);
    // Numeric keys are plain digits and text keys start with '#', so the two kinds never collide:
    // "5" and "#5" are different keys.
    if (ok)
        return std::to_string(id);
    return fileId.isEmpty() ? std::string() : '#' + fileId.toString().toStdString();
}

} // namespace

BuildFileReader::BuildFileReader(KMultiFlowDoc& doc) : m_doc(doc)
{
}

std::string BuildFileReader::read(QIODevice* device)
{
    // Read in blocks: neither the file nor its decoded text is held whole.
    m_xml.setDevice(device);
    readDocument();
    // New nodes must never take an identifier of this file.
    if (m_highestId)
        KCounter::reserveID(m_highestId);
    // Nodes read before an error are kept, so their waiting links are too.
    placeWaitingNodes();
    // Returns "" on success, otherwise the first error with its position.
    return m_xml.hasError() ? errorText() : std::string();
}

void BuildFileReader::readDocument()
{
    // Returning false without an error means there was no element at all, for example in an empty
    // file.
    if (!m_xml.readNextStartElement()) {
        if (!m_xml.hasError())
            raiseError("The file holds no build file.");
        return;
    }
    if (m_xml.name() != QStringView(RootElement)) {
        raiseError("Not a build file: the root element is <" + toStdString(m_xml.name()) + ">.");
        return;
    }
    // The version is stored but not checked here.
    m_version = readText(m_xml.attributes(), VersionAttribute);

    // The loop stops at the root's end tag or at the first error, because readNextStartElement
    // returns false in both cases.
    while (m_xml.readNextStartElement()) {
        const QStringView element = m_xml.name();
        if (element == QStringView(FlowElement))
            readFlow();
        else if (element == QStringView(VariablesElement))
            readVariables();
        else
            m_xml.skipCurrentElement();
    }
    // Whatever follows the root must still be well-formed.
    while (!m_xml.hasError() && !m_xml.atEnd())
        m_xml.readNext();
}

void BuildFileReader::readVariables()
{
    // Variables are gathered into a fresh object so that a complete list replaces the globals in
    // one step.
    XPtr<KVariable> variables(new KVariable);
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == QStringView(VariableElement)) {
            const QXmlStreamAttributes attributes = m_xml.attributes();
            const std::string name = readText(attributes, NameAttribute);
            // A variable without a name is skipped.
            if (!name.empty()) {
                variables->setValue(name, readText(attributes, ValueAttribute),
                                    VARTypeHelper::fromName(readText(attributes, TypeAttribute)),
                                    isTrueText(attributeValue(attributes, RequiredAttribute)),
                                    readText(attributes, DescriptionAttribute));
            }
        }
        // Skipping to the element's end tag, also after a variable has been read, lets the next
        // call find the following sibling.
        m_xml.skipCurrentElement();
    }

    KVariableManager* manager = m_doc.getVariableManager();
    if (!m_xml.hasError()) {
        manager->setGlobalVarialbes(variables);
        return;
    }
    // A broken list adds what it got to the defaults rather than losing them.
    for (const auto& entry : variables->snapshot()) {
        const VariableItem& item = entry.second;
        manager->setGlobalVariable(entry.first, item.value, item.type, item.required, item.description);
    }
}

void BuildFileReader::readFlow()
{
    const std::string name = readText(m_xml.attributes(), NameAttribute);
    const XPtr<KFlowDoc> flow = m_doc.addDoc(name);
    // The key map is per flow, so a link can only name nodes of its own flow.
    FileNodes nodes;
    std::vector<FileLink> links;

    while (m_xml.readNextStartElement()) {
        const QStringView element = m_xml.name();
        if (element == QStringView(NodeElement))
            readNode(name, flow, nodes);
        else if (element == QStringView(LinkElement))
            readLink(links);
        else if (element == QStringView(PropertyElement))
            readProperty(*flow);
        else if (element == QStringView(NoteElement))
            readNote(*flow);
        else
            m_xml.skipCurrentElement();
    }
    // Links may come before their nodes in a hand-made file: join them at the end.
    attachLinks(name, flow, nodes, links);
}

void BuildFileReader::readNode(const std::string& flowName, const XPtr<KFlowDoc>& flow, FileNodes& nodes)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    const QStringView idText = attributeValue(attributes, IdAttribute);
    const unsigned id = toId(idText);
    const std::string fileId = toStdString(idText);
    const std::string key = fileNodeKey(idText);
    std::string index = readText(attributes, PluginAttribute);
    // The node starts without an executor because its configuration is only known once the child
    // elements have been read.
    XPtr<KBaseNode> node(new KBaseNode(XPtr<KPlugin>(), XPtr<PluginConfig>(), id));
    XPtr<PluginConfig> config;

    while (m_xml.readNextStartElement()) {
        const QStringView element = m_xml.name();
        if (element == QStringView(PropertyElement))
            readProperty(*node);
        else if (element == QStringView(ConfigElement))
            config = readConfig(id);
        else
            m_xml.skipCurrentElement();
    }
    // After an error the node is not placed.
    if (m_xml.hasError())
        return;

    // When the plugin attribute is missing, the configuration's own plugin index is used.
    if (index.empty() && config)
        index = config->getPluginIndex();
    const XPtr<KPlugin> plugin = pluginFor(index, config);
    // A node stored without settings starts from its plugin's, as a new node does.
    if (!config && plugin && plugin->getPluginConfig())
        config = plugin->getPluginConfig()->clone();
    node->setExecutor(plugin, config);
    if (!plugin && !config)
        m_warnings.push_back("Node " + fileId + " of flow \"" + flowName
                             + "\" has neither a plugin nor a configuration; it cannot be run or configured.");
    placeNode(flowName, flow, fileId, key, node, nodes);
}

// Only the first child element is read as the configuration; later ones are skipped. A
// configuration that cannot be read raises an error and returns an empty pointer.
XPtr<PluginConfig> BuildFileReader::readConfig(unsigned nodeId)
{
    XPtr<PluginConfig> config;
    while (m_xml.readNextStartElement()) {
        if (config) {
            m_xml.skipCurrentElement();
            continue;
        }
        XPtr<PluginConfig> candidate(new PluginConfig);
        std::string error;
        if (!candidate->readXML(m_xml, error)) {
            raiseError("The configuration of node " + std::to_string(nodeId) + " cannot be read: " + error);
            return {};
        }
        config = candidate;
    }
    return config;
}

void BuildFileReader::readLink(std::vector<FileLink>& links)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    FileLink fileLink;
    // The link is created before its children are read so that property elements can be set on it.
    fileLink.link = new KBaseLink;
    fileLink.id = toId(attributeValue(attributes, IdAttribute));
    fileLink.from = fileNodeKey(attributeValue(attributes, FromAttribute));
    fileLink.to = fileNodeKey(attributeValue(attributes, ToAttribute));
    fileLink.link->setCondition(readText(attributes, ConditionAttribute));

    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == QStringView(PropertyElement))
            readProperty(*fileLink.link);
        else
            m_xml.skipCurrentElement();
    }
    if (!m_xml.hasError())
        links.push_back(std::move(fileLink));
}

void BuildFileReader::readNote(KFlowDoc& flow)
{
    XPtr<KBaseNote> note(new KBaseNote);
    note->setNote(readText(m_xml.attributes(), TextAttribute));
    while (m_xml.readNextStartElement()) {
        if (m_xml.name() == QStringView(PropertyElement))
            readProperty(*note);
        else
            m_xml.skipCurrentElement();
    }
    if (!m_xml.hasError())
        flow.addNote(note);
}

void BuildFileReader::readProperty(KIProperty& target)
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    // A missing name or value comes through readText as "".
    target.setProperty(readText(attributes, NameAttribute), readText(attributes, ValueAttribute));
    m_xml.skipCurrentElement();
}

void BuildFileReader::placeNode(const std::string& flowName, const XPtr<KFlowDoc>& flow, const std::string& fileId,
                                const std::string& key, const XPtr<KBaseNode>& node, FileNodes& nodes)
{
    const unsigned id = node->getID();
    m_highestId = std::max(m_highestId, id);
    // m_usedIds spans the whole document, so the same identifier in two flows places only the
    // first node and sends the second to wait. Identifier 0 is never inserted. The key is
    // registered even for a waiting node, so links can still reach it later.
    const bool placed = id != 0 && m_usedIds.insert(id).second && flow->addNode(node);
    // Links name the first node of an identifier within their flow.
    if (!key.empty())
        nodes.emplace(key, FileNode{node.ptr(), placed});
    if (!placed)
        m_waitingNodes.push_back({flow, flowName, fileId, node});
}

void BuildFileReader::attachLinks(const std::string& flowName, const XPtr<KFlowDoc>& flow, const FileNodes& nodes,
                                  std::vector<FileLink>& links)
{
    for (FileLink& fileLink : links) {
        const auto from = nodes.find(fileLink.from);
        const auto to = nodes.find(fileLink.to);
        if (from == nodes.end() || to == nodes.end()) {
            // An unresolved endpoint only produces a log entry and a warning; the load goes on.
            KLog(KLogProblem, "Build file: link %u of flow \"%s\" names a node the flow does not hold; link dropped",
                 fileLink.id, flowName.c_str());
            m_warnings.push_back("Link " + std::to_string(fileLink.id) + " of flow \"" + flowName
                                 + "\" names a node the flow does not hold (from " + fileLink.from + " to "
                                 + fileLink.to + "); the link was dropped.");
            continue;
        }
        if (from->second.placed && to->second.placed) {
            placeLink(flowName, flow, fileLink.link, fileLink.id, XPtr<KBaseNode>(from->second.node),
                      XPtr<KBaseNode>(to->second.node));
            continue;
        }
        // Links that touch a waiting node keep raw node pointers, which placeWaitingNodes maps
        // onto the renumbered nodes.
        m_waitingLinks.push_back({flow, flowName, fileLink.link, fileLink.id, from->second.node, to->second.node});
    }
    links.clear();
}

void BuildFileReader::placeWaitingNodes()
{
    if (m_waitingNodes.empty())
        return;

    std::unordered_map<const KBaseNode*, XPtr<KBaseNode>> renumbered;
    for (const WaitingNode& waiting : m_waitingNodes) {
        // The fresh identifier comes after the highest file identifier that read reserved. A new
        // node is built with it and takes over the old node's executor, configuration and
        // properties.
        const unsigned id = KCounter::generateID();
        XPtr<KBaseNode> node(new KBaseNode(waiting.node->getExecutor(), waiting.node->getExecutorConfig(), id));
        node->setProperties(waiting.node->properties());
        // Identifier 0 or a refused node goes to dropped, which fails the load.
        if (id == 0 || !waiting.flow->addNode(node)) {
            dropped("node \"" + waiting.fileId + "\" of flow \"" + waiting.flowName + "\"");
            continue;
        }
        m_usedIds.insert(id);
        // The mapping lets waiting links follow their nodes to the new objects.
        renumbered.emplace(waiting.node.ptr(), node);
        KLog(KLogProblem,
             "Build file: node identifier \"%s\" of flow \"%s\" is missing, out of range or used more than once; "
             "the node became %u",
             waiting.fileId.c_str(), waiting.flowName.c_str(), id);
        m_warnings.push_back("Node \"" + waiting.fileId + "\" of flow \"" + waiting.flowName
                             + "\" had a missing, out-of-range or repeated identifier; it became node "
                             + std::to_string(id) + ".");
    }

    // An endpoint that was placed in the first pass is passed through unchanged.
    const auto current = [&](KBaseNode* node) {
        const auto it = renumbered.find(node);
        return it == renumbered.end() ? XPtr<KBaseNode>(node) : it->second;
    };
    for (const WaitingLink& waiting : m_waitingLinks)
        placeLink(waiting.flowName, waiting.flow, waiting.link, waiting.id, current(waiting.from), current(waiting.to));
    m_waitingLinks.clear();
    m_waitingNodes.clear();
}

void BuildFileReader::placeLink(const std::string& flowName, const XPtr<KFlowDoc>& flow, const XPtr<KBaseLink>& link,
                                unsigned id, const XPtr<KBaseNode>& from, const XPtr<KBaseNode>& to)
{
    // A taken identifier gives way to a fresh one.
    if (flow->addLink(link, from, to, id) || flow->addLink(link, from, to))
        return;
    // The link is dropped only when both forms of addLink refuse it, and dropping it fails the
    // load.
    dropped("link " + std::to_string(id) + " of flow \"" + flowName + "\"");
}

// Nothing the file holds is lost without a word: the load fails with it.
void BuildFileReader::dropped(const std::string& what)
{
    KLog(KLogProblem, "Build file: the %s cannot be placed; it was dropped", what.c_str());
    raiseError("The " + what + " cannot be placed.");
}

// The cache keeps the first result for each index, null included. A later node with the same
// uninstalled plugin therefore reuses the plugin built from the first node's configuration.
XPtr<KPlugin> BuildFileReader::pluginFor(const std::string& index, const XPtr<PluginConfig>& config)
{
    const auto known = m_plugins.find(index);
    if (known != m_plugins.end())
        return known->second;

    XPtr<KPlugin> plugin = PluginManager::instance()->getPlugin(index);
    // Not installed here: the node runs from its stored configuration.
    if (!plugin && config)
        plugin = new KPlugin(config->clone());
    m_plugins.emplace(index, plugin);
    return plugin;
}

void BuildFileReader::raiseError(const std::string& message)
{
    // Only the first error is kept, because later ones would hide the position where reading
    // actually went wrong.
    if (!m_xml.hasError())
        m_xml.raiseError(QString::fromStdString(message));
}

std::string BuildFileReader::errorText() const
{
    return m_xml.errorString().toStdString() + " (line " + std::to_string(m_xml.lineNumber()) + ", column "
        + std::to_string(m_xml.columnNumber()) + ")";
}
