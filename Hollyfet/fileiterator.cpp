#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include "KMultiFlowDoc.h"

#include <QDirIterator>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

using namespace Hollyfet;

namespace {

struct WalkSettings
{
    QString folder;
    QString nameFilter;
    bool files = false;
    bool dirs = false;
    bool dirsAndFiles = false;
    bool recursive = false;
    bool hidden = false;
};

// One folder walked one entry per call.
struct Walk
{
    QString folder;
    std::unique_ptr<QDirIterator> entries;
};

// Walks are kept per node, that is per document and variable, so that two
// iterator nodes, nested loops over two folders, do not advance or replace
// each other's walk.
using WalkKey = std::pair<const KMultiFlowDoc*, QString>;

class WalkRegistry
{
public:
    // The next entry of the node's walk, which is made anew when there is
    // none or its folder differs from the one asked for now. False, and the
    // walk forgotten so that the next call starts afresh, once it is
    // exhausted.
    bool next(const WalkKey& key, const WalkSettings& settings, QString& entry)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Walk& walk = m_walks[key];
        if (!walk.entries || walk.folder != settings.folder) {
            walk.folder = settings.folder;
            walk.entries = makeIterator(settings);
        }
        if (!walk.entries->hasNext()) {
            m_walks.erase(key);
            return false;
        }
        entry = walk.entries->next();
        return true;
    }

    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_walks.clear();
    }

private:
    static std::unique_ptr<QDirIterator> makeIterator(const WalkSettings& settings)
    {
        QDir::Filters filters = QDir::NoDotAndDotDot;
        if (settings.dirsAndFiles)
            filters |= QDir::Dirs | QDir::Files;
        else if (settings.files)
            filters |= QDir::Files;
        else if (settings.dirs)
            filters |= QDir::Dirs;
        else
            filters |= QDir::Dirs | QDir::Files; // no type asked for: no type filter
        if (settings.hidden)
            filters |= QDir::Hidden | QDir::System;

        // An empty filter means no filter; "*.txt; *.log" gives two.
        QStringList nameFilters;
        for (const QString& pattern : settings.nameFilter.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            if (!pattern.trimmed().isEmpty())
                nameFilters << pattern.trimmed();
        }
        const QDirIterator::IteratorFlags flags =
            settings.recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags;
        return std::make_unique<QDirIterator>(settings.folder, nameFilters, filters, flags);
    }

    std::mutex m_mutex;
    std::map<WalkKey, Walk> m_walks;
};

WalkRegistry& walks()
{
    static WalkRegistry registry;
    return registry;
}

} // namespace

// "File Dir Iterator": one entry of a folder per call, stored in a variable.
// A flow loops on result 0 and leaves the loop on -3.
namespace BIFileIteratorNamespace {

void resetWalks()
{
    walks().clear();
}

long execute(int argc, char** argv, KMultiFlowDoc* doc, std::string& log)
{
    return runGuarded(Name, log, [&]() -> long {
        if (!doc)
            return -1;
        ArgumentParser parser(Name);
        TextOption& folder = parser.addText("1", "folder", "folder", Presence::Required);
        TextOption& filter = parser.addText("2", "filter", "filter", Presence::Required);
        SwitchOption& file = parser.addSwitch("3", "file", "file");
        SwitchOption& dir = parser.addSwitch("4", "dir", "dir");
        SwitchOption& dirFile = parser.addSwitch("5", "dirfile", "dirfile");
        SwitchOption& recursive = parser.addSwitch("6", "recursive", "recursive");
        SwitchOption& hidden = parser.addSwitch("7", "hidden", "hidden");
        TextOption& variable = parser.addText("8", "variable", "variable", Presence::Required);
        parser.parse(argc, argv);

        KVariableManager* variables = variableManagerOrLog(doc, log);
        if (!variables)
            return -2;
        WalkSettings settings;
        settings.folder = quotedValue(folder.value());
        if (settings.folder.isEmpty()) {
            appendLogLine(log, "folder to scan is empty\r\n");
            return -1;
        }
        const QString variableName = quotedValue(variable.value());
        if (!isUsableVariableName(variableName)) {
            appendLogLine(log, "Error: the variable to store the file/dir in is empty!\r\n");
            return -1;
        }
        settings.nameFilter = quotedValue(filter.value());
        settings.files = file.isSet();
        settings.dirs = dir.isSet();
        settings.dirsAndFiles = dirFile.isSet();
        settings.recursive = recursive.isSet();
        settings.hidden = hidden.isSet();

        QString entry;
        if (!walks().next({doc, variableName}, settings, entry))
            return -3;
        storeVariable(*variables, variableName, entry);
        appendLogLine(log, "Iterate file/dir :%s\r\n", toUtf8(entry));
        return 0;
    });
}

} // namespace BIFileIteratorNamespace
