#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"
#include "IniFile.h"
#include "IniOptions.h"

#include "KMultiFlowDoc.h"

using namespace Hollyfet;

// "Read Ini File": copies one key of an ini file into a variable of the
// running document, or the default when the key is absent.
namespace BIReadIniNamespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& fileName = parser.addText("f", "INIFILENAME", "ini file name", Presence::Required);
        TextOption& section = parser.addText("s", "INISECTION", "Ini section", Presence::Required);
        TextOption& item = parser.addText("i", "INIITEM", "Ini Item", Presence::Required);
        TextOption& defaultValue = parser.addText("d", "DEFAULT", "Default Value", Presence::Required);
        TextOption& variable = parser.addText("V", "VARIABLE", "varialble name", Presence::Required);
        parser.parse(argc, argv);

        const QString path = iniFileName(fileName.value());
        if (!checkIniFileName(path, log))
            return -1;
        const XPtr<KVariable> variables = doc->getVariables();
        if (!variables) {
            appendLogLine(log, "variable is null object\r\n");
            return -3;
        }
        if (!isUsableVariableName(decoded(variable.value()))) {
            appendLogLine(log, "Error: the variable name is empty!\r\n");
            return -1;
        }

        IniFile ini;
        if (!ini.load(path)) {
            appendLogLine(log, "Error: can not read the ini file %s: %s\r\n", toUtf8(path), toUtf8(ini.errorString()));
            // An unreadable file reads as one without the key; a FIFO or a
            // device where the file belongs is a mistake the flow must see.
            if (ini.foundNoRegularFile())
                return -1;
        }
        const std::optional<QByteArray> found = ini.value(QByteArray::fromStdString(section.value()),
                                                          QByteArray::fromStdString(item.value()));
        const std::string value = found ? found->toStdString() : defaultValue.value();
        variables->setValue(variable.value(), value);
        appendLogLine(log, "Read Ini Value: Key:%s, Value:%s, in File:%s\r\n",
                      iniKeyText(section.value(), item.value()), value, toUtf8(path));
        return 0;
    });
}

} // namespace BIReadIniNamespace
