/*
 * Sets up a temporary root holding home, config, data, cache, runtime, app and scratch folders,
 * points HOME and the XDG variables at them, and fills "app" from the built application directory.
 * The constructor must run before any Qt application object, because Qt reads these variables when
 * it starts. Each environment registers itself as the one current() returns until it is destroyed.
 * The folder getters and makeScratchDirectory all derive their paths from the same root, which
 * QTemporaryDir removes with its contents when the object dies.
 */
#include "TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

namespace Tolvane::Testing {

namespace {
// The environment built most recently; only that object's own destructor clears it.
TestEnvironment* s_current = nullptr;

bool isBinary(const QFileInfo& info)
{
    // Matches versioned libraries too: "libfoo.so.1" contains ".so".
    return info.isExecutable() || info.fileName().contains(QLatin1String(".so"));
}
}

TestEnvironment::TestEnvironment()
    : m_root(QDir::tempPath() + QLatin1String("/tolvane-test-XXXXXX"))
{
    Q_ASSERT(m_root.isValid());
    QDir root(m_root.path());
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "app", "scratch"})
        root.mkpath(QLatin1String(sub));
    // Owner-only access, the mode the XDG rules require of a runtime directory; Qt warns about a
    // runtime folder with any other permissions.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", homeDirectory().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configDirectory().toLocal8Bit());
    qputenv("XDG_DATA_HOME", root.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", root.filePath(QStringLiteral("cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")).toLocal8Bit());
    // No session bus: without an address the bus library forks a launcher
    // under X, and a connection still being set up at exit shows as a leak.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QByteArray("unix:path=") + root.filePath(QStringLiteral("runtime/no-bus")).toLocal8Bit());
    // A platform the caller already chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString built = buildApplicationDirectory();
    if (!built.isEmpty())
        mirrorApplicationDirectory(built, applicationDirectory());
    // Set even when nothing was mirrored, in which case the application directory is the empty
    // "app" folder.
    qputenv("TOLVANE_APP_DIR", applicationDirectory().toLocal8Bit());

    // Qt's test mode would send QStandardPaths to folders of its own; with it off, the XDG
    // variables set above decide.
    QStandardPaths::setTestModeEnabled(false);
    s_current = this;
}

TestEnvironment::~TestEnvironment()
{
    if (s_current == this)
        s_current = nullptr;
}

TestEnvironment* TestEnvironment::current()
{
    return s_current;
}

QString TestEnvironment::applicationDirectory() const
{
    return m_root.filePath(QStringLiteral("app"));
}

QString TestEnvironment::configDirectory() const
{
    return m_root.filePath(QStringLiteral("config"));
}

QString TestEnvironment::homeDirectory() const
{
    return m_root.filePath(QStringLiteral("home"));
}

QString TestEnvironment::buildApplicationDirectory()
{
    return qEnvironmentVariable("TOLVANE_BUILD_APP_DIR");
}

QString TestEnvironment::makeScratchDirectory(const QString& name) const
{
    // A name such as "a/b" gives nested folders. Removing first makes a reused name come back
    // empty.
    const QString path = m_root.filePath(QStringLiteral("scratch/") + name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void TestEnvironment::mirrorApplicationDirectory(const QString& from, const QString& to) const
{
    QDir source(from);
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // For example, from "/build/app" and entry "/build/app/share/x.qml", the target is to +
        // "/share/x.qml".
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(info.filePath());
        if (info.isDir()) {
            QDir().mkpath(target);
        } else if (isBinary(info)) {
            // A symbolic link to the built file, so a rebuilt program or library is seen without
            // mirroring again.
            QFile::link(info.absoluteFilePath(), target);
        } else {
            QFile::copy(info.absoluteFilePath(), target);
            // Owner write is added so tests can overwrite or delete copies of read-only files.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
        }
    }
}

} // namespace Tolvane::Testing
