/*
 * Binds a radio button to its configuration item: the widget keeps no parameter state of its own,
 * and each property getter and setter reads or writes one text attribute of that item.
 */
#include "WendleRadiobox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleRadiobox::WendleRadiobox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QRadioButton(parent)
    , UIRadioBox(className, item, nullptr, nullptr)
{
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemRadioBox(className)));
    setWidget(this);
}

WendleRadiobox::~WendleRadiobox() = default;

QString WendleRadiobox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleRadiobox::setParameterComment(const QString& comment)
{
    // Qualified because QWidget has a setAttribute of its own, which an unqualified call would
    // also find.
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleRadiobox::ParameterType WendleRadiobox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleRadiobox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleRadiobox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleRadiobox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleRadiobox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleRadiobox::setParaOrder(int order)
{
    // Stored as decimal text, so 3 becomes "3" for getParaOrder to parse back through
    // orderFromText.
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}
