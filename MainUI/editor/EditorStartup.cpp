#include "EditorStartup.h"

#include "ClosedOutput.h"
#include "EditorMessages.h"
#include "TerminationSignals.h"
#include "UIIconMap.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"
#include "UISplashScreen.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KStandardStream.h"
#include "KVariableManager.h"
#include "PluginCall.h"
#include "UIGlobalSetting.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

const char version[] = "3.0.246";

QLatin1String signalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return QLatin1String("SIGINT");
    case SIGTERM: return QLatin1String("SIGTERM");
    case SIGHUP: return QLatin1String("SIGHUP");
    default: return QLatin1String("A signal");
    }
}

void reportError(const QString& text)
{
    writeStandardError(text.toUtf8() + '\n');
}

} // namespace

EditorStartup::EditorStartup(const CommandLineOptions& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
{
}

EditorStartup::~EditorStartup() = default;

UIMainWindow* EditorStartup::mainWindow() const
{
    return m_window;
}

UIMDIWindow* EditorStartup::runWindow() const
{
    return m_runWindow;
}

UIMainWindow* EditorStartup::start()
{
    if (m_options.run && m_options.file.isEmpty()) {
        // Nothing to run: an editor opened instead would wait for a person.
        reportError(QStringLiteral("-r needs a build file, and none was given (Tolvane --help shows the usage)."));
        m_eventLoopNeeded = false;
        return nullptr;
    }
    // Before anything is built: the set-up itself must ask nobody in batch
    // mode, a signal during it must not kill the process unanswered, nor a
    // reader of standard output that goes away (main() has seen to that
    // before the application object; a start-up made elsewhere gets it here).
    if (m_options.isBatch())
        EditorMessages::setUnattended(true);
    surviveClosedOutput();
    m_signals = std::make_unique<TerminationSignals>();
    connect(m_signals.get(), &TerminationSignals::received, this, &EditorStartup::onTerminationSignal);

    applyStyleSheet();
    applyFont();

    m_splash = std::make_unique<UISplashScreen>(UIIconMap::instance()->pixmap(QStringLiteral("splash")));
    m_splash->setMessage(QStringLiteral("Version %1").arg(QLatin1String(version)));
    m_splash->show();

    m_window = new UIMainWindow(m_splash.get());
    m_window->setWindowTitle(QStringLiteral("Tolvane System"));
    m_window->showMaximized();
    // By name: a static slot takes no unique connection otherwise.
    connect(qApp, SIGNAL(lastWindowClosed()), qApp, SLOT(quit()), Qt::UniqueConnection);

    if (m_options.minimized) {
        // The window system answers the maximize later; taken in first, that
        // answer can not undo the minimize.
        QCoreApplication::processEvents();
        m_window->showMinimized();
    }
    openAndRun();
    m_runDecided = true;
    if (m_options.isBatch() && !(m_runWindow && m_runWindow->isRunning()))
        m_eventLoopNeeded = false;
    return m_window;
}

bool EditorStartup::needsEventLoop() const
{
    return m_eventLoopNeeded;
}

// The run goes in the window `open` gave: with the main window minimized or
// inactive no sub-window is active.
void EditorStartup::openAndRun()
{
    if (m_options.file.isEmpty())
        return;
    if (m_options.run && m_options.minimized)
        closeUnusedStartWindow();
    UIMDIWindow* project = m_window->open(m_options.file);
    if (!m_options.run)
        return;
    m_window->setAutoQuit(m_options.quit);

    // `open` keeps the window of a failed load; only a load that succeeded,
    // or that the user continued, gives it the file's name.
    if (!project || project->currentFileName() != m_options.file) {
        reportError(QStringLiteral("%1 was not run: it could not be opened.").arg(m_options.file));
        return endBatchWithoutRun();
    }
    // A stop signal that came while the program started or loaded the file
    // is told now, for it is not handled between events before the loop runs.
    if (m_signals) {
        m_signals->takePending();
        // A built-in runs on this thread: a signal that comes meanwhile is
        // told only once it returns, and must stop the run before its next
        // step starts.
        if (m_options.isBatch())
            connect(project, &UIMDIWindow::runAboutToContinue, m_signals.get(), &TerminationSignals::takePending);
    }
    if (project->start(false)) {
        m_runWindow = project;
        if (m_options.isBatch()) {
            connect(project, &UIMDIWindow::runStop, this, &EditorStartup::reportFailedRun);
            // The run starts all the same, so that its records say it was stopped.
            if (m_stopRequested)
                project->stopOnTerminationSignal();
        }
        return;
    }
    reportError(QStringLiteral("%1 was not run: the run could not start.").arg(m_options.file));
    endBatchWithoutRun();
}

void EditorStartup::endBatchWithoutRun()
{
    // No run, so no end of one would end the loop.
    if (m_options.quit)
        endEventLoop();
}

// In a run of its own, minimized, nobody uses the start-up's empty window;
// left open, it would share the main window's title with the build's.
void EditorStartup::closeUnusedStartWindow()
{
    auto* area = m_window->findChild<QMdiArea*>();
    const QList<QMdiSubWindow*> windows = area ? area->subWindowList() : QList<QMdiSubWindow*>();
    if (windows.size() != 1)
        return;
    auto* start = qobject_cast<UIMDIWindow*>(windows.constFirst()->widget());
    if (start && start->currentFileName().isEmpty() && !start->isModified())
        windows.constFirst()->close();
}

// Unattended, nobody sees the runner's views: a failed build says on
// standard error how it ended and how each step did.
void EditorStartup::reportFailedRun()
{
    KVariableManager* variables = m_runWindow ? m_runWindow->variableManager() : nullptr;
    if (!variables)
        return;
    const QString result = QString::fromStdString(variables->getGlobalVariable("BUILDRESULT"));
    if (result == QLatin1String("Success"))
        return;
    reportError(QStringLiteral("%1: the build ended \"%2\"; its steps:").arg(m_options.file, result));
    const QStringList steps = QString::fromStdString(variables->getGlobalVariable("DETAILBUILDRESULT"))
                                  .split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    for (const QString& step : steps)
        reportError(QStringLiteral("    ") + step.simplified());
}

void EditorStartup::onTerminationSignal(int signalNumber)
{
    if (!m_options.isBatch()) {
        // As Quit does: a project window whose build runs refuses.
        QApplication::closeAllWindows();
        return;
    }
    m_stopRequested = true;
    // The end of the stopped run records its result and ends the loop. Before
    // the run starts, the start stops it.
    if ((m_runWindow && m_runWindow->isRunning()) || !m_runDecided) {
        reportError(QStringLiteral("%1 received: the build is stopped.").arg(signalName(signalNumber)));
        if (m_runWindow)
            m_runWindow->stopOnTerminationSignal();
        return;
    }
    // Its last step done (the build file may have been saving meanwhile), a
    // run keeps its result.
    reportError(QStringLiteral("%1 received: the build had ended already.").arg(signalName(signalNumber)));
    endEventLoop();
}

int EditorStartup::finish()
{
    // Nothing may print after the result line, nor a leak report change the
    // exit code.
    delete m_window;
    const bool succeeded = UIMainWindow::buildResult();
    writeStandardOutput(succeeded ? "build executed successfully.\r\n" : "build executed fail.\r\n");
    const int exitCode = succeeded ? 0 : 255;
    // A plug-in left computing when its run was stopped would find the
    // program's libraries and statics torn down under it: the process ends
    // here, once what the statics would still write is written. The scratch
    // file of an edit it may still make goes, and its target stays as it is.
    if (PluginCall::abandonedCallsRunning() > 0) {
        UIGlobalSetting::instance().write();
        KAtomicFile::removeScratchFiles();
        std::fflush(stderr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

void EditorStartup::applyStyleSheet()
{
    QFile file(QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/styles/tolvane.qss"));
    // A missing or unreadable style sheet leaves the default look.
    const QByteArray styleSheet = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    qApp->setStyleSheet(QString::fromLatin1(styleSheet));
}

void EditorStartup::applyFont()
{
    QApplication::setFont(QFont(QStringLiteral("Arial"), QApplication::font().pointSize()));
}

void EditorStartup::endEventLoop()
{
    // exit, not quit: quit closes every window first. Queued, so that it
    // also ends a loop yet to start.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}
