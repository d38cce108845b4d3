#pragma once

#include "SorrelwickGlobal.h"
#include "ui_UI_CondtionEditDlg.h"

#include "ReturnValue.h"
#include "XPtr.h"

#include <QDialog>
#include <QString>

// Chooses the condition of a link or a node's fail condition: one of the
// named return values of the node's plugin, a condition of the user's own, or
// none (entry 0). The dialog only reads the return values; the caller reads
// the answer and stores it. Embedded in a property pane, it hides its buttons
// and is read at any time.
class SORRELWICK_EXPORT UIConditionEditDlg : public QDialog, private Ui::UI_CondtionEditDlg
{
    Q_OBJECT

public:
    // condition: the current one ("" for none); noConditionText: entry 0's text
    // ("" for the default). caption, parent, name, modal and flags are taken
    // for the callers' sake and not used: the title stays "Edit Condition" and
    // the dialog is made parentless and non-modal (callers run exec()).
    UIConditionEditDlg(const XPtr<ReturnValue>& returnValues, const QString& condition,
                       const QString& noConditionText = QString(), const QString& caption = QString(),
                       bool embedded = false, QWidget* parent = nullptr, const char* name = nullptr,
                       bool modal = false, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIConditionEditDlg() override;

    // The chosen condition expression: the own text when the own-condition box
    // is checked, "" for entry 0 or no entry, else the return value's condition.
    QString getCondition() const;
    // As getCondition(), with the return value's name in place of its condition.
    QString getConditionName() const;
    // As getCondition(), with entry 0's text for none and the entry's text
    // ("name : condition") for a return value.
    QString getConditionDisplayName() const;

protected slots:
    void onOK();
    void onCancel();

private:
    void fillReturnValueList(const QString& noConditionText);
    void preselect(const QString& condition);
    // The index into the return values of the current entry; -1 for entry 0
    // or none.
    int chosenReturnValue() const;

    XPtr<ReturnValue> m_returnValues;
};
