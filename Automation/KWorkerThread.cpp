/*
 * Walks an automation flow document node by node on its own thread. Commands and built-in plug-ins
 * are handed to the owner object as posted events, and the owner reports back through
 * commandFinished; shared-library plug-ins run here in a PluginCall. State shared across threads
 * is split over several mutexes. m_stateMutex guards the document, the variables, the call stack
 * and the current link. The job, debug, sleep and call mutexes each pair with one wait, so
 * requestStop can break any of them. A caller assigns a task and then calls start; run repeats
 * getNextWork, a debug wait, runTopNode and a pause until the flow ends, falls into the failure
 * flow or is stopped.
 */
#include "KWorkerThread.h"

#include "AnyValue.h"
#include "KCommandPath.h"
#include "KLog.h"
#include "KVariableManager.h"
#include "PluginCall.h"
#include "ProgramLookup.h"
#include "UIGlobalSetting.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>


namespace {

// Global variable holding the run's outcome. The code writes "Success", "Fail" or "Stoped" into
// it, and finishRun tests it for "Running".
const char* const BuildResult = "BUILDRESULT";
// How often a worker waiting for a plug-in looks for a stop, and how long a
// plug-in may take to end once asked.
constexpr int PluginCallPollMs = 50;
// The poll runs every 50 ms, so a plug-in that ignores a stop is given up on at the first poll
// after 2000 ms have passed since the stop was seen.
constexpr int PluginStopGraceMs = 2000;
const char* const TokenSeparator = PluginConfig::TokenSeparator;

// Texts that a plugin's form gives (fixed parameters, sub-command) may hold
// several tokens, kept apart by "###".
QStringList splitTokens(const std::string& composed)
{
    // Empty pieces are dropped, so doubled or trailing separators never produce an empty argument.
    return QString::fromUtf8(composed).split(QLatin1String(TokenSeparator), Qt::SkipEmptyParts);
}

// The tokens of the items as the configuration made them: a value that
// holds "###" is one token, as the user wrote it.
QStringList itemTokens(const PluginConfig& config, int itemType)
{
    QStringList tokens;
    // Tokens are taken exactly as the configuration stores them, with no further splitting.
    for (const std::string& token : config.getParameterTokens(itemType))
        tokens << QString::fromStdString(token);
    return tokens;
}

// Whether a value refers to a variable ("$NAME", "$(NAME)", "%NAME%").
bool anyReference(const KVariable::Map& variables)
{
    return std::any_of(variables.begin(), variables.end(), [](const KVariable::Map::value_type& entry) {
        // This is only a hint: any "$" or "%" in a value counts, "50%" included. A false hit costs
        // nothing more than rebuilding the environment in commandEnvironment.
        return entry.second.value.find_first_of("$%") != std::string::npos;
    });
}

} // namespace

KWorkerThread::KWorkerThread(QObject* owner)
    : m_owner(owner)
{
}

KWorkerThread::~KWorkerThread()
{
    // A running thread is never destroyed: every wait ends on a stop.
    requestStop();
    // After requestStop, wait() returns once run has finished, and returns at once if the thread
    // never started.
    wait();
}

// ---------------------------------------------------------------- the task

void KWorkerThread::assignTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KBaseNode>& start)
{
    // A task cannot be swapped under a running loop, so the call is ignored while running.
    if (isRunning())
        return;
    {
        QMutexLocker lock(&m_stateMutex);
        m_doc = doc;
        m_vars = doc ? doc->getVariableManager() : nullptr;
        m_singleTask = false;
        m_currentLink = XPtr<KBaseLink>();
        m_callStack.clear();
    }
    m_stopFlag = false;
    // With no document the state is reset but nothing is pushed. m_vars stays null, so hasTask is
    // false and start refuses to run.
    if (!doc)
        return;

    const UIGlobalSetting& settings = UIGlobalSetting::instance();
    // The three time stamps are taken once per assignment, not per start, and are formatted by the
    // global settings.
    setGlobal("BUILDDATETIME", settings.getDateTimeString(QDateTime::currentDateTime()).toStdString());
    setGlobal("BUILDDATE", settings.getDateString(QDate::currentDate()).toStdString());
    setGlobal("BUILDTIME", settings.getTimeString(QTime::currentTime()).toStdString());

    // An explicit start node overrides the main flow's own. The null plug-in and configuration are
    // unused here because a node supplies its own executor.
    pushCallStack(KMultiFlowDoc::MainFlow, start ? start : doc->getStartNode(KMultiFlowDoc::MainFlow),
                  XPtr<KPlugin>(), XPtr<PluginConfig>());
    doc->prepareForRun();
}

