// Nodes added from the toolbox as a user adds them, with the mouse at the X
// server: drags onto the chart and double clicks, one after the other, on a
// new build that is then saved. The saved file must hold the plugins that
// were pressed, in order, and the toolbox's selection must follow each
// press. The window with the chart's nodes is saved as toolbox-<row>.png.
#include "ModalDialogDriver.h"
#include "Screenshots.h"
#include "TestEnvironment.h"
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIToolView.h"
#include "XKeyboard.h"
#include "XMouse.h"
#include "XvfbTestMain.h"

#include "KBaseNode.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <QToolBox>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;
using Tolvane::Testing::XKeyboard;
using Tolvane::Testing::XMouse;

namespace {

UIToolViewItem* itemByText(UIToolView* page, const QString& text)
{
    for (QTreeWidgetItemIterator it(page); *it; ++it) {
        if ((*it)->text(0) == text)
            return static_cast<UIToolViewItem*>(*it);
    }
    return nullptr;
}

QStringList selectedTexts(const UIToolView* page)
{
    QStringList texts;
    const QList<QTreeWidgetItem*> selected = page->selectedItems();
    for (const QTreeWidgetItem* item : selected)
        texts << item->text(0);
    return texts;
}

// The plugin of each node of the saved build's main flow, in the order the
// nodes were added.
QStringList savedPluginIndexes(const QString& file)
{
    KMultiFlowDoc document;
    if (!document.loadXML(file.toStdString()).empty())
        return {QStringLiteral("<unreadable>")};
    QStringList indexes;
    const XPtr<KFlowDoc> flow = document.getDoc(KMultiFlowDoc::MainFlow);
    if (!flow)
        return indexes;
    for (auto it = flow->beginNode(); it != flow->endNode(); ++it) {
        const XPtr<KPlugin> plugin = it->second->getExecutor();
        indexes << (plugin ? QString::fromStdString(plugin->pluginIndex()) : QStringLiteral("<none>"));
    }
    return indexes;
}

// The plugin of each node on the chart, in the order the nodes were added.
QStringList chartPluginIndexes(const UIFlowchartView* chart)
{
    QStringList indexes;
    const QList<UINodeWidget*> nodes = chart->nodeItems();
    for (const UINodeWidget* node : nodes)
        indexes << QString::fromStdString(node->node()->getExecutor()->pluginIndex());
    return indexes;
}

QPoint globalCenter(const QWidget* widget, const QRect& rect)
{
    return widget->mapToGlobal(rect.center());
}

} // namespace

class ToolboxDragTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void addedNodesAreThePressedPlugins_data();
    void addedNodesAreThePressedPlugins();

private:
    QToolBox* toolBox() const { return m_window->findChild<QToolBox*>(); }
    UIToolView* showPage(const QString& name);
    UIMDIWindow* newBuild();
    bool saveAs(const QString& file);

    std::unique_ptr<ModalDialogDriver> m_driver;
    std::unique_ptr<XKeyboard> m_keyboard;
    std::unique_ptr<XMouse> m_mouse;
    QPointer<UIMainWindow> m_window;
};

void ToolboxDragTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
    m_keyboard = std::make_unique<XKeyboard>();
    m_mouse = std::make_unique<XMouse>();
    QVERIFY(m_keyboard->isAvailable());
    QVERIFY(m_mouse->isAvailable());
    m_driver = std::make_unique<ModalDialogDriver>();
    m_window = new UIMainWindow;
    m_window->setGeometry(0, 0, 1280, 1000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QVERIFY(toolBox());
}

void ToolboxDragTest::cleanupTestCase()
{
    delete m_window;
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join('\n')));
    m_driver.reset();
}

// A click on the page's title in the toolbox.
UIToolView* ToolboxDragTest::showPage(const QString& name)
{
    QToolBox* box = toolBox();
    for (QAbstractButton* title : box->findChildren<QAbstractButton*>()) {
        if (title->text() != name)
            continue;
        if (!m_mouse->click(globalCenter(title, title->rect())))
            return nullptr;
        if (!QTest::qWaitFor([&] { return box->itemText(box->currentIndex()) == name; }, 5000))
            return nullptr;
        return qobject_cast<UIToolView*>(box->currentWidget());
    }
    return nullptr;
}

// Ctrl+N typed at the X server.
UIMDIWindow* ToolboxDragTest::newBuild()
{
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window))
        return nullptr;
    UIMDIWindow* before = m_window->activeMDIWindow();
    m_keyboard->click("n", true);
    const auto opened = [&] { return m_window->activeMDIWindow() && m_window->activeMDIWindow() != before; };
    return QTest::qWaitFor(opened, 5000) ? m_window->activeMDIWindow() : nullptr;
}

