#pragma once

#include "TolvaneEditorGlobal.h"

#include "KBaseNode.h"
#include "PluginConfig.h"
#include "XPtr.h"

#include <QDialog>

class KVariableManager;
class QLabel;
class QPixmap;
class QPushButton;

// Resolves one node whose configuration no longer matches its plugin's: shows
// kernel's difference text and lets the user merge the parameters into the
// node's configuration, take the toolbox's configuration (or keep the merge)
// and close, or cancel. The dialog works on a copy of the toolbox's
// configuration, never on the plugin's own.
class TOLVANE_EDITOR_EXPORT UIPluginConfigDiff : public QDialog
{
    Q_OBJECT
public:
    // name and modal are not used; the caller runs the dialog with exec().
    UIPluginConfigDiff(KVariableManager* variables, const XPtr<KBaseNode>& node, const QPixmap& icon,
                       QWidget* parent = nullptr, const char* name = nullptr, bool modal = false,
                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~UIPluginConfigDiff() override;

    // False when the node's plugin or its configuration is gone: there is
    // nothing to compare with, merge or take over.
    bool hasToolboxConfig() const { return bool(m_toolboxConfig); }
    QString message() const;
    static QString missingPluginText();

signals:
    // The node's configuration changed (a merge, or an accepted save): the
    // flow holding it is modified.
    void nodeModified();

public slots:
    void onApplyToolBoxSetting();
    void onSave();
    void onCancel();

private:
    void setupUi(const QPixmap& icon, const QString& message);

    XPtr<PluginConfig> m_nodeConfig;
    XPtr<PluginConfig> m_toolboxConfig;
    XPtr<KBaseNode> m_node;
    KVariableManager* m_variables;
    bool m_merged = false;
    QLabel* m_message = nullptr;
    QPushButton* m_mergeButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};
