// The property pane on an X server of the test's own (Xvfb), in the editor's
// window: every shipped node type's form shown in the pane at the pane's
// narrowest and at a wider width, each field within what the pane shows; the
// chart standing still while the selection moves; the pane with "Run
// Command" saved as pictures (<build>/screenshots/pane-run-command-*.png);
// and Backspace in its field while a list is open, which keeps the node
// (pane-backspace-*.png).
#include "Screenshots.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIFlowchartView.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "UIPropertyPane.h"
#include "XKeyboard.h"
#include "XvfbTestMain.h"

#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginManager.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QScreen>
#include <QTextEdit>
#include <QTreeWidget>

#include <memory>

using Tolvane::Testing::ModalDialogDriver;
using Tolvane::Testing::TestEnvironment;
using Tolvane::Testing::XKeyboard;

namespace {

const char RunCommand[] = "Run Command";

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// What a user fills in or reads in a dialog; the parts of a combined widget
// (a combo box's line edit, a spin box's buttons) go with it.
bool isField(const QWidget* widget, const QWidget* dialog)
{
    if (!(qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
          || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractButton*>(widget)
          || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
          || qobject_cast<const QAbstractItemView*>(widget)
          || (qobject_cast<const QLabel*>(widget) && !static_cast<const QLabel*>(widget)->text().isEmpty())))
        return false;
    for (const QWidget* p = widget->parentWidget(); p && p != dialog; p = p->parentWidget()) {
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p)
            || (qobject_cast<const QAbstractScrollArea*>(p) && !qobject_cast<const QScrollArea*>(p)))
            return false;
    }
    return true;
}

// The scroll areas around a widget up to the pane, the innermost first.
QList<QScrollArea*> scrollAreasAround(QWidget* widget, const QWidget* pane)
{
    QList<QScrollArea*> areas;
    for (QWidget* p = widget->parentWidget(); p && p != pane; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            areas << area;
    }
    return areas;
}

// Each visible field, scrolled to, lies wholly inside every viewport and tab
// page around it and inside the pane; a text per field that does not.
QStringList fieldsCut(UIPropertyPane* pane, QWidget* dialog)
{
    QStringList cut;
    const QRect paneRect = globalRect(pane);
    for (QWidget* field : dialog->findChildren<QWidget*>()) {
        if (field->window() != dialog->window() || !field->isVisible() || !isField(field, dialog))
            continue;
        const QList<QScrollArea*> areas = scrollAreasAround(field, pane);
        for (QScrollArea* area : areas)
            area->ensureWidgetVisible(field, 0, 0);
        QStringList outside;
        const QRect rect = globalRect(field);
        for (QScrollArea* area : areas) {
            if (!globalRect(area->viewport()).contains(rect))
                outside << QStringLiteral("viewport of ") + area->objectName();
        }
        for (QWidget* p = field->parentWidget(); p && p != dialog; p = p->parentWidget()) {
            if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
                if (!globalRect(tabs->currentWidget()).contains(rect))
                    outside << QStringLiteral("tab page");
            }
        }
        if (!paneRect.contains(rect))
            outside << QStringLiteral("pane");
        if (!outside.isEmpty()) {
            cut << QStringLiteral("%1 \"%2\" %3,%4 %5x%6 outside %7")
                       .arg(QString::fromLatin1(field->metaObject()->className()), field->objectName())
                       .arg(rect.x() - paneRect.x())
                       .arg(rect.y() - paneRect.y())
                       .arg(rect.width())
                       .arg(rect.height())
                       .arg(outside.join(QStringLiteral(", ")));
        }
    }
    return cut;
}

} // namespace

class PropertyPaneOnScreenTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theChartStandsStillWhileTheSelectionMoves();
    void everyFieldOfEveryFormShows_data();
    void everyFieldOfEveryFormShows();
    void runCommandPictures();
    void backspaceWithAListOpenKeepsTheNode_data();
    void backspaceWithAListOpenKeepsTheNode();

private:
    void select(UINodeWidget* item);
    // Moves the divider so that the pane is that wide, or as narrow as it
    // may be; the pane's width.
    int setPaneWidth(int width);

    std::unique_ptr<ModalDialogDriver> m_driver;
    QPointer<UIMainWindow> m_window;
    UIMDIWindow* m_project = nullptr;
    UIFlowchartView* m_view = nullptr;
    UIPropertyPane* m_pane = nullptr;
    QSplitter* m_splitter = nullptr;
    QMap<QString, UINodeWidget*> m_nodes;
    QList<UINodeWidget*> m_firstRows;
};

void PropertyPaneOnScreenTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
    m_driver = std::make_unique<ModalDialogDriver>();
    m_window = new UIMainWindow;
    m_window->resize(1280, 1000);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    const QString file = TestEnvironment::current()->makeScratchDirectory(QStringLiteral("pane"))
        + QStringLiteral("/build.tvp");
    QVERIFY(KMultiFlowDoc().saveXML(file.toStdString()));
    m_project = m_window->open(file);
    QVERIFY(m_project);
    m_view = m_project->findChild<UIMultiFlowchartView*>()->currentView();
    m_pane = m_project->findChild<UIPropertyPane*>();
    m_splitter = m_project->findChild<QSplitter*>(QStringLiteral("horizontal_splitter"));
    QVERIFY(m_view && m_pane && m_splitter);

    for (const XPtr<KPlugin>& plugin : PluginManager::instance()->plugins()) {
        const QString index = QString::fromStdString(plugin->pluginIndex());
        QVERIFY2(m_view->addNode(index), qPrintable(index));
        m_nodes.insert(index, m_view->lastAddedNode());
    }
    // Two to a row, "Run Command" and "File Editor" first: the first two rows
    // are in sight together.
    QList<UINodeWidget*> items{m_nodes.value(QString::fromLatin1(RunCommand)),
                               m_nodes.value(QStringLiteral("File Editor"))};
    for (UINodeWidget* item : std::as_const(m_nodes)) {
        if (!items.contains(item))
            items << item;
    }
    for (int i = 0; i < items.size(); ++i) {
        QVERIFY(items.at(i));
        items.at(i)->setPos(20 + 360 * (i % 2), 20 + 140 * (i / 2));
        items.at(i)->savePosition();
    }
    m_firstRows = items.mid(0, 4);
    // The eighteen built-ins, "Run Command" and "File Editor".
    QCOMPARE(m_nodes.size(), 20);
    QVERIFY2(m_nodes.contains(QString::fromLatin1(RunCommand)), qPrintable(QStringList(m_nodes.keys()).join(", ")));
    QTest::qWait(100);
}

void PropertyPaneOnScreenTest::cleanupTestCase()
{
    if (m_project)
        m_project->onFlowviewModified(false);
    delete m_window;
    QVERIFY2(m_driver->unexpectedDialogs().isEmpty(), qPrintable(m_driver->unexpectedDialogs().join('\n')));
    m_driver.reset();
}

// As a user selects a node: a click on it, the chart scrolled to it first.
void PropertyPaneOnScreenTest::select(UINodeWidget* item)
{
    m_view->ensureVisible(item, 0, 0);
    const QPoint at = m_view->mapFromScene(item->pos() + QPointF(20, 20));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(m_pane->currentNode(), item);
}

int PropertyPaneOnScreenTest::setPaneWidth(int width)
{
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int wanted = std::max(width, m_pane->minimumSizeHint().width());
    m_splitter->setSizes({total - wanted, wanted});
    QTest::qWait(50);
    QApplication::processEvents();
    return m_pane->width();
}

void PropertyPaneOnScreenTest::everyFieldOfEveryFormShows_data()
{
    QTest::addColumn<QString>("plugin");
    QTest::addColumn<int>("extra");
    for (const QString& index : m_nodes.keys()) {
        QTest::newRow(qPrintable(index + QStringLiteral(", narrowest"))) << index << 0;
        QTest::newRow(qPrintable(index + QStringLiteral(", wider"))) << index << 230;
    }
}

void PropertyPaneOnScreenTest::everyFieldOfEveryFormShows()
{
    QFETCH(QString, plugin);
    QFETCH(int, extra);

    select(m_nodes.value(plugin));
    QWidget* dialog = m_pane->shownDialog();
    QVERIFY(dialog);
    const int narrowest = m_pane->minimumSizeHint().width();
    QCOMPARE(setPaneWidth(narrowest + extra), narrowest + extra);

    auto* tabs = dialog->findChild<QTabWidget*>();
    QVERIFY(tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        QTest::qWait(20);
        const QStringList cut = fieldsCut(m_pane, dialog);
        QVERIFY2(cut.isEmpty(), qPrintable(tabs->tabText(i) + QStringLiteral(": ") + cut.join(QStringLiteral("; "))));
    }
    tabs->setCurrentIndex(1);
}

void PropertyPaneOnScreenTest::theChartStandsStillWhileTheSelectionMoves()
{
    // The nodes of the first rows, all in sight without scrolling, and the
    // empty canvas; the pane as wide as the window starts it, and as the
    // user then sets it.
    const QList<UINodeWidget*> items = m_firstRows;
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    QTest::qWait(100);

    QList<int> sizes;
    int scroll = 0;
    QPoint origin;
    for (int i = 0; i < 20; ++i) {
        if (i == 10)
            setPaneWidth(m_pane->width() + 40);
        if (i == 0 || i == 10) {
            sizes = m_splitter->sizes();
            scroll = m_view->horizontalScrollBar()->value();
            origin = m_view->mapFromScene(QPointF(0, 0));
        }
        // The nodes in turn, then the canvas between the two columns.
        UINodeWidget* item = items.value(i % (items.size() + 1));
        const QPoint at = m_view->mapFromScene(item ? item->pos() + QPointF(20, 20) : QPointF(359, 100));
        QVERIFY(m_view->viewport()->rect().contains(at));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, at);
        QTRY_COMPARE(m_pane->currentNode(), item);
        QCOMPARE(m_pane->shownDialog() != nullptr, item != nullptr);
        QTest::qWait(50);
        QCOMPARE(m_splitter->sizes(), sizes);
        QCOMPARE(m_view->horizontalScrollBar()->value(), scroll);
        QCOMPARE(m_view->mapFromScene(QPointF(0, 0)), origin);
    }
}

