/*
 * Turns the program's argument list into CommandLineOptions in one forward pass, and supplies the
 * usage text that --help prints; the two functions share no state.
 */
#include "CommandLine.h"

CommandLineOptions readCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    bool optionsEnded = false;
    // Index 0 is the program itself, so the scan starts at 1.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty())
            continue;
        // optionsEnded is tested first, so after "--" even "-r" or a second "--" is a file name:
        // for "a.tlv -- -r b.tlv" the file becomes "-r" and then "b.tlv", and run stays false.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')))
            options.file = argument;
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else if (argument == QLatin1String("-r") || argument == QLatin1String("-R"))
            options.run = true;
        else if (argument == QLatin1String("-q") || argument == QLatin1String("-Q"))
            options.quit = true;
        else if (argument == QLatin1String("-m") || argument == QLatin1String("-M"))
            options.minimized = true;
        else if (argument == QLatin1String("--help"))
            options.help = true;
    }
    return options;
}

QString commandLineUsage()
{
    // The spellings listed here match the comparisons in readCommandLine; a change to one needs
    // the same change in the other.
    return QStringLiteral(
        "Usage: Tolvane [-r] [-q] [-m] [--] [build file]\n"
        "Draws, runs and debugs build files.\n"
        "\n"
        "  -r, -R   run the build file once it is open\n"
        "  -q, -Q   with -r: quit when the run stops; the exit code is 0 when the build\n"
        "           succeeded, 255 otherwise\n"
        "  -m, -M   minimize the main window\n"
        "  --help   print this text and quit\n"
        "  --       what follows is the build file, even when it begins with \"-\"\n");
}
