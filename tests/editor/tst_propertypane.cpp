/*
 * Tests the property pane of a project window, which embeds the dialog of the node or link
 * selected in the flow view. Mouse events are sent to the view's viewport, and the tests check
 * what the pane shows: its kind, title, embedded dialog and the spacer it keeps in row 1 when it
 * shows nothing. They then check when the edits in that dialog are applied to the model (on a new
 * selection, applyEdits, clear, save or close) and when they are dropped (forget, items removed
 * outside the document, another document set). Project builds a window with two linked shell
 * nodes; the shell plugin is loaded once for the whole run. Each test gets a new
 * ModalDialogDriver, and cleanup fails if any modal box came up without an armed handler or if a
 * handler went unused.
 */
#include "UIPropertyPane.h"

#include "UIFlowchartView.h"
#include "UILinkWidget.h"
#include "UIMDIWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"

#include "ModalDialogDriver.h"
#include "TestMain.h"

#include "../Automation/RunnerFixtures.h"

#include "KMultiFlowDoc.h"
#include "PluginConfig.h"
#include "PluginManager.h"
#include "UIConditionEditDlg.h"
#include "UIGlobalSetting.h"
#include "UIPluginConfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QToolBar>
#include <QtTest>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// These are the condition strings the link model stores. The plugin names them Success and Failed,
// and the tests pick them at items 1 and 2 of the condition list.
const char SuccessCondition[] = "$RETURN==0";
const char FailedCondition[] = "$RETURN!=0";

// A shell plugin whose return values give its links a condition dialog; its
// form file is missing, so its dialog shows the general settings only.
XPtr<PluginConfig> shellWithReturnValues()
{
    XPtr<PluginConfig> config = Fixtures::shellConfig("Shell", "exit 0");
    // The scratch folder exists, but the form file named inside it is never made.
    const QString folder = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("forms"));
    config->setPluginConfigFile((folder + QStringLiteral("/no such form.xml")).toStdString());
    config->addCondition("Success", SuccessCondition);
    config->addCondition("Failed", FailedCondition);
    return config;
}

XPtr<KPlugin> shellPlugin()
{
    // Every node the tests create runs this plugin, which initTestCase loads.
    return PluginManager::instance()->getPlugin("Test::Shell");
}

// A project window as the main window makes it, shown, with two nodes of
// its main flow linked from the first to the second.
struct Project
{
    Project()
        : window(new UIMDIWindow)
    {
        // The closing test checks this title for the trailing '*' that marks a modified flow.
        window->setWindowTitle(QStringLiteral("Untitled1"));
        window->resize(1200, 900);
        window->show();
        first = addNode(100, 100, "First");
        second = addNode(100, 600, "Second");
        view()->linkNodes(first, second);
        // The link is null if linking failed; the lines below guard against that.
        link = view()->linkItems().value(0);
        // The items' model objects, which outlive the items.
        firstNode = first->node();
        secondNode = second->node();
        linkModel = link ? link->link() : XPtr<KBaseLink>();
        if (link)
            link->setCondition(QString::fromLatin1(SuccessCondition));
    }

    UINodeWidget* addNode(int x, int y, const char* name)
    {
        // createNode can fail; in that case null is passed back to the caller.
        UINodeWidget* item = view()->createNode(shellPlugin(), x, y);
        if (!item)
            return nullptr;
        const XPtr<PluginConfig> config = item->node()->getExecutorConfig();
        config->setDisplayName(name);
        // As loaded from a file: saved from its dialog before.
        config->setAllDefault(false);
        // The item is refreshed so that it shows the name just set.
        item->refresh();
        return item;
    }

    UIMultiFlowchartView* tabs() const { return window->findChild<UIMultiFlowchartView*>(); }
    // This returns null once a test has reset the window, and that pane is gone with it.
    UIPropertyPane* pane() const { return window ? window->findChild<UIPropertyPane*>() : nullptr; }
    // The view of the flow tab that is open in the window.
    UIFlowchartView* view() const { return tabs()->currentView(); }

