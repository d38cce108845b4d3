/*
 * Qt Test cases for UIMultiFlowchartView, the widget that shows one tab per flow of a
 * KMultiFlowDoc plus a "Build Variables" tab. The cases check its tool bar, find, variable sets,
 * zoom, drawing mode, signal relays, saving and loading. init() builds a fresh ModalDialogDriver,
 * property pane and view for every case; the driver answers or records each modal box, and
 * cleanup() fails the case if any box appeared unasked. The cases that run flows build their own
 * RunningTabs instead: a real Bramble runner with a three-step chain. The start case uses a
 * RecordingRunner that only keeps what it is handed.
 */
#include "UIMultiFlowchartView.h"

#include "EditorMessages.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"

#include "../Automation/RunnerFixtures.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "Bramble.h"
#include "FancyLineEdit.h"
#include "KMultiFlowDoc.h"
#include "KSearchWidget.h"
#include "KVariableManager.h"
#include "KWorkerThread.h"
#include "UITabWidget.h"
#include "UIValueView.h"
#include "VarListView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// Collects the label of each tab in index order, so a whole tab bar can be compared with one
// QCOMPARE. A widget with no tabs gives an empty list. It is used on the view's own tabs and on
// the value view's inner tabs.
QStringList tabTexts(const QTabWidget* tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to an
// empty one. The save cases use it to prove that a failed save left the old bytes in place.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only if the file opens, truncated, and every byte is written; a short write counts as
// failure. Because of the short-circuit, nothing is written when the open fails.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Searches all tool buttons under the tool bar, nested ones included, for the one whose default
// action is `action`. Returns nullptr if none is found. The cases check the button's visibility,
// not the action's.
QToolButton* buttonFor(const QToolBar* toolbar, const QAction* action)
{
    for (QToolButton* button : toolbar->findChildren<QToolButton*>()) {
        if (button->defaultAction() == action)
            return button;
    }
    return nullptr;
}

// The false reports among the modified signals seen: one per view marked saved.
int savedMarks(const QSignalSpy& spy)
{
    int marks = 0;
    for (const QList<QVariant>& arguments : spy)
        marks += arguments.at(0).toBool() ? 0 : 1;
    return marks;
}

// The value of the first row called `name` in any table of the view.
QString shownValue(const UIValueView* view, const QString& name)
{
    // Looks only in column 0 of each VarListView for an exact name and returns column 1 of the
    // first hit. The "<no row>" result makes a missing row fail a compare instead of matching an
    // empty value.
    for (const VarListView* table : view->findChildren<VarListView*>()) {
        const QList<QTreeWidgetItem*> rows = table->findItems(name, Qt::MatchExactly, 0);
        if (!rows.isEmpty())
            return rows.first()->text(1);
    }
    return QStringLiteral("<no row>");
}

// A runner that records what it is handed instead of running it.
class RecordingRunner : public Bramble
{
public:
    // Keeps the document, log path and start node it was handed. It returns acceptsAssignment, so
    // a case can make the assignment fail.
    bool assignTask(const XPtr<KMultiFlowDoc>& doc, const QString& logFile, const XPtr<KBaseNode>& start) override
    {
        assigned = doc;
        assignedLog = logFile;
        assignedStart = start;
        return acceptsAssignment;
    }
    // Records one entry per call, so the length of `starts` counts the starts and each entry is
    // that start's debug flag.
    void start(bool debug) override { starts << debug; }

    // Test knob and records: true by default. The other fields hold the last assignment and stay
    // null or empty until assignTask is called.
    bool acceptsAssignment = true;
    XPtr<KMultiFlowDoc> assigned;
    QString assignedLog;
    XPtr<KBaseNode> assignedStart;
    QList<bool> starts;
};

// Flow tabs on a real runner, following its runs as a project window does:
// "First" -> "Second" -> "Third", shell steps that end "Success" unless
// their script fails. No property pane: these steps have no form to show.
struct RunningTabs
{
    // `tabs` gets the address of `runner`, which is declared first. Members are built in
    // declaration order, so the runner exists before the view that points at it and is destroyed
    // after it.
    explicit RunningTabs(const QString& folder, const std::string& firstScript = "exit 0")
        : tabs(&runner, nullptr)
    {
        // When unattended, stopping asks nothing. The stop cases turn this off so a driver-chosen
        // button answers the question.
        runner.setUnattended(true);
        // The runner's working signal drives onExecuting, which lets the node items show running
        // and result states during a run.
        QObject::connect(&runner, &Bramble::working, &tabs, &UIMultiFlowchartView::onExecuting);
        const XPtr<KFlowDoc> flow = Fixtures::mainFlow(tabs.document());
        for (const char* name : {"First", "Second", "Third"}) {
            // `nodes` is empty only on the first pass, so only "First" gets the caller's script
            // and the other two always exit 0.
            const XPtr<KBaseNode> node = Fixtures::addShellNode(flow, name, nodes.empty() ? firstScript : "exit 0");
            Fixtures::configOf(node)->addCondition("Success", "$RETURN==0");
            Fixtures::configOf(node)->addCondition("Fail", "$RETURN!=0");
            Fixtures::failWhenNotZero(node);
            // Places the nodes in one column at y = 30, 150 and 270. Clicks at pos + (20, 20) then
            // land on a single node each, and (600, 300) lies clear of them all.
            node->setProperty("x", 40);
            node->setProperty("y", 30 + 120 * int(nodes.size()));
            // Links the previous node to this one with an empty label, making the chain First ->
            // Second -> Third.
            if (!nodes.empty())
                flow->linkNode(nodes.back(), node, "");
            nodes.push_back(node);
        }
        // Only the first node is the start node. The value-view case clears this mark to produce a
        // run with no start node.
        nodes.front()->setStartNode(true);
        tabs.variableManager()->setGlobalVariable("PROJECTNAME", "Tabs");
        // Puts the build log in the case's own scratch folder, so cases do not share a log file.
        tabs.variableManager()->setGlobalVariable("BUILDLOGFILENAME", (folder + "/build.log").toStdString());
        // Builds the node items; item() can find nothing before this.
        view()->buildScene(false);
        tabs.resize(800, 600);
    }
    // Stops any run still going and waits up to 20 s for the runner to go idle before the view and
    // nodes are destroyed. A timeout here is recorded as a failure.
    ~RunningTabs()
    {
        runner.stop();
        QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
    }

    // On a new document this is the Main flow, the first tab. It is null while the variables tab
    // is current.
    UIFlowchartView* view() const { return tabs.currentView(); }
    // Finds the drawn item through the model node's ID.
    UINodeWidget* item(int index) const { return view()->nodeItem(nodes.at(index)->getID()); }
    QStringList results() const
    {
        // One result text per node in chain order. An empty string means that node shows no
        // result.
        QStringList texts;
        for (int i = 0; i < int(nodes.size()); ++i)
            texts << item(i)->resultText();
        return texts;
    }
    // A press and a release at a point of the chart, as the user clicks.
    void click(const QPointF& scenePos) const
    {
        // Maps the scene point into viewport coordinates; mouseClick then sends the press and the
        // release there.
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, view()->mapFromScene(scenePos));
    }
    // Processes events while waiting up to 20 s. Returns false on a timeout, so callers wrap it in
    // QVERIFY.
    bool ends() { return QTest::qWaitFor([this] { return !runner.isRunning(); }, 20000); }
    // The runner writes the run's outcome into this global, e.g. "Success", "Fail" or "Stoped".
    std::string buildResult() const { return tabs.variableManager()->getGlobalVariable("BUILDRESULT"); }

    Bramble runner;
    UIMultiFlowchartView tabs;
    std::vector<XPtr<KBaseNode>> nodes;
};

} // namespace

class FlowTabsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsOneTabPerFlowThenTheVariables();
    void tabButtonsSwitchTabsAndVariableActions_data();
    void tabButtonsSwitchTabsAndVariableActions();
    void findSearchesTheVariablesOnlyOnTheirTab_data();
    void findSearchesTheVariablesOnlyOnTheirTab();
    void nodeChangePopsTheNodeVariables_data();
    void nodeChangePopsTheNodeVariables();
    void minimizedValueViewWaitsForTheRestore();
    void clicksDuringARunLeaveItsStepsAlone();
    void everyRunStartsWithNoStatesShown_data();
    void everyRunStartsWithNoStatesShown();
    void aStoppedRunLeavesNoNodeRunning_data();
    void aStoppedRunLeavesNoNodeRunning();
    void valueViewShowsTheEndOfTheRun_data();
    void valueViewShowsTheEndOfTheRun();
    void scaleTakesOnlyPositiveFactors_data();
    void scaleTakesOnlyPositiveFactors();
    void drawingModeHoldsForEveryView();
    void changesAreRelayed_data();
    void changesAreRelayed();
    void selectionFromAViewReachesThePane_data();
    void selectionFromAViewReachesThePane();

    void blankRequiredVariablesStopTheSave_data();
    void blankRequiredVariablesStopTheSave();
    void aSaveThatFailsKeepsTheModifiedMark_data();
    void aSaveThatFailsKeepsTheModifiedMark();
    void aWrittenFileClearsTheModifiedMark();

    void startHandsTheDocumentToTheRunner_data();
    void startHandsTheDocumentToTheRunner();

    void aTruncatedFileAsksWhetherToContinue_data();
    void aTruncatedFileAsksWhetherToContinue();
    void aGoodFileLoadsWithoutAsking();

private:
    QString scratch(const QString& name) const
    {
        // Each case gets its own directory from the test environment, named after the case.
        return TestEnvironment::current()->makeScratchDirectory(name);
    }
    // A build file with an extra flow "Deploy", written by the model itself.
    QString writeBuildFile(const QString& folder) const;
    QAction* tabButton(const QString& text) const;

    // Destroyed explicitly in cleanup(): tabs first, then pane, then driver. The view holds a raw
    // pointer to the pane.
    std::unique_ptr<ModalDialogDriver> m_driver;
    std::unique_ptr<UIPropertyPane> m_pane;
    std::unique_ptr<UIMultiFlowchartView> m_tabs;
};

void FlowTabsTest::init()
{
    // The driver exists before any widget, so every box the view raises is caught.
    m_driver = std::make_unique<ModalDialogDriver>();
    m_pane = std::make_unique<UIPropertyPane>();
    // No runner is given: these cases never start a run on m_tabs.
    m_tabs = std::make_unique<UIMultiFlowchartView>(nullptr, m_pane.get());
    m_tabs->resize(800, 600);
}

void FlowTabsTest::cleanup()
{
    // The unattended flag is shared global state. The unattended load row sets it, so it is reset
    // here before the next case.
    EditorMessages::setUnattended(false);
    m_tabs.reset();
    m_pane.reset();
    // Checked after the widgets are gone, so boxes raised during teardown count as unexpected too.
    QCOMPARE(m_driver->unexpectedDialogs(), QStringList());
    m_driver.reset();
}

QString FlowTabsTest::writeBuildFile(const QString& folder) const
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->addDoc("Deploy");
    // Forty filler globals make the file long enough that cutting it in half ends inside content;
    // the truncation case requires more than 200 bytes.
    for (int i = 0; i < 40; ++i)
        doc->getVariableManager()->setGlobalVariable("FILLER" + std::to_string(i), "some value");
    const QString path = folder + QStringLiteral("/project.tvp");
    // Written by the model's own saver, so an uncut file is one the loader accepts. It holds the
    // default flows plus "Deploy".
    doc->saveXML(path.toStdString());
    return path;
}

