/*
 * Keeps an ordered list of variable sets, sorted by ascending level, and answers lookups,
 * resolution and edits against it. The list starts with the process environment at level 0 and an
 * empty global set at level 1. Reads hand the whole list to VariableExpansion. Writes either
 * replace a set by level or change a value inside a set already in the list. A recursive mutex
 * guards the list and the document directory, so locked methods may call each other (pushVariables
 * calls popVariables, setGlobalVarialbes calls pushVariables); the private helpers setAt and
 * lookup take no lock and are called only from methods that already hold it.
 */
#include "KVariableManager.h"

#include "KValueText.h"
#include "VariableExpansion.h"

#include <QDir>
#include <QProcessEnvironment>

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* BuildLogFileName = "BUILDLOGFILENAME";
constexpr const char* BuildNumber = "BUILDNUMBER";

// Compares each pair of characters after std::tolower, cast to unsigned char so bytes above 127
// are valid input; an empty prefix matches every name.
bool startsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    if (prefix.size() > text.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// "41" -> "42", "1.2.9" -> "1.2.10", "0099" -> "0100"; "1" when there is no digit.
std::string incremented(const std::string& number)
{
    size_t last = number.find_last_of("0123456789");
    if (last == std::string::npos)
        return "1";
    std::string result = number;
    size_t i = last + 1;
    // Walks left through the last run of digits as a carry: for "41" the '1' is not '9' and
    // becomes '2'; for "1.2.9" the '9' becomes '0', then the '.' before it ends the loop with i at
    // 4.
    while (i > 0 && std::isdigit(static_cast<unsigned char>(result[i - 1]))) {
        --i;
        if (result[i] != '9') {
            ++result[i];
            return result;
        }
        result[i] = '0';
    }
    // Every digit of the run was '9' and is now '0', and i is the run's start, so a '1' goes
    // there: "1.2.9" -> "1.2.10", "99" -> "100".
    result.insert(i, 1, '1');
    return result;
}

// Read once, when the manager is built, so later changes to the process environment are not seen;
// each entry is stored as an environment variable, not required, with no description.
XPtr<KVariable> systemEnvironment()
{
    XPtr<KVariable> variables(new KVariable);
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys())
        variables->setValue(key.toStdString(), environment.value(key).toStdString(), VAR_TYPE_ENV, false, {});
    return variables;
}

} // namespace

// Levels 0 and 1 exist from the start, so setAt(GlobalLevel) finds a set unless popVariables later
// removes level 1.
KVariableManager::KVariableManager()
{
    m_sets.push_back({SystemLevel, "System Environment", systemEnvironment()});
    m_sets.push_back({GlobalLevel, "Global Variables", XPtr<KVariable>(new KVariable)});
}

void KVariableManager::pushVariables(int level, const std::string& name, const XPtr<KVariable>& variables)
{
    // The mutex is recursive because the call to popVariables below locks it again on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (!variables) {
        // A node without variables must not inherit those of the node before.
        popVariables(level);
        return;
    }
    // Keeps m_sets sorted with at most one set per level: the first set not below the new level is
    // either the one to replace or the insertion point. Pushing level 2 onto [0, 1] appends;
    // pushing level 1 replaces the globals in place.
    auto it = std::find_if(m_sets.begin(), m_sets.end(), [level](const VariableSet& s) { return s.level >= level; });
    if (it != m_sets.end() && it->level == level) {
        it->name = name;
        it->variables = variables;
    } else {
        m_sets.insert(it, VariableSet{level, name, variables});
    }
}

void KVariableManager::popVariables(int level)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Drops the sets of that level; popping a level that is absent changes nothing.
    m_sets.erase(std::remove_if(m_sets.begin(), m_sets.end(), [level](const VariableSet& s) { return s.level == level; }),
                 m_sets.end());
}

KVariableManager::SetList KVariableManager::sets() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The list is copied while the lock is held, so the caller walks its own vector.
    return m_sets;
}

XPtr<KVariable> KVariableManager::setAt(int level) const
{
    // Linear scan that returns an empty pointer when no set has the level; callers hold the mutex.
    for (const VariableSet& set : m_sets) {
        if (set.level == level)
            return set.variables;
    }
    return {};
}

bool KVariableManager::lookup(const std::string& name, std::string& value) const
{
    return VariableExpansion::lookup(m_sets, name, value);
}

std::string KVariableManager::getVariable(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string value;
    // The result of lookup is ignored; value starts empty, which is what an unknown name returns.
    lookup(name, value);
    return value;
}

std::string KVariableManager::resolveVarExpression(const std::string& text) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return VariableExpansion(m_sets).resolve(text);
}

