/*
 * Binds a completing one-line editor to its configuration item. Each property is kept as an item
 * attribute, written by the setter and read and converted back by the getter. The password setting
 * also switches the editor's echo mode. Requiring the field connects text edits to a repaint of
 * the required marking.
 */
#include "WendleLineEdit.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleLineEdit::WendleLineEdit(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : UIAutoCompleteLineEdit(parent)
    , UILineEdit(className, item, nullptr, nullptr)
{
    // A null item gets a fresh ItemLineEdit here, before setWidget(this) binds the editor.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemLineEdit(className)));
    setWidget(this);
}

WendleLineEdit::~WendleLineEdit() = default;

QString WendleLineEdit::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleLineEdit::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleLineEdit::ParameterType WendleLineEdit::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleLineEdit::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleLineEdit::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleLineEdit::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleLineEdit::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleLineEdit::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleLineEdit::ParameterSeperatorFlag WendleLineEdit::getQuotePara() const
{
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleLineEdit::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleLineEdit::getRequiredPara() const
{
    // Only "TRUE" counts, in any letter case; "1", "yes" or a missing attribute read as false.
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleLineEdit::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // The slot takes no arguments, so Qt drops the new text; UniqueConnection keeps one
        // connection across repeated calls.
        connect(this, &QLineEdit::textChanged, this, &WendleLineEdit::onValueChanged, Qt::UniqueConnection);
    }
    setBackroundColor();
}

void WendleLineEdit::onValueChanged()
{
    setBackroundColor();
}

bool WendleLineEdit::getPasswordBox() const
{
    return isTrue(getAttribute(QStringLiteral("isPasswordBox")));
}

void WendleLineEdit::setPasswordBox(bool password)
{
    UICommon::setAttribute(QStringLiteral("isPasswordBox"), boolText(password));
    // The attribute is written first and the echo mode follows it, so the stored flag and the
    // shown masking agree after each call.
    setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}
