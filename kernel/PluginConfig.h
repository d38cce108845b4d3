#pragma once

#include "IConfigItem.h"
#include "KVariable.h"
#include "ReturnValue.h"
#include "XPtr.h"

#include <QByteArray>

#include <string>
#include <vector>

class KVariableManager;
class QXmlStreamReader;
class QXmlStreamWriter;
namespace XMLWriter { class Output; }

// A plugin's configuration, and each node's own copy of it: identity,
// program, parameters (configuration items), return values, retries and
// pauses, log options, form file and the node's variables.
//
// Copyable and polymorphic: the top widget of a plugin form is also a
// PluginConfig. Copies are deep (items, return values and variables are
// cloned); clone() makes a plain PluginConfig that outlives any widget.
class PluginConfig : public KRefCount
{
public:
    // The text of "ParaSeperator": what stands between switch and value.
    static constexpr const char* SeparatorQuoteNoSpace = "\"";   // -o"value"
    static constexpr const char* SeparatorQuoteWithSpace = " \""; // -o "value"
    static constexpr const char* SeparatorSpace = " ";            // -o value
    static constexpr const char* SeparatorNone = "";              // -ovalue
    // Joins parameter tokens in composed parameter texts.
    static constexpr const char* TokenSeparator = "###";

    PluginConfig();
    PluginConfig(const PluginConfig& other);
    PluginConfig& operator=(const PluginConfig& other);
    ~PluginConfig() override;

    virtual XPtr<PluginConfig> clone() const;

    // Identity.
    const std::string& getUUID() const { return m_uuid; }
    void setUUID(const std::string& v) { m_uuid = v; }
    const std::string& getName() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    // The node's title; the plugin's name when none was set.
    std::string getDisplayName() const;
    void setDisplayName(const std::string& v) { m_displayName = v; }
    const std::string& getPluginIcon() const { return m_pluginIcon; }
    void setPluginIcon(const std::string& v) { m_pluginIcon = v; }
    const std::string& getDescription() const { return m_description; }
    void setDescription(const std::string& v) { m_description = v; }
    const std::string& getVersion() const { return m_version; }
    void setVersion(const std::string& v) { m_version = v; }
    const std::string& getAppName() const { return m_appName; }
    void setAppName(const std::string& v) { m_appName = v; }
    // "command", "plugin" or "buildin" (compared without regard to case).
    const std::string& getType() const { return m_type; }
    void setType(const std::string& v) { m_type = v; }
    bool isCommand() const;
    bool isBuildIn() const;
    bool isPlugin() const;
    const std::string& getExecutor() const { return m_executor; }
    void setExecutor(const std::string& v) { m_executor = v; }
    const std::string& getFixedParas() const { return m_fixedParas; }
    void setFixedParas(const std::string& v) { m_fixedParas = v; }
    const std::string& getSubExecutor() const { return m_subExecutor; }
    void setSubExecutor(const std::string& v) { m_subExecutor = v; }
    const std::string& getGroup() const { return m_group; }
    void setGroup(const std::string& v) { m_group = v; }
    const std::string& getComment() const { return m_comment; }
    void setComment(const std::string& v) { m_comment = v; }
    // The plugin form file this configuration was built from.
    const std::string& getPluginConfigFile() const { return m_pluginConfigFile; }
    void setPluginConfigFile(const std::string& v) { m_pluginConfigFile = v; }

    // The key that finds the plugin again: its UUID, or "group::name" for a
    // form without one. Equals KPlugin::v2pluginIndex of the plugin.
    std::string getPluginIndex() const;
    // The key of the program in the command-path table: "appName:executor",
    // or the executor alone without an application name.
    std::string commandPathKey() const;

    // Log options.
    bool getNoLog() const { return m_noLog; }
    void setNoLog(bool v) { m_noLog = v; }
    bool getLogtoVar() const { return m_logtoVar; }
    void setLogtoVar(bool v) { m_logtoVar = v; }
    const std::string& getLogtoVarName() const { return m_logtoVarName; }
    void setLogtoVarName(const std::string& v) { m_logtoVarName = v; }

    // Retries and pauses (seconds).
    unsigned getRetryTimes() const { return m_retryTimes; }
    void setRetryTimes(unsigned v); // also refills the retries left
    unsigned getRetryPause() const { return m_retryPause; }
    void setRetryPause(unsigned v) { m_retryPause = v; }
    unsigned getPauseAfterRun() const { return m_pauseAfterRun; }
    void setPauseAfterRun(unsigned v) { m_pauseAfterRun = v; }
    // Retries left in the current run.
    unsigned getAvailableRetry() const { return m_availableRetry; }
    void retry();      // uses one up
    void resetRetry(); // refills them

    // True until the configuration is first saved from its dialog.
    bool getAllDefault() const { return m_allDefault; }
    void setAllDefault(bool v) { m_allDefault = v; }

    // Return values.
    XPtr<ReturnValue> getReturnValues() const { return m_returnValues; }
    void clearConditions();
    void addCondition(const std::string& name, const std::string& condition);
    // The name of the first return condition that holds once references are
    // resolved through vars; "" when none holds.
    std::string getSatisfiedConditionName(const KVariableManager* vars) const;

