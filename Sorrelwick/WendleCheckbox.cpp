/*
 * A checkbox widget that is also a UICheckBox config item, keeping its parameter settings as named
 * attributes of that item. With no item given, the constructor creates an ItemCheckBox for the
 * class name and binds the widget to itself. Each getter reads its attribute back, the order
 * through orderFromText. The type goes through the item's own getType and setType, cast to
 * ParameterType.
 */
#include "WendleCheckbox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleCheckbox::WendleCheckbox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QCheckBox(parent)
    , UICheckBox(className, item, nullptr, nullptr)
{
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemCheckBox(className)));
    setWidget(this);
}

WendleCheckbox::~WendleCheckbox() = default;

QString WendleCheckbox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleCheckbox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleCheckbox::ParameterType WendleCheckbox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleCheckbox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleCheckbox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleCheckbox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleCheckbox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleCheckbox::setParaOrder(int order)
{
    // The order is stored as decimal text, which getParaOrder parses back with orderFromText.
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}