QAction* FlowTabsTest::tabButton(const QString& text) const
{
    // Matches the action text exactly, the variables tab included. Unknown text gives nullptr, and
    // cases that call trigger() on the result rely on the text existing.
    for (QAction* action : m_tabs->tabButtons()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void FlowTabsTest::showsOneTabPerFlowThenTheVariables()
{
    m_tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tabs.get()));

    // A new document has two flows, and the variables tab comes last.
    QCOMPARE(tabTexts(m_tabs->tabWidget()),
             QStringList({QStringLiteral("Main"), QStringLiteral("On Failure"), QStringLiteral("Build Variables")}));
    QCOMPARE(m_tabs->tabWidget()->currentIndex(), 0);
    QVERIFY(m_tabs->currentView());
    QCOMPARE(m_tabs->currentView()->flow(), m_tabs->document()->getDoc(KMultiFlowDoc::MainFlow));

    // Tool bar: three checkable tab buttons (the first checked), the variable
    // buttons hidden, then the find bar.
    QStringList visible;
    QList<bool> checked;
    QToolBar* toolbar = m_tabs->toolBar();
    for (QAction* entry : toolbar->actions()) {
        if (entry->isSeparator() || !entry->isVisible())
            continue;
        QWidget* widget = toolbar->widgetForAction(entry);
        if (auto button = qobject_cast<QToolButton*>(widget)) {
            visible << button->defaultAction()->text();
            QVERIFY(button->defaultAction()->isCheckable());
            checked << button->defaultAction()->isChecked();
        } else if (widget == m_tabs->searchWidget()) {
            visible << QStringLiteral("<find>");
        }
    }
    QCOMPARE(visible, QStringList({QStringLiteral("Main"), QStringLiteral("On Failure"),
                                   QStringLiteral("Build Variables"), QStringLiteral("<find>")}));
    QCOMPARE(checked, QList<bool>({true, false, false}));
    // Each variable action still has a button on the tool bar, but that button stays hidden while
    // a flow tab is current.
    for (QAction* action : m_tabs->variableActions()) {
        QVERIFY(action);
        QVERIFY(buttonFor(toolbar, action));
        QVERIFY2(!buttonFor(toolbar, action)->isVisible(), qPrintable(action->text()));
    }
}

void FlowTabsTest::tabButtonsSwitchTabsAndVariableActions_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<int>("currentTab");
    QTest::addColumn<bool>("variableActionsShown");

    QTest::newRow("variables") << QStringList{QStringLiteral("Build Variables")} << 2 << true;
    QTest::newRow("a flow") << QStringList{QStringLiteral("On Failure")} << 1 << false;
    QTest::newRow("variables, then a flow")
        << QStringList{QStringLiteral("Build Variables"), QStringLiteral("Main")} << 0 << false;
    // Clicks the tab that is already current, which must change nothing.
    QTest::newRow("the current tab again") << QStringList{QStringLiteral("Main")} << 0 << false;
}

void FlowTabsTest::tabButtonsSwitchTabsAndVariableActions()
{
    QFETCH(QStringList, clicks);
    QFETCH(int, currentTab);
    QFETCH(bool, variableActionsShown);

    m_tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tabs.get()));
    // Counts updateToolbar emissions caused by the clicks.
    QSignalSpy updateToolbar(m_tabs.get(), &UIMultiFlowchartView::updateToolbar);
    for (const QString& text : clicks) {
        QAction* button = tabButton(text);
        QVERIFY(button);
        button->trigger();
    }
    QCOMPARE(m_tabs->tabWidget()->currentIndex(), currentTab);
    // The only row with no emission is a single click on Main, which is already current.
    // "variables, then a flow" also ends on tab 0, but its first click is a real switch and emits.
    QCOMPARE(updateToolbar.isEmpty(), currentTab == 0 && clicks.size() == 1);
    for (QAction* button : m_tabs->tabButtons())
        QCOMPARE(button->isChecked(), button == tabButton(clicks.last()));
    for (QAction* action : m_tabs->variableActions())
        QTRY_COMPARE(buttonFor(m_tabs->toolBar(), action)->isVisible(), variableActionsShown);
    // Exactly the variables tab has no flow view behind it.
    QCOMPARE(m_tabs->currentView() == nullptr, variableActionsShown);
}

void FlowTabsTest::findSearchesTheVariablesOnlyOnTheirTab_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("searchesVariables");

    QTest::newRow("variables tab") << QStringLiteral("Build Variables") << true;
    QTest::newRow("flow tab") << QStringLiteral("On Failure") << false;
}

void FlowTabsTest::findSearchesTheVariablesOnlyOnTheirTab()
{
    QFETCH(QString, tab);
    QFETCH(bool, searchesVariables);

    // The needle stands only in the node's set, the tab after the globals.
    XPtr<KVariable> nodeVariables(new KVariable);
    nodeVariables->setValue("NEEDLE_IN_NODE", "x");
    // The needle exists only in this node-level set. onNodeChange(true) then refreshes the value
    // view with the set still present.
    m_tabs->variableManager()->pushVariables(KVariableManager::NodeLevel, "Compile Var", nodeVariables);
    m_tabs->onNodeChange(true);
    auto valueTabs = m_tabs->valueView()->findChild<QTabWidget*>();
    QVERIFY(valueTabs);
    // The globals tab is current, and the node set's tab follows it.
    const int globalsTab = valueTabs->currentIndex();
    QCOMPARE(valueTabs->tabText(globalsTab + 1), QStringLiteral("Compile Var"));

    m_tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tabs.get()));
    tabButton(tab)->trigger();
    KSearchWidget* search = m_tabs->searchWidget();
    search->toggleAction()->trigger();
    QVERIFY(search->searchEdit());
    search->searchEdit()->setText(QStringLiteral("NEEDLE_IN_NODE"));
    // On the variables tab, find moves the value view to the tab holding the match. On a flow tab
    // it leaves the value view on the globals.
    m_tabs->onFindNext();

    QCOMPARE(valueTabs->currentIndex(), searchesVariables ? globalsTab + 1 : globalsTab);
    // Find never switches the outer tab.
    QCOMPARE(m_tabs->tabWidget()->tabText(m_tabs->tabWidget()->currentIndex()), tab);
}

