// A configuration inside a build file: one element whose attributes are the
// configuration's fields, with one child element per return condition,
// variable and item (items nested as in the parameter tree). Defaults and
// empty texts are left out. A text that XML cannot carry (control characters,
// bytes that are not UTF-8) is written base64-encoded under its name plus
// "-b64", so that every text comes back byte for byte.

#include "PluginConfig.h"
#include "PluginConfigText.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <unordered_map>

namespace {

// The configuration element's name on writing; readXML accepts an element of any name.
const QString ConfigElement = QStringLiteral("PluginConfig");
const QLatin1String ReturnElement("Return");
const QLatin1String VariableElement("Var");
const QLatin1String ItemElement("Item");
const QLatin1String AttributeElement("Attr");
const QLatin1String RootElement("Root");
// A read attribute name ending in this is base64-decoded and the suffix dropped, so "value-b64" is
// read as "value".
const QLatin1String EncodedSuffix("-b64");

// Item fields written beside the item's own attributes.
const char* const KindField = "kind";
// These field names can never be plain attribute names of an item (see isPlainAttributeName), so
// reading sends them to the item's fields and not to its attribute list.
const char* const ClassField = "class";
const char* const TypeField = "itemType";
const char* const ValueField = "value";
const char* const FlatIndexField = "flatIndex";

// The top-level items are read at depth 0 and each child one deeper, so at most 65 levels of items
// are accepted.
constexpr int MaxItemDepth = 64;

// --- writing ---------------------------------------------------------------

// Whether XML 1.0 carries the text unchanged: valid UTF-8 without control
// characters other than tab, line feed and carriage return, and without the
// non-characters U+FFFE and U+FFFF.
bool isXmlSafe(const std::string& text)
{
    // Decodes the text as UTF-8 sequence by sequence; any byte that does not fit makes the whole
    // text unsafe.
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            // Tab, line feed and carriage return are the only control characters XML 1.0 allows.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned code = 0;
        // The lead byte gives the sequence length and its payload bits; a continuation byte (0x80
        // to 0xBF) or a byte from 0xF8 up as a lead falls to the else branch.
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            code = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is unsafe.
        if (i + length > size)
            return false;
        for (size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // A code written with more bytes than it needs is overlong: C0 80 decodes to 0 with length
        // 2, and 0 is below 0x80, so it is rejected.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        // Surrogate halves and codes past U+10FFFF are not valid UTF-8; U+FFFE and U+FFFF are not
        // allowed in XML.
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF)
            return false;
        i += length;
    }
    return true;
}

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void writeText(QXmlStreamWriter& writer, const char* name, const std::string& value)
{
    // A safe text goes out as-is under its name; any other goes out as base64 under name plus
    // "-b64", e.g. a value holding byte 0x01 becomes attribute "value-b64".
    if (isXmlSafe(value)) {
        writer.writeAttribute(QLatin1String(name), fromUtf8(value));
    } else {
        const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
        // Base64 output is plain ASCII, so reading it back as Latin-1 is exact.
        writer.writeAttribute(QString(QLatin1String(name)) + EncodedSuffix, QString::fromLatin1(bytes.toBase64()));
    }
}

// Empty texts are left out; readXML starts from resetToDefaults, so an absent attribute reads back
// as that default.
void writeTextUnlessEmpty(QXmlStreamWriter& writer, const char* name, const std::string& value)
{
    if (!value.empty())
        writeText(writer, name, value);
}

// Zero is left out for the same reason as empty texts.
void writeNumberUnlessZero(QXmlStreamWriter& writer, const char* name, unsigned value)
{
    if (value != 0)
        writer.writeAttribute(QLatin1String(name), QString::number(value));
}

