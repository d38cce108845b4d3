/*
 * Binds a group box of radio choices to its configuration item. Each property setter writes an
 * item attribute or the base's type, and each getter reads it back through the field-text helpers.
 */
#include "WendleRadioGroupBox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleRadioGroupBox::WendleRadioGroupBox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QGroupBox(parent)
    , UIRadioGroupBox(className, item, nullptr, nullptr)
{
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemRadioGroupBox(className)));
    setWidget(this);
}

WendleRadioGroupBox::~WendleRadioGroupBox() = default;

QString WendleRadioGroupBox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleRadioGroupBox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleRadioGroupBox::ParameterType WendleRadioGroupBox::getParameterType() const
{
    // The base holds the type as an integer, and it is cast straight to the enumeration.
    return static_cast<ParameterType>(getType());
}

void WendleRadioGroupBox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleRadioGroupBox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleRadioGroupBox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleRadioGroupBox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleRadioGroupBox::setParaOrder(int order)
{
    // Stored as decimal text, e.g. 5 as "5", which getParaOrder parses back to 5.
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}
