#pragma once

#include <map>
#include <mutex>
#include <string>

// One program of the command-path table: its path and the plugins that use it.
class KCommandItem
{
public:
    KCommandItem() = default;
    KCommandItem(std::string path, std::string functions)
        : m_path(std::move(path)), m_functions(std::move(functions)) {}

    const std::string& getCommandPath() const { return m_path; }
    void setCommandPath(const std::string& path) { m_path = path; }
    // The names of the plugins that use the program, joined by ";".
    const std::string& getSubCommandStr() const { return m_functions; }
    void addSubCommand(const std::string& name);

private:
    std::string m_path;
    std::string m_functions;
};

// The table of required programs' paths, kept in "CommandPath.xml" in the
// application directory. A program's key is "appName:executor", or the
// executor alone without an application name. Process-wide and locked.
class KCommandPath
{
public:
    using Map = std::map<std::string, KCommandItem>;

    static KCommandPath* instance();

    static std::string makeKey(const std::string& executor, const std::string& appName);

    // The path stored for the program; "" when none.
    std::string getValue(const std::string& executor, const std::string& appName) const;
    std::string getValue(const std::string& key) const;

    // Records a path for (executor, appName), or for the key given as the first
    // argument when appName is empty. pluginName, when given, is added to the
    // entry's functions. With overwrite false an existing path to a file that
    // exists is kept.
    void setValue(const std::string& executorOrKey, const std::string& appName, const std::string& pluginName,
                  const std::string& path, bool overwrite);
    bool removeValue(const std::string& key);

    // Writes the table atomically; false, with a log line giving the reason,
    // when it cannot be written (the old file stays as it was). The reason
    // also goes to *reason when given.
    bool save() const { return save(nullptr); }
    bool save(std::string* reason) const;
    // Reads the table again from its file (an unreadable file gives an empty table).
    void reload();
    std::string fileName() const;

    // The table in key order (a copy).
    Map entries() const;
    Map::const_iterator begin() const { return m_items.begin(); }
    Map::const_iterator end() const { return m_items.end(); }

private:
    KCommandPath();

    mutable std::mutex m_mutex;
    Map m_items;
};