void FlowTabsTest::nodeChangePopsTheNodeVariables_data()
{
    QTest::addColumn<bool>("onNode");
    QTest::addColumn<bool>("nodeSetKept");

    QTest::newRow("a node selected") << true << true;
    QTest::newRow("no node selected") << false << false;
}

void FlowTabsTest::nodeChangePopsTheNodeVariables()
{
    QFETCH(bool, onNode);
    QFETCH(bool, nodeSetKept);

    KVariableManager* variables = m_tabs->variableManager();
    XPtr<KVariable> nodeVariables(new KVariable);
    nodeVariables->setValue("NODE_ONLY", "1");
    variables->pushVariables(KVariableManager::NodeLevel, "Compile Var", nodeVariables);
    auto valueTabs = m_tabs->valueView()->findChild<QTabWidget*>();
    QVERIFY(valueTabs);
    // Counted after the push, so the node set is included in setsBefore.
    const int setsBefore = int(variables->sets().size());

    // True keeps the node-level set; false pops it.
    m_tabs->onNodeChange(onNode);

    QCOMPARE(variables->getVariable("NODE_ONLY") == "1", nodeSetKept);
    QCOMPARE(int(variables->sets().size()), nodeSetKept ? setsBefore : setsBefore - 1);
    // The value view shows the sets as they are now.
    QCOMPARE(valueTabs->count(), int(variables->sets().size()));
    QCOMPARE(tabTexts(valueTabs).contains(QStringLiteral("Compile Var")), nodeSetKept);
}

// The running step's variables are the worker's: clicks in the chart, on
// nodes or beside them, neither take them nor fail the step.
void FlowTabsTest::clicksDuringARunLeaveItsStepsAlone()
{
    // The first step sleeps 2 s so that every click lands while it runs.
    RunningTabs run(scratch(QStringLiteral("clicks")), "sleep 2");
    run.tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&run.tabs));
    QVERIFY(run.tabs.start(false));
    QTRY_VERIFY_WITH_TIMEOUT(run.item(0)->isRunning(), 10000);

    // Lies beside the node column at x = 40.
    const QPointF emptyCanvas(600, 300);
    // Empty canvas, the running node, the next node, then empty canvas again: this covers both
    // selecting and clearing during a run.
    for (const QPointF& at : {emptyCanvas, run.item(0)->pos() + QPointF(20, 20),
                              run.item(1)->pos() + QPointF(20, 20), emptyCanvas})
        run.click(at);
    QVERIFY2(run.item(0)->isRunning(), "the clicks came after the first step");

    // All three steps still succeed, so the clicks failed nothing.
    QVERIFY(run.ends());
    QCOMPARE(run.buildResult(), std::string("Success"));
    QCOMPARE(run.results(), QStringList({"Success", "Success", "Success"}));

    // With no run going, a click beside the nodes takes the node level away.
    run.click(run.item(1)->pos() + QPointF(20, 20));
    // Counts the sets at node level.
    const auto nodeLevelSets = [&run] {
        int count = 0;
        for (const KVariableManager::VariableSet& set : run.tabs.variableManager()->sets())
            count += set.level == KVariableManager::NodeLevel ? 1 : 0;
        return count;
    };
    QVERIFY(nodeLevelSets() > 0);
    run.click(emptyCanvas);
    QCOMPARE(nodeLevelSets(), 0);
}

void FlowTabsTest::everyRunStartsWithNoStatesShown_data()
{
    QTest::addColumn<QString>("kind");
    // What each node shows once that run ended, or paused.
    QTest::addColumn<QStringList>("results");

    // Each row's second run must clear the first run's three "Success" marks before it starts.
    QTest::newRow("whole flow, the same results again") << "whole" << QStringList{"Success", "Success", "Success"};
    QTest::newRow("from the second node") << "from" << QStringList{"", "Success", "Success"};
    QTest::newRow("the third node alone") << "one" << QStringList{"", "", "Success"};
    QTest::newRow("debug, paused before the second node") << "debug" << QStringList{"Success", "", ""};
}

void FlowTabsTest::everyRunStartsWithNoStatesShown()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, results);

    RunningTabs run(scratch(QStringLiteral("states")));
    run.tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&run.tabs));
    QVERIFY(run.tabs.start(false));
    QVERIFY(run.ends());
    // The first full run leaves every node showing "Success".
    QCOMPARE(run.results(), QStringList({"Success", "Success", "Success"}));

    if (kind == QLatin1String("whole")) {
        QVERIFY(run.tabs.start(false));
    } else if (kind == QLatin1String("from")) {
        // Runs from the second node, so the first node's old mark must disappear.
        run.view()->runFrom(false, run.item(1));
    } else if (kind == QLatin1String("one")) {
        // Selects only the third node, then runs just that node.
        run.click(run.item(2)->pos() + QPointF(20, 20));
        QCOMPARE(run.view()->selectedNodes(), QList<UINodeWidget*>{run.item(2)});
        run.view()->onRunCurrent();
    } else {
        // The debug run pauses before the second node, after the first has finished.
        run.item(1)->setBreakpoint(true);
        QVERIFY(run.tabs.start(true));
    }
    // The runner is already busy when the start call returns.
    QVERIFY(run.runner.isRunning());
    if (kind == QLatin1String("debug")) {
        // Waits until the worker sits at the breakpoint and the first node shows its result.
        QTRY_VERIFY_WITH_TIMEOUT(run.runner.getWorker()->isDebugWaiting() && !run.item(0)->resultText().isEmpty(),
                                 20000);
    } else {
        QVERIFY(run.ends());
    }

    QCOMPARE(run.results(), results);
    for (int i = 0; i < results.size(); ++i) {
        // No node stays marked running, and a node shows a result exactly when its expected text
        // is non-empty.
        QVERIFY2(!run.item(i)->isRunning(), qPrintable(QString::number(i)));
        QCOMPARE(run.item(i)->isResultShown(), !results.at(i).isEmpty());
    }
}

