/*
 * Keeps one process-wide, mutex-guarded registry of built-in functions by name, plus two hook
 * lists that are run on reset and on stop. A separate list keeps registration order so that
 * names() can answer it, while lookups go through the sorted map.
 */
#include "BuildInFuncFactory.h"

#include "KLog.h"

BuildInFuncFactory* BuildInFuncFactory::instance()
{
    // A function-local static is built on the first call, so registrations from other static
    // initialisers find it ready.
    static BuildInFuncFactory factory;
    return &factory;
}

bool BuildInFuncFactory::registerClass(const std::string& name, BuiltinEntry function)
{
    // An empty name or a null function is refused without a log line, unlike a duplicate name.
    if (name.empty() || !function)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // emplace leaves an existing entry untouched, so a duplicate keeps the first function and is
    // not added to m_order a second time.
    if (!m_functions.emplace(name, function).second) {
        KLog(KLogProblem, "built-in function %s is registered twice; the first one is kept", name.c_str());
        return false;
    }
    m_order.push_back(name);
    return true;
}

void BuildInFuncFactory::registerResetHook(std::function<void()> hook)
{
    if (!hook)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resetHooks.push_back(std::move(hook));
}

void BuildInFuncFactory::registerStopHook(std::function<void()> hook)
{
    if (!hook)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopHooks.push_back(std::move(hook));
}

BuiltinEntry BuildInFuncFactory::getFunction(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_functions.find(name);
    return it == m_functions.end() ? nullptr : it->second;
}

std::vector<std::string> BuildInFuncFactory::names() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_order;
}

namespace {
// Hooks are called outside the lock: a hook may reach the registry itself.
void callAll(const std::vector<std::function<void()>>& hooks)
{
    for (const auto& hook : hooks)
        hook();
}
}

void BuildInFuncFactory::cleanupBuildins()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The hooks are copied under the lock and called after it is released; a hook registered
    // meanwhile only runs on the next call.
    const auto hooks = m_resetHooks;
    lock.unlock();
    callAll(hooks);
}

void BuildInFuncFactory::stopBuildins()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto hooks = m_stopHooks;
    lock.unlock();
    callAll(hooks);
}
