#pragma once

#include "XPtr.h"

#include <string>
#include <utility>
#include <vector>

// A plugin's named return conditions ("TRUE" : "$RETURN==0", ...) and the
// node's fail condition (empty: failures are ignored).
class ReturnValue : public KRefCount
{
public:
    ReturnValue() = default;
    ReturnValue(const ReturnValue& other);

    int count() const;
    std::string getName(int index) const;                  // "" out of range
    std::string getCondition(int index) const;             // "" out of range
    std::string getName(const std::string& condition) const; // "" when none has it
    int getConditionIndex(const std::string& condition) const; // -1 when none has it

    void addCondition(const std::string& name, const std::string& condition);
    // A condition written as one entry "name:condition" (as plugin forms list
    // them). Only the first colon separates, so a condition may hold colons;
    // an entry without a colon adds nothing and answers false.
    bool addEntry(const std::string& entry);
    // The entry "name:condition" of a condition; "" out of range.
    std::string getEntry(int index) const;
    void clearConditions();

    const std::string& getFailCondition() const { return m_failCondition; }
    void setFailCondition(const std::string& condition) { m_failCondition = condition; }

    bool operator==(const ReturnValue& other) const;

private:
    std::vector<std::pair<std::string, std::string>> m_conditions;
    std::string m_failCondition;
};