void KWorkerThread::assignSingleTask(const XPtr<KMultiFlowDoc>& doc, const XPtr<KPlugin>& plugin,
                                     const XPtr<PluginConfig>& config, KVariableManager* vars)
{
    if (isRunning())
        return;
    // Unlike assignTask, the variable manager comes from the caller rather than the document, and
    // the document may be null.
    clearTask();
    {
        QMutexLocker lock(&m_stateMutex);
        m_doc = doc;
        m_vars = vars;
        m_singleTask = true;
        m_currentLink = XPtr<KBaseLink>();
    }
    // With no node, the item carries the plug-in and configuration directly. getNextWork ends the
    // run after this one job.
    pushCallStack(KMultiFlowDoc::MainFlow, XPtr<KBaseNode>(), plugin, config);
    if (doc)
        doc->prepareForRun();
}

void KWorkerThread::clearTask()
{
    // A running loop keeps its task; it ends at the stop this sets.
    if (isRunning()) {
        // This only asks the loop to stop; the task stays assigned until the thread ends.
        requestStop();
        return;
    }
    QMutexLocker lock(&m_stateMutex);
    m_doc = XPtr<KMultiFlowDoc>();
    m_vars = nullptr;
    m_stopFlag = true;
    m_singleTask = false;
    m_callStack.clear();
    m_currentLink = XPtr<KBaseLink>();
}

bool KWorkerThread::hasTask() const
{
    QMutexLocker lock(&m_stateMutex);
    // A task needs both a variable manager and something on the stack.
    return m_vars != nullptr && !m_callStack.empty();
}

// ---------------------------------------------------------------- control

bool KWorkerThread::start(bool debug)
{
    if (isRunning()) {
        qDebug("the thread is runing, can not start new task");
        return false;
    }
    if (!hasTask())
        return false;
    {
        QMutexLocker lock(&m_stateMutex);
        m_stopFlag = false;
        m_stepPending = false;
        m_debugMode = debug;
        // Each run gets a new id, and every event posted during that run carries it.
        ++m_runId;
    }
    {
        QMutexLocker lock(&m_jobMutex);
        // Cleared so that the previous run's stop, which set it, does not count as this run's job
        // having ended.
        m_jobEnded = false;
    }
    QThread::start(QThread::InheritPriority);
    return true;
}

void KWorkerThread::requestStop()
{
    // The flag is set before any wake, so every woken waiter sees it when it rechecks.
    m_stopFlag = true;
    {
        QMutexLocker lock(&m_callMutex);
        if (m_pluginCall)
            m_pluginCall->requestInterruption();
    }
    // Each waiter tests the stop flag under its own mutex before it waits,
    // so taking the mutex here means no wait can miss this wake.
    {
        QMutexLocker lock(&m_debugMutex);
        m_debugStep.wakeAll();
    }
    {
        QMutexLocker lock(&m_jobMutex);
        // Setting m_jobEnded also releases postJobAndWait, which tests it.
        m_jobEnded = true;
        m_jobDone.wakeAll();
    }
    {
        QMutexLocker lock(&m_sleepMutex);
        m_sleepWake.wakeAll();
    }
}

void KWorkerThread::pause()
{
    // Outside debug mode a pause does nothing. In debug mode the worker waits before its next
    // node.
    if (m_debugMode)
        m_stepPending = true;
}

void KWorkerThread::go()
{
    // The pending step is cleared, so after this release the worker stops again only at a
    // breakpoint.
    m_stepPending = false;
    if (!m_debugMode)
        return;
    QMutexLocker lock(&m_debugMutex);
    ++m_debugRelease;
    m_debugStep.wakeAll();
}

void KWorkerThread::step()
{
    // A step is left pending, so the worker runs one node and waits again before the next. Raising
    // the counter releases the wait in progress.
    m_stepPending = m_debugMode.load();
    if (!m_debugMode)
        return;
    QMutexLocker lock(&m_debugMutex);
    ++m_debugRelease;
    m_debugStep.wakeAll();
}

