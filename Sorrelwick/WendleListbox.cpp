/*
 * Binds a list widget to its configuration item. The shown entries and the values passed for them
 * are stored as semicolon-joined attributes, and the other properties are item attributes read
 * back through the field-text helpers. Setting the entry list also refills the widget, and a
 * required field repaints its marking whenever the selection changes.
 */
#include "WendleListbox.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleListbox::WendleListbox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : QListWidget(parent)
    , UIListBox(className, item, nullptr, nullptr)
{
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemListBox(className)));
    setWidget(this);
    // Starts with no entries, so the widget shows only what setItemList later puts in.
    clear();
}

WendleListbox::~WendleListbox() = default;

QString WendleListbox::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleListbox::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleListbox::ParameterType WendleListbox::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleListbox::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleListbox::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleListbox::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleListbox::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleListbox::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleListbox::ParameterSeperatorFlag WendleListbox::getQuotePara() const
{
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleListbox::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleListbox::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleListbox::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // The selection, not a text, is the value here, so the marking follows
        // itemSelectionChanged.
        connect(this, &QListWidget::itemSelectionChanged, this, &WendleListbox::onValueChanged, Qt::UniqueConnection);
    }
    setBackroundColor();
}

void WendleListbox::onValueChanged()
{
    setBackroundColor();
}

QStringList WendleListbox::getItemList() const
{
    // Read from the attribute, not from the widget: "a;b" gives two entries, and an empty
    // attribute gives one empty entry.
    return splitList(getAttribute(QStringLiteral("availableValue")));
}

void WendleListbox::setItemList(const QStringList& entries)
{
    UICommon::setAttribute(QStringLiteral("availableValue"), joinList(entries));
    // The old entries are removed first, so the widget holds exactly the new list.
    clear();
    insertItems(0, entries);
}

QStringList WendleListbox::getParaList() const
{
    return splitList(getAttribute(QStringLiteral("InternalValue")));
}

void WendleListbox::setParaList(const QStringList& values)
{
    // Only the attribute changes; the widget keeps showing the entries from setItemList.
    UICommon::setAttribute(QStringLiteral("InternalValue"), joinList(values));
}
