/*
 * Checks the control built-ins that mark the build as failed or succeeded, test a condition and
 * set a variable, using table-driven QtTest cases. Each _data method adds the shared case columns
 * and then rows of tokens, starting variables, expected result, expected variables and expected
 * log lines. The matching test method passes the built-in's name to runCase, which checks the call
 * against the current row. initTestCase loads the built-ins once, before any row runs. One case
 * without a table removes the document's variables and checks that the failure is reported.
 */
#include "BuiltinHarness.h"
#include "TestMain.h"

#include "BuiltinFunctions.h"

#include <QObject>

using namespace HollyfetTest;

// "Indicate Build Fail", "Indicate Build Success", "Condition Check(IF)" and
// "Edit Variable".
class ControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildResult_data();
    void buildResult();
    void condition_data();
    void condition();
    void editVariable_data();
    void editVariable();
    // This case has no data table: it builds its own document, because it needs one whose global
    // variable level is gone.
    void editVariableWithoutVariableSet();
};

void ControlTest::initTestCase()
{
    // Every later runCase or callBuiltin looks a built-in up by name, so the built-ins must be
    // loaded before the first row runs.
    loadBuiltins();
}

void ControlTest::buildResult_data()
{
    addCaseColumns();
    // The extra column comes after the shared ones, so each row lists its values in that order and
    // ends with the built-in to call. This lets one test body serve both the fail and the success
    // built-in.
    QTest::addColumn<QString>("builtin");

    // The node itself returns 0 even when the build fails; the outcome is carried only by
    // BUILDRESULT, which goes from Running to Fail.
    QTest::newRow("fail: the node succeeds, the build fails")
        << QStringList{} << QStringList{"BUILDRESULT=Running"} << 0 << QStringList{"BUILDRESULT=Fail"}
        << QStringList{"Error: The Build Fail!"} << QString(BUILDFAIL_NAMESPACE::Name);
    // Apart from the tokens, this row expects exactly what the token-less row expects, so "-x" and
    // "--help" change nothing.
    QTest::newRow("fail ignores its tokens")
        << QStringList{"-x", "--help"} << QStringList{} << 0 << QStringList{"BUILDRESULT=Fail"}
        << QStringList{"Error: The Build Fail!"} << QString(BUILDFAIL_NAMESPACE::Name);
    QTest::newRow("success")
        << QStringList{} << QStringList{"BUILDRESULT=Running"} << 0 << QStringList{"BUILDRESULT=Success"}
        << QStringList{"The Build Succeed!"} << QString(BINDSUCCESS_NAMESPACE::Name);
    // Success overwrites an earlier Fail, so BUILDRESULT holds whichever indicator ran last.
    QTest::newRow("success after a failure")
        << QStringList{"-x"} << QStringList{"BUILDRESULT=Fail"} << 0 << QStringList{"BUILDRESULT=Success"}
        << QStringList{"The Build Succeed!"} << QString(BINDSUCCESS_NAMESPACE::Name);
}

void ControlTest::buildResult()
{
    QFETCH(QString, builtin);
    // qPrintable's temporary buffer lives until the end of the full expression, which covers the
    // whole runCase call.
    const Call call = runCase(qPrintable(builtin));
    QCOMPARE(call.errors, QString()); // the tokens are not parsed at all
    // The messages listed in the row's log column must not also appear on the output channel.
    QCOMPARE(call.output, QString());
}

