#pragma once

#include "SorrelwickGlobal.h"

#include "KVariable.h"

#include <QDialog>

class KVariableManager;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class UIAutoCompleteLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

// The modal "Change Value" dialog of the variable views: name, value,
// description, type and required flag of one variable. It shows and returns
// the texts as given; the views escape and unescape the value.
class SORRELWICK_EXPORT UIValueEditDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UIValueEditDlg(QWidget* parent = nullptr, KVariableManager* vm = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIValueEditDlg() override;

    void setValues(const QString& name, const QString& value, int type, bool required,
                   const QString& description);
    void setReadOnly(bool readOnly);
    // The longest value text the value field holds.
    qsizetype longestValue() const;
    // For a value longer than that: the field shows `shown` (the value cut,
    // with its mark) and can not be edited, and valueKept() tells the caller
    // to keep the value it has.
    void keepLongValue(const QString& shown);
    bool valueKept() const { return m_valueKept; }

    QString name() const;
    QString value() const;
    QString description() const;
    VariableType type() const;
    bool required() const;

public slots:
    void languageChange();

private:
    bool m_readOnly = false;
    bool m_valueKept = false;
    QLabel* m_nameLabel;
    QLabel* m_valueLabel;
    QLabel* m_descriptionLabel;
    QLineEdit* m_name;
    UIAutoCompleteLineEdit* m_value;
    QTextEdit* m_description;
    QGroupBox* m_typeBox;
    QRadioButton* m_userVariable;
    QRadioButton* m_environmentVariable;
    QCheckBox* m_required;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
