/*
 * Checks the behaviour every built-in shares, driven through the harness's callBuiltin: quote
 * stripping, option parsing as "Edit Variable" performs it, the reach of a "--" token, calls made
 * with no document, and user text holding printf-style conversions. Each case passes a token list
 * and a document, then compares the returned result, log, standard error and standard output with
 * its expected values, and reads the document back with verifyVariables. initTestCase must run
 * first so that loadBuiltins has set up the built-ins the later calls name.
 */
#include "BuiltinHarness.h"
#include "TestMain.h"

#include "BuiltinCommon.h"
#include "BuiltinFunctions.h"

#include <QObject>

using namespace HollyfetTest;

// What every built-in shares: reading quoted values, option parsing that
// never ends the process, the log lines, and a call without a document.
class FrameTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void stripQuotes_data();
    void stripQuotes();
    void optionParsing_data();
    void optionParsing();
    void ignoreRestLastsOneCall();
    void withoutDocument_data();
    void withoutDocument();
    void userTextIsNeverAFormat();
};

void FrameTest::initTestCase()
{
    loadBuiltins();
}

void FrameTest::stripQuotes_data()
{
    // An empty expected value stands both for text that is not quoted and for a quoted empty
    // string; the two-quote row cannot tell these apart.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stripped");

    QTest::newRow("single quotes") << "'abc'" << "abc";
    QTest::newRow("double quotes") << "\"abc\"" << "abc";
    // Unquoted text yields an empty string, not the text unchanged.
    QTest::newRow("no quotes") << "abc" << "";
    // Quotes of different kinds at the two ends count as no quotes.
    QTest::newRow("double in front, single behind") << "\"abc'" << "";
    QTest::newRow("only a leading double quote") << "\"abc" << "";
    QTest::newRow("two double quotes") << "\"\"" << "";
    // A lone quote is both the first and the last character and still yields empty, so at least
    // two characters are needed.
    QTest::newRow("one double quote") << "\"" << "";
    QTest::newRow("one single quote") << "'" << "";
    QTest::newRow("empty") << "" << "";
    // Only the outer pair is removed; quotes inside stay, so only the two ends are looked at.
    QTest::newRow("quotes inside kept") << "\"a \"b\" c\"" << "a \"b\" c";
}

void FrameTest::stripQuotes()
{
    QFETCH(QString, text);
    QFETCH(QString, stripped);
    QCOMPARE(Hollyfet::stripQuotes(text), stripped);
}

// Parsed through "Edit Variable", whose first log line shows both values as
// the parse left them.
void FrameTest::optionParsing_data()
{
    // firstLogLine is the first CRLF-separated log line; errorLines and outputLines must each
    // appear as a whole line somewhere in their stream.
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("firstLogLine");
    QTest::addColumn<QStringList>("errorLines");
    QTest::addColumn<QStringList>("outputLines");

    // The leading spaces belong to the expected text; each continuation line below carries the
    // same indent.
    const QString missingRequired = QStringLiteral("             One or more required arguments missing!");

    // With no tokens both fields keep a one-space default, which gives the two spaces after
    // "Name:". Only this row returns -1; the "--" row reports the same missing-argument error and
    // still returns 0.
    QTest::newRow("no tokens: defaults are one blank")
        << QStringList{} << -1 << "Set Variable,  Name:  Value: "
        << QStringList{"PARSE ERROR:  ", missingRequired} << QStringList{};
    QTest::newRow("short flags")
        << QStringList{"-n", "X", "-r", "5"} << 0 << "Set Variable,  Name:X Value:5" << QStringList{}
        << QStringList{};
    QTest::newRow("long names")
        << QStringList{"--VAR_NAME", "X", "--VALUE_ARG", "5"} << 0 << "Set Variable,  Name:X Value:5"
        << QStringList{} << QStringList{};
    // Parsing stops at the unknown -q, so "-r 5" after it is never read and Value keeps its blank
    // default, yet the result stays 0.
    QTest::newRow("unknown token: later options keep their defaults")
        << QStringList{"-n", "X", "-q", "-r", "5"} << 0 << "Set Variable,  Name:X Value: "
        << QStringList{"PARSE ERROR: Argument: -q", "             Couldn't find match for argument",
                       "Brief USAGE: ", "For complete USAGE and HELP type: ", "     --help"}
        << QStringList{};
    QTest::newRow("missing value")
        << QStringList{"-n", "X", "-r"} << 0 << "Set Variable,  Name:X Value: "
        << QStringList{"PARSE ERROR: Argument: -r (--VALUE_ARG)", "             Missing a value for this argument!"}
        << QStringList{};
    // The repeated -n keeps the first value X, and parsing stops there, so "-r 5" is dropped.
    QTest::newRow("repeated option")
        << QStringList{"-n", "X", "-n", "Y", "-r", "5"} << 0 << "Set Variable,  Name:X Value: "
        << QStringList{"PARSE ERROR: Argument: -n (--VAR_NAME)", "             Argument already set!"}
        << QStringList{};
    // Usage goes to standard output and parsing carries on, so "-r 5" after --help still takes
    // effect; the process is not ended.
    QTest::newRow("help in the middle prints and goes on")
        << QStringList{"-n", "X", "--help", "-r", "5"} << 0 << "Set Variable,  Name:X Value:5" << QStringList{}
        << QStringList{"USAGE: ", "   Edit Variable"};
    QTest::newRow("version prints and goes on")
        << QStringList{"-n", "X", "--version", "-r", "5"} << 0 << "Set Variable,  Name:X Value:5"
        << QStringList{} << QStringList{"   version: 1.0"};
    QTest::newRow("-- ignores the rest of this call")
        << QStringList{"-n", "X", "--", "-r", "5"} << 0 << "Set Variable,  Name:X Value: "
        << QStringList{"PARSE ERROR:  ", missingRequired} << QStringList{};
    // The token after -r is taken as the value even though it looks like a flag.
    QTest::newRow("a value that looks like a flag")
        << QStringList{"-n", "X", "-r", "-n"} << 0 << "Set Variable,  Name:X Value:-n" << QStringList{}
        << QStringList{};
}