void ControlTest::condition_data()
{
    addCaseColumns();

    // A true condition makes the node return 1 and a false one 0. No variables change, and every
    // log entry ends with an empty line.
    QTest::newRow("true comparison") << QStringList{"-c", "5 > 3"} << QStringList{} << 1 << QStringList{}
                                     << QStringList{"If statement: Expression : 5 > 3, Result:True", ""};
    QTest::newRow("false comparison") << QStringList{"-c", "5 < 3"} << QStringList{} << 0 << QStringList{}
                                      << QStringList{"If statement: Expression : 5 < 3, Result:False", ""};
    QTest::newRow("texts") << QStringList{"-c", "\"Fail\" == \"Fail\""} << QStringList{} << 1 << QStringList{}
                           << QStringList{"If statement: Expression : \"Fail\" == \"Fail\", Result:True", ""};
    // A bare word other than FALSE counts as true. The next row shows that FALSE alone gives 0.
    QTest::newRow("a word counts as true") << QStringList{"-c", "yes"} << QStringList{} << 1 << QStringList{}
                                           << QStringList{"If statement: Expression : yes, Result:True", ""};
    QTest::newRow("FALSE") << QStringList{"-c", "FALSE"} << QStringList{} << 0 << QStringList{}
                           << QStringList{"If statement: Expression : FALSE, Result:False", ""};
    // "1 +" cannot be evaluated, yet the result is 0 with a False line rather than an error
    // result.
    QTest::newRow("not an expression counts as false")
        << QStringList{"-c", "1 +"} << QStringList{} << 0 << QStringList{}
        << QStringList{"If statement: Expression : 1 +, Result:False", ""};
    // X is set to 1, but the built-in compares the text "$X" as it arrives and gets False.
    // Reference substitution happens before the call, not inside it.
    QTest::newRow("references are the runner's: not resolved again")
        << QStringList{"-c", "$X == 1"} << QStringList{"X=1"} << 0 << QStringList{}
        << QStringList{"If statement: Expression : $X == 1, Result:False", ""};
    // An empty value after -c takes its own path: the log reports an empty expression instead of a
    // result line, and the node returns 0.
    QTest::newRow("empty value after -c") << QStringList{"-c", ""} << QStringList{} << 0 << QStringList{}
                                          << QStringList{"If statement: Expression is empty", ""};
    // Without -c the expression defaults to one blank. The log therefore shows two spaces after
    // the colon, one from the format and one from the blank, and the blank evaluates to false.
    QTest::newRow("no -c: one blank is evaluated")
        << QStringList{} << QStringList{} << 0 << QStringList{}
        << QStringList{"If statement: Expression :  , Result:False", ""};
}

void ControlTest::condition()
{
    // These rows have no builtin column, so the name is passed directly.
    runCase(BIIFSTATEMENT_NAMESPACE::Name);
}

