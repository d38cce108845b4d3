#pragma once

#include "LogLine.h"

#include <QString>

#include <string>

namespace Hollyfet {

// The ini file name of "Read Ini File" and "Write Ini File": a leading and a
// trailing double quote are dropped, each on its own.
inline QString iniFileName(const std::string& token)
{
    QString name = QString::fromStdString(token);
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    if (name.endsWith(QLatin1Char('"')))
        name.chop(1);
    return name;
}

// False, with the log line, for a blank name: what a missing option leaves
// names no file.
inline bool checkIniFileName(const QString& path, std::string& log)
{
    if (!path.trimmed().isEmpty())
        return true;
    Tolvane::appendLogLine(log, "Error: You have not provided the ini file name!\r\n");
    return false;
}

// The key as the log shows it: section, "/", item.
inline std::string iniKeyText(const std::string& section, const std::string& item)
{
    return section + '/' + item;
}

} // namespace Hollyfet
