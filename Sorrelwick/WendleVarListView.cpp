/*
 * Binds a tree widget to its configuration item, keeping every property as a text attribute of
 * that item. It also ties the required marking to the selection: setRequiredPara stores the flag
 * and, when it is true, makes each selection change call onValueChanged, which redraws the
 * background.
 */
#include "WendleVarListView.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleVarListView::WendleVarListView(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QTreeWidget(parent)
    , UIVarListView(className, item, nullptr, nullptr)
{
    // Without an item passed in, an ItemVarListView of className becomes the configuration object
    // before setWidget links it to this widget.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemVarListView(className)));
    setWidget(this);
}

WendleVarListView::~WendleVarListView() = default;

QString WendleVarListView::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleVarListView::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleVarListView::ParameterType WendleVarListView::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleVarListView::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleVarListView::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleVarListView::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleVarListView::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleVarListView::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleVarListView::ParameterSeperatorFlag WendleVarListView::getQuotePara() const
{
    // The stored text goes through separatorFlag to a number, which is then cast to the flag type.
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleVarListView::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleVarListView::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleVarListView::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // Qt::UniqueConnection keeps repeated calls with true from adding a second connection, so
        // one selection change redraws only once.
        connect(this, &QTreeWidget::itemSelectionChanged, this, &WendleVarListView::onValueChanged, Qt::UniqueConnection);
    }
    // Runs for false too, so the colour follows the new flag at once.
    setBackroundColor();
}

void WendleVarListView::onValueChanged()
{
    setBackroundColor();
}
