// The worker thread on its own: a stand-in owner records the job events and
// answers them, so that the order of nodes, retries, the failure flow, debug
// stepping and stopping can be followed exactly.
#include "JobEvents.h"
#include "KCommandPath.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "RunnerFixtures.h"

#include "TestMain.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QPointer>
#include <QtTest>

#include <functional>

using namespace Fixtures;

namespace {

// Gives "-" for a null node, so a start or job reported with no node still leaves a readable
// entry, as in "started:-" or "job:-".
QString nameOf(const XPtr<KBaseNode>& node)
{
    return node ? QString::fromStdString(node->getName()) : QStringLiteral("-");
}

// Stands in for the runner widget: records every event and, unless told to
// hold them, ends each job at once with the result that `resultFor` gives.
class JobRecorder : public QObject
{
public:
    // Set in init() after the worker is built, because the worker is constructed with this
    // recorder; endJob reads its current node from it and reports results back to it.
    KWorkerThread* worker = nullptr;
    // Entries run in the order events arrive: "started:X" for a node start, "job:X" for each job
    // and "finished" at the end. Tests compare the whole list.
    QStringList trace;
    // When false, endJob still records the job but does not call commandFinished, so the worker
    // keeps waiting until the test ends the job itself.
    bool answerJobs = true;
    // Set by EventAllFinished; waitForEnd polls it, and a test that starts a second run must reset
    // it first.
    bool finished = false;
    // Counts every job of every node, repeated runs included.
    int jobs = 0;
    // Jobs per node name. The value after the increment is the 1-based run number handed to
    // resultFor, so a node that fails once and is retried once ends at 2.
    QHash<QString, int> runs;
    // Every node and run succeeds with 0 unless a test sets its own rule.
    std::function<int(const QString& node, int run)> resultFor = [](const QString&, int) { return 0; };
    // One entry per command or built-in job, in arrival order, kept in step with environments and
    // workingFolders.
    QList<QStringList> commands;
    QList<QStringList> environments;
    QStringList workingFolders;
    // Filled only by shared-library jobs, whose result comes with the event.
    QStringList outputs;

protected:
    // Handles each event delivered to the recorder; waitFor and QTRY_* process events, so this
    // runs while the test waits.
    void customEvent(QEvent* event) override
    {
        // Cast to int because the job event types are custom values, not named QEvent::Type
        // enumerators.
        switch (static_cast<int>(event->type())) {
        case EventNodeStarted:
            trace << QStringLiteral("started:") + nameOf(static_cast<JobStatusEvent*>(event)->node());
            break;
        case EventRunCommand:
        // Command and built-in jobs carry the same event type, so both are recorded the same way
        // and answered through resultFor.
        case EventRunBuildIn: {
            auto* job = static_cast<ProcessJobEvent*>(event);
            commands << job->command();
            environments << job->environment();
            workingFolders << job->workingFolder();
            // useGiven is false, so the 0 here is ignored and the result comes from resultFor.
            endJob(0, false);
            break;
        }
        // A shared-library job arrives with its result already set, so that value is passed back
        // unchanged.
        case EventSharedLibReturned: {
            auto* job = static_cast<JobStatusEvent*>(event);
            outputs << job->output();
            endJob(job->result(), true);
            break;
        }
        // Does not end a job; it only marks the run as over for waitForEnd.
        case EventAllFinished:
            trace << QStringLiteral("finished");
            finished = true;
            break;
        default:
            break;
        }
    }

private:
    // Names the job after the worker's top node at the moment the event is handled, counts it,
    // and, unless jobs are held, reports a result. useGiven picks the event's own result over
    // resultFor.
    void endJob(int givenResult, bool useGiven)
    {
        const QString name = nameOf(worker->topNode());
        trace << QStringLiteral("job:") + name;
        ++jobs;
        // operator[] inserts 0 for a new name, so the first run of a node is numbered 1.
        const int run = ++runs[name];
        if (answerJobs)
            worker->commandFinished(useGiven ? givenResult : resultFor(name, run));
    }
};

// Handles events until `done` holds; unlike QTRY_VERIFY it never sleeps
// between events, so a long run of quick jobs is not slowed down.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    // The deadline counts from here, so timeoutMs bounds the whole wait.
    QDeadlineTimer deadline(timeoutMs);
    // WaitForMoreEvents blocks until an event arrives or 50 ms pass, so done() is checked again at
    // least that often without a fixed sleep.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Checked once more so a condition that became true just as the deadline passed still counts
    // as met.
    return done();
}

} // namespace

