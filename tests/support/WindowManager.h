#pragma once

#include <QString>

#include <sys/types.h>

namespace Tolvane::Testing {

// A window manager (openbox) on the display in DISPLAY for the life of the
// object, ready once the root window names it (_NET_SUPPORTING_WM_CHECK).
// Made after the X server and before the application object, so that Qt
// meets a managed screen from its first request on.
class WindowManager
{
public:
    WindowManager(const char* program, const char* xprop);
    ~WindowManager();

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool isRunning() const { return m_ready; }

    // The ICCCM state the window manager gave a top-level window
    // ("Normal", "Iconic", "Withdrawn"); empty when the window has none.
    QString windowState(quint64 window) const;
    // The title the window manager shows for a top-level window (WM_NAME);
    // empty when the window has none.
    QString windowName(quint64 window) const;

private:
    QString propertyText(const QStringList& arguments) const;

    pid_t m_pid = -1;
    QString m_xprop;
    bool m_ready = false;
};

} // namespace Tolvane::Testing
