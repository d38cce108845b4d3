/*
 * Checks appendLogLine, which formats one line and appends it to a std::string log. Each test
 * starts from a log, appends a format with values, and compares the exact bytes, including the
 * CRLF that ends every line.
 */
#include "LogLine.h"
#include "TestMain.h"

#include <QObject>
#include <QTest>

#include <string>

using Tolvane::appendLogLine;

class LogLineTest : public QObject
{
    Q_OBJECT

private slots:
    void appendsAfterWhatIsThere();
    void formatsValuesInOrder();
    void userTextIsNeverAFormat();
    void longLinesAreWholeNotCut();
    void percentSignsAndMissingValues();
};

void LogLineTest::appendsAfterWhatIsThere()
{
    std::string log = "earlier\r\n";
    appendLogLine(log, "Successful\r\n");
    // The existing content stays in front, and the line gets its own CRLF even when its text
    // already ends in one, so two pairs follow.
    QCOMPARE(log, std::string("earlier\r\nSuccessful\r\n\r\n"));
}

void LogLineTest::formatsValuesInOrder()
{
    std::string log;
    const std::string name = "BUILDRESULT";
    // The long goes through %ld, and %5d gives plain "7" with no padding, as the expected text
    // shows.
    appendLogLine(log, "Set Varialbe :%s, to new value:%s, %d words, %ld more, %5d", name, "Fail", -3, 40L, 7);
    QCOMPARE(log, std::string("Set Varialbe :BUILDRESULT, to new value:Fail, -3 words, 40 more, 7\r\n"));
}

void LogLineTest::userTextIsNeverAFormat()
{
    std::string log;
    const std::string userText = "100%s done %d %n %%";
    appendLogLine(log, "File: %s!", userText);
    // The value goes in as plain text, so its %s, %d, %n and %% reach the log unchanged and
    // nothing reads extra arguments.
    QCOMPARE(log, std::string("File: 100%s done %d %n %%!\r\n"));
}

void LogLineTest::longLinesAreWholeNotCut()
{
    std::string log;
    const std::string longName(5000, 'x');
    appendLogLine(log, "Fail: Can not read/write the input file, %s!", longName);
    QCOMPARE(log, "Fail: Can not read/write the input file, " + longName + "!\r\n");
}

void LogLineTest::percentSignsAndMissingValues()
{
    std::string log;
    appendLogLine(log, "100%% of %s, then %s", "one");
    // %% collapses to one percent sign, and a %s with no value left over stays in the output as
    // literal text.
    QCOMPARE(log, std::string("100% of one, then %s\r\n"));
}

TOLVANE_TEST_MAIN(LogLineTest)
#include "tst_LogLine.moc"
