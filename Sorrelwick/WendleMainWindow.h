#pragma once

#include "SorrelwickGlobal.h"

#include "PluginConfig.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <string>

// The top widget of a plugin form and the plugin's configuration in one
// object: its properties are the plugin's identity, its children the form's
// fields, so building a form yields the configuration itself.
//
// Ownership: the widget belongs to its Qt parent. Handles taken on it (to
// clone it, say) never delete it.
//
// The property accessors hide the configuration's own ones of the same
// names (getDescription, getVersion, ...); reach those through the base.
class SORRELWICK_EXPORT WendleMainWindow : public QWidget, public PluginConfig
{
    Q_OBJECT
    Q_PROPERTY(QString nodeUUID READ getNodeUUID WRITE setNodeUUID)
    Q_PROPERTY(QString nodeName READ getNodeName WRITE setNodeName)
    Q_PROPERTY(QString nodeIconFileName READ getNodeIcon WRITE setNodeIcon)
    Q_PROPERTY(QString nodeDescription READ getDescription WRITE setDescription)
    Q_PROPERTY(uint nodeVersion READ getVersion WRITE setVersion)
    Q_PROPERTY(QString applicationName READ getAppName WRITE setAppName)
    Q_PROPERTY(ApplicationType applicationType READ getAppType WRITE setAppType)
    Q_PROPERTY(QString applicationFilename READ getExecutor WRITE setExecutor)
    Q_PROPERTY(QString fixedParameter READ getFixedPara WRITE setFixedPara)
    Q_PROPERTY(QString subCommand READ getSubcommand WRITE setSubcommand)
    Q_PROPERTY(QStringList returnValues READ getReturnValues WRITE setReturnValues)
public:
    enum ApplicationType : int { ExternalApplication = 0, ExternalPlugin = 1, BuildInFunction = 2 };
    Q_ENUM(ApplicationType)

    // The class name is not used.
    WendleMainWindow(QWidget* parent, const std::string& className);
    ~WendleMainWindow() override;

    // Made on first read when empty, and announced through setMyProperty.
    QString getNodeUUID();
    void setNodeUUID(const QString& uuid);
    QString getNodeName() const;
    void setNodeName(const QString& name);
    QString getNodeIcon() const;
    void setNodeIcon(const QString& fileName);
    QString getDescription() const;
    void setDescription(const QString& description);
    // The version text as a number; 0 when it is none.
    uint getVersion() const;
    void setVersion(uint version);
    QString getAppName() const;
    void setAppName(const QString& name);
    // A type text that names no type reads as ExternalApplication.
    ApplicationType getAppType() const;
    void setAppType(ApplicationType type);
    QString getExecutor() const;
    void setExecutor(const QString& fileName);
    QString getFixedPara() const;
    void setFixedPara(const QString& parameters);
    QString getSubcommand() const;
    void setSubcommand(const QString& subCommand);
    // One "name:condition" entry per return value; the condition is all
    // that follows the first colon.
    QStringList getReturnValues() const;
    void setReturnValues(const QStringList& entries);

signals:
    void setMyProperty(QString name, QVariant value);

protected:
    // The widget tree owns the widget: a dropped handle must not delete it.
    void Free() override;
};