// However a run stops, the node it cut short shows "Stoped", as the brief
// log does; no node stays marked running, and none is the working node.
void FlowTabsTest::aStoppedRunLeavesNoNodeRunning_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("debug");
    QTest::addColumn<QStringList>("results");

    // Only the cut-short first step shows "Stoped"; the other two never ran.
    const QStringList firstStopped{"Stoped", "", ""};
    QTest::newRow("try stop") << "Try &Stop" << false << firstStopped;
    QTest::newRow("kill") << "&Kill" << false << firstStopped;
    QTest::newRow("termination signal") << "signal" << false << firstStopped;
    QTest::newRow("paused debug run, its step running") << "Try &Stop" << true << firstStopped;
    // An empty way means there is no box to answer: the run is stopped while paused at a
    // breakpoint, between steps.
    QTest::newRow("debug run paused before a node") << "" << true << QStringList{"Success", "", ""};
}

void FlowTabsTest::aStoppedRunLeavesNoNodeRunning()
{
    QFETCH(QString, way);
    QFETCH(bool, debug);
    QFETCH(QStringList, results);

    // Only the last row stops a run that is paused before a node.
    const bool beforeANode = debug && way.isEmpty();
    // A 60 s step ensures the stop arrives mid-step; the breakpoint row needs a step that
    // finishes.
    RunningTabs run(scratch(QStringLiteral("stopped")), beforeANode ? "exit 0" : "sleep 60");
    // Only the signal row runs unattended. The others stop attended and answer the question with
    // `way`.
    run.runner.setUnattended(way == QLatin1String("signal"));
    run.tabs.show();
    QVERIFY(QTest::qWaitForWindowExposed(&run.tabs));
    if (beforeANode)
        run.item(1)->setBreakpoint(true);
    QVERIFY(run.tabs.start(debug));
    if (beforeANode) {
        QTRY_VERIFY_WITH_TIMEOUT(run.runner.getWorker()->isDebugWaiting() && !run.item(0)->resultText().isEmpty(),
                                 20000);
    } else {
        // Waits until the step's child process is really running, so the stop hits a live process.
        QTRY_VERIFY_WITH_TIMEOUT(run.item(0)->isRunning() && run.runner.getProcess()
                                     && run.runner.getProcess()->state() == QProcess::Running,
                                 20000);
        // Pauses the debug run while its step is running.
        if (debug)
            run.runner.pause();
    }

    if (way == QLatin1String("signal")) {
        run.runner.stopOnTerminationSignal();
    } else {
        // The click is queued before stop(), because stop() shows the box modally and blocks until
        // it is answered.
        if (!way.isEmpty())
            m_driver->clickButton(way);
        run.runner.stop();
    }

    // Checked with no wait: stop() returns only once the run is over.
    QVERIFY(!run.runner.isRunning());
    QCOMPARE(run.buildResult(), std::string("Stoped"));
    QCOMPARE(run.results(), results);
    for (int i = 0; i < results.size(); ++i) {
        QVERIFY2(!run.item(i)->isRunning(), qPrintable(QString::number(i)));
        QCOMPARE(run.item(i)->isResultShown(), !results.at(i).isEmpty());
    }
    // No node is left as the view's working node.
    QVERIFY(!run.view()->workingNode());
}

// Once a run has ended, however it ended, the variable view shows the
// document's result and build number, also when the window was minimized
// at the end.
void FlowTabsTest::valueViewShowsTheEndOfTheRun_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("buildResult");

    // Eight rows: each way a run ends, with the window shown normally and minimized.
    for (const bool minimized : {false, true}) {
        const char* const shown = minimized ? ", minimized" : "";
        QTest::addRow("success%s", shown) << "success" << minimized << "Success";
        QTest::addRow("failure%s", shown) << "failure" << minimized << "Fail";
        QTest::addRow("stop%s", shown) << "stop" << minimized << "Stoped";
        QTest::addRow("no start node%s", shown) << "no start node" << minimized << "Fail";
    }
}

void FlowTabsTest::valueViewShowsTheEndOfTheRun()
{
    QFETCH(QString, end);
    QFETCH(bool, minimized);
    QFETCH(QString, buildResult);

    // A failing first step gives "Fail", a 60 s step leaves time to stop it, and all other rows
    // succeed.
    const std::string firstScript = end == QLatin1String("failure") ? "exit 1"
        : end == QLatin1String("stop")                            ? "sleep 60"
                                                                  : "exit 0";
    RunningTabs run(scratch(QStringLiteral("valueview")), firstScript);
    if (end == QLatin1String("no start node")) {
        // Two nodes that no link leads to, and no start mark.
        run.nodes.front()->setStartNode(false);
        Fixtures::addShellNode(Fixtures::mainFlow(run.tabs.document()), "Loose", "exit 0");
    }
    // The build number starts at 7 so that a rise to 8 can be seen.
    run.tabs.variableManager()->setGlobalVariable("BUILDNUMBER", "7");
    UIValueView* view = run.tabs.valueView();
    // Fills the value view before the run, so a later refresh is needed for new values to appear.
    run.tabs.onNodeChange(true);
    QCOMPARE(shownValue(view, "BUILDNUMBER"), QStringLiteral("7"));
    if (minimized)
        run.tabs.showMinimized();
    else
        run.tabs.show();
    // A minimized window may never be exposed, so the wait counts only for a normal one.
    QVERIFY(QTest::qWaitForWindowExposed(&run.tabs) || minimized);

    QVERIFY(run.tabs.start(false));
    if (end == QLatin1String("stop")) {
        // Stops only once the first step's process is running.
        QTRY_VERIFY_WITH_TIMEOUT(run.runner.getProcess() && run.runner.getProcess()->state() == QProcess::Running,
                                 20000);
        run.runner.stop();
    }
    QVERIFY(run.ends());
    QCOMPARE(run.buildResult(), buildResult.toStdString());
    if (minimized) {
        // The restore is what lets a view that was minimized at the end catch up.
        run.tabs.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&run.tabs));
    }
    KVariableManager* variables = run.tabs.variableManager();
    // The view must show what the manager holds now, not what it held at the start.
    QCOMPARE(shownValue(view, "BUILDRESULT"), QString::fromStdString(variables->getGlobalVariable("BUILDRESULT")));
    QCOMPARE(shownValue(view, "BUILDNUMBER"), QString::fromStdString(variables->getGlobalVariable("BUILDNUMBER")));
    // Only a successful run raises the build number, 7 to 8. Failure, a stop and a run with no
    // start node all leave it at 7.
    QCOMPARE(shownValue(view, "BUILDNUMBER"), end == QLatin1String("success") ? "8" : "7");
}