void KWorkerThread::commandFinished(int code)
{
    XPtr<KBaseNode> node;
    KVariableManager* vars = nullptr;
    {
        QMutexLocker lock(&m_stateMutex);
        // The top item is the node whose job just ended. Clearing jobPending lets getNextWork move
        // on; left set, getNextWork would hand back the same node again.
        KCallStackItem* item = top();
        if (!item)
            return;
        item->jobPending = false;
        node = item->node;
        vars = m_vars;
    }
    if (node) {
        const std::string text = std::to_string(code);
        const XPtr<PluginConfig> config = node->getExecutorConfig();
        // The exit code goes, as text, into the node's own RETURN variable and the global
        // LASTERROR. For example, code 2 stores "2" in both.
        if (config && config->getPluginVar())
            config->getPluginVar()->setValue("RETURN", text, VAR_TYPE_USER, false, std::string());
        if (vars)
            vars->setGlobalVariable("LASTERROR", text, VAR_TYPE_USER, false, std::string());
    }
    KLog(KLogProgress, "command finished, begin release lock...");
    {
        QMutexLocker lock(&m_jobMutex);
        m_jobEnded = true;
    }
    // Woken while the lock was still held, the worker would only block on it
    // and need a second wake. It tests the flag under the lock before every
    // wait, so this wake cannot be missed.
    m_jobDone.wakeAll();
    KLog(KLogProgress, "command finished, begin release lock...");
}

// ---------------------------------------------------------------- the stack

XPtr<PluginConfig> KWorkerThread::currentConfig() const
{
    QMutexLocker lock(&m_stateMutex);
    const KCallStackItem* item = top();
    if (!item)
        return {};
    // The node's own executor configuration comes before the item's stored one.
    if (item->node)
        return item->node->getExecutorConfig();
    return item->config;
}

XPtr<KBaseNode> KWorkerThread::topNode() const
{
    QMutexLocker lock(&m_stateMutex);
    const KCallStackItem* item = top();
    return item ? item->node : XPtr<KBaseNode>();
}

XPtr<KPlugin> KWorkerThread::topPlugin() const
{
    QMutexLocker lock(&m_stateMutex);
    const KCallStackItem* item = top();
    return item ? item->plugin : XPtr<KPlugin>();
}

XPtr<PluginConfig> KWorkerThread::topConfig() const
{
    QMutexLocker lock(&m_stateMutex);
    const KCallStackItem* item = top();
    return item ? item->config : XPtr<PluginConfig>();
}

KVariableManager* KWorkerThread::variables() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_vars;
}

XPtr<KMultiFlowDoc> KWorkerThread::document() const
{
    QMutexLocker lock(&m_stateMutex);
    return m_doc;
}

void KWorkerThread::pushCallStack(const std::string& flow, const XPtr<KBaseNode>& node, const XPtr<KPlugin>& plugin,
                                  const XPtr<PluginConfig>& config)
{
    XPtr<PluginConfig> nodeConfig;
    std::string setName;
    KVariableManager* vars = nullptr;
    {
        QMutexLocker lock(&m_stateMutex);
        // With no flow name and a non-empty stack, the top item is reused, so moving along a flow
        // never grows the stack. A flow name always pushes a new level, for example when entering
        // the failure flow.
        if (flow.empty() && !m_callStack.empty()) {
            // A move inside the current flow.
        } else {
            XPtr<KCallStackItem> item(new KCallStackItem);
            // An empty flow name on an empty stack becomes the main flow.
            item->flowName = flow.empty() ? std::string(KMultiFlowDoc::MainFlow) : flow;
            m_callStack.push_back(item);
        }
        KCallStackItem* item = top();
        item->node = node;
        if (node) {
            item->plugin = node->getExecutor();
            item->config = node->getExecutorConfig();
            setName = node->getDisplayName() + " Var";
        } else {
            item->plugin = plugin;
            item->config = config;
            setName = "Current runing node var";
        }
        // jobPending marks that this item's job has yet to run; getNextWork leaves the item in
        // place while it is set.
        item->jobPending = !item->isEmpty();
        nodeConfig = item->config;
        vars = m_vars;
    }
    // A node without a configuration has no variables of its own: the
    // previous node's must not answer for it (a null set removes the level).
    if (vars)
        vars->pushVariables(KVariableManager::NodeLevel, setName,
                            nodeConfig ? nodeConfig->getPluginVar() : XPtr<KVariable>());
}

