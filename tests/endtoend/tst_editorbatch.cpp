// The editor program bin/Tolvane run as a child process, as the dashboard,
// ./run and CI run it: each run with its own home, configuration folder and
// temporary folder, and a time limit that kills it.

#include "BoundedCall.h"
#include "MeasuredBound.h"
#include "ProcessProbe.h"
#include "SmallFileSystem.h"
#include "TestEnvironment.h"
#include "TestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using Tolvane::Testing::makeNotAFile;
using Tolvane::Testing::NotAFile;
using Tolvane::Testing::measuredBoundMs;
using Tolvane::Testing::processGone;
using Tolvane::Testing::TestEnvironment;

Q_DECLARE_METATYPE(NotAFile)

namespace {

const QByteArray SuccessLine = "build executed successfully.\r\n";
const QByteArray FailLine = "build executed fail.\r\n";
const QByteArray StepPrefix = "Build Step: ";
constexpr int FailExitCode = 255;
constexpr int RunTimeoutMs = 60000;
// A build file this much bigger takes a while to save.
constexpr qsizetype PaddingBytes = 50 * 1024 * 1024;
// The slow steps' inputs (see slowStep()), and how long after the step's
// start the stop comes. Reading the INI file takes a second or more (many
// more in a sanitizer build); the file editor takes more than a minute on
// the grinding lines and about eight seconds on the large file (48 MB),
// longer than a stop may take.
constexpr qsizetype LargeIniKeys = 4 * 1000 * 1000;
constexpr int GrindingRun = 22;
constexpr qsizetype GrindingLines = 2000;
constexpr qsizetype LargeFileLines = 240 * 1000;
constexpr int SlowStepStopDelayMs = 500;
// How long the program gives a stopped plug-in call before it abandons it.
constexpr int PluginStopDeadlineMs = 2000;
// A wait that only catches a hung program, not a measure of its speed.
constexpr int HangLimitMs = 600000;
// The shipped "Run Command" form: sh -c with the node's command line.
const char RunCommandUuid[] = "{42e54e8c-4e1a-4cef-9418-1eedc9e44776}";

QString applicationDirectory()
{
    return TestEnvironment::buildApplicationDirectory();
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool sameFile(const QString& a, const QString& b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// The eight fields of a brief-log or build-history record, each of which is
// followed by "||"; empty when the line is no such record.
QStringList recordFields(const QString& line)
{
    if (!line.endsWith(QLatin1String("||")))
        return {};
    QStringList fields = line.split(QStringLiteral("||"));
    fields.removeLast();
    return fields.size() == 8 ? fields : QStringList();
}

// The non-empty lines of a record file, each of which must end in "\r\n".
QStringList recordLines(const QString& path)
{
    const QByteArray bytes = readBytes(path);
    if (!bytes.isEmpty() && !bytes.endsWith("\r\n"))
        return {QStringLiteral("<no line end at the end of %1>").arg(path)};
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        if (!line.endsWith('\r'))
            return {QStringLiteral("<a line of %1 without \\r\\n>").arg(path)};
        lines << QString::fromUtf8(line.chopped(1));
    }
    return lines;
}

// A global variable's value as a build file holds it.
QString variableOf(const QString& buildFile, const QString& name)
{
    QFile file(buildFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<unreadable>");
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("variable")
            && xml.attributes().value(QLatin1String("name")) == name)
            return xml.attributes().value(QLatin1String("value")).toString();
    }
    return QStringLiteral("<none>");
}

// Files by name, with their contents.
using FileContents = QMap<QString, QByteArray>;

// The files below a folder.
FileContents filesBelow(const QString& folder)
{
    FileContents files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files.insert(it.fileName(), readBytes(it.filePath()));
    }
    return files;
}

QString folderName(const char* tag)
{
    QString name = QString::fromUtf8(tag);
    for (QChar& c : name) {
        if (!c.isLetterOrNumber())
            c = QLatin1Char('-');
    }
    return name;
}

// A build file of command steps run by sh -c, each failing on a non-zero
// exit. The steps of each flow follow one another while they succeed.
struct CommandStep
{
    QString name;
    QString commandLine;
    QString logToVariable; // the variable the step's output goes to, if any
    // The program the command line is given to, after its fixed arguments.
    QString program = QStringLiteral("sh");
    QString fixedArguments = QStringLiteral("-c");
};

void writeCommandNode(QXmlStreamWriter& xml, int id, const CommandStep& step, bool startNode)
{
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    xml.writeAttribute(QStringLiteral("plugin"), RunCommandUuid);
    if (startNode) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("startNode"));
        xml.writeAttribute(QStringLiteral("value"), QStringLiteral("TRUE"));
    }
    xml.writeStartElement(QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("PluginConfig"));
    xml.writeAttribute(QStringLiteral("uuid"), RunCommandUuid);
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Run Command"));
    xml.writeAttribute(QStringLiteral("displayName"), step.name);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("appName"), QStringLiteral("Shell"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("command"));
    xml.writeAttribute(QStringLiteral("executor"), step.program);
    xml.writeAttribute(QStringLiteral("fixedParas"), step.fixedArguments);
    xml.writeAttribute(QStringLiteral("failCondition"), QStringLiteral("$RETURN!=0"));
    if (!step.logToVariable.isEmpty()) {
        xml.writeAttribute(QStringLiteral("logToVar"), QStringLiteral("1"));
        xml.writeAttribute(QStringLiteral("logToVarName"), step.logToVariable);
    }
    const QList<QPair<QString, QString>> returns = {{"Success", "$RETURN==0"}, {"Fail", "$RETURN!=0"}};
    for (const auto& [name, condition] : returns) {
        xml.writeEmptyElement(QStringLiteral("Return"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("condition"), condition);
    }
    xml.writeEmptyElement(QStringLiteral("Var"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("RETURN"));
    xml.writeAttribute(QStringLiteral("value"), QStringLiteral("0"));
    xml.writeEmptyElement(QStringLiteral("Item"));
    const QList<QPair<QString, QString>> item = {
        {"kind", "LineEdit"}, {"value", step.commandLine}, {"name", "CommandLine"},
        {"display", "Command line"}, {"relatedParameter", ""}, {"ParameterOrder", "1"},
        {"ParaSeperator", ""}, {"required", "TRUE"}, {"isPasswordBox", "FALSE"}, {"ParameterEnabled", "TRUE"}};
    for (const auto& [name, value] : item)
        xml.writeAttribute(name, value);
    xml.writeEndElement(); // PluginConfig
    xml.writeEndElement(); // config
    xml.writeEndElement(); // node
}

void writeFlow(QXmlStreamWriter& xml, const QString& name, const QList<CommandStep>& steps, int& nextId)
{
    xml.writeStartElement(QStringLiteral("flow"));
    xml.writeAttribute(QStringLiteral("name"), name);
    const int first = nextId;
    for (int i = 0; i < steps.size(); ++i)
        writeCommandNode(xml, nextId++, steps.at(i), i == 0);
    for (int i = 1; i < steps.size(); ++i) {
        xml.writeEmptyElement(QStringLiteral("link"));
        xml.writeAttribute(QStringLiteral("id"), QString::number(i));
        xml.writeAttribute(QStringLiteral("from"), QString::number(first + i - 1));
        xml.writeAttribute(QStringLiteral("to"), QString::number(first + i));
        xml.writeAttribute(QStringLiteral("condition"), QStringLiteral("$RETURN==0"));
    }
    xml.writeEndElement();
}

// The variables of a test build: `logFile` is BUILDLOGFILENAME; `padding`
// bytes in a variable of their own make a build file that takes a while to save.
void writeVariables(QXmlStreamWriter& xml, const QString& project, const QString& buildNumber,
                    const QString& logFile = QStringLiteral("logs/$(PROJECTNAME).log"), qsizetype padding = 0)
{
    xml.writeStartElement(QStringLiteral("variables"));
    QList<QPair<QString, QString>> variables = {
        {"BUILDLOGFILENAME", logFile}, {"BUILDNUMBER", buildNumber}, {"PROJECTNAME", project}};
    if (padding > 0)
        variables.append({QStringLiteral("PADDING"), QString(padding, QLatin1Char('x'))});
    for (const auto& [name, value] : variables) {
        xml.writeEmptyElement(QStringLiteral("variable"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), value);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("User"));
        xml.writeAttribute(QStringLiteral("required"), QStringLiteral("FALSE"));
        xml.writeAttribute(QStringLiteral("description"), QString());
    }
    xml.writeEndElement();
}

