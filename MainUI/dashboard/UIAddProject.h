#pragma once

#include "TolvaneDashboardGlobal.h"

#include "DashboardProject.h"

#include "ui_UIAddProjectBase.h"

#include <QDialog>

// Sets up a new project: its build file, name, triggers and schedule switch.
// The caller reads the fields, logDir() and triggers() once it is accepted.
class TOLVANE_DASHBOARD_EXPORT UIAddProject : public QDialog, public Ui::UIAddProjectBase
{
    Q_OBJECT
public:
    explicit UIAddProject(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIAddProject() override;

    // Shows the build file and reads its project name and log folder. A file
    // that does not load leaves both empty.
    void setBuildFile(const QString& path);
    void refreshTriggerList();

    QString logDir() const { return m_logDir; }
    const TriggerList& triggers() const { return m_triggers; }

public slots:
    virtual void _fbBuildfile_clicked();
    virtual void _btnOK_clicked();
    virtual void _btnCancel_clicked();

    void onAddTrigger();
    void onDeleteTrigger();
    void onEditTrigger();

private:
    // The current row of the trigger list when it names a trigger; else -1.
    int currentTriggerRow() const;

    TriggerList m_triggers;
    QString m_logDir;
};
