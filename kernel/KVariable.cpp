#include "KVariable.h"

#include <cctype>

const char* VARTypeHelper::getName(VariableType type)
{
    return type == VAR_TYPE_ENV ? "Environment" : "User";
}

VariableType VARTypeHelper::fromName(const std::string& name)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (lower == "environment" || lower == "1") ? VAR_TYPE_ENV : VAR_TYPE_USER;
}

KVariable::KVariable(const KVariable& other)
    : KRefCount(other)
    , m_items(other.snapshot())
{
}

KVariable& KVariable::operator=(const KVariable& other)
{
    if (this != &other) {
        Map items = other.snapshot();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.swap(items);
    }
    return *this;
}

void KVariable::setValue(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[name].value = value;
}

void KVariable::setValue(const std::string& name, const std::string& value, VariableType type, bool required,
                         const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[name] = VariableItem{value, type, required, description};
}

bool KVariable::removeValue(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.erase(name) != 0;
}

void KVariable::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

bool KVariable::contains(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.count(name) != 0;
}

std::string KVariable::getValue(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_items.find(name);
    return it == m_items.end() ? std::string() : it->second.value;
}

bool KVariable::getItem(const std::string& name, VariableItem& item) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_items.find(name);
    if (it == m_items.end())
        return false;
    item = it->second;
    return true;
}

size_t KVariable::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items.size();
}

KVariable::Map KVariable::snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}
