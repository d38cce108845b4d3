/*
 * Data-driven tests for five string built-ins, run through the HollyfetTest harness after the
 * library is loaded once. Each _data slot first calls addCaseColumns(), then adds rows in this
 * order: argument tokens, "NAME=value" variables set before the call, expected return code,
 * expected variables afterwards, and expected log lines. Each test slot only hands the built-in's
 * name to runCase(), which runs every row of its data slot. Most rows that store a result build
 * their log lines with stored().
 */
#include "BuiltinHarness.h"
#include "TestMain.h"

#include "BuiltinFunctions.h"

#include <QObject>

using namespace HollyfetTest;

namespace {

// The two lines a store writes: stored("R", "mixed") gives "Set Varialbe :R, to new value:mixed"
// followed by an empty line, and the spelling must match the log exactly.
QStringList stored(const QString& name, const QString& value)
{
    return {"Set Varialbe :" + name + ", to new value:" + value, ""};
}

} // namespace

// "Change Case", "stringcompare", "stringreplace", "substring" and "Trim".
class StringsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void changeCase_data();
    void changeCase();
    void compare_data();
    void compare();
    void replace_data();
    void replace();
    void substring_data();
    void substring();
    void trim_data();
    void trim();
};

void StringsTest::initTestCase()
{
    loadBuiltins();
}

void StringsTest::changeCase_data()
{
    addCaseColumns();

    // ß upper-cases to "SS", so the result is longer than the input.
    QTest::newRow("upper") << QStringList{"-e", "Straße ä", "-u", "-o", "R"} << QStringList{} << 0
                           << QStringList{"R=STRASSE Ä"} << stored("R", "STRASSE Ä");
    QTest::newRow("lower") << QStringList{"-e", "MiXeD", "-l", "-o", "R"} << QStringList{} << 0
                           << QStringList{"R=mixed"} << stored("R", "mixed");
    // Both -l and -u are given, and -u takes effect.
    QTest::newRow("upper wins") << QStringList{"-e", "MiXeD", "-l", "-u", "-o", "R"} << QStringList{} << 0
                                << QStringList{"R=MIXED"} << stored("R", "MIXED");
    QTest::newRow("neither: unchanged") << QStringList{"-e", "MiXeD", "-o", "R"} << QStringList{} << 0
                                        << QStringList{"R=MiXeD"} << stored("R", "MiXeD");
    // -r writes the result back into the input variable V and -o writes it to W as well, so the
    // log holds two stores, V first.
    QTest::newRow("replace and store to other")
        << QStringList{"-a", "V", "-u", "-r", "-o", "W"} << QStringList{"V=abc"} << 0 << QStringList{"V=ABC", "W=ABC"}
        << stored("V", "ABC") + stored("W", "ABC");
    // V holds "x$Y"; it is resolved with Y=z before the case change, giving "XZ", while V itself
    // stays unresolved.
    QTest::newRow("variable resolved") << QStringList{"-a", "V", "-u", "-o", "R"} << QStringList{"V=x$Y", "Y=z"}
                                       << 0 << QStringList{"R=XZ", "V=x$Y"} << stored("R", "XZ");
    QTest::newRow("expression resolved") << QStringList{"-e", "$(Y)1", "-u", "-o", "R"} << QStringList{"Y=z"} << 0
                                         << QStringList{"R=Z1"} << stored("R", "Z1");
    // With neither -o nor -r, the call returns 0 but sets no variable and writes no log.
    QTest::newRow("neither output: computed and dropped")
        << QStringList{"-e", "abc", "-u"} << QStringList{} << 0 << QStringList{} << QStringList{};
    QTest::newRow("no input") << QStringList{"-u", "-o", "R"} << QStringList{} << -1 << QStringList{"!R"}
                              << QStringList{"Error: the input string is empty!", ""};
}

void StringsTest::changeCase()
{
    runCase(BIStringCaseNamespace::Name);
}

