#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class KMultiFlowDoc;

// The entry point of a built-in node function: option tokens (no program
// name), the running document (borrowed, may be null) and the log to append
// whole "\r\n"-ended lines to. Answers the node's return value.
using BuiltinEntry = long (*)(int argc, char** argv, KMultiFlowDoc* doc, std::string& log);

// The registry of built-in functions by display name. Built-ins register
// from static initialisers while their library loads, so the registry is
// made on first use and is safe to reach before main().
class BuildInFuncFactory
{
public:
    static BuildInFuncFactory* instance();

    // False (and the first registration kept) when the name is taken or empty.
    bool registerClass(const std::string& name, BuiltinEntry function);
    // A function that resets a built-in's state between runs.
    void registerResetHook(std::function<void()> hook);
    // A function that tells a built-in the run was stopped (one that waits
    // gives up). Called from any thread.
    void registerStopHook(std::function<void()> hook);

    // The function registered under the exact name; null when none.
    BuiltinEntry getFunction(const std::string& name) const;
    bool contains(const std::string& name) const { return getFunction(name) != nullptr; }
    // Names in registration order.
    std::vector<std::string> names() const;

    // Resets every built-in's state through the reset hooks; the registry
    // itself stays as it is.
    void cleanupBuildins();
    // Tells every built-in that the run was stopped, through the stop hooks.
    void stopBuildins();

    // Whether nobody can be asked while the built-in called now runs: a
    // runner that runs unattended says so for the time of its call, and a
    // built-in that would open a window fails instead of waiting for ever.
    void setUnattended(bool unattended) { m_unattended = unattended; }
    bool isUnattended() const { return m_unattended; }

private:
    BuildInFuncFactory() = default;

    mutable std::mutex m_mutex;
    std::map<std::string, BuiltinEntry> m_functions;
    std::vector<std::string> m_order;
    std::vector<std::function<void()>> m_resetHooks;
    std::vector<std::function<void()>> m_stopHooks;
    std::atomic<bool> m_unattended{false};
};
