// The flow editor Tolvane: opens, runs and debugs build files; with
// "-r -q <file>" it runs one unattended and exits with its result.
#include "ClosedOutput.h"
#include "CommandLine.h"
#include "EditorStartup.h"
#include "StandardStreams.h"
#include "TerminationSignals.h"

#include "KStandardStream.h"

#include <QApplication>

namespace {

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    // First: a closed standard descriptor would be taken by the next one
    // opened.
    openClosedStandardStreams();
    // Before anything can write: Qt warns on standard error while it builds
    // the application object, and a reader that went away must not end the
    // program there.
    surviveClosedOutput();
    writeMessagesThroughTheWriter();
    // A stop signal that comes while the program starts is kept for the
    // start-up, which stops the run as it starts, instead of ending the
    // process; and it ends a write that waits meanwhile for a reader who
    // does not read.
    TerminationSignals::catchFromStart();
    // Answered before the application object, which needs a display.
    if (readCommandLine(argumentsOf(argc, argv)).help) {
        writeStandardOutput(commandLineUsage().toLocal8Bit());
        return 0;
    }
    QApplication app(argc, argv);
    EditorStartup startup(readCommandLine(QCoreApplication::arguments()));
    startup.start();
    if (startup.needsEventLoop())
        QApplication::exec();
    return startup.finish();
}
