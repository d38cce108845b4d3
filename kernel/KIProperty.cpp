#include "KIProperty.h"

#include <algorithm>
#include <cctype>

std::string KIProperty::getProperty(const std::string& key) const
{
    const auto it = m_properties.find(key);
    return it == m_properties.end() ? std::string() : it->second;
}

bool KIProperty::getBoolProperty(const std::string& key) const
{
    const auto it = m_properties.find(key);
    if (it == m_properties.end())
        return false;
    static const std::string trueText = "TRUE";
    const std::string& value = it->second;
    return value.size() == trueText.size()
        && std::equal(value.begin(), value.end(), trueText.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}
