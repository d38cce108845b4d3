/*
 * Gives each form widget of the collection a plug-in that describes it and builds it. Every
 * constructor hands the base class a description literal with the fields in this order: class
 * name, tool tip, header base name, icon file, container flag. Ten of the plug-ins build their
 * field through makeField. The main window plug-in also keeps the form editor it was initialized
 * with. Each window it builds reports a "nodeUUID" property through that plug-in to the designer's
 * property editor.
 */
#include "WendleWidgetPlugins.h"

#include "WendleCheckbox.h"
#include "WendleCombobox.h"
#include "WendleFileBrowser.h"
#include "WendleInputbox.h"
#include "WendleLineEdit.h"
#include "WendleListbox.h"
#include "WendleMainWindow.h"
#include "WendleRadioGroupBox.h"
#include "WendleRadiobox.h"
#include "WendleVarListView.h"
#include "WendleVarViewBox.h"

#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPropertyEditorInterface>

namespace {

// Each field class must take a parent, a name and an item in this order; here the name is an empty
// string and the item an empty pointer.
template <class Field>
QWidget* makeField(QWidget* parent)
{
    return new Field(parent, std::string(), XPtr<IConfigItem>());
}

} // namespace

// Example: the widget box lists "WendleLineEdit" with an empty tool tip, the include file is
// "UILineEdit.h", the icon is lineedit.png, and the widget is not a container.
WendleLineEditPlugin::WendleLineEditPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleLineEdit", "", "UILineEdit", "lineedit.png", false}, parent)
{
}

WendleLineEditPlugin::~WendleLineEditPlugin() = default;

QWidget* WendleLineEditPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleLineEdit>(parent);
}

// The container flag is true, so the designer lets widgets be dropped into the window.
WendleMainWindowPlugin::WendleMainWindowPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleMainWindow", "", "WendleMainWindow", "widget.png", true}, parent)
{
}

WendleMainWindowPlugin::~WendleMainWindowPlugin() = default;

// The base call comes first, so isInitialized reports true.
void WendleMainWindowPlugin::initialize(QDesignerFormEditorInterface* core)
{
    WendleWidgetPlugin::initialize(core);
    // m_formEditor is a QPointer, so it becomes null if the editor object is destroyed; before
    // initialize it is null as well.
    m_formEditor = core;
}

QWidget* WendleMainWindowPlugin::createWidget(QWidget* parent)
{
    auto* widget = new WendleMainWindow(parent, std::string());
    // Made for every window built, so all of them report to this one plug-in.
    connect(widget, &WendleMainWindow::setMyProperty, this, &WendleMainWindowPlugin::checkProperty);
    return widget;
}

// Only "nodeUUID" is passed on, and only once there is a form editor with a property editor; any
// other name is dropped.
void WendleMainWindowPlugin::checkProperty(QString name, QVariant value)
{
    if (!m_formEditor || name != QLatin1String("nodeUUID"))
        return;
    QDesignerPropertyEditorInterface* propertyEditor = m_formEditor->propertyEditor();
    if (!propertyEditor)
        return;
    // This slot runs once per report. Without UniqueConnection, each report would add another
    // connection, and the property editor would receive the change once for each earlier report.
    connect(this, &WendleMainWindowPlugin::propertyChanged, propertyEditor,
            &QDesignerPropertyEditorInterface::propertyChanged, Qt::UniqueConnection);
    // The emit comes after the connect, so even the first report reaches the property editor.
    emit propertyChanged(name, value);
}

// includeFile gives "UILineEdit.h" for this class too, the same as for the line edit and the
// variable view box.
WendleComboboxPlugin::WendleComboboxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleCombobox", "Combo Box Widget for Action Designer", "UILineEdit", "combobox.png", false}, parent)
{
}

WendleComboboxPlugin::~WendleComboboxPlugin() = default;

QWidget* WendleComboboxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleCombobox>(parent);
}

WendleListboxPlugin::WendleListboxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleListbox", "List Box Widget for Action Designer", "UIListbox", "listbox.png", false}, parent)
{
}

WendleListboxPlugin::~WendleListboxPlugin() = default;

QWidget* WendleListboxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleListbox>(parent);
}

WendleInputboxPlugin::WendleInputboxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleInputbox", "Multiline Inupt Box Widget for Action Designer", "UIInputBox", "textedit.png", false}, parent)
{
}

WendleInputboxPlugin::~WendleInputboxPlugin() = default;

QWidget* WendleInputboxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleInputbox>(parent);
}

// The container flag is true, so radio boxes can be placed inside the group in the designer.
WendleRadioGroupBoxPlugin::WendleRadioGroupBoxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleRadioGroupBox", "RadioGroup Box Widget for Action Designer", "UIRadioGroupBox", "groupbox.png", true}, parent)
{
}

WendleRadioGroupBoxPlugin::~WendleRadioGroupBoxPlugin() = default;

QWidget* WendleRadioGroupBoxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleRadioGroupBox>(parent);
}

WendleRadioboxPlugin::WendleRadioboxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleRadiobox", "Radio Box Widget for Action Designer", "UIRadiobox", "radiobutton.png", false}, parent)
{
}

WendleRadioboxPlugin::~WendleRadioboxPlugin() = default;

QWidget* WendleRadioboxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleRadiobox>(parent);
}

WendleCheckboxPlugin::WendleCheckboxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleCheckbox", "Check Box Widget for Action Designer", "UICheckbox", "checkbox.png", false}, parent)
{
}

WendleCheckboxPlugin::~WendleCheckboxPlugin() = default;

QWidget* WendleCheckboxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleCheckbox>(parent);
}

WendleFileBrowserPlugin::WendleFileBrowserPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleFileBrowser", "File or dir browser widget", "UIFileBrowser", "listview.png", false}, parent)
{
}

WendleFileBrowserPlugin::~WendleFileBrowserPlugin() = default;

QWidget* WendleFileBrowserPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleFileBrowser>(parent);
}

// This shares the combo box's icon file and the line edit's header base name.
WendleVarViewBoxPlugin::WendleVarViewBoxPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleVarViewBox", "Variable Combo Box Widget for Action Designer", "UILineEdit", "combobox.png", false}, parent)
{
}

WendleVarViewBoxPlugin::~WendleVarViewBoxPlugin() = default;

QWidget* WendleVarViewBoxPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleVarViewBox>(parent);
}

WendleVarListViewPlugin::WendleVarListViewPlugin(QObject* parent)
    : WendleWidgetPlugin({"WendleVarListView", "Variable List Box Widget for Action Designer", "UIVarListView", "listbox.png", false}, parent)
{
}

WendleVarListViewPlugin::~WendleVarListViewPlugin() = default;

QWidget* WendleVarListViewPlugin::createWidget(QWidget* parent)
{
    return makeField<WendleVarListView>(parent);
}
