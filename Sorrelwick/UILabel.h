#pragma once

#include "SorrelwickGlobal.h"

#include <QLabel>

// A label that breaks long lines of its text at blanks, so that a long
// parameter description does not stretch a form.
class SORRELWICK_EXPORT UILabel : public QLabel
{
    Q_OBJECT
public:
    // `name` is kept for the callers' sake and not used.
    UILabel(QWidget* parent, const char* name, Qt::WindowFlags f);
    ~UILabel() override;

    // Hides QLabel::setText: texts of 100 characters and more are wrapped.
    virtual void setText(const QString& text);
};