// An attribute key that can stand as an XML attribute name of its own without
// meeting the item's fields or the encoding suffix.
bool isPlainAttributeName(const std::string& key)
{
    // A key equal to one of the item's fields would be read back into that field instead of the
    // attribute list, so it cannot be written plain.
    if (key.empty() || key == KindField || key == ClassField || key == TypeField || key == ValueField
        || key == FlatIndexField)
        return false;
    // XML reserves names beginning with "xml" in any case.
    if (key.size() >= 3 && (key[0] | 0x20) == 'x' && (key[1] | 0x20) == 'm' && (key[2] | 0x20) == 'l')
        return false;
    // A key ending in "-b64" would be taken for an encoded attribute and lose its suffix on
    // reading.
    if (key.size() >= 4 && key.compare(key.size() - 4, 4, "-b64") == 0)
        return false;
    // An ASCII letter or underscore first, then letters, digits, hyphens or dots; no colon, so no
    // key reads as a namespace prefix.
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!isLetter(key[0]))
        return false;
    return std::all_of(key.begin() + 1, key.end(), [&isLetter](char c) {
        return isLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

bool allAttributeNamesPlain(const IConfigItem& item)
{
    // One key that is not plain sends every attribute of the item into "Attr" elements.
    return std::all_of(item.attributes().begin(), item.attributes().end(),
                       [](const auto& attribute) { return isPlainAttributeName(attribute.first); });
}

void writeItemFields(QXmlStreamWriter& writer, const IConfigItem& item, int flatIndex, bool withKind)
{
    // The root element carries no kind.
    if (withKind)
        writer.writeAttribute(QLatin1String(KindField), QLatin1String(item.kindName()));
    writeTextUnlessEmpty(writer, ClassField, item.className());
    // NormalItem is left out because ItemFields starts with that type.
    if (item.getType() != IConfigItem::NormalItem)
        writer.writeAttribute(QLatin1String(TypeField), QString::number(item.getType()));
    writeTextUnlessEmpty(writer, ValueField, item.getValue());
    // A negative index means none is written; writeXML gives indexes only when the flat order
    // differs from the tree's.
    if (flatIndex >= 0)
        writer.writeAttribute(QLatin1String(FlatIndexField), QString::number(flatIndex));

    // Attribute order is kept: all of them go one way or the other.
    if (allAttributeNamesPlain(item)) {
        // Written after the fields, in the item's own order; readItemFields keeps document order,
        // so the list comes back in the same order.
        for (const auto& attribute : item.attributes())
            writeText(writer, attribute.first.c_str(), attribute.second);
        return;
    }
    // Each attribute becomes an "Attr" child holding key and value, either of them base64-encoded
    // when needed; these follow every XML attribute of the item, since no attribute can be written
    // once a child element has begun.
    for (const auto& attribute : item.attributes()) {
        writer.writeStartElement(AttributeElement);
        writeText(writer, "key", attribute.first);
        writeText(writer, "value", attribute.second);
        writer.writeEndElement();
    }
}

using FlatIndexes = std::unordered_map<const IConfigItem*, int>;

// Nests each item's children inside its element, so the element tree mirrors the parameter tree.
void writeItem(QXmlStreamWriter& writer, const IConfigItem& item, const FlatIndexes& flatIndexes)
{
    writer.writeStartElement(ItemElement);
    const auto found = flatIndexes.find(&item);
    // Items with no entry get -1 and so carry no index.
    writeItemFields(writer, item, found == flatIndexes.end() ? -1 : found->second, true);
    for (const XPtr<IConfigItem>& child : item.getAllChild())
        writeItem(writer, *child, flatIndexes);
    writer.writeEndElement();
}

// Parent first, then each child followed by its own children; the parent itself is not added,
// which matches the order ItemReader builds m_preOrder in.
void collectPreOrder(const IConfigItem& parent, std::vector<const IConfigItem*>& out)
{
    for (const XPtr<IConfigItem>& child : parent.getAllChild()) {
        out.push_back(child.ptr());
        collectPreOrder(*child, out);
    }
}

// A root with no class, container type, no value and no attributes gets no "Root" element; reading
// then leaves the root as resetToDefaults left it.
bool isPlainRoot(const IConfigItem& root)
{
    return root.className().empty() && root.getType() == IConfigItem::ContainerItem && root.getValue().empty()
        && root.attributes().empty();
}

// --- reading ---------------------------------------------------------------

std::string toUtf8(QStringView text)
{
    // Converts UTF-16 to UTF-8 by hand, one code unit or surrogate pair at a time.
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        unsigned code = text[i].unicode();
        if (code < 0x80) {
            out += static_cast<char>(code);
            continue;
        }
        // A high surrogate followed by a low one is one code: D83D DE00 gives U+1F600, written
        // below as F0 9F 98 80.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < size && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            // A surrogate without its partner becomes U+FFFD.
            code = 0xFFFD;
        }
        // These branches write the lead byte and any middle bytes; the final continuation byte of
        // each multi-byte code is appended after them.
        if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// One attribute with its encoding undone.
struct Field
{
    // Points into the attribute it was read from, so it is only used while that attribute is at
    // hand.
    QStringView name;
    std::string value;
};

bool readField(const QXmlStreamAttribute& attribute, Field& field, std::string& error)
{
    const QStringView name = attribute.name();
    if (!name.endsWith(EncodedSuffix)) {
        field.name = name;
        field.value = toUtf8(attribute.value());
        return true;
    }
    field.name = name.chopped(EncodedSuffix.size());
    const QByteArray encoded = attribute.value().toLatin1();
    // Bad base64 fails the whole read instead of giving a partly decoded text.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        error = "Attribute \"" + name.toString().toStdString() + "\" is not valid base64";
        return false;
    }
    field.value.assign(decoded.decoded.constData(), static_cast<size_t>(decoded.decoded.size()));
    return true;
}

bool toUnsigned(const Field& field, unsigned& number, std::string& error)
{
    bool ok = false;
    // Texts that are not an unsigned number, including negatives, fail with the attribute's name
    // and text in error.
    const uint value = QString::fromStdString(field.value).toUInt(&ok);
    if (!ok) {
        error = "Attribute \"" + field.name.toString().toStdString() + "\" is not a number: \"" + field.value + "\"";
        return false;
    }
    number = value;
    return true;
}

bool toInteger(const Field& field, int& number, std::string& error)
{
    bool ok = false;
    const int value = QString::fromStdString(field.value).toInt(&ok);
    if (!ok) {
        error = "Attribute \"" + field.name.toString().toStdString() + "\" is not a number: \"" + field.value + "\"";
        return false;
    }
    number = value;
    return true;
}

bool toBool(const Field& field, bool& flag, std::string& error)
{
    // Accepts "1" and "0" or TRUE and FALSE in any case; writeXML itself writes only "1" and "0".
    if (field.value == "1" || PluginConfigText::isTrue(field.value)) {
        flag = true;
        return true;
    }
    if (field.value == "0" || QString::fromStdString(field.value).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        flag = false;
        return true;
    }
    error = "Attribute \"" + field.name.toString().toStdString() + "\" is not a flag: \"" + field.value + "\"";
    return false;
}

// The item's own fields and its attributes, as read from one element.
struct ItemFields
{
    std::string kind;
    std::string className;
    // These defaults match what writeItemFields leaves out.
    int type = IConfigItem::NormalItem;
    std::string value;
    int flatIndex = -1;
    IConfigItem::AttributeList attributes;
};

// Known field names fill ItemFields; every other name becomes an attribute, in document order,
// with its encoding undone.
bool readItemFields(const QXmlStreamAttributes& attributes, ItemFields& fields, std::string& error)
{
    Field field;
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (!readField(attribute, field, error))
            return false;
        if (field.name == QLatin1String(KindField))
            fields.kind = std::move(field.value);
        else if (field.name == QLatin1String(ClassField))
            fields.className = std::move(field.value);
        else if (field.name == QLatin1String(TypeField)) {
            if (!toInteger(field, fields.type, error))
                return false;
        } else if (field.name == QLatin1String(ValueField))
            fields.value = std::move(field.value);
        else if (field.name == QLatin1String(FlatIndexField)) {
            if (!toInteger(field, fields.flatIndex, error))
                return false;
        } else
            fields.attributes.emplace_back(toUtf8(field.name), std::move(field.value));
    }
    return true;
}

