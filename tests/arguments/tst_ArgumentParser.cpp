/*
 * Tests a TCLAP-based argument parser by building a sample option set, feeding token lists through
 * the argc/argv entry point, and checking the return value, each option's value, and what was
 * written to standard error and standard output. Every test builds its own SampleOptions.
 * StreamCapture redirects cerr and cout while a parse runs. The table-driven parse test covers
 * stops, repeats, help, version and "--". The remaining tests pin the full failure report, check
 * that "--" and TCLAP's global ignore flag have no effect beyond one call, that a second parse
 * starts from defaults, and that declaring a flag twice throws.
 */
#include "ArgumentParser.h"
#include "StreamCapture.h"
#include "TestMain.h"

#include <QObject>
#include <QStringList>
#include <QTest>

#include <string>
#include <vector>

using Tolvane::Arguments::ArgumentParser;
using Tolvane::Arguments::Presence;
using Tolvane::Arguments::SwitchOption;
using Tolvane::Arguments::ValueOption;

namespace {

// A built-in's options: a required file, a name, a count with a default of
// its own and two switches.
struct SampleOptions
{
    // Members are initialized in declaration order, so parser must stay first: every reference
    // below is bound by an add call on it.
    ArgumentParser parser{"Sample built-in"};
    ValueOption<std::string>& file = parser.addText("f", "file", "File to read", Presence::Required);
    ValueOption<std::string>& name = parser.addText("n", "name", "A name");
    // The default 7 is what the rows expect whenever -b is absent, unreadable, or comes after
    // parsing has stopped.
    ValueOption<int>& count = parser.addInteger("b", "count", "How many", Presence::Optional, 7);
    SwitchOption& verbose = parser.addSwitch("v", "verbose", "Say more");
    SwitchOption& quiet = parser.addSwitch("q", "quiet", "Say less");
};

std::vector<std::string> toTokens(const QStringList& list)
{
    std::vector<std::string> tokens;
    for (const QString& token : list)
        tokens.push_back(token.toStdString());
    return tokens;
}

// Parses through the argc/argv door, as a built-in does.
bool parseTokens(ArgumentParser& parser, const QStringList& list)
{
    // argv holds c_str pointers into tokens, so tokens must stay alive and unchanged until parse
    // returns.
    const std::vector<std::string> tokens = toTokens(list);
    std::vector<const char*> argv;
    for (const std::string& token : tokens)
        argv.push_back(token.c_str());
    // No program-name slot is prepended: the rows expect the first token to be read as an option.
    return parser.parse(static_cast<int>(argv.size()), argv.data());
}

} // namespace

class ArgumentParserTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each private slot as a test; parse_data supplies one row per case to parse.
    void parse_data();
    void parse();
    void failureMessageLayout();
    void ignoreRestLastsOneCall();
    void tclapIgnoreFlagDoesNotSilenceParsing();
    void reparsingStartsFromDefaults();
    void sameFlagTwiceIsRefused();
};

