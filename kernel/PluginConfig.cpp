/*
 * Holds one plug-in or command configuration: descriptive strings, retry counters, a return-value
 * object with named conditions, a variable set, and its parameters. The parameters live both as a
 * tree under m_paraRoot and as a flat list m_items. The list's order drives naming (fieldName
 * takes the index), command-line tokens and the pairing of items by name in set, compare and
 * copyPropertyFrom. Copying clones the tree and rebuilds the list against the clones through
 * mapCopies, so an item in both views stays one object. getParameterTokens quotes the chosen items
 * for the kind of receiver, and unquoteArgument reverses the Windows quoting.
 */
#include "PluginConfig.h"

#include "AnyValue.h"
#include "KVariableManager.h"
#include "PluginConfigText.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

using namespace PluginConfigText;

namespace {

// True only when both texts have the same length and match ignoring case; b must be
// NUL-terminated. "Command" matches "command", but "commands" does not, because b ends first.
bool equalsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

void collectPreOrder(const IConfigItem& parent, std::vector<IConfigItem*>& out)
{
    // Depth first, each child before its own children, in getAllChild order; the parent itself is
    // not added.
    for (const XPtr<IConfigItem>& child : parent.getAllChild()) {
        out.push_back(child.ptr());
        collectPreOrder(*child, out);
    }
}

// Pairs every item of a tree with its copy in a deep copy of that tree.
void mapCopies(const IConfigItem& original, const IConfigItem& copy,
               std::unordered_map<const IConfigItem*, XPtr<IConfigItem>>& copies)
{
    const auto& from = original.getAllChild();
    const auto& to = copy.getAllChild();
    // Walks both trees in step and stops at the shorter child list. Pairs are keyed by the
    // original item's raw pointer.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
        copies.emplace(from[i].ptr(), to[i]);
        mapCopies(*from[i], *to[i], copies);
    }
}

// Finds items by the name they go by in a form; each item is handed out once,
// so that two items of the same name pair up in order.
class ItemsByName
{
public:
    // fieldName also gets the item's position. Items of equal name queue up in list order.
    explicit ItemsByName(const std::vector<XPtr<IConfigItem>>& items)
    {
        for (size_t i = 0; i < items.size(); ++i)
            m_byName[fieldName(*items[i], i)].push_back(items[i].ptr());
    }

    // Hands out the oldest item not yet taken for that name; null once the queue is empty or the
    // name is unknown.
    IConfigItem* take(const std::string& name)
    {
        const auto it = m_byName.find(name);
        if (it == m_byName.end() || it->second.empty())
            return nullptr;
        IConfigItem* item = it->second.front();
        it->second.erase(it->second.begin());
        return item;
    }

private:
    std::unordered_map<std::string, std::vector<IConfigItem*>> m_byName;
};

// How a quoted value is written for the program that receives it.
enum class QuoteStyle {
    Plain,   // built-ins strip one enclosing pair of quotes and nothing else
    Escaped, // plug-in libraries strip the enclosing pair and read \" as "
    Windows  // command lines: the runner undoes it with unquoteArgument
};

// A value's quotes escaped Windows-style, so that unquoteArgument gives the
// value back: backslashes count only before a quote, where they are doubled
// and the quote itself gets one more.
std::string escapeQuotes(const std::string& value)
{
    std::string escaped;
    escaped.reserve(value.size());
    size_t backslashes = 0;
    for (char c : value) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // A run of n backslashes before a quote is written as 2n+1 backslashes and the quote, so
        // `a\"b` becomes `a\\\"b`, which unquoteArgument reads back as `a\"b`; other backslashes
        // are copied unchanged.
        escaped.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        escaped += c;
    }
    // Trailing backslashes are copied unchanged; quoteValue doubles them when its closing quote
    // follows.
    escaped.append(backslashes, '\\');
    return escaped;
}