void PropertyPaneOnScreenTest::runCommandPictures()
{
    select(m_nodes.value(QString::fromLatin1(RunCommand)));
    QWidget* dialog = m_pane->shownDialog();
    QVERIFY(dialog);
    // A command typed as a user types it: once its arguments begin, the
    // folder has no entry to offer and no list covers the fields.
    QWidget* commandField = dialog->findChild<QWidget*>(QStringLiteral("CommandLine"));
    QVERIFY(commandField);
    auto* command = qobject_cast<QLineEdit*>(commandField);
    if (!command)
        command = commandField->findChild<QLineEdit*>();
    QVERIFY(command);
    command->clear();
    command->setFocus();
    QTest::keyClicks(command, QStringLiteral("/bin/echo hello"));
    QTest::qWait(100);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window != m_window)
            QVERIFY2(!window->findChild<QAbstractItemView*>(), qPrintable(window->windowTitle()));
    }
    const int narrowest = m_pane->minimumSizeHint().width();
    for (int extra : {0, 230}) {
        setPaneWidth(narrowest + extra);
        QTest::qWait(200);
        const QPixmap shot = m_window->grab();
        QVERIFY(Screenshots::hasDrawing(shot.toImage()));
        const QString name = QStringLiteral("pane-run-command-") + QLatin1String(extra ? "wide" : "narrow");
        QVERIFY(Screenshots::save(m_pane->grab(), name));
        QVERIFY(Screenshots::save(shot, name + QStringLiteral("-window")));
    }
}

void PropertyPaneOnScreenTest::backspaceWithAListOpenKeepsTheNode_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("list");
    QTest::newRow("variable list") << "echo $BUILDN" << "Definition";
    QTest::newRow("file list") << "/bin/s" << "Folder/File name";
}

// A command typed as a user types it, a list open under the field, then
// Backspace: the field loses a character, the list stays open, and the
// chart keeps the node and its links. The screen is saved as
// pane-backspace-<list>.png.
void PropertyPaneOnScreenTest::backspaceWithAListOpenKeepsTheNode()
{
    QFETCH(QString, typed);
    QFETCH(QString, list);

    UINodeWidget* command = m_nodes.value(QString::fromLatin1(RunCommand));
    const qsizetype nodes = m_view->nodeItems().size();
    const qsizetype links = m_view->linkItems().size();
    QVERIFY(links > 0);
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    select(command);
    QWidget* commandField = m_pane->shownDialog()->findChild<QWidget*>(QStringLiteral("CommandLine"));
    auto* field = qobject_cast<QLineEdit*>(commandField);
    QVERIFY(field);
    field->clear();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());

    // Keys typed at the X server: while a list is open it holds the
    // keyboard, and the keys reach its window.
    XKeyboard keyboard;
    QVERIFY(keyboard.isAvailable());
    QVERIFY(keyboard.type(typed));
    QWidget* popup = QApplication::activePopupWidget();
    QVERIFY(popup);
    QCOMPARE(field->text(), typed);
    QVERIFY(keyboard.click("BackSpace"));
    QTest::qWait(200);

    QCOMPARE(field->text(), typed.chopped(1));
    QCOMPARE(m_view->nodeItems().size(), nodes);
    QVERIFY(m_view->nodeItems().contains(command));
    QCOMPARE(m_view->linkItems().size(), links);
    QCOMPARE(m_pane->currentNode(), command);
    QVERIFY(field->hasFocus());
    QCOMPARE(QApplication::activePopupWidget(), popup);
    auto* rows = popup->findChild<QTreeWidget*>();
    QVERIFY(rows && rows->topLevelItemCount() > 0);
    QCOMPARE(rows->headerItem()->text(rows->columnCount() - 1), list);

    // The screen as the user sees it: the window with the list over it.
    const QRect frame = m_window->frameGeometry();
    const QPixmap shot = m_window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    QVERIFY(Screenshots::hasDrawing(shot.toImage()));
    QString name = QStringLiteral("pane-backspace-") + QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(Screenshots::save(shot, name.replace(QLatin1Char(' '), QLatin1Char('-'))));
    popup->hide();
}

TOLVANE_XVFB_TEST_MAIN(PropertyPaneOnScreenTest, TOLVANE_XVFB)

#include "tst_propertypane.moc"
