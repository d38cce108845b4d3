/*
 * One process-wide factory keeps an ordered list of key and creator pairs. Registration refuses
 * duplicate keys, removal and lookup find a key by a linear walk, and creation calls the stored
 * creator.
 */
#include "ConfigUIFactory.h"

#include <algorithm>

ConfigUIFactory* ConfigUIFactory::instance()
{
    // Never freed: kinds may be made until the very end.
    static ConfigUIFactory* const factory = new ConfigUIFactory;
    return factory;
}

ConfigUIFactory::ConfigUIFactory() = default;

ConfigUIFactory::~ConfigUIFactory() = default;

ConfigUIFactory::CreatorList::const_iterator ConfigUIFactory::find(const std::string& key) const
{
    return std::find_if(m_creators.begin(), m_creators.end(), [&key](const auto& entry) { return entry.first == key; });
}

bool ConfigUIFactory::registerClass(const std::string& key, Creator creator)
{
    const auto it = find(key);
    if (it != m_creators.end())
        return false;
    // Appending keeps keys() in registration order.
    m_creators.emplace_back(key, creator);
    return true;
}

bool ConfigUIFactory::unRegister(const std::string& key)
{
    const auto it = find(key);
    if (it == m_creators.end())
        return false;
    // Erasing keeps the remaining entries in their order.
    m_creators.erase(it);
    return true;
}

UICommon* ConfigUIFactory::createObject(const std::string& key, const XPtr<IConfigItem>& item, QWidget* widget,
                                        UILayout* layout) const
{
    const auto it = find(key);
    // An unknown key, or a null creator stored under it, gives null without calling anything.
    if (it == m_creators.end() || !it->second)
        return nullptr;
    return it->second(item, widget, layout);
}

std::vector<std::string> ConfigUIFactory::keys() const
{
    std::vector<std::string> keys;
    for (const auto& entry : m_creators)
        keys.push_back(entry.first);
    return keys;
}