std::string quoteValue(const std::string& value, QuoteStyle style)
{
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    if (style == QuoteStyle::Plain) {
        // The value goes in as it is; an inner quote is not escaped.
        quoted += value;
    } else if (style == QuoteStyle::Escaped) {
        for (char c : value) {
            // Each quote gets one backslash in front: a"b is written as "a\"b".
            if (c == '"')
                quoted += '\\';
            quoted += c;
        }
    } else {
        quoted += escapeQuotes(value);
        // Trailing backslashes stand before the closing quote: doubled.
        const size_t last = value.find_last_not_of('\\');
        quoted.append(value.size() - (last == std::string::npos ? 0 : last + 1), '\\');
    }
    quoted += '"';
    return quoted;
}

void appendItemTokens(std::vector<std::string>& tokens, const IConfigItem& item, QuoteStyle style)
{
    const std::string& value = item.getValue();
    const std::string& commandSwitch = item.getAttribute("relatedParameter");
    const int type = item.getType();

    // Environment and property items give a single switch=value token, and only when both are
    // non-empty: switch "-Dmode" with value "fast" gives "-Dmode=fast".
    if (type == IConfigItem::EnvironmentItem || type == IConfigItem::PropertyItem) {
        if (!commandSwitch.empty() && !value.empty())
            tokens.push_back(commandSwitch + '=' + value);
        return;
    }
    // A boolean item gives only its switch, and only when isTrue(value); a false value or a
    // missing switch gives nothing.
    if (item.isBoolean()) {
        if (isTrue(value) && !commandSwitch.empty())
            tokens.push_back(commandSwitch);
        return;
    }
    // An empty value adds nothing, not even the switch.
    if (value.empty())
        return;

    // An unknown separator text reads as "no space, no quotation".
    const std::string& separator = item.getAttribute("ParaSeperator");
    const bool quoted = separator == PluginConfig::SeparatorQuoteNoSpace
        || separator == PluginConfig::SeparatorQuoteWithSpace;
    // Built-ins parse a switch and its value as two tokens, whatever the form says.
    const bool separate = style == QuoteStyle::Plain || separator == PluginConfig::SeparatorQuoteWithSpace
        || separator == PluginConfig::SeparatorSpace;
    // A command's tokens are all unquoted by the runner: an unquoted value
    // keeps its own quotes and backslashes only when they are escaped.
    const std::string shownValue = quoted ? quoteValue(value, style)
        : style == QuoteStyle::Windows ? escapeQuotes(value) : value;

    // With no switch, the value stands alone. When separate, the switch and the value are two
    // tokens, such as "-o" and "\"out dir\"". Otherwise they are joined with no space, such as
    // "-oout".
    if (commandSwitch.empty()) {
        tokens.push_back(shownValue);
    } else if (separate) {
        tokens.push_back(commandSwitch);
        tokens.push_back(shownValue);
    } else {
        tokens.push_back(commandSwitch + shownValue);
    }
}

std::string quoted(const std::string& text)
{
    return '"' + text + '"';
}

std::string shownAttribute(const IConfigItem& item, const std::string& key)
{
    // "(not set)" tells a missing attribute apart from an empty one, which would show as "".
    return item.hasAttribute(key) ? quoted(item.getAttribute(key)) : std::string("(not set)");
}

void addLine(std::string& diff, const std::string& line)
{
    // Lines are joined with '\n' and no trailing newline; compare treats an empty diff as
    // equality.
    if (!diff.empty())
        diff += '\n';
    diff += line;
}

void compareField(std::string& diff, const char* field, const std::string& mine, const std::string& theirs)
{
    if (mine != theirs)
        addLine(diff, std::string(field) + ": " + quoted(mine) + " vs " + quoted(theirs));
}