    // A press and release where the user clicks, sent to the viewport.
    void click(const QPointF& scenePos)
    {
        const QPoint local = view()->mapFromScene(scenePos);
        QWidget* viewport = view()->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Both events carry the left button as the cause; the button state is held only during
            // the press, as a window system reports it.
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(local), viewport->mapToGlobal(QPointF(local)), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            // sendEvent is synchronous, so the view and the pane have handled the click when this
            // returns.
            QApplication::sendEvent(viewport, &event);
        }
    }
    // The 20-point offset from the item's position lands the click on the node.
    void clickNode(UINodeWidget* item) { click(item->pos() + QPointF(20, 20)); }
    QPointF linkMiddle() const
    {
        // The click aims at the midpoint of the path's first and last points.
        return (link->path().point(0) + link->path().point(link->path().pointCount() - 1)) / 2;
    }
    void clickLink() { click(linkMiddle()); }
    // As a window system reports a double click: a click, then the second
    // press as a double click, then its release.
    void doubleClick(const QPointF& scenePos)
    {
        click(scenePos);
        const QPoint local = view()->mapFromScene(scenePos);
        QWidget* viewport = view()->viewport();
        for (QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons buttons = type == QEvent::MouseButtonDblClick ? Qt::LeftButton : Qt::NoButton;
            QMouseEvent event(type, QPointF(local), viewport->mapToGlobal(QPointF(local)), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
    }

    // Owns the window. Resetting it destroys the window, the pane and the items, which leaves the
    // raw item pointers below dangling.
    std::unique_ptr<UIMDIWindow> window;
    UINodeWidget* first = nullptr;
    UINodeWidget* second = nullptr;
    UILinkWidget* link = nullptr;
    XPtr<KBaseNode> firstNode;
    XPtr<KBaseNode> secondNode;
    XPtr<KBaseLink> linkModel;
};

QLineEdit* nameField(QWidget* dialog)
{
    // A null dialog gives a null field, so a destroyed dialog held by a QPointer cannot be
    // dereferenced by mistake.
    return dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("_nodeName")) : nullptr;
}

QComboBox* conditionList(QWidget* dialog)
{
    return dialog ? dialog->findChild<QComboBox*>(QStringLiteral("cbReturnValueList")) : nullptr;
}

QString displayName(const XPtr<KBaseNode>& node)
{
    return QString::fromStdString(node->getExecutorConfig()->getDisplayName());
}

QString condition(const XPtr<KBaseLink>& link)
{
    return QString::fromStdString(link->getCondition());
}

// The spacer items in row 1 of the pane.
int spacersInRowOne(UIPropertyPane* pane)
{
    auto* grid = qobject_cast<QGridLayout*>(pane->layout());
    int count = 0;
    for (int i = 0; grid && i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        count += row == 1 && grid->itemAt(i)->spacerItem() ? 1 : 0;
    }
    return count;
}

void answerBox(ModalDialogDriver& driver, const QString& button)
{
    driver.onNextModal([button](QWidget* widget) {
        for (QAbstractButton* b : widget->findChildren<QAbstractButton*>()) {
            // Mnemonic ampersands are stripped, so "&No" matches "No"; the first matching button
            // is clicked, and if none matches, nothing is clicked.
            if (b->text().remove(QLatin1Char('&')) == button) {
                b->click();
                return;
            }
        }
    });
}

} // namespace

// m_driver is made again before each test and checked and dropped after it.
class PropertyPaneTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyUnderItsToolBar();
    void showsANodeWithItsDialog();
    void showsALinkWithItsConditionDialog();
    void aNodesNameShowsAsTyped();
    void theShownNodeAgainKeepsItsEdits();
    void anotherItemAppliesTheShownDialogFirst_data();
    void anotherItemAppliesTheShownDialogFirst();
    void showingNothingTwiceLeavesOneSpacer();
    void aNullLinkKeepsTheTitle();
    void clearAppliesAndKeepsTheKind();
    void forgetDropsWithoutApplying();
    void savingStoresTheShownCondition();
    void anEditInItsOwnDialogOutlivesTheShownOne_data();
    void anEditInItsOwnDialogOutlivesTheShownOne();

    void appliedEditsMarkTheFlowModified_data();
    void appliedEditsMarkTheFlowModified();
    void closingAsksToSavePendingEdits();
    void writesOnlyWhatTheDocumentHolds_data();
    void writesOnlyWhatTheDocumentHolds();
    void itemsGoingAwayClearThePane_data();
    void itemsGoingAwayClearThePane();
    void theDialogGoesWithThePane();

private:
    std::unique_ptr<ModalDialogDriver> m_driver;
};

void PropertyPaneTest::initTestCase()
{
    // These types are registered so that signals carrying them can be recorded and queued.
    qRegisterMetaType<UINodeWidget*>();
    qRegisterMetaType<UILinkWidget*>();
    // The plugin is loaded once here, and every Project in every test uses it.
    QVERIFY(PluginManager::instance()->loadPlugin(shellWithReturnValues()));
}

void PropertyPaneTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
    // The global store keeps values between tests, so both options are set off before each one.
    UIGlobalSetting::instance().set(QStringLiteral("MoveTogether"), false);
    UIGlobalSetting::instance().set(QStringLiteral("SnapToNode"), false);
}

