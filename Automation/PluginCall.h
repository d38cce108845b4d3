#pragma once

#include "ArgumentVector.h"
#include "KPlugin.h"

#include <QMutex>
#include <QStringList>
#include <QThread>

#include <string>

// One call of a shared-library plug-in's Execute, on a thread of its own, so
// that a stop of the run never has to wait for the plug-in.
//
// A stop asks the call's thread for an interruption, which the plug-in sees
// through QThread::currentThread()->isInterruptionRequested() between two
// pieces of its work. A call that does not end soon after is abandoned: it
// goes on alone, its result is dropped, and it deletes itself once it ends.
// Nothing of the run is reachable from it, so it can change nothing there.
class PluginCall : public QThread
{
public:
    PluginCall(PluginEntry entry, const QStringList& arguments);

    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;

    // Once the thread has ended.
    int result() const { return m_result; }
    const std::string& output() const { return m_output; }

    // Lets go of the call, which may still run: it deletes itself when it
    // ends, so the caller must not touch it afterwards. On the thread that
    // made it.
    void abandon();

    // How many abandoned calls have not returned yet: a program that ends
    // while one computes must not destroy what the plug-in may still use.
    static int abandonedCallsRunning();

protected:
    void run() override;

private:
    const PluginEntry m_entry;
    ArgumentVector m_arguments;
    int m_result = -1;
    std::string m_output;

    QMutex m_endMutex;
    bool m_returned = false;  // under m_endMutex
    bool m_abandoned = false; // under m_endMutex
};
