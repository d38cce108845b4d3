#pragma once

#include "HollyfetGlobal.h"

#include <QDialog>
#include <QString>

#include <map>
#include <memory>

class KVariableManager;
class QLineEdit;

namespace Ui {
class UI_VariableInputDlg;
}

// Lets the user edit a list of global variables: one labelled line per name,
// filled with the variable's value. OK writes every changed value back, in
// ascending name order; Cancel changes nothing.
class HOLLYFET_EXPORT UIVarialbesInputDlg : public QDialog
{
    Q_OBJECT

public:
    // variables: the names, joined with ";"; prompt: the text above them.
    UIVarialbesInputDlg(KVariableManager* variableManager, const QString& variables, const QString& prompt,
                        QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIVarialbesInputDlg() override;

public slots:
    virtual void ok_clicked();
    virtual void cancel_clicked();

private:
    void addVariableRows(const QString& variables);

    KVariableManager* m_variableManager;
    std::unique_ptr<Ui::UI_VariableInputDlg> m_ui;
    std::map<QString, QLineEdit*> m_valueEdits;
    // What each field showed when the dialog opened.
    std::map<QString, QString> m_shownTexts;
};