void PropertyPaneTest::cleanup()
{
    // On failure the message lists every unexpected box, joined by " | ".
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join(" | ")));
    // Each handler armed by a test must have been used by a box.
    QCOMPARE(m_driver->pendingHandlers(), 0);
    m_driver.reset();
}

void PropertyPaneTest::startsEmptyUnderItsToolBar()
{
    // A pane made on its own shows nothing, and its title is "NodeTitle".
    UIPropertyPane pane;
    QCOMPARE(pane.kind(), UIPropertyPane::ShowsNothing);
    QCOMPARE(pane.title(), QStringLiteral("NodeTitle"));
    auto* toolbar = pane.findChild<QToolBar*>(QStringLiteral("Automationtoolbar"));
    QVERIFY(toolbar);
    QCOMPARE(toolbar->parent(), &pane);
    QCOMPARE(toolbar->minimumHeight(), 24);
    QCOMPARE(toolbar->maximumHeight(), 24);
    QCOMPARE(toolbar->iconSize(), QSize(16, 16));
    // The title label is the widget of the toolbar's first action.
    QVERIFY(toolbar->widgetForAction(toolbar->actions().value(0)) == pane.findChild<QLabel*>());
    auto* grid = qobject_cast<QGridLayout*>(pane.layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 0);
    QCOMPARE(grid->itemAtPosition(0, 0)->widget(), toolbar);
    QCOMPARE(spacersInRowOne(&pane), 1);
    QCOMPARE(pane.shownDialog(), nullptr);
}

void PropertyPaneTest::showsANodeWithItsDialog()
{
    Project project;
    // A single click selects the node, and the pane embeds that node's plugin dialog as a child
    // widget, not as a window of its own.
    project.clickNode(project.first);
    UIPropertyPane* pane = project.pane();
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsNode);
    QCOMPARE(pane->currentNode(), project.first);
    QCOMPARE(pane->currentLink(), nullptr);
    QCOMPARE(pane->title(), QStringLiteral("First"));
    auto* dialog = qobject_cast<UIPluginConfig*>(pane->shownDialog());
    QVERIFY(dialog);
    QVERIFY(pane->isAncestorOf(dialog));
    QVERIFY(!dialog->isWindow());
    QVERIFY(dialog->isVisible());
    QCOMPARE(nameField(dialog)->text(), QStringLiteral("First"));
    // A shown dialog takes the spacer's place in row 1.
    QCOMPARE(spacersInRowOne(pane), 0);
}

void PropertyPaneTest::showsALinkWithItsConditionDialog()
{
    Project project;
    project.clickLink();
    UIPropertyPane* pane = project.pane();
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsLink);
    QCOMPARE(pane->currentLink(), project.link);
    QCOMPARE(pane->title(), QStringLiteral("Edit Condition For The Link"));
    auto* dialog = qobject_cast<UIConditionEditDlg*>(pane->shownDialog());
    QVERIFY(dialog);
    QVERIFY(!dialog->isWindow());
    // The dialog opens on the condition that Project gave the link.
    QCOMPARE(dialog->getConditionName(), QStringLiteral("Success"));
    QCOMPARE(spacersInRowOne(pane), 0);
}

// A node named like markup: the title shows the name as it is.
void PropertyPaneTest::aNodesNameShowsAsTyped()
{
    Project project;
    const QString name = QStringLiteral("<b>Bold</b> <font color=red>RED</font>");
    project.first->node()->getExecutorConfig()->setDisplayName(name.toStdString());
    project.first->refresh();
    project.clickNode(project.first);
    UIPropertyPane* pane = project.pane();
    QCOMPARE(pane->title(), name);
    const QLabel* title = pane->findChild<QToolBar*>(QStringLiteral("Automationtoolbar"))->findChild<QLabel*>();
    QVERIFY(title);
    QCOMPARE(title->text(), name);
    // The label shows plain text, so markup in a name is not rendered.
    QCOMPARE(title->textFormat(), Qt::PlainText);
}

void PropertyPaneTest::theShownNodeAgainKeepsItsEdits()
{
    Project project;
    project.clickNode(project.first);
    UIPropertyPane* pane = project.pane();
    QPointer<QWidget> shown = pane->shownDialog();
    nameField(shown)->setText(QStringLiteral("Typed"));

    // Selecting the node that is already shown keeps its dialog and the typed text, and applies
    // nothing: the model still reads "First".
    emit project.view()->selectNode(project.first);
    QCOMPARE(pane->shownDialog(), shown.data());
    QCOMPARE(nameField(shown)->text(), QStringLiteral("Typed"));
    QCOMPARE(displayName(project.firstNode), QStringLiteral("First"));

    // The pane owns a dialog it is handed even when it does not show it.
    QPointer<UIPluginConfig> spare = project.first->createConfigDialog(nullptr, nullptr);
    // showNode returns false for the item already shown and deletes the spare dialog, while the
    // shown dialog stays.
    QVERIFY(!pane->showNode(project.first, spare));
    QVERIFY(!spare);
    QVERIFY(shown);
    QCOMPARE(displayName(project.firstNode), QStringLiteral("First"));
}