QByteArray commandBuildFile(const QString& project, const QString& buildNumber, const QList<CommandStep>& main,
                            const QList<CommandStep>& onFailure,
                            const QString& logFile = QStringLiteral("logs/$(PROJECTNAME).log"), qsizetype padding = 0)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("BuildFile"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writeVariables(xml, project, buildNumber, logFile, padding);
    int nextId = 1;
    writeFlow(xml, QStringLiteral("Main"), main, nextId);
    writeFlow(xml, QStringLiteral("On Failure"), onFailure, nextId);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

// A build file of one built-in node that would ask the user, "Ask"; the
// node fails when the built-in answers -1. Each option is a switch and its
// value, which the built-in receives in quotes.
QByteArray askingBuildFile(const QString& uuid, const QString& builtin, const QList<QPair<QString, QString>>& options)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("BuildFile"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writeVariables(xml, QStringLiteral("Asking"), QStringLiteral("5"));
    xml.writeStartElement(QStringLiteral("flow"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Main"));
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("plugin"), uuid);
    xml.writeEmptyElement(QStringLiteral("property"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("startNode"));
    xml.writeAttribute(QStringLiteral("value"), QStringLiteral("TRUE"));
    xml.writeStartElement(QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("PluginConfig"));
    xml.writeAttribute(QStringLiteral("uuid"), uuid);
    xml.writeAttribute(QStringLiteral("name"), builtin);
    xml.writeAttribute(QStringLiteral("displayName"), QStringLiteral("Ask"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("appName"), QStringLiteral("Built-in Functions"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("buildin"));
    xml.writeAttribute(QStringLiteral("executor"), builtin);
    xml.writeAttribute(QStringLiteral("failCondition"), QStringLiteral("$RETURN==-1"));
    xml.writeEmptyElement(QStringLiteral("Return"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Not asked"));
    xml.writeAttribute(QStringLiteral("condition"), QStringLiteral("$RETURN==-1"));
    int order = 0;
    for (const auto& [option, value] : options) {
        ++order;
        xml.writeEmptyElement(QStringLiteral("Item"));
        const QList<QPair<QString, QString>> item = {
            {"kind", "LineEdit"}, {"value", value}, {"name", "option" + QString::number(order)},
            {"relatedParameter", option}, {"ParameterOrder", QString::number(order)},
            {"ParaSeperator", " \""}, {"ParameterEnabled", "TRUE"}};
        for (const auto& [name, text] : item)
            xml.writeAttribute(name, text);
    }
    xml.writeEndElement(); // PluginConfig
    xml.writeEndElement(); // config
    xml.writeEndElement(); // node
    xml.writeEndElement(); // flow
    xml.writeEndElement(); // BuildFile
    xml.writeEndDocument();
    return bytes;
}

// A built-in or plug-in node as its form makes it: each option a switch and
// its value, which the node receives in quotes, or a switch alone (a check box
// that is set) when the value is empty. Its results are "Done" for 0 and
// "Failed" for anything else; it has no fail condition.
struct FormNode
{
    QString uuid;
    QString form;
    QString type; // "buildin" or "plugin"
    QString executor;
    QList<QPair<QString, QString>> options;
};

void writeFormNode(QXmlStreamWriter& xml, int id, const QString& displayName, const FormNode& node, bool startNode)
{
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("id"), QString::number(id));
    xml.writeAttribute(QStringLiteral("plugin"), node.uuid);
    if (startNode) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("startNode"));
        xml.writeAttribute(QStringLiteral("value"), QStringLiteral("TRUE"));
    }
    xml.writeStartElement(QStringLiteral("config"));
    xml.writeStartElement(QStringLiteral("PluginConfig"));
    xml.writeAttribute(QStringLiteral("uuid"), node.uuid);
    xml.writeAttribute(QStringLiteral("name"), node.form);
    xml.writeAttribute(QStringLiteral("displayName"), displayName);
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("appName"), QStringLiteral("Test"));
    xml.writeAttribute(QStringLiteral("type"), node.type);
    xml.writeAttribute(QStringLiteral("executor"), node.executor);
    const QList<QPair<QString, QString>> returns = {{"Done", "$RETURN==0"}, {"Failed", "$RETURN!=0"}};
    for (const auto& [name, condition] : returns) {
        xml.writeEmptyElement(QStringLiteral("Return"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("condition"), condition);
    }
    int order = 0;
    for (const auto& [option, value] : node.options) {
        ++order;
        xml.writeEmptyElement(QStringLiteral("Item"));
        const bool checkBox = value.isEmpty();
        QList<QPair<QString, QString>> item = {
            {"kind", checkBox ? "CheckBox" : "LineEdit"}, {"value", checkBox ? "TRUE" : value},
            {"name", "option" + QString::number(order)}, {"relatedParameter", option},
            {"ParameterOrder", QString::number(order)}, {"ParameterEnabled", "TRUE"}};
        if (!checkBox)
            item.append(qMakePair(QStringLiteral("ParaSeperator"), QStringLiteral(" \"")));
        for (const auto& [name, text] : item)
            xml.writeAttribute(name, text);
    }
    xml.writeEndElement(); // PluginConfig
    xml.writeEndElement(); // config
    xml.writeEndElement(); // node
}

// The slow step "Slow", then "Mark", which leaves $TMPDIR/mark, whatever
// the slow step answered.
QByteArray slowStepBuildFile(const FormNode& slow)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("BuildFile"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    writeVariables(xml, QStringLiteral("Slow"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("flow"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Main"));
    writeFormNode(xml, 1, QStringLiteral("Slow"), slow, true);
    writeCommandNode(xml, 2, {QStringLiteral("Mark"), QStringLiteral("printf 'mark\\n' > \"$TMPDIR/mark\"")}, false);
    xml.writeEmptyElement(QStringLiteral("link"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("from"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("to"), QStringLiteral("2"));
    xml.writeEndElement(); // flow
    xml.writeStartElement(QStringLiteral("flow"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("On Failure"));
    xml.writeEndElement();
    xml.writeEndElement(); // BuildFile
    xml.writeEndDocument();
    return bytes;
}

// The test plug-in that computes without ever looking for a stop.
const char BusyPluginLibrary[] = "TolvaneTestBusyPlugin";

// The input of a slow step: a file to edit or read, and the node that works
// on it ("" for the input: the node has none).
struct SlowStep
{
    FormNode node;
    QByteArray input;
};

SlowStep slowStep(const QString& kind, const QString& input)
{
    const QString readIniUuid = QStringLiteral("{3d4181e2-0990-424e-9804-5e1bd375c559}");
    const QString fileEditorUuid = QStringLiteral("{5f5fb9ca-7ef6-4aa3-bc6d-f907f4db15d4}");
    if (kind == QLatin1String("read ini")) {
        // Many short keys, the one asked for last: a while to read and parse.
        QByteArray bytes = "[keys]\n" + QByteArray("k=v\n").repeated(LargeIniKeys) + "wanted=found\n";
        return {{readIniUuid, "Read Ini File", "buildin", "Read Ini File",
                 {{"-f", input}, {"-s", "keys"}, {"-i", "wanted"}, {"-V", "FOUND"}}},
                bytes};
    }
    if (kind == QLatin1String("grinding pattern")) {
        // Each line is tried every way before the pattern fails, within the
        // regular-expression engine's limit.
        return {{fileEditorUuid, "File Editor", "plugin", "Quillmere",
                 {{"-f", input}, {"-i", "(a|a)+$"}, {"-o", "X"}, {"-r", ""}}},
                (QByteArray(GrindingRun, 'a') + "b\n").repeated(GrindingLines)};
    }
    if (kind == QLatin1String("large file")) {
        // Every character matches: many seconds of work, each line short.
        return {{fileEditorUuid, "File Editor", "plugin", "Quillmere",
                 {{"-f", input}, {"-i", "o"}, {"-o", "p"}, {"-r", ""}}},
                (QByteArray(200, 'o') + '\n').repeated(LargeFileLines)};
    }
    return {{QStringLiteral("{0b7c1d3e-5a44-4f0e-9d5e-3c1f7a2b9e61}"), "Busy", "plugin", BusyPluginLibrary,
             {{"-s", "30"}}},
            {}};
}

// Compiles, fails, and never packages.
QList<CommandStep> failingMainFlow()
{
    return {{"Prepare", "printf 'ok\\n' > \"$TMPDIR/prepared\""},
            {"Compile", "printf 'compiler: missing semicolon\\n' >&2; exit 3"},
            {"Package", "printf 'packaged\\n' > \"$TMPDIR/packaged\""}};
}

// Many quick steps, "Step 1" to "Step <count>": their progress lines fill a
// pipe that nobody reads.
QByteArray manyStepsBuildFile(int count)
{
    QList<CommandStep> steps;
    for (int i = 1; i <= count; ++i)
        steps.append({QStringLiteral("Step %1").arg(i), QStringLiteral(":"), QString()});
    return commandBuildFile(QStringLiteral("Many"), QStringLiteral("1"), steps, {});
}

// A pipe of one page for the program's standard output or error, which the
// test reads only when it wants: the program's writes wait once it is full.
class HeldPipe
{
public:
    HeldPipe()
    {
        if (::pipe2(m_ends, O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
        else
            m_capacity = ::fcntl(m_ends[0], F_SETPIPE_SZ, 2 * 4096);
    }
    ~HeldPipe()
    {
        for (const int end : m_ends) {
            if (end >= 0)
                ::close(end);
        }
    }
    HeldPipe(const HeldPipe&) = delete;
    HeldPipe& operator=(const HeldPipe&) = delete;

    bool isOpen() const { return m_capacity > 0; }
    int readingEnd() const { return m_ends[0]; }
    int writingEnd() const { return m_ends[1]; }
    // The program holds the only writing end from now on: reads end with it.
    void closeWritingEnd()
    {
        ::close(m_ends[1]);
        m_ends[1] = -1;
    }
    // Fills the pipe: the program's first write waits.
    bool fill()
    {
        const QByteArray bytes(m_capacity, 'x');
        return m_capacity > 0 && ::write(m_ends[1], bytes.constData(), size_t(bytes.size())) == m_capacity;
    }
    // Whether the writing end, shared with the program, was made non-blocking.
    bool writingEndIsNonBlocking() const { return ::fcntl(m_ends[1], F_GETFL) & O_NONBLOCK; }
    int bytesWaiting() const
    {
        int count = 0;
        return ::ioctl(m_ends[0], FIONREAD, &count) == 0 ? count : -1;
    }
    // Up to `most` bytes, waiting at most `timeoutMs` for them; false at the
    // end (every writer gone) or when nothing came in time.
    bool read(QByteArray& into, int most, int timeoutMs)
    {
        pollfd readable = {m_ends[0], POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) != 1)
            return false;
        QByteArray bytes(most, Qt::Uninitialized);
        const ssize_t count = ::read(m_ends[0], bytes.data(), size_t(most));
        if (count <= 0)
            return false;
        into += bytes.left(count);
        return true;
    }
    // What is in the pipe now.
    QByteArray takeWaiting()
    {
        QByteArray bytes;
        while (bytesWaiting() > 0 && read(bytes, 4096, 0)) {
        }
        return bytes;
    }

private:
    int m_ends[2] = {-1, -1};
    int m_capacity = -1;
};

// A pseudo-terminal in its usual (cooked) mode for the program's standard
// output or error, as a terminal window gives one, whose reader stops
// reading, as a frozen window or a stalled remote session does.
class HeldTerminal
{
public:
    HeldTerminal()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master >= 0 && ::grantpt(m_master) == 0 && ::unlockpt(m_master) == 0)
            m_terminal = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~HeldTerminal()
    {
        for (const int end : {m_terminal, m_master}) {
            if (end >= 0)
                ::close(end);
        }
    }
    HeldTerminal(const HeldTerminal&) = delete;
    HeldTerminal& operator=(const HeldTerminal&) = delete;

    bool isOpen() const { return m_terminal >= 0; }
    // The terminal's side the program writes to.
    int writingEnd() const { return m_terminal; }
    // Where a terminal window reads what is written to the terminal.
    int master() const { return m_master; }
    QByteArray name() const { return m_master >= 0 ? QByteArray(::ptsname(m_master)) : QByteArray(); }
    // Raw mode: bytes pass as written, "\n" is not made "\r\n".
    bool makeRaw()
    {
        termios mode = {};
        if (::tcgetattr(m_terminal, &mode) != 0)
            return false;
        ::cfmakeraw(&mode);
        return ::tcsetattr(m_terminal, TCSANOW, &mode) == 0;
    }
    bool setLocalFlag(tcflag_t flag)
    {
        termios mode = {};
        if (::tcgetattr(m_terminal, &mode) != 0)
            return false;
        mode.c_lflag |= flag;
        return ::tcsetattr(m_terminal, TCSANOW, &mode) == 0;
    }
    bool writingEndIsNonBlocking() const { return ::fcntl(m_terminal, F_GETFL) & O_NONBLOCK; }
    int bytesWaiting() const
    {
        int count = 0;
        return ::ioctl(m_master, FIONREAD, &count) == 0 ? count : -1;
    }
    // What the terminal holds now.
    QByteArray takeWaiting()
    {
        QByteArray bytes;
        char buffer[4096];
        pollfd readable = {m_master, POLLIN, 0};
        while (::poll(&readable, 1, 0) == 1) {
            const ssize_t count = ::read(m_master, buffer, sizeof buffer);
            if (count <= 0)
                break;
            bytes.append(buffer, count);
        }
        return bytes;
    }

private:
    int m_master = -1;
    int m_terminal = -1;
};

// Reads a pipe or a terminal in a thread at a steady but not instant pace,
// as a terminal window over a slow link does: up to `piece` bytes, then a
// pause, until finish().
class PacedReader
{
public:
    PacedReader(int descriptor, int piece, int pauseUs)
        : m_thread([this, descriptor, piece, pauseUs] { run(descriptor, piece, pauseUs); })
    {
    }
    ~PacedReader() { finish(); }
    PacedReader(const PacedReader&) = delete;
    PacedReader& operator=(const PacedReader&) = delete;

    // Everything read, once what is left is read too.
    QByteArray finish()
    {
        m_finishing = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_read;
    }

private:
    void run(int descriptor, int piece, int pauseUs)
    {
        QByteArray buffer(piece, Qt::Uninitialized);
        for (;;) {
            pollfd readable = {descriptor, POLLIN, 0};
            const bool finishing = m_finishing;
            if (::poll(&readable, 1, finishing ? 100 : 50) != 1) {
                if (finishing)
                    return;
                continue;
            }
            const ssize_t count = ::read(descriptor, buffer.data(), size_t(piece));
            if (count <= 0)
                return;
            m_read.append(buffer.constData(), count);
            if (!finishing)
                ::usleep(useconds_t(pauseUs));
        }
    }

    std::atomic<bool> m_finishing{false};
    QByteArray m_read;
    std::thread m_thread;
};

// Lines written to one terminal by several programs: a line that begins
// with none of the programs' line beginnings, or holds one further on,
// was torn by another program's write; empty when none was. A tally of the
// whole lines by kind in `counts`.
QString tornLine(const QByteArray& text, QMap<QString, int>& counts)
{
    static const QRegularExpression beginning(
        QStringLiteral("(Build Step: |\\[\\d+\\] |OTHER |build executed |QStandardPaths: |This plugin )"));
    static const QRegularExpression other(QStringLiteral("^OTHER \\d+ z{60}$"));
    for (QByteArray line : text.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QString decoded = QString::fromUtf8(line);
        const QRegularExpressionMatch begins = beginning.match(decoded);
        if (!begins.hasMatch() || begins.capturedStart() != 0 || beginning.match(decoded, 1).hasMatch())
            return decoded;
        const QString kind = begins.captured(1).startsWith(QLatin1Char('[')) ? QStringLiteral("[") : begins.captured(1);
        if (kind == QLatin1String("Build Step: ") && recordFields(decoded.mid(kind.size())).isEmpty())
            return decoded;
        if (kind == QLatin1String("OTHER ") && !other.match(decoded).hasMatch())
            return decoded;
        counts[kind] += 1;
    }
    return {};
}

// The state letter of a process (R, S, T for stopped, ...); '?' when gone.
char processState(pid_t pid)
{
    const QByteArray stat = readBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(')');
    return end > 0 && end + 2 < stat.size() ? stat.at(end + 2) : '?';
}

// In a forked child, as a shell does with `program &`: leads a session on
// `terminal`, its own group in the foreground, and runs the program in a
// background group with standard output and error on the terminal. Reports
// the job's process id into `report`; the exit code is the job's. Only
// calls that are safe after a fork.
int runAsBackgroundJob(const char* terminal, const char* folder, char* const* argv, char* const* envp, int report)
{
    if (::setsid() < 0)
        return 120;
    const int opened = ::open(terminal, O_RDWR); // the controlling terminal
    if (opened < 0)
        return 121;
    const pid_t job = ::fork();
    if (job == 0) {
        ::setpgid(0, 0);
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(opened, STDOUT_FILENO);
        ::dup2(opened, STDERR_FILENO);
        if (::chdir(folder) != 0)
            ::_exit(122);
        ::execve(argv[0], argv, envp);
        ::_exit(127);
    }
    if (job < 0)
        return 123;
    ::setpgid(job, job);
    if (::write(report, &job, sizeof job) != sizeof job)
        return 124;
    int status = 0;
    while (::waitpid(job, &status, 0) < 0) {
        if (errno != EINTR)
            return 125;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 126;
}

QByteArray fixture(const QString& name)
{
    if (name == QLatin1String("hello"))
        return readBytes(applicationDirectory() + QStringLiteral("/examples/hello.tvp"));
    if (name == QLatin1String("failing"))
        return commandBuildFile(QStringLiteral("Pipeline"), QStringLiteral("41"), failingMainFlow(), {});
    if (name == QLatin1String("failing with On Failure"))
        return commandBuildFile(QStringLiteral("Pipeline"), QStringLiteral("41"), failingMainFlow(),
                                {{"Notify", "printf 'notified\\n' > \"$TMPDIR/notified\""}});
    if (name == QLatin1String("separator in a command"))
        return commandBuildFile(QStringLiteral("Cleaner"), QStringLiteral("3"),
                                {{"Clean", "cd \"$TMPDIR\" && mkdir -p scratch/###old"
                                           " && echo old > scratch/###old/old.txt && echo keep > scratch/keep.txt"
                                           " && rm -rf scratch/###old && echo '### Release notes' > notes.md"
                                           " && printf '<%s>' C###sharp"}},
                                {});
    if (name == QLatin1String("padded"))
        return commandBuildFile(QStringLiteral("Padded"), QStringLiteral("5"),
                                {{"Mark", "printf 'done\\n' > \"$TMPDIR/done\""}}, {},
                                QStringLiteral("logs/$(PROJECTNAME).log"), PaddingBytes);
    if (name == QLatin1String("three steps"))
        return commandBuildFile(QStringLiteral("Steps"), QStringLiteral("3"),
                                {{"First", "grep '^SigIgn:' /proc/self/status > \"$TMPDIR/ignored\""},
                                 {"Second", "sleep 1; printf '2\\n' > \"$TMPDIR/second\""},
                                 {"Third", "printf '3\\n' > \"$TMPDIR/third\""}},
                                {});
    if (name == QLatin1String("sleep"))
        return commandBuildFile(QStringLiteral("Sleeper"), QStringLiteral("7"),
                                {{"Wait", "echo $$ > \"$TMPDIR/sleep.pid\"; exec sleep 60"},
                                 {"After", "printf 'after\\n' > \"$TMPDIR/after\""}},
                                {});
    return {};
}

// One run of bin/Tolvane with its own HOME, configuration folder, temporary
// folder and working folder, the build's application directory, offscreen.
// Its output goes to files, so that nothing it writes can block it. Past the
// time limit it is killed, with all of its process group.
class EditorProcess
{
public:
    explicit EditorProcess(const QString& name)
        : m_root(TestEnvironment::current()->makeScratchDirectory(name))
    {
        for (const char* sub : {"home", "config", "tmp", "cwd"})
            QDir(m_root).mkpath(QLatin1String(sub));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_root + QStringLiteral("/home"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root + QStringLiteral("/config"));
        environment.insert(QStringLiteral("TMPDIR"), temporaryFolder());
        environment.insert(QStringLiteral("TOLVANE_APP_DIR"), applicationDirectory());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("TOLVANE_LOG_LEVEL"));
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingFolder());
        m_process.setStandardOutputFile(m_root + QStringLiteral("/stdout"));
        m_process.setStandardErrorFile(m_root + QStringLiteral("/stderr"));
        m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    }

    ~EditorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            killGroup();
            m_process.waitForFinished(5000);
        }
        // What the program said is what explains a failed check.
        if (QTest::currentTestFailed()) {
            qWarning("exit status %d, exit code %d; standard output:\n%s\nstandard error:\n%s",
                     int(m_process.exitStatus()), m_process.exitCode(), standardOutput().constData(),
                     standardError().right(20000).constData());
        }
    }

    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;

    QString workingFolder() const { return m_root + QStringLiteral("/cwd"); }
    QString temporaryFolder() const { return m_root + QStringLiteral("/tmp"); }

    bool start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(TOLVANE_PROGRAM), arguments);
        return m_process.waitForStarted(10000);
    }

    // Waits for the program's end; past the limit kills it and answers false.
    bool finish(int timeoutMs = RunTimeoutMs)
    {
        if (m_process.waitForFinished(timeoutMs))
            return true;
        killGroup();
        m_process.waitForFinished(5000);
        return false;
    }

    // finish(), noting the program's peak memory (VmHWM) in KiB as it runs.
    bool finishNotingPeak(qint64& peakKiB, int timeoutMs = RunTimeoutMs)
    {
        const pid_t pid = pid_t(m_process.processId());
        QElapsedTimer clock;
        clock.start();
        peakKiB = 0;
        while (!m_process.waitForFinished(2)) {
            for (const QByteArray& line : readBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
                if (line.startsWith("VmHWM:"))
                    peakKiB = std::max(peakKiB, line.mid(6).trimmed().split(' ').value(0).toLongLong());
            }
            if (clock.hasExpired(timeoutMs)) {
                killGroup();
                m_process.waitForFinished(5000);
                return false;
            }
        }
        return true;
    }

    // What the child does before it runs the program, instead of only
    // leading a process group of its own; before start().
    void setChildSetup(const std::function<void()>& setup) { m_process.setChildProcessModifier(setup); }
    QStringList environment() const { return m_process.processEnvironment().toStringList(); }

    // The program's standard output goes to `reader` instead of a file;
    // before start().
    void pipeOutputTo(QProcess* reader) { m_process.setStandardOutputProcess(reader); }

    // The program's standard error goes into a pipe whose reader is gone;
    // before start().
    void closeErrorReader()
    {
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDERR_FILENO);
                ::close(ends[1]);
            }
        });
    }

    // The program starts with standard input, output and error closed;
    // before start().
    void closeStandardStreams()
    {
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                ::close(descriptor);
        });
    }

    // The program's `descriptor` (standard output or error) is the writing
    // end `pipeEnd` of a pipe; before start().
    void writeInto(int descriptor, int pipeEnd) { writeInto(QList<int>{descriptor}, pipeEnd); }
    // The same for each of `descriptors`.
    void writeInto(const QList<int>& descriptors, int pipeEnd)
    {
        m_process.setChildProcessModifier([descriptors, pipeEnd] {
            ::setpgid(0, 0);
            for (const int descriptor : descriptors)
                ::dup2(pipeEnd, descriptor);
        });
    }

    // The program starts with SIGTERM, SIGINT and SIGHUP blocked, as a
    // launcher may leave them; before start().
    void blockStopSignals()
    {
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            sigset_t stops;
            sigemptyset(&stops);
            for (const int number : {SIGTERM, SIGINT, SIGHUP})
                sigaddset(&stops, number);
            ::sigprocmask(SIG_BLOCK, &stops, nullptr);
        });
    }

    void removeVariable(const QString& name)
    {
        QProcessEnvironment environment = m_process.processEnvironment();
        environment.remove(name);
        m_process.setProcessEnvironment(environment);
    }

    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Signals the program; false when it is no longer running.
    bool signal(int number)
    {
        const pid_t pid = pid_t(m_process.processId());
        return pid > 0 && ::kill(pid, number) == 0;
    }

    bool exitedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray standardOutput() const { return readBytes(m_root + QStringLiteral("/stdout")); }
    QByteArray standardError() const { return readBytes(m_root + QStringLiteral("/stderr")); }

