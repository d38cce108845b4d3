#pragma once

#include "SorrelwickGlobal.h"
#include "ui_UIPluginConfigBase.h"

#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "PluginConfig.h"
#include "XPtr.h"

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class Bramble;
class KVariableManager;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

// Edits one node of a flow: its general settings, the values of its plugin's
// parameter form and a help page; and runs the node alone through a runner.
// Everything is written into the node's configuration, of which the dialog
// keeps no copy; showing the dialog leaves the configuration as it is, only
// a save writes. Modal, it has OK and Cancel; non-modal (a side pane), it has
// a Save button only and never closes itself.
class SORRELWICK_EXPORT UIPluginConfig : public QDialog
{
    Q_OBJECT

public:
    // config must not be null; variables may be null only without a runner.
    // The runner and the variable manager are borrowed.
    UIPluginConfig(const XPtr<KMultiFlowDoc>& doc, Bramble* runner, KVariableManager* variables,
                   XPtr<KPlugin> plugin, XPtr<PluginConfig> config, const QPixmap& icon, const QString& helpFile,
                   bool modal, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIPluginConfig() override;

    // Whether a value shown differs from what the dialog showed after it
    // was loaded or last saved: a save would write the user's changes.
    bool isEdited() const;

signals:
    // After every save, whatever its result.
    void saved();
    // After the runner took the node and started.
    void running();

public slots:
    void onRun();
    void onOK();
    void onCancel();
    void onSetFailCondition();

private:
    bool createConfigUI();
    void createMainUI(const QPixmap& icon, const QString& caption);
    void loadUI();
    void saveUI();
    // Writes the dialog into the configuration; false when required fields
    // are empty and the user did not choose to ignore them.
    bool save();
    bool askToIgnoreRequiredParameters();
    void loadFailCondition();
    void loadLogVariables();
    void loadHelp(const QString& helpFile);
    void bindFormToConfig();
    QStringList shownValues() const;

    QWidget* m_mainWidget = nullptr;
    QWidget* m_paraForm = nullptr;
    QList<QObject*> m_paraWidgets;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_runButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QGridLayout* m_mainLayout = nullptr;
    QHBoxLayout* m_buttonLayout = nullptr;
    QSpacerItem* m_buttonSpacer = nullptr;
    XPtr<KMultiFlowDoc> m_doc;
    Bramble* m_runner = nullptr;
    XPtr<PluginConfig> m_config;
    // The copy of the configuration the form was built on, until the first
    // save binds the form's fields to the configuration itself.
    XPtr<PluginConfig> m_formConfig;
    bool m_formBound = false;
    QStringList m_savedValues;
    KVariableManager* m_variables = nullptr;
    XPtr<KPlugin> m_plugin;
    Ui::UIPluginConfigBase m_form;
    QVBoxLayout* m_paraTabLayout = nullptr;
    bool m_modal = false;
};