void compareItem(std::string& diff, const std::string& name, const IConfigItem& mine, const IConfigItem& theirs)
{
    const std::string prefix = "Parameter " + quoted(name);
    // Compared as text, not as pointers.
    if (std::string(mine.kindName()) != theirs.kindName())
        addLine(diff, prefix + " kind: " + quoted(mine.kindName()) + " vs " + quoted(theirs.kindName()));
    if (mine.getType() != theirs.getType())
        addLine(diff, prefix + " type: " + std::to_string(mine.getType()) + " vs " + std::to_string(theirs.getType()));

    // Takes mine's keys, then those of theirs that mine lacks, so an attribute present on only one
    // side is still checked and shown with (not set) on the other.
    std::vector<std::string> keys;
    for (const auto& attribute : mine.attributes())
        keys.push_back(attribute.first);
    for (const auto& attribute : theirs.attributes()) {
        if (!mine.hasAttribute(attribute.first))
            keys.push_back(attribute.first);
    }
    for (const std::string& key : keys) {
        // hasAttribute is compared too, so an attribute that is absent on one side and empty on
        // the other is reported even if getAttribute gives the same text for both.
        if (mine.hasAttribute(key) != theirs.hasAttribute(key) || mine.getAttribute(key) != theirs.getAttribute(key))
            addLine(diff, prefix + " attribute " + quoted(key) + ": " + shownAttribute(mine, key) + " vs "
                              + shownAttribute(theirs, key));
    }
}

} // namespace

PluginConfig::PluginConfig()
    : m_returnValues(new ReturnValue), m_pluginVar(new KVariable), m_paraRoot(new IConfigItem)
{
    // The root is a container that holds the top-level parameters; m_items starts empty.
    m_paraRoot->setType(IConfigItem::ContainerItem);
}

PluginConfig::PluginConfig(const PluginConfig& other) : KRefCount(other)
{
    // All member copying is in copyFrom, which operator= shares.
    copyFrom(other);
}

PluginConfig& PluginConfig::operator=(const PluginConfig& other)
{
    // Without this check, copyItemsFrom would clear m_items and then walk that same, now empty,
    // list, losing every item.
    if (this != &other)
        copyFrom(other);
    return *this;
}

PluginConfig::~PluginConfig() = default;

XPtr<PluginConfig> PluginConfig::clone() const
{
    return XPtr<PluginConfig>(new PluginConfig(*this));
}

void PluginConfig::copyFrom(const PluginConfig& other)
{
    m_uuid = other.m_uuid;
    m_name = other.m_name;
    m_displayName = other.m_displayName;
    m_pluginIcon = other.m_pluginIcon;
    m_description = other.m_description;
    m_version = other.m_version;
    m_appName = other.m_appName;
    m_type = other.m_type;
    m_executor = other.m_executor;
    m_fixedParas = other.m_fixedParas;
    m_subExecutor = other.m_subExecutor;
    m_group = other.m_group;
    m_comment = other.m_comment;
    m_pluginConfigFile = other.m_pluginConfigFile;
    m_noLog = other.m_noLog;
    m_logtoVar = other.m_logtoVar;
    m_logtoVarName = other.m_logtoVarName;
    m_retryTimes = other.m_retryTimes;
    m_retryPause = other.m_retryPause;
    m_pauseAfterRun = other.m_pauseAfterRun;
    m_availableRetry = other.m_availableRetry;
    m_allDefault = other.m_allDefault;
    // New objects are built from other's, so the copy does not share conditions or variables with
    // the original; a null in other becomes an empty object, so these members are never null.
    m_returnValues = other.m_returnValues ? new ReturnValue(*other.m_returnValues) : new ReturnValue;
    m_pluginVar = other.m_pluginVar ? new KVariable(*other.m_pluginVar) : new KVariable;
    copyItemsFrom(other);
}

// The tree is copied whole; the flat list then names the copies of other's items.
void PluginConfig::copyItemsFrom(const PluginConfig& other)
{
    // The tree is cloned first, then originals are paired with clones, then the list is rebuilt. A
    // listed item that is not in other's tree gets its own clone, outside the new tree.
    m_paraRoot = other.m_paraRoot->clone();
    std::unordered_map<const IConfigItem*, XPtr<IConfigItem>> copies;
    mapCopies(*other.m_paraRoot, *m_paraRoot, copies);
    m_items.clear();
    m_items.reserve(other.m_items.size());
    for (const XPtr<IConfigItem>& item : other.m_items) {
        const auto copy = copies.find(item.ptr());
        m_items.push_back(copy != copies.end() ? copy->second : item->clone());
    }
}

