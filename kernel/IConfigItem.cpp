/*
 * Implements configuration items whose attribute lists can be shared between items. Lists set
 * through setAttributes are interned in a process-wide pool, and an item copies its list before
 * changing it while anything else holds it. Items are made by kind name through a fixed table, and
 * an unknown kind gives a plain IConfigItem. Copying an item clones each child, so a copy shares
 * no children with its source. The combo box item adds a lookup from a stored value back to its
 * shown text.
 */
#include "IConfigItem.h"
#include "PluginConfigText.h"

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

const std::string& emptyText()
{
    // getAttribute returns a reference, so a miss needs a text that lives for the whole program.
    static const std::string empty;
    return empty;
}

using AttributeList = IConfigItem::AttributeList;

const std::shared_ptr<AttributeList>& noAttributes()
{
    // Every new item starts on this one shared empty list; the static itself also holds it, so the
    // first change always makes a copy.
    static const std::shared_ptr<AttributeList> empty = std::make_shared<AttributeList>();
    return empty;
}

// Identical attribute lists, stored once. When full it starts over; items
// keep the lists they hold.
class AttributePool
{
public:
    std::shared_ptr<AttributeList> intern(AttributeList&& list)
    {
        const size_t hash = hashOf(list);
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto range = m_lists.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            // Equal hashes only pick candidates; the full comparison decides, so two different
            // lists with the same hash are still stored apart.
            if (*it->second == list)
                return it->second;
        }
        // Clearing drops only the pool's own references: lists that items hold stay alive and are
        // merely no longer found for sharing.
        if (m_lists.size() >= MaxLists)
            m_lists.clear();
        auto shared = std::make_shared<AttributeList>(std::move(list));
        m_lists.emplace(hash, shared);
        return shared;
    }

private:
    static constexpr size_t MaxLists = 4096;

    static size_t hashOf(const AttributeList& list)
    {
        const std::hash<std::string> hashText;
        // The length is mixed in first, then each name and value with a factor of 31, so the same
        // attributes in another order hash differently.
        size_t hash = list.size();
        for (const auto& attribute : list)
            hash = (hash * 31 + hashText(attribute.first)) * 31 + hashText(attribute.second);
        return hash;
    }

    std::mutex m_mutex;
    std::unordered_multimap<size_t, std::shared_ptr<AttributeList>> m_lists;
};

AttributePool& attributePool()
{
    // Never destroyed: items may outlive static destruction order.
    static AttributePool* const pool = new AttributePool;
    return *pool;
}

template <class Item>
XPtr<IConfigItem> make(const std::string& className)
{
    return XPtr<IConfigItem>(new Item(className));
}

using Maker = XPtr<IConfigItem> (*)(const std::string&);

const std::map<std::string, Maker>& makers()
{
    static const std::map<std::string, Maker> table = {
        {"CheckBox", &make<ItemCheckBox>},       {"RadioBox", &make<ItemRadioBox>},
        {"RadioGroupBox", &make<ItemRadioGroupBox>}, {"ListBox", &make<ItemListBox>},
        {"InputBox", &make<ItemInputBox>},       {"LineEdit", &make<ItemLineEdit>},
        {"FileBrowser", &make<ItemFileBrowser>}, {"VarListView", &make<ItemVarListView>},
        {"VarViewBox", &make<ItemVarViewBox>},   {"ComboBox", &make<ItemComboBox>},
    };
    return table;
}

} // namespace

IConfigItem::IConfigItem(const std::string& className) : m_className(className), m_attributes(noAttributes()) {}

IConfigItem::IConfigItem(const IConfigItem& other)
    : KRefCount(other),
      m_className(other.m_className),
      m_attributes(other.m_attributes),
      m_value(other.m_value),
      m_type(other.m_type)
{
    m_children.reserve(other.m_children.size());
    for (const XPtr<IConfigItem>& child : other.m_children)
        m_children.push_back(child->clone());
}

IConfigItem::~IConfigItem() = default;

XPtr<IConfigItem> IConfigItem::clone() const
{
    return XPtr<IConfigItem>(new IConfigItem(*this));
}

const std::string& IConfigItem::getAttribute(const std::string& key) const
{
    for (const auto& attribute : *m_attributes) {
        if (attribute.first == key)
            return attribute.second;
    }
    return emptyText();
}

// The list to change: this item's own, copied first while others share it.
IConfigItem::AttributeList& IConfigItem::ownAttributes()
{
    // A count above one means another item, the pool or the empty-list static also holds this
    // list, so changing it in place would change theirs too.
    if (m_attributes.use_count() > 1)
        m_attributes = std::make_shared<AttributeList>(*m_attributes);
    return *m_attributes;
}

