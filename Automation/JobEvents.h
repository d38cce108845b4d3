#pragma once

#include "KBaseLink.h"
#include "KBaseNode.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "XPtr.h"

#include <QEvent>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>

class KMultiFlowDoc;

// The jobs the worker thread hands to its runner widget. The numbers are
// plain event types, not registered with Qt.
enum JobEventType {
    EventRunCommand = 7516,        // start a command node's process
    EventAllFinished = 7517,       // the run has ended
    EventNodeStarted = 7518,       // a node is about to run
    EventSharedLibReturned = 7519, // a plug-in node (or a node that cannot run) has a result
    EventRunBuildIn = 7520,        // call a built-in function
    EventFlowNotRun = 7521         // a flow to run has nodes but no start node
};

// Every job event carries the number of the run that posted it, so that the
// widget can drop what a stopped run left in the queue.
class KJobEvent : public QEvent
{
public:
    KJobEvent(int type, quint64 runId) : QEvent(static_cast<QEvent::Type>(type)), m_runId(runId) {}

    quint64 runId() const { return m_runId; }

private:
    quint64 m_runId;
};

// Node started, plug-in returned, and a flow not run (its name the output).
class JobStatusEvent : public KJobEvent
{
public:
    explicit JobStatusEvent(int type, quint64 runId = 0) : KJobEvent(type, runId) {}
    ~JobStatusEvent() override = default;

    XPtr<KBaseNode> node() const { return m_node; }
    void setNode(const XPtr<KBaseNode>& node) { m_node = node; }
    XPtr<KBaseLink> link() const { return m_link; }
    void setLink(const XPtr<KBaseLink>& link) { m_link = link; }
    XPtr<PluginConfig> config() const { return m_config; }
    void setConfig(const XPtr<PluginConfig>& config) { m_config = config; }
    QString output() const { return m_output; }
    void setOutput(const QString& output) { m_output = output; }
    int result() const { return m_result; }
    void setResult(int result) { m_result = result; }
    // A plug-in that returned before the run was asked to stop: its result
    // is its own, whatever the stop does afterwards.
    bool endedBeforeStop() const { return m_endedBeforeStop; }
    void setEndedBeforeStop(bool ended) { m_endedBeforeStop = ended; }

private:
    XPtr<KBaseNode> m_node;
    XPtr<KBaseLink> m_link;
    XPtr<PluginConfig> m_config;
    QString m_output;
    int m_result = 0;
    bool m_endedBeforeStop = false;
};

// Run a command, run a built-in, and the end of the run (no payload).
class ProcessJobEvent : public KJobEvent
{
public:
    explicit ProcessJobEvent(int type, quint64 runId = 0) : KJobEvent(type, runId) {}
    ~ProcessJobEvent() override = default;

    // A command: the program first, then its arguments. A built-in: its
    // arguments alone.
    QStringList command() const { return m_command; }
    void setCommand(const QStringList& command) { m_command = command; }
    // The child's whole environment (empty: this program's own).
    QProcessEnvironment processEnvironment() const { return m_environment; }
    void setProcessEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }
    // The same as one "name=value" text per variable.
    QStringList environment() const { return m_environment.toStringList(); }
    void setEnvironment(const QStringList& environment)
    {
        m_environment = QProcessEnvironment();
        for (const QString& entry : environment) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            if (equals > 0)
                m_environment.insert(entry.left(equals), entry.mid(equals + 1));
        }
    }
    QString workingFolder() const { return m_workingFolder; }
    void setWorkingFolder(const QString& folder) { m_workingFolder = folder; }
    bool noLog() const { return m_noLog; }
    void setNoLog(bool noLog) { m_noLog = noLog; }
    QString logToVar() const { return m_logToVar; }
    void setLogToVar(const QString& name) { m_logToVar = name; }
    XPtr<KPlugin> plugin() const { return m_plugin; }
    void setPlugin(const XPtr<KPlugin>& plugin) { m_plugin = plugin; }
    // Borrowed: the worker holds the document while it waits for the job.
    KMultiFlowDoc* doc() const { return m_doc; }
    void setDoc(KMultiFlowDoc* doc) { m_doc = doc; }

private:
    QStringList m_command;
    QProcessEnvironment m_environment;
    QString m_workingFolder;
    bool m_noLog = false;
    QString m_logToVar;
    XPtr<KPlugin> m_plugin;
    KMultiFlowDoc* m_doc = nullptr;
};

// One level of the run position: the flow being run and its current node.
// The plugin and configuration are the node's (or, for a run of one
// configuration, the ones given); `jobPending` says the node has been chosen
// but its job has not been reported finished yet.
class KCallStackItem : public KRefCount
{
public:
    KCallStackItem() = default;
    ~KCallStackItem() override = default;

    std::string flowName;
    XPtr<KBaseNode> node;
    XPtr<KPlugin> plugin;
    XPtr<PluginConfig> config;
    bool jobPending = false;

    // Nothing to run: a flow without a start node.
    bool isEmpty() const { return !node && !plugin && !config; }
};

using KCallStackItemXPtr = XPtr<KCallStackItem>;