// The attribute list is moved out, so fields is spent afterwards.
void applyItemFields(IConfigItem& item, ItemFields& fields)
{
    item.setClassName(fields.className);
    item.setType(fields.type);
    item.setValue(fields.value);
    item.setAttributes(std::move(fields.attributes));
}

// Reads an "Attr" element into the list; the reader ends on its end element.
bool readAttributeElement(QXmlStreamReader& reader, IConfigItem::AttributeList& attributes, std::string& error)
{
    // A missing value reads as empty; a missing key fails; keys already in the list are appended
    // again.
    std::string key, value;
    bool hasKey = false;
    Field field;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        if (!readField(attribute, field, error))
            return false;
        if (field.name == QLatin1String("key")) {
            key = std::move(field.value);
            hasKey = true;
        } else if (field.name == QLatin1String("value")) {
            value = std::move(field.value);
        }
    }
    if (!hasKey) {
        error = "An item attribute has no key";
        return false;
    }
    attributes.emplace_back(std::move(key), std::move(value));
    // Anything inside an "Attr" element is ignored, leaving the reader on its end element.
    reader.skipCurrentElement();
    return true;
}

class ItemReader
{
public:
    // One reader serves every top-level item of one configuration, so the pre-order list and the
    // flat indexes cover the whole tree.
    explicit ItemReader(QXmlStreamReader& reader) : m_reader(reader) {}

