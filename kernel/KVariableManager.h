#pragma once

#include "KVariable.h"

#include <QString>

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The variables of a document or a run: a stack of variable sets by level.
//   level 0  the system environment of this process (read only),
//   level 1  the document's own variables ("global" variables),
//   level 2  the variables of the node being run or inspected.
// A name is looked up from the highest level down. References in values are
// "$NAME", "$(NAME)" and "%NAME%" (NAME of letters, digits and "_"); they are
// resolved recursively, an unknown one stays as it is, and a cycle leaves the
// reference as text. In a variable's own value its name means the value of
// the level below ("PATH" = "$PATH:/opt/bin" extends the inherited PATH);
// with nothing below, it stays as it is. One call resolves under a bound (see VariableExpansion:
// 32 MB added, references 64 deep, and a limit on the steps): a text that
// would pass it is answered as it stood before the call, unexpanded, and a
// log line names the variable. Every operation locks, so the worker thread
// and the GUI thread may resolve at the same time.
class KVariableManager
{
public:
    enum Level { SystemLevel = 0, GlobalLevel = 1, NodeLevel = 2 };

    struct VariableSet
    {
        int level = 0;
        std::string name;
        XPtr<KVariable> variables;
    };
    using SetList = std::vector<VariableSet>;

    KVariableManager();
    KVariableManager(const KVariableManager&) = delete;
    KVariableManager& operator=(const KVariableManager&) = delete;

    // Puts a set at a level, replacing any set already there (the runner
    // pushes one per node and never pops). Keeps a reference to the set.
    void pushVariables(int level, const std::string& name, const XPtr<KVariable>& variables);
    void popVariables(int level);
    // The sets in level order; a copy, safe to walk while a run goes on.
    SetList sets() const;
    // The sets themselves, for the GUI thread when no run is going.
    SetList::const_iterator begin() const { return m_sets.begin(); }
    SetList::const_iterator end() const { return m_sets.end(); }

    // The value as stored (references unresolved); "" when unknown.
    std::string getVariable(const std::string& name) const;
    // The value with references resolved ("" when unknown); the value as
    // stored when resolving passes the bound. A relative "BUILDLOGFILENAME"
    // is made absolute against the document's folder.
    std::string getResolvedVariable(const std::string& name) const;
    // The text with every known reference substituted; the text unchanged
    // when resolving passes the bound.
    std::string resolveVarExpression(const std::string& text) const;

    // The document's own variables (level 1).
    XPtr<KVariable> getGlobalVarialbes() const;
    void setGlobalVarialbes(const XPtr<KVariable>& variables);
    std::string getGlobalVariable(const std::string& name) const;
    void setGlobalVariable(const std::string& name, const std::string& value);
    void setGlobalVariable(const std::string& name, const std::string& value, VariableType type, bool required,
                           const std::string& description);
    // Sets the variable in the highest set that holds it, or as a new global.
    bool setVariable(const std::string& name, const std::string& value);

    // Every environment variable of every level (the system environment under
    // the document's and the node's), resolved, as a new set. The values share
    // one bound; one that would pass it stays as stored.
    XPtr<KVariable> getResolvedEnvVarialbes() const;
    // The variables of every level whose names begin with the prefix (any
    // letter case), the highest level winning: each name with the start of
    // its value as a view shows it (KValueText::shown). Copies no whole
    // value, so that a list built while the user types stays quick beside a
    // value of hundreds of megabytes.
    std::map<std::string, QString> getFilteredVarialbes(const std::string& prefix) const;

    // Adds one to "BUILDNUMBER" (its last run of digits when it is not a plain
    // number: "1.2.9" becomes "1.2.10"; "1" when it holds no digit).
    void increaseBuildNumber();

    // The folder that relative log file names are taken against.
    void setDocumentDirectory(const std::string& directory);
    std::string documentDirectory() const;

private:
    bool lookup(const std::string& name, std::string& value) const;
    XPtr<KVariable> setAt(int level) const;

    mutable std::recursive_mutex m_mutex;
    SetList m_sets;
    std::string m_documentDirectory;
};
