#pragma once

#include "UIFieldKinds.h"

#include <QComboBox>

// A parameter chosen from a list: shows "availableValue", passes the matching "InternalValue".
// A form widget and its configuration kind in one object: every property is
// an attribute of the field's item, so building a form fills the items.
class SORRELWICK_EXPORT WendleCombobox : public QComboBox, public UIComboBox
{
    Q_OBJECT
    Q_PROPERTY(QString parameterComment READ getParameterComment WRITE setParameterComment)
    Q_PROPERTY(ParameterType parameterType READ getParameterType WRITE setParameterType)
    Q_PROPERTY(QString relatedCommandSwitch READ getRelatedPara WRITE setRelatedPara)
    Q_PROPERTY(int commandParameterOrder READ getParaOrder WRITE setParaOrder)
    Q_PROPERTY(ParameterSeperatorFlag quoteThisParameter READ getQuotePara WRITE setQuotePara)
    Q_PROPERTY(bool requiredParameter READ getRequiredPara WRITE setRequiredPara)
    Q_PROPERTY(QStringList comboBoxitemList READ getItemList WRITE setItemList)
    Q_PROPERTY(QStringList parameterList READ getParaList WRITE setParaList)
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
    WendleCombobox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item);
    ~WendleCombobox() override;

    // count() answers the number of entries, not the reference count.
    using QComboBox::count;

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
    // The entries shown, in order (replacing the box's entries).
    QStringList getItemList() const;
    void setItemList(const QStringList& entries);
    // The values passed for the shown entries, position by position.
    QStringList getParaList() const;
    void setParaList(const QStringList& values);

public slots:
    // Refreshes the required-field marking.
    void onValueChanged();
};
