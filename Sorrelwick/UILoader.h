#pragma once

#include "SorrelwickGlobal.h"

#include "PluginConfig.h"
#include "XPtr.h"

#include <QList>
#include <QObject>
#include <QString>

class KVariableManager;
class QWidget;

// Turns a plugin's form file into live form widgets, built by Qt's form
// builder with the Wendle widget collection of the application directory's
// "WendlePlugins" folder.
//
// Two callers: registering a plugin (the configuration a form defines, never
// a widget, never a question to the user) and editing a node (its form shown
// and bound to the node's configuration; a node whose plugin has no form gets
// one written into the folder of automatically created forms).
class SORRELWICK_EXPORT UILoader : public QObject
{
    Q_OBJECT

public:
    static UILoader* getInstance();
    ~UILoader() override;

    // The configuration the form file defines, as a copy that outlives the
    // form, never saved by a user (getAllDefault() true); null when the file
    // cannot be read or is no plugin form.
    XPtr<PluginConfig> loadUI(const QString& file);

    // The node's form, shown under parent, its fields holding the node's
    // items and values (a save lands in config); widgets receives the fields
    // in document order, a container before the fields inside it. Null
    // without a configuration, or when no form could be written or built;
    // a document that is no plugin form is returned as built, unbound.
    QWidget* loadUI(QWidget* parent, XPtr<PluginConfig>& config, KVariableManager* variables,
                    QList<QObject*>& widgets);

signals:
    // A form was written for a node whose plugin had none.
    void pluginXMLAutocreated();

private:
    explicit UILoader(QObject* parent = nullptr);

    // The fields under root, depth first, each before the fields inside it.
    void getAllChildren(QObject* root);
    // Adds the items of the collected fields to the form's configuration,
    // each inside the item of the field that holds it.
    void addFieldItems(QObject* top, PluginConfig* form) const;

    // The form file of a node whose plugin has none, written unless one is
    // there already; empty (after telling the user) when it cannot be.
    QString createMissingForm(PluginConfig& config, bool& created) const;

    QList<QObject*> m_fields;
};
