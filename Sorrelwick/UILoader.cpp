#include "UILoader.h"

#include "UICommon.h"

#include "AppPaths.h"
#include "KAtomicFile.h"
#include "KPlugin.h"
#include "KRegularFile.h"
#include "PluginManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QUiLoader>
#include <QUuid>
#include <QWidget>

#include <memory>

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString applicationFolder()
{
    return fromUtf8(GetApplicationDirectory());
}

// A builder that knows the Wendle widgets and nothing else.
void prepareBuilder(QUiLoader& builder)
{
    builder.clearPluginPaths();
    builder.addPluginPath(applicationFolder() + QLatin1String("/WendlePlugins"));
}

QString automaticFolder()
{
    return applicationFolder() + QLatin1String("/plugins/Automatic Created From Job/");
}

// Characters no file name may hold on any system the forms travel to; a
// NUL would cut the path short where the system reads it.
QString stripped(const std::string& text)
{
    static const QRegularExpression forbidden(QStringLiteral("[:*?\"<>|\\x{0}]"));
    return fromUtf8(text).remove(forbidden);
}

// "." and ".." steps become "_": names from a build file never lead out of
// the folder they are put in.
QString withoutDotSteps(QString path)
{
    static const QRegularExpression dotStep(QStringLiteral("(^|[/\\\\])\\.\\.?(?=[/\\\\]|$)"));
    return path.replace(dotStep, QStringLiteral("\\1_"));
}

// The automatic form's path: the group as a folder, then
// "<application>.<name>.xml", each part only when the node has it.
QString automaticFormPath(const PluginConfig& config)
{
    QString relative;
    if (!config.getGroup().empty())
        relative += stripped(config.getGroup()) + QLatin1Char('/');
    if (!config.getAppName().empty())
        relative += stripped(config.getAppName()) + QLatin1Char('.');
    if (!config.getName().empty())
        relative += stripped(config.getName()) + QLatin1String(".xml");
    return QDir::toNativeSeparators(automaticFolder() + withoutDotSteps(relative));
}

// A form written for an earlier node of the same plugin serves this one
// too, and may have been changed since: never write over it.
bool formIsThere(const QString& path)
{
    const QFileInfo target(path);
    return target.isSymLink() || (target.exists() && !target.isDir());
}

bool liesInside(const QString& path, const QString& folder)
{
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(folder) + QLatin1Char('/'));
}


void showBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText); // it names files and folders as they are
    box.exec();
}

} // namespace

UILoader::UILoader(QObject* parent)
    : QObject(parent)
{
}

UILoader::~UILoader() = default;

UILoader* UILoader::getInstance()
{
    static UILoader* const instance = new UILoader;
    return instance;
}

XPtr<PluginConfig> UILoader::loadUI(const QString& file)
{
    QFile formFile(file);
    if (openRegularFile(formFile, QIODevice::ReadOnly) != KFileOpen::Opened)
        return XPtr<PluginConfig>();
    QUiLoader builder;
    prepareBuilder(builder);
    const std::unique_ptr<QWidget> top(builder.load(&formFile));

    XPtr<PluginConfig> result;
    // The top widget is a configuration living in a widget: never let a
    // handle hold it, only a copy leaves.
    if (auto* form = dynamic_cast<PluginConfig*>(top.get())) {
        form->setPluginConfigFile(file.toStdString());
        m_fields.clear();
        getAllChildren(top.get());
        addFieldItems(top.get(), form);
        for (QObject* field : std::as_const(m_fields))
            dynamic_cast<UICommon*>(field)->save(form);
        result = form->clone();
        // Saving the fields only filled in the form's settings: nobody has
        // given this configuration a value yet.
        result->setAllDefault(true);
    }
    m_fields.clear();
    return result;
}

QWidget* UILoader::loadUI(QWidget* parent, XPtr<PluginConfig>& config, KVariableManager* variables,
                          QList<QObject*>& widgets)
{
    if (!config)
        return nullptr;

    QString file = fromUtf8(config->getPluginConfigFile());
    if (file.isEmpty()) {
        const XPtr<KPlugin> plugin = PluginManager::instance()->getPlugin(config);
        if (plugin && plugin->getPluginConfig())
            file = fromUtf8(plugin->getPluginConfig()->getPluginConfigFile());
    }
    bool created = false;
    if (file.isEmpty()) {
        file = createMissingForm(*config, created);
        if (file.isEmpty())
            return nullptr;
    }

    QWidget* top = nullptr;
    QFile formFile(file);
    if (openRegularFile(formFile, QIODevice::ReadOnly) == KFileOpen::Opened) {
        QUiLoader builder;
        prepareBuilder(builder);
        top = builder.load(&formFile, parent);
    }
    if (top)
        top->show();

    if (auto* form = dynamic_cast<PluginConfig*>(top)) {
        form->setPluginConfigFile(file.toStdString());
        m_fields.clear();
        getAllChildren(top);
        addFieldItems(top, form);
        // The node takes the form's items (with its own values) first, so
        // that the fields show the node's values and save into the node.
        config->copyPropertyFrom(form);
        for (QObject* field : std::as_const(m_fields))
            dynamic_cast<UICommon*>(field)->load(variables, config->getAllDefault());
        widgets = m_fields;
    }

    if (created)
        emit pluginXMLAutocreated();
    return top;
}

void UILoader::getAllChildren(QObject* root)
{
    for (QObject* child : root->children()) {
        if (dynamic_cast<UICommon*>(child))
            m_fields.append(child);
        getAllChildren(child);
    }
}

void UILoader::addFieldItems(QObject* top, PluginConfig* form) const
{
    for (QObject* field : m_fields) {
        XPtr<IConfigItem> container;
        for (QObject* above = field->parent(); above && above != top && !container; above = above->parent()) {
            if (auto* holder = dynamic_cast<UICommon*>(above))
                container = holder->getConfigObj();
        }
        auto* own = dynamic_cast<UICommon*>(field);
        // The builder names a widget after making it: the item learns its
        // name (and enabled state) only now.
        own->updateObjectName();
        form->addParaConfigItem(own->getConfigObj(), container);
    }
}

QString UILoader::createMissingForm(PluginConfig& config, bool& created) const
{
    const QString path = automaticFormPath(config);
    if (formIsThere(path))
        return path;

    showBox(QMessageBox::Information, QStringLiteral("Automatic create plugin out of tvp file"),
            QStringLiteral("One of the plugin %1:%2 refered in tvp file is missing, \r\nwill automatic create one and put it to %3.")
                .arg(fromUtf8(config.getAppName()), fromUtf8(config.getName()), path));

    QString error;
    bool written = false;
    if (!liesInside(path, automaticFolder())) {
        error = tr("%1 is the folder of automatically created forms, not a file in it").arg(path);
    } else {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const bool hadUuid = !config.getUUID().empty();
        if (!hadUuid)
            config.setUUID(QUuid::createUuid().toString().toStdString());
        written = writeFileAtomically(path, config.uiFileDocument(), &error, KExistingFile::Keep);
        if (!written && !hadUuid)
            config.setUUID(std::string());
    }
    // Made meanwhile, while the user read the box: taken as it is.
    if (!written && formIsThere(path))
        return path;
    if (!written) {
        showBox(QMessageBox::Warning, tr("Tolvane Save Plugin xml file"), tr("Cannot write file %1:\n%2.").arg(path, error));
        return QString();
    }
    created = true;
    return path;
}