void FrameTest::optionParsing()
{
    QFETCH(QStringList, tokens);
    QFETCH(int, result);
    QFETCH(QString, firstLogLine);
    QFETCH(QStringList, errorLines);
    QFETCH(QStringList, outputLines);

    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const Call call = callBuiltin(edit_var::Name, tokens, doc.ptr());
    // call.result is compared with long literals in other tests; the cast matches the int column.
    QCOMPARE(int(call.result), result);
    // Only the first log line is checked, because the lines after it depend on how the call ended.
    QCOMPARE(call.log.section(QLatin1String("\r\n"), 0, 0), firstLogLine);
    // Emptiness must agree both ways, so a row that expects no errors also fails on any stray
    // error text.
    QCOMPARE(call.errors.isEmpty(), errorLines.isEmpty());
    QCOMPARE(call.output.isEmpty(), outputLines.isEmpty());
    // Expected lines are matched as whole lines in any order, so other lines between them are
    // allowed.
    const QStringList writtenErrors = call.errors.split(QLatin1Char('\n'));
    for (const QString& line : errorLines)
        QVERIFY2(writtenErrors.contains(line), qPrintable("not on standard error: " + line + "\n" + call.errors));
    const QStringList writtenOutput = call.output.split(QLatin1Char('\n'));
    for (const QString& line : outputLines)
        QVERIFY2(writtenOutput.contains(line), qPrintable("not on standard output: " + line + "\n" + call.output));
}

// A "--" in one node must not silence the options of the nodes after it.
void FrameTest::ignoreRestLastsOneCall()
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Result 0 and no errors show that the "-n B" after "--" was skipped, not parsed as a repeated
    // option.
    const Call ignoring = callBuiltin(edit_var::Name, {"-n", "A", "-r", "1", "--", "-n", "B"}, doc.ptr());
    QCOMPARE(ignoring.result, 0L);
    QVERIFY(ignoring.errors.isEmpty());

    // A new call on the same document must parse "-n B" normally; the skipping from the previous
    // call must not carry over.
    const Call next = callBuiltin(edit_var::Name, {"-n", "B", "-r", "2"}, doc.ptr());
    QCOMPARE(next.result, 0L);
    QVERIFY2(next.errors.isEmpty(), qPrintable(next.errors));
    verifyVariables(*doc, {"A=1", "B=2"});

    // A different built-in after the "--" call must also parse all its options; the expected C=ABC
    // shows that "-u" and "-o" were read.
    const Call other = callBuiltin(BIStringCaseNamespace::Name, {"-e", "abc", "-u", "-o", "C"}, doc.ptr());
    QCOMPARE(other.result, 0L);
    verifyVariables(*doc, {"C=ABC"});
}

void FrameTest::withoutDocument_data()
{
    QTest::addColumn<QString>("builtin");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<int>("result");

    const QStringList names = {
        BUILDFAIL_NAMESPACE::Name, BINDSUCCESS_NAMESPACE::Name, BIFileIteratorNamespace::Name,
        BIIFSTATEMENT_NAMESPACE::Name, BIShowMessageboxNamespace::Name, BIReadIniNamespace::Name,
        BISelectFileDirNamespace::Name, BIStringCaseNamespace::Name, BIStringCompareNamespace::Name,
        BIStringReplaceNamespace::Name, BIStringSubstringNamespace::Name, BIStringTrimNamespace::Name,
        BIVariableInputNamespace::Name, BIWRITEININamespace::Name, BIStringFileNamespace::Name,
        BIPlaySoundNamespace::Name, edit_var::Name,
    };
    // Each row is named after its built-in, and every listed built-in must answer -1 to "-e x"
    // with no document.
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name << QStringList{"-e", "x"} << -1;
    // The single exception in this table: Check Dir or File answers 0 to this query with no
    // document.
    QTest::newRow("Check Dir or File answers 0")
        << QString(CHECKDIRFILE_Namespace::Name) << QStringList{"-t", "Is Dir", "-i", "/", "-w", "FALSE"} << 0;
}

// No dialog, no file, no log line, no parse: the call ends at once.
void FrameTest::withoutDocument()
{
    QFETCH(QString, builtin);
    QFETCH(QStringList, tokens);
    QFETCH(int, result);

    const Call call = callBuiltin(qPrintable(builtin), tokens, nullptr);
    QCOMPARE(int(call.result), result);
    // Nothing reaches the log or standard error, so even options a built-in does not know go
    // unreported.
    QCOMPARE(call.log, QString());
    QCOMPARE(call.errors, QString());
}

// Conversions in a user's text stay text, and a line longer than any fixed
// buffer arrives whole.
void FrameTest::userTextIsNeverAFormat()
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Eight characters of conversions followed by 5000 'x' make a 5008-character value.
    const QString value = QStringLiteral("%s%n%d%%") + QString(5000, QLatin1Char('x'));
    const Call call = callBuiltin(edit_var::Name, {"-n", "P%s", "-r", value}, doc.ptr());
    QCOMPARE(call.result, 0L);
    // The expected log holds name and value unchanged: "%%" is not folded into "%", and the
    // 5008-character line is not cut short.
    QCOMPARE(call.log, joinLogLines({"Set Variable,  Name:P%s Value:" + value, "", "Successful", ""}));
    verifyVariables(*doc, {"P%s=" + value});
}

TOLVANE_TEST_MAIN(FrameTest)
#include "tst_frame.moc"
