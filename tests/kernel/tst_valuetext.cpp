// What a view shows of a value: short values whole, long ones cut on a
// character, never through one, with the mark naming the whole length; and
// what an editor of bounded length may hold whole.
#include "KValueText.h"

#include "TestMain.h"

#include <QtTest>

namespace {

// Appends the text to itself, so a transformed value is twice as long as its bytes decode to and
// can pass the limit when the raw value would not.
QString doubled(const QString& text)
{
    return text + text;
}

} // namespace

class TestValueText : public QObject
{
    Q_OBJECT
private slots:
    // Every row is shown with a limit of 4, counted in UTF-16 units rather than bytes, which is
    // why twelve bytes of three-byte characters still fit whole.
    void shown_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("transformed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << false << QString();
        QTest::newRow("at the limit") << QByteArray("abcd") << false << QStringLiteral("abcd");
        // The cut mark is given the byte length of the whole value, 5 here, not the length of what
        // is shown.
        QTest::newRow("one past") << QByteArray("abcde") << false
                                  << QStringLiteral("abcd") + KValueText::cutMark(5);
        QTest::newRow("three-byte characters at the limit")
            << QByteArray("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") << false
            << QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac");
        // Fifteen bytes make five characters, so four are kept and the mark names all 15 bytes.
        QTest::newRow("cut after a three-byte character")
            << QByteArray("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") << false
            << QString::fromUtf8("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") + KValueText::cutMark(15);
        // The fourth unit would be the first half of a pair.
        QTest::newRow("cut before a character outside the basic plane")
            << QByteArray("abc\xf0\x9d\x84\x9e" "d") << false << QStringLiteral("abc") + KValueText::cutMark(8);
        // The two trailing bytes end no character and decode to replacement characters, yet the
        // mark still names the five raw bytes.
        QTest::newRow("bytes of no character, one replacement each")
            << QByteArray("abc\xe2\x82") << false << QStringLiteral("abc\uFFFD") + KValueText::cutMark(5);
        QTest::newRow("transformed within the limit") << QByteArray("ab") << true << QStringLiteral("abab");
        // "abc" becomes "abcabc", six units, and is cut to "abca"; the mark names 3, the byte
        // length before the transform.
        QTest::newRow("transformed past the limit")
            << QByteArray("abc") << true << QStringLiteral("abca") + KValueText::cutMark(3);
        // A megabyte value still shows only four characters, so the work and the result stay
        // small.
        QTest::newRow("long") << QByteArray(1 << 20, 'x') << false << QStringLiteral("xxxx") + KValueText::cutMark(1 << 20);
    }

    void shown()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, transformed);
        QFETCH(QString, expected);
        // The value is passed as a view over the QByteArray's bytes, so the row's data must
        // outlive the call.
        const std::string_view bytes(value.constData(), size_t(value.size()));
        QCOMPARE(KValueText::shown(bytes, transformed ? &doubled : nullptr, 4), expected);
    }

    // The same limit of 4 applies, but whole takes it before the transform, the reverse of shown's
    // argument order.
    void whole_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("transformed");
        QTest::addColumn<bool>("fits");
        QTest::newRow("empty") << QByteArray() << false << true;
        QTest::newRow("at the limit") << QByteArray("abcd") << false << true;
        QTest::newRow("one past") << QByteArray("abcde") << false << false;
        QTest::newRow("three-byte characters at the limit")
            << QByteArray("\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac") << false << true;
        // Doubled, "abc" is six units, over the limit of 4, so no text is returned.
        QTest::newRow("past the limit once transformed") << QByteArray("abc") << true << false;
        QTest::newRow("far past the limit") << QByteArray(1 << 20, 'x') << false << false;
    }

    void whole()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, transformed);
        QFETCH(bool, fits);
        const std::string_view bytes(value.constData(), size_t(value.size()));
        // An empty optional means the value would not fit the editor whole.
        const std::optional<QString> text = KValueText::whole(bytes, 4, transformed ? &doubled : nullptr);
        QCOMPARE(text.has_value(), fits);
        // The expected text is the transform applied to the whole value, so nothing may be cut
        // when it fits.
        if (fits)
            QCOMPARE(*text, QString::fromUtf8(transformed ? value + value : value));
    }
};

TOLVANE_TEST_MAIN(TestValueText)
#include "tst_valuetext.moc"