// Every field back to a new configuration's, keeping the return-value and
// variable objects that others may hold.
void PluginConfig::resetToDefaults()
{
    m_uuid.clear();
    m_name.clear();
    m_displayName.clear();
    m_pluginIcon.clear();
    m_description.clear();
    m_version.clear();
    m_appName.clear();
    m_type.clear();
    m_executor.clear();
    m_fixedParas.clear();
    m_subExecutor.clear();
    m_group.clear();
    m_comment.clear();
    m_pluginConfigFile.clear();
    m_noLog = false;
    m_logtoVar = false;
    m_logtoVarName.clear();
    m_retryTimes = 0;
    m_retryPause = 0;
    m_pauseAfterRun = 0;
    m_availableRetry = 0;
    m_allDefault = true;
    m_returnValues->clearConditions();
    m_returnValues->setFailCondition(std::string());
    m_pluginVar->clear();
    // A new root replaces the tree, so items handed out earlier are no longer reached from this
    // configuration.
    m_paraRoot = new IConfigItem;
    m_paraRoot->setType(IConfigItem::ContainerItem);
    m_items.clear();
}

std::string PluginConfig::getDisplayName() const
{
    return m_displayName.empty() ? m_name : m_displayName;
}

bool PluginConfig::isCommand() const
{
    return equalsIgnoringCase(m_type, "command");
}

bool PluginConfig::isBuildIn() const
{
    return equalsIgnoringCase(m_type, "buildin");
}

bool PluginConfig::isPlugin() const
{
    return equalsIgnoringCase(m_type, "plugin");
}

std::string PluginConfig::getPluginIndex() const
{
    if (!m_uuid.empty())
        return m_uuid;
    // The uuid comes first; otherwise "group::name", or the name alone: group "Build" and name
    // "Make" give "Build::Make".
    return m_group.empty() ? m_name : m_group + "::" + m_name;
}

std::string PluginConfig::commandPathKey() const
{
    // "app:executor", or the executor alone when no application is set.
    return m_appName.empty() ? m_executor : m_appName + ':' + m_executor;
}

void PluginConfig::setRetryTimes(unsigned v)
{
    // Setting the total also refills the remaining count. retry() counts down and stops at 0, and
    // resetRetry refills the count.
    m_retryTimes = v;
    m_availableRetry = v;
}

void PluginConfig::retry()
{
    if (m_availableRetry > 0)
        --m_availableRetry;
}

void PluginConfig::resetRetry()
{
    m_availableRetry = m_retryTimes;
}

void PluginConfig::clearConditions()
{
    m_returnValues->clearConditions();
}

void PluginConfig::addCondition(const std::string& name, const std::string& condition)
{
    m_returnValues->addCondition(name, condition);
}

std::string PluginConfig::getSatisfiedConditionName(const KVariableManager* vars) const
{
    // Conditions are tried in order and the first true one wins. Empty conditions are skipped, a
    // failed calcExpression counts as unmet, and without vars the condition is evaluated
    // unresolved. Returns "" when none is met.
    for (int i = 0; i < m_returnValues->count(); ++i) {
        const std::string condition = m_returnValues->getCondition(i);
        if (condition.empty())
            continue;
        AnyValue value;
        if (calcExpression(vars ? vars->resolveVarExpression(condition) : condition, value) && value.isTrue())
            return m_returnValues->getName(i);
    }
    return std::string();
}

bool PluginConfig::holdsItem(const IConfigItem* item) const
{
    // Matches by object identity, not by name.
    return std::any_of(m_items.begin(), m_items.end(), [item](const XPtr<IConfigItem>& own) { return own.ptr() == item; });
}