    // Reads the "Item" element the reader stands on as a child of parent.
    bool readItem(IConfigItem& parent, int depth, std::string& error)
    {
        if (depth > MaxItemDepth) {
            error = "Items are nested too deeply";
            return false;
        }
        ItemFields fields;
        if (!readItemFields(m_reader.attributes(), fields, error))
            return false;
        const XPtr<IConfigItem> item = IConfigItem::create(fields.kind);
        // The item joins its parent before its children are read, so parents come before children
        // in m_preOrder, as in collectPreOrder.
        parent.addChild(item);
        m_preOrder.push_back(item);
        if (fields.flatIndex >= 0)
            m_flatIndexes.emplace_back(fields.flatIndex, item);

        // Stops at this item's end element, or on an error, leaving the reader there.
        while (m_reader.readNextStartElement()) {
            const QStringView name = m_reader.name();
            if (name == ItemElement) {
                if (!readItem(*item, depth + 1, error))
                    return false;
            } else if (name == AttributeElement) {
                // Attributes from "Attr" elements join those from the XML attributes, wherever the
                // elements stand among the children.
                if (!readAttributeElement(m_reader, fields.attributes, error))
                    return false;
            } else {
                m_reader.skipCurrentElement();
            }
        }
        // Fields are applied only after every child element is read, since "Attr" elements can
        // still add to the list until then.
        applyItemFields(*item, fields);
        // The loop above also ends on a reader error, so this returns false without setting error;
        // readXML then fills it from the reader.
        return !m_reader.hasError();
    }

    // The flat item list: the written order when the file gives one, else the tree's order.
    std::vector<XPtr<IConfigItem>> flatItems()
    {
        // No indexes means the writer found the flat order equal to the tree's.
        if (m_flatIndexes.empty())
            return std::move(m_preOrder);
        // Sorted by written index, ties in document order; items written without an index stay out
        // of the flat list. With a tree A, B and a flat list B, A, B carries 0 and A carries 1,
        // giving B, A again.
        std::stable_sort(m_flatIndexes.begin(), m_flatIndexes.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<XPtr<IConfigItem>> items;
        items.reserve(m_flatIndexes.size());
        for (auto& entry : m_flatIndexes)
            items.push_back(entry.second);
        return items;
    }

private:
    QXmlStreamReader& m_reader;
    std::vector<XPtr<IConfigItem>> m_preOrder;
    std::vector<std::pair<int, XPtr<IConfigItem>>> m_flatIndexes;
};

std::string readerError(const QXmlStreamReader& reader)
{
    // Adds the reader's position to its message.
    return reader.errorString().toStdString() + " (line " + std::to_string(reader.lineNumber()) + ", column "
        + std::to_string(reader.columnNumber()) + ")";
}

} // namespace