// Each test gets a new recorder, worker and document from init() and has the worker stopped and
// deleted by cleanup().
class TestWorker : public QObject
{
    Q_OBJECT
private:
    JobRecorder* m_recorder = nullptr;
    KWorkerThread* m_worker = nullptr;
    XPtr<KMultiFlowDoc> m_doc;

    // A built-in node whose name and command text are both `name`.
    XPtr<KBaseNode> node(const XPtr<KFlowDoc>& flow, const char* name)
    {
        return addNode(flow, makeConfig("buildin", name, name));
    }

    // A chain of nodes linked without conditions.
    QList<XPtr<KBaseNode>> chain(const XPtr<KFlowDoc>& flow, const QStringList& names)
    {
        // Each node after the first is linked from the one before it with an empty condition; a
        // single name gives one unlinked node.
        QList<XPtr<KBaseNode>> nodes;
        for (const QString& name : names) {
            nodes << node(flow, name.toUtf8().constData());
            if (nodes.size() > 1)
                flow->linkNode(nodes[nodes.size() - 2], nodes.last(), "");
        }
        return nodes;
    }

    // BUILDRESULT is reset to "Running" so each test can see the worker change it to "Success",
    // "Fail" or "Stoped". A failing QVERIFY here only returns from this helper, but the failure is
    // still recorded.
    void startRun(bool debug = false)
    {
        m_doc->getVariableManager()->setGlobalVariable("BUILDRESULT", "Running");
        m_worker->assignTask(m_doc, XPtr<KBaseNode>());
        QVERIFY(m_worker->start(debug));
    }

    // First waits until EventAllFinished is handled, up to 30 s, then until the thread itself has
    // returned, up to 10 s.
    void waitForEnd()
    {
        QVERIFY(waitFor([this] { return m_recorder->finished; }, 30000));
        QVERIFY(m_worker->wait(10000));
    }

private slots:
    // BUILDNUMBER starts at 7, so a successful run shows as 8 and a failed or stopped run leaves
    // 7.
    void init()
    {
        m_recorder = new JobRecorder;
        m_worker = new KWorkerThread(m_recorder);
        m_recorder->worker = m_worker;
        m_doc = new KMultiFlowDoc;
        m_doc->getVariableManager()->setGlobalVariable("BUILDNUMBER", "7");
    }

    // The worker is stopped and joined before anything is deleted, and deleted before the recorder
    // it was given.
    void cleanup()
    {
        m_worker->requestStop();
        m_worker->wait();
        delete m_worker;
        delete m_recorder;
        m_doc = XPtr<KMultiFlowDoc>();
    }

    // Each node starts and ends its job before the next starts; success raises BUILDNUMBER from 7
    // to 8.
    void twoNodesRunInOrder()
    {
        chain(mainFlow(m_doc), {"A", "B"});
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->trace,
                 QStringList({"started:A", "job:A", "started:B", "job:B", "finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Success"));
        QCOMPARE(global(m_doc, "BUILDNUMBER"), std::string("8"));
    }

    // Without a fail condition, -5 does not fail the run but is still stored as A's return value
    // and as LASTERROR.
    void returnValueIsStored()
    {
        const XPtr<KBaseNode> a = node(mainFlow(m_doc), "A");
        m_recorder->resultFor = [](const QString&, int) { return -5; };
        startRun();
        waitForEnd();
        QCOMPARE(nodeReturn(a), std::string("-5"));
        QCOMPARE(global(m_doc, "LASTERROR"), std::string("-5"));
    }