// ---------------------------------------------------------------- the loop

void KWorkerThread::run()
{
    bool stopped = false;
    for (;;) {
        KLog(KLogProgress, "Begin get next work");
        // A false result means the task is over. That is not a stop, so finishRun is told false.
        if (!getNextWork())
            break;
        // Checked again because getNextWork may have slept through a retry pause.
        if ((stopped = stopRequested()))
            break;
        KLog(KLogProgress, "check if we are in debuging");
        // The debug wait happens before the started event is built, so the event names the node
        // that actually runs next.
        waitIfDebug();
        if ((stopped = stopRequested()))
            break;

        unsigned pauseAfterRun = 0;
        bool nothingToRun = false;
        JobStatusEvent* started = nullptr;
        {
            QMutexLocker lock(&m_stateMutex);
            const KCallStackItem* item = top();
            if (!item)
                break;
            // Built under the lock but posted after it is released. QCoreApplication::postEvent
            // takes ownership of the event.
            started = new JobStatusEvent(EventNodeStarted, m_runId);
            started->setNode(item->node);
            started->setLink(m_currentLink);
            started->setConfig(item->node ? item->node->getExecutorConfig() : item->config);
            // An item with nothing to run, such as a flow entered without a start node, ends the
            // loop after the report below.
            nothingToRun = item->isEmpty();
            if (item->config)
                pauseAfterRun = item->config->getPauseAfterRun();
        }
        // Posted once the lock is free: the GUI thread it wakes takes the
        // lock at once, and would only wait for this thread to let go of it.
        post(started);
        if (nothingToRun) {
            reportFlowWithoutStartNode();
            KLog(KLogProgress, "Automaiton is stoped,get next work is null");
            break;
        }
        runTopNode();
        // The pause is in seconds and is cut short by a stop.
        if (pauseAfterRun > 0)
            sleepUnlessStopped(pauseAfterRun);
        if ((stopped = stopRequested()))
            break;
    }
    if (stopped)
        KLog(KLogProgress, "Automaiton is stoped");
    finishRun(stopped);
}

void KWorkerThread::finishRun(bool stopped)
{
    // A run never ends "Running": a stop ends it "Stoped", anything else
    // that did not reach a result (no start node) "Fail".
    if (variables()) {
        // A stop always writes "Stoped". A run that stopped without a result, for example one that
        // reached no start node, still reads "Running" and becomes "Fail". "Success" or "Fail"
        // written earlier is kept.
        if (stopped)
            setGlobal(BuildResult, "Stoped");
        else if (globalValue(BuildResult) == "Running")
            setGlobal(BuildResult, "Fail");
    }
    // The stop flag stays set after the run, so stopRequested is true until the next start clears
    // it.
    m_stopFlag = true;
    // Posted last, so the owner sees the final BUILDRESULT when it handles this event.
    post(new ProcessJobEvent(EventAllFinished, m_runId));
}

void KWorkerThread::runTopNode()
{
    XPtr<KPlugin> plugin;
    XPtr<PluginConfig> config;
    {
        QMutexLocker lock(&m_stateMutex);
        if (const KCallStackItem* item = top()) {
            plugin = item->plugin;
            config = item->config;
        }
    }
    // Command is tested before built-in, so a configuration reporting both runs as a command.
    if (!plugin || !config) {
        reportUnrunnableNode();
    } else if (config->isCommand()) {
        KLog(KLogProgress, "Process command");
        runCommandNode();
    } else if (config->isBuildIn()) {
        KLog(KLogProgress, "Process buildin");
        runBuildInNode();
    } else {
        KLog(KLogProgress, "Process sharedlib");
        runSharedLibNode();
    }
}

void KWorkerThread::reportUnrunnableNode()
{
    // Handled like a plug-in without an entry point: the job ends with -1.
    auto* event = new JobStatusEvent(EventSharedLibReturned, m_runId);
    event->setResult(-1);
    // The failure is reported as ending before the stop only when no stop has been requested yet.
    event->setEndedBeforeStop(!stopRequested());
    event->setOutput(QStringLiteral("Error: the node has no plugin or no configuration, it can not run\r\n"));
    // It waits like any other job, so the owner's commandFinished or a stop releases the loop.
    postJobAndWait(event);
}

