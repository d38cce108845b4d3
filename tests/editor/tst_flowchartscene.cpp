/*
 * Tests UIFlowchartView and the windows around it against the model: building the chart from a
 * build file, saving it back, editing nodes, links and notes, following a run, copy and paste,
 * zoom, find and print. Chart builds a view for one flow of a KMultiFlowDoc on a 1000 by 2000
 * canvas and shows it; most tests edit through the view and then read both items and model. The
 * two shell plugins are loaded once in initTestCase and shared by all tests. Each test gets a
 * fresh ModalDialogDriver in init, and cleanup fails the test if any box opened that no handler
 * expected.
 */
#include "UIFlowchartCanvas.h"
#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UIMDIWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"
#include "UITextEditor.h"
#include "UITextWidget.h"
#include "UICommandPathView.h"
#include "UIVarEditDlg.h"

#include "LoadWarnings.h"
#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "../Automation/RunnerFixtures.h"

#include "Bramble.h"
#include "KCommandPath.h"
#include "KMultiFlowDoc.h"
#include "PluginManager.h"
#include "UIGlobalSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QMessageBox>
#include <QPrinter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// initTestCase checks the shell plugin's index against this; the echo plugin's index is compared
// with EchoIndex only on the clipboard.
const char* const ShellIndex = "Test::Shell";
const char* const EchoIndex = "Test::Echo";

// A flow view on its canvas, shown, as a flow tab makes it.
struct Chart
{
    // Uses the named flow if the document has it and otherwise adds it, so a loaded document and
    // an empty one both give a view. runner stays null for tests that don't run a build.
    explicit Chart(const XPtr<KMultiFlowDoc>& document = XPtr<KMultiFlowDoc>(new KMultiFlowDoc),
                   Bramble* runner = nullptr, const std::string& flowName = KMultiFlowDoc::MainFlow)
        : doc(document)
        , view(doc->getDoc(flowName) ? doc->getDoc(flowName) : doc->addDoc(flowName), doc, runner)
    {
        // A 1000 by 2000 canvas: addNodeStacksAndLinks centres nodes on its width, and zoomAndFit
        // fits it.
        view.setCanvas(new UIFlowchartCanvas(0, 0, 1000, 2000));
        view.resize(800, 600);
        view.show();
    }

    // Must stay declared before view: members are built in declaration order and view's
    // initializer reads doc, and on destruction view goes first.
    XPtr<KMultiFlowDoc> doc;
    UIFlowchartView view;
};

// Sends a press and then a release to the viewport, mapping the scene point through the view's
// current transform. The release carries no held buttons, as a real one would.
void click(UIFlowchartView& view, const QPointF& scenePos, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPointF local = view.mapFromScene(scenePos);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, view.viewport()->mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }
}

// A load error is only logged: the document is returned as far as it was read, and tests then
// check what the chart made of it.
XPtr<KMultiFlowDoc> loadDoc(const QString& path)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const std::string error = doc->loadXML(path.toStdString());
    if (!error.empty())
        qWarning("load: %s", error.c_str());
    return doc;
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

// The model side of a flow view: building the chart from a build file,
// writing it back, the edits that change model and chart together, and how
// a run is followed.
class FlowchartSceneTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void positionsFromTheFile_data();
    void positionsFromTheFile();
    void linkToAMissingNodeIsReported();
    void cycleAndSelfLinkAreDrawn();
    void rebuildTellsTheWindowsPane();
    void hintGoesOnce();
    void canvasReachesTheChartsFarEdges();
    void roundTrip();
    void roundTripThroughProjectWindows();
    void closingAProjectWindowWithANewNoteInEditing();
    void noteInEditingIsSavedAsTyped();
    void failedSaveLeavesTheViewsModified();
    void addNodeStacksAndLinks();
    void createNodeFindsTheProgram();
    void linkingANodeToItselfDoesNothing();
    void deletingANodeRemovesItsLinks();
    void breakpointsAndStartNode();
    void variablesDialog();
    void editGuardWithARunningBuild();
    void followsARun();
    void followsARealRun();
    void nodeWithoutPlugin();
    void copyPasteAcrossDocuments();
    void zoomAndFit_data();
    void zoomAndFit();
    void findOrder_data();
    void findOrder();
    void printsOnePage();

private:
    // The counter keeps folder names unique across tests and data rows of one run.
    QString scratch(const QString& name) { return TestEnvironment::current()->makeScratchDirectory(name + QString::number(++m_run)); }
    XPtr<KPlugin> m_shell;
    XPtr<KPlugin> m_echo;
    std::unique_ptr<ModalDialogDriver> m_driver;
    int m_run = 0;
};

void FlowchartSceneTest::initTestCase()
{
    // Loaded once and kept for all tests; their commands, exit 0 and echo hi, need nothing from
    // the tests.
    m_shell = PluginManager::instance()->loadPlugin(Fixtures::shellConfig("Shell", "exit 0"));
    m_echo = PluginManager::instance()->loadPlugin(Fixtures::shellConfig("Echo", "echo hi"));
    QVERIFY(m_shell && m_echo);
    QCOMPARE(QString::fromStdString(m_shell->pluginIndex()), QString(ShellIndex));
}

void FlowchartSceneTest::init()
{
    // A fresh driver per test, so answers and seen boxes never carry over.
    m_driver = std::make_unique<ModalDialogDriver>();
}

void FlowchartSceneTest::cleanup()
{
    // Fails the test when a box opened with no handler for it, and lists the boxes.
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join(" | ")));
    m_driver.reset();
}

