/*
 * Checks when a time trigger fires, which occurrence it names, how it is built and how it
 * describes itself, with the dashboard clock pinned to a fixed moment by a ScopedDashboardClock in
 * each case. Schedules are plain values made by daily, weekly and monthly, turned into triggers by
 * makeTrigger and passed as test data. Each row of check_data gives a schedule, a last build, a
 * moment and whether the trigger should fire. The rows cover the firing window, the day, week and
 * month rules, and null, zero, out-of-range and unknown values.
 */
#include "DashboardClock.h"
#include "TriggerItemTime.h"

#include "KDateTimeText.h"

#include "TestMain.h"

#include <QtTest>

namespace {

// Saturday 2026-12-12 is in the week of Monday 2026-12-07.
QDateTime at(int month, int day, int hour, int minute, int second, int msec = 0)
{
    // Dates are local times in 2026; msec lets a row sit one millisecond to either side of a
    // window edge.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, msec));
}

const QList<int>& everyDay()
{
    // 1 to 7 run from Monday to Sunday, as the weekday rows show. The function-local static is
    // built once and returned by reference, so it can serve as a default argument.
    static const QList<int> days{1, 2, 3, 4, 5, 6, 7};
    return days;
}

// The defaults are a daily trigger at 10:00, every day, every week, on the 1st and on all seven
// days; each helper below changes only the fields of its own type.
struct Schedule
{
    int type = TimeTriggerItem::Daily;
    QTime buildTime = QTime(10, 0);
    int everyNDays = 1;
    int everyNWeeks = 1;
    int dayOfMonth = 1;
    QList<int> weekDays = everyDay();
};

// Copies every field of the schedule whatever its type, so a Weekly trigger still carries an
// everyNDays and a dayOfMonth.
XPtr<TimeTriggerItem> makeTrigger(const Schedule& schedule)
{
    XPtr<TimeTriggerItem> trigger(new TimeTriggerItem);
    trigger->setTimeTriggerType(schedule.type);
    trigger->setBuildTime(schedule.buildTime);
    trigger->setEveryNDays(schedule.everyNDays);
    trigger->setEveryNWeeks(schedule.everyNWeeks);
    trigger->setDayOfMonth(schedule.dayOfMonth);
    trigger->setWeekDayList(schedule.weekDays);
    return trigger;
}

Schedule daily(const QTime& time, int everyNDays = 1)
{
    Schedule schedule;
    schedule.buildTime = time;
    schedule.everyNDays = everyNDays;
    return schedule;
}

Schedule weekly(int everyNWeeks, const QList<int>& days = everyDay())
{
    Schedule schedule;
    schedule.type = TimeTriggerItem::Weekly;
    schedule.everyNWeeks = everyNWeeks;
    schedule.weekDays = days;
    return schedule;
}

Schedule monthly(int dayOfMonth)
{
    Schedule schedule;
    schedule.type = TimeTriggerItem::Monthly;
    schedule.dayOfMonth = dayOfMonth;
    return schedule;
}

} // namespace

// Registers Schedule as a meta-type, which addColumn and QFETCH need to carry it as test data.
Q_DECLARE_METATYPE(Schedule)

class TimeTriggerTest : public QObject
{
    Q_OBJECT
private slots:
    void check_data();
    void check();
    void oneOccurrencePerWindowAndANewOneNextDay();
    void newTriggerTakesTheClocksTime();
    void olderListEntryConstructor_data();
    void olderListEntryConstructor();
    void description_data();
    void description();
};