void PropertyPaneTest::anotherItemAppliesTheShownDialogFirst_data()
{
    // For each way of moving on, the kind and title the pane must show afterwards; the title is
    // empty when it shows nothing.
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::newRow("another node") << "node" << int(UIPropertyPane::ShowsNode) << "Second";
    QTest::newRow("a link") << "link" << int(UIPropertyPane::ShowsLink) << "Edit Condition For The Link";
    QTest::newRow("empty canvas") << "nothing" << int(UIPropertyPane::ShowsNothing) << "";
}

void PropertyPaneTest::anotherItemAppliesTheShownDialogFirst()
{
    QFETCH(QString, next);
    QFETCH(int, kind);
    QFETCH(QString, title);

    Project project;
    project.clickNode(project.first);
    UIPropertyPane* pane = project.pane();
    QPointer<QWidget> first = pane->shownDialog();
    nameField(first)->setText(QStringLiteral("Renamed"));
    // Moved without a save of its position.
    project.first->setPos(260, 140);

    // The second node's dialog is made before the first one's is applied:
    // it shows the model as it stood.
    if (next == QLatin1String("node"))
        project.clickNode(project.second);
    else if (next == QLatin1String("link"))
        project.clickLink();
    else
        project.click(QPointF(900, 1500));

    // Moving on destroys the old dialog after writing its name to the model and to the item, and
    // the item's moved position to the model as the strings "260" and "140".
    QVERIFY(!first);
    QCOMPARE(displayName(project.firstNode), QStringLiteral("Renamed"));
    QCOMPARE(project.first->shownName(), QStringLiteral("Renamed"));
    QCOMPARE(project.firstNode->getProperty("x"), std::string("260"));
    QCOMPARE(project.firstNode->getProperty("y"), std::string("140"));
    QCOMPARE(int(pane->kind()), kind);
    QCOMPARE(pane->title(), title);
    QCOMPARE(pane->shownDialog() != nullptr, kind != UIPropertyPane::ShowsNothing);
    // Exactly one spacer comes back when nothing is shown, and none when a dialog is shown.
    QCOMPARE(spacersInRowOne(pane), kind == UIPropertyPane::ShowsNothing ? 1 : 0);
}

void PropertyPaneTest::showingNothingTwiceLeavesOneSpacer()
{
    Project project;
    UIPropertyPane* pane = project.pane();
    project.clickNode(project.first);
    QCOMPARE(spacersInRowOne(pane), 0);
    // Two clicks on empty canvas in a row must not add a second spacer.
    project.click(QPointF(900, 1500));
    project.click(QPointF(900, 1600));
    // A fresh dialog for an item not yet shown is taken, and showNode returns true.
    QVERIFY(pane->showNode(project.second, project.second->createConfigDialog(nullptr, nullptr)));
    // A null item, or an item with a null dialog, is refused, and the pane is left showing
    // nothing.
    QVERIFY(!pane->showNode(nullptr, nullptr));
    QVERIFY(!pane->showNode(project.first, nullptr));
    QCOMPARE(spacersInRowOne(pane), 1);
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsNothing);
    QCOMPARE(pane->title(), QString());
    QCOMPARE(pane->shownDialog(), nullptr);
}

void PropertyPaneTest::aNullLinkKeepsTheTitle()
{
    Project project;
    project.clickNode(project.first);
    UIPropertyPane* pane = project.pane();
    QPointer<QWidget> dialog = pane->shownDialog();
    nameField(dialog)->setText(QStringLiteral("Renamed"));
    // A null link is refused, but the node dialog is still applied and destroyed first; kind and
    // title still speak of the node, while currentNode is null.
    QVERIFY(!pane->showLink(nullptr));
    QVERIFY(!dialog);
    QCOMPARE(displayName(project.firstNode), QStringLiteral("Renamed"));
    QCOMPARE(pane->title(), QStringLiteral("First"));
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsNode);
    QCOMPARE(pane->currentNode(), nullptr);
    QCOMPARE(pane->shownDialog(), nullptr);
    QCOMPARE(spacersInRowOne(pane), 0);
}