void ArgumentParserTest::parse_data()
{
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<QStringList>("errorLines");   // lines expected on standard error
    QTest::addColumn<QStringList>("outputLines");  // lines expected on standard output

    // The rows expect a text option that was not given to read back as a single space.
    const QString blank = QStringLiteral(" ");
    // The 13-space indent lines up with the text after "PARSE ERROR: ".
    const QString missing = QStringLiteral("             One or more required arguments missing!");

    QTest::newRow("no tokens: defaults, required missing")
        << QStringList{} << false << blank << blank << 7 << false << false
        << QStringList{"PARSE ERROR:  ", missing} << QStringList{};
    QTest::newRow("every option, first token is an option")
        << QStringList{"-f", "a.txt", "-n", "x", "-b", "3", "-v"} << true
        << "a.txt" << "x" << 3 << true << false << QStringList{} << QStringList{};
    QTest::newRow("long names")
        << QStringList{"--file", "a.txt", "--count", "4", "--quiet"} << true
        << "a.txt" << blank << 4 << false << true << QStringList{} << QStringList{};
    // Parsing stops at the unknown -x, so -f is kept while -b 3 and -v are never applied.
    QTest::newRow("unknown token stops: before kept, after default")
        << QStringList{"-f", "a.txt", "-x", "-b", "3", "-v"} << false
        << "a.txt" << blank << 7 << false << false
        << QStringList{"PARSE ERROR: Argument: -x", "             Couldn't find match for argument"}
        << QStringList{};
    // -v comes before the bare -b, so it is already set when the failure occurs.
    QTest::newRow("missing value")
        << QStringList{"-f", "a.txt", "-v", "-b"} << false << "a.txt" << blank << 7 << true << false
        << QStringList{"PARSE ERROR: Argument: -b (--count)", "             Missing a value for this argument!"}
        << QStringList{};
    // The second -f fails at once, so the first value stays and the later -v is never reached.
    QTest::newRow("repeated option keeps the first value")
        << QStringList{"-f", "a.txt", "-f", "b.txt", "-v"} << false << "a.txt" << blank << 7 << false << false
        << QStringList{"PARSE ERROR: Argument: -f (--file)", "             Argument already set!"}
        << QStringList{};
    QTest::newRow("repeated switch")
        << QStringList{"-f", "a.txt", "-v", "-v"} << false << "a.txt" << blank << 7 << true << false
        << QStringList{"PARSE ERROR: Argument: -v (--verbose)", "             Argument already set!"}
        << QStringList{};
    QTest::newRow("unreadable number keeps the default")
        << QStringList{"-f", "a.txt", "-b", "5x"} << false << "a.txt" << blank << 7 << false << false
        << QStringList{"PARSE ERROR: Argument: -b (--count)",
                       "             Couldn't read argument value from string '5x'"}
        << QStringList{};
    // Help prints usage but does not end parsing: -b 3 after it is applied and the call still
    // succeeds.
    QTest::newRow("help in the middle prints and goes on")
        << QStringList{"-f", "a.txt", "--help", "-b", "3"} << true << "a.txt" << blank << 3 << false << false
        << QStringList{} << QStringList{"USAGE: ", "Where: ", "   Sample built-in"};
    QTest::newRow("short help")
        << QStringList{"-h", "-f", "a.txt"} << true << "a.txt" << blank << 7 << false << false
        << QStringList{} << QStringList{"USAGE: "};
    QTest::newRow("version prints and goes on")
        << QStringList{"--version", "-f", "a.txt"} << true << "a.txt" << blank << 7 << false << false
        << QStringList{} << QStringList{"   version: 1.0"};
    // Nothing after "--" is read, including the unknown -zz, so no error is reported.
    QTest::newRow("-- ignores the rest")
        << QStringList{"-f", "a.txt", "--", "-b", "3", "-zz"} << true << "a.txt" << blank << 7 << false << false
        << QStringList{} << QStringList{};
    QTest::newRow("--ignore_rest ignores the rest")
        << QStringList{"-f", "a.txt", "--ignore_rest", "-v"} << true << "a.txt" << blank << 7 << false << false
        << QStringList{} << QStringList{};
    // With "--" first, -f is never seen and the required check fails.
    QTest::newRow("-- before a required option")
        << QStringList{"--", "-f", "a.txt"} << false << blank << blank << 7 << false << false
        << QStringList{"PARSE ERROR:  ", missing} << QStringList{};
    QTest::newRow("switch group")
        << QStringList{"-vq", "-f", "a.txt"} << true << "a.txt" << blank << 7 << true << true
        << QStringList{} << QStringList{};
    // v is applied before the unknown x fails the group; only the first error line is checked.
    QTest::newRow("switch group with an unknown letter")
        << QStringList{"-f", "a.txt", "-vx"} << false << "a.txt" << blank << 7 << true << false
        << QStringList{"PARSE ERROR: Argument: -vx"} << QStringList{};
    // Each token is one argv entry, so blanks stay inside the value, and an empty value still
    // satisfies the required -f.
    QTest::newRow("value with blanks, empty value")
        << QStringList{"-n", "two words", "-f", ""} << true << "" << "two words" << 7 << false << false
        << QStringList{} << QStringList{};
    // -n takes the next token as its value even though it looks like a flag, so verbose stays
    // unset.
    QTest::newRow("value that looks like a flag")
        << QStringList{"-n", "-v", "-f", "a.txt"} << true << "a.txt" << "-v" << 7 << false << false
        << QStringList{} << QStringList{};
    QTest::newRow("negative number")
        << QStringList{"-f", "a.txt", "-b", "-2"} << true << "a.txt" << blank << -2 << false << false
        << QStringList{} << QStringList{};
}

void ArgumentParserTest::parse()
{
    QFETCH(QStringList, tokens);
    QFETCH(bool, parsed);
    QFETCH(QString, file);
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(bool, verbose);
    QFETCH(bool, quiet);
    QFETCH(QStringList, errorLines);
    QFETCH(QStringList, outputLines);

    SampleOptions options;
    bool result = false;
    std::string errors;
    std::string output;
    {
        // Both captures are scoped to this block, so cerr and cout get their own buffers back
        // before any QCOMPARE output. The text is copied out first, because it goes away with the
        // captures.
        StreamCapture capturedErrors(std::cerr);
        StreamCapture capturedOutput(std::cout);
        result = parseTokens(options.parser, tokens);
        errors = capturedErrors.text();
        output = capturedOutput.text();
    }

    QCOMPARE(result, parsed);
    QCOMPARE(QString::fromStdString(options.file.value()), file);
    QCOMPARE(QString::fromStdString(options.name.value()), name);
    QCOMPARE(options.count.value(), count);
    QCOMPARE(options.verbose.isSet(), verbose);
    QCOMPARE(options.quiet.isSet(), quiet);

    // Splitting on newlines means each expected line must equal a whole written line, not just
    // appear inside one.
    const QStringList writtenErrors = QString::fromStdString(errors).split('\n');
    const QStringList writtenOutput = QString::fromStdString(output).split('\n');
    // Emptiness is compared separately, so a row that lists no lines requires that nothing at all
    // was written to that stream.
    QCOMPARE(errors.empty(), errorLines.isEmpty());
    QCOMPARE(output.empty(), outputLines.isEmpty());
    for (const QString& line : errorLines)
        QVERIFY2(writtenErrors.contains(line), qPrintable("missing on stderr: " + line + "\n" + errors.c_str()));
    for (const QString& line : outputLines)
        QVERIFY2(writtenOutput.contains(line), qPrintable("missing on stdout: " + line + "\n" + output.c_str()));
}