void FlowchartSceneTest::positionsFromTheFile_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QByteArray>("x");
    QTest::addColumn<QByteArray>("y");
    QTest::addColumn<QPointF>("shown");

    QTest::newRow("current format") << QByteArray("2.0") << QByteArray("100") << QByteArray("55") << QPointF(100, 55);
    // Without a version, the file is in old units: x doubles and y is multiplied by 1.6 and
    // truncated. So 100,55 becomes 200,88, and 7,3 becomes 14,4.
    QTest::newRow("old format scales") << QByteArray() << QByteArray("100") << QByteArray("55") << QPointF(200, 88);
    QTest::newRow("old format truncates") << QByteArray() << QByteArray("7") << QByteArray("3") << QPointF(14, 4);
    QTest::newRow("beyond int") << QByteArray("2.0") << QByteArray("99999999999") << QByteArray("5") << QPointF(0, 5);
    // Scaled values cap at 655350 each. A value whose scaling overflows an int, as 2147483000
    // doubled does, comes out 0 instead.
    QTest::newRow("int-sized in old format") << QByteArray() << QByteArray("2147483000") << QByteArray("2147483000")
                                             << QPointF(0, 0);
    QTest::newRow("old scaling clamped") << QByteArray() << QByteArray("400000") << QByteArray("500000")
                                         << QPointF(655350, 655350);
    // Negative coordinates come out 0; the nan and 1e30 row pins its exact expected result.
    QTest::newRow("negative") << QByteArray("2.0") << QByteArray("-40") << QByteArray("-1") << QPointF(0, 0);
    QTest::newRow("not a number") << QByteArray("2.0") << QByteArray("nan") << QByteArray("1e30") << QPointF(0, 1);
}

void FlowchartSceneTest::positionsFromTheFile()
{
    QFETCH(QByteArray, version);
    QFETCH(QByteArray, x);
    QFETCH(QByteArray, y);
    QFETCH(QPointF, shown);

    const QString path = scratch("positions") + "/build.tvp";
    const QByteArray root = version.isEmpty() ? QByteArray("<BuildFile>") : "<BuildFile version=\"" + version + "\">";
    writeFile(path, root + R"(<flow name="Main"><node id="1" plugin="Test::Shell">
<property name="x" value=")" + x + R"("/><property name="y" value=")" + y + R"("/></node></flow></BuildFile>)");
    Chart chart(loadDoc(path));
    // The argument says whether the file had no version, that is, whether old units are scaled.
    chart.view.buildScene(chart.doc->getVersion().empty());
    QCOMPARE(chart.view.nodeItems().size(), 1);
    UINodeWidget* item = chart.view.nodeItems().first();
    QCOMPARE(item->pos(), shown);
    // The canvas holds the node.
    QVERIFY(chart.view.sceneRect().contains(item->nodeSceneRect().bottomRight()));
    if (version.isEmpty()) {
        // Scaled once, into the model, so that the next save keeps it.
        QCOMPARE(item->node()->getProperty("x"), std::to_string(int(shown.x())));
        QCOMPARE(item->node()->getProperty("y"), std::to_string(int(shown.y())));
    }
    // Saving after writeToModel writes a version, so reading the file again scales nothing and the
    // position stays the same.
    chart.view.writeToModel();
    QVERIFY(chart.doc->saveXML(path.toStdString()));
    Chart again(loadDoc(path));
    QVERIFY(!again.doc->getVersion().empty());
    again.view.buildScene(again.doc->getVersion().empty());
    QCOMPARE(again.view.nodeItems().first()->pos(), shown);
}

void FlowchartSceneTest::linkToAMissingNodeIsReported()
{
    const QString path = scratch("missing") + "/build.tvp";
    writeFile(path, R"(<BuildFile version="2.0"><flow name="Main">
<node id="1" plugin="Test::Shell"/><node id="2" plugin="Test::Shell"><property name="y" value="300"/></node>
<link id="1" from="1" to="2"/><link id="7" from="2" to="99"/></flow></BuildFile>)");
    UIMultiFlowchartView tabs(nullptr, nullptr);
    // The box for the broken link is answered in advance; load still succeeds, builds both nodes
    // and keeps the good link.
    m_driver->clickButton("OK");
    QVERIFY(tabs.load(path));
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QVERIFY2(m_driver->seenDialogs().first().contains("Link 7"), qPrintable(m_driver->seenDialogs().first()));
    UIFlowchartView* view = tabs.flowViews().value(0);
    QVERIFY(view);
    QCOMPARE(view->nodeItems().size(), 2);
    QCOMPARE(view->linkItems().size(), 1);

    // A clean file: no box.
    writeFile(path, R"(<BuildFile version="2.0"><flow name="Main"><node id="1" plugin="Test::Shell"/></flow></BuildFile>)");
    QVERIFY(tabs.load(path));
    // Still one box: a clean load reports nothing.
    QCOMPARE(m_driver->seenDialogs().size(), 1);
}

void FlowchartSceneTest::cycleAndSelfLinkAreDrawn()
{
    const QString path = scratch("cycle") + "/build.tvp";
    writeFile(path, R"(<BuildFile version="2.0"><flow name="Main">
<node id="1" plugin="Test::Shell"/><node id="2" plugin="Test::Shell"><property name="y" value="300"/></node>
<link id="1" from="1" to="2"><property name="MidPoint" value="nan,nan;1e30,5;"/></link>
<link id="2" from="2" to="1"/><link id="3" from="2" to="2"/></flow></BuildFile>)");
    Chart chart(loadDoc(path));
    // Twice: rebuilding deletes every item once.
    chart.view.buildScene(false);
    chart.view.buildScene(false);
    QCOMPARE(chart.view.nodeItems().size(), 2);
    // A cycle of two nodes and a link from node 2 to itself are all drawn as items.
    QCOMPARE(chart.view.linkItems().size(), 3);
    // Hostile bend points are skipped: a straight link.
    QCOMPARE(chart.view.linkItems().first()->path().pointCount(), 2);
    // The skipped points do not stretch the canvas, which stays under 5000 either way, near its
    // 1000 by 2000 start.
    QVERIFY(chart.view.sceneRect().width() < 5000 && chart.view.sceneRect().height() < 5000);
}

