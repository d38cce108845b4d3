/*
 * Catches SIGPIPE with a handler that does nothing, so the failing write just reports its error.
 */
#include "ClosedOutput.h"

#include <csignal>

namespace {

void onBrokenPipe(int)
{
}

} // namespace

void surviveClosedOutput()
{
    struct sigaction action = {};
    action.sa_handler = &onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}