void StringsTest::compare_data()
{
    addCaseColumns();
    // Compare rows expect no variables and no log; only the return code matters: 1 greater, 2
    // equal, 3 less, 4 empty, 5 not empty, 6 contains, 7 does not contain.
    const auto row = [](const char* name, const QStringList& tokens, const QStringList& before, int result) {
        QTest::newRow(name) << tokens << before << result << QStringList{} << QStringList{};
    };

    row("equal ignoring case", {"-1", "compare", "-3", "abc", "-5", "ABC"}, {}, 2);
    // With -6 the comparison is case sensitive, and "abc" sorts after "ABC", so the result is 1.
    row("case sensitive: lower after upper", {"-1", "compare", "-3", "abc", "-5", "ABC", "-6"}, {}, 1);
    row("less", {"-1", "compare", "-3", "abc", "-5", "abd"}, {}, 3);
    row("greater", {"-1", "compare", "-3", "b", "-5", "a"}, {}, 1);
    // A resolves "$C-x" to "1-x", which equals B, so the result is 2.
    row("variables, resolved", {"-1", "compare", "-2", "A", "-4", "B"}, {"A=$C-x", "B=1-x", "C=1"}, 2);
    // String 2 is taken from variable B ("b") and not from the expression "a", so "a" against "b"
    // gives 3.
    row("variable 2 wins over expression 2", {"-1", "compare", "-3", "a", "-4", "B", "-5", "a"}, {"B=b"}, 3);
    row("expression 2 when variable 2 is empty", {"-1", "compare", "-3", "x", "-5", "$B"}, {"B=x"}, 2);
    // Even "empty" requires a second string, as the row "string 2 missing" shows.
    row("empty through a variable", {"-1", "empty", "-2", "E", "-5", "x"}, {"E="}, 4);
    row("not empty", {"-1", "empty", "-3", "a", "-5", "x"}, {}, 5);
    row("contains ignoring case", {"-1", "contains", "-3", "Hello World", "-5", "WORLD"}, {}, 6);
    row("does not contain with case", {"-1", "contains", "-3", "Hello World", "-5", "WORLD", "-6"}, {}, 7);

    QTest::newRow("string 1 missing") << QStringList{"-1", "empty", "-5", "x"} << QStringList{} << -1
                                      << QStringList{} << QStringList{"Error: string1 is empty!", ""};
    QTest::newRow("string 2 missing") << QStringList{"-1", "empty", "-3", "x"} << QStringList{} << -1
                                      << QStringList{} << QStringList{"Error: string2 is empty!", ""};
    // Operation names are matched with case, so "Compare" is rejected with -2.
    QTest::newRow("unknown operation") << QStringList{"-1", "Compare", "-3", "a", "-5", "a"} << QStringList{} << -2
                                       << QStringList{} << QStringList{"Error: no such operation:Compare", ""};
}

void StringsTest::compare()
{
    runCase(BIStringCompareNamespace::Name);
}

void StringsTest::replace_data()
{
    addCaseColumns();
    // Every row prepends "-o R" and expects a return of 0 with R holding the result.
    const auto row = [](const char* name, const QStringList& tokens, const QString& result) {
        QTest::newRow(name) << QStringList{"-o", "R"} + tokens << QStringList{} << 0 << QStringList{"R=" + result}
                            << stored("R", result);
    };

    // Each "a" in "aa" becomes "aa", giving "aaaa"; if the inserted text were scanned again, this
    // would never end.
    row("inserted text is not searched again", {"-e", "aa", "-2", "a", "-1", "aa"}, "aaaa");
    row("ignoring case", {"-e", "Hello hello", "-2", "HELLO", "-1", "X"}, "X X");
    row("with case", {"-e", "Hello hello", "-2", "hello", "-1", "X", "-3"}, "Hello X");
    row("replace all: the same single pass", {"-e", "a-b-c", "-2", "-", "-1", "+", "-4"}, "a+b+c");
    row("no replacement removes", {"-e", "a-b-c", "-2", "-"}, "abc");
    // Unlike Change Case, an unset input variable is not an error here: the empty text is returned
    // as an empty R.
    row("unknown variable: an empty text", {"-a", "P", "-2", "x", "-1", "y"}, "");

    QTest::newRow("empty find text is an error")
        << QStringList{"-e", "abc", "-2", "", "-1", "-", "-o", "R"} << QStringList{} << -1 << QStringList{"!R"}
        << QStringList{"Error: the string to find is empty!", ""};
    QTest::newRow("no find text is an error")
        << QStringList{"-e", "abc", "-1", "-", "-o", "R"} << QStringList{} << -1 << QStringList{"!R"}
        << QStringList{"Error: the string to find is empty!", ""};
    // Without -o, -r stores the result back into P.
    QTest::newRow("replace the input variable")
        << QStringList{"-a", "P", "-r", "-2", "\\", "-1", "/"} << QStringList{"P=a\\b\\c"} << 0
        << QStringList{"P=a/b/c"} << stored("P", "a/b/c");
}

void StringsTest::replace()
{
    runCase(BIStringReplaceNamespace::Name);
}

