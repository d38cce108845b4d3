/*
 * Expands "$NAME", "$(NAME)" and "%NAME%" references recursively against a stack of variable sets,
 * where higher indexes take precedence. resolve resets the per-text state, and expandText scans a
 * text. It sends plain runs to append and each matched reference to expandReference.
 * expandReference either copies the reference as written, reuses an earlier result through
 * copyExpanded, or looks up the value and recurses into expandText. m_sizeLeft and m_workLeft
 * carry over between resolve calls on one object; exceed records why expansion stopped and report
 * logs it.
 */
#include "VariableExpansion.h"

#include "KLog.h"

#include <algorithm>
#include <cctype>

namespace {

// The steps a reference costs besides the text it brings: looking it up.
constexpr size_t ReferenceWork = 256;

bool isNameChar(char c)
{
    // The cast to unsigned char keeps std::isalnum defined for bytes above 127, which would arrive
    // negative as a plain char.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

size_t nameEnd(const std::string& text, size_t from)
{
    while (from < text.size() && isNameChar(text[from]))
        ++from;
    return from;
}

// Finds a reference at text[i]: "$NAME", "$(NAME)" or "%NAME%". On a match
// sets name and the position just after the reference.
bool matchReference(const std::string& text, size_t i, std::string& name, size_t& end)
{
    // Examples: "$(PATH)x" at 0 gives PATH and end 7. "$(PATH" without a ')', "$ " and "%PATH"
    // without a closing '%' all give false. An empty name never matches.
    const char c = text[i];
    if (c == '$') {
        if (i + 1 < text.size() && text[i + 1] == '(') {
            const size_t j = nameEnd(text, i + 2);
            if (j > i + 2 && j < text.size() && text[j] == ')') {
                name = text.substr(i + 2, j - i - 2);
                end = j + 1;
                return true;
            }
            return false;
        }
        const size_t j = nameEnd(text, i + 1);
        if (j > i + 1) {
            name = text.substr(i + 1, j - i - 1);
            end = j;
            return true;
        }
        return false;
    }
    if (c == '%') {
        const size_t j = nameEnd(text, i + 1);
        if (j > i + 1 && j < text.size() && text[j] == '%') {
            name = text.substr(i + 1, j - i - 1);
            end = j + 1;
            return true;
        }
    }
    return false;
}

} // namespace

bool VariableExpansion::lookup(const KVariableManager::SetList& sets, const std::string& name, std::string& value)
{
    VariableItem item;
    if (findItem(sets, name, NoSet, item) == NoSet)
        return false;
    value = std::move(item.value);
    return true;
}

size_t VariableExpansion::findSet(const KVariableManager::SetList& sets, const std::string& name, size_t below)
{
    // below is exclusive. With three sets and below 2, sets 1 then 0 are tried; NoSet is clamped
    // to the stack size, so every set is tried. Null variable handles are skipped.
    for (size_t index = std::min(below, sets.size()); index > 0; --index) {
        const XPtr<KVariable>& variables = sets[index - 1].variables;
        if (variables && variables->contains(name))
            return index - 1;
    }
    return NoSet;
}

size_t VariableExpansion::findItem(const KVariableManager::SetList& sets, const std::string& name, size_t below,
                                   VariableItem& item)
{
    for (size_t index = std::min(below, sets.size()); index > 0; --index) {
        const XPtr<KVariable>& variables = sets[index - 1].variables;
        if (variables && variables->getItem(name, item))
            return index - 1;
    }
    return NoSet;
}

VariableExpansion::VariableExpansion(const KVariableManager::SetList& sets) : m_sets(sets)
{
}

std::string VariableExpansion::resolve(const std::string& text, const std::string& owner, size_t ownerSet)
{
    // Without '$' or '%' nothing can match, so no state or budget is touched.
    if (text.find_first_of("$%") == std::string::npos)
        return text;

    m_out.clear();
    m_out.reserve(text.size());
    m_active.clear();
    // The owner enters m_active without counting in m_references, so a reference to its own name
    // is treated as hidden and the text's plain runs stay uncounted.
    if (!owner.empty())
        m_active.push_back({owner, ownerSet != NoSet ? ownerSet : findSet(m_sets, owner)});
    m_references = 0;
    m_expanded.clear();
    m_cyclesLogged.clear();
    m_excess = Excess::None;

    // Taken here because m_sizeLeft carries what earlier texts of the same call already used.
    const size_t sizeBefore = m_sizeLeft;
    bool cycleFree = true;
    size_t height = 0;
    if (expandText(text, cycleFree, height)) {
        std::string result;
        result.swap(m_out);
        return result;
    }
    // What was added is dropped, and so is its memory; the steps taken stay spent.
    m_sizeLeft = sizeBefore;
    std::string().swap(m_out);
    report();
    return text;
}

bool VariableExpansion::expandText(const std::string& text, bool& cycleFree, size_t& height)
{
    size_t i = 0;
    while (i < text.size()) {
        // Runs between candidates are copied in one append. An unmatched '$' or '%' is copied
        // alone and scanning resumes just after it, so "$$HOME" keeps the first '$' and still
        // expands $HOME.
        const size_t at = text.find_first_of("$%", i);
        if (at == std::string::npos)
            return append(text.data() + i, text.size() - i);
        if (!append(text.data() + i, at - i))
            return false;
        std::string name;
        size_t end = 0;
        if (!matchReference(text, at, name, end)) {
            if (!append(text.data() + at, 1))
                return false;
            i = at + 1;
            continue;
        }
        if (!expandReference(name, text.data() + at, end - at, cycleFree, height))
            return false;
        i = end;
    }
    return true;
}

bool VariableExpansion::expandReference(const std::string& name, const char* reference, size_t referenceLength,
                                        bool& cycleFree, size_t& height)
{
    // References of the call's own text cost what the text is long; those of values count.
    if (m_references > 0 && !spend(ReferenceWork))
        return exceed(Excess::Work, name);

    // In a variable's own value its name means the value it hides, below it.
    const bool hidden = !m_active.empty() && m_active.back().name == name;
    // Example: with A = "$B" and B = "$A", expanding A then B meets $A while A is active below B,
    // so $A is copied as written; each such name is logged once per text.
    if (!hidden && std::any_of(m_active.begin(), m_active.end(), [&](const Active& a) { return a.name == name; })) {
        if (m_cyclesLogged.insert(name).second)
            KLog(KLogProblem, "variable %s takes part in a reference cycle; the reference is left as it is",
                 name.c_str());
        cycleFree = false;
        return append(reference, referenceLength);
    }

    // A hidden reference is looked up only below the set whose value is being expanded; any other
    // reference searches the whole stack.
    const size_t below = hidden ? m_active.back().set : NoSet;
    // Only a name expanded before needs its set first: the set tells which
    // of its values was.
    const auto expandedBefore = m_expanded.lower_bound({name, 0});
    if (expandedBefore != m_expanded.end() && expandedBefore->first.first == name) {
        const auto known = m_expanded.find({name, findSet(m_sets, name, below)});
        if (known != m_expanded.end()) {
            // Example: with 60 variables active and a cached height of 5, 65 > 64 fails. Expanding
            // afresh would also fail, since its fifth nested push would find 64 entries active.
            if (m_active.size() + known->second.height > MaxDepth)
                return exceed(Excess::Depth, name);
            height = std::max(height, known->second.height);
            return copyExpanded(known->second, name);
        }
    }

    VariableItem item;
    const size_t set = findItem(m_sets, name, below, item);
    if (set == NoSet)
        return append(reference, referenceLength); // unknown: stays as it is
    const std::string& value = item.value;
    if (m_active.size() >= MaxDepth)
        return exceed(Excess::Depth, name);
    if (!spend(value.size()))
        return exceed(Excess::Work, name);

    m_active.push_back({name, set});
    ++m_references;
    // The offset marks where this value's output starts in m_out, so a cycle-free result can be
    // cached as a span of it.
    const size_t offset = m_out.size();
    bool valueCycleFree = true;
    size_t valueHeight = 0;
    const bool expanded = expandText(value, valueCycleFree, valueHeight);
    --m_references;
    m_active.pop_back();
    if (!expanded)
        return false;

    // Example: a value without references has height 0 and gives its reference height 1; a value
    // referring to that one gives 2.
    height = std::max(height, valueHeight + 1);
    // A result that met a cycle depends on what was being expanded around it.
    if (valueCycleFree)
        m_expanded.emplace(std::make_pair(name, set), Expanded{offset, m_out.size() - offset, valueHeight + 1});
    else
        cycleFree = false;
    return true;
}

bool VariableExpansion::append(const char* text, size_t length)
{
    // The text of the call itself is not counted; that of every value is.
    if (m_references > 0) {
        // Size is checked before work is spent, so passing it is reported as Size. m_active.back()
        // exists here because m_references is only raised after a push.
        if (length > m_sizeLeft)
            return exceed(Excess::Size, m_active.back().name);
        if (!spend(length))
            return exceed(Excess::Work, m_active.back().name);
        m_sizeLeft -= length;
    }
    m_out.append(text, length);
    return true;
}

bool VariableExpansion::copyExpanded(const Expanded& expanded, const std::string& name)
{
    // Inside a value, the failure is charged to the variable whose value holds the reference; at
    // the top level, to the referenced name. Unlike append, the copy counts even at the top level,
    // since it is value text.
    const std::string& at = m_references > 0 ? m_active.back().name : name;
    if (expanded.length > m_sizeLeft)
        return exceed(Excess::Size, at);
    if (!spend(expanded.length))
        return exceed(Excess::Work, at);
    m_sizeLeft -= expanded.length;
    // Room first: the copy is read from the string it is appended to.
    m_out.reserve(m_out.size() + expanded.length);
    m_out.append(m_out, expanded.offset, expanded.length);
    return true;
}

bool VariableExpansion::spend(size_t steps)
{
    // On overflow the remaining work drops to 0, so any later spend of one step or more fails, in
    // later texts of the same call too.
    if (steps > m_workLeft) {
        m_workLeft = 0;
        return false;
    }
    m_workLeft -= steps;
    return true;
}

bool VariableExpansion::exceed(Excess excess, const std::string& name)
{
    m_excess = excess;
    m_excessAt = name;
    // The outermost active entry, which is the owner when one was given, names where the expansion
    // started.
    m_excessFrom = m_active.empty() ? name : m_active.front().name;
    return false;
}

void VariableExpansion::report() const
{
    // Example: passing the bound in B while expanding A logs "A (at B)"; when both names agree,
    // only one is written.
    const std::string where = m_excessFrom == m_excessAt ? m_excessFrom : m_excessFrom + " (at " + m_excessAt + ")";
    switch (m_excess) {
    case Excess::Size:
        KLog(KLogProblem, "variable %s: its expansion would pass %zu MB; the text is left unexpanded", where.c_str(),
             MaxSize >> 20);
        break;
    case Excess::Depth:
        KLog(KLogProblem, "variable %s: references nest deeper than %zu; the text is left unexpanded", where.c_str(),
             MaxDepth);
        break;
    case Excess::Work:
        KLog(KLogProblem, "variable %s: its expansion takes too many steps; the text is left unexpanded",
             where.c_str());
        break;
    case Excess::None:
        break;
    }
}
