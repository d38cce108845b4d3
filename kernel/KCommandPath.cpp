/*
 * Keeps the process-wide table of program paths in memory and moves it to and from an XML file in
 * the application directory. The single instance reads the file when instance() is first called.
 * readTable parses a CommandPath root holding one Command element per entry. Lookups and edits
 * take the mutex. reload parses outside the lock and swaps the result in, while save builds the
 * document under the lock and writes the file after releasing it. Each entry's plugin names pile
 * up in one ";"-joined text, with no duplicates.
 */
#include "KCommandPath.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KLog.h"
#include "KRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

constexpr const char* RootElement = "CommandPath";
constexpr const char* CommandElement = "Command";

// Compares each whole ";"-separated piece with name, so "make" is not found in "cmake;gmake". For
// example, "git;make" with "make": the piece 0..3 is "git" and does not match; start becomes 4,
// end runs to 8, and compare(4, 4, "make") matches.
bool containsName(const std::string& joined, const std::string& name)
{
    size_t start = 0;
    // The test is "<=" rather than "<" so that the empty piece after a trailing ";" is still
    // visited.
    while (start <= joined.size()) {
        size_t end = joined.find(';', start);
        if (end == std::string::npos)
            end = joined.size();
        if (joined.compare(start, end - start, name) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// A file that cannot be opened, or a wrong root element, gives an empty table. A later entry with
// the same key replaces an earlier one.
KCommandPath::Map readTable(const QString& fileName)
{
    KCommandPath::Map items;
    QFile file(fileName);
    if (openRegularFile(file, QIODevice::ReadOnly) != KFileOpen::Opened)
        return items;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String(RootElement)) {
        KLog(KLogProblem, "%s is not a command-path table", fileName.toUtf8().constData());
        return items;
    }
    // Entries with no key are dropped. A parse error partway through keeps the entries read so far
    // and is only logged.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String(CommandElement)) {
            const auto attributes = reader.attributes();
            const std::string key = attributes.value(QLatin1String("key")).toString().toStdString();
            if (!key.empty()) {
                items[key] = KCommandItem(attributes.value(QLatin1String("path")).toString().toStdString(),
                                          attributes.value(QLatin1String("functions")).toString().toStdString());
            }
        }
        // Moves past the end of the element just read, including any children, so the next
        // readNextStartElement lands on its sibling.
        reader.skipCurrentElement();
    }
    if (reader.hasError())
        KLog(KLogProblem, "command-path table %s: %s", fileName.toUtf8().constData(),
             reader.errorString().toUtf8().constData());
    return items;
}

} // namespace

// Empty names and names already listed are ignored, so adding "a", then "b", then "a" leaves
// "a;b".
void KCommandItem::addSubCommand(const std::string& name)
{
    if (name.empty() || containsName(m_functions, name))
        return;
    if (!m_functions.empty())
        m_functions += ';';
    m_functions += name;
}

KCommandPath* KCommandPath::instance()
{
    static KCommandPath table;
    return &table;
}

KCommandPath::KCommandPath()
{
    reload();
}

std::string KCommandPath::makeKey(const std::string& executor, const std::string& appName)
{
    // For example, ("make", "") gives "make", and ("make", "app") gives "app:make".
    return appName.empty() ? executor : appName + ":" + executor;
}

std::string KCommandPath::fileName() const
{
    return GetApplicationDirectory() + "/CommandPath.xml";
}

std::string KCommandPath::getValue(const std::string& executor, const std::string& appName) const
{
    return getValue(makeKey(executor, appName));
}

std::string KCommandPath::getValue(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_items.find(key);
    return it == m_items.end() ? std::string() : it->second.getCommandPath();
}

void KCommandPath::setValue(const std::string& executorOrKey, const std::string& appName,
                            const std::string& pluginName, const std::string& path, bool overwrite)
{
    const std::string key = makeKey(executorOrKey, appName);
    // The key is empty only when executor and appName are both empty.
    if (key.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates an empty entry for a new key, so a new entry always takes the path.
    KCommandItem& item = m_items[key];
    const std::string& current = item.getCommandPath();
    // An existing path is replaced when overwrite is set, when it is empty, or when it names
    // nothing that exists on disk.
    if (overwrite || current.empty() || !QFileInfo::exists(QString::fromStdString(current)))
        item.setCommandPath(path);
    item.addSubCommand(pluginName);
}

bool KCommandPath::removeValue(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.erase(key) != 0;
}

// The document is built in memory first. The mutex is held only while the entries go into it,
// never during the file write.
bool KCommandPath::save(std::string* error) const
{
    const QString name = QString::fromStdString(fileName());
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QLatin1String(RootElement));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [key, item] : m_items) {
            writer.writeEmptyElement(QLatin1String(CommandElement));
            writer.writeAttribute(QLatin1String("key"), QString::fromStdString(key));
            writer.writeAttribute(QLatin1String("path"), QString::fromStdString(item.getCommandPath()));
            writer.writeAttribute(QLatin1String("functions"), QString::fromStdString(item.getSubCommandStr()));
        }
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    QString reason;
    // When the writer reports an error, nothing is written to disk, and the reason is logged and
    // passed back like a write failure.
    if (writer.hasError())
        reason = QStringLiteral("cannot write %1: a text cannot be stored").arg(name);
    else if (writeFileAtomically(name, bytes, &reason))
        return true;
    KLog(KLogProblem, "can not save the command-path table: %s", reason.toUtf8().constData());
    if (error)
        *error = reason.toStdString();
    return false;
}

void KCommandPath::reload()
{
    // The file is read before the lock is taken, so lookups are not held up by disk access.
    Map items = readTable(QString::fromStdString(fileName()));
    std::lock_guard<std::mutex> lock(m_mutex);
    // The swap replaces the whole table in one step. The old table is freed with items after the
    // lock is released.
    m_items.swap(items);
}

KCommandPath::Map KCommandPath::entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy made under the lock, so iterating over it is unaffected by later edits.
    return m_items;
}
