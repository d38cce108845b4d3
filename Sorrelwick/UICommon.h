#pragma once

#include "SorrelwickGlobal.h"

#include "IConfigItem.h"
#include "XPtr.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

class KVariableManager;
class PluginConfig;
class UILayout;

// One parameter field: binds a widget to a configuration item and moves the
// value between them. The kinds only say how a value text is shown in their
// widget (setValue) and read back (getValue).
//
// Ownership: handles never delete a field (Free() does nothing). A field that
// is also a widget dies with its Qt parent; a kind made through
// ConfigUIFactory is deleted by its caller. The bound widget is watched, so a
// widget deleted elsewhere reads as no widget at all.
class SORRELWICK_EXPORT UICommon : public KRefCount
{
public:
    // Parameter types of the form designer (differ from the item types).
    enum DesignerType {
        NormalParameter = 0,
        PrefixParameter = 1,
        EnvionrentmentParameter = 2,
        Property = 3,
        Container = 4
    };

    UICommon();
    UICommon(const std::string& className, const XPtr<IConfigItem>& item);
    UICommon(const UICommon& other);
    UICommon& operator=(const UICommon& other);
    ~UICommon() override;

    virtual void setClassName(const std::string& name);
    virtual std::string className() const;
    virtual void setConfigObj(const XPtr<IConfigItem>& item);
    // Value texts are UTF-8.
    virtual void setValue(const std::string& value) = 0;
    virtual std::string getValue() = 0;
    // Writes value, object name and enabled state into the item (and, for
    // environment and property items, the configuration's variables).
    // Returns 1 for a required field left empty, else 0.
    virtual int save(PluginConfig* config);
    // Shows the item's value, or, for an empty one, a remembered value
    // (autoFill: a configuration never saved) or a type-3 item's variable.
    virtual void load(KVariableManager* variables, bool autoFill);

    QWidget* getWidget() const { return m_widget; }
    XPtr<IConfigItem> getConfigObj() const { return m_configObj; }
    void setWidget(QWidget* widget);
    void updateObjectName();

    void setAttribute(const QString& key, const QString& value);
    QString getAttribute(const QString& key) const;

    // Designer type <-> item type.
    int getType() const;
    void setType(int designerType);

protected:
    // Handles come and go on live widgets: never delete here.
    void Free() override;

    // Light yellow for an empty required field, white otherwise.
    void setBackroundColor();
    // "required" in any letter case: how a field looks (save counts only
    // "TRUE" exactly).
    bool markedRequired() const;
    void createSubItemUI(QWidget* parent, UILayout* layout);

    KVariableManager* variableManager() const { return m_varManager; }
    void setVariableManager(KVariableManager* variables) { m_varManager = variables; }

private:
    QPointer<QWidget> m_widget;
    XPtr<IConfigItem> m_configObj;
    std::string m_fieldClassName;
    KVariableManager* m_varManager = nullptr;
};
