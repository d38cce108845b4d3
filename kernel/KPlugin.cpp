/*
 * Wraps one PluginConfig and derives from it the plugin's names and keys and its entry points.
 * queryInterface takes one of three paths: a built-in looks in BuildInFuncFactory, a command has
 * no entry points, and a shared-library plug-in has its library loaded on first use. The loaded
 * QLibrary is cached together with the executor it was found for, and a changed executor causes a
 * reload. The mutex guards that cache, which const methods change.
 */
#include "KPlugin.h"

#include "AppPaths.h"
#include "BuildInFuncFactory.h"
#include "KLog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

namespace {

// A built-in answers only this name.
const char* const EntryPointName = "Execute";

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The file names a library may have here, for the name a form gives: a
// Windows "X.dll" is "libX.so", a bare "X" may be "libX.so", "X.so" or "X".
QStringList libraryFileNames(const QString& fileName)
{
    // Example: "Foo.dll" or "Foo.DLL" gives "libFoo.so", then "Foo.so".
    if (fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)) {
        const QString stem = fileName.chopped(4);
        return {QLatin1String("lib") + stem + QLatin1String(".so"), stem + QLatin1String(".so")};
    }
    // Names already ending in ".so", or versioned ones like "libFoo.so.1", are used as they stand.
    if (fileName.endsWith(QLatin1String(".so")) || fileName.contains(QLatin1String(".so.")))
        return {fileName};
    // Example: "Foo" gives "libFoo.so", "Foo.so" and "Foo", tried in that order.
    return {QLatin1String("lib") + fileName + QLatin1String(".so"), fileName + QLatin1String(".so"), fileName};
}

// The folders to look in: the executor's own folder when it is absolute, else
// beside the form file and in the application directory (a relative folder in
// the executor is taken below each of them).
QStringList libraryFolders(const QString& executor, const QString& formFile)
{
    const QFileInfo executorInfo(executor);
    // An absolute executor is searched only in its own folder, with no fallback.
    if (executorInfo.isAbsolute())
        return {executorInfo.path()};

    // Example: "plugins/Foo.dll" gives the folders "<form folder>/plugins" and "<application
    // folder>/plugins". A bare name gives the base folders themselves.
    const QString subFolder = executor.contains(QLatin1Char('/')) ? executorInfo.path() : QString();
    QStringList bases;
    if (!formFile.isEmpty())
        bases << QFileInfo(formFile).absolutePath();
    bases << fromUtf8(GetApplicationDirectory());
    QStringList folders;
    for (const QString& base : bases) {
        const QString folder = subFolder.isEmpty() ? base : QDir(base).filePath(subFolder);
        // The duplicate is dropped when the form file lies in the application folder.
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

} // namespace

KPlugin::KPlugin(const XPtr<PluginConfig>& config) : m_config(config)
{
    if (m_config)
        m_fileName = QDir::toNativeSeparators(fromUtf8(m_config->getPluginConfigFile())).toStdString();
}

// The library stays mapped after its handle goes (QLibrary does not unload),
// so entry points handed out remain callable.
KPlugin::~KPlugin() = default;

std::string KPlugin::name() const
{
    return m_config ? m_config->getName() : std::string();
}

std::string KPlugin::pluginIndex() const
{
    if (!m_config)
        return std::string();
    const std::string& group = m_config->getGroup();
    // Example: group "Build" and name "Copy" give "Build::Copy". Without a group the key is just
    // "Copy".
    return group.empty() ? m_config->getName() : group + "::" + m_config->getName();
}

std::string KPlugin::v2pluginIndex() const
{
    if (m_config && !m_config->getUUID().empty())
        return m_config->getUUID();
    return pluginIndex();
}

std::string KPlugin::commandPathKey() const
{
    return m_config ? m_config->commandPathKey() : std::string();
}

void* KPlugin::queryInterface(const std::string& name) const
{
    if (!m_config) {
        KLog(KLogProblem, "plugin without configuration has no entry point %s", name.c_str());
        return nullptr;
    }
    if (m_config->isBuildIn()) {
        if (name != EntryPointName) {
            KLog(KLogProblem, "built-in %s has no entry point %s", m_config->getName().c_str(), name.c_str());
            return nullptr;
        }
        const BuildInFuncFactory* factory = BuildInFuncFactory::instance();
        // The executor's name is tried first, then the plugin's name.
        BuiltinEntry function = factory->getFunction(m_config->getExecutor());
        if (!function)
            function = factory->getFunction(m_config->getName());
        if (!function)
            KLog(KLogProblem, "no built-in function is registered as \"%s\" or \"%s\"", m_config->getExecutor().c_str(),
                 m_config->getName().c_str());
        // A missing function is returned as null after the log entry.
        return reinterpret_cast<void*>(function);
    }
    if (m_config->isCommand()) {
        KLog(KLogProblem, "command %s has no entry point %s", m_config->getName().c_str(), name.c_str());
        return nullptr;
    }
    return resolveLibrarySymbol(name);
}

void* KPlugin::resolveLibrarySymbol(const std::string& name) const
{
    // The lock covers both loading and resolving, so concurrent callers neither load twice nor see
    // m_library half replaced.
    std::lock_guard<std::mutex> lock(m_libraryMutex);
    const std::string executor = m_config->getExecutor();
    // The cached library is reused while the configuration names the same executor. An edited
    // executor makes it load again.
    if ((!m_library || m_libraryExecutor != executor) && !loadLibrary(executor))
        return nullptr;
    void* symbol = reinterpret_cast<void*>(m_library->resolve(name.c_str()));
    if (!symbol)
        KLog(KLogProblem, "plugin library %s has no entry point %s", m_library->fileName().toUtf8().constData(),
             name.c_str());
    return symbol;
}

bool KPlugin::loadLibrary(const std::string& executor) const
{
    // Clearing first means a failed search leaves no library cached, so the next call searches
    // again.
    m_library.reset();
    m_libraryExecutor.clear();
    // Backslashes become slashes so Windows-style executor paths split into folders here.
    const QString executorPath = fromUtf8(executor).replace(QLatin1Char('\\'), QLatin1Char('/')).trimmed();
    if (executorPath.isEmpty()) {
        KLog(KLogProblem, "plugin %s names no library", m_config->getName().c_str());
        return false;
    }
    // The stored form-file name has native separators, and they are converted back before the
    // folder is taken.
    const QString formFile = fromUtf8(m_fileName.empty() ? m_config->getPluginConfigFile() : m_fileName);
    const QStringList fileNames = libraryFileNames(QFileInfo(executorPath).fileName());
    const QStringList folders = libraryFolders(executorPath, QDir::fromNativeSeparators(formFile));
    for (const QString& folder : folders) {
        for (const QString& fileName : fileNames) {
            const QString path = QDir(folder).filePath(fileName);
            // Only existing files are tried. One that fails to load is logged, and the search goes
            // on to the next candidate.
            if (!QFileInfo(path).isFile())
                continue;
            auto library = std::make_unique<QLibrary>(path);
            if (!library->load()) {
                KLog(KLogProblem, "plugin library %s cannot be loaded: %s", path.toUtf8().constData(),
                     library->errorString().toUtf8().constData());
                continue;
            }
            m_library = std::move(library);
            m_libraryExecutor = executor;
            return true;
        }
    }
    KLog(KLogProblem, "plugin library %s was not found in %s", executor.c_str(),
         folders.join(QLatin1String(", ")).toUtf8().constData());
    return false;
}
