#pragma once

#include "SorrelwickGlobal.h"

#include "KVariable.h"
#include "XPtr.h"

#include <QList>
#include <QWidget>

class KVariableManager;
class QContextMenuEvent;
class QGridLayout;
class QTabWidget;
class QToolButton;
class VarListView;

// The variables of a variable manager, one tab per set, each a table the user
// edits through a dialog. Edits reach the manager at once.
class SORRELWICK_EXPORT UIValueView : public QWidget
{
    Q_OBJECT
public:
    explicit UIValueView(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIValueView() override;

    using QWidget::update;
    // Adds, refreshes and removes tabs to match the manager's sets.
    void update(KVariableManager* vm, bool editable);
    bool find(const QString& text, bool forward, bool caseSensitive, bool flag3);
    void clear();
    void setQuickUpdate(bool quickUpdate) { m_quickUpdate = quickUpdate; }

signals:
    void varModified(bool);

public slots:
    void onTabChange();
    bool onAddVar();
    bool onDeleteVar();
    bool onEditVar();
    bool onRefresh();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void addVarTab(const QString& name, const XPtr<KVariable>& set, KVariableManager* vm, bool editFlag);
    void updateVarTab(int index, const QString& name, const XPtr<KVariable>& set, KVariableManager* vm,
                      bool editFlag);
    void removeTab(int index);
    VarListView* currentView() const;

    QToolButton* m_deleteButton;
    QToolButton* m_addButton;
    QToolButton* m_refreshButton;
    QGridLayout* m_layout;
    QTabWidget* m_tabWidget;
    KVariableManager* m_varManager = nullptr;
    QList<VarListView*> m_views;
    bool m_quickUpdate = true;
    int m_findTab = 0;
};
