#include "StandardStreams.h"

#include "KStandardStream.h"

#include <QString>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    // A pattern may leave a message out.
    if (!line.isNull())
        writeStandardError((line + QLatin1Char('\n')).toLocal8Bit());
}

} // namespace

void openClosedStandardStreams()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Inherited by the programs a build starts, as the closed one was
        // not: no O_CLOEXEC.
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // The lowest free descriptor is this one; moved all the same, should
        // the system answer another.
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

void writeQtMessagesToStandardError()
{
    qInstallMessageHandler(&writeQtMessage);
}
