#pragma once

#include "MainUISharedGlobal.h"

#include <QObject>

class QSocketNotifier;

// Brings SIGTERM, SIGINT and SIGHUP to the GUI thread. The handler only
// writes the signal's number into a pipe whose reading end a socket notifier
// watches, so the program answers a signal between two events, where anything
// may be done. It also ends every wait of the program's own output for a
// reader who does not read (KStandardStream.h), which would hold the thread
// that answers the signal. One object at a time; the handlers it replaced
// come back when it goes.
class MAINUI_SHARED_EXPORT TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be set up (reported on
    // standard error); the signals then keep their previous handling.
    bool isActive() const { return m_notifier != nullptr; }

    // Catches the signals from now on, before any object listens: one that
    // comes while the program starts is kept for the object instead of
    // ending the process, and it ends at once a write of the program's own
    // output that waits meanwhile (Qt warns while it builds the application
    // object). For the start of main(). The first object takes the catch
    // over; false, reported on standard error, when it cannot be set up.
    static bool catchFromStart();

    // Emits `received` now for every signal that came and is not told yet,
    // for code that must know before the event loop next runs.
    void takePending();

signals:
    void received(int signalNumber);

private:
    void readPipe();
    // Says on standard error why the signals are not handled (errno).
    static void reportFailure();

    QSocketNotifier* m_notifier = nullptr;
};
