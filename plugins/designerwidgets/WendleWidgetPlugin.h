#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <QObject>

// What the widget box shows of one form widget.
struct WendleWidgetDescription
{
    const char* className;
    const char* toolTip;
    // Base name of the header the designer names for the class.
    const char* headerBaseName;
    // A file of the hosting program's widget images.
    const char* iconFile;
    bool container;
};

// One form widget offered to the form builder and the form designer; each
// widget class has its own subclass that makes it.
class WendleWidgetPlugin : public QObject, public QDesignerCustomWidgetInterface
{
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)
public:
    ~WendleWidgetPlugin() override;

    QString name() const override;
    QString group() const override;
    QString toolTip() const override;
    QString whatsThis() const override;
    QString includeFile() const override;
    QIcon icon() const override;
    bool isContainer() const override;
    bool isInitialized() const override;
    void initialize(QDesignerFormEditorInterface* core) override;
    QString domXml() const override;
    QString codeTemplate() const override;

protected:
    WendleWidgetPlugin(const WendleWidgetDescription& description, QObject* parent);

private:
    WendleWidgetDescription m_description;
    bool m_initialized = false;
};
