#pragma once

#include <map>
#include <mutex>
#include <string>

// Text properties by name, a base of flows, nodes, links and notes. They are
// stored in build files and come back unchanged. Every operation locks: the
// runner's worker reads a node's "breakpoint" while the editor may set it.
class KIProperty
{
public:
    using PropertyMap = std::map<std::string, std::string>;

    KIProperty() = default;
    KIProperty(const KIProperty& other) : m_properties(other.properties()) {}
    KIProperty& operator=(const KIProperty& other);
    virtual ~KIProperty() = default;

    void setProperty(const std::string& key, const std::string& value);
    void setProperty(const std::string& key, int value) { setProperty(key, std::to_string(value)); }
    // "" when missing.
    std::string getProperty(const std::string& key) const;
    bool hasProperty(const std::string& key) const;
    void removeProperty(const std::string& key);
    // "TRUE" in any letter case.
    bool getBoolProperty(const std::string& key) const;
    // The leading whole number as atoi reads it (spaces, a sign, digits);
    // def when missing, without digits or beyond int.
    int getIntProperty(const std::string& key, int def) const;

    // A copy of every property, in key order.
    PropertyMap properties() const;
    void setProperties(PropertyMap properties);

private:
    mutable std::mutex m_mutex;
    PropertyMap m_properties;
};
