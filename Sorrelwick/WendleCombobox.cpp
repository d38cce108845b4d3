/*
 * A combo box widget that is also a UIComboBox config item, storing its parameter settings as
 * named attributes of that item, as WendleCheckbox does. On top of those it keeps a separator
 * flag, a required flag, the list of shown entries and a list of internal values. Each list is
 * stored in one attribute: joinList writes it and splitList reads it back. setItemList also
 * refills the widget's entries, while setParaList only stores its attribute. When required is set,
 * value changes repaint the background through onValueChanged.
 */
#include "WendleCombobox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleCombobox::WendleCombobox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QComboBox(parent)
    , UIComboBox(className, item, nullptr, nullptr)
{
    // With no item given, an ItemComboBox is created for the class name, so the attribute calls
    // always have an item to work on.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemComboBox(className)));
    setWidget(this);
}

WendleCombobox::~WendleCombobox() = default;

QString WendleCombobox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleCombobox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleCombobox::ParameterType WendleCombobox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleCombobox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleCombobox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleCombobox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleCombobox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleCombobox::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleCombobox::ParameterSeperatorFlag WendleCombobox::getQuotePara() const
{
    // The "ParaSeperator" attribute text is turned back into the flag through separatorFlag, the
    // reverse of separatorText in setQuotePara.
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleCombobox::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleCombobox::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleCombobox::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // Qt::UniqueConnection keeps repeated calls from connecting the slot twice. The background
        // is repainted on every call, whether required is true or false.
        connect(this, &QComboBox::editTextChanged, this, &WendleCombobox::onValueChanged, Qt::UniqueConnection);
        connect(this, &QComboBox::currentIndexChanged, this, &WendleCombobox::onValueChanged, Qt::UniqueConnection);
    }
    setBackroundColor();
}

void WendleCombobox::onValueChanged()
{
    setBackroundColor();
}

QStringList WendleCombobox::getItemList() const
{
    return splitList(getAttribute(QStringLiteral("availableValue")));
}

void WendleCombobox::setItemList(const QStringList& entries)
{
    UICommon::setAttribute(QStringLiteral("availableValue"), joinList(entries));
    // The old entries are cleared before the new ones are inserted at index 0, so the widget shows
    // exactly `entries`.
    clear();
    insertItems(0, entries);
}

QStringList WendleCombobox::getParaList() const
{
    return splitList(getAttribute(QStringLiteral("InternalValue")));
}

void WendleCombobox::setParaList(const QStringList& values)
{
    UICommon::setAttribute(QStringLiteral("InternalValue"), joinList(values));
}
