/*
 * Checks how readCommandLine turns an argument list into CommandLineOptions: the run, quit and
 * minimized flags, the build file, the help request and whether the whole makes a batch. Each data
 * function pairs argument lists with the fields they should yield, and its test reads each list
 * once and compares field by field. In every case the first element is taken as the program and
 * never as a file, so an empty list and the program alone both give default options.
 */
#include "CommandLine.h"

#include "TestMain.h"

#include <QtTest>

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void readsTheOptions_data();
    void readsTheOptions();
    void helpAndEndOfOptions_data();
    void helpAndEndOfOptions();
};

// The cases expect only the exact options -r, -q and -m, in either letter case, to set flags, with
// repeats counting once. Any other argument starting with a dash is dropped. Any other non-empty
// argument replaces the file, so the last one wins, even after options.
void CommandLineTest::readsTheOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("batch");

    const QString program = QStringLiteral("/opt/Tolvane/bin/Tolvane");
    const QString hello = QStringLiteral("/work/hello.tvp");

    QTest::newRow("no arguments") << QStringList{program} << false << false << false << QString() << false;
    QTest::newRow("empty list") << QStringList() << false << false << false << QString() << false;
    QTest::newRow("the program is no build file")
        << QStringList{QStringLiteral("Tolvane")} << false << false << false << QString() << false;
    // Batch holds only when run, quit and a file are all set, as the rows of a run without a file
    // and a run without quit show; minimized has no part in it.
    QTest::newRow("as the dashboard starts it")
        << QStringList{program, "-r", "-q", "-m", hello} << true << true << true << hello << true;
    QTest::newRow("capitals act alike")
        << QStringList{program, "-R", "-Q", "-M", hello} << true << true << true << hello << true;
    QTest::newRow("file first, options after")
        << QStringList{program, hello, "-q", "-r"} << true << true << false << hello << true;
    QTest::newRow("run without a file is no batch")
        << QStringList{program, "-r", "-q"} << true << true << false << QString() << false;
    QTest::newRow("run without quit is no batch")
        << QStringList{program, "-r", hello} << true << false << false << hello << false;
    QTest::newRow("quit alone") << QStringList{program, "-q", hello} << false << true << false << hello << false;
    QTest::newRow("minimized alone") << QStringList{program, "-m"} << false << false << true << QString() << false;
    // "-rq" is no known option and starts with a dash, so it is dropped whole rather than read
    // letter by letter.
    QTest::newRow("combined options are ignored")
        << QStringList{program, "-rq", "-rqm", hello} << false << false << false << hello << false;
    QTest::newRow("doubled dashes are ignored")
        << QStringList{program, "--r", "--q", "--m", hello} << false << false << false << hello << false;
    QTest::newRow("unknown options are ignored")
        << QStringList{program, "-x", "-run", "-", "-r"} << true << false << false << QString() << false;
    QTest::newRow("other letter cases of words are options, not files")
        << QStringList{program, "-Run", "-r"} << true << false << false << QString() << false;
    QTest::newRow("an empty argument is ignored")
        << QStringList{program, hello, QString(), "-r"} << true << false << false << hello << false;
    QTest::newRow("the last file wins")
        << QStringList{program, "/a/first.tvp", "-r", "/b/second.tvp", "relative.tvp"} << true << false << false
        << "relative.tvp" << false;
    QTest::newRow("a file named with a dash is no file")
        << QStringList{program, "-hello.tvp"} << false << false << false << QString() << false;
    QTest::newRow("spaces and letters beyond ASCII")
        << QStringList{program, "-r", "-q", QStringLiteral("/tmp/Bau Pläne/Übersicht ñ 構築.tvp")} << true << true
        << false << QStringLiteral("/tmp/Bau Pläne/Übersicht ñ 構築.tvp") << true;
    // The file name is kept exactly as received: neither quotes nor blanks are stripped.
    QTest::newRow("quotes stay as received")
        << QStringList{program, QStringLiteral("\"/tmp/a b.tvp\"")} << false << false << false
        << QStringLiteral("\"/tmp/a b.tvp\"") << false;
    // Only an argument whose first character is a dash counts as an option, so a leading blank
    // makes " -r" the file.
    QTest::newRow("blanks around an option make a file name")
        << QStringList{program, " -r"} << false << false << false << " -r" << false;
    QTest::newRow("doubled options count once")
        << QStringList{program, "-r", "-r", "-q", "-Q", hello} << true << true << false << hello << true;
}

void CommandLineTest::readsTheOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, run);
    QFETCH(bool, quit);
    QFETCH(bool, minimized);
    QFETCH(QString, file);
    QFETCH(bool, batch);

    const CommandLineOptions options = readCommandLine(arguments);
    QCOMPARE(options.run, run);
    QCOMPARE(options.quit, quit);
    QCOMPARE(options.minimized, minimized);
    QCOMPARE(options.file, file);
    // isBatch is derived from the other fields, so it is compared as well to catch a disagreement
    // between them.
    QCOMPARE(options.isBatch(), batch);
}

// "--help" asks for the usage; after "--" every argument names the build
// file, even one that looks like an option.
void CommandLineTest::helpAndEndOfOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("run");
    QTest::addColumn<QString>("file");

    const QString program = QStringLiteral("Tolvane");
    QTest::newRow("--help") << QStringList{program, "--help"} << true << false << QString();
    // "--help" does not stop the reading: the -r before it and the file after it still count.
    QTest::newRow("--help among the options of a run")
        << QStringList{program, "-r", "-q", "--help", "a.tvp"} << true << true << "a.tvp";
    QTest::newRow("a file named with a dash after --")
        << QStringList{program, "-r", "-q", "-m", "--", "-x.tvp"} << false << true << "-x.tvp";
    // After the first "--", every argument is a candidate file, so "-r" sets no flag and the last
    // one, "--help", is the file with help still false.
    QTest::newRow("options after -- are files")
        << QStringList{program, "--", "-r", "--help"} << false << false << "--help";
    // A trailing "--" ends the options but names nothing, so the file stays empty while the
    // earlier -r still counts.
    QTest::newRow("-- alone names nothing") << QStringList{program, "-r", "--"} << false << true << QString();
    // Only the first "--" ends the options; the second is an ordinary argument and becomes the
    // file.
    QTest::newRow("a second -- is a file") << QStringList{program, "--", "--"} << false << false << "--";
    QTest::newRow("an empty argument after -- is no file")
        << QStringList{program, "--", "b.tvp", QString()} << false << false << "b.tvp";
    // "-h" and "-help" are unknown options and are dropped; only the exact "--help" asks for help.
    QTest::newRow("-h is no help") << QStringList{program, "-h", "-help"} << false << false << QString();
}

void CommandLineTest::helpAndEndOfOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, run);
    QFETCH(QString, file);

    // The same reader serves both tests; here only help, run and file are checked.
    const CommandLineOptions options = readCommandLine(arguments);
    QCOMPARE(options.help, help);
    QCOMPARE(options.run, run);
    QCOMPARE(options.file, file);
}

TOLVANE_TEST_MAIN(CommandLineTest)

#include "tst_commandline.moc"
