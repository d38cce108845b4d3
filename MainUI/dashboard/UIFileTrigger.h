#pragma once

#include "TolvaneDashboardGlobal.h"

#include "TriggerItemFile.h"
#include "XPtr.h"

#include "ui_UI_FileTrigger.h"

#include <QWidget>

class UIFileBrowser;

// Edits a file trigger in place: every change of a control is written
// straight into the trigger.
class TOLVANE_DASHBOARD_EXPORT UIFileTrigger : public QWidget, private Ui::UI_FileTrigger
{
    Q_OBJECT
public:
    UIFileTrigger(const XPtr<FileTriggerItem>& item, QWidget* parent);
    ~UIFileTrigger() override;

public slots:
    void saveSetting();

private:
    // Shows the trigger's values; false for a null trigger.
    bool load();

    XPtr<FileTriggerItem> m_item;
    UIFileBrowser* m_fileBrowser = nullptr;
};
