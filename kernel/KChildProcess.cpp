#include "KChildProcess.h"

#include "KStandardStream.h"

#include <csignal>

void resetStopSignalsForExec() noexcept
{
    static constexpr int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    // The actions first: a signal held by the mask is acted on as the mask
    // opens, and must meet the default action then.
    for (const int signalNumber : stopSignals) {
        ::sigaction(signalNumber, &byDefault, nullptr);
        sigaddset(&unblocked, signalNumber);
    }
    ::sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    // A program started after a stop is stopped by its terminal as usual.
    restoreTerminalStopForChild();
}
