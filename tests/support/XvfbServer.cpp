/*
 * Starts Xvfb as a child process with -displayfd pointing at the write end of a pipe, then reads
 * the display number Xvfb writes there. On success it sets DISPLAY and QT_QPA_PLATFORM for this
 * process. isRunning() depends on m_display, which is set only after a number arrived. The
 * destructor terminates and reaps the child.
 */
#include "XvfbServer.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace Tolvane::Testing {

XvfbServer::XvfbServer(const char* program)
{
    int ends[2];
    if (pipe(ends) != 0)
        return;
    m_pid = fork();
    if (m_pid == 0) {
        close(ends[0]);
        const std::string fd = std::to_string(ends[1]);
        execl(program, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent's copy of the write end must be closed; otherwise a Xvfb that dies silently would
    // leave the read below blocked forever instead of seeing end of file.
    close(ends[1]);
    std::string display;
    char c = 0;
    ssize_t got = 0;
    // One byte at a time until a newline, end of file or a real error: "1\n" gives "1", so DISPLAY
    // becomes ":1".
    while ((got = read(ends[0], &c, 1)) == 1 || (got < 0 && errno == EINTR)) {
        if (got == 1 && c == '\n')
            break;
        if (got == 1)
            display += c;
    }
    close(ends[0]);
    if (m_pid < 0 || display.empty())
        return;
    m_display = ":" + display;
    qputenv("DISPLAY", m_display.c_str());
    // Replaces the offscreen platform TestEnvironment may have set.
    qputenv("QT_QPA_PLATFORM", "xcb");
}

XvfbServer::~XvfbServer()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace Tolvane::Testing