std::string KVariableManager::getResolvedVariable(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string raw;
    if (!lookup(name, raw))
        return {};
    // The name is passed so the expansion knows which variable's own value it is resolving.
    std::string value = VariableExpansion(m_sets).resolve(raw, name);
    // Only BUILDLOGFILENAME is rebased, and only when a document directory is set: "logs/b.txt"
    // against "/w/doc" gives "/w/doc/logs/b.txt", and cleanPath folds "../b.txt" into "/w/b.txt".
    // Absolute values stay as they are.
    if (name == BuildLogFileName && !value.empty() && !m_documentDirectory.empty()
        && QDir::isRelativePath(QString::fromStdString(value))) {
        value = QDir::cleanPath(QDir(QString::fromStdString(m_documentDirectory)).filePath(QString::fromStdString(value)))
                    .toStdString();
    }
    return value;
}

XPtr<KVariable> KVariableManager::getGlobalVarialbes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return setAt(GlobalLevel);
}

void KVariableManager::setGlobalVarialbes(const XPtr<KVariable>& variables)
{
    // A null argument becomes an empty set; passing null to pushVariables would pop level 1
    // instead.
    pushVariables(GlobalLevel, "Global Variables", variables ? variables : XPtr<KVariable>(new KVariable));
}

std::string KVariableManager::getGlobalVariable(const std::string& name) const
{
    // The lock is held only inside getGlobalVarialbes; the value is read after it is released.
    XPtr<KVariable> globals = getGlobalVarialbes();
    return globals ? globals->getValue(name) : std::string();
}

void KVariableManager::setGlobalVariable(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Changes the existing level 1 object in place rather than pushing a new set; does nothing
    // when level 1 is absent.
    if (XPtr<KVariable> globals = setAt(GlobalLevel))
        globals->setValue(name, value);
}

void KVariableManager::setGlobalVariable(const std::string& name, const std::string& value, VariableType type,
                                         bool required, const std::string& description)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (XPtr<KVariable> globals = setAt(GlobalLevel))
        globals->setValue(name, value, type, required, description);
}

bool KVariableManager::setVariable(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Searches from the highest level down and skips level 0, so the system environment is never
    // written. A name found only there, or nowhere, is added to the globals. Returns false only
    // when no global set exists.
    for (auto it = m_sets.rbegin(); it != m_sets.rend(); ++it) {
        if (it->level > SystemLevel && it->variables && it->variables->contains(name)) {
            it->variables->setValue(name, value);
            return true;
        }
    }
    XPtr<KVariable> globals = setAt(GlobalLevel);
    if (!globals)
        return false;
    globals->setValue(name, value);
    return true;
}

XPtr<KVariable> KVariableManager::getResolvedEnvVarialbes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    XPtr<KVariable> result(new KVariable);
    // One bound for the whole set: no set of values may add more than one text may.
    VariableExpansion expansion(m_sets);
    // Sets are walked from level 0 up, so when a name occurs at several levels the last setValue
    // for it comes from the highest one.
    for (size_t index = 0; index < m_sets.size(); ++index) {
        const VariableSet& set = m_sets[index];
        if (!set.variables)
            continue;
        // Only the environment variables are copied: other sets hold long
        // values (the run's detailed result) that this need not copy.
        for (const auto& [name, item] : set.variables->snapshot(VAR_TYPE_ENV)) {
            // The system's own values are taken as they are: they may hold a
            // literal "$" that is not a reference.
            std::string value = item.value;
            if (set.level != SystemLevel)
                value = expansion.resolve(value, name, index);
            result->setValue(name, value, VAR_TYPE_ENV, item.required, item.description);
        }
    }
    return result;
}

std::map<std::string, QString> KVariableManager::getFilteredVarialbes(const std::string& prefix) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::map<std::string, QString> result;
    for (const VariableSet& set : m_sets) {
        if (!set.variables)
            continue;
        // Without a copy of the whole set or of a value: a value can be a
        // step's output. shown() reads only the start of one.
        set.variables->forEach([&](const std::string& name, const VariableItem& item) {
            // Sets run in ascending level order, so a name at several levels ends up with the
            // highest level's text.
            if (startsWithIgnoringCase(name, prefix))
                result[name] = KValueText::shown(item.value);
        });
    }
    return result;
}

void KVariableManager::increaseBuildNumber()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    XPtr<KVariable> globals = setAt(GlobalLevel);
    // Nothing happens without a global set; an empty BUILDNUMBER has no digit and becomes "1".
    if (globals)
        globals->setValue(BuildNumber, incremented(globals->getValue(BuildNumber)));
}

void KVariableManager::setDocumentDirectory(const std::string& directory)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Existing values are not changed; the directory is applied only when getResolvedVariable
    // reads BUILDLOGFILENAME.
    m_documentDirectory = directory;
}

std::string KVariableManager::documentDirectory() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_documentDirectory;
}
