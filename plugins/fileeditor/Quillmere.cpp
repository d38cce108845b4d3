// The file-editor node plug-in: finds and replaces text in one file, line by
// line. The runner calls Execute on its worker thread, once per run of a node.

#include "LineEditor.h"
#include "TextFileEditor.h"

#include "ArgumentParser.h"
#include "LogLine.h"

#include <QFileInfo>
#include <QString>

#include <exception>
#include <string>

#ifdef __GLIBCXX__
#include <cxxabi.h>
#endif

namespace Quillmere {

namespace {

using Tolvane::appendLogLine;
using Tolvane::Arguments::ArgumentParser;
using Tolvane::Arguments::Presence;

// Return codes of Execute: zero for success and a distinct negative value per kind of failure.
// reportOutcome maps every editor outcome onto these, and FindTextUnusable covers an empty find
// text, an invalid regular expression and an engine that gave up.
enum Result {
    Success = 0,
    FileMissing = -1,
    FindTextUnusable = -2,
    FileNotEdited = -3,
    WordCountNegative = -4,
};

// The option texts as the parser gave them. execute strips their enclosing quotes in place;
// escaped quotes are undone only when a text is turned into a QString, so the log shows them still
// escaped.
struct CallOptions
{
    std::string fileName;
    std::string findText;
    std::string replacement;
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
    int wordsBefore = 0;
    int wordsAfter = 0;
};

// A bad option is reported on standard error; the call goes on with what
// was read and the defaults of the rest.
CallOptions readOptions(int argc, char** argv)
{
    // The three texts are marked required, while the switches only tell whether they were given.
    ArgumentParser parser("Edit file plugin", "1.0");
    auto& fileName = parser.addText("f", "file_name", "file to work", Presence::Required);
    auto& findText = parser.addText("i", "Find_What", "Find the string need to be replaced", Presence::Required);
    auto& replacement = parser.addText("o", "Replace_with", "Replace with", Presence::Required);
    auto& matchCase = parser.addSwitch("c", "Match_cases", "Match cases");
    auto& wholeWord = parser.addSwitch("w", "Match_Whole_Word", "Match Whole Word Only");
    auto& regularExpression = parser.addSwitch("r", "Regular_Expressions", "Regular Expressions");
    auto& wordsBefore = parser.addInteger("b", "Replace_N_words_before", "Replace N words before found string");
    auto& wordsAfter = parser.addInteger("a", "Replace_N_words_after", "Replace N words after found string");
    parser.parse(argc, argv);

    // The braced list fills CallOptions in the order of its members, so it must follow that order.
    return {fileName.value(), findText.value(), replacement.value(),
            matchCase.isSet(), wholeWord.isSet(), regularExpression.isSet(),
            wordsBefore.value(), wordsAfter.value()};
}

// The node form hands texts over in double quotes; a lone double quote
// counts as a pair and leaves nothing.
std::string stripEnclosingQuotes(const std::string& value)
{
    // For example, "\"a b\"" becomes "a b"; "a b\"" is returned as it is because its first
    // character is no quote; and a single "\"" passes the test with front and back both the same
    // quote, so it becomes empty.
    if (value.empty() || value.front() != '"' || value.back() != '"')
        return value;
    return value.size() < 2 ? std::string() : value.substr(1, value.size() - 2);
}

QString unescapeQuotes(const std::string& value)
{
    // Turns each backslash-quote pair into a plain quote: say \"hi\" becomes say "hi". The file
    // name gets this both for the existence check and for the edit, so both look at the same path.
    return QString::fromStdString(value).replace(QLatin1String("\\\""), QLatin1String("\""));
}

const char* yesNo(bool value)
{
    return value ? "Yes" : "No";
}

// The first check that fails sets result and ends the checks, so a missing file is reported even
// when the word counts are negative too. On success result is left as the caller set it.
bool checkOptions(const CallOptions& options, std::string& log, int& result)
{
    if (options.fileName.empty()) {
        appendLogLine(log, "Fail: The input file name is empty!");
        result = FileMissing;
    } else if (!QFileInfo::exists(unescapeQuotes(options.fileName))) {
        appendLogLine(log, "Fail: The input file does not exist!");
        result = FileMissing;
    } else if (options.findText.empty()) {
        appendLogLine(log, "Fail: The Find what parameter is empty!");
        result = FindTextUnusable;
    } else if (options.wordsBefore < 0 || options.wordsAfter < 0) {
        appendLogLine(log, "Fail: The number of words to replace can not be negative!");
        result = WordCountNegative;
    } else {
        return true;
    }
    return false;
}

// Logs the texts after quote stripping but before unescaping, together with the switches as Yes or
// No.
void logCall(const CallOptions& options, std::string& log)
{
    appendLogLine(log,
                  "Edit File: %s, Find What:%s, Replace with:%s, Match Case:%s, WholeWord:%s, "
                  "RegularExpression:%s,Replace %d Words Before matched Location. "
                  "Replace %d word after matched Location\r\n",
                  options.fileName, options.findText, options.replacement,
                  yesNo(options.matchCase), yesNo(options.wholeWord),
                  yesNo(options.regularExpression), options.wordsBefore, options.wordsAfter);
}

// Both texts are unescaped here, so the line editor searches for and inserts plain quotes.
FindReplaceOptions findReplaceOptions(const CallOptions& options)
{
    return {unescapeQuotes(options.findText), unescapeQuotes(options.replacement),
            options.matchCase, options.wholeWord, options.regularExpression,
            options.wordsBefore, options.wordsAfter};
}

// Edited and Unchanged both count as success, as nothing was left undone. CannotOpen and
// ReadFailed break out of the switch to the shared read/write message after it, which carries no
// error text.
int reportOutcome(const TextFileEditor& file, TextFileEditor::Outcome outcome, const CallOptions& options,
                  std::string& log)
{
    const std::string& fileName = options.fileName;
    switch (outcome) {
    case TextFileEditor::Outcome::Edited:
    case TextFileEditor::Outcome::Unchanged:
        appendLogLine(log, "Success!");
        return Success;
    case TextFileEditor::Outcome::NotUtf8:
        appendLogLine(log, "Fail: The input file is not UTF-8 text and was left unchanged, %s!", fileName);
        return FileNotEdited;
    case TextFileEditor::Outcome::ReplaceFailed:
        appendLogLine(log, "Fail: Can not replace the input file, %s (%s)!", fileName, file.errorString().toStdString());
        return FileNotEdited;
    case TextFileEditor::Outcome::WriteFailed:
        appendLogLine(log, "Fail: Can not read/write the input file, %s (%s)!", fileName,
                      file.errorString().toStdString());
        return FileNotEdited;
    case TextFileEditor::Outcome::EngineGaveUp:
        // As unusable as an invalid pattern: the engine cannot tell whether
        // the line holds a match.
        appendLogLine(log, "Fail: The regular expression engine gave up matching %s on line %lld of %s (%s); "
                           "the input file was left unchanged!",
                      options.findText, file.failedLine(), fileName, file.errorString().toStdString());
        return FindTextUnusable;
    case TextFileEditor::Outcome::Stopped:
        appendLogLine(log, "Fail: The run was stopped, the input file was left unchanged, %s!", fileName);
        return FileNotEdited;
    case TextFileEditor::Outcome::CannotOpen:
    case TextFileEditor::Outcome::ReadFailed:
        break;
    }
    appendLogLine(log, "Fail: Can not read/write the input file, %s!", fileName);
    return FileNotEdited;
}

// Quotes are stripped before the checks, so a file name given as "\"\"" ends up empty and fails as
// FileMissing. The call is logged only once the options pass.
int execute(int argc, char** argv, std::string& log)
{
    CallOptions options = readOptions(argc, argv);
    options.fileName = stripEnclosingQuotes(options.fileName);
    options.findText = stripEnclosingQuotes(options.findText);
    options.replacement = stripEnclosingQuotes(options.replacement);

    int result = Success;
    if (!checkOptions(options, log, result))
        return result;
    logCall(options, log);

    // The pattern is checked here, before any file is opened. TextFileEditor keeps a reference to
    // lines; lines is declared first, so it is destroyed after file.
    const LineEditor lines(findReplaceOptions(options));
    if (!lines.isValid()) {
        appendLogLine(log, "Fail: The Find what parameter is not a valid regular expression: %s!",
                      lines.errorString().toStdString());
        return FindTextUnusable;
    }
    TextFileEditor file(lines);
    const TextFileEditor::Outcome outcome = file.edit(unescapeQuotes(options.fileName));
    return reportOutcome(file, outcome, options, log);
}

} // namespace

} // namespace Quillmere

extern "C" Q_DECL_EXPORT int Execute(int argc, char** argv, std::string& log)
{
    // Nothing may leave the plug-in: the runner's thread called it. Only a
    // cancellation of that thread passes, as the C library needs it to.
    try {
        return Quillmere::execute(argc, argv, log);
#ifdef __GLIBCXX__
    } catch (abi::__forced_unwind&) {
        throw;
#endif
    } catch (const std::exception& failure) {
        Tolvane::appendLogLine(log, "Fail: %s", failure.what());
    } catch (...) {
        Tolvane::appendLogLine(log, "Fail: unexpected error");
    }
    // Reached only after an exception was caught, and reported as FileNotEdited whatever threw it.
    return Quillmere::FileNotEdited;
}
