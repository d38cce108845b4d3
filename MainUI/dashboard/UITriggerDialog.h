#pragma once

#include "TolvaneDashboardGlobal.h"

#include "TriggerItem.h"
#include "XPtr.h"

#include "ui_UI_Trigger.h"

#include <QDialog>
#include <QPointer>

// Creates or edits one trigger. It edits a clone, so that Cancel leaves the
// caller's trigger untouched, and keeps the trigger of each kind looked at,
// so that switching the kind back and forth keeps the edits.
class TOLVANE_DASHBOARD_EXPORT UITriggerDialog : public QDialog, private Ui::UI_Trigger
{
    Q_OBJECT
public:
    // A null trigger makes a new daily time trigger.
    explicit UITriggerDialog(const XPtr<TriggerItem>& trigger, QWidget* parent = nullptr,
                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~UITriggerDialog() override;

    // The trigger of the kind now chosen, with the edits made to it.
    XPtr<TriggerItem> trigger() const;

public slots:
    void onTriggerTypeChange();

private:
    void showEditor(const XPtr<TriggerItem>& item);

    XPtr<TriggerItem> m_current;
    // Indexed by the kind's typeId, which is also its row in the kind box.
    QList<XPtr<TriggerItem>> m_perKind;
    QPointer<QWidget> m_editor;
};
