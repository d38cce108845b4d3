#pragma once

#include "TolvaneEditorGlobal.h"

#include <QDialog>

class KVariableManager;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class UIValueView;

// The global variables of a build file, edited in place: the variable view
// writes every change into the document's manager as it is made, so the
// buttons only close the dialog and Cancel undoes nothing.
class TOLVANE_EDITOR_EXPORT UIVarEditDlg : public QDialog
{
    Q_OBJECT
public:
    explicit UIVarEditDlg(KVariableManager* vars, QWidget* parent = nullptr,
                          Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIVarEditDlg() override;

    UIValueView* valueView() const { return m_valueView; }

public slots:
    void onOK();
    void onCancel();

private:
    KVariableManager* m_vars;
    UIValueView* m_valueView;
    QFrame* m_line;
    QGridLayout* m_layout;
    QLabel* m_hint;
    QHBoxLayout* m_buttonBox;
    QSpacerItem* m_buttonSpacer;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
