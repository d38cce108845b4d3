#include "KCounter.h"

#include <atomic>

namespace {
std::atomic<unsigned>& lastID()
{
    static std::atomic<unsigned> last{0};
    return last;
}
}

unsigned KCounter::generateID()
{
    return lastID().fetch_add(1, std::memory_order_relaxed) + 1;
}

void KCounter::reserveID(unsigned id)
{
    unsigned current = lastID().load(std::memory_order_relaxed);
    while (current < id && !lastID().compare_exchange_weak(current, id, std::memory_order_relaxed)) {
    }
}
