/*
 * Keeps a plugin's return conditions as ordered (name, condition) pairs plus one fail condition.
 * Indexed getters answer "" out of range. getName(condition) goes through getConditionIndex, so
 * the -1 of an unmatched condition also ends as "".
 */
#include "ReturnValue.h"

// KRefCount(other) starts the copy's count at 0, so no handle owns it yet; only the pairs and the
// fail condition are copied.
ReturnValue::ReturnValue(const ReturnValue& other)
    : KRefCount(other), m_conditions(other.m_conditions), m_failCondition(other.m_failCondition)
{
}

int ReturnValue::count() const
{
    return static_cast<int>(m_conditions.size());
}

std::string ReturnValue::getName(int index) const
{
    return index >= 0 && index < count() ? m_conditions[static_cast<size_t>(index)].first : std::string();
}

std::string ReturnValue::getCondition(int index) const
{
    return index >= 0 && index < count() ? m_conditions[static_cast<size_t>(index)].second : std::string();
}

std::string ReturnValue::getName(const std::string& condition) const
{
    return getName(getConditionIndex(condition));
}

int ReturnValue::getConditionIndex(const std::string& condition) const
{
    // With duplicate conditions, the first pair's index wins.
    for (size_t i = 0; i < m_conditions.size(); ++i) {
        if (m_conditions[i].second == condition)
            return static_cast<int>(i);
    }
    return -1;
}

void ReturnValue::addCondition(const std::string& name, const std::string& condition)
{
    m_conditions.emplace_back(name, condition);
}

// Only the first colon separates: a condition may hold colons of its own.
bool ReturnValue::addEntry(const std::string& entry)
{
    const size_t colon = entry.find(':');
    if (colon == std::string::npos)
        return false;
    // Example: "TRUE:$RETURN==0" adds the name TRUE with the condition $RETURN==0.
    addCondition(entry.substr(0, colon), entry.substr(colon + 1));
    return true;
}

std::string ReturnValue::getEntry(int index) const
{
    if (index < 0 || index >= count())
        return std::string();
    const auto& condition = m_conditions[static_cast<size_t>(index)];
    return condition.first + ':' + condition.second;
}

void ReturnValue::clearConditions()
{
    m_conditions.clear();
}

bool ReturnValue::operator==(const ReturnValue& other) const
{
    // Order counts: the same pairs in another order compare unequal.
    return m_conditions == other.m_conditions && m_failCondition == other.m_failCondition;
}
