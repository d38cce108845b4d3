#pragma once

#include "TolvaneDashboardGlobal.h"

#include "TriggerItemTime.h"
#include "XPtr.h"

#include "ui_UI_TimeTrigger.h"

#include <QWidget>

// Edits a time trigger in place: every change of a control is written
// straight into the trigger.
class TOLVANE_DASHBOARD_EXPORT UITimeTrigger : public QWidget, private Ui::UI_TimeTrigger
{
    Q_OBJECT
public:
    UITimeTrigger(const XPtr<TimeTriggerItem>& item, QWidget* parent);
    ~UITimeTrigger() override;

public slots:
    void saveSetting();

private:
    // Shows the trigger's values; false for a null trigger.
    bool load();
    QList<QCheckBox*> dayBoxes() const;

    XPtr<TimeTriggerItem> m_item;
};