// A run changes the node's sets at every step; a minimized window's value
// view is filled once, when the window is restored.
void FlowTabsTest::minimizedValueViewWaitsForTheRestore()
{
    KVariableManager* variables = m_tabs->variableManager();
    auto valueTabs = m_tabs->valueView()->findChild<QTabWidget*>();
    QVERIFY(valueTabs);
    // The tabs the value view had before the window was minimized.
    const QStringList before = tabTexts(valueTabs);
    m_tabs->showMinimized();

    XPtr<KVariable> nodeVariables(new KVariable);
    nodeVariables->setValue("NODE_ONLY", "1");
    variables->pushVariables(KVariableManager::NodeLevel, "Compile Var", nodeVariables);
    m_tabs->onNodeChange(true);
    // While minimized, the node change leaves the value view's tabs as they were.
    QCOMPARE(tabTexts(valueTabs), before);

    // Restoring the window fills the view once, with every set and one tab per set.
    m_tabs->showNormal();
    QVERIFY(tabTexts(valueTabs).contains(QStringLiteral("Compile Var")));
    QCOMPARE(valueTabs->count(), int(variables->sets().size()));
}

void FlowTabsTest::scaleTakesOnlyPositiveFactors_data()
{
    QTest::addColumn<double>("sx");
    QTest::addColumn<double>("sy");
    QTest::addColumn<double>("factor");

    QTest::newRow("zoom in") << 1.25 << 1.25 << 1.25;
    QTest::newRow("zoom out") << 0.8 << 0.8 << 0.8;
    // A negative or zero factor is ignored, so the zoom stays at 1.0.
    QTest::newRow("mirror") << -1.0 << 1.0 << 1.0;
    QTest::newRow("zero") << 0.0 << 1.0 << 1.0;
}

void FlowTabsTest::scaleTakesOnlyPositiveFactors()
{
    QFETCH(double, sx);
    QFETCH(double, sy);
    QFETCH(double, factor);

    m_tabs->scale(sx, sy);
    QCOMPARE(m_tabs->zoomFactor(), factor);
    // The current view's vertical scale follows the zoom, e.g. 1.25 for "zoom in".
    QCOMPARE(m_tabs->currentView()->transform().m22(), factor);
    // The variables tab has no view to scale.
    tabButton(QStringLiteral("Build Variables"))->trigger();
    // The variables tab reports 1.0, since it has no view to scale.
    QCOMPARE(m_tabs->zoomFactor(), 1.0);
    m_tabs->scale(2.0, 2.0);
    tabButton(QStringLiteral("Main"))->trigger();
    // Main keeps its earlier factor, so the scale(2.0, 2.0) on the variables tab reached no flow
    // view.
    QCOMPARE(m_tabs->zoomFactor(), factor);
}

void FlowTabsTest::drawingModeHoldsForEveryView()
{
    // The mode is handed to every flow view, not just the current one.
    m_tabs->setDrawingMode(ConnectionMode);
    for (UIFlowchartView* view : m_tabs->flowViews())
        QCOMPARE(view->drawingMode(), ConnectionMode);
    QCOMPARE(m_tabs->drawingMode(), ConnectionMode);
    tabButton(QStringLiteral("Build Variables"))->trigger();
    // The variables tab always reports SelectionMode.
    QCOMPARE(m_tabs->drawingMode(), SelectionMode);
}

void FlowTabsTest::changesAreRelayed_data()
{
    QTest::addColumn<QString>("source");

    QTest::newRow("first flow view") << QStringLiteral("Main");
    QTest::newRow("last flow view") << QStringLiteral("On Failure");
    QTest::newRow("value view") << QStringLiteral("Build Variables");
}

void FlowTabsTest::changesAreRelayed()
{
    QFETCH(QString, source);

    QSignalSpy modified(m_tabs.get(), &UIMultiFlowchartView::flowViewModified);
    tabButton(source)->trigger();
    // A flow tab relays its own view's signal. The variables tab has no view, so its value view's
    // signal is emitted instead.
    if (UIFlowchartView* view = m_tabs->currentView())
        emit view->flowViewModified(true);
    else
        emit m_tabs->valueView()->varModified(true);
    // Each source is relayed exactly once, with its flag kept.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(modified.at(0).at(0).toBool(), true);
}

void FlowTabsTest::selectionFromAViewReachesThePane_data()
{
    QTest::addColumn<bool>("fromView");
    QTest::addColumn<bool>("shown");

    QTest::newRow("a view selects") << true << true;
    QTest::newRow("called directly") << false << false;
}

void FlowTabsTest::selectionFromAViewReachesThePane()
{
    QFETCH(bool, fromView);
    QFETCH(bool, shown);

    UIFlowchartView* view = m_tabs->currentView();
    QVERIFY(view);
    // A stack item in the current view's scene; it lives only until the case ends.
    UINodeWidget item(view->scene(), view);
    if (fromView)
        emit view->selectNode(&item);
    else
        m_tabs->onNodeSelectionChange(&item);
    // Only a selection that comes through a view's signal reaches the pane. Calling the slot
    // directly shows nothing there.
    QCOMPARE(m_pane->currentNode() == &item, shown);

    // A view that selects nothing clears the pane.
    emit view->selectNode(nullptr);
    QCOMPARE(m_pane->currentNode(), nullptr);
    QCOMPARE(m_pane->kind(), UIPropertyPane::ShowsNothing);
}

