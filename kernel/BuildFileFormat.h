#pragma once

// Names and text helpers shared by the build-file reader and writer.
//
// Layout (UTF-8, every text in attributes so that line ends survive):
//   <BuildFile version="2.0">
//     <variables><variable name value type required description/>...</variables>
//     <flow name>
//       <property name value/>...
//       <node id plugin><property .../>...<config>(the node's configuration)</config></node>
//       <link id from to condition><property .../>...</link>
//       <note text><property .../>...</note>
//     </flow>
//   </BuildFile>
// A text that XML cannot carry (control characters, broken UTF-8) is written
// base64-encoded under the attribute name with ".b64" appended.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>
#include <QXmlStreamWriter>

#include <string>

namespace BuildFileFormat {

inline constexpr char16_t RootElement[] = u"BuildFile";
inline constexpr char16_t VariablesElement[] = u"variables";
inline constexpr char16_t VariableElement[] = u"variable";
inline constexpr char16_t FlowElement[] = u"flow";
inline constexpr char16_t NodeElement[] = u"node";
inline constexpr char16_t ConfigElement[] = u"config";
inline constexpr char16_t LinkElement[] = u"link";
inline constexpr char16_t NoteElement[] = u"note";
inline constexpr char16_t PropertyElement[] = u"property";

inline constexpr char16_t VersionAttribute[] = u"version";
inline constexpr char16_t NameAttribute[] = u"name";
inline constexpr char16_t ValueAttribute[] = u"value";
inline constexpr char16_t TypeAttribute[] = u"type";
inline constexpr char16_t RequiredAttribute[] = u"required";
inline constexpr char16_t DescriptionAttribute[] = u"description";
inline constexpr char16_t IdAttribute[] = u"id";
inline constexpr char16_t PluginAttribute[] = u"plugin";
inline constexpr char16_t FromAttribute[] = u"from";
inline constexpr char16_t ToAttribute[] = u"to";
inline constexpr char16_t ConditionAttribute[] = u"condition";
inline constexpr char16_t TextAttribute[] = u"text";

inline constexpr char EncodedSuffix[] = ".b64";

inline QString name(const char16_t* text)
{
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), QStringView(text).size());
}

// UTF-16 to UTF-8 with a fast path for ASCII, the bulk of a build file.
std::string toStdString(QStringView text);
// The bytes of base64 text, as QByteArray::fromBase64 gives them.
std::string fromBase64(QStringView text);

// The attribute's value; empty when it is missing.
QStringView attributeValue(const QXmlStreamAttributes& attributes, const char16_t* attribute);

// Whether XML 1.0 can carry the UTF-8 text unchanged.
bool isXmlSafe(const std::string& text);

// Texts go to the file in pieces of this size: a value of hundreds of
// megabytes is never copied whole.
inline constexpr qsizetype TextPieceSize = 64 * 1024;

// Writes the text as attribute name, or base64-encoded as name + ".b64",
// byte for byte as QXmlStreamWriter::writeAttribute() writes it. The writer
// must be inside a start tag; with a device, the bytes go to it directly,
// escaped a piece at a time.
void writeText(QXmlStreamWriter& writer, const char16_t* attribute, const std::string& value);
// Reads what writeText wrote; "" when neither form is there.
std::string readText(const QXmlStreamAttributes& attributes, const char16_t* attribute);

} // namespace BuildFileFormat
