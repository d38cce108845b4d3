#pragma once

#include <map>
#include <string>

// Text properties by name, a base of flows, nodes, links and notes. They are
// stored in build files and come back unchanged.
class KIProperty
{
public:
    virtual ~KIProperty() = default;

    void setProperty(const std::string& key, const std::string& value) { m_properties[key] = value; }
    void setProperty(const std::string& key, int value) { m_properties[key] = std::to_string(value); }
    // "" when missing.
    std::string getProperty(const std::string& key) const;
    bool hasProperty(const std::string& key) const { return m_properties.count(key) != 0; }
    void removeProperty(const std::string& key) { m_properties.erase(key); }
    // "TRUE" in any letter case.
    bool getBoolProperty(const std::string& key) const;

    const std::map<std::string, std::string>& properties() const { return m_properties; }
    void setProperties(const std::map<std::string, std::string>& properties) { m_properties = properties; }

private:
    std::map<std::string, std::string> m_properties;
};
