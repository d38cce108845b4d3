#pragma once

// Flows made in code for the benchmarks: a chain of nodes that all run one
// configuration.

#include "KBaseNode.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "KVariableManager.h"
#include "PluginConfig.h"

#include <string>

namespace BenchFlows {

inline XPtr<PluginConfig> configOf(const char* type, const char* name, const char* executor)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setType(type);
    config->setName(name);
    config->setExecutor(executor);
    return config;
}

// `count` nodes named "Node 0", "Node 1", ... linked one after the other in
// the main flow of a project named "Bench"; each has its own copy of `config`.
inline XPtr<KMultiFlowDoc> chainOf(int count, const XPtr<PluginConfig>& config)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Bench");
    XPtr<KFlowDoc> flow = doc->getDoc(KMultiFlowDoc::MainFlow);
    XPtr<KPlugin> plugin(new KPlugin(config));
    XPtr<KBaseNode> previous;
    for (int i = 0; i < count; ++i) {
        XPtr<PluginConfig> own = config->clone();
        own->setDisplayName("Node " + std::to_string(i));
        XPtr<KBaseNode> node(new KBaseNode(plugin, own, KCounter::generateID()));
        flow->addNode(node);
        if (previous)
            flow->linkNode(previous, node, "");
        previous = node;
    }
    return doc;
}

} // namespace BenchFlows
