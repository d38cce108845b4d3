#include "WendleWidgetPlugin.h"

#include "WendleDomXml.h"

#include <QIcon>

namespace {

// The images live in the resources of the form designer that hosts the
// collection; the form builder has none and shows no icons.
const char* const IconFolder = ":/Tolvane/formeditor/images/widgets/";

} // namespace

WendleWidgetPlugin::WendleWidgetPlugin(const WendleWidgetDescription& description, QObject* parent)
    : QObject(parent)
    , m_description(description)
{
}

WendleWidgetPlugin::~WendleWidgetPlugin() = default;

QString WendleWidgetPlugin::name() const
{
    return QLatin1String(m_description.className);
}

QString WendleWidgetPlugin::group() const
{
    // Each widget's own class is the context its translation is found in.
    return metaObject()->tr(QT_TR_NOOP("Action Designer Widgets"), nullptr);
}

QString WendleWidgetPlugin::toolTip() const
{
    return QLatin1String(m_description.toolTip);
}

QString WendleWidgetPlugin::whatsThis() const
{
    return QString();
}

QString WendleWidgetPlugin::includeFile() const
{
    return QLatin1String(m_description.headerBaseName) + QLatin1String(".h");
}

QIcon WendleWidgetPlugin::icon() const
{
    return QIcon(QLatin1String(IconFolder) + QLatin1String(m_description.iconFile));
}

bool WendleWidgetPlugin::isContainer() const
{
    return m_description.container;
}

bool WendleWidgetPlugin::isInitialized() const
{
    return m_initialized;
}

void WendleWidgetPlugin::initialize(QDesignerFormEditorInterface*)
{
    m_initialized = true;
}

QString WendleWidgetPlugin::domXml() const
{
    return WendleDomXml::defaultWidget(name());
}

QString WendleWidgetPlugin::codeTemplate() const
{
    return QString();
}
