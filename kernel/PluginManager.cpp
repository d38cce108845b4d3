/*
 * Keeps the process-wide list of loaded plugins behind one mutex. A plugin is identified by its
 * two index texts or by its form file, which is the plugin's own file name or else its
 * configuration file, compared in one path spelling. loadPlugin appends the new plugin after
 * removing every entry that shares either index or the form file, so one load can replace several.
 * Lookups go by path, by index (v2 index first) or by configuration, and checkPluginExistence
 * prunes entries whose form file is gone. Each method that reads or changes the list takes the
 * lock, and plugins returns a copy so callers can iterate without it.
 */
#include "PluginManager.h"

#include "KLog.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Paths compare in one spelling: "/" separators, no "." or ".." steps.
QString samePathForm(const std::string& path)
{
    // An empty path gives an empty string, which callers treat as no file rather than as a path to
    // compare.
    if (path.empty())
        return QString();
    // E.g. "/a/./b/../c.ui" becomes "/a/c.ui".
    return QDir::cleanPath(QDir::fromNativeSeparators(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))));
}

// The form file of a plugin: the one it was given, else its configuration's.
std::string formFileOf(const KPlugin& plugin)
{
    if (!plugin.getFileName().empty())
        return plugin.getFileName();
    const XPtr<PluginConfig> config = plugin.getPluginConfig();
    // A plugin with neither a file name nor a configuration has no form file.
    return config ? config->getPluginConfigFile() : std::string();
}

} // namespace

PluginManager* PluginManager::instance()
{
    // Never destroyed: plugins may be reached from other objects' destructors at exit.
    static PluginManager* const manager = new PluginManager;
    return manager;
}

XPtr<KPlugin> PluginManager::loadPlugin(const XPtr<PluginConfig>& config)
{
    // A null or nameless configuration returns null and leaves the list as it is.
    if (!config || config->getName().empty())
        return XPtr<KPlugin>();

    // The plugin and its keys are built before the lock is taken.
    XPtr<KPlugin> plugin(new KPlugin(config));
    const std::string index = plugin->pluginIndex();
    const std::string v2Index = plugin->v2pluginIndex();
    const QString file = samePathForm(formFileOf(*plugin));

    std::lock_guard<std::mutex> lock(m_mutex);
    const auto replaced = [&](const XPtr<KPlugin>& known) {
        // An empty form file never matches by path, so plugins without one are replaced only by
        // index.
        return known->pluginIndex() == index || known->v2pluginIndex() == v2Index
            || (!file.isEmpty() && samePathForm(formFileOf(*known)) == file);
    };
    m_plugins.erase(std::remove_if(m_plugins.begin(), m_plugins.end(), replaced), m_plugins.end());
    // Appended last, so the list keeps load order, with a replacing plugin at the end.
    m_plugins.push_back(plugin);
    return plugin;
}

XPtr<KPlugin> PluginManager::getPluginByFile(const std::string& path) const
{
    const QString file = samePathForm(path);
    if (file.isEmpty())
        return XPtr<KPlugin>();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const XPtr<KPlugin>& plugin : m_plugins) {
        if (samePathForm(formFileOf(*plugin)) == file)
            return plugin;
    }
    return XPtr<KPlugin>();
}

XPtr<KPlugin> PluginManager::getPlugin(const std::string& index) const
{
    if (index.empty())
        return XPtr<KPlugin>();
    std::lock_guard<std::mutex> lock(m_mutex);
    // A UUID names one plugin exactly; look for it before the "group::name" form.
    for (const XPtr<KPlugin>& plugin : m_plugins) {
        if (plugin->v2pluginIndex() == index)
            return plugin;
    }
    for (const XPtr<KPlugin>& plugin : m_plugins) {
        if (plugin->pluginIndex() == index)
            return plugin;
    }
    return XPtr<KPlugin>();
}

XPtr<KPlugin> PluginManager::getPlugin(const XPtr<PluginConfig>& config) const
{
    if (!config)
        return XPtr<KPlugin>();
    // This lookup takes and releases the lock itself before the lock below is taken, since
    // std::mutex cannot be locked twice by one thread.
    if (XPtr<KPlugin> plugin = getPlugin(config->getPluginIndex()))
        return plugin;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const XPtr<KPlugin>& plugin : m_plugins) {
        const XPtr<PluginConfig> known = plugin->getPluginConfig();
        if (known && known->getGroup() == config->getGroup() && known->getName() == config->getName())
            return plugin;
    }
    return XPtr<KPlugin>();
}

void PluginManager::checkPluginExistence()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto vanished = [](const XPtr<KPlugin>& plugin) {
        const std::string file = formFileOf(*plugin);
        // Plugins without a form file are kept, as there is nothing to check.
        if (file.empty() || QFileInfo::exists(QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()))))
            return false;
        KLog(KLogProgress, "plugin %s dropped: its form file %s is gone", plugin->name().c_str(), file.c_str());
        return true;
    };
    m_plugins.erase(std::remove_if(m_plugins.begin(), m_plugins.end(), vanished), m_plugins.end());
}

void PluginManager::removePlugin(const XPtr<KPlugin>& plugin)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every entry equal to plugin is removed; a plugin not in the list changes nothing.
    m_plugins.erase(std::remove(m_plugins.begin(), m_plugins.end(), plugin), m_plugins.end());
}

void PluginManager::clear()
{
    std::vector<XPtr<KPlugin>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The plugins are moved out under the lock and released when dropped goes out of scope,
        // after the lock is freed, so their destructors run without holding it.
        dropped.swap(m_plugins);
    }
}

std::vector<XPtr<KPlugin>> PluginManager::plugins() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is taken under the lock and stays valid while other threads change the list.
    return m_plugins;
}

size_t PluginManager::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_plugins.size();
}