void ControlTest::editVariable_data()
{
    addCaseColumns();

    // A successful edit logs four lines: a header echoing the name and the raw value, a blank,
    // "Successful" and another blank.
    const auto setLines = [](const QString& name, const QString& value) {
        return QStringList{"Set Variable,  Name:" + name + " Value:" + value, "", "Successful", ""};
    };

    QTest::newRow("plain text") << QStringList{"-n", "V", "-r", "hello"} << QStringList{} << 0
                                << QStringList{"V=hello"} << setLines("V", "hello");
    QTest::newRow("replaces a value") << QStringList{"-n", "V", "-r", "new"} << QStringList{"V=old"} << 0
                                      << QStringList{"V=new"} << setLines("V", "new");
    // By the time the call happens, $N has already become 4, so the built-in sees "4+1". It stores
    // the evaluated 5, while the header still echoes "4+1".
    QTest::newRow("counter: $N+1 as the runner passes it") << QStringList{"-n", "N", "-r", "4+1"}
                                                           << QStringList{"N=4"} << 0 << QStringList{"N=5"}
                                                           << setLines("N", "4+1");
    // Blanks inside an expression are allowed: (2 + 3) * 4 is stored as 20.
    QTest::newRow("arithmetic with blanks") << QStringList{"-n", "V", "-r", "(2 + 3) * 4"} << QStringList{} << 0
                                            << QStringList{"V=20"} << setLines("V", "(2 + 3) * 4");
    QTest::newRow("subtraction") << QStringList{"-n", "V", "-r", "10-2"} << QStringList{} << 0
                                 << QStringList{"V=8"} << setLines("V", "10-2");
    // Text that merely looks like arithmetic is kept as it is. Evaluated as subtraction,
    // 2024-01-05 would give 2018, but the date is stored unchanged.
    QTest::newRow("date stays") << QStringList{"-n", "V", "-r", "2024-01-05"} << QStringList{} << 0
                                << QStringList{"V=2024-01-05"} << setLines("V", "2024-01-05");
    QTest::newRow("date without zeros stays") << QStringList{"-n", "V", "-r", "2024-1-5"} << QStringList{} << 0
                                              << QStringList{"V=2024-1-5"} << setLines("V", "2024-1-5");
    QTest::newRow("day first date stays") << QStringList{"-n", "V", "-r", "5/1/2024"} << QStringList{} << 0
                                          << QStringList{"V=5/1/2024"} << setLines("V", "5/1/2024");
    // Read as a number, "1.10" would become 1.1; as a version it must stay.
    QTest::newRow("version stays") << QStringList{"-n", "V", "-r", "1.10"} << QStringList{} << 0
                                   << QStringList{"V=1.10"} << setLines("V", "1.10");
    QTest::newRow("three part version stays") << QStringList{"-n", "V", "-r", "1.2.3"} << QStringList{} << 0
                                              << QStringList{"V=1.2.3"} << setLines("V", "1.2.3");
    // Evaluating "007" would drop the zeros and give 7, so it is kept as text.
    QTest::newRow("leading zeros stay") << QStringList{"-n", "V", "-r", "007"} << QStringList{} << 0
                                        << QStringList{"V=007"} << setLines("V", "007");
    // This 21-digit value is larger than a 64-bit integer can hold, and it is stored unchanged.
    QTest::newRow("long number stays") << QStringList{"-n", "V", "-r", "123456789012345678901"} << QStringList{}
                                       << 0 << QStringList{"V=123456789012345678901"}
                                       << setLines("V", "123456789012345678901");
    QTest::newRow("text with blanks stays") << QStringList{"-n", "V", "-r", "hello world"} << QStringList{} << 0
                                            << QStringList{"V=hello world"} << setLines("V", "hello world");
    QTest::newRow("path stays") << QStringList{"-n", "V", "-r", "/tmp/build-1/out"} << QStringList{} << 0
                                << QStringList{"V=/tmp/build-1/out"} << setLines("V", "/tmp/build-1/out");
    // An empty replacement is stored as well: V goes from old to an empty value, and the result is
    // 0.
    QTest::newRow("empty value") << QStringList{"-n", "V", "-r", ""} << QStringList{"V=old"} << 0
                                 << QStringList{"V="} << setLines("V", "");
    // Without -n the call returns -1. The header shows the empty name between the two blanks of
    // its format.
    QTest::newRow("no name: nothing stored")
        << QStringList{"-r", "5"} << QStringList{} << -1 << QStringList{"! "}
        << QStringList{"Set Variable,  Name:  Value:5", "", "Error: the variable name is empty!", ""};
}

void ControlTest::editVariable()
{
    // The rows come from editVariable_data and are checked against the edit_var built-in.
    runCase(edit_var::Name);
}

// The document may hold no variable set at all; that is reported, not a crash.
void ControlTest::editVariableWithoutVariableSet()
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    // Popping the global level leaves the document without any variable set, which the next line
    // confirms before the call.
    doc->getVariableManager()->popVariables(KVariableManager::GlobalLevel);
    QVERIFY(!doc->getVariables());
    // callBuiltin is used instead of runCase because there is no data row here and the document is
    // built locally.
    const Call call = callBuiltin(edit_var::Name, {"-n", "V", "-r", "1"}, doc.ptr());
    // A missing variable set gives -3, unlike the -1 for a missing name. The log still starts with
    // the header, followed by the null-object line.
    QCOMPARE(call.result, -3L);
    QCOMPARE(call.log, joinLogLines({"Set Variable,  Name:V Value:1", "", "variable is null object", ""}));
}

TOLVANE_TEST_MAIN(ControlTest)
#include "tst_control.moc"