void FlowTabsTest::blankRequiredVariablesStopTheSave_data()
{
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("named");

    QTest::newRow("one blank") << QStringList{QStringLiteral("SIGNING_KEY")} << QStringList{QString()}
                               << QStringList{QStringLiteral("SIGNING_KEY")};
    QTest::newRow("two blank of three")
        << QStringList{QStringLiteral("A_KEY"), QStringLiteral("B_FILLED"), QStringLiteral("C_KEY")}
        << QStringList{QString(), QStringLiteral("set"), QString()}
        << QStringList{QStringLiteral("A_KEY"), QStringLiteral("C_KEY")};
}

void FlowTabsTest::blankRequiredVariablesStopTheSave()
{
    QFETCH(QStringList, required);
    QFETCH(QStringList, values);
    QFETCH(QStringList, named);

    const QString path = scratch(QStringLiteral("blank")) + QStringLiteral("/project.tvp");
    const QByteArray before("an older build file, left as it is");
    QVERIFY(writeAll(path, before));
    for (int i = 0; i < required.size(); ++i) {
        // Each name is set as a user variable with the flag this case treats as required; an empty
        // value makes it blank.
        m_tabs->variableManager()->setGlobalVariable(required.at(i).toStdString(), values.at(i).toStdString(),
                                                     VAR_TYPE_USER, true, "");
    }
    QSignalSpy modified(m_tabs.get(), &UIMultiFlowchartView::flowViewModified);

    // Queued before save(), because the error box is modal and blocks save until OK is clicked.
    m_driver->clickButton(QStringLiteral("OK"));
    QVERIFY(!m_tabs->save(path));

    QCOMPARE(m_driver->seenDialogs().size(), 1);
    const QString box = m_driver->seenDialogs().constFirst();
    QVERIFY2(box.startsWith(QStringLiteral("Save Build File Error / ")), qPrintable(box));
    // After the header, the box lists each blank name on its own CRLF-ended line. In "two blank of
    // three", B_FILLED has a value and is left out.
    QVERIFY2(box.contains(QStringLiteral("required and should not be blank: \r\n ") + named.join(QStringLiteral("\r\n"))
                          + QStringLiteral("\r\n")),
             qPrintable(box));
    // The blank check comes before any write, so the old bytes stay exactly as they were.
    QCOMPARE(readAll(path), before);
    // No view was marked saved.
    QCOMPARE(savedMarks(modified), 0);
}

void FlowTabsTest::aSaveThatFailsKeepsTheModifiedMark_data()
{
    QTest::addColumn<QString>("obstacle");

    QTest::newRow("a path through a regular file") << QStringLiteral("file");
    QTest::newRow("a folder in the file's place") << QStringLiteral("folder");
}

void FlowTabsTest::aSaveThatFailsKeepsTheModifiedMark()
{
    QFETCH(QString, obstacle);

    const QString folder = scratch(QStringLiteral("fails"));
    QString path;
    // A path through a regular file cannot be created. In the other row, a folder already takes
    // the file's name.
    if (obstacle == QLatin1String("file")) {
        QVERIFY(writeAll(folder + QStringLiteral("/notafolder"), "kept"));
        path = folder + QStringLiteral("/notafolder/project.tvp");
    } else {
        path = folder + QStringLiteral("/project.tvp");
        QVERIFY(QDir(folder).mkdir(QStringLiteral("project.tvp")));
    }
    QSignalSpy modified(m_tabs.get(), &UIMultiFlowchartView::flowViewModified);

    m_driver->clickButton(QStringLiteral("OK"));
    QVERIFY(!m_tabs->save(path));

    QCOMPARE(m_driver->seenDialogs().size(), 1);
    const QString box = m_driver->seenDialogs().constFirst();
    // The box names the path that failed.
    QVERIFY2(box.startsWith(QStringLiteral("Save Build File Error / File ") + path), qPrintable(box));
    // The reason the model gave follows the file name.
    QVERIFY2(box.contains(QStringLiteral("Cannot save the build file")), qPrintable(box));
    QCOMPARE(savedMarks(modified), 0);
    // The obstacle itself is left as it was.
    if (obstacle == QLatin1String("file"))
        QCOMPARE(readAll(folder + QStringLiteral("/notafolder")), QByteArray("kept"));
    else
        QVERIFY(QFileInfo(path).isDir());
    // A failed save does not move the document to the new path.
    QVERIFY(m_tabs->document()->getFileName() != path.toStdString());
}

void FlowTabsTest::aWrittenFileClearsTheModifiedMark()
{
    const QString path = scratch(QStringLiteral("written")) + QStringLiteral("/project.tvp");
    QSignalSpy modified(m_tabs.get(), &UIMultiFlowchartView::flowViewModified);
    QVERIFY(m_tabs->save(path));
    QVERIFY(QFileInfo(path).size() > 0);
    // One false emission per flow view; a new document has two.
    QCOMPARE(savedMarks(modified), m_tabs->flowViews().size());
    QVERIFY(m_driver->seenDialogs().isEmpty());
}

void FlowTabsTest::startHandsTheDocumentToTheRunner_data()
{
    QTest::addColumn<bool>("debug");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("run") << false << true;
    QTest::newRow("debug run") << true << true;
    // A runner that refuses the assignment is not started on an older one.
    QTest::newRow("assignment refused") << false << false;
}

