/*
 * Works out the program's directory and the path of the per-user settings file. Each one falls
 * back through a chain of sources when the earlier ones give nothing.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

std::string GetApplicationDirectory()
{
    // The environment override comes first, then Qt's application path. Without an application
    // object, the directory is taken from the resolved link of the running executable.
    const QString overridden = qEnvironmentVariable("TOLVANE_APP_DIR");
    QString dir;
    if (!overridden.isEmpty())
        dir = overridden;
    else if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    dir = QDir::cleanPath(dir);
    // cleanPath leaves the root as "/", which must keep its only character.
    if (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir.toStdString();
}

std::string GetGlobalSettingFile()
{
    // Falls back from XDG_CONFIG_HOME to Qt's generic configuration folder and then to ~/.config
    // under the home directory.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.config");
    return (base + QLatin1String("/Varnholt/TolvaneGlobalSettings.ini")).toStdString();
}
