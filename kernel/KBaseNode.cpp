/*
 * Builds flow nodes that pair a plugin with a configuration, either cloned from the plugin's own
 * or given by the caller, and checks whether the node's configuration still matches its plugin's
 * by version and plugin index.
 */
#include "KBaseNode.h"

namespace {

// Null when there is no plugin or the plugin has no configuration.
XPtr<PluginConfig> ownCopyOf(const XPtr<KPlugin>& plugin)
{
    if (!plugin)
        return {};
    const XPtr<PluginConfig> config = plugin->getPluginConfig();
    return config ? config->clone() : XPtr<PluginConfig>();
}

} // namespace

KBaseNode::KBaseNode(const XPtr<KPlugin>& plugin, unsigned id)
    : KMatrixNode(id), m_plugin(plugin), m_config(ownCopyOf(plugin))
{
}

// The configuration is kept as given, not cloned.
KBaseNode::KBaseNode(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config, unsigned id)
    : KMatrixNode(id), m_plugin(plugin), m_config(config)
{
}

// Leaves the version-matched flag as it was; call checkMatchedVersion() afterwards to refresh it.
void KBaseNode::setExecutor(const XPtr<KPlugin>& plugin, const XPtr<PluginConfig>& config)
{
    m_plugin = plugin;
    m_config = config;
}

bool KBaseNode::checkMatchedVersion()
{
    // Nothing to disagree with when either side is missing.
    const XPtr<PluginConfig> pluginConfig = m_plugin ? m_plugin->getPluginConfig() : XPtr<PluginConfig>();
    if (!m_config || !pluginConfig) {
        m_versionMatched = true;
        return m_versionMatched;
    }
    // Both must agree: the same version with a different plugin index still gives false.
    m_versionMatched = m_config->getVersion() == pluginConfig->getVersion()
        && m_config->getPluginIndex() == pluginConfig->getPluginIndex();
    return m_versionMatched;
}

std::string KBaseNode::getName() const
{
    return m_config ? m_config->getName() : std::string();
}

std::string KBaseNode::getDisplayName() const
{
    return m_config ? m_config->getDisplayName() : std::string();
}