// Ctrl+S typed at the X server, the file named in the dialog it opens.
bool ToolboxDragTest::saveAs(const QString& file)
{
    m_driver->onNextModal([file](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog*>(dialog)->accept();
    });
    m_keyboard->click("s", true);
    return QTest::qWaitFor([&] { return QFileInfo::exists(file) && m_driver->pendingHandlers() == 0; }, 10000);
}

// Drag A, drag B, double-click C, drag B again; each drag by a steady hand
// or by a quick one, whose first move is already on the chart.
void ToolboxDragTest::addedNodesAreThePressedPlugins_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("c");
    QTest::addColumn<QStringList>("hands"); // of the three drags
    QTest::newRow("general-run-command-first") << "General" << "Run Command" << "File Editor" << "Run Command"
                                               << QStringList{"steady", "quick", "quick"};
    QTest::newRow("general-file-editor-first") << "General" << "File Editor" << "Run Command" << "File Editor"
                                               << QStringList{"steady", "steady", "steady"};
    QTest::newRow("general-double-click-the-last-dragged") << "General" << "Run Command" << "File Editor"
                                                           << "File Editor"
                                                           << QStringList{"quick", "steady", "quick"};
    QTest::newRow("built-ins-three-groups") << "Built-in Functions" << "Trim" << "Edit Variable"
                                            << "Show Messagebox" << QStringList{"steady", "quick", "steady"};
    QTest::newRow("built-ins-one-group") << "Built-in Functions" << "Change Case" << "Trim" << "Change Case"
                                         << QStringList{"quick", "quick", "steady"};
}

void ToolboxDragTest::addedNodesAreThePressedPlugins()
{
    QFETCH(QString, page);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, c);
    QFETCH(QStringList, hands);

    UIMDIWindow* project = newBuild();
    QVERIFY(project);
    UIFlowchartView* chart = project->findChild<UIMultiFlowchartView*>()->currentView();
    QVERIFY(chart);
    UIToolView* tools = showPage(page);
    QVERIFY(tools);

    struct Gesture
    {
        bool drag;
        QString plugin;
    };
    const QList<Gesture> gestures{{true, a}, {true, b}, {false, c}, {true, b}};
    QStringList expected;
    for (qsizetype i = 0; i < gestures.size(); ++i) {
        const Gesture& gesture = gestures.at(i);
        UIToolViewItem* item = itemByText(tools, gesture.plugin);
        QVERIFY2(item, qPrintable(gesture.plugin));
        tools->scrollToItem(item);
        QTest::qWait(50);
        const QPoint pressAt = globalCenter(tools->viewport(), tools->visualItemRect(item));
        if (gesture.drag) {
            // One under another, inside the chart's visible part.
            const QPoint dropAt(chart->viewport()->width() / 3, 70 + 130 * int(i));
            QVERIFY(chart->viewport()->rect().contains(dropAt));
            const bool quick = hands.takeFirst() == QLatin1String("quick");
            QVERIFY(m_mouse->drag(pressAt, chart->viewport()->mapToGlobal(dropAt),
                                  quick ? XMouse::Hand::Quick : XMouse::Hand::Steady));
        } else {
            QVERIFY(m_mouse->doubleClick(pressAt));
        }
        expected << item->pluginIndex();
        QTRY_COMPARE_WITH_TIMEOUT(chart->nodeItems().size(), expected.size(), 5000);
        QCOMPARE(chartPluginIndexes(chart), expected);
        QCOMPARE(selectedTexts(tools), QStringList{gesture.plugin});
        QCOMPARE(tools->currentItem(), item);
    }

    // The window as the user sees it: the nodes just added, the toolbox's
    // selection on the last plugin pressed.
    QTest::qWait(100);
    const QPixmap shot = m_window->grab();
    QVERIFY(Screenshots::hasDrawing(shot.toImage()));
    QVERIFY(Screenshots::save(shot, QStringLiteral("toolbox-") + QString::fromLatin1(QTest::currentDataTag())));

    const QString file = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("toolbox"))
        + QLatin1Char('/') + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".tvp");
    QVERIFY(saveAs(file));
    QCOMPARE(savedPluginIndexes(file), expected);

    // Saved: the window closes without a question.
    m_window->findChild<QMdiArea*>()->closeActiveSubWindow();
    QTRY_VERIFY(!m_window->findMDIWindow(file));
}

TOLVANE_XVFB_TEST_MAIN(ToolboxDragTest, TOLVANE_XVFB)

#include "tst_toolboxdrag.moc"