void KWorkerThread::reportFlowWithoutStartNode()
{
    std::string flowName;
    XPtr<KMultiFlowDoc> doc;
    {
        QMutexLocker lock(&m_stateMutex);
        const KCallStackItem* item = top();
        // Only a flow item with no node is reported. Single tasks are excluded because they never
        // carry a node.
        if (m_singleTask || !item || item->node)
            return;
        flowName = item->flowName;
        doc = m_doc;
    }
    // A flow with no node at all (the usual "On Failure") has nothing to tell.
    const XPtr<KFlowDoc> flow = doc ? doc->getDoc(flowName) : XPtr<KFlowDoc>();
    if (!flow || flow->nodeCount() == 0)
        return;
    auto* event = new JobStatusEvent(EventFlowNotRun, m_runId);
    event->setOutput(QString::fromStdString(flowName));
    post(event);
}

bool KWorkerThread::getNextWork()
{
    XPtr<KBaseNode> current;
    XPtr<PluginConfig> config;
    XPtr<KMultiFlowDoc> doc;
    KVariableManager* vars = nullptr;
    {
        QMutexLocker lock(&m_stateMutex);
        const KCallStackItem* item = top();
        // The top item still has its job to run, so returning true lets the loop run it. This is
        // how the start node runs on the first pass and a retried node runs again.
        if (item && item->jobPending) {
            KLog(KLogProgress, "Get next work, but we are still processing the previous job, so wait..");
            return true;
        }
        if (item) {
            current = item->node;
            config = item->node ? item->node->getExecutorConfig() : item->config;
        }
        doc = m_doc;
        vars = m_vars;
    }

    // A single task has no next node; its one job has run, and its fail condition decides
    // BUILDRESULT.
    if (m_singleTask) {
        // The one node has run: its fail condition gives the result.
        if (config && vars)
            setGlobal(BuildResult, lastNodeOk() ? "Success" : "Fail");
        KLog(KLogProblem, "Get next work, fail.., hault automation");
        return false;
    }
    // There is no document, or the top item is a flow without a node, so the run cannot continue.
    if (!doc || !current) {
        reportFlowWithoutStartNode();
        KLog(KLogProblem, "Get next work, fail.., hault automation");
        return false;
    }

    const long retriesLeft = config ? static_cast<long>(config->getAvailableRetry()) : 0;
    XPtr<KBaseNode> next;
    // On a pass, the document chooses the next node and the link taken. The link is kept for the
    // next started event.
    if (lastNodeOk()) {
        XPtr<KBaseLink> link;
        next = doc->getNextNode(current, vars, link);
        {
            QMutexLocker lock(&m_stateMutex);
            m_currentLink = link;
        }
        if (next && next->getExecutorConfig())
            next->getExecutorConfig()->resetRetry();
    } else if (retriesLeft > 0) {
        config->retry();
        KLog(KLogProgress, "Retry %s, %u retries left", current->getName().c_str(), config->getAvailableRetry());
        next = current;
        sleepUnlessStopped(config->getRetryPause());
    } else {
        // With no retries left, the failure flow is pushed and true is returned. The loop then
        // runs its start node, or reports it and ends if there is none.
        onNodeFailed();
        return true;
    }

    // No next node means the current flow has ended. onFlowEnded writes "Success" only if nothing
    // has written "Fail".
    if (!next) {
        KLog(KLogProblem, "Get next work, can not get next node.., hault automation");
        onFlowEnded();
        KLog(KLogProblem, "Get next work, fail.., hault automation");
        return false;
    }
    pushCallStack(std::string(), next, XPtr<KPlugin>(), XPtr<PluginConfig>());
    KLog(KLogProgress, "Get next work, success,%s", next->getName().c_str());
    return true;
}