void PropertyPaneTest::clearAppliesAndKeepsTheKind()
{
    Project project;
    project.clickLink();
    UIPropertyPane* pane = project.pane();
    QPointer<QWidget> dialog = pane->shownDialog();
    conditionList(dialog)->setCurrentIndex(2);
    // applyEdits writes the chosen condition and the label of the link and keeps the dialog for
    // further edits.
    pane->applyEdits();
    QVERIFY(dialog);
    QCOMPARE(condition(project.linkModel), QString::fromLatin1(FailedCondition));
    QCOMPARE(project.link->label(), QStringLiteral("Failed"));

    conditionList(dialog)->setCurrentIndex(1);
    // clear applies the choice, here back to Success, and destroys the dialog; it keeps the kind
    // and title but drops the link.
    pane->clear();
    QVERIFY(!dialog);
    QCOMPARE(condition(project.linkModel), QString::fromLatin1(SuccessCondition));
    QCOMPARE(pane->currentLink(), nullptr);
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsLink);
    QCOMPARE(pane->title(), QStringLiteral("Edit Condition For The Link"));
    // Nothing embedded: applying and clearing again change nothing.
    project.linkModel->setCondition(FailedCondition);
    pane->applyEdits();
    pane->clear();
    QCOMPARE(condition(project.linkModel), QString::fromLatin1(FailedCondition));
}

void PropertyPaneTest::forgetDropsWithoutApplying()
{
    Project project;
    UIPropertyPane* pane = project.pane();
    project.clickNode(project.first);
    QPointer<QWidget> dialog = pane->shownDialog();
    nameField(dialog)->setText(QStringLiteral("Dropped"));
    // Forgetting an item that is not shown, or a null one, is ignored.
    pane->forget(project.second);
    pane->forget(project.link);
    pane->forget(static_cast<UINodeWidget*>(nullptr));
    QVERIFY(dialog);
    QCOMPARE(pane->currentNode(), project.first);

    // Forgetting the shown item destroys its dialog without applying it, so the name typed there
    // never reaches the model.
    pane->forget(project.first);
    QVERIFY(!dialog);
    QCOMPARE(displayName(project.firstNode), QStringLiteral("First"));
    QCOMPARE(pane->currentNode(), nullptr);
    QCOMPARE(pane->kind(), UIPropertyPane::ShowsNothing);

    // showLink returns true when a link is shown anew.
    QVERIFY(pane->showLink(project.link));
    pane->forget(project.link);
    QCOMPARE(pane->currentLink(), nullptr);
    // A forgotten item shown again is shown anew.
    QVERIFY(pane->showNode(project.first, project.first->createConfigDialog(nullptr, nullptr)));
}

void PropertyPaneTest::savingStoresTheShownCondition()
{
    Project project;
    project.clickLink();
    // Item 2 is Failed. The choice is left unapplied in the pane, and the save must still store
    // it.
    conditionList(project.pane()->shownDialog())->setCurrentIndex(2);
    const QString path = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("save")) + "/build.tvp";
    QVERIFY(project.tabs()->save(path));

    XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
    // An empty string from loadXML means the file loaded.
    QCOMPARE(saved->loadXML(path.toStdString()), std::string());
    const XPtr<KFlowDoc> flow = saved->getDoc(KMultiFlowDoc::MainFlow);
    QCOMPARE(flow->linkCount(), size_t(1));
    QCOMPARE(condition(flow->beginLink()->second), QString::fromLatin1(FailedCondition));
    // The dialog stays for more edits.
    QVERIFY(project.pane()->shownDialog());
}

void PropertyPaneTest::anEditInItsOwnDialogOutlivesTheShownOne_data()
{
    QTest::addColumn<QString>("item");
    QTest::newRow("link double-clicked") << "link";
    QTest::newRow("node through its property dialog") << "node";
}

