// The editor as a person uses it, on an X server of the test's own (Xvfb):
// started as the program starts it, a copy of the example build opened, the
// "Run" tool button clicked twice, the build saved and the editor closed.
// The main window is saved as a picture before the runs and after each
// (<build>/screenshots/editor-before-run.png, editor-after-run.png,
// editor-after-two-runs.png), and the chart alone, from its top, after the
// second (editor-chart-after-two-runs.png). A copy whose first step sleeps
// is run and stopped with "Try Stop" (editor-chart-after-stop.png), and one
// whose first step fails is run and its build variables shown
// (editor-variables-after-failed-run.png).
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
#include "UITabWidget.h"
#include "XvfbTestMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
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

// A copy of the example whose first step runs `command`; empty when it can
// not be made.
QString exampleWithFirstCommand(const QString& folder, const QString& command)
{
    const auto* environment = Tolvane::Testing::TestEnvironment::current();
    QFile example(environment->applicationDirectory() + QStringLiteral("/examples/hello.tvp"));
    if (!example.open(QIODevice::ReadOnly))
        return QString();
    QString text = QString::fromUtf8(example.readAll());
    text.replace(QRegularExpression(QStringLiteral("value=\"folder=[^\"]*\"")), QStringLiteral("value=\"%1\"").arg(command));
    const QString path = environment->makeScratchDirectory(folder) + QStringLiteral("/hello.tvp");
    QFile copy(path);
    return copy.open(QIODevice::WriteOnly) && copy.write(text.toUtf8()) > 0 ? path : QString();
}

QList<UINodeWidget*> nodeItems(const UIMDIWindow* project)
{
    QList<UINodeWidget*> nodes;
    for (const UIFlowchartView* view : project->findChildren<UIFlowchartView*>())
        nodes += view->nodeItems();
    return nodes;
}

// The example's first step.
UINodeWidget* firstStep(const UIMDIWindow* project)
{
    for (UINodeWidget* node : nodeItems(project)) {
        if (node->shownName() == QLatin1String("Write hello.ini"))
            return node;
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
    void stopARunningStep();
    void variablesAfterAFailedRun();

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
    // scrolls back to it, in a window wide enough for the node's status.
    window->setGeometry(QRect(QPoint(0, 0), window->screen()->availableSize()));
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

// The user stops a step that sleeps: the chart shows it "Stoped", as the
// brief log does, and no node "Running".
void TestEditorRun::stopARunningStep()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    const QString file = exampleWithFirstCommand(QStringLiteral("stop"), QStringLiteral("sleep 60"));
    QVERIFY(!file.isEmpty());
    EditorStartup startup(readCommandLine(QStringList{QCoreApplication::applicationFilePath()}));
    QPointer<UIMainWindow> window = startup.start();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The whole screen: with no window manager to maximize it, the window
    // is too narrow for a node's status beside its title.
    window->setGeometry(QRect(QPoint(0, 0), window->screen()->availableSize()));
    UIMDIWindow* project = window->open(file);
    QVERIFY(project);

    QToolButton* run = toolButton(window, QStringLiteral("Run"));
    QVERIFY(run);
    QTest::mouseClick(run, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(project->isRunning() && firstStep(project) && firstStep(project)->isRunning(), 20000);
    QTest::qWait(500);
    dialogs.clickButton(QStringLiteral("Try &Stop"));
    QTest::keyClick(window, Qt::Key_F5, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!project->isRunning(), 20000);
    QCOMPARE(project->variableManager()->getGlobalVariable("BUILDRESULT"), std::string("Stoped"));
    QCOMPARE(dialogs.seenDialogs().size(), 1);
    QCOMPARE(firstStep(project)->resultText(), QStringLiteral("Stoped"));
    for (const UINodeWidget* node : nodeItems(project))
        QVERIFY2(!node->isRunning(), qPrintable(node->shownName()));
    UIFlowchartView* chart = project->findChild<UIMultiFlowchartView*>()->currentView();
    QVERIFY(chart);
    chart->verticalScrollBar()->setValue(chart->verticalScrollBar()->minimum());
    shoot(window, QStringLiteral("editor-chart-after-stop"));

    window->close();
    QTRY_VERIFY(window.isNull());
    startup.finish();
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

// After a failed run the variable view beside the chart shows the result
// the document holds, and the log shows the failed step.
void TestEditorRun::variablesAfterAFailedRun()
{
    Tolvane::Testing::ModalDialogDriver dialogs;
    const QString file = exampleWithFirstCommand(QStringLiteral("fail"), QStringLiteral("exit 1"));
    QVERIFY(!file.isEmpty());
    EditorStartup startup(readCommandLine(QStringList{QCoreApplication::applicationFilePath()}));
    QPointer<UIMainWindow> window = startup.start();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The whole screen: with no window manager to maximize it, the window
    // is too narrow for a node's status beside its title.
    window->setGeometry(QRect(QPoint(0, 0), window->screen()->availableSize()));
    UIMDIWindow* project = window->open(file);
    QVERIFY(project);
    auto* flows = project->findChild<UIMultiFlowchartView*>();
    QVERIFY(flows);
    // The variables tab is the last.
    flows->tabWidget()->setCurrentIndex(flows->tabWidget()->count() - 1);

    QToolButton* run = toolButton(window, QStringLiteral("Run"));
    QVERIFY(run);
    QSignalSpy stopped(project, &UIMDIWindow::runStop);
    QTest::mouseClick(run, Qt::LeftButton);
    QVERIFY(stopped.count() > 0 || stopped.wait(60000));
    QCOMPARE(project->variableManager()->getGlobalVariable("BUILDRESULT"), std::string("Fail"));
    shoot(window, QStringLiteral("editor-variables-after-failed-run"));

    window->close();
    QTRY_VERIFY(window.isNull());
    startup.finish();
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

TOLVANE_XVFB_TEST_MAIN(TestEditorRun, TOLVANE_XVFB)

#include "tst_editorrun.moc"