void FlowchartSceneTest::rebuildTellsTheWindowsPane()
{
    const QString path = scratch("pane") + "/build.tvp";
    writeFile(path, R"(<BuildFile version="2.0"><flow name="Main">
<node id="1" plugin="Test::Shell"/><node id="2" plugin="Test::Shell"><property name="y" value="300"/></node>
<link id="1" from="1" to="2"/></flow></BuildFile>)");
    // As in a project window: the pane beside the flow tabs.
    QWidget window;
    auto* pane = new UIPropertyPane(&window);
    // The tabs are given the pane, so they can tell it when the scene is rebuilt.
    auto* tabs = new UIMultiFlowchartView(nullptr, pane, &window);
    QVERIFY(tabs->load(path));
    UIFlowchartView* view = tabs->flowViews().value(0);
    QVERIFY(view && view->linkItems().size() == 1);
    pane->showLink(view->linkItems().first());
    QVERIFY(pane->currentLink());
    view->buildScene(false);
    // Rebuilding deletes the items the pane showed, so the pane must let go of its current link
    // and node.
    QVERIFY(!pane->currentLink());
    pane->showNode(view->nodeItems().first(), nullptr);
    QVERIFY(pane->currentNode());
    view->buildScene(false);
    QVERIFY(!pane->currentNode());
}

void FlowchartSceneTest::hintGoesOnce()
{
    Chart empty;
    QVERIFY(empty.view.hintItem());
    // An empty chart shows the hint, and creating the first node removes it.
    QCOMPARE(empty.view.hintItem()->toPlainText(), QString("Drag or Double Click In Main Tool Box To Add Node Here"));
    QVERIFY(empty.view.createNode(m_shell, 50, 50));
    QVERIFY(!empty.view.hintItem());

    // Rebuilt with nodes: the hint went with the scene, and updateSceneSize
    // does not delete it again (the sanitizer build catches that).
    Chart chart;
    // Fixtures::addNode adds to the model only; buildScene makes the item.
    Fixtures::addNode(chart.view.flow(), Fixtures::shellConfig("Shell", "exit 0"));
    chart.view.buildScene(false);
    QVERIFY(!chart.view.hintItem());
    chart.view.buildScene(false);
    chart.view.updateSceneSize();
    QVERIFY(!chart.view.hintItem());
    // Only the node's item is left in the scene.
    QCOMPARE(chart.view.scene()->items().size(), 1);
}

void FlowchartSceneTest::canvasReachesTheChartsFarEdges()
{
    Chart chart;
    // Created at 1500,2500, past the 1000 by 2000 canvas.
    UINodeWidget* item = chart.view.createNode(m_shell, 1500, 2500);
    QVERIFY(item);
    const QRectF node = item->nodeSceneRect();
    chart.view.updateSceneSize();
    QCOMPARE(chart.view.sceneRect().topLeft(), QPointF(0, 0));
    // updateSceneSize grows the scene from 0,0 to at least 11 past the node's right and bottom
    // edges, and the view and the scene agree on it.
    QVERIFY(chart.view.sceneRect().right() >= node.right() + 11);
    QVERIFY(chart.view.sceneRect().bottom() >= node.bottom() + 11);
    QCOMPARE(chart.view.scene()->sceneRect(), chart.view.sceneRect());
}

void FlowchartSceneTest::roundTrip()
{
    const QString path = scratch("roundtrip") + "/build.tvp";
    {
        // Built in its own scope, so this chart and document are gone before the file is read
        // back.
        Chart chart;
        UINodeWidget* first = chart.view.createNode(m_shell, 120, 40);
        UINodeWidget* second = chart.view.createNode(m_echo, 130, 300);
        QVERIFY(first && second);
        QVERIFY(chart.view.linkNodes(first, second));
        UILinkWidget* link = chart.view.linkItems().first();
        link->path().setBendPoint(QPointF(400, 200));
        link->applyCondition("$RETURN==0", "Success");
        second->setBreakpoint(true);
        first->setStartNode(true);
        UITextWidget* note = chart.view.addNote(0, 0);
        note->editor()->setPlainText("a note");
        // Selection mode ends editing of the note. The note is moved and sized afterwards, and
        // writeToModel carries all of it into the model.
        chart.view.setDrawingMode(SelectionMode);
        note->setPos(600, 700);
        note->setTextWidth(150);
        chart.view.writeToModel();
        QVERIFY(chart.view.isModified());
        QVERIFY(chart.doc->saveXML(path.toStdString()));
    }
    Chart chart(loadDoc(path));
    chart.view.buildScene(chart.doc->getVersion().empty());
    QCOMPARE(chart.view.nodeItems().size(), 2);
    UINodeWidget* first = chart.view.nodeItems().at(0);
    UINodeWidget* second = chart.view.nodeItems().at(1);
    QCOMPARE(first->pos(), QPointF(120, 40));
    QCOMPARE(second->pos(), QPointF(130, 300));
    QVERIFY(first->node()->isStartNode());
    QVERIFY(second->node()->isBreakpoint());
    QCOMPARE(chart.view.linkItems().size(), 1);
    UILinkWidget* link = chart.view.linkItems().first();
    // Three points: both ends and the one bend point.
    QCOMPARE(link->path().pointCount(), 3);
    QCOMPARE(link->path().point(1), QPointF(400, 200));
    QCOMPARE(link->link()->getCondition(), std::string("$RETURN==0"));
    // The alias given to applyCondition is kept as the link's ConditionAlias property.
    QCOMPARE(QString::fromStdString(link->link()->getProperty("ConditionAlias")), QString("Success"));
    QCOMPARE(chart.view.noteItems().size(), 1);
    QCOMPARE(chart.view.noteItems().first()->text(), QString("a note"));
    QCOMPARE(chart.view.noteItems().first()->pos(), QPointF(600, 700));
    QCOMPARE(chart.view.noteItems().first()->textWidth(), 150.0);
}

