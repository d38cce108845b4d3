#pragma once

#include "SorrelwickGlobal.h"

#include "IConfigItem.h"
#include "XPtr.h"

#include <string>
#include <utility>
#include <vector>

class QWidget;
class UICommon;
class UILayout;

// Makes a field kind from its key ("CheckBox", "ComboBox", ...). The library
// registers its kinds when it is loaded.
class SORRELWICK_EXPORT ConfigUIFactory
{
public:
    using Creator = UICommon* (*)(const XPtr<IConfigItem>& item, QWidget* widget, UILayout* layout);

    static ConfigUIFactory* instance();

    ConfigUIFactory();
    ConfigUIFactory(const ConfigUIFactory&) = delete;
    ConfigUIFactory& operator=(const ConfigUIFactory&) = delete;
    virtual ~ConfigUIFactory();

    // False when the key is taken (the first creator stays).
    bool registerClass(const std::string& key, Creator creator);
    bool unRegister(const std::string& key);
    // A new kind the caller owns (delete it; handles never do); null for an
    // unknown key.
    UICommon* createObject(const std::string& key, const XPtr<IConfigItem>& item, QWidget* widget,
                           UILayout* layout) const;
    // The registered keys, in the order they were registered.
    std::vector<std::string> keys() const;

private:
    // In registration order; a dozen entries, looked up by a walk.
    using CreatorList = std::vector<std::pair<std::string, Creator>>;
    CreatorList::const_iterator find(const std::string& key) const;

    CreatorList m_creators;
};
