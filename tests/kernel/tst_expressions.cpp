/*
 * Checks calcExpression against a table of expressions, recording whether each parses, whether the
 * result is true and the result's text. Rows are written as the text is after variables were
 * substituted, so a $RETURN left in place is plain text. Two numbers compare as numbers, and
 * anything else compares as text. Malformed input is expected to return false and leave a false,
 * empty result rather than throw.
 */
#include "AnyValue.h"

#include "TestMain.h"

#include <QtTest>

class TestExpressions : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<bool>("isTrue");
        QTest::addColumn<QString>("value");

        // The default return conditions, after $RETURN was resolved.
        QTest::newRow("return 0 == 0") << "0==0" << true << true << "1";
        // A comparison yields 1 or 0 as its value text.
        QTest::newRow("return -1 == 0") << "-1==0" << true << false << "0";
        QTest::newRow("return -1 != 0") << "-1!=0" << true << true << "1";
        QTest::newRow("spaces") << " 3 == 3 " << true << true << "1";
        // Truth table of the logical operators.
        QTest::newRow("or ff") << "0||0" << true << false << "0";
        QTest::newRow("or tf") << "1||0" << true << true << "1";
        QTest::newRow("and tf") << "1&&0" << true << false << "0";
        QTest::newRow("and tt") << "1&&2" << true << true << "1";
        QTest::newRow("not") << "!0" << true << true << "1";
        // A word that is not false-like is true, so !abc negates a true value and gives 0.
        QTest::newRow("not text") << "!abc" << true << false << "0";
        // && binds tighter than ||, so this is 1||(0&&0), which is 1; the next row forces
        // (1||0)&&0, which is 0.
        QTest::newRow("precedence") << "1||0&&0" << true << true << "1";
        QTest::newRow("parentheses") << "(1||0)&&0" << true << false << "0";
        QTest::newRow("compound") << "0 == 0 && Fail != Success" << true << true << "1";
        // Numbers against numbers compare as numbers, otherwise as text.
        QTest::newRow("numeric less") << "9 < 10" << true << true << "1";
        // Text compares character by character: "b" sorts after "a", so b < abc is false even
        // though "b" is shorter.
        QTest::newRow("text less") << "b < abc" << true << false << "0";
        QTest::newRow("numeric equal forms") << "1.50 == 1.5" << true << true << "1";
        // Quoted text that looks numeric still compares as numbers: 10 > 9 holds, whereas as text
        // "10" would sort before "9".
        QTest::newRow("quoted numbers compare numerically") << "\"10\" > \"9\"" << true << true << "1";
        QTest::newRow("number against word") << "10 == ten" << true << false << "0";
        QTest::newRow("text equality") << "Success==Success" << true << true << "1";
        QTest::newRow("quoted blanks") << "\"a b\" == \"a b\"" << true << true << "1";
        QTest::newRow("le ge") << "2<=2 && 3>=4" << true << false << "0";
        // Arithmetic.
        QTest::newRow("sum") << "5+1" << true << true << "6";
        QTest::newRow("product first") << "2+3*4" << true << true << "14";
        QTest::newRow("division") << "7/2" << true << true << "3.5";
        QTest::newRow("unary minus") << "-(2-5)" << true << true << "3";
        // With a word on one side, + joins text, so abc+1 gives abc1.
        QTest::newRow("text concatenation") << "abc+1" << true << true << "abc1";
        // Truth of plain values.
        QTest::newRow("word") << "Success" << true << true << "Success";
        // FALSE in any letter case is false, yet the value keeps the text as written.
        QTest::newRow("FALSE any case") << "fAlSe" << true << false << "fAlSe";
        QTest::newRow("zero text") << "\"0\"" << true << false << "0";
        QTest::newRow("empty text") << "\"\"" << true << false << "";
        // Paths and version numbers that hold dots, slashes and dashes stay single words and are
        // not read as arithmetic.
        QTest::newRow("path word") << "C:/build/out-1.txt" << true << true << "C:/build/out-1.txt";
        QTest::newRow("version word") << "1.10.2" << true << true << "1.10.2";
        // The unresolved $RETURN still parses, but comparing it with 0 as text is false.
        QTest::newRow("unresolved reference") << "$RETURN==0" << true << false << "0";
        // Malformed input answers false and never throws.
        QTest::newRow("empty") << "" << false << false << "";
        QTest::newRow("blank") << " " << false << false << "";
        QTest::newRow("dangling operator") << "1==" << false << false << "";
        QTest::newRow("lone equals") << "a=b" << false << false << "";
        QTest::newRow("unclosed parenthesis") << "(1==1" << false << false << "";
        QTest::newRow("extra parenthesis") << "1==1)" << false << false << "";
        QTest::newRow("unterminated string") << "\"abc" << false << false << "";
        // Division by zero counts as a failed parse rather than an infinite value.
        QTest::newRow("division by zero") << "1/0" << false << false << "";
        // Without spaces, a-b is read as one true word; with spaces, the next row is a subtraction
        // of words, which fails.
        QTest::newRow("text arithmetic") << "a-b" << true << true << "a-b";
        QTest::newRow("minus on words") << "a - b" << false << false << "";
        // 5000 levels of parentheses are expected to fail to parse.
        QTest::newRow("deep nesting") << QString(5000, QLatin1Char('(')) + "1" + QString(5000, QLatin1Char(')'))
                                      << false << false << "";
    }

    void evaluate()
    {
        QFETCH(QString, expression);
        QFETCH(bool, parses);
        QFETCH(bool, isTrue);
        QFETCH(QString, value);

        AnyValue result;
        QCOMPARE(calcExpression(expression.toStdString(), result), parses);
        // The truth and the text are checked even when parsing fails; for those rows they must be
        // false and empty.
        QCOMPARE(result.isTrue(), isTrue);
        QCOMPARE(QString::fromStdString(result.getStringValue()), value);
    }
};

TOLVANE_TEST_MAIN(TestExpressions)
#include "tst_expressions.moc"