void PropertyPaneTest::anEditInItsOwnDialogOutlivesTheShownOne()
{
    QFETCH(QString, item);
    const bool link = item == QLatin1String("link");

    Project project;
    UIPropertyPane* pane = project.pane();
    QPointer<QWidget> stale;
    if (link) {
        // The handler answers the link's own modal condition dialog: it picks Failed and presses
        // OK.
        m_driver->onNextModal([](QWidget* dialog) {
            conditionList(dialog)->setCurrentIndex(2);
            dialog->findChild<QAbstractButton*>(QStringLiteral("btnOK"))->click();
        });
        // The double click's first press shows the link in the pane.
        project.doubleClick(project.linkMiddle());
        // The label shows the new condition as soon as the dialog closes.
        QCOMPARE(project.link->label(), QStringLiteral("Failed"));
    } else {
        project.clickNode(project.first);
        stale = pane->shownDialog();
        QVERIFY(stale);
        // The node's own property dialog is modal; its onOK stores the typed name.
        m_driver->onNextModal([](QWidget* dialog) {
            nameField(dialog)->setText(QStringLiteral("Edited"));
            qobject_cast<UIPluginConfig*>(dialog)->onOK();
        });
        project.view()->onNodeProperty();
        QCOMPARE(displayName(project.firstNode), QStringLiteral("Edited"));
        // The pane's older dialog, which still held "First", is destroyed, so it cannot write that
        // name back over the edit.
        QVERIFY(!stale);
    }
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    // The pane shows the item as the dialog left it.
    QCOMPARE(int(pane->kind()), int(link ? UIPropertyPane::ShowsLink : UIPropertyPane::ShowsNode));
    if (link)
        QCOMPARE(conditionList(pane->shownDialog())->currentIndex(), 2);
    else
        QCOMPARE(nameField(pane->shownDialog())->text(), QStringLiteral("Edited"));

    // The first save happens while the pane still shows the item; the second follows the deselect,
    // which applies the pane again, and must still hold the edit.
    const QString path = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("outside")) + "/build.tvp";
    QVERIFY(project.tabs()->save(path));
    // The selection moving on applies the pane once more.
    project.click(QPointF(900, 1500));
    QVERIFY(project.tabs()->save(path));

    XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
    QCOMPARE(saved->loadXML(path.toStdString()), std::string());
    const XPtr<KFlowDoc> flow = saved->getDoc(KMultiFlowDoc::MainFlow);
    if (link) {
        QCOMPARE(flow->linkCount(), size_t(1));
        const XPtr<KBaseLink> model = flow->beginLink()->second;
        QCOMPARE(condition(model), QString::fromLatin1(FailedCondition));
        // The alias of the condition is saved next to the condition itself.
        QCOMPARE(QString::fromStdString(model->getProperty("ConditionAlias")), QStringLiteral("Failed"));
        QCOMPARE(project.link->label(), QStringLiteral("Failed"));
    } else {
        QCOMPARE(displayName(saved->getNode(project.firstNode->getID())), QStringLiteral("Edited"));
        QCOMPARE(project.first->shownName(), QStringLiteral("Edited"));
    }
}

void PropertyPaneTest::appliedEditsMarkTheFlowModified_data()
{
    // ownSave applies through the dialog's own OK; otherwise a click on empty canvas applies it.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("ownSave");
    QTest::newRow("node renamed") << "node" << true << false;
    QTest::newRow("node renamed, its Save button") << "node" << true << true;
    QTest::newRow("node untouched") << "node" << false << false;
    QTest::newRow("link condition chosen") << "link" << true << false;
    QTest::newRow("link untouched") << "link" << false << false;
}

void PropertyPaneTest::appliedEditsMarkTheFlowModified()
{
    QFETCH(QString, shown);
    QFETCH(bool, edit);
    QFETCH(bool, ownSave);

    Project project;
    if (shown == QLatin1String("node"))
        project.clickNode(project.first);
    else
        project.clickLink();
    QWidget* dialog = project.pane()->shownDialog();
    QVERIFY(dialog);
    // As after a save: nothing modified.
    project.window->onFlowviewModified(false);
    // The spy is made after the flow is marked unmodified, so it records only what the edit and
    // the apply cause.
    QSignalSpy modified(project.tabs(), &UIMultiFlowchartView::flowViewModified);
    if (edit && shown == QLatin1String("node"))
        nameField(dialog)->setText(QStringLiteral("Renamed"));
    else if (edit)
        conditionList(dialog)->setCurrentIndex(2);

    if (ownSave)
        qobject_cast<UIPluginConfig*>(dialog)->onOK();
    else
        project.click(QPointF(900, 1500));

    // An edit marks the flow as it is made and again as it is applied.
    QCOMPARE(modified.isEmpty(), !edit);
    QCOMPARE(project.window->isModified(), edit);
    // The '*' appended to the window title follows the modified state.
    QCOMPARE(project.window->windowTitle().endsWith(QLatin1Char('*')), edit);
    if (shown == QLatin1String("node"))
        QCOMPARE(displayName(project.firstNode), edit ? QStringLiteral("Renamed") : QStringLiteral("First"));
    else
        QCOMPARE(condition(project.linkModel), QString::fromLatin1(edit ? FailedCondition : SuccessCondition));
}

