// The flow editor Tolvane: opens, runs and debugs build files; with
// "-r -q <file>" it runs one unattended and exits with its result.
#include "CommandLine.h"
#include "EditorStartup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EditorStartup startup(readCommandLine(QCoreApplication::arguments()));
    startup.start();
    QApplication::exec();
    return startup.finish();
}
