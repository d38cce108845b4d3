/*
 * Guards a string-to-string map with a mutex held for each single operation. The typed getters
 * fetch the text through getProperty and parse it outside the lock. setProperties swaps a whole
 * map in.
 */
#include "KIProperty.h"

#include <algorithm>
#include <cctype>
#include <climits>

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
    // Compares the length, then each character upper-cased against "TRUE". So "true" and "True"
    // match, but " true" and "TRUE1" do not.
    return value.size() == trueText.size()
        && std::equal(value.begin(), value.end(), trueText.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

int KIProperty::getIntProperty(const std::string& key, int def) const
{
    const std::string value = getProperty(key);
    auto it = value.begin();
    while (it != value.end() && std::isspace(static_cast<unsigned char>(*it)))
        ++it;
    bool negative = false;
    if (it != value.end() && (*it == '+' || *it == '-')) {
        negative = *it == '-';
        ++it;
    }
    // When no digit follows the optional spaces and sign, as with "", "-" or "x1", the default
    // comes back.
    if (it == value.end() || !std::isdigit(static_cast<unsigned char>(*it)))
        return def;
    // Accumulated in 64 bits and checked per digit, so no text overflows.
    long long number = 0;
    // Parsing stops at the first non-digit, so "12px" gives 12.
    for (; it != value.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it) {
        number = number * 10 + (*it - '0');
        // The limit is INT_MAX+1, so "-2147483648" passes here and becomes INT_MIN. "2147483648"
        // passes here too but fails the range check below, and "99999999999" stops at its tenth
        // digit.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return def;
    }
    if (negative)
        number = -number;
    if (number < INT_MIN || number > INT_MAX)
        return def;
    return static_cast<int>(number);
}

KIProperty::PropertyMap KIProperty::properties() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_properties;
}

// Takes the map by value so a caller can move one in. The swap leaves the old map in the
// parameter, which is freed after the lock is released.
void KIProperty::setProperties(PropertyMap properties)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_properties.swap(properties);
}