void TimeTriggerTest::check_data()
{
    QTest::addColumn<Schedule>("schedule");
    QTest::addColumn<QDateTime>("lastBuild");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("fires");

    const QDateTime never;
    const Schedule ten = daily(QTime(10, 0));
    // These rows fix the window as the eight seconds strictly around the build time: 09:59:56.000
    // and 10:00:04 are out, while 09:59:56.001 and 10:00:03.999 are in.
    QTest::newRow("daily 09:59:57") << ten << never << at(12, 9, 9, 59, 57) << true;
    QTest::newRow("daily 10:00:03.5") << ten << never << at(12, 9, 10, 0, 3, 500) << true;
    QTest::newRow("daily 10:00:04") << ten << never << at(12, 9, 10, 0, 4) << false;
    QTest::newRow("daily 09:59:55") << ten << never << at(12, 9, 9, 59, 55) << false;
    QTest::newRow("daily 09:59:56.001, first in") << ten << never << at(12, 9, 9, 59, 56, 1) << true;
    QTest::newRow("daily 09:59:56.000, still out") << ten << never << at(12, 9, 9, 59, 56) << false;
    QTest::newRow("daily 10:00:03.999, last in") << ten << never << at(12, 9, 10, 0, 3, 999) << true;
    // A build earlier the same day does not hold a daily trigger back. Firing only once per window
    // is left to the caller.
    QTest::newRow("daily, built today") << ten << at(12, 9, 8, 0, 0) << at(12, 9, 10, 0, 0) << true;

    const Schedule everyThird = daily(QTime(10, 0), 3);
    // Every 3 days counts whole dates since the last build. From 12-07 to 12-09 is 2, so the
    // trigger is held back even at noon; from 12-07 to 12-10 is 3, so it fires.
    QTest::newRow("every 3 days, built 2 days ago, in window")
        << everyThird << at(12, 7, 10, 0, 0) << at(12, 9, 10, 0, 0) << false;
    QTest::newRow("every 3 days, built 2 days ago, noon")
        << everyThird << at(12, 7, 10, 0, 0) << at(12, 9, 12, 0, 0) << false;
    QTest::newRow("every 3 days, built 3 days ago, in window")
        << everyThird << at(12, 7, 10, 0, 0) << at(12, 10, 10, 0, 1) << true;
    QTest::newRow("every 3 days, never built") << everyThird << never << at(12, 9, 10, 0, 0) << true;
    // An older list holds the last build in the locale's short form with a
    // two-digit year: read as 1926 it would not hold the trigger back.
    QTest::newRow("every 3 days, built 2 days ago, old US text")
        << everyThird
        << KDateTimeText::fromText("12/7/26 10:00 AM", QLocale(QLocale::English, QLocale::UnitedStates))
        << at(12, 9, 10, 0, 0) << false;

    // The window does not wrap around midnight in either direction.
    QTest::newRow("daily 23:59:59 at 00:00:01")
        << daily(QTime(23, 59, 59)) << never << at(12, 10, 0, 0, 1) << false;
    QTest::newRow("daily 00:00:01 at 23:59:59")
        << daily(QTime(0, 0, 1)) << never << at(12, 9, 23, 59, 59) << false;

    // A last build on a later date holds the trigger back; one later on the same day does not.
    // With everyNDays 0, yesterday's build still fires and tomorrow's blocks.
    QTest::newRow("daily, built in 2 days") << ten << at(12, 11, 10, 0, 0) << at(12, 9, 10, 0, 0) << false;
    QTest::newRow("daily, built later today") << ten << at(12, 9, 23, 0, 0) << at(12, 9, 10, 0, 0) << true;
    QTest::newRow("every 0 days, built yesterday") << daily(QTime(10, 0), 0) << at(12, 8, 10, 0, 0)
                                                   << at(12, 9, 10, 0, 0) << true;
    QTest::newRow("every 0 days, built tomorrow") << daily(QTime(10, 0), 0) << at(12, 10, 10, 0, 0)
                                                  << at(12, 9, 10, 0, 0) << false;

    // A null build time is midnight, not "always".
    QTest::newRow("null time at noon") << daily(QTime()) << never << at(12, 9, 12, 0, 0) << false;
    // With a null time the window sits around 00:00. So 00:00:02 fires, and 23:59:58, two seconds
    // before the next midnight, does not.
    QTest::newRow("null time at 00:00:02") << daily(QTime()) << never << at(12, 9, 0, 0, 2) << true;
    QTest::newRow("null time at 23:59:58") << daily(QTime()) << never << at(12, 9, 23, 59, 58) << false;

    // Last built on Friday 2026-12-11 (week of Monday 12-07).
    const QDateTime friday = at(12, 11, 10, 0, 0);
    const Schedule fortnightly = weekly(2);
    // Weeks are counted between the Mondays of the build's week and today's week. The same week
    // (0) fires, the next week (1) is held back and two weeks on (2) fires.
    QTest::newRow("every 2 weeks, same week Saturday") << fortnightly << friday << at(12, 12, 10, 0, 0) << true;
    QTest::newRow("every 2 weeks, next Monday") << fortnightly << friday << at(12, 14, 10, 0, 0) << false;
    QTest::newRow("every 2 weeks, next Sunday") << fortnightly << friday << at(12, 20, 10, 0, 0) << false;
    QTest::newRow("every 2 weeks, Monday after") << fortnightly << friday << at(12, 21, 10, 0, 0) << true;
    QTest::newRow("every 2 weeks, never built") << fortnightly << never << at(12, 14, 10, 0, 0) << true;
    // A build in a later week holds a weekly trigger back until that week arrives.
    QTest::newRow("weekly, built the week after") << weekly(1) << at(12, 21, 10, 0, 0) << at(12, 14, 10, 0, 0)
                                                  << false;
    QTest::newRow("weekly, that week reached") << weekly(1) << at(12, 21, 10, 0, 0) << at(12, 22, 10, 0, 0)
                                               << true;
    // The day must be in the list, where 1 is Monday and 7 is Sunday; 0 matches no day.
    QTest::newRow("weekly Monday only, on Monday") << weekly(1, {1}) << never << at(12, 14, 10, 0, 0) << true;
    QTest::newRow("weekly Monday only, on Tuesday") << weekly(1, {1}) << never << at(12, 15, 10, 0, 0) << false;
    QTest::newRow("weekly Sunday, on Sunday") << weekly(1, {7}) << never << at(12, 13, 10, 0, 0) << true;
    QTest::newRow("weekly, empty list read as {0}") << weekly(1, {0}) << never << at(12, 13, 10, 0, 0) << false;
    QTest::newRow("weekly, out of window") << weekly(1) << never << at(12, 13, 10, 0, 5) << false;

    // Monthly matches the day number only: the 31st never falls back to the 30th of a short month
    // and never rolls over to the 1st.
    QTest::newRow("monthly 31st, November 30th") << monthly(31) << never << at(11, 30, 10, 0, 0) << false;
    QTest::newRow("monthly 31st, December 1st") << monthly(31) << never << at(12, 1, 10, 0, 0) << false;
    QTest::newRow("monthly 31st, December 31st") << monthly(31) << never << at(12, 31, 10, 0, 0) << true;
    // A monthly trigger fires even when it was built an hour earlier that day, because the last
    // build is not read.
    QTest::newRow("monthly, last build ignored") << monthly(9) << at(12, 9, 9, 0, 0) << at(12, 9, 10, 0, 0) << true;
    QTest::newRow("monthly, out of window") << monthly(9) << never << at(12, 9, 9, 0, 0) << false;
    QTest::newRow("monthly 0th never") << monthly(0) << never << at(12, 1, 10, 0, 0) << false;

    // A type other than Daily, Weekly and Monthly never fires.
    Schedule unknown = ten;
    unknown.type = 7;
    QTest::newRow("unknown kind") << unknown << never << at(12, 9, 10, 0, 0) << false;
}

