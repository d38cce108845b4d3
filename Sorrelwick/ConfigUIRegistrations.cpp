// Every kind the library offers by key, registered when the library is
// loaded. Kept in one file so that the registration order is this order.
#include "ConfigUIFactory.h"
#include "UIFieldKinds.h"
#include "UISelfMadeKinds.h"

namespace {

// The creator of one kind; each kind is registered under one key, which
// becomes the class name of every field made.
template <class Kind>
struct Registration
{
    static const char* key;
    static UICommon* create(const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout)
    {
        return new Kind(key, item, widget, layout);
    }
};

template <class Kind>
const char* Registration<Kind>::key = nullptr;

template <class Kind>
void add(const char* key)
{
    Registration<Kind>::key = key;
    ConfigUIFactory::instance()->registerClass(key, &Registration<Kind>::create);
}

bool registerKinds()
{
    add<UICheckBox>("CheckBox");
    add<UIComboBox>("ComboBox");
    add<UIInputBox>("InputBox");
    add<UIItemLabel>("Label");
    add<UILineEdit>("LineEdit");
    add<UIListBox>("ListBox");
    add<UIMainGroup>("ParameterConfigUI");
    add<UIPluginFileBrowser>("FileBrowser");
    add<UIRadioBox>("RadioBox");
    add<UIRadioGroupBox>("RadioGroupBox");
    add<UITabView>("TabView");
    add<UITabViewItem>("TabViewItem");
    add<UIVarListView>("VarListView");
    add<UIVarViewBox>("VarViewBox");
    return true;
}

const bool kindsRegistered = registerKinds();

} // namespace