void FlowTabsTest::startHandsTheDocumentToTheRunner()
{
    QFETCH(bool, debug);
    QFETCH(bool, accepted);

    RecordingRunner runner;
    runner.acceptsAssignment = accepted;
    UIMultiFlowchartView tabs(&runner, m_pane.get());
    const QString folder = scratch(QStringLiteral("start"));
    tabs.document()->setFileName((folder + QStringLiteral("/project.tvp")).toStdString());
    tabs.variableManager()->setGlobalVariable("LOGNAME_PART", "nightly");
    tabs.variableManager()->setGlobalVariable("BUILDLOGFILENAME", "logs/$(LOGNAME_PART).log");

    // start() returns false in every row here, accepted or not.
    QVERIFY(!tabs.start(debug));

    QCOMPARE(runner.assigned, tabs.document());
    // The relative log name has $(LOGNAME_PART) expanded and is placed under the folder of the
    // document file: logs/$(LOGNAME_PART).log becomes <folder>/logs/nightly.log.
    QCOMPARE(runner.assignedLog, folder + QStringLiteral("/logs/nightly.log"));
    // No start node is handed over, so the run covers the whole flow.
    QVERIFY(!runner.assignedStart);
    // start is called once, with the debug flag, only when the assignment was accepted.
    QCOMPARE(runner.starts, accepted ? QList<bool>{debug} : QList<bool>{});
}

void FlowTabsTest::aTruncatedFileAsksWhetherToContinue_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("kept");

    QTest::newRow("Continue") << QStringLiteral("Continue") << true;
    QTest::newRow("Cancel Open") << QStringLiteral("Cancel Open") << false;
    // Unattended, the answer is the one that writes nothing.
    QTest::newRow("unattended") << QString() << false;
}

void FlowTabsTest::aTruncatedFileAsksWhetherToContinue()
{
    QFETCH(QString, answer);
    QFETCH(bool, kept);

    const QString folder = scratch(QStringLiteral("truncated"));
    const QString path = writeBuildFile(folder);
    const QByteArray whole = readAll(path);
    QVERIFY(whole.size() > 200);
    // Keeps the first half of the file, cutting it inside its content.
    QVERIFY(writeAll(path, whole.left(whole.size() / 2)));

    // The window's document so far: a file of its own, and a variable set.
    const XPtr<KMultiFlowDoc> before = m_tabs->document();
    const std::string oldFile = (folder + QStringLiteral("/old.tvp")).toStdString();
    before->setFileName(oldFile);
    before->getVariableManager()->setGlobalVariable("OLD_MARK", "kept");
    const QList<UIFlowchartView*> viewsBefore = m_tabs->flowViews();
    const QStringList tabsBefore = tabTexts(m_tabs->tabWidget());

    // Unattended, no box is shown and the load takes the answer that writes nothing. Otherwise the
    // driver clicks the row's answer.
    if (answer.isEmpty())
        EditorMessages::setUnattended(true);
    else
        m_driver->clickButton(answer);
    // load() returns true exactly when the half-read document replaces the current one.
    QCOMPARE(m_tabs->load(path), kept);

    if (!answer.isEmpty()) {
        QCOMPARE(m_driver->seenDialogs().size(), 1);
        const QString box = m_driver->seenDialogs().constFirst();
        QVERIFY2(box.startsWith(QStringLiteral("Open Build File Error / File ") + path
                                + QStringLiteral(" can not be Opened properly, error info:\r\n")),
                 qPrintable(box));
    }
    // The document left untouched either way, file name included.
    QCOMPARE(before->getFileName(), oldFile);
    QCOMPARE(before->getVariableManager()->getGlobalVariable("OLD_MARK"), std::string("kept"));
    // The old document still has its two flows.
    QCOMPARE(before->size(), size_t(2));
    if (kept) {
        QVERIFY(m_tabs->document() != before);
        QCOMPARE(m_tabs->document()->getFileName(), path.toStdString());
        // Every view draws a flow of the new document.
        for (UIFlowchartView* view : m_tabs->flowViews()) {
            // The tab label holding a view names the flow that view must draw.
            const QString name = m_tabs->tabWidget()->tabText(m_tabs->tabWidget()->indexOf(view->parentWidget()));
            QCOMPARE(view->flow(), m_tabs->document()->getDoc(name.toStdString()));
        }
        // One tab per flow of the new document, plus the variables tab.
        QCOMPARE(m_tabs->tabWidget()->count(), int(m_tabs->document()->size()) + 1);
        // The view now uses the new document's variable manager.
        QCOMPARE(m_tabs->variableManager(), m_tabs->document()->getVariableManager());
    } else {
        // A refused load keeps the same document object, the same views and the same tabs.
        QCOMPARE(m_tabs->document(), before);
        QCOMPARE(m_tabs->flowViews(), viewsBefore);
        QCOMPARE(tabTexts(m_tabs->tabWidget()), tabsBefore);
    }
}

void FlowTabsTest::aGoodFileLoadsWithoutAsking()
{
    const QString path = writeBuildFile(scratch(QStringLiteral("good")));
    const XPtr<KMultiFlowDoc> before = m_tabs->document();
    QVERIFY(m_tabs->load(path));
    // A whole file raises no box.
    QVERIFY(m_driver->seenDialogs().isEmpty());
    QVERIFY(m_tabs->document() != before);
    // The loaded document's three flows come first, with "Deploy" at index 0, then the variables
    // tab.
    QCOMPARE(tabTexts(m_tabs->tabWidget()),
             QStringList({QStringLiteral("Deploy"), QStringLiteral("Main"), QStringLiteral("On Failure"),
                          QStringLiteral("Build Variables")}));
    QCOMPARE(m_tabs->document()->getVariableManager()->getGlobalVariable("FILLER7"), std::string("some value"));
    // The first tab is current after the load, so the current view draws "Deploy".
    QCOMPARE(m_tabs->tabWidget()->currentIndex(), 0);
    QCOMPARE(m_tabs->currentView()->flow(), m_tabs->document()->getDoc("Deploy"));
}

TOLVANE_TEST_MAIN(FlowTabsTest)
#include "tst_flowtabs.moc"