void PluginConfig::addParaConfigItem(const XPtr<IConfigItem>& item, const XPtr<IConfigItem>& parent)
{
    // A null item or one already held is ignored, so adding twice does not duplicate it.
    if (!item || holdsItem(item.ptr()))
        return;
    // Only an item of this configuration can take children; anything else means the root.
    const XPtr<IConfigItem> owner = parent && holdsItem(parent.ptr()) ? parent : m_paraRoot;
    // The item is attached to the tree, then it and any of its descendants not yet listed are
    // appended in pre-order, so m_items lists a parent before its children.
    owner->addChild(item);
    m_items.push_back(item);
    std::vector<IConfigItem*> descendants;
    collectPreOrder(*item, descendants);
    for (IConfigItem* descendant : descendants) {
        if (!holdsItem(descendant))
            m_items.push_back(XPtr<IConfigItem>(descendant));
    }
}

void PluginConfig::clearParaConfigItems()
{
    // Both views are cleared together so they keep naming the same items.
    m_paraRoot->clearChildren();
    m_items.clear();
}

XPtr<IConfigItem> PluginConfig::findParaConfigItem(const std::string& name) const
{
    // Returns the first item in m_items order whose "name" attribute matches, or an empty pointer.
    for (const XPtr<IConfigItem>& item : m_items) {
        if (item->getAttribute("name") == name)
            return item;
    }
    return XPtr<IConfigItem>();
}

std::vector<std::string> PluginConfig::getParameterTokens(int itemType) const
{
    std::vector<const IConfigItem*> chosen;
    // Asking for the container type yields no tokens; disabled items are skipped.
    if (itemType != IConfigItem::ContainerItem) {
        for (const XPtr<IConfigItem>& item : m_items) {
            if (item->getType() == itemType && !isDisabled(*item))
                chosen.push_back(item.ptr());
        }
    }
    // A stable sort on ParameterOrder: orders 2, 1, 1 give the second item, the third, then the
    // first.
    std::stable_sort(chosen.begin(), chosen.end(), [](const IConfigItem* a, const IConfigItem* b) {
        return toInt(a->getAttribute("ParameterOrder")) < toInt(b->getAttribute("ParameterOrder"));
    });

    // "buildin" gives Plain, "command" gives Windows, and any other type, plug-ins included, gives
    // Escaped.
    const QuoteStyle style = isBuildIn() ? QuoteStyle::Plain : isCommand() ? QuoteStyle::Windows : QuoteStyle::Escaped;
    std::vector<std::string> tokens;
    for (const IConfigItem* item : chosen)
        appendItemTokens(tokens, *item, style);
    return tokens;
}

std::string PluginConfig::getParameter(int itemType) const
{
    std::string text;
    for (const std::string& token : getParameterTokens(itemType)) {
        // Each token is preceded by TokenSeparator, so a non-empty result starts with it; no
        // tokens give "".
        text += TokenSeparator;
        text += token;
    }
    return text;
}

void PluginConfig::set(const PluginConfig& other)
{
    if (this == &other)
        return;
    // Display name, comment, logging and retry settings are kept; the configuration file path is
    // taken only when other has one.
    m_uuid = other.m_uuid;
    m_name = other.m_name;
    m_pluginIcon = other.m_pluginIcon;
    m_description = other.m_description;
    m_version = other.m_version;
    m_appName = other.m_appName;
    m_type = other.m_type;
    m_executor = other.m_executor;
    m_fixedParas = other.m_fixedParas;
    m_subExecutor = other.m_subExecutor;
    m_group = other.m_group;
    if (!other.m_pluginConfigFile.empty())
        m_pluginConfigFile = other.m_pluginConfigFile;

    // The same return-value object, so that holders of it see the new conditions.
    m_returnValues->clearConditions();
    if (other.m_returnValues) {
        for (int i = 0; i < other.m_returnValues->count(); ++i)
            m_returnValues->addCondition(other.m_returnValues->getName(i), other.m_returnValues->getCondition(i));
    }

    // Holds the previous items while copyItemsFrom replaces m_items, so ItemsByName can still read
    // them.
    const std::vector<XPtr<IConfigItem>> ownItems = m_items;
    copyItemsFrom(other);
    ItemsByName previous(ownItems);
    // Each new item takes the value of the first unused old item with the same fieldName, and only
    // when the kind matches; otherwise it keeps other's value.
    for (size_t i = 0; i < m_items.size(); ++i) {
        const IConfigItem* old = previous.take(fieldName(*m_items[i], i));
        if (old && std::string(old->kindName()) == m_items[i]->kindName())
            m_items[i]->setValue(old->getValue());
    }
}

