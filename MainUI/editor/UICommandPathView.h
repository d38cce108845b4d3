#pragma once

#include "TolvaneEditorGlobal.h"

#include <QDialog>

class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpacerItem;
class QTreeWidget;
class QTreeWidgetItem;

// Where each required external program lives: one row per entry of the
// command-path table. Edits stay in the dialog until OK writes every row
// back to the table and its file.
class TOLVANE_EDITOR_EXPORT UICommandPathView : public QDialog
{
    Q_OBJECT
public:
    // The row whose key is selectKey is selected and scrolled to. The name
    // and the modal flag are not applied: callers run the dialog with exec().
    explicit UICommandPathView(const QString& selectKey = QString(), QWidget* parent = nullptr,
                               const char* name = nullptr, bool modal = false,
                               Qt::WindowFlags flags = Qt::WindowFlags());
    ~UICommandPathView() override;

    QTreeWidget* tree() const { return m_tree; }

public slots:
    bool onEditVar(QTreeWidgetItem* pItem, int column);
    void onBtnEdit();
    void onClearPath();
    void onOK();
    void onCancel();

private:
    void fill(const QString& selectKey);
    QTreeWidgetItem* selectedRow() const;

    QGridLayout* m_layout;
    QLabel* m_hint;
    QFrame* m_line;
    QTreeWidget* m_tree;
    QGridLayout* m_pathButtons;
    QPushButton* m_setPathButton;
    QPushButton* m_clearPathButton;
    QSpacerItem* m_pathSpacer;
    QHBoxLayout* m_buttonBox;
    QSpacerItem* m_buttonSpacer;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
