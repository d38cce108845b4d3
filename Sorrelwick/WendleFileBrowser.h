#pragma once

#include "UIFieldKinds.h"

#include "UIFileBrowser.h"

// A path parameter with a button that browses for a file or a folder.
// A form widget and its configuration kind in one object: every property is
// an attribute of the field's item, so building a form fills the items.
class SORRELWICK_EXPORT WendleFileBrowser : public UIFileBrowser, public UIPluginFileBrowser
{
    Q_OBJECT
    Q_PROPERTY(QString parameterComment READ getParameterComment WRITE setParameterComment)
    Q_PROPERTY(ParameterType parameterType READ getParameterType WRITE setParameterType)
    Q_PROPERTY(QString relatedCommandSwitch READ getRelatedPara WRITE setRelatedPara)
    Q_PROPERTY(int commandParameterOrder READ getParaOrder WRITE setParaOrder)
    Q_PROPERTY(ParameterSeperatorFlag quoteThisParameter READ getQuotePara WRITE setQuotePara)
    Q_PROPERTY(bool requiredParameter READ getRequiredPara WRITE setRequiredPara)
    Q_PROPERTY(BrowserType browseDirOrFile READ getBrowserType WRITE setBrowserType)
    Q_PROPERTY(QString fileTypeFilter READ getBrowserFilter WRITE setBrowserFilter)
    Q_PROPERTY(bool supportMultipleFiles READ getSupportMultipFiles WRITE setSupportMultipFiles)
    Q_PROPERTY(QString multipleFilesSeperator READ getFilesSeperator WRITE setFilesSeperator)
public:
    enum ParameterType : int {
        NormalParameter = 0,
        PrefixParameter = 1,
        EnvionrentmentParameter = 2,
        Property = 3,
        Container = 4
    };
    Q_ENUM(ParameterType)
    enum ParameterSeperatorFlag : int {
        QuoteParameter_No_Space_Between_Switch_And_Parameter = 0,
        QuoteParameter_Add_Space_Between_Switch_And_Parameter = 1,
        Only_Space_Between_Switch_And_Parameter = 2,
        No_Space_No_Quotation = 3
    };
    Q_ENUM(ParameterSeperatorFlag)
    enum BrowserType : int { DirBrowser = 0, FileBrowser = 1 };
    Q_ENUM(BrowserType)

    // Without an item the field makes one of its own kind.
    WendleFileBrowser(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item);
    ~WendleFileBrowser() override;

    QString getParameterComment() const;
    void setParameterComment(const QString& comment);
    ParameterType getParameterType() const;
    void setParameterType(ParameterType type);
    QString getRelatedPara() const;
    void setRelatedPara(const QString& commandSwitch);
    int getParaOrder() const;
    void setParaOrder(int order);
    ParameterSeperatorFlag getQuotePara() const;
    void setQuotePara(ParameterSeperatorFlag flag);
    bool getRequiredPara() const;
    // Required: the field marks itself while empty, from now on.
    void setRequiredPara(bool required);
    // A folder browser has no filter: choosing one empties it.
    BrowserType getBrowserType() const;
    void setBrowserType(BrowserType type);
    // The dialog's name filters, separated by ";;".
    QString getBrowserFilter() const;
    void setBrowserFilter(const QString& filter);
    // Kept by the browser only, not by the item.
    bool getSupportMultipFiles() const;
    void setSupportMultipFiles(bool multiple);
    QString getFilesSeperator() const;
    void setFilesSeperator(const QString& separator);

public slots:
    // Refreshes the required-field marking.
    void onValueChanged();
};
