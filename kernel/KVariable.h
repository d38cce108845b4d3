#pragma once

#include "XPtr.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// 1: an environment variable (passed to programs the build starts);
// 2: a user variable.
enum VariableType { VAR_TYPE_ENV = 1, VAR_TYPE_USER = 2 };

struct VARTypeHelper
{
    // The display text of a type: "Environment" or "User".
    static const char* getName(VariableType type);
    // The reverse; unknown texts and numbers give the user type.
    static VariableType fromName(const std::string& name);
};

// One variable: its value first, then type, required flag and description.
struct VariableItem
{
    std::string value;
    VariableType type = VAR_TYPE_USER;
    bool required = false;
    std::string description;

    bool operator==(const VariableItem& other) const
    {
        return value == other.value && type == other.type && required == other.required
            && description == other.description;
    }
};

// One set of variables, by name in key order. Every operation locks the set,
// so the runner's worker and the GUI thread can share it; begin()/end() hand
// out the map itself and are for code that knows no run is going (use
// snapshot() otherwise).
class KVariable : public KRefCount
{
public:
    using Map = std::map<std::string, VariableItem>;
    using const_iterator = Map::const_iterator;

    KVariable();
    KVariable(const KVariable& other);
    KVariable& operator=(const KVariable& other);

    // Sets the value; a new variable is a user variable, not required.
    void setValue(const std::string& name, const std::string& value);
    // Inserts or replaces the whole variable.
    void setValue(const std::string& name, const std::string& value, VariableType type, bool required,
                  const std::string& description);
    // The same, taking the value over: a value can hold hundreds of
    // megabytes of a step's output, not worth a copy.
    void setValue(const std::string& name, std::string&& value, VariableType type, bool required,
                  const std::string& description);
    // Sets the value as setValue(name, value) does and returns a stamp for
    // appendValue().
    std::uint64_t assignValue(const std::string& name, const std::string& value);
    // Appends `tail` to the value, provided the variable has not changed
    // since the assignValue() or appendValue() call that returned `stamp`.
    // Returns the stamp for the next append, or 0, changing nothing, when it
    // has changed (or `stamp` is 0). A line added to a long text this way
    // costs the line, not a copy of the whole text.
    std::uint64_t appendValue(const std::string& name, const std::string& tail, std::uint64_t stamp);
    bool removeValue(const std::string& name);
    void clear();

    bool contains(const std::string& name) const;
    // The value, or "" when there is no such variable.
    std::string getValue(const std::string& name) const;
    // The whole item; false when there is no such variable.
    bool getItem(const std::string& name, VariableItem& item) const;
    size_t size() const;
    bool empty() const { return size() == 0; }

    Map snapshot() const;
    // Hands every variable to `visit`, in key order, under the set's lock
    // and without a copy: a value can hold hundreds of megabytes. `visit`
    // must not use the set.
    void forEach(const std::function<void(const std::string& name, const VariableItem& item)>& visit) const;
    // The variables of one type only.
    Map snapshot(VariableType type) const;
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Changes with every change of the set, and no two sets ever show the
    // same stamp: an unchanged stamp means the same set, unchanged. Lets a
    // reader keep what it made of the set until the set changes.
    std::uint64_t stamp() const;

private:
    // Under m_mutex: after a change of one variable, of all of them.
    void touch(const std::string& name);
    void touchAll();

    mutable std::mutex m_mutex;
    Map m_items;
    std::uint64_t m_stamp;
    // The stamps handed out for appendValue(), by variable; any other change
    // of a variable drops its stamp.
    std::map<std::string, std::uint64_t> m_appendStamps;
};

using KVariableXPtr = XPtr<KVariable>;
