#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"
#include "RunControl.h"

#include <QFileInfo>
#include <QStringList>

using namespace Hollyfet;

namespace {

struct PathCheck
{
    const char* type;
    bool (QFileInfo::*test)() const;
    bool mayWait; // the test that waits for the path when asked to
};

const PathCheck pathChecks[] = {
    {"Dir or File Exist", &QFileInfo::exists, true},
    {"Dir or File Reable", &QFileInfo::isReadable, false},
    {"Dir or File Writable", &QFileInfo::isWritable, false},
    {"Dir or File Hidden", &QFileInfo::isHidden, false},
    {"Is Dir", &QFileInfo::isDir, false},
    {"Is File", &QFileInfo::isFile, false},
};

const PathCheck* findCheck(const QString& type)
{
    for (const PathCheck& check : pathChecks) {
        if (type == QLatin1String(check.type))
            return &check;
    }
    return nullptr;
}

// Every listed test must hold; names that match none are ignored, so an
// empty list is true.
bool checkPath(const QString& path, const QStringList& types, bool waitForExistence, std::string& log)
{
    bool outcome = true;
    for (const QString& type : types) {
        const PathCheck* check = findCheck(type.trimmed());
        if (!check)
            continue;
        if (check->mayWait && waitForExistence && !waitForPath(path))
            appendLogLine(log, "Stopped waiting for File/dir:  %s\r\n", toUtf8(path));
        if (outcome) {
            // A fresh look at the file system for every test.
            const QFileInfo info(path);
            outcome = (info.*(check->test))();
        }
    }
    return outcome;
}

} // namespace

// "Check Dir or File": tests a path, optionally waiting for it to appear.
// 1 when every listed test holds, 0 otherwise.
namespace CHECKDIRFILE_Namespace {

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return 0;
        ArgumentParser parser(Name);
        TextOption& type = parser.addText("t", "CHECKTYPE", "Check Type", Presence::Required);
        TextOption& file = parser.addText("i", "CHECKFILE", "Check File", Presence::Required);
        TextOption& wait = parser.addText("w", "WAIT", "Wait until file exist", Presence::Required);
        parser.parse(argc, argv);

        const QString path = decoded(file.value());
        if (path.isEmpty())
            return 0;
        appendLogLine(log, "Checking File/dir:  %s\r\n", file.value());
        const QStringList types = decoded(type.value()).split(QLatin1Char(';'));
        const bool outcome = checkPath(path, types, wait.value() == "TRUE", log);
        appendLogLine(log, "Result:  %s\r\n", outcome ? "True" : "False");
        return outcome ? 1 : 0;
    });
}

} // namespace CHECKDIRFILE_Namespace
