/*
 * Tests UILabel in two ways. Setting text longer than 100 characters on one line should turn the
 * next blank or tab into a line break, with the count restarting after each existing break.
 * Calling onValueChanged should colour the label's text by whether its bound field holds a value.
 * Each wrap row pairs the text given to setText with the text the label reports back.
 */
#include "UIAutoCompleteLineEdit.h"
#include "UIFieldKinds.h"
#include "UILabel.h"

#include "IConfigItem.h"

#include "TestMain.h"

#include <QPalette>
#include <QtTest>

namespace {
QString repeated(char c, int count)
{
    return QString(count, QLatin1Char(c));
}
} // namespace

class LabelTest : public QObject
{
    Q_OBJECT
private slots:
    void wrapsLongLinesAtBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");

        // Nine groups of nine w's plus a blank give 90 characters, and nine more w's make 99; the
        // QCOMPARE guards this arithmetic so the row really tests a line just under the limit.
        const QString words99 = (repeated('w', 9) + QLatin1Char(' ')).repeated(9) + repeated('w', 9);
        QCOMPARE(words99.size(), 99);
        QTest::newRow("99 characters with blanks") << words99 << words99;
        QTest::newRow("250 characters without blanks") << repeated('x', 250) << repeated('x', 250);
        // A blank while the line holds 100 characters stays; the next one breaks.
        QTest::newRow("blank after 100 characters")
            << repeated('x', 100) + " yyy zzz" << repeated('x', 100) + " yyy\nzzz";
        // Unlike the row above, the blank comes after 101 characters, so it becomes the break; the
        // short rest " zzz" then stays on the new line.
        QTest::newRow("blank after 101 characters")
            << repeated('x', 101) + " yyy zzz" << repeated('x', 101) + "\nyyy zzz";
        QTest::newRow("tab after 101 characters")
            << repeated('x', 101) + "\tyyy" << repeated('x', 101) + "\nyyy";
        // The count restarts at each line: a line break counts as one.
        QTest::newRow("line break before the long line")
            << repeated('a', 60) + "\n" + repeated('b', 99) + " c " + repeated('d', 5)
            << repeated('a', 60) + "\n" + repeated('b', 99) + " c\n" + repeated('d', 5);
        // After the line feed, 100 b's are followed by a break, while 99 b's after "\n" in the row
        // above kept their blank; this matches the rule that the break itself counts as one.
        QTest::newRow("carriage return and line feed")
            << repeated('a', 60) + "\r\n" + repeated('b', 100) + " c"
            << repeated('a', 60) + "\r\n" + repeated('b', 100) + "\nc";
        QTest::newRow("a short line after a break")
            << repeated('a', 90) + "\n" + repeated('b', 20) + " c" << repeated('a', 90) + "\n" + repeated('b', 20) + " c";
        // The b's and their blank stay on the line after the first inserted break, but adding the
        // 101 c's takes that line past 100, so the blank before d breaks.
        QTest::newRow("two breaks")
            << repeated('a', 101) + " " + repeated('b', 100) + " " + repeated('c', 101) + " d"
            << repeated('a', 101) + "\n" + repeated('b', 100) + " " + repeated('c', 101) + "\nd";
    }

    void wrapsLongLinesAtBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        UILabel label(nullptr, nullptr, Qt::WindowFlags());
        label.setText(text);
        QCOMPARE(label.text(), shown);
    }

    // A label bound to a field shows whether the field holds a value;
    // unbound it keeps its palette.
    void coloursAfterTheBoundField()
    {
        const QColor empty(128, 0, 0);
        const QColor filled(0, 0, 0);
        const auto textColours = [](const UILabel& label) {
            return QPair<QColor, QColor>(label.palette().color(QPalette::Active, QPalette::WindowText),
                                         label.palette().color(QPalette::Inactive, QPalette::WindowText));
        };

        UILabel label(nullptr, nullptr, Qt::WindowFlags());
        QPalette own = label.palette();
        own.setColor(QPalette::WindowText, Qt::blue);
        label.setPalette(own);
        // With no bound field, onValueChanged must leave the palette set by hand untouched.
        label.onValueChanged();
        QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::blue));

        UIAutoCompleteLineEdit edit;
        UILineEdit field("LineEdit", XPtr<IConfigItem>(new IConfigItem), &edit, nullptr);
        // Binding alone already applies the empty colour, before any onValueChanged call, to both
        // the active and inactive groups.
        label.setControlObject(&field);
        QCOMPARE(textColours(label), qMakePair(empty, empty));
        // The field's text is changed through the QLineEdit base directly, and the label only
        // updates when onValueChanged is called by hand.
        edit.QLineEdit::setText("value");
        label.onValueChanged();
        QCOMPARE(textColours(label), qMakePair(filled, filled));
        edit.QLineEdit::setText(QString());
        label.onValueChanged();
        QCOMPARE(textColours(label), qMakePair(empty, empty));
    }
};

TOLVANE_TEST_MAIN(LabelTest)
#include "tst_label.moc"
