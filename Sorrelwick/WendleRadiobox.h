#pragma once

#include "UIFieldKinds.h"

#include <QRadioButton>

// A radio button parameter: its switch is passed when chosen.
// A form widget and its configuration kind in one object: every property is
// an attribute of the field's item, so building a form fills the items.
class SORRELWICK_EXPORT WendleRadiobox : public QRadioButton, public UIRadioBox
{
    Q_OBJECT
    Q_PROPERTY(QString parameterComment READ getParameterComment WRITE setParameterComment)
    Q_PROPERTY(ParameterType parameterType READ getParameterType WRITE setParameterType)
    Q_PROPERTY(QString relatedCommandSwitch READ getRelatedPara WRITE setRelatedPara)
    Q_PROPERTY(int commandParameterOrder READ getParaOrder WRITE setParaOrder)
public:
    enum ParameterType : int {
        NormalParameter = 0,
        PrefixParameter = 1,
        EnvionrentmentParameter = 2,
        Property = 3,
        Container = 4
    };
    Q_ENUM(ParameterType)

    // Without an item the field makes one of its own kind.
    WendleRadiobox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item);
    ~WendleRadiobox() override;

    QString getParameterComment() const;
    void setParameterComment(const QString& comment);
    ParameterType getParameterType() const;
    void setParameterType(ParameterType type);
    QString getRelatedPara() const;
    void setRelatedPara(const QString& commandSwitch);
    int getParaOrder() const;
    void setParaOrder(int order);
};
