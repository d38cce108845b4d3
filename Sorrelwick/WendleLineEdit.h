#pragma once

#include "UIFieldKinds.h"

#include "UIAutoCompleteLineEdit.h"

// A one-line text parameter that completes variable references.
// A form widget and its configuration kind in one object: every property is
// an attribute of the field's item, so building a form fills the items.
class SORRELWICK_EXPORT WendleLineEdit : public UIAutoCompleteLineEdit, public UILineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString parameterComment READ getParameterComment WRITE setParameterComment)
    Q_PROPERTY(ParameterType parameterType READ getParameterType WRITE setParameterType)
    Q_PROPERTY(QString relatedCommandSwitch READ getRelatedPara WRITE setRelatedPara)
    Q_PROPERTY(int commandParameterOrder READ getParaOrder WRITE setParaOrder)
    Q_PROPERTY(ParameterSeperatorFlag quoteThisParameter READ getQuotePara WRITE setQuotePara)
    Q_PROPERTY(bool requiredParameter READ getRequiredPara WRITE setRequiredPara)
    Q_PROPERTY(bool isPasswordBox READ getPasswordBox WRITE setPasswordBox)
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

    // Without an item the field makes one of its own kind.
    WendleLineEdit(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item);
    ~WendleLineEdit() override;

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
    // A password box hides what is typed.
    bool getPasswordBox() const;
    void setPasswordBox(bool password);

public slots:
    // Refreshes the required-field marking.
    void onValueChanged();
};