bool PluginConfig::compare(const XPtr<PluginConfig>& other, std::string& diff) const
{
    if (!other) {
        // A null configuration gives this fixed message and false.
        diff = "No configuration to compare with";
        return false;
    }
    return compare(*other, diff);
}

bool PluginConfig::compare(const PluginConfig& other, std::string& diff) const
{
    // The diff is rebuilt from empty: fields first, then return values in sorted name order
    // (std::set), then parameters, then their order. The result is true only when no line was
    // added.
    diff.clear();
    compareField(diff, "UUID", m_uuid, other.m_uuid);
    compareField(diff, "Name", m_name, other.m_name);
    compareField(diff, "Icon", m_pluginIcon, other.m_pluginIcon);
    compareField(diff, "Description", m_description, other.m_description);
    compareField(diff, "Version", m_version, other.m_version);
    compareField(diff, "Application", m_appName, other.m_appName);
    compareField(diff, "Type", m_type, other.m_type);
    compareField(diff, "Executor", m_executor, other.m_executor);
    compareField(diff, "Fixed parameters", m_fixedParas, other.m_fixedParas);
    compareField(diff, "Sub-command", m_subExecutor, other.m_subExecutor);
    compareField(diff, "Group", m_group, other.m_group);

    const ReturnValue empty;
    // A null return-value object compares as an empty one.
    const ReturnValue& mine = m_returnValues ? *m_returnValues : empty;
    const ReturnValue& theirs = other.m_returnValues ? *other.m_returnValues : empty;
    std::set<std::string> names;
    for (int i = 0; i < mine.count(); ++i)
        names.insert(mine.getName(i));
    for (int i = 0; i < theirs.count(); ++i)
        names.insert(theirs.getName(i));
    // Finds the first condition of that name, so for a duplicated name only the first condition is
    // compared.
    const auto conditionOf = [](const ReturnValue& values, const std::string& name, std::string& condition) {
        for (int i = 0; i < values.count(); ++i) {
            if (values.getName(i) == name) {
                condition = values.getCondition(i);
                return true;
            }
        }
        return false;
    };
    for (const std::string& name : names) {
        std::string a, b;
        const bool inMine = conditionOf(mine, name, a);
        const bool inTheirs = conditionOf(theirs, name, b);
        const std::string prefix = "Return value " + quoted(name);
        if (!inTheirs)
            addLine(diff, prefix + ": only in this configuration");
        else if (!inMine)
            addLine(diff, prefix + ": only in the other configuration");
        else if (a != b)
            addLine(diff, prefix + ": " + quoted(a) + " vs " + quoted(b));
    }

    // Items are paired by fieldName in order of occurrence; matched records which of theirs were
    // paired, so the second pass reports the rest.
    ItemsByName theirItems(other.m_items);
    std::vector<std::string> commonMine;
    std::set<const IConfigItem*> matched;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const std::string name = fieldName(*m_items[i], i);
        const IConfigItem* counterpart = theirItems.take(name);
        if (!counterpart) {
            addLine(diff, "Parameter " + quoted(name) + ": only in this configuration");
            continue;
        }
        matched.insert(counterpart);
        commonMine.push_back(name);
        compareItem(diff, name, *m_items[i], *counterpart);
    }
    std::vector<std::string> commonTheirs;
    for (size_t i = 0; i < other.m_items.size(); ++i) {
        const std::string name = fieldName(*other.m_items[i], i);
        if (matched.count(other.m_items[i].ptr()))
            commonTheirs.push_back(name);
        else
            addLine(diff, "Parameter " + quoted(name) + ": only in the other configuration");
    }
    // The same common names in a different sequence add an order line: "a, b vs b, a".
    if (commonMine != commonTheirs) {
        const auto join = [](const std::vector<std::string>& list) {
            std::string text;
            for (const std::string& name : list)
                text += (text.empty() ? "" : ", ") + name;
            return text;
        };
        addLine(diff, "Parameter order: " + join(commonMine) + " vs " + join(commonTheirs));
    }
    return diff.empty();
}

