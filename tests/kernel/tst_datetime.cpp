/*
 * Checks how KDateTimeText writes and reads date-times and times. A written date-time must begin
 * with its full year and read back unchanged. The readers must also accept ISO text, the short and
 * long forms of the system locale or of a given locale, and 12-hour text. QtTest first runs each
 * _data slot to fill a table of rows, then calls the matching test once per row, where QFETCH
 * pulls out that row's columns. Two-digit years are expected to land in the 2000s, so "12/8/26"
 * reads as 2026 rather than 1926.
 */
#include "KDateTimeText.h"

#include "TestMain.h"

#include <QtTest>

class TestDateTimeText : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        // The rows carry whole seconds and no milliseconds, so the exact QCOMPARE of the round
        // trip holds only if the written text keeps the seconds field.
        QTest::newRow("seconds kept") << QDateTime(QDate(2026, 12, 8), QTime(1, 39, 5));
        QTest::newRow("end of century") << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
        QTest::newRow("old year") << QDateTime(QDate(1999, 1, 2), QTime(0, 0, 1));
    }

    void roundTrip()
    {
        QFETCH(QDateTime, dateTime);
        const QString text = KDateTimeText::toText(dateTime);
        // QString::number(2026) is "2026", so the text must open with all four digits of the year;
        // a form that writes a two-digit year fails here.
        QVERIFY(text.startsWith(QString::number(dateTime.date().year())));
        QCOMPARE(KDateTimeText::fromText(text), dateTime);
    }

    void readsOtherForms()
    {
        const QDateTime expected(QDate(2026, 3, 4), QTime(5, 6, 0));
        QCOMPARE(KDateTimeText::fromText("2026-03-04T05:06:00"), expected);
        // The short format depends on the machine running the test, so QVERIFY2 prints the text on
        // failure and shows which form could not be read.
        const QString shortForm = QLocale::system().toString(expected, QLocale::ShortFormat);
        const QDateTime fromShort = KDateTimeText::fromText(shortForm);
        QVERIFY2(fromShort.isValid(), qPrintable(shortForm));
        QCOMPARE(fromShort.date().year(), 2026); // not 1926
        QVERIFY(!KDateTimeText::fromText("not a date").isValid());
        QVERIFY(!KDateTimeText::fromText("").isValid());
    }

    void oldLocaleDatesKeepTheCentury_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("expected");
        // Each row passes its locale explicitly, so the result does not depend on the machine; the
        // US row is month/day with 12-hour time, the German row day.month with 24-hour time.
        QTest::newRow("us, two-digit year") << "12/8/26 9:59 PM" << QLocale(QLocale::English, QLocale::UnitedStates)
                                            << QDateTime(QDate(2026, 12, 8), QTime(21, 59));
        QTest::newRow("german, two-digit year") << "08.12.26 21:59" << QLocale(QLocale::German, QLocale::Germany)
                                                << QDateTime(QDate(2026, 12, 8), QTime(21, 59));
        QTest::newRow("british, four-digit year") << "08/12/2026 21:59"
                                                  << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                                  << QDateTime(QDate(2026, 12, 8), QTime(21, 59));
    }

    void oldLocaleDatesKeepTheCentury()
    {
        QFETCH(QString, text);
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, expected);
        QCOMPARE(KDateTimeText::fromText(text, locale), expected);
    }

    void timeIsWrittenWithSeconds_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("morning") << QTime(9, 5, 7) << "09:05:07";
        QTest::newRow("midnight") << QTime(0, 0) << "00:00:00";
        // The 999 ms are dropped, not rounded: 23:59:59.999 is written as 23:59:59, while rounding
        // would have produced 00:00:00.
        QTest::newRow("milliseconds dropped") << QTime(23, 59, 59, 999) << "23:59:59";
    }

    void timeIsWrittenWithSeconds()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QCOMPARE(KDateTimeText::timeToText(time), text);
        // Reading back is compared against the same time with milliseconds stripped, because the
        // text holds only whole seconds.
        QCOMPARE(KDateTimeText::timeFromText(text), QTime(time.hour(), time.minute(), time.second()));
    }

    void timeReadsOlderForms_data()
    {
        const QLocale c = QLocale::c();
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("written form") << "22:05:07" << c << QTime(22, 5, 7);
        QTest::newRow("minutes only") << "22:05" << c << QTime(22, 5);
        QTest::newRow("one-digit hour") << "9:05:00" << c << QTime(9, 5);
        QTest::newRow("spaces around") << "  07:30 " << c << QTime(7, 30);
        // These rows build their text with Qt's own locale formatting, so they follow whatever
        // pattern the installed locale data gives for the US.
        QTest::newRow("us short") << us.toString(QTime(22, 5), QLocale::ShortFormat) << us << QTime(22, 5);
        QTest::newRow("us long with zone") << us.toString(QTime(22, 5, 7), QLocale::LongFormat) << us << QTime(22, 5, 7);
        // A zone abbreviation after the time is expected to be ignored, even one that differs from
        // the zone the locale would write.
        QTest::newRow("german long, other zone") << "22:05:07 MEZ" << german << QTime(22, 5, 7);
        QTest::newRow("12-hour in any locale") << "10:05:07 PM" << german << QTime(22, 5, 7);
        // 12 am is midnight, so "12:30 am" must read as 00:30 rather than 12:30.
        QTest::newRow("12-hour lower case") << "12:30 am" << c << QTime(0, 30);
        // U+202F is the narrow no-break space that some locale data put before AM/PM; it has to
        // count as a separator like an ordinary space.
        QTest::newRow("12-hour, narrow space") << QString("1:15%1PM").arg(QChar(0x202F)) << c << QTime(13, 15);
        QTest::newRow("empty") << "" << c << QTime();
        QTest::newRow("not a time") << "soon" << c << QTime();
        // Rows that must fail carry a null QTime, and for them the test only checks that the
        // result is invalid as well.
        QTest::newRow("hour out of range") << "25:00" << c << QTime();
    }

    void timeReadsOlderForms()
    {
        QFETCH(QString, text);
        QFETCH(QLocale, locale);
        QFETCH(QTime, expected);
        const QTime time = KDateTimeText::timeFromText(text, locale);
        // Comparing validity first lets the failing rows pass without comparing two invalid QTime
        // values; real times are then compared in full.
        QCOMPARE(time.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(time, expected);
    }

    void timeReadsTheSystemLocaleForms()
    {
        const QTime time(21, 4, 3);
        const QLocale locale = QLocale::system();
        const QString shortForm = locale.toString(time, QLocale::ShortFormat);
        // When the system short format has no seconds field ('s'), the short text loses the 3
        // seconds, so 21:04 is expected instead of 21:04:03.
        const QTime expectedShort = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('s'))
                                        ? time : QTime(21, 4);
        QCOMPARE(KDateTimeText::timeFromText(shortForm), expectedShort);
        // The long form is expected to carry seconds, so it must read back as the full 21:04:03.
        QCOMPARE(KDateTimeText::timeFromText(locale.toString(time, QLocale::LongFormat)), time);
    }
};

TOLVANE_TEST_MAIN(TestDateTimeText)
#include "tst_datetime.moc"