    void conditionalLinks_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("next");
        QTest::newRow("first condition") << 1 << "B";
        QTest::newRow("second condition") << 2 << "C";
        // 5 meets neither "$RETURN==1" nor "$RETURN==2", so the unconditioned link to D is taken.
        QTest::newRow("no condition holds: the unconditioned link") << 5 << "D";
    }

    void conditionalLinks()
    {
        QFETCH(int, result);
        QFETCH(QString, next);
        const XPtr<KFlowDoc> flow = mainFlow(m_doc);
        const XPtr<KBaseNode> a = node(flow, "A");
        // The unconditioned link comes first: a condition that holds wins over it.
        flow->linkNode(a, node(flow, "D"), "");
        flow->linkNode(a, node(flow, "B"), "$RETURN==1");
        flow->linkNode(a, node(flow, "C"), "$RETURN==2");
        // Only A returns the row's value; the node reached after it returns 0.
        m_recorder->resultFor = [result](const QString& name, int) { return name == "A" ? result : 0; };
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A", "started:" + next, "job:" + next, "finished"}));
    }

    // failingRuns is how many first runs of A fail, and expectedRuns is A's total. With 2 retries
    // and every run failing, that is 1 + 2 = 3 runs; with 3 retries and only run 1 failing, run 2
    // passes and the count stops at 2.
    void retries_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<int>("failingRuns");
        QTest::addColumn<int>("expectedRuns");
        QTest::addColumn<QString>("result");
        QTest::newRow("no retries") << 0 << 99 << 1 << "Fail";
        QTest::newRow("all retries used up") << 2 << 99 << 3 << "Fail";
        QTest::newRow("succeeds on the second try") << 3 << 1 << 2 << "Success";
    }

    // On failure the failure flow's F runs once, B never runs and BUILDNUMBER stays 7; on success
    // B runs once and BUILDNUMBER becomes 8.
    void retries()
    {
        QFETCH(int, retries);
        QFETCH(int, failingRuns);
        QFETCH(int, expectedRuns);
        QFETCH(QString, result);
        const QList<XPtr<KBaseNode>> nodes = chain(mainFlow(m_doc), {"A", "B"});
        failWhenNotZero(nodes[0]);
        configOf(nodes[0])->setRetryTimes(retries);
        node(failureFlow(m_doc), "F");
        // run is A's 1-based run number, so "run <= failingRuns" fails exactly the first
        // failingRuns runs.
        m_recorder->resultFor = [failingRuns](const QString& name, int run) {
            return name == "A" && run <= failingRuns ? 1 : 0;
        };
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->runs.value("A"), expectedRuns);
        QCOMPARE(QString::fromStdString(global(m_doc, "BUILDRESULT")), result);
        const bool failed = result == "Fail";
        QCOMPARE(m_recorder->runs.value("F"), failed ? 1 : 0);
        QCOMPARE(m_recorder->runs.value("B"), failed ? 0 : 1);
        QCOMPARE(global(m_doc, "BUILDNUMBER"), std::string(failed ? "7" : "8"));
    }

    // One retry with every run failing gives 2 runs per round. runs is never reset, so the totals
    // are 2 and then 4, which shows the second round gets its retry back.
    void retriesRefillForEachRun()
    {
        const XPtr<KBaseNode> a = node(mainFlow(m_doc), "A");
        failWhenNotZero(a);
        configOf(a)->setRetryTimes(1);
        m_recorder->resultFor = [](const QString&, int) { return 1; };
        for (int round = 1; round <= 2; ++round) {
            // Without this reset, waitForEnd would return at once on the flag left over from round
            // one.
            m_recorder->finished = false;
            startRun();
            waitForEnd();
            QCOMPARE(m_recorder->runs.value("A"), 2 * round);
        }
    }

    // After A fails and no failure flow exists, the worker still reports a start with no node,
    // shown as "started:-". B never runs, and BUILDNUMBER stays 7.
    void failureWithoutFailureFlow()
    {
        m_doc->removeDoc(KMultiFlowDoc::FailureFlow);
        const QList<XPtr<KBaseNode>> nodes = chain(mainFlow(m_doc), {"A", "B"});
        failWhenNotZero(nodes[0]);
        m_recorder->resultFor = [](const QString&, int) { return 1; };
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A", "started:-", "finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Fail"));
        QCOMPARE(global(m_doc, "BUILDNUMBER"), std::string("7"));
    }

    // A fails and leads into the failure flow. F1 also fails and has 2 retries, yet it runs once
    // and F2 still follows.
    void failingNodeInsideFailureFlow()
    {
        const XPtr<KBaseNode> a = node(mainFlow(m_doc), "A");
        failWhenNotZero(a);
        const QList<XPtr<KBaseNode>> handlers = chain(failureFlow(m_doc), {"F1", "F2"});
        failWhenNotZero(handlers[0]);
        configOf(handlers[0])->setRetryTimes(2);
        // A and F1 return 1, and F2 returns 0.
        m_recorder->resultFor = [](const QString& name, int) { return name == "F2" ? 0 : 1; };
        startRun();
        waitForEnd();
        // F1 fails but is neither retried nor sent anywhere else: its link leads on.
        QCOMPARE(m_recorder->trace,
                 QStringList({"started:A", "job:A", "started:F1", "job:F1", "started:F2", "job:F2", "finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Fail"));
    }

    // Nothing is started and no job is run: the trace holds only "finished", and the run fails
    // without raising BUILDNUMBER.
    void missingStartNodeFails()
    {
        // Two unlinked nodes: no start node can be chosen.
        node(mainFlow(m_doc), "A");
        node(mainFlow(m_doc), "B");
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Fail"));
        QCOMPARE(global(m_doc, "BUILDNUMBER"), std::string("7"));
    }

    // Each row builds a node that lacks either its plugin or its configuration.
    void nodeThatCannotRunEndsWithMinusOne_data()
    {
        QTest::addColumn<bool>("withPlugin");
        QTest::addColumn<bool>("withConfig");
        QTest::newRow("no plugin") << false << true;
        QTest::newRow("no configuration") << true << false;
    }

    // Two jobs means the broken node still produced one job, and B ran once. B is reached only
    // through "$LASTERROR==-1", so the broken node must have left LASTERROR at -1; B's own result
    // of 0 then overwrites it.
    void nodeThatCannotRunEndsWithMinusOne()
    {
        QFETCH(bool, withPlugin);
        QFETCH(bool, withConfig);
        const XPtr<PluginConfig> config = makeConfig("command", "Broken", "/bin/true");
        XPtr<KBaseNode> broken(new KBaseNode(withPlugin ? XPtr<KPlugin>(new KPlugin(config)) : XPtr<KPlugin>(),
                                             withConfig ? config : XPtr<PluginConfig>(), KCounter::generateID()));
        mainFlow(m_doc)->addNode(broken);
        const XPtr<KBaseNode> next = node(mainFlow(m_doc), "B");
        mainFlow(m_doc)->linkNode(broken, next, "$LASTERROR==-1");
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->jobs, 2);
        QCOMPARE(m_recorder->runs.value("B"), 1);
        QCOMPARE(global(m_doc, "LASTERROR"), std::string("0"));
    }

    // A breakpoint on B makes the worker wait after A's job and before B starts. step() runs B and
    // waits again before C. go() runs C and D with no further wait, so the count stays 2.
    void debugBreakpointStepGo()
    {
        const QList<XPtr<KBaseNode>> nodes = chain(mainFlow(m_doc), {"A", "B", "C", "D"});
        nodes[1]->setBreakpoint(true);
        startRun(true);
        QTRY_COMPARE(m_worker->debugWaitCount(), quint64(1));
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A"}));

        m_worker->step(); // runs B alone and stops before C
        QTRY_COMPARE(m_worker->debugWaitCount(), quint64(2));
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A", "started:B", "job:B"}));

        m_worker->go(); // on to the end
        waitForEnd();
        QCOMPARE(m_recorder->runs.value("C"), 1);
        QCOMPARE(m_recorder->runs.value("D"), 1);
        QCOMPARE(m_worker->debugWaitCount(), quint64(2));
    }

    // Jobs are held so that pause() arrives while A's job is still open. Ending that job by hand
    // must leave the worker waiting before B, and go() then lets B run.
    void pauseStopsBeforeTheNextNode()
    {
        chain(mainFlow(m_doc), {"A", "B"});
        m_recorder->answerJobs = false;
        startRun(true);
        QTRY_COMPARE(m_recorder->jobs, 1);
        m_worker->pause();
        m_worker->commandFinished(0);
        QTRY_COMPARE(m_worker->debugWaitCount(), quint64(1));
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A"}));
        m_recorder->answerJobs = true;
        m_worker->go();
        waitForEnd();
        QCOMPARE(m_recorder->runs.value("B"), 1);
    }

    // The same sequence in a run without debugging ignores pause(): no wait is counted and B runs.
    void pauseWithoutDebugDoesNothing()
    {
        chain(mainFlow(m_doc), {"A", "B"});
        m_recorder->answerJobs = false;
        startRun(false);
        QTRY_COMPARE(m_recorder->jobs, 1);
        m_worker->pause();
        m_recorder->answerJobs = true;
        m_worker->commandFinished(0);
        waitForEnd();
        QCOMPARE(m_worker->debugWaitCount(), quint64(0));
        QCOMPARE(m_recorder->runs.value("B"), 1);
    }

    // The breakpoint is on the first node, so the wait comes before anything starts; stopping
    // there ends the run with only "finished".
    void stopDuringDebugWait()
    {
        const QList<XPtr<KBaseNode>> nodes = chain(mainFlow(m_doc), {"A", "B"});
        nodes[0]->setBreakpoint(true);
        startRun(true);
        QTRY_COMPARE(m_worker->debugWaitCount(), quint64(1));
        m_worker->requestStop();
        waitForEnd();
        // The node it waited at never starts.
        QCOMPARE(m_recorder->trace, QStringList({"finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Stoped"));
    }

    // A stop while A's job is still open ends the run without commandFinished being called. B
    // never starts, and BUILDNUMBER stays 7.
    void stopDuringJob()
    {
        chain(mainFlow(m_doc), {"A", "B"});
        m_recorder->answerJobs = false;
        startRun();
        QTRY_COMPARE(m_recorder->jobs, 1);
        m_worker->requestStop();
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A", "finished"}));
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Stoped"));
        QCOMPARE(global(m_doc, "BUILDNUMBER"), std::string("7"));
    }

    // One row waits between retries and the other after a successful run, each for 3600 s.
    void stopWakesLongPauses_data()
    {
        QTest::addColumn<bool>("retryPause");
        QTest::newRow("retry pause") << true;
        QTest::newRow("pause after run") << false;
    }

    // The stop comes right after the first job and must end the long wait: no second job is run,
    // and the run ends as stopped well within waitForEnd's limits.
    void stopWakesLongPauses()
    {
        QFETCH(bool, retryPause);
        const XPtr<KBaseNode> a = node(mainFlow(m_doc), "A");
        if (retryPause) {
            failWhenNotZero(a);
            configOf(a)->setRetryTimes(5);
            configOf(a)->setRetryPause(3600);
            m_recorder->resultFor = [](const QString&, int) { return 1; };
        } else {
            configOf(a)->setPauseAfterRun(3600);
        }
        startRun();
        QTRY_COMPARE(m_recorder->jobs, 1);
        m_worker->requestStop();
        // An hour-long pause would leave the test to its time limit.
        waitForEnd();
        QCOMPARE(m_recorder->jobs, 1);
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Stoped"));
    }

    // A second start() while a run is active returns false and keeps the same runId; the active
    // run then ends normally with one job.
    void secondStartRefused()
    {
        chain(mainFlow(m_doc), {"A"});
        m_recorder->answerJobs = false;
        startRun();
        QTRY_COMPARE(m_recorder->jobs, 1);
        const quint64 run = m_worker->runId();
        QVERIFY(!m_worker->start(false));
        QCOMPARE(m_worker->runId(), run);
        m_recorder->answerJobs = true;
        m_worker->commandFinished(0);
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"started:A", "job:A", "finished"}));
    }

    // start() returns false both before any task is assigned and after assignTask is undone by
    // clearTask, and no thread is started.
    void startWithoutTaskDoesNothing()
    {
        QVERIFY(!m_worker->start(false));
        m_worker->assignTask(m_doc, XPtr<KBaseNode>());
        m_worker->clearTask();
        QVERIFY(!m_worker->start(false));
        QVERIFY(!m_worker->isRunning());
    }

    // The job is ended as soon as the test sees it, possibly before the worker has begun to wait.
    // The second call must not end B's job early: B is answered through resultFor once answerJobs
    // is set again.
    void finishedBeforeTheWorkerWaits()
    {
        // The job's end reported before the worker begins to wait must still
        // release it: a stop flag aside, nothing else could.
        chain(mainFlow(m_doc), {"A", "B"});
        m_recorder->answerJobs = false;
        startRun();
        QTRY_COMPARE(m_recorder->jobs, 1);
        m_worker->commandFinished(0);
        m_worker->commandFinished(0); // a late duplicate changes nothing
        m_recorder->answerJobs = true;
        waitForEnd();
        QCOMPARE(m_recorder->runs.value("B"), 1);
    }

    // A chain of 1000 nodes answered at once, with a 120 s limit. waitFor is used so each job
    // costs no sleep. The thread is joined only in cleanup().
    void thousandInstantJobs()
    {
        QStringList names;
        for (int i = 0; i < 1000; ++i)
            names << QStringLiteral("N%1").arg(i);
        chain(mainFlow(m_doc), names);
        startRun();
        QVERIFY(waitFor([this] { return m_recorder->finished; }, 120000));
        QCOMPARE(m_recorder->jobs, 1000);
        QCOMPARE(global(m_doc, "BUILDRESULT"), std::string("Success"));
    }

    void singleTask_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("buildResult");
        QTest::newRow("passes") << 0 << "Success";
        QTest::newRow("fails") << 2 << "Fail";
    }

    // The single task gets its own variable manager, so BUILDRESULT is read from `vars`, not from
    // the document. There is no node, so the worker's top node is null and the trace shows "-".
    void singleTask()
    {
        QFETCH(int, result);
        QFETCH(QString, buildResult);
        const XPtr<PluginConfig> config = makeConfig("buildin", "Alone", "Alone");
        config->getReturnValues()->setFailCondition("$RETURN!=0");
        KVariableManager vars;
        vars.setGlobalVariable("BUILDRESULT", "Running");
        m_recorder->answerJobs = false;
        m_worker->assignSingleTask(m_doc, XPtr<KPlugin>(new KPlugin(config)), config, &vars);
        QVERIFY(m_worker->start(false));
        QTRY_COMPARE(m_recorder->jobs, 1);
        // The runner widget stores the single node's return value itself.
        config->getPluginVar()->setValue("RETURN", std::to_string(result));
        m_worker->commandFinished(result);
        waitForEnd();
        QCOMPARE(m_recorder->trace, QStringList({"started:-", "job:-", "finished"}));
        QCOMPARE(QString::fromStdString(vars.getGlobalVariable("BUILDRESULT")), buildResult);
    }

    // mytool.exe is registered to resolve to /bin/echo under ToolApp. The expected argument list
    // shows the prefix parameter before the fixed text, and the two spaces in "x  y" giving an
    // empty argument between x and y. The quoted parameter stays one argument with $TARGET
    // expanded and its inner quotes kept. The WorkingFolder property becomes the working folder
    // with "=" left intact. The environment holds the ENV-type variable and the inherited HOME.
    void commandLine()
    {
        KCommandPath::instance()->setValue("mytool.exe", "ToolApp", "", "/bin/echo", true);
        KVariableManager* vars = m_doc->getVariableManager();
        vars->setGlobalVariable("TARGET", "out dir");
        vars->setGlobalVariable("TOLVANE_CHILD", "from build", VAR_TYPE_ENV, false, "");
        const XPtr<PluginConfig> config = makeConfig("command", "Tool", "mytool.exe");
        config->setAppName("ToolApp");
        config->setFixedParas("x  y");
        addParameter(config, IConfigItem::PrefixItem, "--pre", "1", PluginConfig::SeparatorSpace);
        addParameter(config, IConfigItem::NormalItem, "-o", "$TARGET/a \"b\"", PluginConfig::SeparatorQuoteWithSpace);
        addParameter(config, IConfigItem::PropertyItem, "WorkingFolder", "/tmp/a=b/$TARGET", PluginConfig::SeparatorNone);
        addNode(mainFlow(m_doc), config);
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->commands.size(), 1);
        QCOMPARE(m_recorder->commands[0],
                 QStringList({"/bin/echo", "--pre", "1", "x", "", "y", "-o", "out dir/a \"b\""}));
        QCOMPARE(m_recorder->workingFolders[0], QString("/tmp/a=b/out dir"));
        const QStringList environment = m_recorder->environments[0];
        QVERIFY(environment.contains("TOLVANE_CHILD=from build"));
        QVERIFY(environment.contains("HOME=" + qEnvironmentVariable("HOME")));
    }

    // The environment a command gets is kept from node to node while the
    // variables it is made of stay the same; any change must reach the next
    // command.
    void commandEnvironmentFollowsTheVariables_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("seen"); // TOLVANE_CHILD of A, B and C ("-": none)
        QTest::newRow("unchanged") << "" << QStringList({"first", "first", "first"});
        QTest::newRow("value changed") << "value" << QStringList({"first", "second", "second"});
        QTest::newRow("removed") << "remove" << QStringList({"first", "-", "-"});
        QTest::newRow("user variable made an environment variable")
            << "type" << QStringList({"-", "made env", "made env"});
        QTest::newRow("a node's own variable") << "node" << QStringList({"first", "own", "first"});
        QTest::newRow("refers to the last return value") << "reference" << QStringList({"r=", "r=3", "r=5"});
    }

    // The rows are told apart by `change`. "type" starts TOLVANE_CHILD as a user variable, which
    // A's environment lacks. "reference" expands $(LASTERROR) for each command: A sees "r=" and B
    // sees "r=3" after A returns 3. C sees "r=5" after B returns 5. "node" gives B its own value
    // for B only.
    void commandEnvironmentFollowsTheVariables()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, seen);
        KVariableManager* vars = m_doc->getVariableManager();
        if (change == "type")
            vars->setGlobalVariable("TOLVANE_CHILD", "made env", VAR_TYPE_USER, false, "");
        else if (change == "reference")
            vars->setGlobalVariable("TOLVANE_CHILD", "r=$(LASTERROR)", VAR_TYPE_ENV, false, "");
        else
            vars->setGlobalVariable("TOLVANE_CHILD", "first", VAR_TYPE_ENV, false, "");
        // LASTERROR starts empty, so the "reference" row's first command sees "r=".
        vars->setGlobalVariable("LASTERROR", "");

        const XPtr<KFlowDoc> flow = mainFlow(m_doc);
        QList<XPtr<KBaseNode>> nodes;
        // Linked the same way as chain(), but with command nodes running /bin/true.
        for (const char* name : {"A", "B", "C"}) {
            nodes << addNode(flow, makeConfig("command", name, "/bin/true"));
            if (nodes.size() > 1)
                flow->linkNode(nodes[nodes.size() - 2], nodes.last(), "");
        }
        if (change == "node")
            configOf(nodes[1])->getPluginVar()->setValue("TOLVANE_CHILD", "own", VAR_TYPE_ENV, false, "");
        // Changes come while the runner handles A's job, before B is chosen.
        m_recorder->resultFor = [vars, change](const QString& name, int) {
            if (name == "A" && change == "value")
                vars->setGlobalVariable("TOLVANE_CHILD", "second", VAR_TYPE_ENV, false, "");
            else if (name == "A" && change == "remove")
                vars->getGlobalVarialbes()->removeValue("TOLVANE_CHILD");
            else if (name == "A" && change == "type")
                vars->setGlobalVariable("TOLVANE_CHILD", "made env", VAR_TYPE_ENV, false, "");
            // A returns 3 and B and C return 5; the "reference" row reads these through LASTERROR.
            return name == "A" ? 3 : 5;
        };
        startRun();
        waitForEnd();

        QStringList values;
        // One environment per command, in the order A, B and C. "-" marks a missing variable, and
        // mid() drops the "TOLVANE_CHILD=" prefix. HOME must be present in every environment.
        for (const QStringList& environment : m_recorder->environments) {
            const QStringList entries = environment.filter(QRegularExpression("^TOLVANE_CHILD="));
            values << (entries.isEmpty() ? QStringLiteral("-") : entries.first().mid(int(strlen("TOLVANE_CHILD="))));
            QVERIFY(environment.contains("HOME=" + qEnvironmentVariable("HOME")));
        }
        QCOMPARE(values, seen);
    }

    // "###" inside a resolved value does not split it, a value resolving to nothing stays as an
    // empty argument, and fixed text stays a separate argument.
    void builtInArguments_data()
    {
        QTest::addColumn<QString>("fixed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("plain") << "" << "a" << QStringList({"-v", "a"});
        QTest::newRow("a value holding the token separator") << "" << "$(VAL)" << QStringList({"-v", "one###two"});
        QTest::newRow("a value resolving to nothing keeps its place") << "" << "$EMPTY" << QStringList({"-v", ""});
        // The kernel starts every parameter text with the separator.
        QTest::newRow("fixed text stays an argument of its own") << "x" << "a" << QStringList({"x", "-v", "a"});
    }

    // value(0) gives an empty list if no job was recorded, so the comparison fails instead of
    // indexing past the end.
    void builtInArguments()
    {
        QFETCH(QString, fixed);
        QFETCH(QString, value);
        QFETCH(QStringList, arguments);
        m_doc->getVariableManager()->setGlobalVariable("VAL", "one###two");
        m_doc->getVariableManager()->setGlobalVariable("EMPTY", "");
        const XPtr<PluginConfig> config = makeConfig("buildin", "B", "B");
        config->setFixedParas(fixed.toStdString());
        addParameter(config, IConfigItem::NormalItem, "-v", value.toStdString(), PluginConfig::SeparatorSpace);
        addNode(mainFlow(m_doc), config);
        startRun();
        waitForEnd();
        QCOMPARE(m_recorder->commands.value(0), arguments);
    }

    // envValue returns everything after the first '=' of the first entry whose name matches
    // exactly. It returns an empty string when no entry matches, so "missing" and "empty value"
    // look alike.
    void envValueKeepsEverythingAfterTheFirstEquals_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringList({"A=1", "WorkingFolder=/w"}) << "/w";
        QTest::newRow("value with =") << QStringList({"WorkingFolder=/a=b=c"}) << "/a=b=c";
        QTest::newRow("empty value") << QStringList({"WorkingFolder="}) << "";
        QTest::newRow("first one wins") << QStringList({"WorkingFolder=1", "WorkingFolder=2"}) << "1";
        QTest::newRow("name is case-sensitive") << QStringList({"workingfolder=/x"}) << "";
        QTest::newRow("missing") << QStringList() << "";
    }

    void envValueKeepsEverythingAfterTheFirstEquals()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, value);
        QCOMPARE(KWorkerThread::envValue(entries, "WorkingFolder"), value);
    }
};

TOLVANE_TEST_MAIN(TestWorker)
#include "tst_worker.moc"