bool KWorkerThread::lastNodeOk()
{
    XPtr<PluginConfig> config;
    KVariableManager* vars = nullptr;
    {
        QMutexLocker lock(&m_stateMutex);
        const KCallStackItem* item = top();
        // Nodes of the failure flow never fail and are never retried.
        if (!item || item->flowName == KMultiFlowDoc::FailureFlow)
            return true;
        config = item->node ? item->node->getExecutorConfig() : item->config;
        vars = m_vars;
    }
    // A node with no return values, or an empty fail condition, counts as a pass.
    if (!config || !config->getReturnValues())
        return true;
    const std::string condition = config->getReturnValues()->getFailCondition();
    if (condition.empty())
        return true;
    const std::string resolved = vars ? vars->resolveVarExpression(condition) : condition;
    if (resolved.empty())
        return true;
    AnyValue value;
    // The node fails only if the resolved condition calculates and is true. A condition that
    // cannot be calculated counts as a pass.
    return !(calcExpression(resolved, value) && value.isTrue());
}

void KWorkerThread::onNodeFailed()
{
    // "Fail" is written before the failure flow starts, so onFlowEnded at the end of that flow
    // keeps it.
    setGlobal(BuildResult, "Fail");
    const XPtr<KMultiFlowDoc> doc = document();
    {
        QMutexLocker lock(&m_stateMutex);
        // The link is cleared so the failure flow's first started event has no incoming link.
        m_currentLink = XPtr<KBaseLink>();
    }
    pushCallStack(KMultiFlowDoc::FailureFlow, doc ? doc->getStartNode(KMultiFlowDoc::FailureFlow) : XPtr<KBaseNode>(),
                  XPtr<KPlugin>(), XPtr<PluginConfig>());
}

void KWorkerThread::onFlowEnded()
{
    KVariableManager* vars = variables();
    if (!vars || globalValue(BuildResult) == "Fail")
        return;
    setGlobal(BuildResult, "Success");
    // The build number rises only when a flow ends without "Fail".
    vars->increaseBuildNumber();
}

void KWorkerThread::waitIfDebug()
{
    if (!m_debugMode)
        return;
    const XPtr<KBaseNode> node = topNode();
    QMutexLocker lock(&m_debugMutex);
    // The worker waits when a step is pending or when the node about to run is a breakpoint.
    if (!m_stepPending && !(node && node->isBreakpoint())) {
        KLog(KLogProgress, "release single step debug lock");
        return;
    }
    KLog(KLogProgress, "Wait on single step debug");
    // Only a release given while waiting counts.
    const quint64 release = m_debugRelease;
    m_debugWaiting = true;
    ++m_debugWaits;
    // For example, if the counter reads 7 when the wait begins, a go or step raises it to 8 and
    // ends the loop. A release given earlier already counted in the 7, so it does not end this
    // wait.
    while (!stopRequested() && m_debugRelease == release)
        m_debugStep.wait(&m_debugMutex);
    m_debugWaiting = false;
}

// ---------------------------------------------------------------- waiting

void KWorkerThread::post(QEvent* event)
{
    QCoreApplication::postEvent(m_owner, event);
}

void KWorkerThread::postJobAndWait(KJobEvent* event)
{
    {
        QMutexLocker lock(&m_jobMutex);
        // Reset before posting: the owner may call commandFinished right after the post, and
        // resetting afterwards could wipe that end.
        m_jobEnded = false;
    }
    post(event);
    KLog(KLogProgress, "trigger command, entering wait");
    {
        QMutexLocker lock(&m_jobMutex);
        // The loop rechecks after each wake, so a wake that changes neither condition just resumes
        // the wait.
        while (!m_jobEnded && !stopRequested())
            m_jobDone.wait(&m_jobMutex);
    }
    KLog(KLogProgress, "command finished, continue...");
}

bool KWorkerThread::waitForPluginCall(PluginCall& call)
{
    // Forever marks that no stop has been seen yet. The first stop seen replaces it with the grace
    // deadline.
    QDeadlineTimer afterStop(QDeadlineTimer::Forever);
    while (!call.wait(QDeadlineTimer(PluginCallPollMs))) {
        if (!stopRequested())
            continue;
        if (afterStop.isForever())
            afterStop.setRemainingTime(PluginStopGraceMs);
        else if (afterStop.hasExpired())
            return false;
    }
    return true;
}

