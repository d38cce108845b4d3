#include "KCounter.h"

#include <QGlobalStatic>

#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr unsigned HighestID = std::numeric_limits<unsigned>::max();

// The identifiers in use: held by nodes, or handed out and not yet taken by one.
class IdentifierTable
{
public:
    unsigned generate()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The common case: above everything handed out, in one step unless a
        // node was made with an identifier of its own choosing.
        while (m_last < HighestID) {
            const unsigned id = ++m_last;
            if (!isTaken(id))
                return handOut(id);
        }
        // Run out: every identifier below m_lowestFree is in use, so the search
        // passes each identifier in use at most once between two releases.
        while (m_lowestFree != 0 && isTaken(m_lowestFree))
            ++m_lowestFree; // wraps to 0 past the highest identifier: none left
        if (m_lowestFree == 0)
            return 0;
        const unsigned id = m_lowestFree++;
        return handOut(id);
    }

    void reserve(unsigned id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id > m_last)
            m_last = id;
    }

    void hold(unsigned id)
    {
        if (id == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handedOut.erase(id);
        ++m_holders[id];
    }

    void release(unsigned id)
    {
        if (id == 0)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_holders.find(id);
        if (it == m_holders.end() || --it->second != 0)
            return;
        m_holders.erase(it);
        if (m_lowestFree == 0 || id < m_lowestFree)
            m_lowestFree = id;
    }

private:
    bool isTaken(unsigned id) const { return m_holders.count(id) || m_handedOut.count(id); }

    unsigned handOut(unsigned id)
    {
        m_handedOut.insert(id);
        return id;
    }

    std::mutex m_mutex;
    unsigned m_last = 0; // the highest identifier handed out or reserved
    unsigned m_lowestFree = 1;
    std::unordered_map<unsigned, unsigned> m_holders; // identifier -> number of nodes holding it
    std::unordered_set<unsigned> m_handedOut;
};

// Nodes may outlive ordinary statics; after this one is gone they hold nothing.
Q_GLOBAL_STATIC(IdentifierTable, identifiers)

} // namespace

unsigned KCounter::generateID()
{
    IdentifierTable* table = identifiers();
    return table ? table->generate() : 0;
}

void KCounter::reserveID(unsigned id)
{
    if (IdentifierTable* table = identifiers())
        table->reserve(id);
}

void KCounter::holdID(unsigned id)
{
    if (IdentifierTable* table = identifiers())
        table->hold(id);
}

void KCounter::releaseID(unsigned id)
{
    if (IdentifierTable* table = identifiers())
        table->release(id);
}
