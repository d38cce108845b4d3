// A batch build as the dashboard starts it ("-r -q -m"), under a real window
// manager (openbox on an X server of the test's own): the main window stays
// iconic through the run, in the window manager's eyes (WM_STATE) as in Qt's,
// until it is restored, also while another window keeps the focus, and its
// title names the build file from the start of the run. The
// screen two seconds into the run is saved as
// <build>/screenshots/batch-minimized-screen.png, the restored window as
// batch-restored.png (with "-other-active" when another window kept the
// focus).
#include "Screenshots.h"
#include "CommandLine.h"
#include "EditorStartup.h"
#include "ModalDialogDriver.h"
#include "TestEnvironment.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UIMultiFlowchartView.h"
#include "UIFlowchartView.h"
#include "UINodeWidget.h"
#include "WindowManager.h"
#include "XvfbTestMain.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using Tolvane::Testing::WindowManager;

namespace {

WindowManager* windowManager = nullptr;

// openbox on the test's display before Qt meets it, for the life of the test.
struct ManagedScreen
{
    ManagedScreen() { windowManager = &manager; }
    WindowManager manager{TOLVANE_OPENBOX, TOLVANE_XPROP};
};

// One step that runs long enough to look at the window while it runs.
const char flowText[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<BuildFile version="2.0">
 <variables>
  <variable name="BUILDLOGFILENAME" value="logs/$(PROJECTNAME).log" type="User" required="TRUE" description=""/>
  <variable name="PROJECTNAME" value="Minimized" type="User" required="TRUE" description=""/>
 </variables>
 <flow name="Main">
  <node id="1" plugin="{42e54e8c-4e1a-4cef-9418-1eedc9e44776}">
   <property name="x" value="40"/>
   <property name="y" value="30"/>
   <property name="startNode" value="TRUE"/>
   <config>
    <PluginConfig uuid="{42e54e8c-4e1a-4cef-9418-1eedc9e44776}" name="Run Command" displayName="Wait" icon="Run Command.png" description="" version="1" appName="Shell" type="command" executor="sh" fixedParas="-c" failCondition="$RETURN!=0">
     <Return name="Success" condition="$RETURN==0"/>
     <Var name="RETURN" value="0"/>
     <Item kind="LineEdit" value="sleep 3" name="CommandLine" display="Command line" relatedParameter="" ParameterOrder="1" ParaSeperator="" required="TRUE" isPasswordBox="FALSE" ParameterEnabled="TRUE"/>
    </PluginConfig>
   </config>
  </node>
 </flow>
</BuildFile>
)";

} // namespace

class TestMinimizedBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void staysIconicUntilRestored_data();
    void staysIconicUntilRestored();
};

void TestMinimizedBatch::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(windowManager && windowManager->isRunning());
}

void TestMinimizedBatch::staysIconicUntilRestored_data()
{
    QTest::addColumn<bool>("otherWindowActive");
    QTest::newRow("alone on the screen") << false;
    // As when the dashboard starts the build: the window manager gives the
    // new window no focus, so Qt never activates it.
    QTest::newRow("another window active") << true;
}

void TestMinimizedBatch::staysIconicUntilRestored()
{
    QFETCH(bool, otherWindowActive);
    const QString suffix = otherWindowActive ? QStringLiteral("-other-active") : QString();
    std::unique_ptr<QWidget> other;
    if (otherWindowActive) {
        other = std::make_unique<QWidget>();
        other->setWindowTitle(QStringLiteral("Another program"));
        other->resize(400, 300);
        other->show();
        other->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(other.get()));
    }
    Tolvane::Testing::ModalDialogDriver dialogs;
    const auto* environment = Tolvane::Testing::TestEnvironment::current();
    const QString file =
        environment->makeScratchDirectory(QString::fromLatin1(otherWindowActive ? "batch-other" : "batch"))
        + QStringLiteral("/wait.tvp");
    QFile flow(file);
    QVERIFY(flow.open(QIODevice::WriteOnly));
    QVERIFY(flow.write(flowText) > 0);
    flow.close();

    EditorStartup startup(readCommandLine({QStringLiteral("Tolvane"), QStringLiteral("-r"), QStringLiteral("-q"),
                                           QStringLiteral("-m"), file}));
    QPointer<UIMainWindow> window = startup.start();
    QVERIFY(window);
    QVERIFY(startup.runWindow());
    const quint64 id = window->winId();

    QString stateDuringRun;
    bool minimizedDuringRun = false;
    const QString titleAtStart = window->windowTitle();
    QString titleDuringRun;
    QString nameDuringRun;
    QTimer::singleShot(2000, window, [&] {
        stateDuringRun = windowManager->windowState(id);
        minimizedDuringRun = window->isMinimized();
        titleDuringRun = window->windowTitle();
        nameDuringRun = windowManager->windowName(id);
        // What a person in front of the screen sees meanwhile.
        QVERIFY(Screenshots::save(QGuiApplication::primaryScreen()->grabWindow(0),
                                  QStringLiteral("batch-minimized-screen") + suffix));
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    timeout.start(60000);
    // The batch ends the loop when its run stops.
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY(window);
    QCOMPARE(stateDuringRun, QStringLiteral("Iconic"));
    QVERIFY(minimizedDuringRun);
    // The task bar names the build that runs, from the start of the run.
    const QString title = QStringLiteral("Tolvane System - [%1]").arg(file);
    QCOMPARE(titleAtStart, title);
    QCOMPARE(titleDuringRun, title);
    QCOMPARE(nameDuringRun, title);
    QCOMPARE(windowManager->windowState(id), QStringLiteral("Iconic"));
    QVERIFY(window->isMinimized());

    // Restored by the user, it is shown, and Qt knows it; the chart held
    // back while nobody saw it is there, with the node's result.
    window->showMaximized();
    QTRY_COMPARE(windowManager->windowState(id), QStringLiteral("Normal"));
    QVERIFY(!window->isMinimized());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Shown, it names the build as before, once.
    QTRY_COMPARE(window->windowTitle(), title);
    auto* flows = startup.runWindow()->findChild<UIMultiFlowchartView*>();
    QVERIFY(flows && flows->currentView());
    QTRY_COMPARE(flows->currentView()->nodeItems().size(), 1);
    QVERIFY(flows->currentView()->nodeItems().constFirst()->isResultShown());
    QTest::qWait(300);
    const QPixmap restored = window->grab();
    QVERIFY(Screenshots::hasDrawing(restored.toImage()));
    QVERIFY(Screenshots::save(restored, QStringLiteral("batch-restored") + suffix));

    QCOMPARE(startup.finish(), 0);
    QVERIFY2(dialogs.unexpectedDialogs().isEmpty(), qPrintable(dialogs.unexpectedDialogs().join('\n')));
}

TOLVANE_XVFB_TEST_MAIN_WITH(TestMinimizedBatch, TOLVANE_XVFB, ManagedScreen)

#include "tst_minimizedbatch.moc"
