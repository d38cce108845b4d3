/*
 * Tests a find-and-replace plug-in that is loaded as a shared library and called through its
 * Execute entry, with an argument list and a log string. initTestCase loads the library and
 * resolves the entry once. init gives each test row a fresh scratch folder, and execute turns
 * option lists into UTF-8 buffers, calls the entry and records its result, its log and whether it
 * wrote into the argument buffers. Most tests write a file, make one call, then check the result
 * code, the last log line, the file's bytes and that no extra entry is left beside the file. Some
 * tests run the call as another account in a child process, on a small file system, or in a thread
 * that is interrupted.
 */
#include "BoundedCall.h"
#include "SmallFileSystem.h"
#include "TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using PluginEntry = int (*)(int argc, char** argv, std::string& log);

// Outcome of one Execute call: the plug-in's return code, its log as text, and whether every
// argument buffer still holds its bytes from before the call.
struct Call
{
    int result = 0;
    QString log;
    bool argumentsUntouched = false;
};

// On an open failure this returns a marker instead of empty bytes, so a file that cannot be read
// never compares equal to an expected empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Truncates, so the file holds exactly `content` even when the test writes the same path twice.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// The plug-in ends each log line with CRLF, and empty parts are dropped, so "Edit File:
// ...\r\n\r\nSuccess!\r\n" gives "Success!". A log that is empty or only line breaks gives an
// empty string.
QString lastLogLine(const QString& log)
{
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last();
}

// Hidden and system entries are listed too, so a leftover scratch file, even a dot-file, makes the
// listing differ from the single expected name. Sorting by name keeps the comparison independent
// of directory order.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type bits. If stat
// fails, the zero-initialised struct makes this 0.
mode_t modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Returns 0 when stat fails, because the struct starts zeroed.
ino_t inodeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_ino;
}

// Lines of many lengths, both line breaks, letters of one to four bytes, and
// the word cat where chunk edges are likely; then one line of a few
// megabytes. Big enough to span several read chunks.
QByteArray largeText()
{
    // Built from a fixed seed, so every run writes the same bytes and a failure can be repeated.
    QByteArray text;
    const QByteArray fragments[] = {"cat", " ", "Cat", "concat", "é", "€", "😀", "CAT", "\t", "word"};
    quint32 seed = 12345;
    // Linear congruential step in unsigned 32-bit arithmetic, so the product wraps modulo 2^32
    // instead of overflowing.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    while (text.size() < 3 * 1024 * 1024) {
        // 0 to 39 fragments, so some lines are empty and some are only a line break.
        const int fragmentCount = int(next() % 40);
        for (int i = 0; i < fragmentCount; ++i)
            text += fragments[(next() >> 8) % std::size(fragments)];
        // On average one break in three is CRLF, so both kinds sit on either side of chunk edges.
        text += (next() % 3 == 0) ? "\r\n" : "\n";
    }
    // Each 9-byte piece holds a match and a two-byte letter, repeated past 3 MiB, so a single line
    // is longer than any read chunk.
    QByteArray longLine;
    while (longLine.size() < 3 * 1024 * 1024)
        longLine += "a cat é ";
    // The final "cat" line has no line break, so the last-line case is edited too.
    return text + longLine + "\ncat at the end";
}

// Reference edit that the tests compare against. It splits on LF, strips a trailing CR so the
// break is not decoded as text, replaces within the decoded line, then puts the CR and LF back.
// For example "Cat\r\ncat" ignoring case gives "dog\r\ndog". The last piece gets no LF, so a file
// without a final break keeps that.
QByteArray replacedLineByLine(const QByteArray& text, const QString& find, const QString& replacement,
                              Qt::CaseSensitivity sensitivity)
{
    QByteArray result;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        const bool crlf = line.endsWith('\r');
        if (crlf)
            line.chop(1);
        // Replacement runs on the decoded QString, so case folding covers letters beyond ASCII, as
        // the plug-in's case-ignoring mode does.
        result += QString::fromUtf8(line).replace(find, replacement, sensitivity).toUtf8();
        if (crlf)
            result += '\r';
        if (i + 1 < lines.size())
            result += '\n';
    }
    return result;
}

} // namespace

class QuillmereTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void editsOneLine_data();
    void editsOneLine();
    void wholeWordsAsAWordBoundaryExpression_data();
    void wholeWordsAsAWordBoundaryExpression();
    void editsFiles_data();
    void editsFiles();
    void logsTheCallAndSuccess();
    void editsAcrossReadChunks_data();
    void editsAcrossReadChunks();
    void keepsPermissions_data();
    void keepsPermissions();
    void refusesReadOnlyFile_data();
    void refusesReadOnlyFile();
    void editsTheTargetOfASymbolicLink();
    void leavesAnExistingTmpFileAlone();
    void replacesTheFileInOneRename();
    void leavesAnUnchangedFileAsItWas();
    void cannotWriteBesideTheFile();
    void fullFileSystem_data();
    void fullFileSystem();
    void refusesAPipe();
    void endsWhenTheRunIsStopped();
    void endsWithinALongLine_data();
    void endsWithinALongLine();

private:
    Call execute(const QStringList& arguments) const;
    QString fileIn(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    // Stays loaded for the whole test case, so m_execute remains valid in every test function.
    QLibrary m_library;
    PluginEntry m_execute = nullptr;
    // Set anew by init for every test function and data row.
    QString m_folder;
};

// The runner's way: the library by file name, the entry point by name.
void QuillmereTest::initTestCase()
{
    const QString appDir = Tolvane::Testing::TestEnvironment::current()->applicationDirectory();
    // The library is found by file name in the application directory that the test environment
    // reports.
    m_library.setFileName(appDir + QStringLiteral("/libQuillmere.so"));
    QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
    // The returned symbol is cast to PluginEntry. The call sites rely on the library's Execute
    // having exactly that signature.
    m_execute = reinterpret_cast<PluginEntry>(m_library.resolve("Execute"));
    QVERIFY(m_execute);
}

