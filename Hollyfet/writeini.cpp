#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"
#include "IniFile.h"
#include "IniFileLock.h"
#include "IniOptions.h"

using namespace Hollyfet;

// "Write Ini File": sets one key of an ini file and leaves the rest of the
// file as it was.
namespace BIWRITEININamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& fileName = parser.addText("f", "INIFILENAME", "ini file name", Presence::Required);
        TextOption& section = parser.addText("s", "INISECTION", "Ini section", Presence::Required);
        TextOption& item = parser.addText("i", "INIITEM", "Ini Item", Presence::Required);
        TextOption& value = parser.addText("V", "ITEMVALUE", "Item Value", Presence::Required);
        parser.parse(argc, argv);

        const QString path = iniFileName(fileName.value());
        if (!checkIniFileName(path, log))
            return -1;
        // Read, changed and replaced under the lock, so that no other
        // writer's key is lost.
        IniFileLock lock(path);
        if (!lock.lock()) {
            appendLogLine(log, "Error: can not write the ini file %s: %s\r\n", toUtf8(path),
                          toUtf8(lock.errorString()));
            return -1;
        }
        IniFile ini;
        const bool written = ini.load(path)
            && ini.setValue(QByteArray::fromStdString(section.value()), QByteArray::fromStdString(item.value()),
                            QByteArray::fromStdString(value.value()))
            && ini.save(path);
        if (!written) {
            appendLogLine(log, "Error: can not write the ini file %s: %s\r\n", toUtf8(path),
                          toUtf8(ini.errorString()));
            return -1;
        }
        appendLogLine(log, "Write Ini File, Key:%s, Value:%s, to file %s\r\n",
                      iniKeyText(section.value(), item.value()), value.value(), toUtf8(path));
        return 0;
    });
}

} // namespace BIWRITEININamespace