void PluginConfig::writeXML(QXmlStreamWriter& writer) const
{
    writer.writeStartElement(ConfigElement);
    writeTextUnlessEmpty(writer, "uuid", m_uuid);
    writeTextUnlessEmpty(writer, "name", m_name);
    writeTextUnlessEmpty(writer, "displayName", m_displayName);
    writeTextUnlessEmpty(writer, "icon", m_pluginIcon);
    writeTextUnlessEmpty(writer, "description", m_description);
    writeTextUnlessEmpty(writer, "version", m_version);
    writeTextUnlessEmpty(writer, "appName", m_appName);
    writeTextUnlessEmpty(writer, "type", m_type);
    writeTextUnlessEmpty(writer, "executor", m_executor);
    writeTextUnlessEmpty(writer, "fixedParas", m_fixedParas);
    writeTextUnlessEmpty(writer, "subExecutor", m_subExecutor);
    writeTextUnlessEmpty(writer, "group", m_group);
    writeTextUnlessEmpty(writer, "comment", m_comment);
    writeTextUnlessEmpty(writer, "formFile", m_pluginConfigFile);
    if (m_noLog)
        writer.writeAttribute(QLatin1String("noLog"), QLatin1String("1"));
    if (m_logtoVar)
        writer.writeAttribute(QLatin1String("logToVar"), QLatin1String("1"));
    writeTextUnlessEmpty(writer, "logToVarName", m_logtoVarName);
    writeNumberUnlessZero(writer, "retryTimes", m_retryTimes);
    writeNumberUnlessZero(writer, "retryPause", m_retryPause);
    writeNumberUnlessZero(writer, "pauseAfterRun", m_pauseAfterRun);
    // Written only when it differs from retryTimes; on reading, a missing value is taken from
    // retryTimes.
    if (m_availableRetry != m_retryTimes)
        writer.writeAttribute(QLatin1String("availableRetry"), QString::number(m_availableRetry));
    if (!m_allDefault)
        writer.writeAttribute(QLatin1String("allDefault"), QLatin1String("0"));
    writeTextUnlessEmpty(writer, "failCondition", m_returnValues->getFailCondition());

    // Name and condition are always written, even when empty, so every condition keeps its place
    // in the list.
    for (int i = 0; i < m_returnValues->count(); ++i) {
        writer.writeStartElement(ReturnElement);
        writeText(writer, "name", m_returnValues->getName(i));
        writeText(writer, "condition", m_returnValues->getCondition(i));
        writer.writeEndElement();
    }

    for (const auto& variable : m_pluginVar->snapshot()) {
        const VariableItem& item = variable.second;
        writer.writeStartElement(VariableElement);
        writeText(writer, "name", variable.first);
        writeTextUnlessEmpty(writer, "value", item.value);
        // Only the non-user type is written; on reading any type other than VAR_TYPE_ENV becomes
        // VAR_TYPE_USER.
        if (item.type != VAR_TYPE_USER)
            writer.writeAttribute(QLatin1String("type"), QString::number(item.type));
        if (item.required)
            writer.writeAttribute(QLatin1String("required"), QLatin1String("1"));
        writeTextUnlessEmpty(writer, "description", item.description);
        writer.writeEndElement();
    }

    if (!isPlainRoot(*m_paraRoot)) {
        writer.writeStartElement(RootElement);
        writeItemFields(writer, *m_paraRoot, -1, false);
        writer.writeEndElement();
    }

    // The flat order is written only where it differs from the tree's order.
    std::vector<const IConfigItem*> preOrder;
    collectPreOrder(*m_paraRoot, preOrder);
    FlatIndexes flatIndexes;
    // Items are compared by identity: the flat list must hold the same objects in the same order
    // as the tree walk.
    const bool sameOrder = preOrder.size() == m_items.size()
        && std::equal(preOrder.begin(), preOrder.end(), m_items.begin(),
                      [](const IConfigItem* a, const XPtr<IConfigItem>& b) { return a == b.ptr(); });
    if (!sameOrder) {
        for (size_t i = 0; i < m_items.size(); ++i)
            flatIndexes.emplace(m_items[i].ptr(), static_cast<int>(i));
    }
    // The root's own fields are in the "Root" element, so only its children are written as items.
    for (const XPtr<IConfigItem>& item : m_paraRoot->getAllChild())
        writeItem(writer, *item, flatIndexes);

    writer.writeEndElement();
}

