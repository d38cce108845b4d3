/*
 * Offers the form widget plugins as one collection. The constructor creates eleven plugin objects
 * with the collection as their parent, and customWidgets returns them in that order.
 */
#include "IBWidgets.h"

#include "WendleWidgetPlugins.h"

IBWidgets::IBWidgets(QObject* parent)
    : QObject(parent)
{
    m_widgets << new WendleLineEditPlugin(this) << new WendleMainWindowPlugin(this)
              << new WendleComboboxPlugin(this) << new WendleListboxPlugin(this)
              << new WendleInputboxPlugin(this) << new WendleRadioGroupBoxPlugin(this)
              << new WendleRadioboxPlugin(this) << new WendleCheckboxPlugin(this)
              << new WendleFileBrowserPlugin(this) << new WendleVarViewBoxPlugin(this)
              << new WendleVarListViewPlugin(this);
}

// The defaulted destructor deletes no plugin itself.
IBWidgets::~IBWidgets() = default;

QList<QDesignerCustomWidgetInterface*> IBWidgets::customWidgets() const
{
    return m_widgets;
}
