/*
 * Binds a combo box to its configuration item, keeping every property as a text attribute of that
 * item. When setRequiredPara stores a true required flag, it also routes both typing in the edit
 * field and picking another entry to onValueChanged, which redraws the background marking.
 */
#include "WendleVarViewBox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleVarViewBox::WendleVarViewBox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QComboBox(parent)
    , UIVarViewBox(className, item, nullptr, nullptr)
{
    // A null item makes the box create an ItemVarViewBox of className for itself; either way,
    // setWidget then links the item to this widget.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemVarViewBox(className)));
    setWidget(this);
}

WendleVarViewBox::~WendleVarViewBox() = default;

QString WendleVarViewBox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleVarViewBox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleVarViewBox::ParameterType WendleVarViewBox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleVarViewBox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleVarViewBox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleVarViewBox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleVarViewBox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

// Kept as decimal text: 12 is stored as "12" and read back through orderFromText.
void WendleVarViewBox::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleVarViewBox::ParameterSeperatorFlag WendleVarViewBox::getQuotePara() const
{
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleVarViewBox::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleVarViewBox::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleVarViewBox::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // Both signals are needed: editTextChanged covers typed text and currentIndexChanged a
        // choice from the list. UniqueConnection stops a second call with true from doubling
        // either connection.
        connect(this, &QComboBox::editTextChanged, this, &WendleVarViewBox::onValueChanged, Qt::UniqueConnection);
        connect(this, &QComboBox::currentIndexChanged, this, &WendleVarViewBox::onValueChanged, Qt::UniqueConnection);
    }
    setBackroundColor();
}

void WendleVarViewBox::onValueChanged()
{
    setBackroundColor();
}
