/*
 * Keeps a set of named variables behind one mutex and gives each state of the set a stamp drawn
 * from one counter shared by all sets. Ordinary changes go through touch() or touchAll(), which
 * take a fresh stamp and drop the append stamps that the change makes stale. assignValue() and
 * appendValue() instead record the new stamp under the variable's name, so a caller holding its
 * last stamp may keep appending without copying the value. Copies take a snapshot of the source
 * under its lock and a stamp of their own, with no append stamps.
 */
#include "KVariable.h"

#include <atomic>
#include <cctype>
#include <utility>

const char* VARTypeHelper::getName(VariableType type)
{
    return type == VAR_TYPE_ENV ? "Environment" : "User";
}

VariableType VARTypeHelper::fromName(const std::string& name)
{
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Case is ignored, so "ENVIRONMENT" and "1" both give the environment type; anything else, "2"
    // and "" included, gives the user type.
    return (lower == "environment" || lower == "1") ? VAR_TYPE_ENV : VAR_TYPE_USER;
}

namespace {

// Stamps are drawn from one counter for all sets, so that a set made where
// another one was freed cannot show that one's stamp.
std::uint64_t nextStamp()
{
    static std::atomic<std::uint64_t> counter{0};
    // Pre-increment, so the first stamp is 1 and 0 is never handed out, which lets appendValue()
    // treat 0 as no stamp.
    return ++counter;
}

} // namespace

KVariable::KVariable()
    : m_stamp(nextStamp())
{
}

KVariable::KVariable(const KVariable& other)
    : KRefCount(other)
    , m_items(other.snapshot())
    , m_stamp(nextStamp())
{
}

KVariable& KVariable::operator=(const KVariable& other)
{
    if (this != &other) {
        // The source is copied under its own lock before this one is taken, so the two mutexes are
        // never held together.
        Map items = other.snapshot();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.swap(items);
        touchAll();
    }
    return *this;
}

void KVariable::touch(const std::string& name)
{
    m_stamp = nextStamp();
    // Erasing only this name's append stamp means a change to one variable leaves appends to the
    // others valid.
    if (!m_appendStamps.empty())
        m_appendStamps.erase(name);
}

void KVariable::touchAll()
{
    m_stamp = nextStamp();
    m_appendStamps.clear();
}

std::uint64_t KVariable::stamp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stamp;
}

void KVariable::setValue(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[name].value = value;
    touch(name);
}

void KVariable::setValue(const std::string& name, const std::string& value, VariableType type, bool required,
                         const std::string& description)
{
    // Copies the value once and hands it to the overload that takes it over, which does the
    // locking.
    setValue(name, std::string(value), type, required, description);
}

void KVariable::setValue(const std::string& name, std::string&& value, VariableType type, bool required,
                         const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[name] = VariableItem{std::move(value), type, required, description};
    touch(name);
}

std::uint64_t KVariable::assignValue(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items[name].value = value;
    m_stamp = nextStamp();
    // Unlike touch(), this records the new stamp for the name, so the caller's next appendValue()
    // is accepted.
    m_appendStamps[name] = m_stamp;
    return m_stamp;
}

std::uint64_t KVariable::appendValue(const std::string& name, const std::string& tail, std::uint64_t stamp)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto handedOut = m_appendStamps.find(name);
    const auto item = m_items.find(name);
    // Only this name's stamp is compared. For example, assignValue("log", "a") returns 5, and
    // setValue("x", ...) then touches only "x". appendValue("log", "b", 5) still appends and
    // returns, say, 7. A second call with 5 returns 0.
    if (stamp == 0 || handedOut == m_appendStamps.end() || handedOut->second != stamp || item == m_items.end())
        return 0;
    item->second.value += tail;
    m_stamp = nextStamp();
    handedOut->second = m_stamp;
    return m_stamp;
}

bool KVariable::removeValue(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_items.erase(name) == 0)
        return false;
    // touch() runs only when something was erased, so removing a missing name keeps the stamp.
    touch(name);
    return true;
}

void KVariable::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
    touchAll();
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

void KVariable::forEach(const std::function<void(const std::string& name, const VariableItem& item)>& visit) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // visit runs under the lock, and std::mutex is not recursive, so a call from visit back into
    // this set would deadlock.
    for (const auto& entry : m_items)
        visit(entry.first, entry.second);
}

KVariable::Map KVariable::snapshot(VariableType type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Map items;
    for (const auto& entry : m_items) {
        if (entry.second.type == type)
            items.insert(items.end(), entry);
    }
    return items;
}