void PluginConfig::copyPropertyFrom(const PluginConfig* other)
{
    // Nothing happens for null or for this configuration itself.
    if (!other || other == this)
        return;

    // The other configuration's items are the ones bound to its fields: they
    // take this configuration's values and become this configuration's items.
    ItemsByName ownByName(m_items);
    std::unordered_set<const IConfigItem*> taken;
    for (size_t i = 0; i < other->m_items.size(); ++i) {
        const XPtr<IConfigItem>& item = other->m_items[i];
        // Values flow from this configuration's items into other's items, which are changed in
        // place; this configuration's list later holds those same objects.
        if (const IConfigItem* own = ownByName.take(fieldName(*item, i))) {
            item->setValue(own->getValue());
            taken.insert(own);
        }
    }

    // Items the other configuration does not have stay, after its items, so
    // that opening a form never drops a stored parameter.
    std::vector<XPtr<IConfigItem>> keptTop;
    std::vector<XPtr<IConfigItem>> keptFlat;
    std::unordered_set<const IConfigItem*> insideKept;
    for (const XPtr<IConfigItem>& own : m_items) {
        // An item already taken, or lying inside a kept item's subtree, is not kept again at top
        // level; a kept item's listed descendants follow it in keptFlat.
        if (taken.count(own.ptr()) || insideKept.count(own.ptr()))
            continue;
        keptTop.push_back(own);
        keptFlat.push_back(own);
        std::vector<IConfigItem*> descendants;
        collectPreOrder(*own, descendants);
        for (IConfigItem* descendant : descendants) {
            insideKept.insert(descendant);
            if (!taken.count(descendant) && holdsItem(descendant))
                keptFlat.push_back(XPtr<IConfigItem>(descendant));
        }
    }

    // The tree is rebuilt to match the new list: other's top-level items first, then the kept
    // ones.
    m_paraRoot->clearChildren();
    for (const XPtr<IConfigItem>& child : other->m_paraRoot->getAllChild())
        m_paraRoot->addChild(child);
    for (const XPtr<IConfigItem>& own : keptTop)
        m_paraRoot->addChild(own);
    m_items = other->m_items;
    m_items.insert(m_items.end(), keptFlat.begin(), keptFlat.end());

    // The file path is taken only when this configuration has none.
    if (m_pluginConfigFile.empty())
        m_pluginConfigFile = other->m_pluginConfigFile;
}

std::string unquoteArgument(const std::string& token)
{
    std::string plain;
    plain.reserve(token.size());
    size_t backslashes = 0;
    for (char c : token) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote; elsewhere they are literal, so `C:\a` stays
        // `C:\a` and `"x y"` becomes x y.
        if (c == '"') {
            // 2n backslashes and a quote: n backslashes, the quote only groups;
            // 2n+1: n backslashes and a real quote.
            plain.append(backslashes / 2, '\\');
            if (backslashes % 2)
                plain += '"';
        } else {
            plain.append(backslashes, '\\');
            plain += c;
        }
        backslashes = 0;
    }
    // Trailing backslashes have no quote after them and are kept as they are.
    plain.append(backslashes, '\\');
    return plain;
}