private:
    void killGroup()
    {
        if (const pid_t pid = pid_t(m_process.processId()); pid > 0)
            ::kill(-pid, SIGKILL);
    }

    QString m_root;
    QProcess m_process;
};

// What one run that started must have left.
struct ExpectedRun
{
    QString buildFile;
    QString project;
    QStringList steps;   // names, in the order they ran
    QStringList results; // each step's result
    QString status;      // "Success", "Fail" or "Stoped"
    QString buildNumber; // before the run
    QStringList reason;  // what one line of standard error must hold when the run failed
};

// The scratch files a save leaves beside the build file: hidden ones.
QStringList hiddenFilesBeside(const QString& buildFile)
{
    return QDir(QFileInfo(buildFile).absolutePath())
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// The live processes that a run of the build file started: each carries the
// file's path in its environment.
QList<pid_t> processesOfBuild(const QString& buildFile)
{
    const QByteArray mark = "TOLVANE_BUILD_FILE=" + QFileInfo(buildFile).absoluteFilePath().toUtf8();
    QList<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = pid_t(entry.toInt(&isNumber));
        if (!isNumber || processGone(pid))
            continue;
        if (readBytes(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(mark))
            found << pid;
    }
    return found;
}

// The program's main thread waits in poll(), as a write to a full pipe
// does before the event loop runs.
bool waitsInPoll(pid_t pid)
{
    const long call = readBytes(QStringLiteral("/proc/%1/task/%1/syscall").arg(pid)).split(' ').value(0).toLong();
#ifdef SYS_poll
    if (call == SYS_poll)
        return true;
#endif
    return call == SYS_ppoll;
}

// The signals of `number` are caught or held by the process: it can answer
// them from now on.
bool answersSignal(qint64 pid, int number)
{
    const quint64 bit = quint64(1) << (number - 1);
    quint64 masks = 0;
    for (const QByteArray& line : readBytes(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("SigBlk:") || line.startsWith("SigCgt:"))
            masks |= line.mid(7).trimmed().toULongLong(nullptr, 16);
    }
    return masks & bit;
}

// Waits until the run holds on the full pipe: output is waiting in the pipe
// and no step has started for twenty times as long as a step took on average
// so far (a second at least). False when the program ended, all of its
// `steps` started, or the run did not hold within the time limit.
template <typename Held>
bool waitUntilHeld(const EditorProcess& editor, const Held& pipe, const QString& briefLog, int steps)
{
    QElapsedTimer run;
    run.start();
    QElapsedTimer sinceStep;
    sinceStep.start();
    qsizetype started = 0;
    qint64 lastStartMs = 0;
    while (editor.isRunning() && !run.hasExpired(RunTimeoutMs)) {
        const qsizetype now = recordLines(briefLog).size();
        if (now != started) {
            started = now;
            lastStartMs = run.elapsed();
            sinceStep.restart();
        }
        if (started >= steps)
            return false;
        const qint64 averageStepMs = lastStartMs / std::max<qsizetype>(started, 1);
        if (pipe.bytesWaiting() > 0 && sinceStep.elapsed() > std::max<qint64>(1000, 20 * averageStepMs))
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Standard error has a line that holds every one of `parts`.
bool hasLineWith(const QByteArray& text, const QStringList& parts)
{
    for (const QByteArray& line : text.split('\n')) {
        const QString decoded = QString::fromUtf8(line);
        if (std::all_of(parts.begin(), parts.end(), [&](const QString& part) { return decoded.contains(part); }))
            return true;
    }
    return false;
}

} // namespace

class TestEditorBatch : public QObject
{
    Q_OBJECT
private:
    // Standard output holds one "Build Step:" line per step and then the
    // result line, last; each run leaves its detailed log, the brief log, one
    // build-history record and the report beside the build file's logs.
    void checkRun(const EditorProcess& editor, const ExpectedRun& expected)
    {
        const QByteArray errors = editor.standardError();
        const bool success = expected.status == QLatin1String("Success");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), success ? 0 : FailExitCode);
        QVERIFY2(errors.contains((applicationDirectory() + QStringLiteral("/libHollyfet.so")).toUtf8()),
                 "no trace line names the built-in library");

        const QByteArray output = editor.standardOutput();
        QVERIFY2(output.endsWith(success ? SuccessLine : FailLine), output.constData());
        const QList<QByteArray> lines = output.chopped(success ? SuccessLine.size() : FailLine.size()).split('\n');
        QCOMPARE(lines.last(), QByteArray());
        QCOMPARE(lines.size() - 1, expected.steps.size());
        QStringList stepRecords;
        for (int i = 0; i < expected.steps.size(); ++i) {
            const QByteArray& line = lines.at(i);
            QVERIFY2(line.startsWith(StepPrefix) && line.endsWith('\r'), line.constData());
            stepRecords << QString::fromUtf8(line.mid(StepPrefix.size()).chopped(1));
        }

        const QString logFolder = QFileInfo(expected.buildFile).absolutePath() + QStringLiteral("/logs");
        const QString detailedLog = logFolder + QLatin1Char('/') + expected.project + QStringLiteral(".log");
        const QByteArray detail = readBytes(detailedLog);
        QVERIFY2(detail.contains("All the job finished"), qPrintable(detailedLog));

        // The brief log holds exactly the records printed, each closed.
        const QString briefLog = detailedLog + QStringLiteral(".brief");
        QStringList briefRecords = recordLines(briefLog);
        for (QString& record : briefRecords) {
            while (record.startsWith(QLatin1Char(' ')))
                record.remove(0, 1);
        }
        QCOMPARE(briefRecords, stepRecords);
        for (int i = 0; i < stepRecords.size(); ++i) {
            const QStringList fields = recordFields(stepRecords.at(i));
            QVERIFY2(!fields.isEmpty(), qPrintable(stepRecords.at(i)));
            QCOMPARE(fields.at(0), expected.steps.at(i));
            QCOMPARE(fields.at(1), expected.results.at(i));
            QVERIFY(!fields.at(2).isEmpty() && !fields.at(3).isEmpty());
            QVERIFY2(sameFile(QDir(editor.workingFolder()).absoluteFilePath(fields.at(4)), detailedLog),
                     qPrintable(fields.at(4)));
            // The step's output in the detailed log begins with its header.
            const qint64 start = fields.at(5).toLongLong();
            const qint64 end = fields.at(6).toLongLong();
            QVERIFY2(start >= 0 && end > start && end <= detail.size(), qPrintable(stepRecords.at(i)));
            QVERIFY2(detail.mid(start, end - start).contains("Start Executing Step:"), qPrintable(stepRecords.at(i)));
        }

        // One closed build-history record.
        const QString historyFile = logFolder + QLatin1Char('/') + expected.project + QStringLiteral(".BuildHistory");
        const QStringList history = recordLines(historyFile);
        QCOMPARE(history.size(), 1);
        const QStringList run = recordFields(history.first());
        QVERIFY2(!run.isEmpty(), qPrintable(history.first()));
        // A closing record shorter than the open one is padded on the left.
        QCOMPARE(run.at(0).trimmed(), expected.project);
        QCOMPARE(run.at(1), QStringLiteral("Build ") + expected.buildNumber);
        QVERIFY(!run.at(2).isEmpty());
        // A run stopped before its first step has no brief log; its record names it all the same.
        const QString namedBriefLog = QDir(editor.workingFolder()).absoluteFilePath(run.at(3));
        QVERIFY2(expected.steps.isEmpty() ? QDir::cleanPath(namedBriefLog) == briefLog : sameFile(namedBriefLog, briefLog),
                 qPrintable(run.at(3)));
        QCOMPARE(run.at(4), expected.status);
        QCOMPARE(run.at(5), QStringLiteral("0"));
        QCOMPARE(run.at(6), QString::number(QFileInfo(briefLog).size()));

        const QString reportFile = logFolder + QLatin1Char('/') + expected.project + QStringLiteral(" Build ")
            + expected.buildNumber + QStringLiteral(".log.htm");
        const QString report = QString::fromUtf8(readBytes(reportFile));
        QVERIFY2(report.contains(QLatin1Char('>') + expected.status + QLatin1Char('<')), qPrintable(reportFile));
        QVERIFY2(!report.contains(QLatin1String("__")), qPrintable(report));
        for (const QString& step : expected.steps)
            QVERIFY2(report.contains(step), qPrintable(step));

        // Every run that started saves the build file at its end; a
        // successful one has used up its build number, a failed or stopped
        // one leaves it to the next run.
        QCOMPARE(variableOf(expected.buildFile, QStringLiteral("BUILDRESULT")), expected.status);
        QCOMPARE(variableOf(expected.buildFile, QStringLiteral("BUILDNUMBER")),
                 QString::number(expected.buildNumber.toInt() + (success ? 1 : 0)));

        // Why the run failed is said on standard error.
        if (!success)
            QVERIFY2(hasLineWith(errors, expected.reason), qPrintable(expected.reason.join(QLatin1Char(' '))));
    }

    // A run of manyStepsBuildFile(steps) whose logs are `logs`, stopped
    // while its output was held: exit code 255, recorded "Stoped", the steps
    // done keeping their results, each record closed; no step starts after
    // the stop.
    void checkStoppedWhileHeld(const EditorProcess& editor, const QString& buildFile, const QString& logs, int steps)
    {
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), FailExitCode);

        const QStringList history = recordLines(logs + QStringLiteral(".BuildHistory"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(recordFields(history.first()).value(4), QStringLiteral("Stoped"));
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDRESULT")), QStringLiteral("Stoped"));
        const QStringList brief = recordLines(logs + QStringLiteral(".log.brief"));
        QVERIFY2(!brief.isEmpty() && brief.size() < steps, qPrintable(brief.join(QLatin1Char('\n'))));
        for (const QString& record : brief) {
            const QString result = recordFields(record.trimmed()).value(1);
            QVERIFY2(result == QLatin1String("Success($RETURN==0)") || result == QLatin1String("Stoped"), qPrintable(record));
        }
    }

    // A batch run of the "Many" build of `steps` steps, its `streams`
    // writing into `held` (a pipe or a terminal nobody reads), started and
    // held there: the run waits for a reader. Fails the test where it can
    // not be set up.
    struct HeldRun
    {
        QString buildFile;
        QString logs; // the detailed log's path but for ".log"
    };
    template <typename Held>
    static HeldRun startHeldRun(EditorProcess& editor, const Held& held, const QList<int>& streams, int steps)
    {
        const HeldRun run{editor.workingFolder() + QStringLiteral("/many.tvp"),
                          editor.workingFolder() + QStringLiteral("/logs/Many")};
        [&] {
            QVERIFY(writeBytes(run.buildFile, manyStepsBuildFile(steps)));
            editor.writeInto(streams, held.writingEnd());
            QVERIFY(editor.start({"-r", "-q", "-m", run.buildFile}));
            QVERIFY2(waitUntilHeld(editor, held, run.logs + QStringLiteral(".log.brief"), steps),
                     "the run did not hold on the full pipe or terminal");
        }();
        return run;
    }

    // The signals that end the program as a user or a dashboard does.
    static void terminationSignalRows()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }

    // The program's standard output, then its standard error.
    static void heldStreamRows()
    {
        QTest::addColumn<int>("descriptor");
        QTest::newRow("standard output") << int(STDOUT_FILENO);
        QTest::newRow("standard error") << int(STDERR_FILENO);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(QStringLiteral(TOLVANE_PROGRAM)).isExecutable(), TOLVANE_PROGRAM);
        QVERIFY2(QFileInfo::exists(applicationDirectory() + QStringLiteral("/libHollyfet.so")),
                 qPrintable(applicationDirectory()));
    }

    // Unattended runs, "-r -q -m" as the dashboard and ./run start them.
    void batchRun_data()
    {
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QString>("location"); // relative to the working folder
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("relativeName"); // the build file named as the location is
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("buildNumber");
        QTest::addColumn<QStringList>("reason");
        QTest::addColumn<FileContents>("madeFiles"); // below TMPDIR, by name
        QTest::addColumn<QByteArray>("logged");      // in the detailed log

        const QStringList helloSteps = {"Write hello.ini", "Replace world", "Read the greeting", "Remove hello.ini",
                                        "Check the greeting"};
        const QStringList helloResults = {"Success($RETURN==0)", "Success($RETURN==0)", "Done($RETURN==0)",
                                          "Success($RETURN==0)", "TRUE($RETURN==1)"};
        // The example removes what it wrote.
        const FileContents greeting;
        const QStringList batch = {"-r", "-q", "-m"};

        QTest::newRow("hello as ./run runs it")
            << "hello" << "build/bin/examples/hello.tvp" << batch << true << "Hello" << helloSteps << helloResults
            << "Success" << "1" << QStringList() << greeting << QByteArray("hello Tolvane");
        QTest::newRow("capital options")
            << "hello" << "hello.tvp" << QStringList{"-R", "-Q", "-M"} << false << "Hello" << helloSteps
            << helloResults << "Success" << "1" << QStringList() << greeting << QByteArray("hello Tolvane");
        QTest::newRow("spaces and non-ASCII letters")
            << "hello" << "Grüße aus Köln/Ärger mit Ölen.tvp" << batch << false << "Hello" << helloSteps
            << helloResults << "Success" << "1" << QStringList() << greeting << QByteArray("hello Tolvane");
        QTest::newRow("a file named with a dash after --")
            << "hello" << "-hello.tvp" << QStringList{"-r", "-q", "-m", "--"} << true << "Hello" << helloSteps
            << helloResults << "Success" << "1" << QStringList() << greeting << QByteArray("hello Tolvane");
        QTest::newRow("failing command")
            << "failing" << "pipeline.tvp" << batch << false << "Pipeline" << QStringList{"Prepare", "Compile"}
            << QStringList{"Success($RETURN==0)", "Fail($RETURN==3)"} << "Fail" << "41"
            << QStringList{"Compile", "Fail"} << FileContents{{"prepared", "ok\n"}}
            << QByteArray("compiler: missing semicolon");
        QTest::newRow("failing command, On Failure")
            << "failing with On Failure" << "pipeline.tvp" << batch << false << "Pipeline"
            << QStringList{"Prepare", "Compile", "Notify"}
            << QStringList{"Success($RETURN==0)", "Fail($RETURN==3)", "Success($RETURN==0)"} << "Fail"
            << "41" << QStringList{"Compile", "Fail"}
            << FileContents{{"prepared", "ok\n"}, {"notified", "notified\n"}}
            << QByteArray("compiler: missing semicolon");
        QTest::newRow("command line holding the token separator")
            << "separator in a command" << "cleaner.tvp" << batch << false << "Cleaner" << QStringList{"Clean"}
            << QStringList{"Success($RETURN==0)"} << "Success" << "3" << QStringList()
            << FileContents{{"keep.txt", "keep\n"}, {"notes.md", "### Release notes\n"}} << QByteArray("<C###sharp>");
    }

    void batchRun()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, location);
        QFETCH(QStringList, options);
        QFETCH(bool, relativeName);
        QFETCH(QString, project);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, results);
        QFETCH(QString, status);
        QFETCH(QString, buildNumber);
        QFETCH(QStringList, reason);
        QFETCH(FileContents, madeFiles);
        QFETCH(QByteArray, logged);

        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString buildFile = editor.workingFolder() + QLatin1Char('/') + location;
        const QByteArray original = fixture(fixtureName);
        QVERIFY(!original.isEmpty());
        QVERIFY(writeBytes(buildFile, original));
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), buildNumber);

        QVERIFY(editor.start(options + QStringList{relativeName ? location : buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        checkRun(editor, {buildFile, project, steps, results, status, buildNumber, reason});
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(filesBelow(editor.temporaryFolder()), madeFiles);
        const QString logFolder = QFileInfo(buildFile).absolutePath() + QStringLiteral("/logs/");
        const QByteArray detail = readBytes(logFolder + project + QStringLiteral(".log"));
        QVERIFY2(detail.contains(logged), detail.constData());
    }

    // A command's program gets the stop signals as any program does, also
    // when the editor inherited them blocked: a stop of its node must reach
    // it.
    void commandsGetTheStopSignalsUnblocked()
    {
        EditorProcess editor(folderName("stopsignals"));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/masks.tvp");
        // Straight from the editor: a shell would open its mask itself.
        const CommandStep masks{QStringLiteral("Masks"), QStringLiteral("/proc/self/status"), QString(),
                                QStringLiteral("grep"), QStringLiteral("SigBlk:")};
        QVERIFY(writeBytes(buildFile, commandBuildFile(QStringLiteral("Masks"), QStringLiteral("1"), {masks}, {})));
        editor.blockStopSignals();
        QVERIFY(editor.start({QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m"), buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        QCOMPARE(editor.exitCode(), 0);

        const QByteArray detail = readBytes(editor.workingFolder() + QStringLiteral("/logs/Masks.log"));
        bool parsed = false;
        qulonglong blocked = 0;
        for (const QByteArray& line : QByteArray(detail).replace('\r', '\n').split('\n')) {
            if (line.startsWith("SigBlk:"))
                blocked = line.mid(7).trimmed().toULongLong(&parsed, 16);
        }
        QVERIFY2(parsed, detail.constData());
        for (const int number : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY2(!(blocked & (1ULL << (number - 1))), qPrintable(QStringLiteral("signal %1 blocked").arg(number)));
    }

    // A build whose command put its output into a variable ("log to
    // variable") runs again from the file that keeps the value. Nobody sees
    // a batch run's window, so no view text is made of the value: the second
    // run needs memory to load and save the value (about 2.5 times the value
    // more than the capturing run), not to lay it out as well (twice as much
    // again, and minutes and gigabytes for a larger value). The value stays
    // in the file byte for byte.
    void capturedOutputRunsAgain()
    {
        constexpr qsizetype OutputBytes = 16 * 1024 * 1024;
        EditorProcess first(QStringLiteral("captured-first"));
        const QString output = first.workingFolder() + QStringLiteral("/output.txt");
        QByteArray text;
        for (int line = 0; text.size() < OutputBytes; ++line)
            text += "line " + QByteArray::number(line) + ": <&>\"' \xc3\xa9 \xe2\x82\xac\ttab\n";
        QVERIFY(writeBytes(output, text));
        const QString captured = QString::fromUtf8(QByteArray(text).replace('\n', QByteArray()));
        const QString buildFile = first.workingFolder() + QStringLiteral("/captured.tvp");
        QVERIFY(writeBytes(buildFile, commandBuildFile(QStringLiteral("Captured"), QStringLiteral("1"),
                                                       {{"Capture", "cat '" + output + "'", "CAPTURED"}}, {})));

        qint64 firstPeak = 0;
        QVERIFY(first.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(first.finishNotingPeak(firstPeak), "the capturing run did not end in time");
        checkRun(first, {buildFile, "Captured", {"Capture"}, {"Success($RETURN==0)"}, "Success", "1", {}});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(variableOf(buildFile, QStringLiteral("CAPTURED")) == captured);

        EditorProcess second(QStringLiteral("captured-second"));
        qint64 secondPeak = 0;
        QVERIFY(second.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(second.finishNotingPeak(secondPeak), "the run of the file holding the value did not end in time");
        QVERIFY(second.exitedNormally());
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.standardOutput().endsWith(SuccessLine));
        QVERIFY(variableOf(buildFile, QStringLiteral("CAPTURED")) == captured);
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), QStringLiteral("3"));
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer keeps freed memory for a while, which blurs this.
        const qint64 boundKiB = firstPeak + 7 * OutputBytes / 2 / 1024;
        QVERIFY2(secondPeak <= boundKiB, qPrintable(QStringLiteral("peak %1 KiB, the capturing run's %2 KiB")
                                                       .arg(secondPeak).arg(firstPeak)));
#endif
    }

    // A built-in that would open a window asks nobody in a batch run: it
    // fails at once with a line that says so, and the run goes on to its end.
    void builtinThatAsksInABatchRun_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("builtin");
        QTest::addColumn<QStringList>("options"); // switch, value, switch, value, ...

        QTest::newRow("Show Messagebox")
            << "{19fa2b06-01ea-4429-bc78-3488a0132ffe}" << "Show Messagebox"
            << QStringList{"-1", "Deploy", "-2", "Question", "-3", "OK only", "-4", "Go on?", "-5", "ANSWER"};
        QTest::newRow("Show Messagebox after a parse error")
            << "{19fa2b06-01ea-4429-bc78-3488a0132ffe}" << "Show Messagebox"
            << QStringList{"-9", "what", "-5", "ANSWER"};
        QTest::newRow("Select File or Dir")
            << "{bc8fe566-d6ee-47c6-b90e-fec64fd3e53d}" << "Select File or Dir"
            << QStringList{"-1", "Pick", "-5", "All files (*)", "-7", "CHOICE"};
        QTest::newRow("Variables Input Dialog")
            << "{fd3268cd-06af-47ff-9ead-77876eb9286e}" << "Variables Input Dialog"
            << QStringList{"-1", "Check the release", "-2", "BUILDNUMBER"};
    }

    void builtinThatAsksInABatchRun()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, builtin);
        QFETCH(QStringList, options);

        QList<QPair<QString, QString>> pairs;
        for (qsizetype i = 0; i + 1 < options.size(); i += 2)
            pairs.append({options.at(i), options.at(i + 1)});
        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/asking.tvp");
        QVERIFY(writeBytes(buildFile, askingBuildFile(uuid, builtin, pairs)));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(20000), "the program waited for an answer");
        checkRun(editor,
                 {buildFile, "Asking", {"Ask"}, {"Not asked($RETURN==-1)"}, "Fail", "5", {"Not asked", "Ask"}});
        const QByteArray detail = readBytes(editor.workingFolder() + QStringLiteral("/logs/Asking.log"));
        const QByteArray line = "Error: " + builtin.toUtf8() + ": nobody can be asked, the build runs unattended!";
        QVERIFY2(detail.contains(line), detail.constData());
    }

    // A build file that cannot be loaded is neither run nor written.
    void loadFailure_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << false << "Open File Error: File %1 can not be opened properly.";
        QTest::newRow("malformed file") << true << "Open Build File Error: File %1 can not be Opened properly";
    }

    void loadFailure()
    {
        QFETCH(bool, exists);
        QFETCH(QString, reason);

        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString folder = editor.workingFolder() + QStringLiteral("/builds");
        QVERIFY(QDir().mkpath(folder));
        const QString buildFile = folder + QStringLiteral("/hello.tvp");
        // Cut off inside the first flow.
        const QByteArray malformed = fixture(QStringLiteral("hello")).left(1500);
        QVERIFY(malformed.size() == 1500);
        if (exists)
            QVERIFY(writeBytes(buildFile, malformed));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");

        const QByteArray errors = editor.standardError();
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), FailExitCode);
        QCOMPARE(editor.standardOutput(), FailLine);
        QVERIFY2(errors.contains(reason.arg(buildFile).toUtf8()), qPrintable(reason.arg(buildFile)));
        QVERIFY2(errors.contains((applicationDirectory() + QStringLiteral("/libHollyfet.so")).toUtf8()),
                 "no trace line names the built-in library");
        // Nothing written: no logs, the file as it was or still missing.
        const QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left, exists ? QStringList{"hello.tvp"} : QStringList());
        if (exists)
            QCOMPARE(readBytes(buildFile), malformed);
        QCOMPARE(filesBelow(editor.temporaryFolder()), (FileContents()));
    }

    // SIGTERM or SIGINT while a command runs stops the run unattended: the
    // running process ends with it and the run is recorded as stopped.
    void terminateDuringCommand_data() { terminationSignalRows(); }
    void terminateDuringCommand()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        EditorProcess editor(QStringLiteral("terminate during command ") + name);
        const QString buildFile = editor.workingFolder() + QStringLiteral("/sleeper.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("sleep"))));
        const QString pidFile = editor.temporaryFolder() + QStringLiteral("/sleep.pid");

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(pidFile).endsWith('\n'), RunTimeoutMs);
        const pid_t sleeper = pid_t(readBytes(pidFile).trimmed().toLongLong());
        QVERIFY(sleeper > 0);
        QVERIFY(!processGone(sleeper));

        QVERIFY(editor.signal(number));
        // Well before the command would have ended by itself.
        QVERIFY2(editor.finish(30000), "the program did not end in time");
        checkRun(editor, {buildFile, "Sleeper", {"Wait"}, {"Stoped"}, "Stoped", "7", {name}});
        QTRY_VERIFY_WITH_TIMEOUT(processGone(sleeper), 5000);
        QCOMPARE(filesBelow(editor.temporaryFolder()).keys(), QStringList{"sleep.pid"});
        QCOMPARE(processesOfBuild(buildFile), QList<pid_t>());
        QCOMPARE(hiddenFilesBeside(buildFile), QStringList());
    }

    // A stop signal while a slow step runs ends the run before the next step
    // starts, whatever the step: a built-in, which holds the thread that
    // handles the signal, or a plug-in that computes, which is asked to end
    // and left behind when it does not. The build is stopped, exit code
    // 255, within seconds; a file being edited stays as it was, with no
    // scratch file beside it.
    void terminateDuringASlowStep_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stepResult");
        QTest::addColumn<int>("rounds");
        // The built-in ends before the signal is seen, with its own result.
        QTest::newRow("Read Ini File") << "read ini" << "Done($RETURN==0)" << 5;
        QTest::newRow("File Editor, grinding pattern") << "grinding pattern" << "Stoped" << 2;
        QTest::newRow("File Editor, large file") << "large file" << "Stoped" << 2;
        QTest::newRow("plug-in ignoring the stop") << "busy" << "Stoped" << 2;
    }

    // The same build, unsignalled: how long its step takes from its start
    // to the program's end, on this machine and in this build.
    qint64 unstoppedStepMs(const QString& kind)
    {
        EditorProcess editor(folderName(QTest::currentDataTag()) + QStringLiteral("-unstopped"));
        const QString input = editor.workingFolder() + QStringLiteral("/input/input.txt");
        const SlowStep step = slowStep(kind, input);
        if (!writeBytes(input, step.input))
            return -1;
        const QString buildFile = editor.workingFolder() + QStringLiteral("/slow.tvp");
        const QString detailedLog = editor.workingFolder() + QStringLiteral("/logs/Slow.log");
        if (!writeBytes(buildFile, slowStepBuildFile(step.node)) || !editor.start({"-r", "-q", "-m", buildFile}))
            return -1;
        if (!QTest::qWaitFor([&] { return readBytes(detailedLog).contains("Start Executing Step") || !editor.isRunning(); },
                             HangLimitMs))
            return -1;
        QElapsedTimer clock;
        clock.start();
        if (!editor.finish(HangLimitMs) || !editor.exitedNormally() || editor.exitCode() != 0)
            return -1;
        return clock.elapsed();
    }

    void terminateDuringASlowStep()
    {
        QFETCH(QString, kind);
        QFETCH(QString, stepResult);
        QFETCH(int, rounds);
        // A built-in runs to its end before the signal is acted on, so the
        // program ends once the step would have ended unsignalled, however
        // long that takes here. A plug-in step is abandoned after the
        // program's own deadline.
        const bool builtIn = stepResult != QLatin1String("Stoped");
        qint64 stepMs = 0;
        int stopDelayMs = SlowStepStopDelayMs;
        int stopLimitMs = measuredBoundMs(PluginStopDeadlineMs);
        if (builtIn) {
            stepMs = unstoppedStepMs(kind);
            QVERIFY2(stepMs >= 0, "the unsignalled run did not succeed");
            stopDelayMs = int(qMin<qint64>(SlowStepStopDelayMs, stepMs / 3));
            stopLimitMs = measuredBoundMs(stepMs);
        }
        for (int round = 1; round <= rounds; ++round) {
            EditorProcess editor(folderName(QTest::currentDataTag()) + QStringLiteral("-%1").arg(round));
            const QString inputFolder = editor.workingFolder() + QStringLiteral("/input");
            const QString input = inputFolder + QStringLiteral("/input.txt");
            const SlowStep step = slowStep(kind, input);
            QVERIFY(QDir().mkpath(inputFolder));
            if (!step.input.isEmpty())
                QVERIFY(writeBytes(input, step.input));
            const QString buildFile = editor.workingFolder() + QStringLiteral("/slow.tvp");
            QVERIFY(writeBytes(buildFile, slowStepBuildFile(step.node)));
            const QString detailedLog = editor.workingFolder() + QStringLiteral("/logs/Slow.log");

            QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
            QVERIFY(QTest::qWaitFor(
                [&] { return readBytes(detailedLog).contains("Start Executing Step") || !editor.isRunning(); },
                RunTimeoutMs));
            // Well within the step.
            QTest::qWait(stopDelayMs);
            QVERIFY2(editor.isRunning() && !readBytes(detailedLog).contains("execution finished"),
                     "the slow step ended before the signal");
            QVERIFY(editor.signal(SIGTERM));
            QElapsedTimer clock;
            clock.start();
            QVERIFY2(editor.finish(stopLimitMs),
                     qPrintable(QStringLiteral("the program did not end within %1 ms of the signal (the step "
                                               "takes %2 ms unsignalled)")
                                    .arg(stopLimitMs)
                                    .arg(stepMs)));
            qDebug("round %d: ended %lld ms after the signal (unsignalled, the step takes %lld ms)", round,
                   clock.elapsed(), builtIn ? stepMs : -1);
            checkRun(editor, {buildFile, "Slow", {"Slow"}, {stepResult}, "Stoped", "1", {"SIGTERM"}});
            if (QTest::currentTestFailed())
                return;
            // A stopped step says so in the detailed log, and a plug-in that
            // saw the stop keeps its own last word there.
            const QByteArray detail = readBytes(detailedLog);
            QCOMPARE(detail.count("The step was stopped by a termination signal"),
                     stepResult == QLatin1String("Stoped") ? 1 : 0);
            if (step.node.executor == QLatin1String("Quillmere"))
                QVERIFY2(detail.contains("Fail: The run was stopped, the input file was left unchanged, "
                                         + input.toUtf8() + '!'),
                         detail.right(2000).constData());
            QCOMPARE(filesBelow(editor.temporaryFolder()), FileContents());
            QCOMPARE(QDir(inputFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     step.input.isEmpty() ? QStringList() : QStringList{"input.txt"});
            if (!step.input.isEmpty())
                QVERIFY2(readBytes(input) == step.input, "the input file changed");
        }
    }

    // A stop signal while a plug-in edits a file leaves no scratch file
    // beside it, in a batch run or in the window: whatever the length of the
    // line being edited (the file editor looks for the stop within a line),
    // and also when the plug-in never looks for the stop and still computes
    // as the program ends. The file stays as it was, and the detailed log
    // says that the step was stopped.
    void terminateWhileAPluginEditsAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("batch");
        QTest::newRow("File Editor, two long lines, batch") << "two long lines" << true;
        QTest::newRow("File Editor, two long lines, window") << "two long lines" << false;
        QTest::newRow("File Editor, one long line, batch") << "one long line" << true;
        QTest::newRow("plug-in ignoring the stop, batch") << "slow edit" << true;
        QTest::newRow("plug-in ignoring the stop, window") << "slow edit" << false;
    }

    void terminateWhileAPluginEditsAFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, batch);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString inputFolder = editor.workingFolder() + QStringLiteral("/input");
        const QString input = inputFolder + QStringLiteral("/input.txt");
        QVERIFY(QDir().mkpath(inputFolder));
        // Runs of "a" that the pattern tries every way: a short first line,
        // then one that takes many times longer than the stop may take.
        const QByteArray segment = QByteArray(GrindingRun, 'a') + 'b';
        const QByteArray longLine = segment.repeated(100);
        FormNode node = {QStringLiteral("{5f5fb9ca-7ef6-4aa3-bc6d-f907f4db15d4}"), "File Editor", "plugin",
                         "Quillmere", {{"-f", input}, {"-i", "(a|a)+$"}, {"-o", "X"}, {"-r", ""}}};
        QByteArray text = segment + '\n' + longLine + '\n';
        if (kind == QLatin1String("one long line")) {
            text = longLine;
        } else if (kind == QLatin1String("slow edit")) {
            node = {QStringLiteral("{8e0f3a52-6c1d-4b7e-a9f2-3d5c7b1e9a40}"), "Slow Edit", "plugin",
                    "TolvaneTestSlowEditPlugin", {{"-f", input}, {"-s", "30"}}};
            text = "as it was\n";
        }
        QVERIFY(writeBytes(input, text));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/slow.tvp");
        QVERIFY(writeBytes(buildFile, slowStepBuildFile(node)));
        const QString detailedLog = editor.workingFolder() + QStringLiteral("/logs/Slow.log");

        QVERIFY(editor.start(batch ? QStringList{"-r", "-q", "-m", buildFile} : QStringList{"-r", buildFile}));
        QVERIFY(QTest::qWaitFor(
            [&] { return readBytes(detailedLog).contains("Start Executing Step") || !editor.isRunning(); },
            RunTimeoutMs));
        QTest::qWait(1500);
        QVERIFY2(editor.isRunning() && !readBytes(detailedLog).contains("execution finished"),
                 "the step ended before the signal");
        QVERIFY(editor.signal(SIGTERM));
        QVERIFY2(editor.finish(15000), "the program did not end within 15 s of the signal");

        QCOMPARE(QDir(inputFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"input.txt"});
        QVERIFY2(readBytes(input) == text, "the input file changed");
        const QByteArray detail = readBytes(detailedLog);
        QVERIFY2(readBytes(editor.workingFolder() + QStringLiteral("/logs/Slow.BuildHistory")).contains("||Stoped||"),
                 detail.right(2000).constData());
        QVERIFY2(detail.contains(batch ? "The step was stopped by a termination signal" : "The step was stopped by "),
                 detail.right(2000).constData());
        if (kind != QLatin1String("slow edit"))
            QVERIFY2(detail.contains("Fail: The run was stopped, the input file was left unchanged"),
                     detail.right(2000).constData());
        QVERIFY(!QFileInfo::exists(editor.temporaryFolder() + QStringLiteral("/mark")));
    }

    // A stop signal that comes just after a file-editor step replaced its
    // file (the rename seen through inotify) finds the step finished: it
    // keeps its own result, and the run stops before the next step. A step
    // recorded as stopped has left its file as it was.
    void terminateJustAfterAFileEdit()
    {
        const QByteArray text = QByteArray("a cat\n").repeated(1000);
        const QByteArray edited = QByteArray("a dog\n").repeated(1000);
        for (int round = 1; round <= 6; ++round) {
            EditorProcess editor(QStringLiteral("terminate just after a file edit %1").arg(round));
            const QString inputFolder = editor.workingFolder() + QStringLiteral("/input");
            const QString input = inputFolder + QStringLiteral("/input.txt");
            QVERIFY(QDir().mkpath(inputFolder));
            QVERIFY(writeBytes(input, text));
            const FormNode node = {QStringLiteral("{5f5fb9ca-7ef6-4aa3-bc6d-f907f4db15d4}"), "File Editor", "plugin",
                                   "Quillmere", {{"-f", input}, {"-i", "cat"}, {"-o", "dog"}}};
            const QString buildFile = editor.workingFolder() + QStringLiteral("/slow.tvp");
            QVERIFY(writeBytes(buildFile, slowStepBuildFile(node)));
            const int watch = ::inotify_init1(IN_CLOEXEC);
            QVERIFY(watch >= 0);
            const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
            QVERIFY(::inotify_add_watch(watch, QFile::encodeName(inputFolder).constData(), IN_MOVED_TO) >= 0);

            QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
            pollfd replaced = {watch, POLLIN, 0};
            QCOMPARE(::poll(&replaced, 1, RunTimeoutMs), 1);
            QVERIFY(editor.signal(SIGTERM));
            QVERIFY2(editor.finish(15000), "the program did not end within 15 s of the signal");

            const QByteArray now = readBytes(input);
            const bool kept = now == text;
            QVERIFY2(kept || now == edited, "the file was edited only in part");
            checkRun(editor, {buildFile, "Slow", {"Slow"}, {kept ? "Stoped" : "Done($RETURN==0)"}, "Stoped", "1",
                              {"SIGTERM"}});
            QVERIFY(!QFileInfo::exists(editor.temporaryFolder() + QStringLiteral("/mark")));
            QCOMPARE(QDir(inputFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"input.txt"});
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A stop signal that comes while the program starts, before its run has
    // begun, stops the run as it starts: no step runs, and the run is
    // recorded as stopped.
    void terminateBeforeTheRun_data() { terminationSignalRows(); }
    void terminateBeforeTheRun()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        EditorProcess editor(QStringLiteral("terminate before the run ") + name);
        const QString buildFile = editor.workingFolder() + QStringLiteral("/sleeper.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("sleep"))));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        // As soon as the signal no longer ends the process by itself.
        QVERIFY(QTest::qWaitFor([&] { return answersSignal(editor.processId(), number) || !editor.isRunning(); },
                                10000));
        QVERIFY(editor.signal(number));
        QVERIFY2(editor.finish(30000), "the program did not end in time");
        checkRun(editor, {buildFile, "Sleeper", {}, {}, "Stoped", "7", {name}});
        QVERIFY2(editor.standardError().contains((name + QStringLiteral(" received: the build is stopped.")).toUtf8()),
                 editor.standardError().constData());
        QCOMPARE(filesBelow(editor.temporaryFolder()), FileContents());
        QCOMPARE(processesOfBuild(buildFile), QList<pid_t>());
        QCOMPARE(hiddenFilesBeside(buildFile), QStringList());
    }

    // A stop signal while the build file is saved at the end of the run: the
    // save ends whole, no scratch file is left, and the run, whose steps are
    // all done, keeps its result.
    void terminateDuringTheFinalSave_data() { terminationSignalRows(); }
    void terminateDuringTheFinalSave()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        EditorProcess editor(QStringLiteral("terminate during the final save ") + name);
        const QString buildFile = editor.workingFolder() + QStringLiteral("/padded.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("padded"))));
        const QString done = editor.temporaryFolder() + QStringLiteral("/done");

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(done) || !editor.isRunning(); }, RunTimeoutMs));
        // The last step is done; the save at the end makes its scratch file.
        bool saving = false;
        QElapsedTimer clock;
        clock.start();
        while (!saving && editor.isRunning() && clock.elapsed() < RunTimeoutMs)
            saving = !hiddenFilesBeside(buildFile).isEmpty();
        QVERIFY2(saving, "the save at the end was not seen");
        QVERIFY(editor.signal(number));
        QVERIFY2(editor.finish(30000), "the program did not end in time");
        checkRun(editor, {buildFile, "Padded", {"Mark"}, {"Success($RETURN==0)"}, "Success", "5", {}});
        QVERIFY2(editor.standardError().contains((name + QStringLiteral(" received: the build had ended already.")).toUtf8()),
                 editor.standardError().constData());
        QCOMPARE(hiddenFilesBeside(buildFile), QStringList());
        QCOMPARE(variableOf(buildFile, QStringLiteral("PADDING")).size(), PaddingBytes);
        QCOMPARE(processesOfBuild(buildFile), QList<pid_t>());
    }

    // `Tolvane -r -q -m f | head -1`: the reader goes after the first line.
    // The build runs to its end all the same, and the commands it starts do
    // not inherit an ignored SIGPIPE.
    void closedStandardOutput()
    {
        EditorProcess editor(QStringLiteral("closed standard output"));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/steps.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("three steps"))));
        const QString headOutput = editor.temporaryFolder() + QStringLiteral("/../head");
        QProcess head;
        head.setStandardOutputFile(headOutput);
        editor.pipeOutputTo(&head);
        head.start(QStringLiteral("head"), {QStringLiteral("-n"), QStringLiteral("1")});
        QVERIFY(head.waitForStarted(10000));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        QVERIFY(head.waitForFinished(10000));
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY2(readBytes(headOutput).startsWith(StepPrefix + "First||"), readBytes(headOutput).constData());

        const QString logs = editor.workingFolder() + QStringLiteral("/logs/");
        QCOMPARE(recordFields(recordLines(logs + QStringLiteral("Steps.BuildHistory")).value(0)).value(4),
                 QStringLiteral("Success"));
        QCOMPARE(recordLines(logs + QStringLiteral("Steps.log.brief")).size(), 3);
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), QStringLiteral("4"));
        const FileContents made = filesBelow(editor.temporaryFolder());
        QCOMPARE(made.value(QStringLiteral("second")), QByteArray("2\n"));
        QCOMPARE(made.value(QStringLiteral("third")), QByteArray("3\n"));
        const QByteArray ignored = made.value(QStringLiteral("ignored"));
        QVERIFY2(ignored.startsWith("SigIgn:"), ignored.constData());
        const quint64 mask = ignored.mid(7).trimmed().toULongLong(nullptr, 16);
        QVERIFY2(!(mask & (quint64(1) << (SIGPIPE - 1))), ignored.constData());
    }

    // `Tolvane -r -q -m f 2>&1 >/dev/null | true`: the reader of standard
    // error is gone before the application object is built, where Qt warns
    // of XDG_RUNTIME_DIR missing. The build runs to its end all the same.
    void closedStandardError()
    {
        EditorProcess editor(QStringLiteral("closed standard error"));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/steps.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("three steps"))));
        editor.closeErrorReader();
        editor.removeVariable(QStringLiteral("XDG_RUNTIME_DIR"));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY2(editor.standardOutput().endsWith(SuccessLine), editor.standardOutput().constData());
        const FileContents made = filesBelow(editor.temporaryFolder());
        QCOMPARE(made.value(QStringLiteral("second")), QByteArray("2\n"));
        QCOMPARE(made.value(QStringLiteral("third")), QByteArray("3\n"));
    }

    // `Tolvane -r -q -m f <&- >&- 2>&-`, as a service manager or a job
    // starter may leave the streams: the run ends with its result and its
    // records, and a stop signal during a step stops it.
    void closedStandardStreams_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("short build") << false;
        QTest::newRow("SIGTERM during a long step") << true;
    }

    void closedStandardStreams()
    {
        QFETCH(bool, stop);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/build.tvp");
        QVERIFY(writeBytes(buildFile, fixture(stop ? QStringLiteral("sleep") : QStringLiteral("three steps"))));
        editor.closeStandardStreams();

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        if (stop) {
            const QString pidFile = editor.temporaryFolder() + QStringLiteral("/sleep.pid");
            QVERIFY2(QTest::qWaitFor([&] { return readBytes(pidFile).endsWith('\n') || !editor.isRunning(); },
                                     RunTimeoutMs),
                     "the long step did not start");
            QVERIFY(editor.signal(SIGTERM));
        }
        QVERIFY2(editor.finish(stop ? 30000 : RunTimeoutMs), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), stop ? FailExitCode : 0);

        const QString logs = editor.workingFolder() + (stop ? QStringLiteral("/logs/Sleeper") : QStringLiteral("/logs/Steps"));
        const QStringList history = recordLines(logs + QStringLiteral(".BuildHistory"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(recordFields(history.first()).value(4), stop ? QStringLiteral("Stoped") : QStringLiteral("Success"));
        QStringList results;
        for (const QString& record : recordLines(logs + QStringLiteral(".log.brief")))
            results << recordFields(record.trimmed()).value(1);
        QCOMPARE(results, stop ? QStringList{"Stoped"} : QStringList(3, QStringLiteral("Success($RETURN==0)")));
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), stop ? QStringLiteral("7") : QStringLiteral("4"));
        QCOMPARE(editor.standardOutput(), QByteArray());
        QCOMPARE(editor.standardError(), QByteArray());
    }

    // Standard output or error into a pipe whose reader stays but does not
    // read: the run holds once the pipe is full, as any writer does, and a
    // stop signal ends it all the same within seconds, recorded "Stoped"
    // with exit code 255; what can not be written is dropped. The pipe,
    // shared with whoever made it, is left blocking.
    void stopWhileOutputIsHeld_data() { heldStreamRows(); }
    void stopWhileOutputIsHeld()
    {
        QFETCH(int, descriptor);
        constexpr int Steps = 150;
        EditorProcess editor(folderName(QTest::currentDataTag()));
        HeldPipe pipe;
        QVERIFY(pipe.isOpen());
        const HeldRun run = startHeldRun(editor, pipe, {descriptor}, Steps);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(editor.signal(SIGTERM));
        QVERIFY2(editor.finish(20000), "the program did not end within 20 s of the signal");
        QVERIFY(!pipe.writingEndIsNonBlocking());
        checkStoppedWhileHeld(editor, run.buildFile, run.logs, Steps);
        if (QTest::currentTestFailed())
            return;
        // The lines before the stop came whole and in order.
        const QByteArray held = pipe.takeWaiting();
        QVERIFY2(descriptor == STDOUT_FILENO ? held.startsWith(StepPrefix + "Step 1||") : held.contains("\n[0] "),
                 held.left(200).constData());
    }

    // A reader that is slow, not gone: before any stop the program waits for
    // it, and it gets every line, whole and in order.
    void slowReaderGetsEveryLine_data() { heldStreamRows(); }
    void slowReaderGetsEveryLine()
    {
        QFETCH(int, descriptor);
        constexpr int Steps = 60;
        EditorProcess editor(folderName(QTest::currentDataTag()));
        HeldPipe pipe;
        QVERIFY(pipe.isOpen());
        const QString buildFile = editor.workingFolder() + QStringLiteral("/many.tvp");
        QVERIFY(writeBytes(buildFile, manyStepsBuildFile(Steps)));
        const QString logs = editor.workingFolder() + QStringLiteral("/logs/Many");
        editor.writeInto(descriptor, pipe.writingEnd());

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        pipe.closeWritingEnd();
        QVERIFY2(waitUntilHeld(editor, pipe, logs + QStringLiteral(".log.brief"), Steps),
                 "the run did not hold on the full pipe");
        // A little at a time, each piece after a pause, to the end.
        QByteArray read;
        while (pipe.read(read, 256, RunTimeoutMs))
            QThread::msleep(2);
        QVERIFY2(editor.finish(), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QCOMPARE(recordLines(logs + QStringLiteral(".log.brief")).size(), Steps);

        if (descriptor == STDOUT_FILENO) {
            QVERIFY2(read.endsWith(SuccessLine), read.right(200).constData());
            const QList<QByteArray> lines = read.chopped(SuccessLine.size()).split('\n');
            QCOMPARE(lines.size(), Steps + 1);
            for (int i = 0; i < Steps; ++i) {
                const QByteArray& line = lines.at(i);
                QVERIFY2(line.startsWith(StepPrefix + "Step " + QByteArray::number(i + 1) + "||") && line.endsWith("||\r"),
                         line.constData());
            }
        } else {
            // The trace lines of every step.
            QCOMPARE(read.count("\n[0] Get next work, success,Run Command\n"), Steps - 1);
            QCOMPARE(read.count("\n[0] SLOT: on process quit\n"), Steps);
            QVERIFY(read.endsWith('\n'));
        }
    }

    // Standard error, or both streams, on a terminal whose reader stops
    // reading. A write() to a terminal waits until every byte is queued, and
    // the termination handler restarts it: each termination signal stops the
    // run all the same within seconds, recorded "Stoped" with exit code 255.
    // The terminal's flags, shared with its shell, stay as they were.
    void stopWhileATerminalIsHeld_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("bothStreams");
        const QList<QPair<int, const char*>> signals_{{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
        for (const auto& [number, name] : signals_) {
            QTest::addRow("%s, standard error", name) << number << false;
            QTest::addRow("%s, both streams", name) << number << true;
        }
    }
    void stopWhileATerminalIsHeld()
    {
        QFETCH(int, number);
        QFETCH(bool, bothStreams);
        constexpr int Steps = 1000;
        EditorProcess editor(folderName(QTest::currentDataTag()));
        HeldTerminal terminal;
        QVERIFY(terminal.isOpen());
        const HeldRun run = startHeldRun(
            editor, terminal, bothStreams ? QList<int>{STDOUT_FILENO, STDERR_FILENO} : QList<int>{STDERR_FILENO}, Steps);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(editor.signal(number));
        QVERIFY2(editor.finish(20000), "the program did not end within 20 s of the signal");
        QVERIFY(!terminal.writingEndIsNonBlocking());
        checkStoppedWhileHeld(editor, run.buildFile, run.logs, Steps);
        if (QTest::currentTestFailed())
            return;
        // The lines before the stop came whole, each line end made "\r\n"
        // by the terminal.
        const QByteArray held = terminal.takeWaiting();
        QVERIFY2(held.contains("\r\n[0] "), held.left(200).constData());
        if (!bothStreams)
            QVERIFY2(editor.standardOutput().startsWith(StepPrefix + "Step 1||"), editor.standardOutput().left(200).constData());
    }

    // Several programs write to one terminal that is read at a steady but
    // not instant pace, as over a slow link: two batch runs, or a run beside
    // a program that writes whole lines (as a step left running may). Each
    // line arrives whole, and the runs keep pace with the reader: they end in
    // about the time the same runs take into a pipe read at the same pace.
    // In the terminal's usual (cooked) mode, and raw.
    void sharedSlowTerminal_data()
    {
        QTest::addColumn<bool>("twoRuns");
        QTest::addColumn<bool>("raw");
        QTest::newRow("two runs, cooked") << true << false;
        QTest::newRow("two runs, raw") << true << true;
        QTest::newRow("a run beside another program, cooked") << false << false;
        QTest::newRow("a run beside another program, raw") << false << true;
    }
    void sharedSlowTerminal()
    {
        QFETCH(bool, twoRuns);
        QFETCH(bool, raw);
        constexpr int Steps = 100;
        constexpr int OtherLines = 1000;
        const int runs = twoRuns ? 2 : 1;
        // The writers into `writingEnd` while `readingEnd` is read: how long
        // until every writer ended, -1 when one failed.
        const auto writeInto = [&](const QString& name, int writingEnd, int readingEnd, QByteArray& read) -> qint64 {
            PacedReader reader(readingEnd, 256, 2000);
            std::vector<std::unique_ptr<EditorProcess>> editors;
            QProcess other;
            QElapsedTimer clock;
            clock.start();
            for (int run = 0; run < runs; ++run) {
                editors.push_back(std::make_unique<EditorProcess>(name + QString::number(run)));
                EditorProcess& editor = *editors.back();
                const QString buildFile = editor.workingFolder() + QStringLiteral("/many.tvp");
                editor.writeInto({STDOUT_FILENO, STDERR_FILENO}, writingEnd);
                if (!writeBytes(buildFile, manyStepsBuildFile(Steps)) || !editor.start({"-r", "-q", "-m", buildFile}))
                    return -1;
            }
            if (!twoRuns) {
                // Each echo one write of a whole line.
                other.setChildProcessModifier([writingEnd] { ::dup2(writingEnd, STDOUT_FILENO); });
                other.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("i=0; while [ $i -lt %1 ]; do echo \"OTHER $i %2\"; "
                                                                  "i=$((i+1)); done")
                                                       .arg(OtherLines)
                                                       .arg(QString(60, QLatin1Char('z')))});
                if (!other.waitForStarted(10000))
                    return -1;
            }
            for (const auto& editor : editors) {
                if (!editor->finish() || !editor->exitedNormally() || editor->exitCode() != 0)
                    return -1;
            }
            if (!twoRuns && (!other.waitForFinished(RunTimeoutMs) || other.exitCode() != 0))
                return -1;
            const qint64 elapsed = clock.elapsed();
            read = reader.finish();
            return elapsed;
        };
        const QString tag = folderName(QTest::currentDataTag());
        const auto checkLines = [&](const QByteArray& read) {
            QMap<QString, int> counts;
            const QString torn = tornLine(read, counts);
            QVERIFY2(torn.isEmpty(), qPrintable(QStringLiteral("a torn line: ") + torn));
            QCOMPARE(counts.value(QStringLiteral("Build Step: ")), runs * Steps);
            QCOMPARE(counts.value(QStringLiteral("build executed ")), runs);
            QCOMPARE(counts.value(QStringLiteral("OTHER ")), twoRuns ? 0 : OtherLines);
        };

        HeldPipe pipe;
        QVERIFY(pipe.isOpen());
        QByteArray read;
        const qint64 pipeMs = writeInto(tag + QStringLiteral("-pipe"), pipe.writingEnd(), pipe.readingEnd(), read);
        QVERIFY2(pipeMs >= 0, "the runs into the pipe failed");
        checkLines(read);
        if (QTest::currentTestFailed())
            return;

        HeldTerminal terminal;
        QVERIFY(terminal.isOpen());
        if (raw)
            QVERIFY(terminal.makeRaw());
        const qint64 terminalMs = writeInto(tag + QStringLiteral("-terminal"), terminal.writingEnd(), terminal.master(), read);
        QVERIFY2(terminalMs >= 0, "the runs into the terminal failed");
        qDebug("into the pipe: %lld ms, into the terminal: %lld ms", pipeMs, terminalMs);
        checkLines(read);
        QVERIFY2(terminalMs <= measuredBoundMs(pipeMs, 3, 3000),
                 qPrintable(QStringLiteral("%1 ms into the terminal, %2 ms into the pipe").arg(terminalMs).arg(pipeMs)));
    }

    // A stop while a terminal nobody reads holds a line part way: once the
    // terminal is read again, the result line comes last, on a line of its
    // own, not glued to the line the stop cut.
    void resultLineAfterACutLine_data()
    {
        QTest::addColumn<bool>("bothStreams");
        QTest::newRow("standard output") << false;
        QTest::newRow("both streams") << true;
    }
    void resultLineAfterACutLine()
    {
        QFETCH(bool, bothStreams);
        constexpr int Steps = 1000;
        EditorProcess editor(folderName(QTest::currentDataTag()));
        HeldTerminal terminal;
        QVERIFY(terminal.isOpen());
        const HeldRun run = startHeldRun(
            editor, terminal, bothStreams ? QList<int>{STDOUT_FILENO, STDERR_FILENO} : QList<int>{STDOUT_FILENO}, Steps);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(editor.signal(SIGTERM));
        PacedReader reader(terminal.master(), 4096, 0);
        QVERIFY2(editor.finish(20000), "the program did not end within 20 s of the signal");
        const QByteArray read = reader.finish();
        checkStoppedWhileHeld(editor, run.buildFile, run.logs, Steps);
        QList<QByteArray> lines = read.split('\n');
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        QVERIFY(!lines.isEmpty());
        QByteArray last = lines.last();
        while (last.endsWith('\r'))
            last.chop(1);
        QVERIFY2(last == FailLine.chopped(2), read.right(400).constData());
    }

    // A terminal that the program must not open again by the name its
    // descriptor shows: a pseudo-terminal's master (opened again, it is a new
    // terminal), or /dev/tty opened for a terminal that is not the program's
    // controlling terminal (opened again, it is the controlling one). Every
    // line arrives where it was sent, and the run ends with its result.
    void terminalNotOpenedAgain_data()
    {
        QTest::addColumn<bool>("throughDevTty");
        QTest::newRow("pseudo-terminal's master") << false;
        QTest::newRow("/dev/tty of another terminal") << true;
    }
    void terminalNotOpenedAgain()
    {
        QFETCH(bool, throughDevTty);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        HeldTerminal given;
        HeldTerminal controlling;
        QVERIFY(given.isOpen() && controlling.isOpen());
        // Bytes pass as written, either way through the terminal.
        QVERIFY(given.makeRaw());
        const QString buildFile = editor.workingFolder() + QStringLiteral("/steps.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("three steps"))));
        int readFrom = given.writingEnd();
        if (throughDevTty) {
            readFrom = given.master();
            const QByteArray first = given.name();
            const QByteArray second = controlling.name();
            // As a launcher on the first terminal that hands its /dev/tty to
            // a program in a session of the second.
            editor.setChildSetup([first, second] {
                ::setsid();
                ::signal(SIGHUP, SIG_IGN); // giving the first terminal up hangs its group up
                const int opened = ::open(first.constData(), O_RDWR);
                const int tty = ::open("/dev/tty", O_WRONLY);
                ::ioctl(opened, TIOCNOTTY);
                ::close(opened);
                ::close(::open(second.constData(), O_RDWR)); // the controlling terminal from now on
                ::signal(SIGHUP, SIG_DFL);
                ::dup2(tty, STDOUT_FILENO);
                ::dup2(tty, STDERR_FILENO);
                ::close(tty);
            });
        } else {
            editor.writeInto({STDOUT_FILENO, STDERR_FILENO}, given.master());
        }
        PacedReader reader(readFrom, 4096, 0);

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        const QByteArray read = reader.finish();
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY2(read.endsWith(SuccessLine), read.right(400).constData());
        for (const char* step : {"First", "Second", "Third"})
            QVERIFY2(read.contains(StepPrefix + step + "||Success"), step);
        QVERIFY2(read.contains("\n[0] "), read.left(400).constData());
        QCOMPARE(controlling.takeWaiting(), QByteArray());
    }

    // A batch run started in the background of a shell on a terminal set to
    // `stty tostop`: its first line stops it (SIGTTOU), as it stops any
    // program. `kill %1` (SIGTERM, then SIGCONT for the stopped job) stops
    // the run: it ends "Stoped", exit code 255.
    void backgroundRunUnderTostop()
    {
        EditorProcess editor(QStringLiteral("background run under tostop"));
        HeldTerminal terminal;
        QVERIFY(terminal.isOpen());
        QVERIFY(terminal.setLocalFlag(TOSTOP));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/sleeper.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("sleep"))));
        // Made before the fork: the child only calls what is safe there.
        QList<QByteArray> arguments = {TOLVANE_PROGRAM, "-r", "-q", "-m", QFile::encodeName(buildFile)};
        QList<QByteArray> environment;
        for (const QString& variable : editor.environment())
            environment << variable.toLocal8Bit();
        std::vector<char*> argv;
        std::vector<char*> envp;
        for (QByteArray& argument : arguments)
            argv.push_back(argument.data());
        for (QByteArray& variable : environment)
            envp.push_back(variable.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        const QByteArray terminalName = terminal.name();
        const QByteArray folder = QFile::encodeName(editor.workingFolder());
        int report[2];
        QVERIFY(::pipe2(report, O_CLOEXEC) == 0);

        const pid_t shell = ::fork();
        if (shell == 0)
            ::_exit(runAsBackgroundJob(terminalName.constData(), folder.constData(), argv.data(), envp.data(), report[1]));
        ::close(report[1]);
        QVERIFY(shell > 0);
        bool shellEnded = false;
        pid_t job = 0;
        const auto cleanUp = qScopeGuard([&] {
            if (job > 0)
                ::killpg(job, SIGKILL);
            if (!shellEnded) {
                ::kill(shell, SIGKILL);
                ::waitpid(shell, nullptr, 0);
            }
        });
        pollfd reported = {report[0], POLLIN, 0};
        const bool hasJob = ::poll(&reported, 1, 10000) == 1 && ::read(report[0], &job, sizeof job) == sizeof job;
        ::close(report[0]);
        QVERIFY2(hasJob && job > 0, "the shell did not start the job");
        PacedReader reader(terminal.master(), 4096, 0);

        QVERIFY2(QTest::qWaitFor([&] { return processState(job) == 'T' && answersSignal(job, SIGTERM); }, RunTimeoutMs),
                 "the background run was not stopped by its terminal");
        QTest::qWait(300);
        QCOMPARE(processState(job), 'T');
        QVERIFY(::killpg(job, SIGTERM) == 0 && ::killpg(job, SIGCONT) == 0);
        int status = 0;
        shellEnded = QTest::qWaitFor([&] { return ::waitpid(shell, &status, WNOHANG) == shell; }, 30000);
        QVERIFY2(shellEnded, qPrintable(QStringLiteral("the run did not end after the stop; its state: %1")
                                            .arg(QLatin1Char(processState(job)))));
        job = 0;
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), FailExitCode);
        const QStringList history = recordLines(editor.workingFolder() + QStringLiteral("/logs/Sleeper.BuildHistory"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(recordFields(history.first()).value(4), QStringLiteral("Stoped"));
        const QByteArray read = reader.finish();
        QVERIFY2(read.contains("build executed fail."), read.right(400).constData());
    }

    // A character device that never polls writable, the kernel's log
    // (/dev/kmsg, writable by root), as standard output or error: written as
    // a file is, it holds nothing, and the run ends with its result.
    void deviceThatNeverPollsWritable_data() { heldStreamRows(); }
    void deviceThatNeverPollsWritable()
    {
        QFETCH(int, descriptor);
        const int device = ::open("/dev/kmsg", O_WRONLY | O_CLOEXEC);
        if (device < 0)
            QSKIP("/dev/kmsg can not be opened for writing");
        const auto closeDevice = qScopeGuard([device] { ::close(device); });
        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/steps.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("three steps"))));
        editor.writeInto(descriptor, device);

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        const QStringList history = recordLines(editor.workingFolder() + QStringLiteral("/logs/Steps.BuildHistory"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(recordFields(history.first()).value(4), QStringLiteral("Success"));
    }

    // Standard error full before the program starts (a log pipe whose reader
    // is stuck) while Qt warns as it builds the application object, and a
    // termination signal comes while that warning waits: the program ends
    // within seconds, its run stopped as it starts ("Stoped", exit code 255).
    void stopWhileStartingIntoAFullPipe()
    {
        EditorProcess editor(QStringLiteral("stop while starting into a full pipe"));
        HeldPipe pipe;
        QVERIFY(pipe.isOpen());
        QVERIFY(pipe.fill());
        const QString buildFile = editor.workingFolder() + QStringLiteral("/sleeper.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("sleep"))));
        const QString history = editor.workingFolder() + QStringLiteral("/logs/Sleeper.BuildHistory");
        // Qt warns that it is not set.
        editor.removeVariable(QStringLiteral("XDG_RUNTIME_DIR"));
        editor.writeInto(STDERR_FILENO, pipe.writingEnd());

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        const pid_t pid = pid_t(editor.processId());
        QVERIFY2(QTest::qWaitFor([&] { return waitsInPoll(pid) || !editor.isRunning(); }, HangLimitMs),
                 "the program never waited for its standard error");
        QVERIFY2(!QFileInfo::exists(history), "the program got past its start before the signal");
        QVERIFY(editor.signal(SIGTERM));
        QVERIFY2(editor.finish(20000), "the program did not end within 20 s of the signal");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), FailExitCode);
        const QStringList records = recordLines(history);
        QCOMPARE(records.size(), 1);
        QCOMPARE(recordFields(records.first()).value(4), QStringLiteral("Stoped"));
        QVERIFY2(editor.standardOutput().endsWith(FailLine), editor.standardOutput().constData());
        QVERIFY(!pipe.writingEndIsNonBlocking());
    }

    // A build file that is no regular file is refused at once: opening a
    // FIFO would wait for a writer for ever.
    void nonRegularBuildFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("directory") << "directory";
    }

    void nonRegularBuildFile()
    {
        QFETCH(QString, kind);
        EditorProcess editor(QStringLiteral("non-regular build file ") + kind);
        const QString buildFile = editor.workingFolder() + QStringLiteral("/build.tvp");
        if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(buildFile).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(buildFile));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(20000), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), FailExitCode);
        QCOMPARE(editor.standardOutput(), FailLine);
        const QString reason =
            QStringLiteral("Open File Error: File %1 can not be opened properly. It is not a regular file.").arg(buildFile);
        QVERIFY2(editor.standardError().contains(reason.toUtf8()), editor.standardError().constData());
        QCOMPARE(QDir(editor.workingFolder())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                 QStringList{"build.tvp"});
    }

    // Command lines that run nothing end at once with what they ask for.
    void commandLineWithoutARun_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("outputStart");
        QTest::addColumn<QByteArray>("error");

        QTest::newRow("-r -q -m without a file")
            << QStringList{"-r", "-q", "-m"} << FailExitCode << FailLine << QByteArray("-r needs a build file");
        QTest::newRow("-r -q -m -- without a file")
            << QStringList{"-r", "-q", "-m", "--"} << FailExitCode << FailLine << QByteArray("-r needs a build file");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("Usage: Tolvane") << QByteArray();
        QTest::newRow("--help with a run")
            << QStringList{"-r", "-q", "-m", "--help", "missing.tvp"} << 0 << QByteArray("Usage: Tolvane")
            << QByteArray();
    }

    void commandLineWithoutARun()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, outputStart);
        QFETCH(QByteArray, error);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        QVERIFY(editor.start(arguments));
        QVERIFY2(editor.finish(20000), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), exitCode);
        QVERIFY2(editor.standardOutput().startsWith(outputStart), editor.standardOutput().constData());
        QVERIFY2(editor.standardError().contains(error), editor.standardError().constData());
        QCOMPARE(QDir(editor.workingFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Logs that can not be written, in a full file system or through a
    // regular file: each file is named once on standard error with the
    // system's reason, and the exit code is the build's result. On a disk
    // that fills up part way through a step's output, only the detailed log
    // may fail, with the system's reason too.
    void unwritableLogs_data()
    {
        QTest::addColumn<int>("freeBytes"); // -1: not on the small disk
        QTest::addColumn<QString>("reason");
        QTest::newRow("through a regular file") << -1 << "Not a directory";
        QTest::newRow("full file system") << 0 << "No space left on device";
        QTest::newRow("file system full part way") << 16384 << "No space left on device";
    }

    void unwritableLogs()
    {
        QFETCH(int, freeBytes);
        QFETCH(QString, reason);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        Tolvane::Testing::SmallFileSystem disk;
        QString logFolder = editor.workingFolder() + QStringLiteral("/blocker");
        if (freeBytes >= 0) {
            if (!disk.isMounted())
                QSKIP(qPrintable(disk.errorString()));
            logFolder = disk.filePath(QStringLiteral("logs"));
            QVERIFY(QDir().mkpath(logFolder));
            QVERIFY(disk.leaveFree(freeBytes));
        } else {
            QVERIFY(writeBytes(logFolder, "a file, not a folder"));
        }
        // Part way: one piece of output larger than the room left.
        QString step = QStringLiteral("printf 'ok\\n' > \"$TMPDIR/prepared\"");
        if (freeBytes > 0)
            step.prepend(QStringLiteral("head -c 100000 /dev/zero | tr '\\0' x; "));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/pipeline.tvp");
        QVERIFY(writeBytes(buildFile, commandBuildFile(QStringLiteral("Pipeline"), QStringLiteral("41"),
                                                       {{"Prepare", step}}, {},
                                                       logFolder + QStringLiteral("/$(PROJECTNAME).log"))));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY2(editor.standardOutput().endsWith(SuccessLine), editor.standardOutput().constData());
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), QStringLiteral("42"));

        const QString detailedLog = logFolder + QStringLiteral("/Pipeline.log");
        const QByteArray errors = editor.standardError();
        QVERIFY2(!errors.contains("Unknown error"), errors.constData());
        QStringList files = {QStringLiteral("detailed log %1").arg(detailedLog)};
        if (freeBytes <= 0)
            files << QStringLiteral("brief log %1.brief").arg(detailedLog)
                  << QStringLiteral("build history %1/Pipeline.BuildHistory").arg(logFolder);
        for (const QString& file : std::as_const(files)) {
            const QStringList parts = {QStringLiteral("the ") + file + QStringLiteral(" can not be written: "), reason};
            QVERIFY2(hasLineWith(errors, parts), qPrintable(file));
            // Once per file.
            QCOMPARE(errors.count((QStringLiteral("the ") + file + QStringLiteral(" can not be written")).toUtf8()), 1);
        }
    }

    // A FIFO, a folder or a device where a log belongs: the run waits for
    // nothing, ends with the build's result, and names the file once with
    // the reason.
    void logsThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("log"); // "detailed log", "brief log" or "build history"
        QTest::addColumn<NotAFile>("kind");
        for (const char* log : {"detailed log", "brief log", "build history"}) {
            QTest::addRow("%s: FIFO", log) << QString::fromLatin1(log) << NotAFile::Fifo;
            QTest::addRow("%s: folder", log) << QString::fromLatin1(log) << NotAFile::Folder;
            QTest::addRow("%s: /dev/zero", log) << QString::fromLatin1(log) << NotAFile::EndlessDevice;
        }
    }

    void logsThatAreNoFiles()
    {
        QFETCH(QString, log);
        QFETCH(NotAFile, kind);
        EditorProcess editor(folderName(QTest::currentDataTag()));
        const QString logFolder = editor.workingFolder() + QStringLiteral("/logs");
        QVERIFY(QDir().mkpath(logFolder));
        const QString detailedLog = logFolder + QStringLiteral("/Pipeline.log");
        const QString named = log == QLatin1String("detailed log") ? detailedLog
            : log == QLatin1String("brief log")                    ? detailedLog + QStringLiteral(".brief")
                                                                   : logFolder + QStringLiteral("/Pipeline.BuildHistory");
        QVERIFY(makeNotAFile(kind, named));
        const QString buildFile = editor.workingFolder() + QStringLiteral("/pipeline.tvp");
        QVERIFY(writeBytes(buildFile, commandBuildFile(QStringLiteral("Pipeline"), QStringLiteral("41"),
                                                       {{"Prepare", "printf 'ok\\n' > \"$TMPDIR/prepared\""}}, {},
                                                       logFolder + QStringLiteral("/$(PROJECTNAME).log"))));

        QVERIFY(editor.start({"-r", "-q", "-m", buildFile}));
        QVERIFY2(editor.finish(20000), "the program did not end in time");
        QVERIFY(editor.exitedNormally());
        QCOMPARE(editor.exitCode(), 0);
        QVERIFY2(editor.standardOutput().endsWith(SuccessLine), editor.standardOutput().constData());
        QCOMPARE(variableOf(buildFile, QStringLiteral("BUILDNUMBER")), QStringLiteral("42"));
        const QByteArray errors = editor.standardError();
        const QString failure = QStringLiteral("the %1 %2 can not be written: ").arg(log, named);
        QVERIFY2(hasLineWith(errors, {failure, QStringLiteral("it is not a regular file")}), errors.constData());
        QCOMPARE(errors.count(failure.toUtf8()), 1);
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(named).constData(), &status) == 0 && !S_ISREG(status.st_mode));
    }

    // Without "-q" the editor stays open after the run; SIGTERM or SIGINT
    // then closes it as Quit does, and the result of that run is the program's.
    void terminateInteractiveEditor_data() { terminationSignalRows(); }
    void terminateInteractiveEditor()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        EditorProcess editor(QStringLiteral("terminate interactive editor ") + name);
        const QString buildFile = editor.workingFolder() + QStringLiteral("/hello.tvp");
        QVERIFY(writeBytes(buildFile, fixture(QStringLiteral("hello"))));
        const QString logs = editor.workingFolder() + QStringLiteral("/logs/");

        QVERIFY(editor.start({"-r", buildFile}));
        // The run is over once its report is written, after the history record is closed.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(logs + QStringLiteral("Hello Build 1.log.htm")), RunTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(logs + QStringLiteral("Hello.BuildHistory")).contains("||Success||"),
                                 RunTimeoutMs);
        // Still open, however long the run is over.
        QTest::qWait(500);
        QVERIFY2(!editor.standardOutput().contains("build executed"), editor.standardOutput().constData());

        QVERIFY(editor.signal(number));
        QVERIFY2(editor.finish(30000), "the editor did not close in time");
        checkRun(editor, {buildFile, "Hello",
                          {"Write hello.ini", "Replace world", "Read the greeting", "Remove hello.ini",
                           "Check the greeting"},
                          {"Success($RETURN==0)", "Success($RETURN==0)", "Done($RETURN==0)", "Success($RETURN==0)",
                           "TRUE($RETURN==1)"},
                          "Success", "1", {}});
    }
};

TOLVANE_TEST_MAIN(TestEditorBatch)
#include "tst_editorbatch.moc"
