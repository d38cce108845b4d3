#pragma once

#include "KIProperty.h"
#include "KMatrix.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "XPtr.h"

#include <string>

// A node of a flow: the plugin it runs (its executor) and its own copy of the
// plugin's configuration. Properties: "startNode", "breakpoint" ("TRUE" or
// "FALSE"), "x", "y".
class KBaseNode : public KIProperty, public KMatrixNode
{
public:
    // The node takes its own copy of the plugin's configuration.
    KBaseNode(const XPtr<KPlugin>& plugin, unsigned id);
    // A node with a given configuration (used when loading).
    KBaseNode(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config, unsigned id);

    XPtr<KPlugin> getExecutor() const { return m_plugin; }
    // The node's own configuration; may be null.
    XPtr<PluginConfig> getExecutorConfig() const { return m_config; }
    void setExecutor(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config);

    // Compares the node's configuration with its plugin's (version and
    // identity), sets the version-matched flag and answers it.
    bool checkMatchedVersion();
    bool isVersionMatched() const { return m_versionMatched; }

    bool isStartNode() const { return getBoolProperty("startNode"); }
    void setStartNode(bool start) { setProperty("startNode", start ? "TRUE" : "FALSE"); }
    bool isBreakpoint() const { return getBoolProperty("breakpoint"); }
    void setBreakpoint(bool on) { setProperty("breakpoint", on ? "TRUE" : "FALSE"); }

    // The configuration's name and display name ("" without a configuration).
    std::string getName() const;
    std::string getDisplayName() const;

private:
    XPtr<KPlugin> m_plugin;
    XPtr<PluginConfig> m_config;
    bool m_versionMatched = true;
};

using KBaseNodeXPtr = XPtr<KBaseNode>;
