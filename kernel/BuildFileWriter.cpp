/*
 * Serialises a whole multi-flow document into one XML build file through a QXmlStreamWriter.
 * write() opens the root element with the current format version, writes the variables when the
 * document has any, then each flow whose document is not null. Each flow element holds the flow's
 * properties, then its nodes, its links and its notes, in that order. Links name their ends by the
 * same numeric identifiers their nodes are written with. Nothing here checks the writer's error
 * state; that is left to the caller.
 */
#include "BuildFileWriter.h"

#include "BuildFileFormat.h"
#include "KMultiFlowDoc.h"
#include "KVariable.h"

#include <QXmlStreamWriter>

using namespace BuildFileFormat;

namespace {

// The attribute's value is the number as decimal text, so 42 is written as "42".
void writeId(QXmlStreamWriter& writer, const char16_t* attribute, unsigned id)
{
    writer.writeAttribute(name(attribute), QString::number(id));
}

void writeProperties(QXmlStreamWriter& writer, const KIProperty& owner)
{
    // Each property becomes its own element with a name and a value attribute, in the order
    // owner.properties() yields them.
    for (const auto& property : owner.properties()) {
        writer.writeStartElement(name(PropertyElement));
        writeText(writer, NameAttribute, property.first);
        writeText(writer, ValueAttribute, property.second);
        writer.writeEndElement();
    }
}

void writeVariables(QXmlStreamWriter& writer, const KVariable& variables)
{
    writer.writeStartElement(name(VariablesElement));
    // Written in place: a snapshot would copy every value, and one filled
    // from a step's output can be hundreds of megabytes.
    variables.forEach([&writer](const std::string& variableName, const VariableItem& item) {
        writer.writeStartElement(name(VariableElement));
        writeText(writer, NameAttribute, variableName);
        writeText(writer, ValueAttribute, item.value);
        // The type is written by its name from VARTypeHelper, not as a number, and required as the
        // literal TRUE or FALSE.
        writer.writeAttribute(name(TypeAttribute), QString::fromLatin1(VARTypeHelper::getName(item.type)));
        writer.writeAttribute(name(RequiredAttribute),
                              item.required ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
        // An empty description writes no attribute at all, so a reader finds it missing rather
        // than empty.
        if (!item.description.empty())
            writeText(writer, DescriptionAttribute, item.description);
        writer.writeEndElement();
    });
    writer.writeEndElement();
}

std::string pluginIndexOf(const KBaseNode& node)
{
    // The plugin index comes from the live executor first, then from the stored executor config,
    // and is empty when the node has neither.
    if (const XPtr<KPlugin> plugin = node.getExecutor())
        return plugin->v2pluginIndex();
    if (const XPtr<PluginConfig> config = node.getExecutorConfig())
        return config->getPluginIndex();
    return {};
}

void writeNode(QXmlStreamWriter& writer, const KBaseNode& node)
{
    writer.writeStartElement(name(NodeElement));
    writeId(writer, IdAttribute, node.getID());
    writeText(writer, PluginAttribute, pluginIndexOf(node));
    writeProperties(writer, node);
    // The config element is written only when the node has a config; its content is whatever the
    // config's own writeXML puts inside it.
    if (const XPtr<PluginConfig> config = node.getExecutorConfig()) {
        writer.writeStartElement(name(ConfigElement));
        config->writeXML(writer);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void writeLink(QXmlStreamWriter& writer, const KBaseLink& link)
{
    writer.writeStartElement(name(LinkElement));
    writeId(writer, IdAttribute, link.getID());
    // The ends are the start and end nodes' identifiers, the same numbers writeNode writes for
    // those nodes, which is what ties a link to its nodes in the file.
    writeId(writer, FromAttribute, link.getStartNode()->getID());
    writeId(writer, ToAttribute, link.getEndNode()->getID());
    if (!link.getCondition().empty())
        writeText(writer, ConditionAttribute, link.getCondition());
    writeProperties(writer, link);
    writer.writeEndElement();
}

void writeNote(QXmlStreamWriter& writer, const KBaseNote& note)
{
    writer.writeStartElement(name(NoteElement));
    writeText(writer, TextAttribute, note.getNote());
    writeProperties(writer, note);
    writer.writeEndElement();
}

void writeFlow(QXmlStreamWriter& writer, const std::string& flowName, const KFlowDoc& flow)
{
    writer.writeStartElement(name(FlowElement));
    writeText(writer, NameAttribute, flowName);
    writeProperties(writer, flow);
    // All nodes of a flow come before its links, so every link's from and to refer to node
    // elements written above it.
    for (auto it = flow.beginNode(); it != flow.endNode(); ++it)
        writeNode(writer, *it->second);
    for (auto it = flow.beginLink(); it != flow.endLink(); ++it)
        writeLink(writer, *it->second);
    for (const XPtr<KBaseNote>& note : flow.notes())
        writeNote(writer, *note);
    writer.writeEndElement();
}

} // namespace

namespace BuildFileWriter {

void write(QXmlStreamWriter& writer, const KMultiFlowDoc& doc)
{
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument();
    writer.writeStartElement(name(RootElement));
    // Every file written here carries the current version, so the reader's empty-version case only
    // arises for files without this attribute.
    writer.writeAttribute(name(VersionAttribute), QString::fromLatin1(KMultiFlowDoc::CurrentVersion));
    if (const XPtr<KVariable> variables = doc.getVariables())
        writeVariables(writer, *variables);
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        // A flow entry whose document is null is skipped entirely rather than written as an empty
        // flow element.
        if (it->second)
            writeFlow(writer, it->first, *it->second);
    }
    writer.writeEndElement();
    writer.writeEndDocument();
}

} // namespace BuildFileWriter