void IConfigItem::setAttribute(const std::string& key, const std::string& value)
{
    // Setting a key to the value it already has returns before any copy, so the list stays shared.
    const auto& shared = *m_attributes;
    const auto found = std::find_if(shared.begin(), shared.end(), [&key](const auto& a) { return a.first == key; });
    if (found != shared.end() && found->second == value)
        return;
    // The index found in the shared list also holds in the copy, since the copy is equal; a
    // missing key gives the list's size and so appends. Because an existing key is always
    // overwritten, keys stay unique.
    const auto index = found - shared.begin();
    AttributeList& own = ownAttributes();
    if (static_cast<size_t>(index) < own.size())
        own[static_cast<size_t>(index)].second = value;
    else
        own.emplace_back(key, value);
}

void IConfigItem::setAttributes(AttributeList attributes)
{
    // A key given twice keeps its first place and its last value.
    for (size_t i = 1; i < attributes.size(); ++i) {
        // Example: for [a=1, b=2, a=3], at i=2 the earlier a takes 3, the later one is erased and
        // i steps back, leaving [a=3, b=2].
        for (size_t k = 0; k < i; ++k) {
            if (attributes[k].first == attributes[i].first) {
                attributes[k].second = std::move(attributes[i].second);
                attributes.erase(attributes.begin() + static_cast<std::ptrdiff_t>(i));
                --i;
                break;
            }
        }
    }
    // An empty result shares the common empty list instead of going through the pool.
    m_attributes = attributes.empty() ? noAttributes() : attributePool().intern(std::move(attributes));
}

bool IConfigItem::hasAttribute(const std::string& key) const
{
    return std::any_of(m_attributes->begin(), m_attributes->end(),
                       [&key](const auto& attribute) { return attribute.first == key; });
}

bool IConfigItem::getBoolAttribute(const std::string& key) const
{
    return PluginConfigText::isTrue(getAttribute(key));
}

std::string IConfigItem::getParameterForDisplay() const
{
    return m_value;
}

void IConfigItem::addChild(const XPtr<IConfigItem>& child)
{
    if (child)
        m_children.push_back(child);
}

bool IConfigItem::equals(const IConfigItem& other) const
{
    // Cheap checks come first. kindName is compared as text. Keys are unique, so equal attribute
    // counts let the loop below check in one direction only.
    if (std::string(kindName()) != other.kindName() || m_className != other.m_className || m_type != other.m_type
        || m_value != other.m_value || m_attributes->size() != other.m_attributes->size()
        || m_children.size() != other.m_children.size())
        return false;
    // Attributes are a set of named texts: their order carries no meaning.
    for (const auto& attribute : *m_attributes) {
        if (!other.hasAttribute(attribute.first) || other.getAttribute(attribute.first) != attribute.second)
            return false;
    }
    for (size_t i = 0; i < m_children.size(); ++i) {
        // Children are compared pairwise in order, so the same children in another order are not
        // equal.
        if (!m_children[i]->equals(*other.m_children[i]))
            return false;
    }
    return true;
}

XPtr<IConfigItem> IConfigItem::create(const std::string& kindName, const std::string& className)
{
    const auto it = makers().find(kindName);
    // An unknown kind name is not an error: it yields a plain item that keeps the class name.
    return it == makers().end() ? XPtr<IConfigItem>(new IConfigItem(className)) : it->second(className);
}

// The shown text of the entry whose stored value is the value, looked up the
// way the combo box field does: shown texts in key order, a later duplicate
// shown text replacing an earlier one.
std::string ItemComboBox::getParameterForDisplay() const
{
    const std::string& stored = getAttribute("InternalValue");
    // Without stored values, the value itself is what is shown.
    if (stored.empty())
        return getValue();
    const std::vector<std::string> shownTexts = PluginConfigText::split(getAttribute("availableValue"), ';');
    const std::vector<std::string> storedValues = PluginConfigText::split(stored, ';');
    std::map<std::string, std::string> storedByShown;
    // Example: availableValue "Red;Blue", InternalValue "r;b" and value "b" build {Blue:b, Red:r}
    // and answer Blue; extra entries in the longer list are ignored.
    for (size_t i = 0; i < shownTexts.size() && i < storedValues.size(); ++i)
        storedByShown[shownTexts[i]] = storedValues[i];
    for (const auto& entry : storedByShown) {
        // With shown texts "X;X" and stored "1;2", X maps to 2, so a value of 1 finds nothing and
        // is answered unchanged.
        if (entry.second == getValue())
            return entry.first;
    }
    return getValue();
}
