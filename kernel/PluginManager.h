#pragma once

#include "KPlugin.h"
#include "XPtr.h"

#include <mutex>
#include <string>
#include <vector>

// The registry of every plugin the toolbox loaded. Process-wide and locked.
class PluginManager
{
public:
    static PluginManager* instance();

    // Registers a plugin for the configuration; null when it has no name. A
    // plugin with the same index (or the same form file) is replaced.
    XPtr<KPlugin> loadPlugin(const XPtr<PluginConfig>& config);
    // The plugin whose form file is path; null when none.
    XPtr<KPlugin> getPluginByFile(const std::string& path) const;
    // The plugin with that index text (pluginIndex or v2pluginIndex); null when none.
    XPtr<KPlugin> getPlugin(const std::string& index) const;
    // The plugin of a configuration (by its index, then by group and name).
    XPtr<KPlugin> getPlugin(const XPtr<PluginConfig>& config) const;
    // Drops plugins whose form file no longer exists.
    void checkPluginExistence();
    void removePlugin(const XPtr<KPlugin>& plugin);
    void clear();

    std::vector<XPtr<KPlugin>> plugins() const;
    size_t size() const;

private:
    PluginManager() = default;

    mutable std::mutex m_mutex;
    std::vector<XPtr<KPlugin>> m_plugins;
};