void QuillmereTest::init()
{
    // The folder name is the function name plus the data tag. Every character other than an ASCII
    // letter, digit or hyphen becomes "_", so "editsOneLine" with tag "plain, every match" becomes
    // "editsOneLine-plain__every_match".
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromUtf8(QTest::currentDataTag());
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9-]")), QStringLiteral("_"));
    m_folder = Tolvane::Testing::TestEnvironment::current()->makeScratchDirectory(name);
}

Call QuillmereTest::execute(const QStringList& arguments) const
{
    // Owns the argument bytes for the duration of the call.
    std::vector<QByteArray> tokens;
    for (const QString& argument : arguments)
        tokens.push_back(argument.toUtf8());
    // Taken before data() is called below: data() detaches each token from the shared copy, so any
    // write by the plug-in lands only in `tokens` and shows up in the comparison.
    const std::vector<QByteArray> original = tokens;
    std::vector<char*> argv;
    // No program name is put first, so argv[0] is already the first option. The count is passed
    // alongside, with no terminating null pointer.
    for (QByteArray& token : tokens)
        argv.push_back(token.data());

    std::string log;
    Call call;
    call.result = m_execute(int(argv.size()), argv.data(), log);
    call.log = QString::fromStdString(log);
    // Byte-wise comparison of every token against its copy from before the call.
    call.argumentsUntouched = tokens == original;
    return call;
}

