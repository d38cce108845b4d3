#pragma once

#include "SorrelwickGlobal.h"

#include <QLabel>

class UICommon;

// A label that breaks long lines of its text at blanks, so that a long
// parameter description does not stretch a form. Bound to a field, it shows
// in dark red while the field is empty.
class SORRELWICK_EXPORT UILabel : public QLabel
{
    Q_OBJECT
public:
    // `name` is kept for the callers' sake and not used.
    UILabel(QWidget* parent, const char* name, Qt::WindowFlags f);
    ~UILabel() override;

    // Hides QLabel::setText: texts of 100 characters and more are wrapped.
    virtual void setText(const QString& text);

    // Borrowed: the field must outlive the binding (null unbinds). Colours
    // the label at once.
    void setControlObject(UICommon* control);

public slots:
    // Black while the bound field holds a value, dark red while it is empty;
    // without a field the label keeps its palette.
    void onValueChanged();

private:
    UICommon* m_control = nullptr;
};