void FlowchartSceneTest::roundTripThroughProjectWindows()
{
    const QString folder = scratch("windows");
    const QString path = folder + "/build.tvp";
    // No version: positions in the old units.
    writeFile(path, R"(<BuildFile><flow name="Main">
<node id="1" plugin="Test::Shell"><property name="x" value="100"/><property name="y" value="55"/></node>
<node id="2" plugin="Test::Echo"><property name="x" value="100"/><property name="y" value="300"/></node>
<link id="1" from="1" to="2"/></flow></BuildFile>)");
    // Finds the tab showing the main flow, or returns null when none does.
    const auto mainView = [](UIMDIWindow& window) {
        const UIMultiFlowchartView* tabs = window.findChild<UIMultiFlowchartView*>();
        for (UIFlowchartView* view : tabs->flowViews()) {
            if (view->flow() == tabs->document()->getDoc(KMultiFlowDoc::MainFlow))
                return view;
        }
        return static_cast<UIFlowchartView*>(nullptr);
    };
    {
        UIMDIWindow window;
        QVERIFY(window.load(path));
        UIFlowchartView* view = mainView(window);
        QVERIFY(view);
        UINodeWidget* first = view->nodeItem(1);
        UINodeWidget* second = view->nodeItem(2);
        QVERIFY(first && second);
        // The old units are scaled on load: 100,55 becomes 200,88, and 100,300 becomes 200,480.
        QCOMPARE(first->pos(), QPointF(200, 88));
        QCOMPARE(second->pos(), QPointF(200, 480));
        second->setPos(250, 500);
        first->setStartNode(true);
        second->setBreakpoint(true);
        UILinkWidget* link = view->linkItems().value(0);
        QVERIFY(link);
        link->path().setBendPoint(QPointF(600, 300));
        link->applyCondition("$RETURN==0", "Success");
        UITextWidget* note = view->addNote(0, 0);
        QVERIFY(note->editor());
        note->editor()->setPlainText("a note");
        view->setDrawingMode(SelectionMode);
        QCOMPARE(note->text(), QString("a note"));
        note->setPos(700, 800);
        note->setTextWidth(150);
        // An asterisk marks unsaved changes in the title, and a successful save removes it.
        QCOMPARE(window.windowTitle(), path + "*");
        QVERIFY(window.save());
        QCOMPARE(window.windowTitle(), path);
    }

    UIMDIWindow window;
    QVERIFY(window.load(path));
    UIFlowchartView* view = mainView(window);
    QVERIFY(view);
    UINodeWidget* first = view->nodeItem(1);
    UINodeWidget* second = view->nodeItem(2);
    QVERIFY(first && second);
    // Scaled once, when the old file was read.
    QCOMPARE(first->pos(), QPointF(200, 88));
    // The moved node keeps where it was put, and the other keeps its once-scaled place: saving
    // wrote a version, so nothing was scaled again.
    QCOMPARE(second->pos(), QPointF(250, 500));
    QVERIFY(first->isStartNode() && !second->isStartNode());
    QVERIFY(second->hasBreakpoint() && !first->hasBreakpoint());
    UILinkWidget* link = view->linkItems().value(0);
    QVERIFY(link);
    QCOMPARE(link->path().pointCount(), 3);
    QCOMPARE(link->path().point(1), QPointF(600, 300));
    QCOMPARE(link->link()->getCondition(), std::string("$RETURN==0"));
    QCOMPARE(QString::fromStdString(link->link()->getProperty("ConditionAlias")), QString("Success"));
    QCOMPARE(view->noteItems().size(), 1);
    QCOMPARE(view->noteItems().first()->text(), QString("a note"));
    QCOMPARE(view->noteItems().first()->pos(), QPointF(700, 800));
    QCOMPARE(view->noteItems().first()->textWidth(), 150.0);
    QCOMPARE(window.windowTitle(), path);

    // A save that fails (the file's folder became a regular file) leaves
    // every edited view modified and the mark in the title.
    const QList<UIFlowchartView*> views = window.findChild<UIMultiFlowchartView*>()->flowViews();
    // Every view gets a node, so every view has changes that a failed save must keep marked.
    for (UIFlowchartView* each : views)
        QVERIFY(each->createNode(m_shell, 10, 1000));
    QCOMPARE(window.windowTitle(), path + "*");
    QVERIFY(QDir(folder).removeRecursively());
    // The folder is replaced by a file of the same name, so the build file's path cannot be
    // opened.
    writeFile(folder, "not a folder");
    m_driver->clickButton("OK");
    QVERIFY(!window.save());
    // The error box came and used the queued OK.
    QCOMPARE(m_driver->pendingHandlers(), 0);
    for (UIFlowchartView* each : views)
        QVERIFY(each->isModified());
    QVERIFY(window.isModified());
    QCOMPARE(window.windowTitle(), path + "*");
}

// The new note, still empty, goes when its editing ends as the window is
// destroyed: the windows around hear nothing of it (the sanitizer build
// catches a signal into a half-destroyed window).
void FlowchartSceneTest::closingAProjectWindowWithANewNoteInEditing()
{
    // Held in a unique_ptr so the window is destroyed at a known point inside the test, with a
    // note in editing in each flow tab.
    auto window = std::make_unique<UIMDIWindow>();
    UIMultiFlowchartView* tabs = window->findChild<UIMultiFlowchartView*>();
    QVERIFY(tabs);
    for (UIFlowchartView* view : tabs->flowViews()) {
        UITextWidget* note = view->addNote(20, 20);
        QVERIFY(note && note->editor());
    }
    QVERIFY(window->isModified());
    window.reset();
}

// Saving while a note is being edited writes the text typed so far.
void FlowchartSceneTest::noteInEditingIsSavedAsTyped()
{
    Chart chart;
    UITextWidget* note = chart.view.addNote(20, 20);
    QVERIFY(note && note->editor() && note->note());
    note->editor()->setPlainText("typed, not yet left");
    // writeToModel takes the editor's current text into the note's model even though editing has
    // not ended.
    chart.view.writeToModel();
    QCOMPARE(QString::fromStdString(note->note()->getNote()), QString("typed, not yet left"));
    // Editing goes on.
    QVERIFY(note->editor()->isVisible());
}