// One line, no line break: the matching rules. The file name is added.
void QuillmereTest::editsOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // Shared find and replace options. Rows put their word-count options in front of them.
    const QStringList xyToZ{"-i", "XY", "-o", "Z"};

    QTest::newRow("plain, every match") << "a cat and a cat" << QStringList{"-i", "cat", "-o", "dog"} << "a dog and a dog";
    QTest::newRow("case ignored unless asked") << "Cat CAT cat" << QStringList{"-i", "cat", "-o", "dog"} << "dog dog dog";
    QTest::newRow("match case") << "Cat CAT cat" << QStringList{"-i", "cat", "-o", "dog", "-c"} << "Cat CAT dog";
    QTest::newRow("case ignored beyond ASCII") << "ÉTÉ été" << QStringList{"-i", "été", "-o", "x"} << "x x";
    QTest::newRow("no match") << "nothing here" << QStringList{"-i", "cat", "-o", "dog"} << "nothing here";

    QTest::newRow("whole word: start only") << "cat concat" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "dog concat";
    // The candidate at index 1 is preceded by "x", a word character, so only the free-standing cat
    // is replaced.
    QTest::newRow("whole word: behind a letter at index 1") << "xcat cat" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "xcat dog";
    QTest::newRow("whole word: digits are word characters") << "cat1 1cat cat" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "cat1 1cat dog";
    // Underscore is not a word character here, unlike \w in regular expressions, so "cat_x" still
    // counts as a whole word.
    QTest::newRow("whole word: punctuation separates") << "(cat) cat_x" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "(dog) dog_x";
    QTest::newRow("whole word: letter beyond ASCII") << "écat caté cat" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "écat caté dog";
    // The letter before the first cat takes two UTF-16 units, so the word check must look at the
    // whole surrogate pair, not only its low half.
    QTest::newRow("whole word: letter outside the BMP") << "𝐀cat cat" << QStringList{"-i", "cat", "-o", "dog", "-w"} << "𝐀cat dog";
    // The candidate "aa" at index 0 is rejected because an "a" follows it. The search goes on and
    // finds the standalone "aa".
    QTest::newRow("whole word: misses move on") << "aaa aa" << QStringList{"-i", "aa", "-o", "b", "-w"} << "aaa b";

    QTest::newRow("regex") << "id=12 id=345" << QStringList{"-r", "-i", "\\d+", "-o", "N"} << "id=N id=N";
    QTest::newRow("regex ignores case unless asked") << "ABC abc" << QStringList{"-r", "-i", "b", "-o", "x"} << "AxC axc";
    QTest::newRow("regex matching case") << "ABC abc" << QStringList{"-r", "-c", "-i", "b", "-o", "x"} << "ABC axc";
    QTest::newRow("regex \\w knows letters beyond ASCII") << "été" << QStringList{"-r", "-i", "^\\w+$", "-o", "x"} << "x";
    QTest::newRow("regex caret only at line start") << "aa aa" << QStringList{"-r", "-i", "^aa", "-o", "b"} << "b aa";
    // "x*" matches empty at every position, and empty matches are left alone, so the line is
    // unchanged.
    QTest::newRow("regex empty matches are not replaced") << "abc" << QStringList{"-r", "-i", "x*", "-o", "-"} << "abc";
    // Positions 0 and 4 give empty matches that are skipped. The non-empty match "aaa" at index 1
    // becomes X.
    QTest::newRow("regex empty and real matches") << "baaac" << QStringList{"-r", "-i", "a*", "-o", "X"} << "bXc";
    // Empty matches step over a whole surrogate pair, so no emoji is split. Only the two real "x"
    // are replaced.
    QTest::newRow("regex empty matches step over surrogate pairs") << "😀 x😀x" << QStringList{"-r", "-i", "x*", "-o", "y"} << "😀 y😀y";
    QTest::newRow("regex empty match, whole word") << "ab" << QStringList{"-r", "-w", "-i", "(?=b)", "-o", "x"} << "ab";
    // The end anchor matches empty, but with one word before it the match is not empty any more,
    // so "three" is replaced.
    QTest::newRow("regex end with word before") << "one two three" << QStringList{"-r", "-i", "$", "-b", "1", "-o", "Z"} << "one two Z";
    QTest::newRow("regex start with word after") << "one two three" << QStringList{"-r", "-i", "^", "-a", "1", "-o", "Z"} << "Z two three";
    // The quoted empty replacement removes the start anchor's match and the word "one", which
    // leaves the blank before "two".
    QTest::newRow("regex start, word after removed once") << "one two" << QStringList{"-r", "-i", "^", "-a", "1", "-o", "\"\""} << " two";
    // The replacement is inserted literally: neither backslash nor dollar references are expanded.
    QTest::newRow("regex replacement is literal") << "ab" << QStringList{"-r", "-i", "(a)", "-o", "\\1$1"} << "\\1$1b";

    QTest::newRow("replacement holding the find text") << "a cat" << QStringList{"-i", "cat", "-o", "cat cat"} << "a cat cat";
    // The inserted text is not searched again, so each "a" doubles exactly once.
    QTest::newRow("regex replacement holding a match") << "aa" << QStringList{"-r", "-i", "a", "-o", "aa"} << "aaaa";
    // One pass over the line: removing "ab" from "aabb" leaves "ab", which is not searched again.
    QTest::newRow("empty replacement") << "aabb" << QStringList{"-i", "ab", "-o", "\"\""} << "ab";

    QTest::newRow("1 word before") << "aa bb XY cc" << (QStringList{"-b", "1"} + xyToZ) << "aa Z XY cc";
    QTest::newRow("1 word after") << "aa bb XY cc" << (QStringList{"-a", "1"} + xyToZ) << "aa bb XY Z";
    QTest::newRow("before and after") << "aa bb XY cc dd" << (QStringList{"-b", "1", "-a", "1"} + xyToZ) << "aa Z XY Z dd";
    QTest::newRow("before: the nearest word") << "a bc XY" << (QStringList{"-b", "1"} + xyToZ) << "a Z XY";
    // With a count of 2, the two words before the match and the blank between them become one Z.
    // The match itself stays.
    QTest::newRow("before: two words and the blank between") << "aa bb XY" << (QStringList{"-b", "2"} + xyToZ) << "Z XY";
    QTest::newRow("before: fewer words than asked") << "bb XY" << (QStringList{"-b", "2"} + xyToZ) << "Z XY";
    QTest::newRow("before: a leading blank stays") << " bb XY" << (QStringList{"-b", "1"} + xyToZ) << " Z XY";
    QTest::newRow("before: no word") << "  XY" << (QStringList{"-b", "1"} + xyToZ) << "  XY";
    QTest::newRow("before: word glued to the match") << "aaXY" << (QStringList{"-b", "1"} + xyToZ) << "ZXY";
    QTest::newRow("after: a trailing blank stays") << "XY bb " << (QStringList{"-a", "1"} + xyToZ) << "XY Z ";
    QTest::newRow("after: word glued to the match") << "XYcc dd" << (QStringList{"-a", "1"} + xyToZ) << "XYZ dd";
    QTest::newRow("after: tabs are blanks") << "aa\tXY\tbb cc" << (QStringList{"-a", "1"} + xyToZ) << "aa\tXY\tZ cc";
    // A no-break space is not a blank, so it is part of the word after XY. That whole word is
    // replaced, and the blank before "cc" stops the walk.
    QTest::newRow("after: other white space is a word character") << "XY\u00a0bb cc" << (QStringList{"-a", "1"} + xyToZ) << "XYZ cc";
    // After replacing, the search resumes behind the replaced word, so the inserted "XYXY" does
    // not match again.
    QTest::newRow("after: search goes on behind the replaced words")
        << "XY  bb cc" << QStringList{"-a", "1", "-i", "XY", "-o", "XYXY"} << "XY  XYXY cc";
    QTest::newRow("after: next match behind the replaced words")
        << "XY bb XY cc" << (QStringList{"-a", "1"} + xyToZ) << "XY Z XY Z";
    QTest::newRow("words 0 replace the match") << "aa XY" << (QStringList{"-b", "0", "-a", "0"} + xyToZ) << "aa Z";
    QTest::newRow("word options with whole word")
        << "aXY bb XY cc" << (QStringList{"-w", "-a", "1"} + xyToZ) << "aXY bb XY Z";

    // A text enclosed in quotes loses both quotes. A quote at only one end is kept as part of the
    // text, as the next row shows.
    QTest::newRow("quoted texts lose their quotes") << "a b c" << QStringList{"-i", "\"b c\"", "-o", "\"X\""} << "a X";
    QTest::newRow("a quote at one end stays") << "say \"hi" << QStringList{"-i", "\"hi", "-o", "yo"} << "say yo";
    QTest::newRow("escaped quotes inside") << "say \"hi\"" << QStringList{"-i", "\\\"hi\\\"", "-o", "'hi'"} << "say 'hi'";
    // Without -i the find text is one blank, and without -o the replacement is one blank.
    QTest::newRow("no -i searches one blank") << "a b c" << QStringList{"-o", "_"} << "a_b_c";
    QTest::newRow("no -o replaces with one blank") << "a-b" << QStringList{"-i", "-"} << "a b";
    // The unknown "-x" stops the option parsing, so the "-c" after it is ignored and case is still
    // ignored.
    QTest::newRow("bad option: the rest keeps defaults")
        << "a Cat" << QStringList{"-i", "cat", "-o", "dog", "-x", "-c"} << "a dog";
}

void QuillmereTest::editsOneLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);

    const QString path = fileIn(QStringLiteral("line.txt"));
    writeAll(path, line.toUtf8());

    // The file option comes first. Each row's own options follow it.
    const Call call = execute(QStringList{"-f", path} + arguments);

    QVERIFY2(call.result == 0, qPrintable(call.log));
    QCOMPARE(lastLogLine(call.log), QStringLiteral("Success!"));
    QVERIFY(call.argumentsUntouched);
    QCOMPARE(QString::fromUtf8(readAll(path)), expected);
    // Only the edited file remains, so no scratch or backup file is left in the folder.
    QCOMPARE(entriesOf(m_folder), QStringList{"line.txt"});
}

