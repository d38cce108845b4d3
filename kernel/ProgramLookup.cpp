/*
 * Finds the executable file that runs a program. candidateNames lists the name as given and, for
 * "tool.exe", also "tool". firstExecutable returns the first of those names that is an executable
 * regular file in one folder. findProgram either checks the names as written or walks the folders
 * of a path list in order.
 */
#include "ProgramLookup.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QStringList candidateNames(const QString& executor)
{
    QStringList names{executor};
    // The size test keeps a bare ".exe" from adding an empty name.
    if (executor.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) && executor.size() > 4)
        names << executor.chopped(4);
    return names;
}

QString firstExecutable(const QString& folder, const QStringList& names)
{
    for (const QString& name : names) {
        const QFileInfo info(folder.isEmpty() ? name : QDir(folder).filePath(name));
        if (info.isFile() && info.isExecutable())
            return info.filePath();
    }
    return QString();
}

} // namespace

std::string findProgram(const std::string& executor, const std::string& pathList)
{
    const QString program = QString::fromStdString(executor);
    if (program.isEmpty())
        return std::string();
    const QStringList names = candidateNames(program);
    if (program.contains(QLatin1Char('/')))
        return firstExecutable(QString(), names).toStdString();

    const QStringList folders = QString::fromStdString(pathList).split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QString found = firstExecutable(folder, names);
        if (!found.isEmpty())
            return found.toStdString();
    }
    return std::string();
}
