#pragma once

#include <QObject>
#include <QStringList>

class QSocketNotifier;

// Tells when a process ends that this program did not start as its child,
// such as a program started detached so that it outlives this one. The
// process is held by a pidfd: its end makes the descriptor readable, and a
// signal sent through it never reaches a later process that took its number.
class ProcessEndWatcher : public QObject
{
    Q_OBJECT
public:
    // Watches pid. A process that has already gone is reported as ended, by a
    // queued call, never before the caller could connect.
    explicit ProcessEndWatcher(qint64 pid, QObject* parent = nullptr);
    // Stops watching; the process lives on.
    ~ProcessEndWatcher() override;

    // Starts program detached from this one, its standard streams on the null
    // device; false when it cannot be started.
    static bool startDetached(const QString& program, const QStringList& arguments, qint64* pid);

    qint64 processId() const { return m_pid; }
    bool isRunning() const { return m_running; }
    // Sends signal to the process; false once it has ended.
    bool sendSignal(int signal) const;

signals:
    void ended();

private:
    void onEnded();
    void closeDescriptor();

    qint64 m_pid;
    int m_pidfd = -1;
    bool m_running = true;
    QSocketNotifier* m_notifier = nullptr;
};
