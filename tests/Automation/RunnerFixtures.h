#pragma once

// Small build documents made in code for the runner tests.

#include "IConfigItem.h"
#include "KBaseNode.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginConfig.h"

#include <string>

namespace Fixtures {

inline XPtr<PluginConfig> makeConfig(const std::string& type, const std::string& name, const std::string& executor)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setType(type);
    config->setName(name);
    config->setGroup("Test");
    config->setExecutor(executor);
    return config;
}

// A parameter item: `commandSwitch` then `value`, joined as `separator` says.
inline void addParameter(const XPtr<PluginConfig>& config, int type, const std::string& commandSwitch,
                         const std::string& value, const char* separator = PluginConfig::SeparatorQuoteWithSpace,
                         int order = 0)
{
    XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
    item->setType(type);
    item->setAttribute("name", "p" + std::to_string(config->getParaConfigItems().size()));
    item->setAttribute("relatedParameter", commandSwitch);
    item->setAttribute("ParaSeperator", separator);
    item->setAttribute("ParameterOrder", std::to_string(order));
    item->setValue(value);
    config->addParaConfigItem(item);
}

// A configuration that runs a shell script with /bin/sh -c.
inline XPtr<PluginConfig> shellConfig(const std::string& name, const std::string& script)
{
    XPtr<PluginConfig> config = makeConfig("command", name, "/bin/sh");
    addParameter(config, IConfigItem::NormalItem, "-c", script, PluginConfig::SeparatorQuoteWithSpace, 0);
    return config;
}

// A node of `flow` with its own copy of the configuration.
inline XPtr<KBaseNode> addNode(const XPtr<KFlowDoc>& flow, const XPtr<PluginConfig>& config)
{
    XPtr<KPlugin> plugin(new KPlugin(config));
    XPtr<KBaseNode> node(new KBaseNode(plugin, config->clone(), KCounter::generateID()));
    flow->addNode(node);
    return node;
}

inline XPtr<KBaseNode> addShellNode(const XPtr<KFlowDoc>& flow, const std::string& name, const std::string& script)
{
    return addNode(flow, shellConfig(name, script));
}

// The node's own configuration, where fail conditions, retries and options go.
inline XPtr<PluginConfig> configOf(const XPtr<KBaseNode>& node)
{
    return node->getExecutorConfig();
}

inline void failWhenNotZero(const XPtr<KBaseNode>& node)
{
    configOf(node)->getReturnValues()->setFailCondition("$RETURN!=0");
}

inline XPtr<KFlowDoc> mainFlow(const XPtr<KMultiFlowDoc>& doc)
{
    return doc->getDoc(KMultiFlowDoc::MainFlow);
}

inline XPtr<KFlowDoc> failureFlow(const XPtr<KMultiFlowDoc>& doc)
{
    return doc->getDoc(KMultiFlowDoc::FailureFlow);
}

inline std::string global(const XPtr<KMultiFlowDoc>& doc, const char* name)
{
    return doc->getVariableManager()->getGlobalVariable(name);
}

inline std::string nodeReturn(const XPtr<KBaseNode>& node)
{
    return configOf(node)->getPluginVar()->getValue("RETURN");
}

} // namespace Fixtures