bool PluginConfig::readXML(QXmlStreamReader& reader, std::string& error)
{
    error.clear();
    // The reader must stand on a start element; the element's name is not checked.
    if (!reader.isStartElement()) {
        error = "Not at the start of a configuration element";
        return false;
    }

    // Start from a blank configuration, keeping the shared objects.
    resetToDefaults();

    // One Field is reused for every attribute; each readField overwrites both its members.
    Field field;
    bool hasAvailableRetry = false;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
        if (!readField(attribute, field, error))
            return false;
        const QStringView name = field.name;
        std::string& value = field.value;
        bool ok = true;
        // Attribute names not listed here are ignored.
        if (name == QLatin1String("uuid")) m_uuid = std::move(value);
        else if (name == QLatin1String("name")) m_name = std::move(value);
        else if (name == QLatin1String("displayName")) m_displayName = std::move(value);
        else if (name == QLatin1String("icon")) m_pluginIcon = std::move(value);
        else if (name == QLatin1String("description")) m_description = std::move(value);
        else if (name == QLatin1String("version")) m_version = std::move(value);
        else if (name == QLatin1String("appName")) m_appName = std::move(value);
        else if (name == QLatin1String("type")) m_type = std::move(value);
        else if (name == QLatin1String("executor")) m_executor = std::move(value);
        else if (name == QLatin1String("fixedParas")) m_fixedParas = std::move(value);
        else if (name == QLatin1String("subExecutor")) m_subExecutor = std::move(value);
        else if (name == QLatin1String("group")) m_group = std::move(value);
        else if (name == QLatin1String("comment")) m_comment = std::move(value);
        else if (name == QLatin1String("formFile")) m_pluginConfigFile = std::move(value);
        else if (name == QLatin1String("noLog")) ok = toBool(field, m_noLog, error);
        else if (name == QLatin1String("logToVar")) ok = toBool(field, m_logtoVar, error);
        else if (name == QLatin1String("logToVarName")) m_logtoVarName = std::move(value);
        else if (name == QLatin1String("retryTimes")) ok = toUnsigned(field, m_retryTimes, error);
        else if (name == QLatin1String("retryPause")) ok = toUnsigned(field, m_retryPause, error);
        else if (name == QLatin1String("pauseAfterRun")) ok = toUnsigned(field, m_pauseAfterRun, error);
        else if (name == QLatin1String("availableRetry")) {
            ok = toUnsigned(field, m_availableRetry, error);
            hasAvailableRetry = true;
        } else if (name == QLatin1String("allDefault")) ok = toBool(field, m_allDefault, error);
        else if (name == QLatin1String("failCondition")) m_returnValues->setFailCondition(value);
        if (!ok)
            return false;
    }
    // Matches writeXML, which leaves availableRetry out when it equals retryTimes.
    if (!hasAvailableRetry)
        m_availableRetry = m_retryTimes;

    // Shared by every top-level "Item", so flat indexes from the whole element are sorted
    // together.
    ItemReader items(reader);
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == ReturnElement) {
            std::string conditionName, condition;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (!readField(attribute, field, error))
                    return false;
                if (field.name == QLatin1String("name"))
                    conditionName = std::move(field.value);
                else if (field.name == QLatin1String("condition"))
                    condition = std::move(field.value);
            }
            // A missing name or condition is added as an empty text.
            m_returnValues->addCondition(conditionName, condition);
            reader.skipCurrentElement();
        } else if (name == VariableElement) {
            std::string variableName;
            VariableItem variable;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (!readField(attribute, field, error))
                    return false;
                bool ok = true;
                if (field.name == QLatin1String("name")) {
                    variableName = std::move(field.value);
                } else if (field.name == QLatin1String("value")) {
                    variable.value = std::move(field.value);
                } else if (field.name == QLatin1String("type")) {
                    int type = 0;
                    ok = toInteger(field, type, error);
                    // Any type number other than VAR_TYPE_ENV is read as VAR_TYPE_USER.
                    variable.type = type == VAR_TYPE_ENV ? VAR_TYPE_ENV : VAR_TYPE_USER;
                } else if (field.name == QLatin1String("required")) {
                    ok = toBool(field, variable.required, error);
                } else if (field.name == QLatin1String("description")) {
                    variable.description = std::move(field.value);
                }
                if (!ok)
                    return false;
            }
            m_pluginVar->setValue(variableName, variable.value, variable.type, variable.required, variable.description);
            reader.skipCurrentElement();
        } else if (name == ItemElement) {
            // The root's children are read at depth 0.
            if (!items.readItem(*m_paraRoot, 0, error)) {
                if (error.empty())
                    error = readerError(reader);
                return false;
            }
        } else if (name == RootElement) {
            // A "kind" on the root element is read into fields but never used.
            ItemFields fields;
            if (!readItemFields(reader.attributes(), fields, error))
                return false;
            while (reader.readNextStartElement()) {
                if (reader.name() == AttributeElement) {
                    if (!readAttributeElement(reader, fields.attributes, error))
                        return false;
                } else {
                    reader.skipCurrentElement();
                }
            }
            // Applied to the existing root, wherever the "Root" element stands among the items.
            applyItemFields(*m_paraRoot, fields);
        } else {
            // Unknown elements are skipped with their content.
            reader.skipCurrentElement();
        }
    }
    // readNextStartElement also ends on a malformed document, which is caught here.
    if (reader.hasError()) {
        error = readerError(reader);
        return false;
    }
    // The flat list is replaced only when the whole element was read; after an earlier false
    // return the configuration holds the reset state plus whatever was read before the failure.
    m_items = items.flatItems();
    return true;
}