void PropertyPaneTest::closingAsksToSavePendingEdits()
{
    Project project;
    project.clickNode(project.first);
    project.window->onFlowviewModified(false);
    // The edit is typed but not applied, yet it still counts as a change worth saving.
    nameField(project.pane()->shownDialog())->setText(QStringLiteral("Renamed"));

    // The answer No to the save box still lets the window close.
    answerBox(*m_driver, QStringLiteral("No"));
    QVERIFY(project.window->close());
    QCOMPARE(m_driver->seenDialogs().size(), 1);
    QVERIFY(m_driver->seenDialogs().constFirst().startsWith(QStringLiteral("Save Changes / Build setting modified")));
    // Closing applies the pane's edit to the model, although nothing was saved.
    QCOMPARE(displayName(project.firstNode), QStringLiteral("Renamed"));
}

void PropertyPaneTest::writesOnlyWhatTheDocumentHolds_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("change");
    QTest::newRow("node removed from its flow") << "node" << "remove";
    QTest::newRow("link removed from its flow") << "link" << "remove";
    QTest::newRow("link, its start node removed") << "link" << "remove start";
    QTest::newRow("node, another document") << "node" << "other document";
    QTest::newRow("link, another document") << "link" << "other document";
    QTest::newRow("node, no document") << "node" << "no document";
}

void PropertyPaneTest::writesOnlyWhatTheDocumentHolds()
{
    QFETCH(QString, shown);
    QFETCH(QString, change);

    Project project;
    UIPropertyPane* pane = project.pane();
    const bool node = shown == QLatin1String("node");
    if (node)
        project.clickNode(project.first);
    else
        project.clickLink();
    QPointer<QWidget> dialog = pane->shownDialog();
    QVERIFY(dialog);
    if (node)
        nameField(dialog)->setText(QStringLiteral("Renamed"));
    else
        conditionList(dialog)->setCurrentIndex(2);
    // The position is read back from the model before the model is changed, and must stay as read.
    project.first->setPos(260, 140);
    const std::string x = project.firstNode->getProperty("x");

    // The model changes under the items, which stay.
    const XPtr<KFlowDoc> flow = project.view()->flow();
    // The link is removed from the flow, or the node at its start; otherwise the pane is given a
    // new document or none, so the shown item is not in the pane's document.
    if (change == QLatin1String("remove") && node)
        QVERIFY(flow->removeNode(project.firstNode->getID()));
    else if (change == QLatin1String("remove"))
        QVERIFY(flow->unlinkNode(project.linkModel->getID()));
    else if (change == QLatin1String("remove start"))
        QVERIFY(flow->removeNode(project.firstNode->getID()));
    else if (change == QLatin1String("other document"))
        pane->setDocument(XPtr<KMultiFlowDoc>(new KMultiFlowDoc));
    else
        pane->setDocument(XPtr<KMultiFlowDoc>());

    QSignalSpy modified(pane, &UIPropertyPane::modelEdited);
    pane->applyEdits();
    // applyEdits drops the dialog but writes nothing to a model that is outside the pane's
    // document, and emits no modelEdited.
    QVERIFY(!dialog);
    QCOMPARE(modified.count(), 0);
    QCOMPARE(displayName(project.firstNode), QStringLiteral("First"));
    QCOMPARE(project.firstNode->getProperty("x"), x);
    QCOMPARE(condition(project.linkModel), QString::fromLatin1(SuccessCondition));
    QCOMPARE(project.link->label(), QStringLiteral("Success"));
    // Nothing left to apply.
    pane->clear();
    QCOMPARE(displayName(project.firstNode), QStringLiteral("First"));
}

void PropertyPaneTest::itemsGoingAwayClearThePane_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("road");
    QTest::addColumn<bool>("applied");

    QTest::newRow("node deleted") << "node" << "delete" << true;
    QTest::newRow("link deleted") << "link" << "delete" << true;
    QTest::newRow("link, its end node deleted") << "link" << "delete end node" << true;
    QTest::newRow("node, another file loaded") << "node" << "load" << true;
    QTest::newRow("link, another file loaded") << "link" << "load" << true;
    QTest::newRow("node, window cleared") << "node" << "clear" << true;
    QTest::newRow("node, window closed") << "node" << "close" << true;
    QTest::newRow("link, window closed") << "link" << "close" << true;
    QTest::newRow("node, window destroyed") << "node" << "destroy" << true;
    QTest::newRow("link, window destroyed") << "link" << "destroy" << true;
    // Roads without a report go unapplied, and the pane lets the item go.
    QTest::newRow("node removed by the view") << "node" << "remove" << false;
    QTest::newRow("link, its end node removed by the view") << "link" << "remove end node" << false;
    QTest::newRow("node, chart rebuilt") << "node" << "rebuild" << false;
}

