#include "PluginCall.h"

#include <QCoreApplication>
#include <QMutexLocker>

#include <atomic>

namespace {

std::atomic<int> s_abandonedRunning{0};

} // namespace

PluginCall::PluginCall(PluginEntry entry, const QStringList& arguments)
    : m_entry(entry)
    , m_arguments(arguments)
{
}

void PluginCall::run()
{
    m_result = m_entry(m_arguments.count(), m_arguments.data(), m_output);
    QMutexLocker lock(&m_endMutex);
    m_returned = true;
    if (m_abandoned)
        --s_abandonedRunning;
}

void PluginCall::abandon()
{
    {
        QMutexLocker lock(&m_endMutex);
        if (!m_returned) {
            m_abandoned = true;
            ++s_abandonedRunning;
        }
    }
    // The application's thread outlives the worker that made the call and
    // runs the event loop that deletes it.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    moveToThread(application->thread());
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // A call that ended before the connection stood gets no signal.
    if (isFinished())
        deleteLater();
}

int PluginCall::abandonedCallsRunning()
{
    return s_abandonedRunning.load();
}
