#include "KIProperty.h"

#include <algorithm>
#include <cctype>

KIProperty& KIProperty::operator=(const KIProperty& other)
{
    if (this != &other)
        setProperties(other.properties());
    return *this;
}

void KIProperty::setProperty(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties[key] = value;
}

std::string KIProperty::getProperty(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_properties.find(key);
    return it == m_properties.end() ? std::string() : it->second;
}

bool KIProperty::hasProperty(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_properties.count(key) != 0;
}

void KIProperty::removeProperty(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties.erase(key);
}

bool KIProperty::getBoolProperty(const std::string& key) const
{
    static const std::string trueText = "TRUE";
    const std::string value = getProperty(key);
    return value.size() == trueText.size()
        && std::equal(value.begin(), value.end(), trueText.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

KIProperty::PropertyMap KIProperty::properties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_properties;
}

void KIProperty::setProperties(PropertyMap properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties.swap(properties);
}