void PropertyPaneTest::itemsGoingAwayClearThePane()
{
    QFETCH(QString, shown);
    QFETCH(QString, road);
    QFETCH(bool, applied);

    // Another project with one node is saved to disk for the "load" road; the block releases that
    // document before the test goes on.
    const QString file = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("other")) + "/other.tvp";
    {
        XPtr<KMultiFlowDoc> other(new KMultiFlowDoc);
        Fixtures::addNode(other->getDoc(KMultiFlowDoc::MainFlow), shellWithReturnValues());
        QVERIFY(other->saveXML(file.toStdString()));
    }

    Project project;
    const bool node = shown == QLatin1String("node");
    if (node)
        project.clickNode(project.first);
    else
        project.clickLink();
    QPointer<UIPropertyPane> pane = project.pane();
    QPointer<QWidget> dialog = pane->shownDialog();
    QVERIFY(dialog);
    if (node)
        nameField(dialog)->setText(QStringLiteral("Renamed"));
    else
        conditionList(dialog)->setCurrentIndex(2);

    UIFlowchartView* view = project.view();
    // The flow is marked unmodified so the check below can show that load and clear leave it
    // unmodified.
    project.window->onFlowviewModified(false);
    if (road == QLatin1String("delete")) {
        // The delete acts on the item that the click selected.
        project.tabs()->onDelete();
    } else if (road == QLatin1String("delete end node")) {
        // Found by name: selected without a word to the pane.
        QVERIFY(view->find(QStringLiteral("Second"), true, true, true));
        QCOMPARE(view->selectedNodes(), QList<UINodeWidget*>{project.second});
        QCOMPARE(pane->currentLink(), project.link);
        project.tabs()->onDelete();
        // Deleting the end node also removes the link.
        QVERIFY(view->nodeItems().size() == 1 && view->linkItems().isEmpty());
    } else if (road == QLatin1String("load")) {
        QVERIFY(project.window->load(file));
    } else if (road == QLatin1String("clear")) {
        project.window->clear();
    } else if (road == QLatin1String("close")) {
        // Closing asks whether to save the edit typed into the pane; the answer No lets it close.
        answerBox(*m_driver, QStringLiteral("No"));
        QVERIFY(project.window->close());
        project.window.reset();
    } else if (road == QLatin1String("destroy")) {
        project.window.reset();
    } else if (road == QLatin1String("remove")) {
        view->removeNode(project.first);
    } else if (road == QLatin1String("remove end node")) {
        view->removeNode(project.second);
    } else {
        // Rebuilding the scene makes new items, so the item shown is gone without a word to the
        // pane.
        view->buildScene(false);
    }

    // Every road destroys the shown dialog.
    QVERIFY(!dialog);
    // Edits applied to a document on its way out modify nothing shown.
    if (road == QLatin1String("load") || road == QLatin1String("clear"))
        QVERIFY(!project.window->isModified());
    // The pane is gone when the window is closed or destroyed.
    if (pane) {
        QCOMPARE(pane->currentNode(), nullptr);
        QCOMPARE(pane->currentLink(), nullptr);
        // A link reported null leaves what the pane says it shows.
        if (!(road == QLatin1String("delete") && !node))
            QCOMPARE(pane->kind(), UIPropertyPane::ShowsNothing);
        QCOMPARE(pane->shownDialog(), nullptr);
        // What follows touches nothing deleted (the sanitizer build checks).
        pane->applyEdits();
        pane->clear();
        // A save still works after the item it showed has gone.
        if (project.window)
            QVERIFY(project.tabs()->save(TestEnvironment::current()->makeScratchDirectory("after") + "/b.tvp"));
    }
    // Only the roads the pane hears about apply the typed edit to the model.
    if (node)
        QCOMPARE(displayName(project.firstNode), applied ? QStringLiteral("Renamed") : QStringLiteral("First"));
    else
        QCOMPARE(condition(project.linkModel), QString::fromLatin1(applied ? FailedCondition : SuccessCondition));
}

void PropertyPaneTest::theDialogGoesWithThePane()
{
    Project project;
    project.clickNode(project.first);
    QPointer<UIPropertyPane> pane = project.pane();
    QPointer<QWidget> dialog = pane->shownDialog();
    QVERIFY(dialog);
    // Deleting the pane destroys its embedded dialog along with it.
    delete pane.data();
    QVERIFY(!dialog);
    // The flow tabs outlive the pane and go without it.
    project.clickNode(project.second);
    // Selecting a node after the pane is gone, and then destroying the window, must not reach the
    // deleted pane.
    project.window.reset();
}

TOLVANE_TEST_MAIN(PropertyPaneTest)

#include "tst_propertypane.moc"
