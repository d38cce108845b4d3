/*
 * Runs a window manager program as a child process and waits until it announces itself on the root
 * window. When the object is destroyed, the child is terminated and reaped. windowState and
 * windowName run the given xprop program on a window and parse its text. propertyText is their
 * only route to xprop. m_ready turns true only after the announcement is seen. m_pid is -1 when
 * fork failed or the child exited while being waited for.
 */
#include "WindowManager.h"

#include <QProcess>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tolvane::Testing {

WindowManager::WindowManager(const char* program, const char* xprop)
    : m_xprop(QString::fromLocal8Bit(xprop))
{
    m_pid = fork();
    if (m_pid == 0) {
        // Its complaints about a missing configuration are no test's output.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // The child's argv[0] is "openbox" whatever path the program has.
        execl(program, "openbox", static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit leaves the parent's copied state alone.
        _exit(127);
    }
    if (m_pid < 0)
        return;
    // Openbox names itself on the root window once it manages the screen.
    for (int attempt = 0; attempt < 200 && !m_ready; ++attempt) {
        // Up to 200 checks 50 ms apart, about ten seconds plus the time each xprop run takes.
        m_ready = propertyText({QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                      .contains(QLatin1String("window id"));
        if (!m_ready)
            usleep(50 * 1000);
        // An exited child (for example 127 after a failed exec) is already reaped, so m_pid is
        // cleared and the destructor sends no signal.
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
    }
}

WindowManager::~WindowManager()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // Retries when a signal interrupts the wait, so the child is reaped.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

QString WindowManager::windowState(quint64 window) const
{
    const QString text =
        propertyText({QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    // "window state: Iconic" gives "Iconic"; text with no match gives an empty string.
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    return state.match(text).captured(1);
}

QString WindowManager::windowName(quint64 window) const
{
    // -notype: the value alone, as `WM_NAME = "text"`, quotes and
    // backslashes escaped.
    const QString text = propertyText(
        {QStringLiteral("-notype"), QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_NAME")});
    static const QRegularExpression name(QStringLiteral("^WM_NAME = \"(.*)\"\\s*$"));
    QString value = name.match(text).captured(1);
    // Removes the escaping: `a \"b\" \\c` becomes `a "b" \c`.
    value.replace(QRegularExpression(QStringLiteral("\\\\(.)")), QStringLiteral("\\1"));
    return value;
}

QString WindowManager::propertyText(const QStringList& arguments) const
{
    QProcess xprop;
    xprop.start(m_xprop, arguments);
    // A run that fails to start or takes over 10 s gives empty text; a hung xprop is killed and
    // waited for first.
    if (!xprop.waitForFinished(10000)) {
        xprop.kill();
        xprop.waitForFinished();
        return QString();
    }
    // Only standard output is parsed; standard error is never read.
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

} // namespace Tolvane::Testing