// Whole-word mode against the same search done by one regular expression:
// the find text between look-arounds that refuse a letter or a digit on
// either side (the plug-in's word characters). A candidate that is no whole
// word may overlap one that is.
void QuillmereTest::wholeWordsAsAWordBoundaryExpression_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("regularExpression");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<QString>("expected");

    // "ba a a": the candidate at index 1 is preceded by "b" and rejected. The overlapping
    // candidate at index 3 stands alone and becomes X.
    QTest::newRow("plain, behind a rejected candidate") << "ba a a" << "a a" << false << false << "ba X";
    QTest::newRow("regex, behind a rejected candidate") << "xa.a.a" << "a.a" << true << false << "xa.X";
    QTest::newRow("plain, ignoring case") << "bA a a" << "A a" << false << false << "bA X";
    QTest::newRow("plain, matching case") << "bA a A a" << "A a" << false << true << "bA a X";
    QTest::newRow("digits are word characters") << "21 1 1" << "1 1" << false << false << "21 X";
    QTest::newRow("a word after a longer one") << "aaa aa" << "aa" << false << false << "aaa X";
    QTest::newRow("rejected on the right") << "cats cat" << "cat" << false << false << "cats X";
    QTest::newRow("every candidate rejected") << "xa a ay" << "a a" << false << false << "xa a ay";
    QTest::newRow("a letter outside the BMP before") << "\U0001D400a a a" << "a a" << false << false
                                                     << "\U0001D400a X";
    QTest::newRow("plain, over a symbol outside the BMP")
        << "ba\U0001F600a\U0001F600a" << "a\U0001F600a" << false << false << "ba\U0001F600X";
    QTest::newRow("regex, over a symbol outside the BMP")
        << "ba\U0001F600a\U0001F600a" << "a\U0001F600a" << true << false << "ba\U0001F600X";
    QTest::newRow("regex, letters beyond ASCII") << "xé.é.é" << "é\\.é" << true << false << "xé.X";
    QTest::newRow("regex, an empty candidate first") << "ab b" << "b*" << true << false << "ab X";
    QTest::newRow("regex, empty candidates only") << "ab b" << "(?=b)" << true << false << "ab b";
    // Candidate 1 is rejected after "y", candidate 3 is kept, the search goes on from its end, and
    // "b.b" is kept after the blank, so two X result.
    QTest::newRow("regex, several overlaps in a row") << "ya.a.a.a b.b.b" << "[a-z]\\.[a-z]" << true << false
                                                      << "ya.X.a X.b";
}

void QuillmereTest::wholeWordsAsAWordBoundaryExpression()
{
    QFETCH(QString, line);
    QFETCH(QString, find);
    QFETCH(bool, regularExpression);
    QFETCH(bool, matchCase);
    QFETCH(QString, expected);

    // Letters and numbers of any script, matching the plug-in's word characters.
    const QString wordCharacter = QStringLiteral("[\\p{L}\\p{N}]");
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!matchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    // In plain mode the find text is escaped, so "." and other symbols match literally. The
    // pattern sits in a non-capturing group between a lookbehind and a lookahead that refuse a
    // word character.
    const QRegularExpression reference(QStringLiteral("(?<!%1)(?:%2)(?!%1)")
                                           .arg(wordCharacter,
                                                regularExpression ? find : QRegularExpression::escape(find)),
                                       options);
    QVERIFY2(reference.isValid(), qPrintable(reference.errorString()));
    // Empty matches stay as they are, as in the plug-in.
    QString referenceResult;
    qsizetype kept = 0;
    // Copies the text between kept matches and puts X for each non-empty match. Empty matches are
    // skipped without moving `kept`, so their text is copied later.
    for (QRegularExpressionMatchIterator it = reference.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.capturedLength() == 0)
            continue;
        referenceResult += QStringView(line).sliced(kept, match.capturedStart() - kept);
        referenceResult += QLatin1Char('X');
        kept = match.capturedEnd();
    }
    referenceResult += QStringView(line).sliced(kept);
    // The table's expected text is checked against the reference first, so a wrong row fails here
    // before the plug-in is judged.
    QCOMPARE(referenceResult, expected);

    const QString path = fileIn(QStringLiteral("line.txt"));
    writeAll(path, line.toUtf8());
    // Options come in a different order than in editsOneLine, with -r and -c after -o, so their
    // position does not matter.
    QStringList arguments{"-f", path, "-w", "-i", find, "-o", "X"};
    if (regularExpression)
        arguments << QStringLiteral("-r");
    if (matchCase)
        arguments << QStringLiteral("-c");
    const Call call = execute(arguments);
    QVERIFY2(call.result == 0, qPrintable(call.log));
    QCOMPARE(QString::fromUtf8(readAll(path)), expected);
}