// The whole report of a failure, line by line, with the blank program name.
void ArgumentParserTest::failureMessageLayout()
{
    SampleOptions options;
    // The capture covers the whole test, so expected must hold every byte written to cerr during
    // the parse.
    StreamCapture errors(std::cerr);
    QVERIFY(!parseTokens(options.parser, {"-f", "a.txt", "-x"}));

    // The brief usage lists the options in reverse of the order they were added, followed by the
    // parser's own [--], [--version] and [-h].
    const std::string expected =
        "PARSE ERROR: Argument: -x\n"
        "             Couldn't find match for argument\n"
        "\n"
        "Brief USAGE: \n"
        "      [-q] [-v] [-b <int>] [-n <string>] -f <string> [--] [--version] [-h]\n"
        "\n"
        "For complete USAGE and HELP type: \n"
        "     --help\n"
        "\n";
    QCOMPARE(QString::fromStdString(errors.text()), QString::fromStdString(expected));
}

// TCLAP's own "--" would silence every later parse in the process.
void ArgumentParserTest::ignoreRestLastsOneCall()
{
    {
        // first is destroyed before second is built, so a leftover effect could only come from
        // state that outlives a parser.
        SampleOptions first;
        QVERIFY(parseTokens(first.parser, {"-f", "a.txt", "--", "-b", "3"}));
        // -b 3 came after "--", so count keeps its default.
        QCOMPARE(first.count.value(), 7);
    }
    SampleOptions second;
    StreamCapture errors(std::cerr);
    QVERIFY(parseTokens(second.parser, {"-f", "b.txt", "-b", "4", "-v"}));
    QCOMPARE(second.file.value(), std::string("b.txt"));
    QCOMPARE(second.count.value(), 4);
    QVERIFY(second.verbose.isSet());
    // An empty error stream shows that nothing was ignored or reported.
    QCOMPARE(errors.text(), std::string());
}

// Another library in the process may use TCLAP directly and set its global
// flag; our options do not listen to it.
void ArgumentParserTest::tclapIgnoreFlagDoesNotSilenceParsing()
{
    // Sets TCLAP's process-wide ignore flag before the options exist, so both their construction
    // and the parse happen under it.
    TCLAP::Arg::beginIgnoring();
    SampleOptions options;
    StreamCapture errors(std::cerr);
    QVERIFY(parseTokens(options.parser, {"-f", "a.txt", "-b", "4", "-q"}));
    QCOMPARE(options.count.value(), 4);
    QVERIFY(options.quiet.isSet());
    QCOMPARE(errors.text(), std::string());
}

void ArgumentParserTest::reparsingStartsFromDefaults()
{
    SampleOptions options;
    QVERIFY(parseTokens(options.parser, {"-f", "a.txt", "-b", "3", "-v"}));
    // The second call on the same parser gets no -b or -v, so it shows whether values from the
    // first call carry over.
    QVERIFY(parseTokens(options.parser, {"-f", "b.txt"}));
    QCOMPARE(options.file.value(), std::string("b.txt"));
    // Back to 7 rather than the earlier 3, so each parse resets options to their defaults.
    QCOMPARE(options.count.value(), 7);
    QVERIFY(!options.verbose.isSet());
}

// A built-in that declares a flag twice, or the help flag, learns it at once.
void ArgumentParserTest::sameFlagTwiceIsRefused()
{
    SampleOptions options;
    // The short name v is already taken by verbose.
    QVERIFY_THROWS_EXCEPTION(TCLAP::SpecificationException, options.parser.addSwitch("v", "other", "Other"));
    // The long name file is already used, even though the short name x is new.
    QVERIFY_THROWS_EXCEPTION(TCLAP::SpecificationException, options.parser.addText("x", "file", "Same name"));
    // h is already taken by the parser's own help switch.
    QVERIFY_THROWS_EXCEPTION(TCLAP::SpecificationException, options.parser.addSwitch("h", "hide", "Hide"));
}

TOLVANE_TEST_MAIN(ArgumentParserTest)
#include "tst_ArgumentParser.moc"
