#pragma once

#include "PluginConfig.h"
#include "XPtr.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class KMultiFlowDoc;
class QLibrary;

// The entry point of a shared-library plug-in node. The runner calls it on a
// thread of its own and asks that thread for an interruption when the run is
// stopped: a plug-in that works long looks at
// QThread::currentThread()->isInterruptionRequested() between two pieces of
// its work and ends at once, leaving what it changes as it was. One that goes
// on is left to end alone; its result is dropped.
using PluginEntry = int (*)(int argc, char** argv, std::string& log);

// A plugin known to the toolbox (or a stand-in made from a node's stored
// configuration when its plugin is not installed), with its entry points.
class KPlugin : public KRefCount
{
public:
    explicit KPlugin(const XPtr<PluginConfig>& config);
    ~KPlugin() override;
    KPlugin(const KPlugin&) = delete;
    KPlugin& operator=(const KPlugin&) = delete;

    XPtr<PluginConfig> getPluginConfig() const { return m_config; }

    std::string name() const;           // the configuration's name
    std::string pluginIndex() const;    // "group::name" (the toolbox's key)
    std::string v2pluginIndex() const;  // the UUID, or pluginIndex() without one
    std::string commandPathKey() const;

    // The form file the plugin was loaded from (native separators).
    const std::string& getFileName() const { return m_fileName; }
    void setFileName(const std::string& path) { m_fileName = path; }
    // Modification time of the form file when it was loaded (seconds since 1970).
    std::int64_t getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(std::int64_t seconds) { m_timeStamp = seconds; }

    // An entry point by name, or null. "Execute" answers, for a built-in, the
    // function registered under its executor's (else its name's) name; for a
    // shared-library plug-in, the exported function of the library named by
    // its executor ("X.dll" is looked for as "libX.so"), searched beside the
    // form file and in the application directory. Thread-safe.
    void* queryInterface(const std::string& name) const;

private:
    void* resolveLibrarySymbol(const std::string& name) const;
    bool loadLibrary(const std::string& executor) const;

    XPtr<PluginConfig> m_config;
    std::string m_fileName;
    std::int64_t m_timeStamp = 0;
    mutable std::mutex m_libraryMutex;
    mutable std::unique_ptr<QLibrary> m_library;
    mutable std::string m_libraryExecutor; // the executor m_library was found for
};