// Whole calls: arguments, results, log, line breaks. In the arguments, %1
// stands for the file and %2 for its folder.
void QuillmereTest::editsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("logLine");

    const QString success = QStringLiteral("Success!");
    const QString notFound = QStringLiteral("Fail: The input file does not exist!");
    const QByteArray text = "one cat\ntwo cats\n";
    const QByteArray edited = "one dog\ntwo dogs\n";
    const QStringList catToDog{"-i", "cat", "-o", "dog"};

    // The quotes around the path are removed before the file is opened.
    QTest::newRow("quoted file name") << text << (QStringList{"-f", "\"%1\""} + catToDog) << 0 << edited << success;
    // Result codes seen in this table: -1 for file-name problems, -2 for find-text problems and an
    // engine that gives up, -3 for read, write or encoding failures, -4 for negative word counts.
    QTest::newRow("no -f") << text << catToDog << -1 << text << notFound;
    QTest::newRow("no arguments at all") << text << QStringList{} << -1 << text << notFound;
    QTest::newRow("empty file name") << text << (QStringList{"-f", "\"\""} + catToDog) << -1 << text
                                     << "Fail: The input file name is empty!";
    QTest::newRow("missing file") << text << (QStringList{"-f", "%1.missing"} + catToDog) << -1 << text << notFound;
    QTest::newRow("empty find text") << text << QStringList{"-f", "%1", "-i", "\"\"", "-o", "x"} << -2 << text
                                     << "Fail: The Find what parameter is empty!";
    QTest::newRow("invalid regular expression") << text << QStringList{"-f", "%1", "-r", "-i", "a((", "-o", "x"}
                                                << -2 << text
                                                << "Fail: The Find what parameter is not a valid regular expression: missing closing parenthesis!";
    // A pattern that backtracks without end: on a long enough line the
    // engine gives up at its match limit. Any other match on that line
    // would be missed, so nothing is replaced anywhere.
    const QStringList grinding{"-f", "%1", "-r", "-c", "-i", "(a|a)+$|END", "-o", "X"};
    const QString gaveUp = QStringLiteral("Fail: The regular expression engine gave up matching (a|a)+$|END on line %1 "
                                          "of %2 (match limit exceeded); the input file was left unchanged!");
    // Each of the 40 "a" can be matched by either alternative before "b" makes the end anchor
    // fail, which is far more ways than the 10 "a" of the short-line row below.
    const QByteArray grindsOnLine1 = QByteArray(40, 'a') + "b END\nEND\n";
    QTest::newRow("engine gives up on line 1") << grindsOnLine1 << grinding << -2 << grindsOnLine1
                                               << gaveUp.arg(1).arg(QStringLiteral("%1"));
    const QByteArray grindsOnLine3 = "END\r\n\nEND " + QByteArray(40, 'a') + "b\nEND";
    QTest::newRow("engine gives up on line 3") << grindsOnLine3 << grinding << -2 << grindsOnLine3
                                               << gaveUp.arg(3).arg(QStringLiteral("%1"));
    const QByteArray grindsAfterAChunk = QByteArray("END\n").repeated(300000) + QByteArray(40, 'a') + "b\n";
    QTest::newRow("engine gives up megabytes later") << grindsAfterAChunk << grinding << -2 << grindsAfterAChunk
                                                     << gaveUp.arg(300001).arg(QStringLiteral("%1"));
    // With 10 "a" the backtracking ends in time: both END lines are replaced, and the "a" run is
    // not followed by the line's end.
    QTest::newRow("short line: every match replaced") << QByteArray(10, 'a') + "b END\nEND\n" << grinding << 0
                                                      << QByteArray(10, 'a') + "b X\nX\n" << success;
    QTest::newRow("negative words before") << text << (QStringList{"-f", "%1", "-b", "-1"} + catToDog) << -4 << text
                                           << "Fail: The number of words to replace can not be negative!";
    QTest::newRow("negative words after") << text << (QStringList{"-f", "%1", "-a", "-2"} + catToDog) << -4 << text
                                          << "Fail: The number of words to replace can not be negative!";
    // The folder path fills both the -f argument and the %2 in the log line.
    QTest::newRow("a folder is no file") << text << (QStringList{"-f", "%2"} + catToDog) << -3 << text
                                         << "Fail: Can not read/write the input file, %2!";

    QTest::newRow("empty file") << QByteArray() << (QStringList{"-f", "%1"} + catToDog) << 0 << QByteArray() << success;
    QTest::newRow("LF stays LF") << text << (QStringList{"-f", "%1"} + catToDog) << 0 << edited << success;
    QTest::newRow("CRLF stays CRLF") << QByteArray("one cat\r\ntwo cats\r\n") << (QStringList{"-f", "%1"} + catToDog)
                                     << 0 << QByteArray("one dog\r\ntwo dogs\r\n") << success;
    QTest::newRow("mixed breaks each kept") << QByteArray("cat\r\ncat\ncat\r\n\r\n\ncat")
                                            << (QStringList{"-f", "%1"} + catToDog) << 0
                                            << QByteArray("dog\r\ndog\ndog\r\n\r\n\ndog") << success;
    QTest::newRow("last line without a break gets none") << QByteArray("a cat\nthe cat")
                                                         << (QStringList{"-f", "%1"} + catToDog) << 0
                                                         << QByteArray("a dog\nthe dog") << success;
    // The CR before LF-less text is part of a word, so the word after the first cat is "\rcat" and
    // is replaced. The second cat is therefore not matched on its own.
    QTest::newRow("carriage return inside a line is text")
        << QByteArray("cat\rcat\n") << (QStringList{"-f", "%1", "-a", "1", "-i", "cat", "-o", "X"}) << 0
        << QByteArray("catX\n") << success;
    // The word walk after each XY meets only the CRLF, so no word is found and nothing changes,
    // even though both lines match.
    QTest::newRow("word walks stop at the line break")
        << QByteArray("aa XY\r\nbb XY\r\n") << (QStringList{"-f", "%1", "-a", "1", "-i", "XY", "-o", "Z"}) << 0
        << QByteArray("aa XY\r\nbb XY\r\n") << success;
    // The byte-order mark is not counted as part of the first word, so "one" becomes Z behind it.
    QTest::newRow("byte-order mark stays")
        << QByteArray("\xEF\xBB\xBFone two\n") << (QStringList{"-f", "%1", "-b", "1", "-i", "two", "-o", "Z"}) << 0
        << QByteArray("\xEF\xBB\xBFZ two\n") << success;
    QTest::newRow("nothing to replace") << text << QStringList{"-f", "%1", "-i", "bird", "-o", "x"} << 0 << text << success;

    const QString notUtf8 = QStringLiteral("Fail: The input file is not UTF-8 text and was left unchanged, %1!");
    QTest::newRow("Latin-1 text refused") << QByteArray("caf\xE9 cat\n") << (QStringList{"-f", "%1"} + catToDog)
                                          << -3 << QByteArray("caf\xE9 cat\n") << notUtf8;
    // These bytes encode a UTF-16 surrogate, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate refused") << QByteArray("cat \xED\xA0\x80\n") << (QStringList{"-f", "%1"} + catToDog)
                                               << -3 << QByteArray("cat \xED\xA0\x80\n") << notUtf8;
    // A lead byte at the end of the file with no continuation byte after it.
    QTest::newRow("cut-off character at the end refused") << QByteArray("cat\n\xC3") << (QStringList{"-f", "%1"} + catToDog)
                                                          << -3 << QByteArray("cat\n\xC3") << notUtf8;
    // The bad byte comes after 3 MiB of valid text, so the refusal happens after many chunks have
    // been processed, and the file still keeps its bytes.
    const QByteArray badLate = "cat\n" + QByteArray(3 * 1024 * 1024, 'x') + "\n\xFF\n";
    QTest::newRow("bad byte megabytes later refused") << badLate << (QStringList{"-f", "%1"} + catToDog)
                                                      << -3 << badLate << notUtf8;
}

