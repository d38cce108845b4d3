/*
 * Guards an application directory with a non-blocking exclusive flock on TolvaneDashboard.lock.
 * acquire() opens the file, falling back to read-only when it may not write it, locks it, and
 * keeps the descriptor until destruction, when closing it drops the lock. refuseSecondStart()
 * reports a second start on standard error and in a warning box, then answers the exit code.
 */
#include "DashboardInstanceLock.h"

#include "TerminationSignals.h"

#include "KStandardStream.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

DashboardInstanceLock::DashboardInstanceLock(const QString& applicationDirectory)
    : m_applicationDirectory(applicationDirectory)
{
}

DashboardInstanceLock::~DashboardInstanceLock()
{
    // Closing the descriptor releases the flock; a lock never acquired still holds -1 and has
    // nothing to close.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString DashboardInstanceLock::lockFilePath() const
{
    return QDir(m_applicationDirectory).filePath(QStringLiteral("TolvaneDashboard.lock"));
}

DashboardInstanceLock::Result DashboardInstanceLock::acquire()
{
    // A second call while the lock is held succeeds at once without opening the file again.
    if (m_descriptor >= 0)
        return Acquired;
    const QByteArray path = QFile::encodeName(lockFilePath());
    int descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A lock file left by another user may still be read, and locked so.
    if (descriptor < 0 && (errno == EACCES || errno == EROFS))
        descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        m_error = tr("cannot open %1: %2").arg(lockFilePath(), QString::fromLocal8Bit(std::strerror(errno)));
        return Unavailable;
    }
    int result;
    // flock can be interrupted by a signal before it decides, so EINTR retries instead of being
    // reported as a failure.
    do
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        // errno is saved first because close() may overwrite it.
        const int reason = errno;
        ::close(descriptor);
        // EWOULDBLOCK means another open file holds the lock; this result sets no error text.
        if (reason == EWOULDBLOCK)
            return HeldElsewhere;
        m_error = tr("cannot lock %1: %2").arg(lockFilePath(), QString::fromLocal8Bit(std::strerror(reason)));
        return Unavailable;
    }
    m_descriptor = descriptor;
    return Acquired;
}

QString DashboardInstanceLock::secondStartText(const QString& applicationDirectory)
{
    return tr("A dashboard already runs for the application directory %1. Only one dashboard at a time may keep "
              "its project list and start its builds.")
        .arg(QDir::toNativeSeparators(applicationDirectory));
}

int DashboardInstanceLock::refuseSecondStart(const QString& applicationDirectory)
{
    const QString text = secondStartText(applicationDirectory);
    QMessageBox box(QMessageBox::Warning, tr("Tolvane Dashboard"), text, QMessageBox::Ok);
    // Plain text keeps a directory name that contains markup characters from being shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    // Nobody may be there to answer: a termination signal ends the wait,
    // from the moment the text is out.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &box, &QMessageBox::reject);
    writeStandardError((text + QLatin1Char('\n')).toUtf8());
    box.exec();
    return 1;
}
