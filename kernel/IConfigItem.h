#pragma once

#include "XPtr.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QXmlStreamReader;
class QXmlStreamWriter;

// One configuration item: one field of a plugin's parameter form, with text
// attributes ("name", "display", "relatedParameter", "ParameterOrder",
// "ParaSeperator", "ParameterEnabled", "required", ...), a value and a type.
// Booleans are written "TRUE"/"FALSE" and read as true for "TRUE" in any case.
class IConfigItem : public KRefCount
{
public:
    using AttributeList = std::vector<std::pair<std::string, std::string>>;

    // The type of an item: where its value goes.
    enum ItemType {
        ContainerItem = 0,   // holds other items
        PrefixItem = 1,      // command-line parameters before the program's own
        NormalItem = 2,      // command-line parameters
        VariableValueItem = 3, // value taken from a variable
        EnvironmentItem = 4, // an environment variable of the node
        PropertyItem = 5     // a property of the node ("name=value")
    };

    explicit IConfigItem(const std::string& className = std::string());
    IConfigItem(const IConfigItem& other); // deep: children are cloned
    IConfigItem& operator=(const IConfigItem&) = delete;
    ~IConfigItem() override;

    // A deep copy of the same kind.
    virtual XPtr<IConfigItem> clone() const;
    // The kind's key ("CheckBox", "LineEdit", ...; "Container" for this base).
    virtual const char* kindName() const { return "Container"; }
    // The form widget class that shows this kind ("WendleCheckbox", ...).
    virtual const char* formClassName() const { return ""; }
    // Whether the value is a check state ("TRUE"/"FALSE") rather than a text.
    virtual bool isBoolean() const { return false; }

    const std::string& className() const { return m_className; }
    void setClassName(const std::string& name) { m_className = name; }

    // "" when the attribute is not set.
    const std::string& getAttribute(const std::string& key) const;
    void setAttribute(const std::string& key, const std::string& value);
    bool hasAttribute(const std::string& key) const;
    bool getBoolAttribute(const std::string& key) const; // "TRUE" in any case
    const AttributeList& attributes() const { return *m_attributes; }
    // Replaces every attribute at once. Identical lists are stored once (the
    // items of one plugin in thousands of nodes share them) until an item
    // changes its own.
    void setAttributes(AttributeList attributes);

    const std::string& getValue() const { return m_value; }
    void setValue(const std::string& value) { m_value = value; }
    // The value as shown to a user (a combo box's shown text for its stored value).
    virtual std::string getParameterForDisplay() const;

    int getType() const { return m_type; }
    void setType(const int& type) { m_type = type; }

    const std::vector<XPtr<IConfigItem>>& getAllChild() const { return m_children; }
    void addChild(const XPtr<IConfigItem>& child);
    void clearChildren() { m_children.clear(); }

    // Structural equality: kind, class name, type, value, attributes (in any
    // order), children (in order).
    bool equals(const IConfigItem& other) const;

    // Makes an item of a kind by its key; a plain container for unknown keys.
    static XPtr<IConfigItem> create(const std::string& kindName, const std::string& className = std::string());

private:
    AttributeList& ownAttributes();

    std::string m_className;
    // Shared between copies and identical lists; copied before a change.
    std::shared_ptr<AttributeList> m_attributes;
    std::string m_value;
    int m_type = NormalItem;
    std::vector<XPtr<IConfigItem>> m_children;
};

#define TOLVANE_DECLARE_CONFIG_ITEM(Class, Kind, FormClass, Boolean)                      \
    class Class : public IConfigItem                                                      \
    {                                                                                     \
    public:                                                                               \
        explicit Class(const std::string& className = std::string()) : IConfigItem(className) {} \
        XPtr<IConfigItem> clone() const override { return XPtr<IConfigItem>(new Class(*this)); } \
        const char* kindName() const override { return Kind; }                            \
        const char* formClassName() const override { return FormClass; }                  \
        bool isBoolean() const override { return Boolean; }                               \
    };

TOLVANE_DECLARE_CONFIG_ITEM(ItemCheckBox, "CheckBox", "WendleCheckbox", true)
TOLVANE_DECLARE_CONFIG_ITEM(ItemRadioBox, "RadioBox", "WendleRadiobox", true)
TOLVANE_DECLARE_CONFIG_ITEM(ItemRadioGroupBox, "RadioGroupBox", "WendleRadioGroupBox", true)
TOLVANE_DECLARE_CONFIG_ITEM(ItemListBox, "ListBox", "WendleListbox", false)
TOLVANE_DECLARE_CONFIG_ITEM(ItemInputBox, "InputBox", "WendleInputbox", false)
TOLVANE_DECLARE_CONFIG_ITEM(ItemLineEdit, "LineEdit", "WendleLineEdit", false)
TOLVANE_DECLARE_CONFIG_ITEM(ItemFileBrowser, "FileBrowser", "WendleFileBrowser", false)
TOLVANE_DECLARE_CONFIG_ITEM(ItemVarListView, "VarListView", "WendleVarListView", false)
TOLVANE_DECLARE_CONFIG_ITEM(ItemVarViewBox, "VarViewBox", "WendleVarViewBox", false)

// A combo box shows "availableValue" texts and stores the matching "InternalValue".
class ItemComboBox : public IConfigItem
{
public:
    explicit ItemComboBox(const std::string& className = std::string()) : IConfigItem(className) {}
    XPtr<IConfigItem> clone() const override { return XPtr<IConfigItem>(new ItemComboBox(*this)); }
    const char* kindName() const override { return "ComboBox"; }
    const char* formClassName() const override { return "WendleCombobox"; }
    std::string getParameterForDisplay() const override;
};

#undef TOLVANE_DECLARE_CONFIG_ITEM