void TimeTriggerTest::check()
{
    QFETCH(Schedule, schedule);
    QFETCH(QDateTime, lastBuild);
    QFETCH(QDateTime, now);
    QFETCH(bool, fires);

    // check is given DashboardClock::now(), which this clock pins to the row's moment while it is
    // in scope.
    const ScopedDashboardClock clock([now] { return now; });
    XPtr<TimeTriggerItem> trigger = makeTrigger(schedule);
    const TriggerItem::Answer answer = trigger->check(lastBuild, DashboardClock::now());
    QCOMPARE(answer.fires, fires);
    // Checking a time trigger never reports a change of state.
    QVERIFY(!answer.stateChanged);
    // A firing answer names today's date at the build time, or at midnight when that time is null;
    // a silent answer names a default Occurrence.
    const QTime occurrenceTime = schedule.buildTime.isValid() ? schedule.buildTime : QTime(0, 0);
    QCOMPARE(answer.occurrence,
             fires ? TriggerItem::Occurrence(now.date(), occurrenceTime) : TriggerItem::Occurrence());
}

// The window holds several ticks: every answer names the same occurrence, so
// the project that remembers it starts one build. The next day is another.
void TimeTriggerTest::oneOccurrencePerWindowAndANewOneNextDay()
{
    XPtr<TimeTriggerItem> trigger = makeTrigger(daily(QTime(10, 0)));
    QDateTime lastBuild;
    QList<TriggerItem::Occurrence> started;
    for (int day = 9; day <= 10; ++day) {
        // Ticks two seconds apart from 09:59:50.300 land in the window at 09:59:56.300,
        // 09:59:58.300, 10:00:00.300 and 10:00:02.300. That gives four firing answers a day, all
        // naming one occurrence.
        for (QDateTime tick = at(12, day, 9, 59, 50, 300); tick <= at(12, day, 10, 0, 10); tick = tick.addSecs(2)) {
            const ScopedDashboardClock clock([tick] { return tick; });
            const TriggerItem::Answer answer = trigger->check(lastBuild, DashboardClock::now());
            // Acts like a caller that remembers occurrences: a repeat is skipped, while a new one
            // starts a build and becomes the last build.
            if (!answer.fires || started.contains(answer.occurrence))
                continue;
            started.append(answer.occurrence);
            lastBuild = tick;
        }
    }
    // Two builds, one per day, even though every tick inside a window fired.
    QCOMPARE(started, (QList<TriggerItem::Occurrence>{{QDate(2026, 12, 9), QTime(10, 0)},
                                                      {QDate(2026, 12, 10), QTime(10, 0)}}));
}

