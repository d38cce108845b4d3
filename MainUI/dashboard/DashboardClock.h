#pragma once

#include "TolvaneDashboardGlobal.h"

#include <QDateTime>

#include <functional>

// The dashboard's one clock. A tick reads it once and hands that time to every
// check it makes, so all triggers of one tick see the same moment. It follows
// the system clock unless a source is set (tests drive time with it).
class TOLVANE_DASHBOARD_EXPORT DashboardClock
{
public:
    using Source = std::function<QDateTime()>;

    static QDateTime now();
    // An empty source goes back to the system clock.
    static void setSource(Source source);
};

// Sets the clock's source while it lives and puts the previous one back.
class TOLVANE_DASHBOARD_EXPORT ScopedDashboardClock
{
public:
    explicit ScopedDashboardClock(DashboardClock::Source source);
    ~ScopedDashboardClock();

    ScopedDashboardClock(const ScopedDashboardClock&) = delete;
    ScopedDashboardClock& operator=(const ScopedDashboardClock&) = delete;

private:
    DashboardClock::Source m_previous;
};
