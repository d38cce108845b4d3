/*
 * Exposes the plugin configuration's identity, executable and return values as widget properties,
 * converting between Qt strings and the configuration's UTF-8 std::string fields. Getters read the
 * inherited configuration and setters write it. Numeric and enumerated properties pass through
 * text, and unreadable texts fall back to 0 or ExternalApplication. The node UUID is made on first
 * read and reported through the setMyProperty signal.
 */
#include "WendleMainWindow.h"

#include <QUuid>

namespace {

QString fromUtf8(const std::string& text)
{
    // Passing the size converts the whole string, embedded null bytes included, without needing a
    // terminator.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toUtf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

const char* const CommandType = "command";
const char* const PluginType = "plugin";
const char* const BuildInType = "buildin";

} // namespace

WendleMainWindow::WendleMainWindow(QWidget* parent, const std::string&)
    : QWidget(parent)
{
    PluginConfig::setVersion("2.0");
}

WendleMainWindow::~WendleMainWindow() = default;

void WendleMainWindow::Free()
{
}

QString WendleMainWindow::getNodeUUID()
{
    QString uuid = fromUtf8(getUUID());
    // Non-const because it may fill the field: the new UUID is stored and then signalled, so a
    // second read returns the same value.
    if (uuid.isEmpty()) {
        // QUuid::toString gives the braced, hyphenated form.
        uuid = QUuid::createUuid().toString();
        setNodeUUID(uuid);
        emit setMyProperty(QStringLiteral("nodeUUID"), QVariant(uuid));
    }
    return uuid;
}

void WendleMainWindow::setNodeUUID(const QString& uuid)
{
    setUUID(toUtf8(uuid));
}

QString WendleMainWindow::getNodeName() const
{
    return fromUtf8(getName());
}

void WendleMainWindow::setNodeName(const QString& name)
{
    setName(toUtf8(name));
}

QString WendleMainWindow::getNodeIcon() const
{
    return fromUtf8(getPluginIcon());
}

void WendleMainWindow::setNodeIcon(const QString& fileName)
{
    setPluginIcon(toUtf8(fileName));
}

QString WendleMainWindow::getDescription() const
{
    return fromUtf8(PluginConfig::getDescription());
}

void WendleMainWindow::setDescription(const QString& description)
{
    PluginConfig::setDescription(toUtf8(description));
}

uint WendleMainWindow::getVersion() const
{
    bool isNumber = false;
    // "7" reads 7; an empty text, "-1" or "abc" fails toUInt and reads 0.
    const uint version = fromUtf8(PluginConfig::getVersion()).toUInt(&isNumber, 10);
    return isNumber ? version : 0;
}

void WendleMainWindow::setVersion(uint version)
{
    PluginConfig::setVersion(std::to_string(version));
}

QString WendleMainWindow::getAppName() const
{
    return fromUtf8(PluginConfig::getAppName());
}

void WendleMainWindow::setAppName(const QString& name)
{
    PluginConfig::setAppName(toUtf8(name));
}

WendleMainWindow::ApplicationType WendleMainWindow::getAppType() const
{
    const QString type = fromUtf8(getType());
    // Matching ignores case, so "Plugin" gives ExternalPlugin; the buildin text is checked first.
    if (type.compare(QLatin1String(BuildInType), Qt::CaseInsensitive) == 0)
        return BuildInFunction;
    if (type.compare(QLatin1String(PluginType), Qt::CaseInsensitive) == 0)
        return ExternalPlugin;
    // "command", and whatever names no type: the command line is composed
    // for a command then too.
    return ExternalApplication;
}

void WendleMainWindow::setAppType(ApplicationType type)
{
    switch (type) {
    case ExternalPlugin: setType(PluginType); break;
    case BuildInFunction: setType(BuildInType); break;
    // ExternalApplication and any value outside the enumeration store "command"; every text
    // written here is lowercase.
    default: setType(CommandType); break;
    }
}

QString WendleMainWindow::getExecutor() const
{
    return fromUtf8(PluginConfig::getExecutor());
}

void WendleMainWindow::setExecutor(const QString& fileName)
{
    PluginConfig::setExecutor(toUtf8(fileName));
}

QString WendleMainWindow::getFixedPara() const
{
    return fromUtf8(getFixedParas());
}

void WendleMainWindow::setFixedPara(const QString& parameters)
{
    setFixedParas(toUtf8(parameters));
}

QString WendleMainWindow::getSubcommand() const
{
    return fromUtf8(getSubExecutor());
}

void WendleMainWindow::setSubcommand(const QString& subCommand)
{
    setSubExecutor(toUtf8(subCommand));
}

QStringList WendleMainWindow::getReturnValues() const
{
    QStringList entries;
    const XPtr<ReturnValue> values = PluginConfig::getReturnValues();
    // A null return-value handle yields an empty list.
    if (!values)
        return entries;
    for (int i = 0; i < values->count(); ++i)
        entries << QStringLiteral("%1:%2").arg(fromUtf8(values->getName(i)), fromUtf8(values->getCondition(i)));
    return entries;
}

void WendleMainWindow::setReturnValues(const QStringList& entries)
{
    // Existing conditions are cleared before the handle is fetched, so the old entries are gone
    // even when the handle is null.
    clearConditions();
    const XPtr<ReturnValue> values = PluginConfig::getReturnValues();
    if (!values)
        return;
    // A condition may hold colons itself: only the first one separates.
    for (const QString& entry : entries)
        values->addEntry(toUtf8(entry));
}
