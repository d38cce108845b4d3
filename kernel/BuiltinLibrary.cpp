#include "BuiltinLibrary.h"

#include "AppPaths.h"
#include "KLog.h"

#include <QLibrary>

#include <mutex>

bool loadBuiltinLibrary(std::string* error)
{
    static std::mutex mutex;
    static bool loaded = false;

    std::lock_guard<std::mutex> lock(mutex);
    if (loaded)
        return true;

    const QString path = QString::fromStdString(GetApplicationDirectory()) + QStringLiteral("/libHollyfet.so");
    // The hint keeps the library mapped whatever happens to a handle (it is
    // loaded with RTLD_NODELETE), so neither this object's destructor nor
    // Qt's clean-up at exit can take the registered functions away.
    QLibrary library(path);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    QString reason;
    using InitFunction = void (*)();
    InitFunction init = nullptr;
    if (!library.load()) {
        reason = library.errorString();
    } else {
        init = reinterpret_cast<InitFunction>(library.resolve("initBuildInLibrary"));
        // Qt 6 leaves errorString() at "Unknown error" when a symbol is missing.
        if (!init)
            reason = QStringLiteral("Cannot resolve symbol \"initBuildInLibrary\" in %1").arg(path);
    }
    if (!init) {
        KLog(KLogProblem, "built-in library %s cannot be loaded: %s", path.toUtf8().constData(),
             reason.toUtf8().constData());
        if (error)
            *error = reason.toStdString();
        return false;
    }
    init();
    loaded = true;
    KLog(KLogProgress, "built-in library %s loaded", path.toUtf8().constData());
    return true;
}