void QuillmereTest::editsFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, arguments);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logLine);

    const QString path = fileIn(QStringLiteral("text.txt"));
    writeAll(path, content);
    // Fills %1 with the file path and %2 with its folder, both in the arguments and in the
    // expected log line.
    const auto fill = [&](QString text) {
        return text.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), m_folder);
    };
    for (QString& argument : arguments)
        argument = fill(argument);

    const Call call = execute(arguments);

    QCOMPARE(call.result, result);
    QCOMPARE(lastLogLine(call.log), fill(logLine));
    QVERIFY(call.argumentsUntouched);
    QVERIFY(readAll(path) == expected);
    QCOMPARE(entriesOf(m_folder), QStringList{"text.txt"});
}

void QuillmereTest::logsTheCallAndSuccess()
{
    const QString path = fileIn(QStringLiteral("log.txt"));
    writeAll(path, "a b\n");

    // The quoted find text is logged without its quotes. The -a option that was not given is
    // logged as 0.
    const Call call = execute({"-f", path, "-i", "\"a\"", "-o", "c", "-w", "-b", "2"});

    QCOMPARE(call.result, 0);
    // The log is compared in full, including its spacing and the blank line before the final
    // message.
    QCOMPARE(call.log,
             "Edit File: " + path + ", Find What:a, Replace with:c, Match Case:No, WholeWord:Yes, "
             "RegularExpression:No,Replace 2 Words Before matched Location. "
             "Replace 0 word after matched Location\r\n\r\nSuccess!\r\n");
}

// Several read chunks, lines across chunk edges and one line longer than a
// chunk; each road through the editor: the byte filter (matching case), every
// line decoded (ignoring case), the regular expression.
void QuillmereTest::editsAcrossReadChunks_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("sensitivity");

    QTest::newRow("matching case") << QStringList{"-c", "-i", "cat", "-o", "dog"} << int(Qt::CaseSensitive);
    QTest::newRow("ignoring case") << QStringList{"-i", "cat", "-o", "dog"} << int(Qt::CaseInsensitive);
    // With a character class and matching case, this regular expression finds exactly what a
    // case-sensitive "cat" finds, so the same reference applies.
    QTest::newRow("regular expression") << QStringList{"-r", "-c", "-i", "c[a]t", "-o", "dog"} << int(Qt::CaseSensitive);
}

void QuillmereTest::editsAcrossReadChunks()
{
    QFETCH(QStringList, options);
    QFETCH(int, sensitivity);

    const QString path = fileIn(QStringLiteral("large.txt"));
    const QByteArray text = largeText();
    writeAll(path, text);

    const Call call = execute(QStringList{"-f", path} + options);

    QCOMPARE(call.result, 0);
    // The reference comes from the same generated text. The integer column is cast back to the
    // case setting.
    const QByteArray expected = replacedLineByLine(text, QStringLiteral("cat"), QStringLiteral("dog"),
                                                   Qt::CaseSensitivity(sensitivity));
    // Makes sure the text really contains something to replace, so a plug-in that changes nothing
    // cannot pass.
    QVERIFY(expected != text);
    QVERIFY(readAll(path) == expected);
}

void QuillmereTest::keepsPermissions_data()
{
    QTest::addColumn<int>("mode");
    // The modes include group and other bits and an execute bit. 0604 gives the group nothing
    // while others may read.
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0755") << 0755;
    QTest::newRow("0604") << 0604;
}

void QuillmereTest::keepsPermissions()
{
    QFETCH(int, mode);
    const QString path = fileIn(QStringLiteral("script.sh"));
    writeAll(path, "echo cat\n");
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});

    QCOMPARE(call.result, 0);
    QCOMPARE(readAll(path), QByteArray("echo dog\n"));
    // The replacement file must carry the old file's mode, not one derived from the process's
    // umask.
    QCOMPARE(modeOf(path), mode_t(mode));
}

// Tests run as root, who may write every file: the call is made by the
// account nobody, in a child process, in a folder nobody may write in.
void QuillmereTest::refusesReadOnlyFile_data()
{
    QTest::addColumn<bool>("ownedByNobody");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("result");

    QTest::newRow("read-only file") << true << 0444 << -3;
    QTest::newRow("another user's file") << false << 0644 << -3;
    QTest::newRow("writable file") << true << 0644 << 0;
}

