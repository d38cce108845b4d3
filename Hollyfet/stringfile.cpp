/*
 * Applies one path operation to a text read through the shared string options and stores the
 * result. The separator and extension helpers edit the text purely as a string, while the name,
 * folder and extension queries go through QFileInfo. The switches are tested in a fixed order and
 * only the first one set runs; with none set the input is stored unchanged.
 */
#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <QDir>
#include <QFileInfo>

using namespace Hollyfet;

namespace {

bool endsWithSeparator(const QString& text)
{
    // Both slash kinds count, whatever the platform.
    return text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\'));
}

QString removeEndSeparators(QString text)
{
    text = text.trimmed();
    // Every trailing separator is dropped, so "C:\dir\/" becomes "C:\dir" and a lone "/" becomes
    // empty.
    while (endsWithSeparator(text))
        text.chop(1);
    return text;
}

QString includeEndSeparator(QString text)
{
    text = text.trimmed();
    // An empty text stays empty: a lone separator would name the root.
    return text.isEmpty() || endsWithSeparator(text) ? text : text + QDir::separator();
}

// A new extension with or without its dot; an empty one removes the old
// extension together with its dot.
QString changeExtension(const QString& path, QString extension)
{
    // Only one leading dot is dropped: "..gz" becomes ".gz" and then gives "name..gz".
    if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    // The suffix is the text after the last dot of the file name, so "a.tar.gz" with "zip" loses
    // "gz" and its dot and becomes "a.tar.zip".
    const QString suffix = QFileInfo(path).suffix();
    QString base = path;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    else if (base.endsWith(QLatin1Char('.')))
        base.chop(1); // "name." has an empty extension
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

} // namespace

// "File Path String Operation": takes a path text apart (name, folder, root,
// extension) or changes its end.
namespace BIStringFileNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        StringOptions io(parser);
        SwitchOption& name = parser.addSwitch("1", "name", "file name");
        SwitchOption& path = parser.addSwitch("2", "path", "file path");
        SwitchOption& drive = parser.addSwitch("3", "drive", "file drive");
        SwitchOption& ext = parser.addSwitch("4", "ext", "file ext");
        SwitchOption& changeExt = parser.addSwitch("5", "changeext", "change file ext");
        TextOption& newExt = parser.addText("6", "newext", "new file ext");
        SwitchOption& remove = parser.addSwitch("7", "remove", "remove end backslash");
        SwitchOption& include = parser.addSwitch("8", "include", "include end backslash");
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        QString text;
        if (!io.readInput(*variables, log, text))
            return -1;

        // One operation: the first one asked for.
        if (name.isSet()) {
            appendLogLine(log, "Get File Name:\r\n");
            text = QFileInfo(text).fileName();
        } else if (path.isSet()) {
            appendLogLine(log, "Get File Path:\r\n");
            // absolutePath resolves a relative input against the process's current directory and
            // drops the last part of the path.
            text = QFileInfo(text).absolutePath();
        } else if (drive.isSet()) {
            appendLogLine(log, "Get File Drive:\r\n");
            // The input is not used here: the answer is the file system root that QDir reports for
            // the running platform.
            text = QDir::rootPath();
        } else if (ext.isSet()) {
            appendLogLine(log, "Get File Extension:\r\n");
            // The suffix carries no dot, and a name without a dot gives an empty text.
            text = QFileInfo(text).suffix();
        } else if (changeExt.isSet()) {
            appendLogLine(log, "Change File Extension:\r\n");
            text = changeExtension(text, decodedTrimmed(newExt.value()));
        } else if (remove.isSet()) {
            appendLogLine(log, "Remove end backslash:\r\n");
            text = removeEndSeparators(text);
        } else if (include.isSet()) {
            appendLogLine(log, "Include end backslash:\r\n");
            text = includeEndSeparator(text);
        }
        io.storeResult(*variables, log, text);
        return 0;
    });
}

} // namespace BIStringFileNamespace
