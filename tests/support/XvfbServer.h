#pragma once

#include <string>

#include <sys/types.h>

namespace Tolvane::Testing {

// An X server on a free display for the life of the object: Xvfb picks the
// display and writes its number to a pipe once it takes connections; DISPLAY
// and QT_QPA_PLATFORM=xcb are then set. Made before the application object,
// which connects to it.
class XvfbServer
{
public:
    explicit XvfbServer(const char* program);
    ~XvfbServer();

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return !m_display.empty(); }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

} // namespace Tolvane::Testing
