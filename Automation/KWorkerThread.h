#pragma once

#include "JobEvents.h"
#include "KMultiFlowDoc.h"
#include "KVariable.h"
#include "XPtr.h"

#include <QMutex>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class KVariableManager;
class PluginCall;

// Walks a flow document node by node on a thread of its own. Every job that
// needs the GUI thread (a process, a built-in, logging a result) is posted to
// the owner as a job event (JobEvents.h); the worker then waits until the
// owner reports the job's end through commandFinished(). Shared-library
// nodes are the exception: the worker runs their Execute as a PluginCall, on
// a thread of the call's own.
//
// Every wait (job, debug step, retry pause, pause after a node) ends at once
// on requestStop(), and so the worker ends within moments of a stop: a
// plug-in is asked to end, and one that does not end soon after is left to
// end alone, its result dropped.
class KWorkerThread : public QThread
{
public:
    explicit KWorkerThread(QObject* owner);
    ~KWorkerThread() override;

    KWorkerThread(const KWorkerThread&) = delete;
    KWorkerThread& operator=(const KWorkerThread&) = delete;

    // A whole run of doc from start (null: the start node of "Main").
    void assignTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KBaseNode>& start);
    // A run of one configuration that is not placed in a flow.
    void assignSingleTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KPlugin>& plugin,
                          const XPtr<PluginConfig>& config, KVariableManager* vars);
    void clearTask();
    // Whether an assign operation left something to run.
    bool hasTask() const;

    // Starts the assigned run; false (and nothing changed) while the thread
    // runs or when no task is assigned.
    bool start(bool debug);
    void requestStop();
    void pause();
    void go();
    void step();
    bool isDebugRun() const { return m_debugMode.load(); }
    // Whether the worker waits at a breakpoint or a pending step, and how
    // many such waits it has begun so far.
    bool isDebugWaiting() const { return m_debugWaiting.load(); }
    quint64 debugWaitCount() const { return m_debugWaits.load(); }

    // The GUI thread's report that the posted job has been handled.
    void commandFinished(int code);

    // The number of the current (or last) run; job events carry it.
    quint64 runId() const { return m_runId.load(); }

    // The running node's configuration (else the single run's).
    XPtr<PluginConfig> currentConfig() const;
    XPtr<KBaseNode> topNode() const;
    XPtr<KPlugin> topPlugin() const;
    XPtr<PluginConfig> topConfig() const;
    KVariableManager* variables() const;
    XPtr<KMultiFlowDoc> document() const;

    // "name=value" texts: the value of the first one named `name`: all
    // after the first "=", so a value may hold "=" itself.
    static QString envValue(const QStringList& list, const QString& name);

protected:
    void run() override;

    virtual void runCommandNode();
    virtual void runSharedLibNode();
    virtual void runBuildInNode();
    virtual void onNodeFailed();
    virtual void onFlowEnded();

private:
    bool getNextWork();
    bool lastNodeOk();
    void waitIfDebug();
    void pushCallStack(const std::string& flow, const XPtr<KBaseNode>& node, const XPtr<KPlugin>& plugin,
                       const XPtr<PluginConfig>& config);
    void runTopNode();
    void reportUnrunnableNode();
    // Tells the owner when the flow of the top item holds nodes but none
    // of them is its start node: that flow does not run.
    void reportFlowWithoutStartNode();
    void finishRun(bool stopped);

    // Hands a job to the owner and waits for its end (or a stop).
    void postJobAndWait(KJobEvent* event);
    void post(QEvent* event);
    // Sleeps, but wakes at once on a stop.
    void sleepUnlessStopped(unsigned seconds);
    // Waits for the call's end: false when a stop came and the call did not
    // end within a grace time after it.
    bool waitForPluginCall(PluginCall& call);
    bool stopRequested() const { return m_stopFlag.load(); }

    // What the environment of a command is made of: the system set by its
    // stamp (it is large and does not change), every other set by its
    // environment variables (its other variables change with every node).
    struct EnvironmentSource
    {
        int level = 0;
        std::uint64_t stamp = 0;
        KVariable::Map variables;

        bool operator==(const EnvironmentSource& other) const
        {
            return level == other.level && stamp == other.stamp && variables == other.variables;
        }
    };
    static std::vector<EnvironmentSource> environmentSources(KVariableManager* vars, bool& refersToVariables);
    // The environment of a command node. On the worker thread only.
    QProcessEnvironment commandEnvironment(KVariableManager* vars);

    QStringList resolvedTokens(QStringList tokens, bool unquote) const;
    QStringList pluginArguments(const PluginConfig& config) const;
    QString resolve(const QString& text) const;
    void setGlobal(const char* name, const std::string& value);
    std::string globalValue(const char* name) const;

    // Under m_stateMutex.
    KCallStackItem* top() const { return m_callStack.empty() ? nullptr : m_callStack.back().ptr(); }

    QObject* m_owner;
    XPtr<KMultiFlowDoc> m_doc;
    std::vector<XPtr<KCallStackItem>> m_callStack;
    KVariableManager* m_vars = nullptr;
    XPtr<KBaseLink> m_currentLink;

    mutable QMutex m_stateMutex;
    QMutex m_jobMutex;
    QWaitCondition m_jobDone;
    bool m_jobEnded = false; // under m_jobMutex
    QMutex m_debugMutex;
    QWaitCondition m_debugStep;
    quint64 m_debugRelease = 0; // under m_debugMutex: counts releases by go/step
    QMutex m_sleepMutex;
    QWaitCondition m_sleepWake;
    // The plug-in call that runs, which a stop asks to end.
    QMutex m_callMutex;
    PluginCall* m_pluginCall = nullptr; // under m_callMutex

    std::atomic<bool> m_stopFlag{false};
    std::atomic<bool> m_singleTask{false};
    std::atomic<bool> m_stepPending{false};
    std::atomic<bool> m_debugMode{false};
    std::atomic<quint64> m_runId{0};
    std::atomic<bool> m_debugWaiting{false};
    std::atomic<quint64> m_debugWaits{0};

    // The environment the last command node got and what it was made of
    // (worker thread only).
    bool m_environmentKept = false;
    std::vector<EnvironmentSource> m_environmentSources;
    QProcessEnvironment m_environment;
};
