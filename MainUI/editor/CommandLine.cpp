#include "CommandLine.h"

CommandLineOptions readCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-r") || argument == QLatin1String("-R"))
            options.run = true;
        else if (argument == QLatin1String("-q") || argument == QLatin1String("-Q"))
            options.quit = true;
        else if (argument == QLatin1String("-m") || argument == QLatin1String("-M"))
            options.minimized = true;
        else if (!argument.isEmpty() && !argument.startsWith(QLatin1Char('-')))
            options.file = argument;
    }
    return options;
}
