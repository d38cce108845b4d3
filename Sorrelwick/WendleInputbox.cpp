/*
 * Binds a multi-line text editor to its configuration item. Property setters store item
 * attributes, and getters read and convert them back through the field-text helpers. A required
 * field is repainted whenever its text changes.
 */
#include "WendleInputbox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleInputbox::WendleInputbox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QTextEdit(parent)
    , UIInputBox(className, item, nullptr, nullptr)
{
    // The item is in place before setWidget(this) runs, whether it was passed in or made here.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemInputBox(className)));
    setWidget(this);
}

WendleInputbox::~WendleInputbox() = default;

QString WendleInputbox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleInputbox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleInputbox::ParameterType WendleInputbox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleInputbox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleInputbox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleInputbox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleInputbox::getParaOrder() const
{
    // An order stored as "12" reads 12; an empty or non-numeric text such as "x" reads 0.
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleInputbox::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleInputbox::ParameterSeperatorFlag WendleInputbox::getQuotePara() const
{
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleInputbox::setQuotePara(ParameterSeperatorFlag flag)
{
    // A flag outside 0 to 3 stores the empty text, which reads back as No_Space_No_Quotation.
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleInputbox::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleInputbox::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // QTextEdit::textChanged carries no text; UniqueConnection stops repeated calls with true
        // from stacking connections.
        connect(this, &QTextEdit::textChanged, this, &WendleInputbox::onValueChanged, Qt::UniqueConnection);
    }
    setBackroundColor();
}

void WendleInputbox::onValueChanged()
{
    // Once the field has been required, this runs on every edit, even after the field is made
    // optional again.
    setBackroundColor();
}
