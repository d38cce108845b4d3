// The shipped node types as a user meets them: each one double-clicked from
// the toolbox into a flow, the flow saved and read back with every node's
// plugin; and a flow of a shell command and a built-in run in the editor.
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UISearchableToolBox.h"
#include "UIToolView.h"

#include "IConfigItem.h"
#include "KBaseNode.h"
#include "KFlowDoc.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "KVariableManager.h"
#include "PluginConfig.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiArea>
#include <QPointer>
#include <QSignalSpy>
#include <QToolBox>
#include <QtTest>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;

namespace {

// A new, empty build file, so that the window saves without asking for a name.
QString newBuildFile(const QString& name)
{
    const QString path = TestEnvironment::current()->makeScratchDirectory(name) + QStringLiteral("/build.tvp");
    KMultiFlowDoc doc;
    return doc.saveXML(path.toStdString()) ? path : QString();
}

UIFlowchartView* viewOf(UIMDIWindow* window)
{
    auto* tabs = window ? window->findChild<UIMultiFlowchartView*>() : nullptr;
    return tabs ? tabs->currentView() : nullptr;
}

// The plugins of a page, in the order the page shows them.
QList<UIToolViewItem*> pluginItems(UIToolView* page)
{
    QList<UIToolViewItem*> items;
    for (QTreeWidgetItemIterator it(page); *it; ++it) {
        auto* item = static_cast<UIToolViewItem*>(*it);
        if (item->type() == UIToolViewItem::Plugin || !item->pluginIndex().isEmpty())
            items << item;
    }
    return items;
}

// As a user brings a page forward: a click on its button.
void showPage(QToolBox* pages, QWidget* page)
{
    const QString title = pages->itemText(pages->indexOf(page));
    for (QAbstractButton* button : pages->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
}

// As a window system reports a double click: a click, then the second press.
void doubleClick(UIToolView* page, QTreeWidgetItem* item)
{
    // A page the toolbox has just brought forward is laid out on the way.
    QTRY_VERIFY(page->isVisible() && page->viewport()->height() > 0);
    page->scrollToItem(item);
    const QPoint at = page->visualItemRect(item).center();
    QTest::mouseClick(page->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(page->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(page->viewport(), Qt::LeftButton, {}, at);
}

QStringList pluginIndexesOf(const KMultiFlowDoc& doc, const char* flow)
{
    QStringList indexes;
    const XPtr<KFlowDoc> nodes = doc.getDoc(flow);
    if (!nodes)
        return indexes;
    for (auto it = nodes->beginNode(); it != nodes->endNode(); ++it) {
        const XPtr<KPlugin> plugin = it->second->getExecutor();
        indexes << (plugin ? QString::fromStdString(plugin->pluginIndex()) : QStringLiteral("<none>"));
    }
    return indexes;
}

} // namespace

class ShippedPluginsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyShippedNodeTypeSurvivesSaveAndLoad();
    void commandAndBuiltinRun();

private:
    UIMDIWindow* openNewBuild(const QString& name);

    QPointer<UIMainWindow> m_window;
    std::unique_ptr<ModalDialogDriver> m_driver;
};

void ShippedPluginsTest::init()
{
    m_driver = std::make_unique<ModalDialogDriver>();
    m_window = new UIMainWindow;
    m_window->resize(1200, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void ShippedPluginsTest::cleanup()
{
    delete m_window;
    QVERIFY(m_driver->unexpectedDialogs().isEmpty());
    m_driver.reset();
}

UIMDIWindow* ShippedPluginsTest::openNewBuild(const QString& name)
{
    const QString file = newBuildFile(name);
    return file.isEmpty() ? nullptr : m_window->open(file);
}

void ShippedPluginsTest::everyShippedNodeTypeSurvivesSaveAndLoad()
{
    UIMDIWindow* project = openNewBuild(QStringLiteral("every"));
    UIFlowchartView* view = viewOf(project);
    QVERIFY(view);
    auto* toolBox = m_window->findChild<UISearchableToolBox*>();
    QVERIFY(toolBox);
    auto* pages = toolBox->findChild<QToolBox*>();
    QVERIFY(pages);

    QStringList added;
    for (int i = 0; i < pages->count(); ++i) {
        auto* page = qobject_cast<UIToolView*>(pages->widget(i));
        QVERIFY(page);
        showPage(pages, page);
        QCOMPARE(pages->currentWidget(), page);
        page->expandAll();
        for (UIToolViewItem* item : pluginItems(page)) {
            const qsizetype before = view->nodeItems().size();
            doubleClick(page, item);
            QVERIFY2(view->nodeItems().size() == before + 1, qPrintable(item->name()));
            added << item->pluginIndex();
        }
    }
    // The eighteen built-ins, "Run Command" and "File Editor".
    QCOMPARE(added.size(), 20);

    QVERIFY(project->save());
    KMultiFlowDoc reloaded;
    QCOMPARE(reloaded.loadXML(project->currentFileName().toStdString()), std::string());
    QStringList saved = pluginIndexesOf(reloaded, KMultiFlowDoc::MainFlow);
    saved.sort();
    added.sort();
    QCOMPARE(saved, added);

    // And in a window of its own, every node drawn with its plugin.
    const QString file = project->currentFileName();
    m_window->findChild<QMdiArea*>()->closeAllSubWindows();
    UIFlowchartView* again = viewOf(m_window->open(file));
    QVERIFY(again);
    QCOMPARE(again->nodeItems().size(), 20);
    for (UINodeWidget* item : again->nodeItems())
        QVERIFY2(item->node()->getExecutor(), qPrintable(item->displayName()));
}

void ShippedPluginsTest::commandAndBuiltinRun()
{
    UIMDIWindow* project = openNewBuild(QStringLiteral("run"));
    UIFlowchartView* view = viewOf(project);
    QVERIFY(view);
    auto* pages = m_window->findChild<UISearchableToolBox*>()->findChild<QToolBox*>();
    QVERIFY(pages);

    // "Run Command" with its shipped default, then "Trim", linked in order.
    QMap<QString, UIToolViewItem*> byName;
    for (int i = 0; i < pages->count(); ++i) {
        auto* page = qobject_cast<UIToolView*>(pages->widget(i));
        for (UIToolViewItem* item : pluginItems(page))
            byName.insert(item->name(), item);
    }
    QVERIFY(byName.contains(QStringLiteral("Run Command")) && byName.contains(QStringLiteral("Trim")));
    for (const QString& name : {QStringLiteral("Run Command"), QStringLiteral("Trim")}) {
        UIToolViewItem* item = byName.value(name);
        showPage(pages, item->treeWidget());
        doubleClick(static_cast<UIToolView*>(item->treeWidget()), item);
    }
    QCOMPARE(view->nodeItems().size(), 2);
    UINodeWidget* command = nullptr;
    UINodeWidget* trim = nullptr;
    for (UINodeWidget* item : view->nodeItems())
        (item->node()->getExecutorConfig()->getName() == "Run Command" ? command : trim) = item;
    QVERIFY(command && trim);
    const XPtr<KFlowDoc> flow = view->flow();
    QVERIFY(flow);
    // The shipped command line is required: fill it in before the run.
    const XPtr<IConfigItem> commandLine = command->node()->getExecutorConfig()->findParaConfigItem("CommandLine");
    QVERIFY(commandLine);
    commandLine->setValue("echo ran");
    // Added one after the other, the second is linked after the first.
    QVERIFY(command->node()->getForwardLinks());
    command->node()->setStartNode(true);
    QVERIFY(project->save());

    QSignalSpy stopped(project, &UIMDIWindow::runStop);
    QVERIFY(project->start(false));
    QVERIFY(stopped.wait(30000) || stopped.size() == 1);
    KVariableManager* variables = project->variableManager();
    QVERIFY(variables);
    QCOMPARE(QString::fromStdString(variables->getGlobalVariable("BUILDRESULT")), QStringLiteral("Success"));
}

int main(int argc, char** argv)
{
    TestEnvironment environment;
    QApplication app(argc, argv);
    ShippedPluginsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shippedplugins.moc"