void FlowchartSceneTest::failedSaveLeavesTheViewsModified()
{
    const QString folder = scratch("failedsave");
    // A regular file sits where the save expects a folder, so saving under it fails.
    writeFile(folder + "/file", "a regular file");
    UIMultiFlowchartView tabs(nullptr, nullptr);
    UIFlowchartView* view = tabs.flowViews().value(0);
    QVERIFY(view);
    QVERIFY(view->createNode(m_shell, 10, 10));
    QVERIFY(view->isModified());
    m_driver->clickButton("OK");
    // The failed save's box takes the queued OK, and the view stays modified.
    QVERIFY(!tabs.save(folder + "/file/build.tvp"));
    QVERIFY(view->isModified());

    QSignalSpy modified(view, &UIFlowchartView::flowViewModified);
    QVERIFY(tabs.save(folder + "/build.tvp"));
    QVERIFY(!view->isModified());
    // Saving to a good path clears the flag, and the last flowViewModified signal carries false.
    QCOMPARE(modified.last().at(0).toBool(), false);
}

void FlowchartSceneTest::addNodeStacksAndLinks()
{
    Chart chart;
    // The node height comes from global settings, 80 when unset.
    const int height = UIGlobalSetting::instance().get(QStringLiteral("NodeHeight"), 80);
    for (int i = 0; i < 3; ++i)
        QVERIFY(chart.view.addNode(ShellIndex));
    const QList<UINodeWidget*> items = chart.view.nodeItems();
    QCOMPARE(items.size(), 3);
    // Nodes are centred on a third of the 1000-wide canvas, and 1000 / 3 is integer division, 333.
    // With height 80, x = 333 - 40 = 293, and y steps by height plus 40 from 40, giving 40, 160
    // and 280.
    const int x = int(1000 / 3 - height / 2.0);
    QCOMPARE(items.at(0)->pos(), QPointF(x, 40));
    QCOMPARE(items.at(1)->pos(), QPointF(x, 40 + height + 40));
    QCOMPARE(items.at(2)->pos(), QPointF(x, 40 + 2 * (height + 40)));
    // Each added node is linked from the one before: two links for three nodes, in both model and
    // chart.
    QCOMPARE(chart.view.linkItems().size(), 2);
    QCOMPARE(chart.view.flow()->linkCount(), size_t(2));
    // An unknown plugin index adds nothing and returns null.
    QVERIFY(!chart.view.addNode("Test::Unknown"));
    QCOMPARE(chart.view.nodeItems().size(), 3);
}

