/*
 * Keeps one process-wide time source in a function-local static that now() calls when it is set,
 * and lets a scoped object swap a source in and back out.
 */
#include "DashboardClock.h"

namespace {

DashboardClock::Source& currentSource()
{
    static DashboardClock::Source source;
    return source;
}

} // namespace

QDateTime DashboardClock::now()
{
    const Source& source = currentSource();
    return source ? source() : QDateTime::currentDateTime();
}

void DashboardClock::setSource(Source source)
{
    currentSource() = std::move(source);
}

// The old source is copied before it is replaced, so nested scopes unwind to each outer source in
// turn.
ScopedDashboardClock::ScopedDashboardClock(DashboardClock::Source source)
    : m_previous(currentSource())
{
    DashboardClock::setSource(std::move(source));
}

ScopedDashboardClock::~ScopedDashboardClock()
{
    DashboardClock::setSource(std::move(m_previous));
}
