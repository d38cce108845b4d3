#include "RunControl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace Hollyfet {

namespace {

constexpr int DefaultPollInterval = 3000;

std::atomic<bool> s_stopRequested{false};
std::atomic<int> s_pollInterval{DefaultPollInterval};

// Carries a stop request into the event loop of a waiting built-in, whatever
// thread the request comes from (a queued call then).
class StopNotifier : public QObject
{
    Q_OBJECT
signals:
    void stopRequested();
};

StopNotifier& stopNotifier()
{
    static StopNotifier notifier;
    return notifier;
}

// Sleeps one poll interval while the thread keeps handling its events; a stop
// request ends the sleep at once.
void sleepAnsweringEvents(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    QObject::connect(&stopNotifier(), &StopNotifier::stopRequested, &loop, &QEventLoop::quit);
    // Asked again now that the connection stands, so a request made in
    // between is not missed.
    if (isRunStopRequested())
        return;
    loop.exec();
}

// Without an application object there is no event loop to keep going: sleep
// in short steps so that a stop still ends the wait soon.
void sleepWithoutEvents(int milliseconds)
{
    constexpr int Step = 20;
    for (int slept = 0; slept < milliseconds && !isRunStopRequested(); slept += Step)
        QThread::msleep(static_cast<unsigned long>(std::min(Step, milliseconds - slept)));
}

} // namespace

void requestRunStop()
{
    s_stopRequested = true;
    emit stopNotifier().stopRequested();
}

bool isRunStopRequested()
{
    return s_stopRequested;
}

void clearRunStop()
{
    s_stopRequested = false;
}

void setPathPollInterval(int milliseconds)
{
    s_pollInterval = std::max(1, milliseconds);
}

int pathPollInterval()
{
    return s_pollInterval;
}

bool waitForPath(const QString& path)
{
    while (!QFileInfo::exists(path)) {
        if (!sleepUnlessStopped(pathPollInterval()))
            return false;
    }
    return true;
}

bool sleepUnlessStopped(int milliseconds)
{
    if (isRunStopRequested())
        return false;
    if (QCoreApplication::instance())
        sleepAnsweringEvents(milliseconds);
    else
        sleepWithoutEvents(milliseconds);
    return true;
}

} // namespace Hollyfet

#include "RunControl.moc"