    // The node's own variables (environment and property items land here).
    XPtr<KVariable> getPluginVar() const { return m_pluginVar; }

    // Parameter items: the root container and the flat list of every item.
    XPtr<IConfigItem> getParaConfigItem() const { return m_paraRoot; }
    const std::vector<XPtr<IConfigItem>>& getParaConfigItems() const { return m_items; }
    // Adds an item (with any children it has) to the flat list, and as a child
    // of parent: the root when parent is null or not an item of this
    // configuration. An item already here is not added again.
    void addParaConfigItem(const XPtr<IConfigItem>& item, const XPtr<IConfigItem>& parent = XPtr<IConfigItem>());
    void clearParaConfigItems();
    // The item whose "name" attribute is name; null when none.
    XPtr<IConfigItem> findParaConfigItem(const std::string& name) const;

    // The command-line tokens of every item of one type: ordered by
    // "ParameterOrder" (stable), disabled and empty items left out, switch
    // and value joined as "ParaSeperator" says (an unknown text reads as
    // SeparatorNone); a checked box gives its switch alone; containers give
    // nothing. Property and environment items give "relatedParameter=value".
    // Quoted values are written for their receiver: Windows-style for a
    // command (undone by unquoteArgument), with \" for an inner quote for a
    // plug-in library, and as they are for a built-in, whose switch and value
    // are always two tokens (its option parser needs them apart).
    // A value is never cut: "###" inside it stays inside its token.
    std::vector<std::string> getParameterTokens(int itemType) const;
    // The same tokens as one text, each preceded by "###" (so the text also
    // stays apart from fixed parameters and the sub-command that a runner
    // puts in front of it). A value holding "###" can not be told from two
    // tokens here: whoever runs the node takes getParameterTokens.
    std::string getParameter(int itemType) const;

    // Merges a newer plugin definition into a node's configuration: takes
    // other's identity, program, form file (when it names one), return
    // conditions and items (as copies); keeps this configuration's node
    // settings (display name, comment, log, retry and pause options, fail
    // condition, variables, all-default flag) and the values of its items
    // that other still has (same name and kind).
    void set(const PluginConfig& other);
    void set(const XPtr<PluginConfig>& other) { if (other) set(*other); }
    // Compares the plugin definitions (identity, program, return conditions,
    // items by name: kind, type, attributes, order); the node's own values and
    // settings are no difference. True when equal; diff receives one readable
    // line per difference, e.g. Version: "1" vs "2".
    bool compare(const XPtr<PluginConfig>& other, std::string& diff) const;
    bool compare(const PluginConfig& other, std::string& diff) const;
    // Binds this (a node's) configuration to the items of other (a form whose
    // fields hold those items): other's items, matched by "name", receive this
    // configuration's values, and then become this configuration's items (the
    // same objects, in other's order and tree, with other's settings), so the
    // fields show the node's values and what they save lands in the node.
    // Items other lacks are kept after them; the node's other fields stay; an
    // empty form file is taken from other. Other is never held by a handle.
    void copyPropertyFrom(const PluginConfig* other);

    // Writes a plugin form file (Designer format) describing this configuration:
    // a WendleMainWindow with the identity, one field per item (its class from
    // the item's kind; a container's fields inside it; unnamed items named
    // "parameter<n>" after their place), settings as properties, no values.
    void writeUIFile(XMLWriter::Output& output) const;
    // The same form document, whole, in memory (for writing it atomically).
    QByteArray uiFileDocument() const;

    // The configuration inside a build file: one element "PluginConfig".
    void writeXML(QXmlStreamWriter& writer) const;
    // Reads the element the reader stands on (written by writeXML), whatever
    // its name, replacing everything this configuration held; the reader then
    // stands on its end element. Unknown elements are skipped; false with
    // error set when it is malformed.
    bool readXML(QXmlStreamReader& reader, std::string& error);

private:
    void copyFrom(const PluginConfig& other);
    void copyItemsFrom(const PluginConfig& other);
    void resetToDefaults();
    bool holdsItem(const IConfigItem* item) const;

    std::string m_uuid, m_name, m_displayName, m_pluginIcon, m_description, m_version, m_appName;
    std::string m_type, m_executor, m_fixedParas, m_subExecutor, m_group, m_comment, m_pluginConfigFile;
    bool m_noLog = false;
    bool m_logtoVar = false;
    std::string m_logtoVarName;
    unsigned m_retryTimes = 0;
    unsigned m_retryPause = 0;
    unsigned m_pauseAfterRun = 0;
    unsigned m_availableRetry = 0;
    bool m_allDefault = true;
    XPtr<ReturnValue> m_returnValues;
    XPtr<KVariable> m_pluginVar;
    XPtr<IConfigItem> m_paraRoot;
    std::vector<XPtr<IConfigItem>> m_items;
};

// Removes the Windows-style quoting of one composed token: an unescaped '"'
// is dropped, '\"' becomes '"', and backslashes before a quote count half
// (2n + quote: n and a dropped quote). -o"my file" becomes -omy file.
std::string unquoteArgument(const std::string& token);