void KWorkerThread::sleepUnlessStopped(unsigned seconds)
{
    if (seconds == 0)
        return;
    // Converted to qint64 before multiplying, so a large count of seconds cannot wrap. For
    // example, 5 seconds gives a 5000 ms deadline.
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    QMutexLocker lock(&m_sleepMutex);
    while (!stopRequested() && !deadline.hasExpired())
        m_sleepWake.wait(&m_sleepMutex, deadline);
}

// ---------------------------------------------------------------- node kinds

QString KWorkerThread::resolve(const QString& text) const
{
    KVariableManager* vars = variables();
    if (!vars)
        return text;
    return QString::fromStdString(vars->resolveVarExpression(text.toStdString()));
}

QStringList KWorkerThread::resolvedTokens(QStringList tokens, bool unquote) const
{
    // Each token is substituted on its own: a variable's value holding "###"
    // stays one argument.
    for (QString& token : tokens) {
        if (unquote)
            token = QString::fromStdString(unquoteArgument(token.toStdString()));
        token = resolve(token);
    }
    return tokens;
}

QStringList KWorkerThread::pluginArguments(const PluginConfig& config) const
{
    // The fixed parameters and the sub-command are joined as they stand; the
    // items' tokens follow apart from them.
    QStringList tokens = splitTokens(config.getFixedParas() + config.getSubExecutor());
    tokens << itemTokens(config, IConfigItem::NormalItem);
    return resolvedTokens(tokens, false);
}

QString KWorkerThread::envValue(const QStringList& list, const QString& name)
{
    for (const QString& entry : list) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        // Only the first entry whose name matches exactly counts. For example,
        // "WorkingFolder=C:/b=c" gives "C:/b=c", and an entry without "=" is skipped.
        if (equals >= 0 && QStringView(entry).left(equals) == name)
            return entry.mid(equals + 1);
    }
    return QString();
}