void FlowchartSceneTest::createNodeFindsTheProgram()
{
    const QString folder = scratch("programs");
    const QString program = folder + "/rare-tool";
    // A script named rare-tool, made executable for its owner.
    writeFile(program, "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The plugin's program is rare-tool.exe; no file of that name exists, only rare-tool.
    const XPtr<KPlugin> plugin =
        PluginManager::instance()->loadPlugin(Fixtures::makeConfig("command", "Rare", "rare-tool.exe"));
    Chart chart;
    // The program is searched for in the document's PATH variable. The missing first entry is
    // passed over, and the folder's rare-tool is recorded in the command-path table under
    // rare-tool.exe.
    chart.doc->getVariableManager()->getGlobalVarialbes()->setValue("PATH", ("/nonexistent:" + folder).toStdString());
    QVERIFY(chart.view.createNode(plugin, 10, 10));
    QCOMPARE(QString::fromStdString(KCommandPath::instance()->getValue("rare-tool.exe", "")), program);

    // Not found anywhere: the user is asked, and the node is made anyway.
    const XPtr<KPlugin> missing =
        PluginManager::instance()->loadPlugin(Fixtures::makeConfig("command", "Missing", "no-such-tool"));
    // When no program is found, a question offers to select the path; answering No still makes the
    // node.
    m_driver->clickButton("&No");
    QVERIFY(chart.view.createNode(missing, 10, 200));
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QVERIFY(m_driver->seenDialogs().first().contains("Select Required Software Path"));

    // "Yes" opens the command-path table on the program's row.
    m_driver->clickButton("&Yes");
    bool pathTable = false;
    m_driver->onNextModal([&pathTable](QWidget* dialog) {
        pathTable = qobject_cast<UICommandPathView*>(dialog) != nullptr;
        // Rejected through a queued call, so it runs from the dialog's own event loop after the
        // handler has returned.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    QVERIFY(chart.view.createNode(missing, 10, 400));
    QVERIFY(pathTable);
    QCOMPARE(m_driver->pendingHandlers(), 0);
    // Removed so that these two plugins do not stay registered for later tests.
    PluginManager::instance()->removePlugin(plugin);
    PluginManager::instance()->removePlugin(missing);
}

void FlowchartSceneTest::linkingANodeToItselfDoesNothing()
{
    Chart chart;
    UINodeWidget* item = chart.view.createNode(m_shell, 10, 10);
    // Both a self link and a link to nothing are refused, in model and chart.
    QVERIFY(!chart.view.linkNodes(item, item));
    QVERIFY(!chart.view.linkNodes(item, nullptr));
    QCOMPARE(chart.view.linkItems().size(), 0);
    QCOMPARE(chart.view.flow()->linkCount(), size_t(0));
}

void FlowchartSceneTest::deletingANodeRemovesItsLinks()
{
    Chart chart;
    UINodeWidget* first = chart.view.createNode(m_shell, 10, 10);
    UINodeWidget* second = chart.view.createNode(m_shell, 10, 300);
    UINodeWidget* third = chart.view.createNode(m_shell, 10, 600);
    QVERIFY(chart.view.linkNodes(first, second));
    QVERIFY(chart.view.linkNodes(second, third));
    // The id is taken first, since removeNode deletes the item.
    const unsigned secondId = second->node()->getID();
    chart.view.removeNode(second);
    QCOMPARE(chart.view.nodeItems().size(), 2);
    QCOMPARE(chart.view.linkItems().size(), 0);
    QVERIFY(!chart.view.flow()->getNode(secondId));
    QCOMPARE(chart.view.flow()->linkCount(), size_t(0));
    // The last added node must be either cleared or the third, not the removed one.
    QVERIFY(!chart.view.lastAddedNode() || chart.view.lastAddedNode() == third);
}

void FlowchartSceneTest::breakpointsAndStartNode()
{
    Chart chart;
    UINodeWidget* first = chart.view.createNode(m_shell, 10, 10);
    UINodeWidget* second = chart.view.createNode(m_shell, 10, 300);
    QSignalSpy modified(&chart.view, &UIFlowchartView::flowViewModified);

    // Nothing selected: each command only tells so, and changes nothing.
    const QList<std::pair<void (UIFlowchartView::*)(), QString>> commands{
        {&UIFlowchartView::addBreakpoint, "You should select a node before setting breakpoint."},
        {&UIFlowchartView::removeBreakpoint, "You should select a node before setting breakpoint."},
        {&UIFlowchartView::setStartNode, "You should select a node before setting start node."}};
    // Each command is called with nothing selected and must show an information box with its own
    // text; the handler presses OK.
    for (const auto& [command, text] : commands) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title, seenText;
        m_driver->onNextModal([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            icon = box->icon();
            title = box->windowTitle();
            seenText = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        (chart.view.*command)();
        QCOMPARE(icon, QMessageBox::Information);
        QCOMPARE(title, QStringLiteral("No Node Selected"));
        QCOMPARE(seenText, text);
    }
    QVERIFY(!first->node()->isBreakpoint() && !second->node()->isBreakpoint());
    QVERIFY(!first->node()->isStartNode() && !second->node()->isStartNode());
    // No command sent flowViewModified.
    QCOMPARE(modified.count(), 0);

    // Finding the text Shell selects the first node.
    QVERIFY(chart.view.find("Shell", true, false, false));
    QCOMPARE(chart.view.selectedNodes(), QList<UINodeWidget*>{first});
    chart.view.addBreakpoint();
    QVERIFY(first->node()->isBreakpoint());
    // A second addBreakpoint takes the breakpoint off again.
    chart.view.addBreakpoint();
    QVERIFY(!first->node()->isBreakpoint());
    chart.view.setStartNode();
    QVERIFY(first->node()->isStartNode());
    // Only the selected node becomes the start node.
    QVERIFY(!second->node()->isStartNode());
    QVERIFY(modified.count() > 0);
}

void FlowchartSceneTest::variablesDialog()
{
    Chart chart;
    bool shown = false;
    m_driver->onNextModal([&](QWidget* dialog) {
        auto* variables = qobject_cast<UIVarEditDlg*>(dialog);
        // The handler records whether the variables dialog came up modal, then rejects it through
        // the event loop.
        shown = variables && dialog->isModal();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    QSignalSpy modified(&chart.view, &UIFlowchartView::flowViewModified);
    chart.view.onEnvVarEdit();
    QVERIFY(shown);
    QCOMPARE(m_driver->pendingHandlers(), 0);
    // Even the rejected dialog marks the view modified, with one signal.
    QCOMPARE(modified.size(), 1);
    QVERIFY(chart.view.isModified());
}

void FlowchartSceneTest::editGuardWithARunningBuild()
{
    Bramble runner;
    runner.setUnattended(true);
    Chart chart(XPtr<KMultiFlowDoc>(new KMultiFlowDoc), &runner);
    // A start node that sleeps for a second keeps the build running long enough for the edits
    // below.
    Fixtures::addShellNode(chart.view.flow(), "Sleep", "sleep 1")->setStartNode(true);
    chart.view.buildScene(false);
    QCOMPARE(chart.view.nodeItems().size(), 1);

    // The task runs the chart's own document and logs into a scratch folder.
    QVERIFY(runner.assignTask(chart.doc, scratch("guard") + "/build.log", XPtr<KBaseNode>()));
    runner.start(false);
    QTRY_VERIFY(runner.isRunning());

    m_driver->clickButton("OK");
    // While the build runs, createNode refuses with one box and adds nothing.
    QVERIFY(!chart.view.createNode(m_shell, 10, 300));
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QVERIFY(m_driver->seenDialogs().first().contains("Current Build is running"));
    QCOMPARE(chart.view.nodeItems().size(), 1);

    // Building is no edit: no box while the build runs.
    chart.view.buildScene(false);
    QCOMPARE(chart.view.nodeItems().size(), 1);
    QCOMPARE(m_driver->seenDialogs().size(), 1);

    // Resolving a node's settings changes the node: refused too.
    QVERIFY(chart.view.find("", true, false, false));
    m_driver->clickButton("OK");
    chart.view.onResolveVersion();
    QCOMPARE(m_driver->seenDialogs().size(), 2);
    QVERIFY(m_driver->seenDialogs().last().contains("Current Build is running"));

    // Once the run ends, within 20 seconds, edits work again.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
    QVERIFY(chart.view.createNode(m_shell, 10, 300));
}

void FlowchartSceneTest::followsARun()
{
    Chart chart;
    UINodeWidget* first = chart.view.createNode(m_shell, 10, 10);
    UINodeWidget* second = chart.view.createNode(m_shell, 10, 300);
    QVERIFY(chart.view.linkNodes(first, second));
    UILinkWidget* link = chart.view.linkItems().first();

    // With a null link, only the node is marked as running, and it becomes the working node.
    chart.view.onExecuting(first->node(), XPtr<KBaseLink>());
    QVERIFY(first->isRunning());
    QCOMPARE(chart.view.workingNode(), first);
    // A result shows its text and ends the running mark.
    chart.view.onExeResult(first->node(), "Failed");
    QCOMPARE(first->resultText(), QString("Failed"));
    QVERIFY(!first->isRunning());
    // Arriving by a link selects that link.
    chart.view.onExecuting(second->node(), link->link());
    QVERIFY(link->isSelected());

    // A node of another flow: no working node, and a result goes nowhere.
    XPtr<KBaseNode> foreign(new KBaseNode(m_shell, KCounter::generateID()));
    chart.view.onExecuting(foreign, XPtr<KBaseLink>());
    // A node the view does not have leaves no working node.
    QVERIFY(!chart.view.workingNode());
    chart.view.onExeResult(foreign, "Success");
    QCOMPARE(second->resultText(), QString());

    // clearRunMarks ends the running marks and deselects the link.
    chart.view.clearRunMarks();
    QVERIFY(!second->isRunning());
    QVERIFY(!link->isSelected());
}

void FlowchartSceneTest::followsARealRun()
{
    Bramble runner;
    runner.setUnattended(true);
    Chart chart(XPtr<KMultiFlowDoc>(new KMultiFlowDoc), &runner);
    // The runner's working signal drives the view's onExecuting, as the real editor is expected
    // to.
    connect(&runner, &Bramble::working, &chart.view, &UIFlowchartView::onExecuting);
    const XPtr<KFlowDoc> flow = chart.view.flow();
    const XPtr<KBaseNode> first = Fixtures::addShellNode(flow, "First", "exit 0");
    const XPtr<KBaseNode> second = Fixtures::addShellNode(flow, "Second", "exit 3");
    for (const XPtr<KBaseNode>& node : {first, second}) {
        // Conditions on $RETURN give each node its result text: exit 0 gives Success, and exit 3
        // gives Failed.
        Fixtures::configOf(node)->addCondition("Success", "$RETURN==0");
        Fixtures::configOf(node)->addCondition("Failed", "$RETURN!=0");
    }
    first->setStartNode(true);
    // A link with an empty condition; the test expects the run to reach the second node over it.
    flow->linkNode(first, second, "");
    chart.view.buildScene(false);
    UINodeWidget* firstItem = chart.view.nodeItem(first->getID());
    UINodeWidget* secondItem = chart.view.nodeItem(second->getID());
    UILinkWidget* link = chart.view.linkItems().first();
    chart.doc->getVariableManager()->getGlobalVarialbes()->setValue(
        "BUILDLOGFILENAME", (scratch("realrun") + "/build.log").toStdString());

    // Starts from the start node; the checks wait for the runner to start and then to stop.
    chart.view.runFrom(false, nullptr);
    QTRY_VERIFY(runner.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
    // After the run, the last node stays the working node, each node keeps its result, and the
    // link that was taken stays selected.
    QCOMPARE(chart.view.workingNode(), secondItem);
    QCOMPARE(firstItem->resultText(), QString("Success"));
    QCOMPARE(secondItem->resultText(), QString("Failed"));
    QVERIFY(link->isSelected());

    // The next run starts with no marks but its own.
    chart.view.runFrom(false, secondItem);
    // Starting again from the second node clears the old marks at once, before the new run reports
    // anything.
    QVERIFY(!link->isSelected());
    QVERIFY(!firstItem->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 20000);
    QVERIFY(!link->isSelected());
}

void FlowchartSceneTest::nodeWithoutPlugin()
{
    const QString path = scratch("noplugin") + "/build.tvp";
    // A node with no plugin attribute.
    writeFile(path, R"(<BuildFile version="2.0"><flow name="Main"><node id="4"/></flow></BuildFile>)");
    Bramble runner;
    runner.setUnattended(true);
    Chart chart(loadDoc(path), &runner);
    chart.doc->getVariableManager()->getGlobalVarialbes()->setValue(
        "BUILDLOGFILENAME", (scratch("noplugin") + "/build.log").toStdString());
    QSignalSpy started(&runner, &Bramble::working);
    QSignalSpy finished(&runner, &Bramble::finished);
    chart.view.buildScene(false);
    QCOMPARE(chart.view.nodeItems().size(), 1);
    QVERIFY(chart.view.find("", true, false, false));
    // Properties, run and resolve each refuse the node with a box giving
    // UINodeWidget::unusableReason; an OK is queued before each call.
    for (void (UIFlowchartView::*command)() :
         {&UIFlowchartView::onNodeProperty, &UIFlowchartView::onRunCurrent, &UIFlowchartView::onResolveVersion}) {
        m_driver->clickButton("OK");
        (chart.view.*command)();
    }
    // Nothing ran: the node has nothing to run.
    QVERIFY(!runner.isRunning());
    QTest::qWait(50);
    // No node started and the runner finished nothing: it was never given work.
    QVERIFY(started.isEmpty());
    QVERIFY(finished.isEmpty());
    QCOMPARE(m_driver->seenDialogs().size(), 3);
    for (const QString& seen : m_driver->seenDialogs())
        QVERIFY2(seen.contains(UINodeWidget::unusableReason()), qPrintable(seen));
    // Replaces the driver while answers are left over, so none of them answers a later box.
    while (m_driver->pendingHandlers() > 0)
        m_driver.reset(new ModalDialogDriver);

    // Copying it and pasting pastes nothing.
    chart.view.copy();
    chart.view.paste();
    QCOMPARE(chart.view.nodeItems().size(), 1);
}

void FlowchartSceneTest::copyPasteAcrossDocuments()
{
    Chart source;
    UINodeWidget* shell = source.view.createNode(m_shell, 10, 10);
    UINodeWidget* echo = source.view.createNode(m_echo, 10, 300);
    // Click the echo node, then control-click the shell node, so the selection, and with it the
    // copied order, has echo first.
    click(source.view, echo->pos() + QPointF(20, 20));
    click(source.view, shell->pos() + QPointF(20, 20), Qt::ControlModifier);
    source.view.copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // The text is each node's id followed by ';', in selection order.
    QCOMPARE(data->text(), QStringLiteral("%1;%2;").arg(echo->node()->getID()).arg(shell->node()->getID()));
    // The private format lists the plugin indexes one per line, in the same order.
    QCOMPARE(QString::fromUtf8(data->data(UIFlowchartView::NodePluginsMimeType)),
             QString(EchoIndex) + "\n" + ShellIndex);

    // Another document: the identifiers name nothing there, the plugins do.
    // The nodes start at the last release point, 40 apart.
    Chart target;
    // Pressed and released at 500,700: the first pasted node lands there and the second at
    // 540,740.
    click(target.view, QPointF(500, 700));
    target.view.paste();
    QCOMPARE(target.view.nodeItems().size(), 2);
    QCOMPARE(target.view.nodeItems().at(0)->node()->getExecutor(), m_echo);
    QCOMPARE(target.view.nodeItems().at(0)->pos(), QPointF(500, 700));
    QCOMPARE(target.view.nodeItems().at(1)->node()->getExecutor(), m_shell);
    QCOMPARE(target.view.nodeItems().at(1)->pos(), QPointF(540, 740));

    // Without the private format: the identifiers of the pasting document.
    Chart other;
    UINodeWidget* mine = other.view.createNode(m_echo, 10, 10);
    // Text only, with a non-number entry and the id of a node from the first document. Only mine's
    // id names a node here, so a single echo node is added.
    QApplication::clipboard()->setText(QString("%1;x;%2;").arg(mine->node()->getID()).arg(shell->node()->getID()));
    other.view.paste();
    QCOMPARE(other.view.nodeItems().size(), 2);
    QCOMPARE(other.view.nodeItems().last()->node()->getExecutor(), m_echo);
}

void FlowchartSceneTest::zoomAndFit_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<double>("scale");

    // Fit window: the 1000 by 2000 canvas in a 510 by 1010 viewport scales to 0.5.
    QTest::newRow("fit window") << -1.0 << QSize(510, 1010) << 0.5;
    // Fit width: a 1020-wide viewport scales to 1.
    QTest::newRow("fit width") << -2.0 << QSize(1020, 400) << 1.0;
    QTest::newRow("plain factor") << 2.0 << QSize(400, 400) << 2.0;
    // A factor of 0 zooms to 1.
    QTest::newRow("zero is 1") << 0.0 << QSize(400, 400) << 1.0;
}

void FlowchartSceneTest::zoomAndFit()
{
    QFETCH(double, factor);
    QFETCH(QSize, viewport);
    QFETCH(double, scale);
    Chart chart;
    // Without scroll bars, the viewport is the whole resized view, as the next comparison checks,
    // so each fit works from a known size.
    chart.view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chart.view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chart.view.resize(viewport);
    QCOMPARE(chart.view.viewport()->size(), viewport);
    chart.view.zoom(factor);
    QCOMPARE(chart.view.transform().m11(), scale);
    QCOMPARE(chart.view.transform().m22(), scale);
}

void FlowchartSceneTest::findOrder_data()
{
    QTest::addColumn<QStringList>("calls"); // "n:text" forward, "p:text" backward, "r" reset
    QTest::addColumn<QList<int>>("found");  // index of the selected node after each call, -1 for none

    // Nodes 0 and 2 are Shell and node 1 is Echo; searching forward past the last match finds
    // nothing.
    QTest::newRow("forward through the matches")
        << QStringList{"n:Shell", "n:Shell", "n:Shell"} << QList<int>{0, 2, -1};
    // Searching backward after a reset starts from the last match, node 2.
    QTest::newRow("previous after a new text selects the last")
        << QStringList{"r", "p:Shell", "p:Shell", "p:Shell"} << QList<int>{-1, 2, 0, -1};
    QTest::newRow("turning round")
        << QStringList{"n:Shell", "n:Shell", "p:Shell"} << QList<int>{0, 2, 0};
    // After a miss, nothing more is found, even for another text, until resetFind.
    QTest::newRow("nothing more until reset")
        << QStringList{"n:Echo", "n:Echo", "n:Shell", "r", "n:Shell"} << QList<int>{1, -1, -1, -1, 0};
}

void FlowchartSceneTest::findOrder()
{
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, found);
    Chart chart;
    const QList<UINodeWidget*> items{chart.view.createNode(m_shell, 10, 10), chart.view.createNode(m_echo, 10, 200),
                                     chart.view.createNode(m_shell, 10, 400)};
    for (int i = 0; i < calls.size(); ++i) {
        const QString call = calls.at(i);
        if (call == "r") {
            chart.view.resetFind();
            continue;
        }
        // mid(2) drops the n: or p: prefix, and n: searches forward.
        const bool hit = chart.view.find(call.mid(2), call.startsWith("n:"), true, false);
        const int expected = found.at(i);
        QCOMPARE(hit, expected != -1);
        if (hit)
            QCOMPARE(chart.view.selectedNodes(), QList<UINodeWidget*>{items.at(expected)});
    }
}

void FlowchartSceneTest::printsOnePage()
{
    Chart chart;
    QVERIFY(chart.view.createNode(m_shell, 100, 100));
    const QString file = scratch("print") + "/chart.pdf";
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    // The one dialog that print opens is accepted.
    m_driver->accept();
    chart.view.print(&printer);
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QFile pdf(file);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray content = pdf.readAll();
    QVERIFY(content.size() > 1000);
    // Page objects are counted by "/Type /Page" followed by a newline or a space, which leaves out
    // "/Type /Pages"; exactly one page must be printed.
    QCOMPARE(content.count("/Type /Page\n") + content.count("/Type /Page "), qsizetype(1));
}

TOLVANE_TEST_MAIN(FlowchartSceneTest)

#include "tst_flowchartscene.moc"
