/*
 * Carries a parameter's value between its widget and its configuration item: load pushes the
 * item's value into the widget through the kind's setValue, topping up an empty value from
 * remembered values or a variable, and save pulls getValue back into the item, mirrors environment
 * and property items into the plugin's variables and remembers the value under its "display" key.
 * The attribute and type accessors act on the bound item and answer empty or default when none is
 * bound. The colour helper reads the kind's getValue, so a kind calls it after showing a value.
 */
#include "UICommon.h"

#include "UIParaAutoFiller.h"

#include "KVariableManager.h"
#include "PluginConfig.h"
#include "UIGlobalSetting.h"

namespace {

const char* const RequiredColour = "background-color: rgb(255, 255, 127);";
const char* const NormalColour = "background-color: rgb(255, 255, 255);";

// Looked up on every save and load rather than cached, with false as the fallback argument; both
// remembering and recalling values depend on it.
bool autoFillEnabled()
{
    return UIGlobalSetting::instance().get(QStringLiteral("AutoFillParameter"), false);
}

} // namespace

UICommon::UICommon() = default;

UICommon::UICommon(const std::string& className, const XPtr<IConfigItem>& item)
    : m_configObj(item)
    , m_fieldClassName(className)
{
}

UICommon::UICommon(const UICommon& other)
    : KRefCount(other)
    , m_widget(other.m_widget)
    , m_configObj(other.m_configObj)
    , m_fieldClassName(other.m_fieldClassName)
    , m_varManager(other.m_varManager)
{
}

UICommon& UICommon::operator=(const UICommon& other)
{
    KRefCount::operator=(other);
    m_widget = other.m_widget;
    m_configObj = other.m_configObj;
    m_fieldClassName = other.m_fieldClassName;
    m_varManager = other.m_varManager;
    return *this;
}

UICommon::~UICommon() = default;

void UICommon::Free()
{
}

void UICommon::setClassName(const std::string& name)
{
    if (m_configObj)
        m_configObj->setClassName(name);
}

std::string UICommon::className() const
{
    return m_configObj ? m_configObj->className() : std::string();
}

void UICommon::setConfigObj(const XPtr<IConfigItem>& item)
{
    m_configObj = item;
}

// The widget's object name goes into the item's "name" attribute when it is bound; binding null
// keeps the old attribute, and later renames reach the item only through updateObjectName().
void UICommon::setWidget(QWidget* widget)
{
    m_widget = widget;
    if (m_configObj && widget)
        m_configObj->setAttribute("name", widget->objectName().toStdString());
}

void UICommon::updateObjectName()
{
    if (!m_configObj || !m_widget)
        return;
    m_configObj->setAttribute("name", m_widget->objectName().toStdString());
    m_configObj->setAttribute("ParameterEnabled", m_widget->isEnabled() ? "TRUE" : "FALSE");
}

void UICommon::setAttribute(const QString& key, const QString& value)
{
    if (m_configObj)
        m_configObj->setAttribute(key.toStdString(), value.toStdString());
}

QString UICommon::getAttribute(const QString& key) const
{
    return m_configObj ? QString::fromStdString(m_configObj->getAttribute(key.toStdString())) : QString();
}

// Item types with no designer counterpart, such as VariableValueItem, fall to NormalParameter, so
// setType(getType()) turns such an item into a normal one.
int UICommon::getType() const
{
    if (!m_configObj)
        return NormalParameter;
    switch (m_configObj->getType()) {
    case IConfigItem::ContainerItem: return Container;
    case IConfigItem::PrefixItem: return PrefixParameter;
    case IConfigItem::EnvironmentItem: return EnvionrentmentParameter;
    case IConfigItem::PropertyItem: return Property;
    default: return NormalParameter;
    }
}

void UICommon::setType(int designerType)
{
    if (!m_configObj)
        return;
    switch (designerType) {
    case NormalParameter: m_configObj->setType(IConfigItem::NormalItem); break;
    case PrefixParameter: m_configObj->setType(IConfigItem::PrefixItem); break;
    case EnvionrentmentParameter: m_configObj->setType(IConfigItem::EnvironmentItem); break;
    case Property: m_configObj->setType(IConfigItem::PropertyItem); break;
    case Container: m_configObj->setType(IConfigItem::ContainerItem); break;
    default: break;
    }
}

int UICommon::save(PluginConfig* config)
{
    int result = 0;
    updateObjectName();
    if (m_configObj) {
        const std::string value = getValue();
        m_configObj->setValue(value);
        // Repeated because updateObjectName() writes nothing without a widget; this line still
        // runs then and records "FALSE", so a field whose widget is gone saves as disabled.
        m_configObj->setAttribute("ParameterEnabled", m_widget && m_widget->isEnabled() ? "TRUE" : "FALSE");

        const int type = m_configObj->getType();
        const std::string related = m_configObj->getAttribute("relatedParameter");
        // An empty name would give the node a variable (and its programs an
        // environment entry) named "".
        if ((type == IConfigItem::EnvironmentItem || type == IConfigItem::PropertyItem) && config
            && !related.empty()) {
            // Environment items go in as VAR_TYPE_ENV and property items as VAR_TYPE_USER; a
            // plugin without a variable set is skipped without an error.
            if (const XPtr<KVariable> variables = config->getPluginVar())
                variables->setValue(related, value, type == IConfigItem::EnvironmentItem ? VAR_TYPE_ENV : VAR_TYPE_USER,
                                    false, std::string());
        }
        // The empty value is already stored by now; the 1 only reports it to the caller.
        if (m_configObj->getAttribute("required") == "TRUE" && value.empty())
            result = 1;

        const std::string display = m_configObj->getAttribute("display");
        // Both texts must be non-empty, so clearing a field never erases what is remembered for
        // its display key.
        if (autoFillEnabled() && !display.empty() && !value.empty())
            UIParaAutoFiller::instance()->setValue(display, value);
    }
    if (config)
        config->setAllDefault(false);
    return result;
}

void UICommon::load(KVariableManager* variables, bool autoFill)
{
    m_varManager = variables;
    updateObjectName();
    if (!m_configObj)
        return;

    const std::string stored = m_configObj->getValue();
    // Called even for an empty value, so the widget drops whatever an earlier load showed.
    setValue(stored);
    if (!stored.empty())
        return;

    if (autoFill) {
        const std::string display = m_configObj->getAttribute("display");
        if (autoFillEnabled() && !display.empty())
            setValue(UIParaAutoFiller::instance()->getValue(display));
    }
    // A variable's value replaces a remembered one; with no variables to ask
    // the item shows what it holds.
    if (m_configObj->getType() == IConfigItem::VariableValueItem)
        setValue(variables ? variables->getResolvedVariable(m_configObj->getAttribute("relatedParameter")) : stored);
}

void UICommon::setBackroundColor()
{
    if (!m_widget)
        return;
    // getValue() is read afresh each time, so the colour follows the widget's content: with
    // "required" set to "true", an empty field turns yellow here though save() returns 0 for it.
    m_widget->setStyleSheet(QLatin1String(getValue().empty() && markedRequired() ? RequiredColour : NormalColour));
}

bool UICommon::markedRequired() const
{
    return getAttribute(QStringLiteral("required")).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

void UICommon::createSubItemUI(QWidget*, UILayout*)
{
}
