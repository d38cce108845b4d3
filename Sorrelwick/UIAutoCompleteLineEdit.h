#pragma once

#include "SorrelwickGlobal.h"

#include <QLineEdit>

class KVariableManager;
class QDialog;
class QGridLayout;
class QIcon;
class QTreeWidget;
class QTreeWidgetItem;

// A line edit that offers completions in a list dropping down under it:
// the variables matching a "$NAME" or "%NAME%" reference being typed, or
// else the entries of the folder the text names. Return, Enter or a click
// puts the chosen entry into the text. Without a variable manager it is a
// plain line edit.
class SORRELWICK_EXPORT UIAutoCompleteLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit UIAutoCompleteLineEdit(QWidget* parent = nullptr);
    ~UIAutoCompleteLineEdit() override;

    // Borrowed; the owner keeps it valid while a list can show. Null turns
    // completion off.
    void setVarManager(KVariableManager* manager);

public slots:
    // Sets the text without emitting signals, so that it never opens a list.
    virtual void setText(const QString& text);
    void onTextEdit(const QString& text);
    void onListClickVar(QTreeWidgetItem* item, int column);
    void onListClickFile(QTreeWidgetItem* item, int column);
    void hideDlg();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QDialog* makePopup(Qt::WindowFlags flags, QGridLayout*& layout, QTreeWidget*& list,
                       const QStringList& headers);
    void ensureVarPopup();
    void ensureFilePopup();
    void fillVarList(const QString& prefix);
    void fillFileList(const QString& text);
    void placePopup(QDialog* popup);
    void completeVariable();
    void completeFileName();
    QTreeWidget* activeList() const;

    // The windows are children of this field and die with it.
    QDialog* varPopup = nullptr;
    QDialog* filePopup = nullptr;
    QGridLayout* varLayout = nullptr;
    QGridLayout* fileLayout = nullptr;
    QTreeWidget* varList = nullptr;
    QTreeWidget* fileList = nullptr;
    KVariableManager* varManager = nullptr;

    // Shared by every field for the life of the process.
    static QIcon* dirIcon;
};