void QuillmereTest::refusesReadOnlyFile()
{
    QFETCH(bool, ownedByNobody);
    QFETCH(int, mode);
    QFETCH(int, result);
    // The user and group id this test uses for the account nobody.
    constexpr uid_t Nobody = 65534;

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Lets the other account pass through the temporary directory, whose own mode may not allow
    // that, to reach the folder inside it.
    QCOMPARE(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString folder = root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkdir(folder));
    // The folder belongs to the unprivileged account, so it may create files beside the target. A
    // refusal then comes from the file's own permissions.
    QCOMPARE(::chown(QFile::encodeName(folder).constData(), Nobody, Nobody), 0);
    const QString path = folder + QStringLiteral("/locked.txt");
    writeAll(path, "cat\n");
    // In the other-user row, the file stays owned by root with mode 0644. The folder would allow a
    // rename over it, but the plug-in must still refuse it with -3.
    if (ownedByNobody)
        QCOMPARE(::chown(QFile::encodeName(path).constData(), Nobody, Nobody), 0);
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

    const Tolvane::Testing::BoundedOutcome outcome = Tolvane::Testing::boundedCall([&] {
        // Supplementary groups and the group id are dropped before the user id. Once the user id
        // is no longer root, the process may not change its groups any more.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody, Nobody, Nobody) != 0
            || ::setresuid(Nobody, Nobody, Nobody) != 0)
            return QByteArray("no unprivileged user");
        const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});
        // The answer is the result code on the first line, followed by the log.
        return QByteArray::number(call.result) + '\n' + call.log.toUtf8();
    });
    QVERIFY2(outcome.ended, qPrintable(outcome.failure));
    const QByteArray answer = outcome.answer;
    // Compares only the first line of the answer, the return code.
    QCOMPARE(answer.left(answer.indexOf('\n')), QByteArray::number(result));
    QCOMPARE(modeOf(path), mode_t(mode));
    if (result == 0) {
        QCOMPARE(readAll(path), QByteArray("dog\n"));
        return;
    }
    QVERIFY2(answer.contains("Fail: Can not read/write the input file, " + path.toUtf8()), answer.constData());
    QCOMPARE(readAll(path), QByteArray("cat\n"));
    QCOMPARE(entriesOf(folder), QStringList{"locked.txt"});
}

void QuillmereTest::editsTheTargetOfASymbolicLink()
{
    QVERIFY(QDir(m_folder).mkdir(QStringLiteral("real")));
    const QString target = fileIn(QStringLiteral("real/target.txt"));
    const QString link = fileIn(QStringLiteral("link.txt"));
    writeAll(target, "cat\n");
    // The link target is relative, so it resolves inside the scratch folder, next to the link.
    QVERIFY(QFile::link(QStringLiteral("real/target.txt"), link));

    const Call call = execute({"-f", link, "-i", "cat", "-o", "dog"});

    QCOMPARE(call.result, 0);
    // The link must still be a link to the same target, so the edit went into the target and did
    // not replace the link with a regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(target).absoluteFilePath());
    QCOMPARE(readAll(target), QByteArray("dog\n"));
    QCOMPARE(entriesOf(m_folder), (QStringList{"link.txt", "real"}));
    QCOMPARE(entriesOf(fileIn(QStringLiteral("real"))), QStringList{"target.txt"});
}

// The old way truncated "<file>.tmp" and used it as its scratch file.
void QuillmereTest::leavesAnExistingTmpFileAlone()
{
    const QString path = fileIn(QStringLiteral("notes.txt"));
    writeAll(path, "cat\n");
    writeAll(path + QStringLiteral(".tmp"), "precious\n");

    const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});

    QCOMPARE(call.result, 0);
    QCOMPARE(readAll(path), QByteArray("dog\n"));
    QCOMPARE(readAll(path + QStringLiteral(".tmp")), QByteArray("precious\n"));
    QCOMPARE(entriesOf(m_folder), (QStringList{"notes.txt", "notes.txt.tmp"}));
}

// A new file takes the place of the old in one rename: a hard link to the
// old one still holds the old text, so the original was never emptied or
// rewritten in place.
void QuillmereTest::replacesTheFileInOneRename()
{
    const QString path = fileIn(QStringLiteral("text.txt"));
    const QString oldText = fileIn(QStringLiteral("old.txt"));
    writeAll(path, "cat\n");
    // The second name shares the file's inode. Only a new file renamed into place leaves the old
    // text under that second name.
    QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(oldText).constData()), 0);

    const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});

    QCOMPARE(call.result, 0);
    QCOMPARE(readAll(path), QByteArray("dog\n"));
    QCOMPARE(readAll(oldText), QByteArray("cat\n"));
    // After the call, the path names a different inode from the kept link.
    QVERIFY(inodeOf(path) != inodeOf(oldText));
}

void QuillmereTest::leavesAnUnchangedFileAsItWas()
{
    const QString path = fileIn(QStringLiteral("text.txt"));
    writeAll(path, "a cat\n");
    const ino_t before = inodeOf(path);

    // Replacing cat by cat leaves the text the same, so no new file is put in place and the inode
    // stays.
    const Call call = execute({"-f", path, "-i", "cat", "-o", "cat"});

    QCOMPARE(call.result, 0);
    QCOMPARE(inodeOf(path), before);
    QCOMPARE(readAll(path), QByteArray("a cat\n"));
}

// No new file can be made in the file's folder, not even by the superuser.
void QuillmereTest::cannotWriteBesideTheFile()
{
    // /proc does not allow new files to be created, so no scratch file can be made beside the
    // target.
    const QString path = QStringLiteral("/proc/version");
    if (!QFileInfo::exists(path) || !readAll(path).contains("Linux"))
        QSKIP("Needs a Linux /proc.");
    const QByteArray before = readAll(path);

    const Call call = execute({"-f", path, "-i", "Linux", "-o", "x"});

    QCOMPARE(call.result, -3);
    QCOMPARE(lastLogLine(call.log), QStringLiteral("Fail: Can not read/write the input file, /proc/version!"));
    QCOMPARE(readAll(path), before);
}

// The disk fills up while the edited copy is written: before the last
// flush or in the middle of the stream. The call fails with the reason and
// the file stays as it was.
void QuillmereTest::fullFileSystem_data()
{
    // 95 "x" plus " cat\n" make each line exactly 100 bytes, so 60 lines are 6000 bytes and 1500
    // lines are 150000 bytes.
    QTest::addColumn<int>("lines");     // of 100 bytes
    QTest::addColumn<int>("freeBytes"); // -1: nothing filled
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("failure");
    // 6000 bytes do not fit in 4096 free bytes, so the failure comes when the copy is finally
    // flushed and put in place. 150000 bytes against 16384 fail while the copy is being written.
    QTest::newRow("small file, room for a page") << 60 << 4096 << -3 << "Can not replace the input file";
    QTest::newRow("large file, room for a few pages") << 1500 << 16384 << -3 << "Can not read/write the input file";
    QTest::newRow("room enough") << 60 << -1 << 0 << "";
}

