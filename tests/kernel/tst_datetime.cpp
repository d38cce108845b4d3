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
        QTest::newRow("seconds kept") << QDateTime(QDate(2026, 12, 8), QTime(1, 39, 5));
        QTest::newRow("end of century") << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59));
        QTest::newRow("old year") << QDateTime(QDate(1999, 1, 2), QTime(0, 0, 1));
    }

    void roundTrip()
    {
        QFETCH(QDateTime, dateTime);
        const QString text = KDateTimeText::toText(dateTime);
        QVERIFY(text.startsWith(QString::number(dateTime.date().year())));
        QCOMPARE(KDateTimeText::fromText(text), dateTime);
    }

    void readsOtherForms()
    {
        const QDateTime expected(QDate(2026, 3, 4), QTime(5, 6, 0));
        QCOMPARE(KDateTimeText::fromText("2026-03-04T05:06:00"), expected);
        const QString shortForm = QLocale::system().toString(expected, QLocale::ShortFormat);
        const QDateTime fromShort = KDateTimeText::fromText(shortForm);
        QVERIFY2(fromShort.isValid(), qPrintable(shortForm));
        QCOMPARE(fromShort.date().year(), 2026); // not 1926
        QVERIFY(!KDateTimeText::fromText("not a date").isValid());
        QVERIFY(!KDateTimeText::fromText("").isValid());
    }
};

TOLVANE_TEST_MAIN(TestDateTimeText)
#include "tst_datetime.moc"
