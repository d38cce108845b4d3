// The editor as a person uses it, on an X server of the test's own (Xvfb):
// started as the program starts it, a copy of the example build opened, the
// "Run" tool button clicked twice, the build saved and the editor closed.
// The main window is saved as a picture before the runs and after each
// (<build>/screenshots/editor-before-run.png, editor-after-run.png,
// editor-after-two-runs.png), and the chart alone, from its top, after the
// second (editor-chart-after-two-runs.png).
#include "Screenshots.h"
#include "CommandLine.h"
#include "EditorStartup.h"
#include "KVariableManager.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIMDIWindow.h"
#include "UIFlowchartView.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UINodeWidget.h"
#include "XvfbTestMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <string>

namespace {

QToolButton* toolButton(QWidget* window, const QString& text)
{
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        if (button->defaultAction() && button->defaultAction()->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

class TestEditorRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runTheExample();

private:
    void shoot(QWidget* window, const QString& name);
};

void TestEditorRun::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(!Screenshots::folder().isEmpty());
}

void TestEditorRun::shoot(QWidget* window, const QString& name)
{
    // Whatever was still to be painted.
    QTest::qWait(300);
    const QPixmap shot = window->grab();
    QVERIFY(!shot.isNull());
    QVERIFY2(Screenshots::hasDrawing(shot.toImage()), qPrintable(name));
    QVERIFY(Screenshots::save(shot, name));
}

void TestEditorRun::runTheExample()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    const auto* environment = Tolvane::Testing::TestEnvironment::current();
    const QString file = environment->makeScratchDirectory(QStringLiteral("run")) + QStringLiteral("/hello.tvp");
    QVERIFY(QFile::copy(environment->applicationDirectory() + QStringLiteral("/examples/hello.tvp"), file));

    EditorStartup startup(readCommandLine(QStringList{QCoreApplication::applicationFilePath()}));
    QPointer<UIMainWindow> window = startup.start();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    UIMDIWindow* project = window->open(file);
    QVERIFY(project);
    QCOMPARE(project->currentFileName(), file);
    shoot(window, QStringLiteral("editor-before-run"));

    QToolButton* run = toolButton(window, QStringLiteral("Run"));
    QVERIFY(run);
    QVERIFY(run->isEnabled());
    QSignalSpy stopped(project, &UIMDIWindow::runStop);
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(stopped.count() > 0 || stopped.wait(60000));
    QCOMPARE(project->variableManager()->getGlobalVariable("BUILDRESULT"), std::string("Success"));
    QVERIFY(run->isEnabled());
    shoot(window, QStringLiteral("editor-after-run"));

    // A second run with the same results: every node ends as it did.
    const qsizetype firstStops = stopped.count();
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(stopped.count() > firstStops || stopped.wait(60000));
    QCOMPARE(project->variableManager()->getGlobalVariable("BUILDRESULT"), std::string("Success"));
    QList<UINodeWidget*> nodes;
    for (const UIFlowchartView* view : project->findChildren<UIFlowchartView*>())
        nodes += view->nodeItems();
    QVERIFY(!nodes.isEmpty());
    for (const UINodeWidget* node : nodes)
        QVERIFY2(!node->isRunning(), qPrintable(node->shownName()));
    shoot(window, QStringLiteral("editor-after-two-runs"));
    // The chart from its top, where the start node stands, as the user
    // scrolls back to it.
    QVERIFY(project->findChild<UIMultiFlowchartView*>());
    UIFlowchartView* chart = project->findChild<UIMultiFlowchartView*>()->currentView();
    QVERIFY(chart);
    chart->verticalScrollBar()->setValue(chart->verticalScrollBar()->minimum());
    shoot(chart, QStringLiteral("editor-chart-after-two-runs"));

    QVERIFY(project->save());
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The runs counted the builds.
    QVERIFY(saved.readAll().contains(R"(name="BUILDNUMBER" value="3")"));
    window->close();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(startup.finish(), 0);
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

TOLVANE_XVFB_TEST_MAIN(TestEditorRun, TOLVANE_XVFB)

#include "tst_editorrun.moc"