void QuillmereTest::fullFileSystem()
{
    QFETCH(int, lines);
    QFETCH(int, freeBytes);
    QFETCH(int, result);
    QFETCH(QString, failure);
    // The 320 KiB file system is small enough for leaveFree to fill most of it.
    Tolvane::Testing::SmallFileSystem disk(320 * 1024);
    if (!disk.isMounted())
        QSKIP(qPrintable(disk.errorString()));
    const QString path = disk.filePath(QStringLiteral("notes.txt"));
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += QByteArray(95, 'x') + " cat\n";
    writeAll(path, text);
    if (freeBytes >= 0)
        QVERIFY(disk.leaveFree(freeBytes));

    const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});
    // Room is given back right after the call, before any check can end the test.
    disk.makeRoom();

    QCOMPARE(call.result, result);
    // No partly written copy may be left on the full disk.
    QCOMPARE(entriesOf(disk.path()), QStringList{"notes.txt"});
    if (result == 0) {
        QCOMPARE(readAll(path), QByteArray(text).replace("cat", "dog"));
    } else {
        QVERIFY(readAll(path) == text);
        // The reason includes the system's text for the write error that ran out of space.
        QCOMPARE(lastLogLine(call.log), QStringLiteral("Fail: %1, %2 (cannot write %2: No space left on device)!")
                                            .arg(failure, path));
    }
}

// Reading a pipe would wait for a writer, and the rename would replace it.
void QuillmereTest::refusesAPipe()
{
    const QString path = fileIn(QStringLiteral("pipe"));
    // A named pipe: opening it to read would wait for a writer, and a rename over it would replace
    // it.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    const Call call = execute({"-f", path, "-i", "cat", "-o", "dog"});

    QCOMPARE(call.result, -3);
    // The entry is still not a regular file, so it was neither read nor replaced.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(entriesOf(m_folder), QStringList{"pipe"});
}

// A stop of the run is an interruption of the thread that calls Execute: the
// plug-in ends between two lines, with the file as it was and no scratch
// file beside it.
void QuillmereTest::endsWhenTheRunIsStopped()
{
    const QString path = fileIn(QStringLiteral("text.txt"));
    const QByteArray text = QByteArray("a cat\n").repeated(1000);
    writeAll(path, text);

    Call call;
    // The thread only calls Execute after the interruption was requested, so the stop is already
    // pending when the edit starts. The plug-in must read the calling thread's interruption flag.
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::msleep(1);
        call = execute({"-f", path, "-i", "cat", "-o", "dog"});
    }));
    thread->start();
    // Requested right after the start. The loop inside the thread waits for this.
    thread->requestInterruption();
    QVERIFY(thread->wait(10000));

    QCOMPARE(call.result, -3);
    QCOMPARE(lastLogLine(call.log),
             QStringLiteral("Fail: The run was stopped, the input file was left unchanged, %1!").arg(path));
    QCOMPARE(readAll(path), text);
    QCOMPARE(entriesOf(m_folder), QStringList{"text.txt"});
}

// A stop while a long line is worked on ends the edit within moments, not at
// the line's end: whether the search finds nothing in the line (one search
// over all of it) or a match at every character (a search per match). The
// second line is eight times the first, whose time is measured first on a
// file of it alone; the stop comes early in the second line.
void QuillmereTest::endsWithinALongLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("options");
    // Each run of "a" is tried every way before the pattern fails.
    QTest::newRow("no match in the line") << (QByteArray(20, 'a') + 'b').repeated(16)
                                          << QStringList{"-i", "(a|a)+$", "-o", "X", "-r"};
    // 2 MiB of "o", each one a match, so the edit makes about two million searches in one line.
    QTest::newRow("a match at every character") << QByteArray(2 * 1024 * 1024, 'o')
                                                << QStringList{"-i", "o", "-o", "p", "-r"};
}

void QuillmereTest::endsWithinALongLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, options);
    const QString path = fileIn(QStringLiteral("long.txt"));
    writeAll(path, line + '\n');
    QElapsedTimer clock;
    clock.start();
    // The first call edits a file that holds only one line and measures how long that line takes.
    // Its result is checked so that a failing call does not give a short time.
    const Call first = execute(QStringList{"-f", path} + options);
    const qint64 lineMs = clock.elapsed();
    QCOMPARE(first.result, 0);

    // The second line is eight times the first. At twice the first's time, the edit is early in
    // the second line, with about seven line-times left.
    const QByteArray text = line + '\n' + line.repeated(8) + '\n';
    writeAll(path, text);
    Call call;
    const std::unique_ptr<QThread> thread(QThread::create([&] { call = execute(QStringList{"-f", path} + options); }));
    thread->start();
    // The edit must still be running when the deadline passes. Otherwise the stop would come after
    // the end.
    QVERIFY2(!thread->wait(QDeadlineTimer(lineMs * 2)), "the edit ended before the stop");
    clock.restart();
    thread->requestInterruption();
    // A generous bound, so a plug-in that ignores the stop still ends the test.
    QVERIFY(thread->wait(QDeadlineTimer(lineMs * 20 + 10000)));
    const qint64 stopMs = clock.elapsed();

    // The rest of the second line would take several times the first's.
    QVERIFY2(stopMs < lineMs, qPrintable(QStringLiteral("line %1 ms, stop %2 ms").arg(lineMs).arg(stopMs)));
    QCOMPARE(call.result, -3);
    QCOMPARE(lastLogLine(call.log),
             QStringLiteral("Fail: The run was stopped, the input file was left unchanged, %1!").arg(path));
    QVERIFY2(readAll(path) == text, "the file changed");
    // The folder holds only the file, so no scratch copy from the stopped edit is left behind.
    QCOMPARE(entriesOf(m_folder), QStringList{"long.txt"});
}

TOLVANE_TEST_MAIN(QuillmereTest)
#include "tst_Quillmere.moc"