void KWorkerThread::runCommandNode()
{
    const XPtr<PluginConfig> config = topConfig();
    if (!config) {
        reportUnrunnableNode();
        return;
    }

    QProcessEnvironment environment;
    // With no variable manager, the command gets an empty environment.
    if (KVariableManager* vars = variables())
        environment = commandEnvironment(vars);

    QStringList command;
    const std::string& executor = config->getExecutor();
    if (!executor.empty()) {
        // The executor name is mapped per application by KCommandPath, falling back to the name as
        // written.
        std::string path = KCommandPath::instance()->getValue(executor, config->getAppName());
        if (path.empty())
            path = executor;
        // Looked up in the PATH the command gets; the editor's when it has none.
        const QString searchPath = environment.value(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        const std::string program = findProgram(path, searchPath.toStdString());
        // If no program is found on that PATH, the unresolved path is passed as it stands.
        command << QString::fromStdString(program.empty() ? path : program);
    }
    command << resolvedTokens(itemTokens(*config, IConfigItem::PrefixItem), true);
    if (!config->getFixedParas().empty())
        command << QString::fromStdString(config->getFixedParas()).split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (!config->getSubExecutor().empty())
        command << QString::fromStdString(config->getSubExecutor());
    command << resolvedTokens(itemTokens(*config, IConfigItem::NormalItem), true);
    // The working folder comes from a property item of the form "WorkingFolder=..." and is
    // variable-resolved below.
    const QString folder = envValue(itemTokens(*config, IConfigItem::PropertyItem), QStringLiteral("WorkingFolder"));

    auto* event = new ProcessJobEvent(EventRunCommand, m_runId);
    event->setCommand(command);
    event->setProcessEnvironment(environment);
    event->setWorkingFolder(resolve(folder));
    event->setNoLog(config->getNoLog());
    event->setLogToVar(QString::fromStdString(config->getLogtoVarName()));
    postJobAndWait(event);
}

std::vector<KWorkerThread::EnvironmentSource> KWorkerThread::environmentSources(KVariableManager* vars,
                                                                              bool& refersToVariables)
{
    std::vector<EnvironmentSource> sources;
    refersToVariables = false;
    for (const KVariableManager::VariableSet& set : vars->sets()) {
        if (!set.variables)
            continue;
        EnvironmentSource source;
        source.level = set.level;
        // The system level is compared only by its stamp. Other levels are compared by a snapshot
        // of their environment-type variables.
        if (set.level == KVariableManager::SystemLevel) {
            source.stamp = set.variables->stamp();
        } else {
            source.variables = set.variables->snapshot(VAR_TYPE_ENV);
            refersToVariables = refersToVariables || anyReference(source.variables);
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

QProcessEnvironment KWorkerThread::commandEnvironment(KVariableManager* vars)
{
    // Made from the variables, the environment costs more than the rest of a
    // quick command node, and most nodes of a run get the same one: it is
    // kept while what it is made of stays the same. A value that refers to
    // other variables may change with any variable (LASTERROR changes with
    // every node), so with such values it is made anew every time.
    bool refersToVariables = false;
    std::vector<EnvironmentSource> sources = environmentSources(vars, refersToVariables);
    // The kept environment is reused only if it was kept last time, no value refers to another
    // variable, and every source matches.
    if (m_environmentKept && !refersToVariables && sources == m_environmentSources)
        return m_environment;

    QProcessEnvironment environment;
    for (const auto& [name, item] : vars->getResolvedEnvVarialbes()->snapshot()) {
        // Entries with an empty name are skipped.
        if (!name.empty())
            environment.insert(QString::fromStdString(name), QString::fromStdString(item.value));
    }
    // Kept only if nothing changed while it was made.
    bool refersAfter = false;
    m_environmentKept = !refersToVariables && environmentSources(vars, refersAfter) == sources;
    m_environmentSources = std::move(sources);
    m_environment = environment;
    return environment;
}

void KWorkerThread::runBuildInNode()
{
    const XPtr<PluginConfig> config = topConfig();
    if (!config) {
        reportUnrunnableNode();
        return;
    }
    auto* event = new ProcessJobEvent(EventRunBuildIn, m_runId);
    event->setCommand(pluginArguments(*config));
    event->setNoLog(config->getNoLog());
    event->setLogToVar(QString::fromStdString(config->getLogtoVarName()));
    event->setPlugin(topPlugin());
    // The owner receives the document as a raw pointer taken from the XPtr.
    event->setDoc(document().ptr());
    postJobAndWait(event);
}

void KWorkerThread::runSharedLibNode()
{
    const XPtr<PluginConfig> config = topConfig();
    const XPtr<KPlugin> plugin = topPlugin();
    if (!config || !plugin) {
        reportUnrunnableNode();
        return;
    }

    int result = -1;
    std::string output;
    // Whether it returned before the run was asked to stop.
    bool endedBeforeStop = !stopRequested();
    if (auto entry = reinterpret_cast<PluginEntry>(plugin->queryInterface("Execute"))) {
        auto* call = new PluginCall(entry, pluginArguments(*config));
        {
            QMutexLocker lock(&m_callMutex);
            // Published under m_callMutex so requestStop can interrupt this call.
            m_pluginCall = call;
        }
        call->start();
        // A thread that does not run yet takes no interruption: a stop that
        // came before the start is passed on now.
        if (stopRequested())
            call->requestInterruption();
        const bool ended = waitForPluginCall(*call);
        // Recomputed after the call, because a stop may have come while it ran.
        endedBeforeStop = !stopRequested();
        {
            QMutexLocker lock(&m_callMutex);
            m_pluginCall = nullptr;
        }
        if (!ended) {
            // Its result would belong to no run.
            KLog(KLogProblem, "the plug-in did not end when the run was stopped; it is left to end alone");
            // The call is not deleted here, since its thread may still be running. No event is
            // posted, and the loop goes on to its stop check.
            call->abandon();
            return;
        }
        result = call->result();
        output = call->output();
        delete call;
    } else {
        // With no entry point, the result stays at -1.
        output = "Error: the plug-in has no entry point \"Execute\"\r\n";
    }

    auto* event = new JobStatusEvent(EventSharedLibReturned, m_runId);
    event->setResult(result);
    event->setEndedBeforeStop(endedBeforeStop);
    event->setOutput(QString::fromStdString(output));
    postJobAndWait(event);
}

// ---------------------------------------------------------------- variables

void KWorkerThread::setGlobal(const char* name, const std::string& value)
{
    // Does nothing when no variable manager is set.
    if (KVariableManager* vars = variables())
        vars->setGlobalVariable(name, value, VAR_TYPE_USER, false, std::string());
}

std::string KWorkerThread::globalValue(const char* name) const
{
    KVariableManager* vars = variables();
    return vars ? vars->getGlobalVariable(name) : std::string();
}
