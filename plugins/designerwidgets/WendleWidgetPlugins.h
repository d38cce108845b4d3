#pragma once

#include "WendleWidgetPlugin.h"

#include <QPointer>
#include <QVariant>

// The eleven form widgets of the collection, one plug-in each. The fields
// are made without an item, so each makes a fresh item of its own kind.

class WendleLineEditPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleLineEditPlugin(QObject* parent = nullptr);
    ~WendleLineEditPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

// The form's top widget. In the form designer, a node identifier the widget
// makes while the designer reads its properties goes on to the property
// editor, so that the saved form keeps it; the form builder has no form
// editor and relays nothing.
class WendleMainWindowPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleMainWindowPlugin(QObject* parent = nullptr);
    ~WendleMainWindowPlugin() override;

    void initialize(QDesignerFormEditorInterface* core) override;
    QWidget* createWidget(QWidget* parent) override;

signals:
    void propertyChanged(QString name, QVariant value);

public slots:
    void checkProperty(QString name, QVariant value);

private:
    QPointer<QDesignerFormEditorInterface> m_formEditor;
};

class WendleComboboxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleComboboxPlugin(QObject* parent = nullptr);
    ~WendleComboboxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleListboxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleListboxPlugin(QObject* parent = nullptr);
    ~WendleListboxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleInputboxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleInputboxPlugin(QObject* parent = nullptr);
    ~WendleInputboxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleRadioGroupBoxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleRadioGroupBoxPlugin(QObject* parent = nullptr);
    ~WendleRadioGroupBoxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleRadioboxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleRadioboxPlugin(QObject* parent = nullptr);
    ~WendleRadioboxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleCheckboxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleCheckboxPlugin(QObject* parent = nullptr);
    ~WendleCheckboxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleFileBrowserPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleFileBrowserPlugin(QObject* parent = nullptr);
    ~WendleFileBrowserPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleVarViewBoxPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleVarViewBoxPlugin(QObject* parent = nullptr);
    ~WendleVarViewBoxPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};

class WendleVarListViewPlugin : public WendleWidgetPlugin
{
    Q_OBJECT
public:
    explicit WendleVarListViewPlugin(QObject* parent = nullptr);
    ~WendleVarListViewPlugin() override;

    QWidget* createWidget(QWidget* parent) override;
};
