#pragma once

#include "SorrelwickGlobal.h"

#include "KVariable.h"
#include "XPtr.h"

#include <QPointer>
#include <QTreeWidget>

class KVariableManager;

// One row of a variable table: name, escaped value, type, "Required" or
// "Optional", description. The row keeps the whole value; its column shows
// it bounded (see KValueText).
class SORRELWICK_EXPORT VarListViewItem : public QTreeWidgetItem
{
public:
    explicit VarListViewItem(QTreeWidget* tree);
    VarListViewItem(const VarListViewItem& other);
    VarListViewItem& operator=(const VarListViewItem& other);
    ~VarListViewItem() override;

    // `value` is the variable's own text (UTF-8); the table shows it escaped.
    void set(const QString& name, const std::string& value, int type, bool required, const QString& description);

    VariableType type() const { return m_type; }
    // The variable's own text, whole.
    QString value() const;
    const std::string& utf8Value() const { return m_value; }
    bool required() const { return m_required; }
    QString description() const;

    // A value shown on one line and back: backslash, carriage return and line
    // feed become "\\", "\r" and "\n"; any other backslash stands for itself.
    static QString escape(const QString& value);
    static QString unescape(const QString& text);

private:
    QTreeWidget* m_tree;
    std::string m_value;
    VariableType m_type = VAR_TYPE_USER;
    bool m_required = false;
};

// One table of variables bound to one variable set. Changes reach the set at
// once when quickUpdate is on, else only through save().
class SORRELWICK_EXPORT VarListView : public QTreeWidget
{
    Q_OBJECT
public:
    explicit VarListView(QWidget* parent = nullptr);
    ~VarListView() override;

    // Refills the table from a copy of the set; does nothing while a box of
    // this view is open.
    void setVar(const XPtr<KVariable>& var, KVariableManager* vm);
    XPtr<KVariable> getVar() const { return m_var; }
    bool save();

    bool find(const QString& text, bool forward, bool caseSensitive, bool flag3, bool moved);
    void resetFind() { m_lastFound = nullptr; }

    void setEditable(bool editable) { m_editable = editable; }
    bool getEditable() const { return m_editable; }
    void setBlockUpdate(bool block) { m_blockUpdate = block; }
    bool getBlockUpdate() const { return m_blockUpdate; }
    void setQuickUpdate(bool quickUpdate) { m_quickUpdate = quickUpdate; }
    bool getQuickUpdate() const { return m_quickUpdate; }

    // Deletes `page` (which holds this view) once this view's open box has
    // closed: the code after the box must not run on a deleted view.
    void deleteAfterBox(QWidget* page);

    bool onAddVar();
    bool onDeleteVar();

signals:
    void varModified(bool);

public slots:
    bool onEditVar(QTreeWidgetItem* pItem, int column);

private:
    int runBox(QDialog& box);
    VarListViewItem* rowNamed(const QString& name, const QTreeWidgetItem* except = nullptr) const;
    void deleteRow(QTreeWidgetItem* row);

    bool m_quickUpdate = false;
    bool m_blockUpdate = false;
    XPtr<KVariable> m_var;
    KVariableManager* m_varManager = nullptr;
    bool m_editable = false;
    QTreeWidgetItem* m_lastFound = nullptr;
    QPointer<QWidget> m_pageToDelete;
    // The set given while a box was open, taken over once it closes.
    bool m_setDeferred = false;
    XPtr<KVariable> m_deferredVar;
    KVariableManager* m_deferredManager = nullptr;
};