void TimeTriggerTest::newTriggerTakesTheClocksTime()
{
    // The clock's milliseconds are dropped: 14:30:15.640 becomes a build time of 14:30:15.
    const ScopedDashboardClock clock([] { return at(12, 9, 14, 30, 15, 640); });
    TimeTriggerItem trigger;
    QCOMPARE(trigger.buildTime(), QTime(14, 30, 15));
    QCOMPARE(trigger.timeTriggerType(), int(TimeTriggerItem::Daily));
    QCOMPARE(trigger.weekDayList(), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    QCOMPARE(trigger.count(), 0);
}

void TimeTriggerTest::olderListEntryConstructor_data()
{
    QTest::addColumn<int>("everyNDays");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("buildTime");
    // The text is read as 24-hour time with or without seconds, or as 12-hour time with AM/PM.
    // Unreadable text leaves a null time, not a default one.
    QTest::newRow("written form") << 2 << "22:05:07" << QTime(22, 5, 7);
    QTest::newRow("minutes") << 1 << "06:30" << QTime(6, 30);
    QTest::newRow("12-hour") << 3 << "10:00 PM" << QTime(22, 0);
    QTest::newRow("unreadable") << 1 << "late" << QTime();
}

void TimeTriggerTest::olderListEntryConstructor()
{
    QFETCH(int, everyNDays);
    QFETCH(QString, text);
    QFETCH(QTime, buildTime);
    // The older constructor makes a daily trigger from a day interval and a time text; everyNWeeks
    // and dayOfMonth stay at 1.
    TimeTriggerItem trigger(everyNDays, text);
    QCOMPARE(trigger.timeTriggerType(), int(TimeTriggerItem::Daily));
    QCOMPARE(trigger.everyNDays(), everyNDays);
    // For the unreadable row only validity is compared, since a null QTime has no value to
    // compare.
    QCOMPARE(trigger.buildTime().isValid(), buildTime.isValid());
    if (buildTime.isValid())
        QCOMPARE(trigger.buildTime(), buildTime);
    QCOMPARE(trigger.everyNWeeks(), 1);
    QCOMPARE(trigger.dayOfMonth(), 1);
}

void TimeTriggerTest::description_data()
{
    QTest::addColumn<Schedule>("schedule");
    QTest::addColumn<QString>("text");
    // The texts keep a double space before the unit, and a null time prints as nothing.
    QTest::newRow("daily") << daily(QTime(9, 5, 7), 2) << "Triggered Daily, At Time: 09:05:07, Every 2  Days";
    QTest::newRow("daily, null time") << daily(QTime()) << "Triggered Daily, At Time: , Every 1  Days";
    // Days print in list order, each followed by a slash; 9 names no day and is skipped.
    QTest::newRow("weekly") << weekly(3, {1, 3, 9, 7})
                            << "Triggered Weekly, At Time: 10:00:00, Every 3  Weeks, "
                               "On the following days of week: Monday/Wednesday/Sunday/";
    // With no valid day the days clause is left out. A monthly trigger puts -th after the day
    // number, so 31 reads 31-th.
    QTest::newRow("weekly, no day") << weekly(1, {0}) << "Triggered Weekly, At Time: 10:00:00, Every 1  Weeks";
    QTest::newRow("monthly") << monthly(31) << "Triggered Monthly, At Time: 10:00:00, On 31-th day of month";
    Schedule unknown;
    unknown.type = -1;
    // An unknown type gives an empty description.
    QTest::newRow("unknown kind") << unknown << "";
}

void TimeTriggerTest::description()
{
    QFETCH(Schedule, schedule);
    QFETCH(QString, text);
    XPtr<TimeTriggerItem> trigger = makeTrigger(schedule);
    QCOMPARE(trigger->description(), text);
    // The type name and id are the same whatever the schedule.
    QCOMPARE(trigger->typeName(), QStringLiteral("Time Trigger"));
    QCOMPARE(trigger->typeId(), 0);
}

TOLVANE_TEST_MAIN(TimeTriggerTest)
#include "tst_timetrigger.moc"
