#pragma once

#include "TolvaneEditorGlobal.h"

#include <QString>
#include <QStringList>

// What the editor's command line asks for.
struct TOLVANE_EDITOR_EXPORT CommandLineOptions
{
    bool run = false;       // "-r": run the build file once it is open
    bool quit = false;      // "-q": quit when that run stops
    bool minimized = false; // "-m": minimize the main window
    bool help = false;      // "--help": print the usage and do nothing else
    QString file;           // the build file to open, as given

    // Running unattended: a build file to run and quit after.
    bool isBatch() const { return run && quit && !file.isEmpty(); }
};

// Reads the arguments as QCoreApplication::arguments() gives them (the
// program first, Qt's own options taken out). Each option is one whole
// argument: "-r", "-q", "-m" or their capitals, and "--help". Any other
// argument not beginning with "-" names the build file, the last one
// winning; after "--" every non-empty argument does. The rest is ignored
// without a message.
TOLVANE_EDITOR_EXPORT CommandLineOptions readCommandLine(const QStringList& arguments);

// What "--help" prints.
TOLVANE_EDITOR_EXPORT QString commandLineUsage();
