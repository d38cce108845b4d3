#pragma once

#include "TolvaneEditorGlobal.h"

#include "CommandLine.h"

#include <QObject>
#include <QPointer>

#include <memory>

class TerminationSignals;
class UIMainWindow;
class UIMDIWindow;
class UISplashScreen;

// The program's start-up around its event loop: style sheet, font, splash
// screen, the main window (titled, maximized, the splash closed by its set-up),
// lastWindowClosed -> quit, then the command line's -m, the build file and
// its run. Batch mode (options.isBatch()) opens no box and runs its runners
// unattended; the event loop then ends when the run stops, or at once when
// no run could start. SIGTERM, SIGINT and SIGHUP stop a batch run whenever
// they come (one that comes before its start stops it as it starts), and
// close the main window as Quit does otherwise. "-r" without a build file is
// refused before anything is built.
//
//     QApplication app(argc, argv);
//     EditorStartup startup(readCommandLine(app.arguments()));
//     startup.start();
//     if (startup.needsEventLoop())
//         app.exec();
//     return startup.finish();
class TOLVANE_EDITOR_EXPORT EditorStartup : public QObject
{
    Q_OBJECT
public:
    explicit EditorStartup(const CommandLineOptions& options, QObject* parent = nullptr);
    ~EditorStartup() override;

    // Builds the main window and acts on the command line. The window
    // deletes itself when closed: hold it in a QPointer.
    UIMainWindow* start();
    // False when the program is done once start() returns: the command line
    // was refused, or a batch run is over or never started.
    bool needsEventLoop() const;
    // After the event loop: destroys a main window still alive, prints the
    // result line of the last run that stopped (fail when none did) and
    // answers the exit code, 0 or 255.
    int finish();

    UIMainWindow* mainWindow() const;
    // The project window whose run the command line started; null when none.
    UIMDIWindow* runWindow() const;

private:
    void onTerminationSignal(int signalNumber);
    void reportFailedRun();
    void openAndRun();
    void endBatchWithoutRun();
    // Closes the start-up's empty window when nothing was done in it.
    void closeUnusedStartWindow();
    static void applyStyleSheet();
    static void applyFont();
    static void endEventLoop();

    CommandLineOptions m_options;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<UISplashScreen> m_splash;
    QPointer<UIMainWindow> m_window;
    QPointer<UIMDIWindow> m_runWindow;
    // A stop signal came in batch mode.
    bool m_stopRequested = false;
    // Whether the command line's run has started or will not: a stop signal
    // before then is left to the start.
    bool m_runDecided = false;
    bool m_eventLoopNeeded = true;
};
