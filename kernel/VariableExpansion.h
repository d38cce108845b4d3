#pragma once

#include "KVariableManager.h"

#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// Resolves the references in texts against a stack of variable sets, for one
// call of KVariableManager, under one bound shared by every text of the call:
//   - what the references add to the texts: at most MaxSize characters,
//   - references nested at most MaxDepth deep,
//   - at most MaxWork steps (characters of values read and written,
//     references followed, tries that passed the bound included), so that
//     no definition takes long, whatever it holds.
// A text whose expansion would pass the bound is answered unchanged, with a
// log line naming the variable: never a partial result. The size is checked
// before anything is added, so passing it costs no memory.
//
// Inside a variable's own value, a reference to its own name means the value
// it hides: the one the highest set below it holds ("PATH" = "$PATH:/opt/bin"
// extends the inherited PATH). With no such set below, the reference stays as
// it is, as an unknown one does. A reference back to a variable through other
// names is a cycle.
//
// A variable expanded without meeting a cycle expands the same everywhere in
// the text: later references to it copy that first result instead of
// expanding it again, which keeps definitions that double at every level cheap.
class VariableExpansion
{
public:
    static constexpr size_t MaxSize = size_t(32) << 20;
    static constexpr size_t MaxDepth = 64;
    static constexpr size_t MaxWork = 4 * MaxSize;
    static constexpr size_t NoSet = size_t(-1);

    // The value of a variable, the highest level first; false when unknown.
    static bool lookup(const KVariableManager::SetList& sets, const std::string& name, std::string& value);
    // The index of the highest set below `below` that holds the variable;
    // NoSet when none does.
    static size_t findSet(const KVariableManager::SetList& sets, const std::string& name, size_t below = NoSet);
    // The same, with the variable itself.
    static size_t findItem(const KVariableManager::SetList& sets, const std::string& name, size_t below,
                           VariableItem& item);

    explicit VariableExpansion(const KVariableManager::SetList& sets);

    // The text with every known reference resolved. owner is the variable
    // the text is the value of ("" for a plain text), as the set at index
    // ownerSet holds it: a reference to it in the text means the value a
    // lower set holds (NoSet: the highest set that holds it).
    std::string resolve(const std::string& text, const std::string& owner = std::string(),
                        size_t ownerSet = NoSet);

private:
    enum class Excess { None, Size, Depth, Work };

    // Where a variable's first expansion landed in m_out.
    struct Expanded
    {
        size_t offset = 0;
        size_t length = 0;
        size_t height = 0; // the deepest nesting it took, itself included
    };

    // A variable being expanded, and the set whose value of it that is.
    struct Active
    {
        std::string name;
        size_t set = NoSet;
    };

    bool expandText(const std::string& text, bool& cycleFree, size_t& height);
    // reference: the reference as the text writes it.
    bool expandReference(const std::string& name, const char* reference, size_t referenceLength, bool& cycleFree,
                         size_t& height);
    bool append(const char* text, size_t length);
    bool copyExpanded(const Expanded& expanded, const std::string& name);
    bool spend(size_t steps);
    // Records why and where the expansion stops; answers false.
    bool exceed(Excess excess, const std::string& name);
    void report() const;

    const KVariableManager::SetList& m_sets;
    size_t m_sizeLeft = MaxSize;
    size_t m_workLeft = MaxWork;

    // One text's expansion.
    std::string m_out;
    std::vector<Active> m_active; // the variables being expanded, outermost first
    size_t m_references = 0;      // references being expanded (the owner is none)
    // By name and set: a variable and the value it hides expand differently.
    std::map<std::pair<std::string, size_t>, Expanded> m_expanded;
    std::unordered_set<std::string> m_cyclesLogged;
    Excess m_excess = Excess::None;
    std::string m_excessFrom; // the outermost variable being expanded then
    std::string m_excessAt;   // the one that passed the bound
};
