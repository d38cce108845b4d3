/*
 * Checks that KIProperty::getIntProperty reads stored text the way atoi does: leading blanks, an
 * optional sign, digits until the first other character. Where atoi's result would be undefined,
 * or where no number is found, the default is returned instead. Each row stores its text under "x"
 * in a fresh KIProperty and asks with the default -1.
 */
#include "KIProperty.h"

#include "TestMain.h"

#include <QtTest>

// Whole numbers read from properties: positions come from files a person may
// have edited, so every text must give a defined result.
class TestProperties : public QObject
{
    Q_OBJECT
private slots:
    void intPropertyReadsLikeAtoi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");

        QTest::newRow("plain") << "120" << 120;
        QTest::newRow("negative") << "-35" << -35;
        QTest::newRow("plus sign") << "+7" << 7;
        QTest::newRow("leading spaces") << "  \t42" << 42;
        QTest::newRow("trailing text") << "12px" << 12;
        QTest::newRow("fraction cut") << "3.9" << 3;
        QTest::newRow("leading zeros") << "0007" << 7;
        QTest::newRow("int max") << "2147483647" << 2147483647;
        // Written as -2147483647 - 1 because 2147483648 does not fit in an int before negation.
        QTest::newRow("int min") << "-2147483648" << (-2147483647 - 1);
        // One past the int range gives the default, not a wrapped value.
        QTest::newRow("above int") << "2147483648" << -1;
        QTest::newRow("below int") << "-2147483649" << -1;
        QTest::newRow("far above int") << "99999999999999999999999" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("no digits") << "abc" << -1;
        QTest::newRow("sign only") << "-" << -1;
        // A blank after the sign leaves no digits, so the default comes back.
        QTest::newRow("space after sign") << "- 4" << -1;
    }

    void intPropertyReadsLikeAtoi()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);

        KIProperty properties;
        properties.setProperty("x", text.toStdString());
        // -1 marks "no number". The rows that expect it are exactly the texts that give no number
        // or leave the int range.
        QCOMPARE(properties.getIntProperty("x", -1), expected);
    }

    void missingIntPropertyGivesDefault()
    {
        KIProperty properties;
        QCOMPARE(properties.getIntProperty("x", 17), 17);
    }
};

TOLVANE_TEST_MAIN(TestProperties)
#include "tst_properties.moc"
