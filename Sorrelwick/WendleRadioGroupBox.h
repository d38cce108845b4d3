#pragma once

#include "UIFieldKinds.h"

#include <QGroupBox>

// The box that holds a set of radio button parameters.
// A form widget and its configuration kind in one object: every property is
// an attribute of the field's item, so building a form fills the items.
class SORRELWICK_EXPORT WendleRadioGroupBox : public QGroupBox, public UIRadioGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QString parameterComment READ getParameterComment WRITE setParameterComment)
    Q_PROPERTY(ParameterType parameterType READ getParameterType WRITE setParameterType)
    Q_PROPERTY(QString relatedCommandSwitch READ getRelatedPara WRITE setRelatedPara)
    Q_PROPERTY(int commandParameterOrder READ getParaOrder WRITE setParaOrder)
public:
    // A group box only ever holds other fields.
    enum ParameterType : int { Container = 4 };
    Q_ENUM(ParameterType)

    // Without an item the field makes one of its own kind.
    WendleRadioGroupBox(QWidget* parent, const std::string& className, const XPtr<IConfigItem>& item);
    ~WendleRadioGroupBox() override;

    QString getParameterComment() const;
    void setParameterComment(const QString& comment);
    ParameterType getParameterType() const;
    void setParameterType(ParameterType type);
    QString getRelatedPara() const;
    void setRelatedPara(const QString& commandSwitch);
    int getParaOrder() const;
    void setParaOrder(int order);
};
