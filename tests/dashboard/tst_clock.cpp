/*
 * Checks that DashboardClock::now follows the system clock unless a ScopedDashboardClock is alive.
 * While scopes are nested, the innermost source answers, and ending a scope restores the one
 * before it.
 */
#include "DashboardClock.h"

#include "TestMain.h"

#include <QtTest>

class ClockTest : public QObject
{
    Q_OBJECT
private slots:
    void followsTheSystemClockByDefault()
    {
        // The reading is taken between two system readings, so it must fall between them.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = DashboardClock::now();
        QVERIFY(now >= before);
        QVERIFY(now <= QDateTime::currentDateTime());
    }

    void scopedSourcesNestAndRestore()
    {
        const QDateTime outer(QDate(2026, 1, 5), QTime(10, 0));
        const QDateTime inner(QDate(2030, 2, 6), QTime(23, 59, 59));
        {
            ScopedDashboardClock outerClock([&] { return outer; });
            QCOMPARE(DashboardClock::now(), outer);
            {
                ScopedDashboardClock innerClock([&] { return inner; });
                QCOMPARE(DashboardClock::now(), inner);
            }
            QCOMPARE(DashboardClock::now(), outer);
        }
        // With both scopes gone, now is back within five seconds of the system clock.
        QVERIFY(qAbs(DashboardClock::now().secsTo(QDateTime::currentDateTime())) < 5);
    }
};

TOLVANE_TEST_MAIN(ClockTest)
#include "tst_clock.moc"
