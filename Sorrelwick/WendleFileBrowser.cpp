/*
 * Binds a file-browsing widget to its configuration item. Each property setter writes an attribute
 * of the item, and each getter reads it back through the shared field-text helpers. The setters
 * for browse type and filter also update the widget itself. Making the field required hooks text
 * edits to a slot that repaints the required marking.
 */
#include "WendleFileBrowser.h"

#include "WendleFieldText.h"

using namespace WendleFieldText;

WendleFileBrowser::WendleFileBrowser(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item)
    : UIFileBrowser(QString(), false, parent, nullptr, Qt::WindowFlags())
    , UIPluginFileBrowser(className, item, nullptr, nullptr)
{
    // The item is in place before setWidget(this) runs, whether it was passed in or made here.
    if (!item)
        setConfigObj(XPtr<IConfigItem>(new ItemFileBrowser(className)));
    setWidget(this);
}

WendleFileBrowser::~WendleFileBrowser() = default;

QString WendleFileBrowser::getParameterComment() const
{
    return getAttribute(QStringLiteral("display"));
}

void WendleFileBrowser::setParameterComment(const QString& comment)
{
    UICommon::setAttribute(QStringLiteral("display"), comment);
}

WendleFileBrowser::ParameterType WendleFileBrowser::getParameterType() const
{
    return static_cast<ParameterType>(getType());
}

void WendleFileBrowser::setParameterType(ParameterType type)
{
    setType(type);
}

QString WendleFileBrowser::getRelatedPara() const
{
    return getAttribute(QStringLiteral("relatedParameter"));
}

void WendleFileBrowser::setRelatedPara(const QString& commandSwitch)
{
    UICommon::setAttribute(QStringLiteral("relatedParameter"), commandSwitch);
}

int WendleFileBrowser::getParaOrder() const
{
    return orderFromText(getAttribute(QStringLiteral("ParameterOrder")));
}

void WendleFileBrowser::setParaOrder(int order)
{
    UICommon::setAttribute(QStringLiteral("ParameterOrder"), QString::number(order));
}

WendleFileBrowser::ParameterSeperatorFlag WendleFileBrowser::getQuotePara() const
{
    // A missing or unknown ParaSeperator text reads as No_Space_No_Quotation (3).
    return static_cast<ParameterSeperatorFlag>(separatorFlag(getAttribute(QStringLiteral("ParaSeperator"))));
}

void WendleFileBrowser::setQuotePara(ParameterSeperatorFlag flag)
{
    UICommon::setAttribute(QStringLiteral("ParaSeperator"), separatorText(flag));
}

bool WendleFileBrowser::getRequiredPara() const
{
    return isTrue(getAttribute(QStringLiteral("required")));
}

void WendleFileBrowser::setRequiredPara(bool required)
{
    UICommon::setAttribute(QStringLiteral("required"), boolText(required));
    // Once required, edits keep the marking current; a later "not required"
    // only changes what the marking shows.
    if (required) {
        // UniqueConnection keeps repeated calls with true from connecting the slot more than once.
        connect(this, &UIFileBrowser::textChanged, this, &WendleFileBrowser::onValueChanged, Qt::UniqueConnection);
    }
    setBrowserBackroundColor(required);
}

void WendleFileBrowser::onValueChanged()
{
    // Reads the stored flag on each call, so after setRequiredPara(false) edits still arrive here
    // but pass false.
    setBrowserBackroundColor(getRequiredPara());
}

WendleFileBrowser::BrowserType WendleFileBrowser::getBrowserType() const
{
    // Only a browsedir of TRUE, in any letter case, gives DirBrowser; a missing attribute or
    // another text such as "yes" gives FileBrowser.
    return isTrue(getAttribute(QStringLiteral("browsedir"))) ? DirBrowser : FileBrowser;
}

void WendleFileBrowser::setBrowserType(BrowserType type)
{
    const bool dirBrowser = type == DirBrowser;
    UICommon::setAttribute(QStringLiteral("browsedir"), boolText(dirBrowser));
    // Going through setBrowserFilter clears both the widget's filter and the stored filter
    // attribute.
    if (dirBrowser)
        setBrowserFilter(QString());
    setDirBrowser(dirBrowser);
}

QString WendleFileBrowser::getBrowserFilter() const
{
    return getAttribute(QStringLiteral("filter"));
}

void WendleFileBrowser::setBrowserFilter(const QString& filter)
{
    // The widget and the item get the same text, so getBrowserFilter returns what the dialog uses.
    setFilter(filter);
    UICommon::setAttribute(QStringLiteral("filter"), filter);
}

bool WendleFileBrowser::getSupportMultipFiles() const
{
    return getMultipleFileSupport();
}

void WendleFileBrowser::setSupportMultipFiles(bool multiple)
{
    setMultipleFileSupport(multiple);
}

QString WendleFileBrowser::getFilesSeperator() const
{
    return getMutipleFileSeperator();
}

void WendleFileBrowser::setFilesSeperator(const QString& separator)
{
    setMultipleFileSeperator(separator);
}