void StringsTest::substring_data()
{
    addCaseColumns();
    // firstLines holds any log lines expected before the store lines.
    const auto row = [](const char* name, const QString& text, const QStringList& options, const QString& result,
                        const QStringList& firstLines = {}) {
        QTest::newRow(name) << QStringList{"-e", text, "-o", "R"} + options << QStringList{} << 0
                            << QStringList{"R=" + result} << firstLines + stored("R", result);
    };
    const auto error = [](const char* name, const QString& text, const QStringList& options, const QString& message) {
        QTest::newRow(name) << QStringList{"-e", text, "-o", "R"} + options << QStringList{} << -1
                            << QStringList{"!R"} << QStringList{message, ""};
    };
    const QStringList tillEnd = {"No endstring, will get the substring till end", ""};

    // Positions count from zero: start 1 with length 2 in "abcdef" gives "bc".
    row("start and length", "abcdef", {"-1", "1", "-2", "2"}, "bc");
    // A start of -3 counts from the end, so the result is the last three characters.
    row("negative start counts from the end", "abcdef", {"-1", "-3"}, "def");
    // A start past the end gives an empty result and still returns 0.
    row("start beyond the end", "abcdef", {"-1", "10"}, "");
    row("length beyond the end", "abcdef", {"-1", "4", "-2", "10"}, "ef");
    error("only a length", "abcdef", {"-2", "2"}, "Error: start position is not correct!");
    error("start not a number", "abcdef", {"-1", "1x"}, "Error: start position is not correct!");
    error("length not a number", "abcdef", {"-1", "1", "-2", "y"}, "Error: length is not correct!");

    row("between markers", "x[y]z", {"-3", "[", "-4", "]"}, "y");
    row("markers included", "x[y]z", {"-3", "[", "-4", "]", "-5"}, "[y]");
    row("equal markers", "say \"hi\" now", {"-3", "\"", "-4", "\""}, "hi");
    row("equal markers included", "say \"hi\" now", {"-3", "\"", "-4", "\"", "-5"}, "\"hi\"");
    // The end marker is searched after the start marker: "--" at 0, then "--" at 3, so with -5 the
    // result is "--a--".
    row("equal word markers included", "--a--b--", {"-3", "--", "-4", "--", "-5"}, "--a--");
    row("markers ignoring case", "aXbYc", {"-3", "x", "-4", "y"}, "b");
    error("markers with case", "aXbYc", {"-3", "x", "-4", "y", "-6"}, "Error: Can not find start string!");
    // When the end marker is missing or not found, the text runs from after the start marker to
    // the end, and a note is logged first.
    row("no end marker: till the end", "x[y]z", {"-3", "["}, "y]z", tillEnd);
    row("end marker not found: till the end", "x[y]z", {"-3", "[", "-4", ")"}, "y]z", tillEnd);
    // With only an end marker, the text runs from the beginning up to that marker.
    row("only an end marker", "x[y]z", {"-4", "]"}, "x[y");
    row("no position and no markers: unchanged", "x[y]z", {}, "x[y]z");
}

void StringsTest::substring()
{
    runCase(BIStringSubstringNamespace::Name);
}

void StringsTest::trim_data()
{
    addCaseColumns();

    // Without -g, the stored value "  $X  " is trimmed as it is, giving "$X"; with -g it is
    // resolved first, giving "1".
    QTest::newRow("variable as stored") << QStringList{"-a", "V", "-o", "R"} << QStringList{"V=  $X  ", "X=1"} << 0
                                        << QStringList{"R=$X"} << stored("R", "$X");
    QTest::newRow("variable resolved") << QStringList{"-a", "V", "-g", "-o", "R"} << QStringList{"V=  $X  ", "X=1"}
                                       << 0 << QStringList{"R=1"} << stored("R", "1");
    QTest::newRow("expression as given") << QStringList{"-e", "$X", "-o", "R"} << QStringList{"X=1"} << 0
                                         << QStringList{"R=$X"} << stored("R", "$X");
    // The expression resolves to " padded " and is trimmed afterwards.
    QTest::newRow("expression resolved, then trimmed")
        << QStringList{"-e", "$X", "-g", "-o", "R"} << QStringList{"X= padded "} << 0 << QStringList{"R=padded"}
        << stored("R", "padded");
    // Tabs and spaces at both ends are removed and the inner space is kept.
    QTest::newRow("replace in place") << QStringList{"-a", "V", "-r"} << QStringList{"V=\t a b \t"} << 0
                                      << QStringList{"V=a b"} << stored("V", "a b");
    QTest::newRow("no input") << QStringList{"-o", "R"} << QStringList{} << -1 << QStringList{"!R"}
                              << QStringList{"Error: the input string is empty!", ""};
}

void StringsTest::trim()
{
    runCase(BIStringTrimNamespace::Name);
}

TOLVANE_TEST_MAIN(StringsTest)
#include "tst_strings.moc"
