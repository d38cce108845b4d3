// Runner overhead, printed as figures:
//  - a flow of 1,000 command nodes running /bin/true, against starting
//    /bin/true 1,000 times in a plain QProcess loop in the same program
//    (target: the flow takes at most 1.3x the loop);
//  - a flow of 10,000 built-in nodes that do nothing, with the detailed log,
//    brief log, history and report written (target: under 0.2 ms a node),
//    and the same flow of a real built-in, "Edit Variable", setting a
//    variable at every node (the same target), the two taken in turns.
// The targets are for a runner that is not shown, as in a batch run; the
// same runs in a shown runner (an interactive run, which also shows every
// step's row and output) are printed for information.
//
// Output, printed as figures: one command node printing 200 MB (cat of a
// file made beforehand) in four shapes: 80-byte lines, one long line
// without line ends, 2-byte lines and binary bytes; and 20 MB of lines
// written 64 bytes at a time (dd). Each run is a program
// of its own (this one, with --output-case), so that its peak memory
// (VmHWM) is its own:
//  - peak memory over the same run printing nothing, hidden and shown
//    (target: at most 64 MB);
//  - a shown runner against a hidden one (target: at most 3x);
//  - the 80-byte lines put into a variable as well (log-to-variable), hidden
//    (target: at most 1.5x the same run without);
//  - the same with the flow loaded from a build file, which the run's end
//    saves with the variable in it (target: at most 2x the same run without,
//    peak memory at most the value's size + 64 MB above it, and the build
//    file reopened holds the value byte for byte).
// Times are medians of five rounds, the contenders of a line taken in turns.

#include "BException.h"
#include "BenchFlows.h"
#include "BenchProcess.h"
#include "Bramble.h"
#include "BuildInFuncFactory.h"
#include "BuildRecordFile.h"
#include "BuiltinLibrary.h"
#include "IConfigItem.h"
#include "KBaseNode.h"
#include "KCounter.h"
#include "KLogListView.h"
#include "KMultiFlowDoc.h"
#include "KPlugin.h"
#include "KVariableManager.h"
#include "PluginConfig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using BenchFlows::chainOf;
using BenchFlows::configOf;

constexpr int CommandNodes = 1000;
constexpr int BuiltinNodes = 10000;
constexpr double RatioTarget = 1.3;
constexpr double PerNodeTargetMs = 0.2;
constexpr int Rounds = 5;

long doNothing(int, char**, KMultiFlowDoc*, std::string&)
{
    return 0;
}

// Sends standard output to /dev/null while it lives: every finished step
// prints a line there, and the terminal is not what is measured.
class QuietStandardOutput
{
public:
    QuietStandardOutput()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStandardOutput()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

// A run that skipped a log would not be the run measured: after each one,
// its history record must be closed as a success over one closed brief-log
// record per node, and the detailed log and the report must be there.
void checkLogs(const Bramble& runner, const QString& logFile, int nodes)
{
    QStringList runs;
    BuildRecordFile::readRecords(runner.getBriefLogView()->getBuildHistoryFile(), -1, -1, runs);
    const BuildHistoryRecord run = BuildHistoryRecord::fromLine(runs.value(runs.size() - 1));
    QStringList steps;
    BuildRecordFile::readRecords(run.briefLogFile, run.briefStart, run.briefEnd, steps);
    const bool stepsClosed = std::all_of(steps.cbegin(), steps.cend(), [](const QString& line) {
        return BriefLogRecord::fromLine(line).endPosition > 0;
    });
    if (run.status != QLatin1String("Success") || steps.size() != nodes || !stepsClosed
        || QFileInfo(logFile).size() == 0 || !QFileInfo::exists(runner.getHTMLReportFile())) {
        std::fprintf(stderr, "bench_runner: the run did not write all its logs\n");
        std::exit(EXIT_FAILURE);
    }
}

// Milliseconds from start to the end of the run, the report written.
double timeRun(Bramble& runner, const XPtr<KMultiFlowDoc>& doc, const QString& logFile, int nodes)
{
    double elapsed = 0;
    {
        QuietStandardOutput quiet;
        QEventLoop loop;
        QObject::connect(&runner, &Bramble::finished, &loop, &QEventLoop::quit);
        runner.assignTask(doc, logFile, XPtr<KBaseNode>());
        QElapsedTimer clock;
        clock.start();
        runner.start(false);
        loop.exec();
        elapsed = clock.nsecsElapsed() / 1e6;
    }
    checkLogs(runner, logFile, nodes);
    return elapsed;
}

double timeProcessLoop()
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < CommandNodes; ++i) {
        QProcess process;
        process.start(QStringLiteral("/bin/true"), QStringList());
        process.waitForFinished(-1);
    }
    return clock.nsecsElapsed() / 1e6;
}

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Shows the runner, or hides it; the figures of a shown runner include
// showing every step.
void showRunner(Bramble& runner, bool shown)
{
    if (shown) {
        runner.resize(1000, 700);
        runner.show();
    } else {
        runner.hide();
    }
    QCoreApplication::processEvents();
}

const char* modeName(bool shown)
{
    return shown ? "runner shown (interactive run, for information)" : "runner hidden (batch run)";
}

// Process starts vary from run to run: the two are taken in turns and the
// medians compared.
void commandFigures(Bramble& runner, const QTemporaryDir& logs, bool shown)
{
    showRunner(runner, shown);
    const XPtr<PluginConfig> config = configOf("command", "true", "/bin/true");
    timeProcessLoop(); // warms program loading and the log files
    std::vector<double> loops, flows;
    for (int round = 0; round < Rounds; ++round) {
        loops.push_back(timeProcessLoop());
        flows.push_back(timeRun(runner, chainOf(CommandNodes, config), logs.filePath(QStringLiteral("commands.log")),
                                CommandNodes));
    }
    const double loop = median(loops);
    const double flow = median(flows);
    const double ratio = flow / loop;
    std::printf("runner: %d command nodes (/bin/true) against a plain QProcess loop (medians of %d), %s\n",
                CommandNodes, Rounds, modeName(shown));
    std::printf("  QProcess loop      %10.1f ms (%.3f ms a start)\n", loop, loop / CommandNodes);
    std::printf("  runner flow        %10.1f ms (%.3f ms a node) = %.2fx the loop", flow, flow / CommandNodes, ratio);
    if (shown)
        std::printf("\n");
    else
        std::printf(" (target %.1fx: %s)\n", RatioTarget, verdict(ratio <= RatioTarget));
    std::fflush(stdout);
}

// "Edit Variable" setting one variable to a text: the built-in a flow uses
// most, with its arguments parsed and its log lines written at every node.
XPtr<PluginConfig> editVariableConfig()
{
    XPtr<PluginConfig> config = configOf("buildin", "Edit Variable", "Edit Variable");
    const char* const arguments[][3] = {{"name", "-n", "COUNTER"}, {"value", "-r", "step done"}};
    for (const auto& [name, option, value] : arguments) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setType(IConfigItem::NormalItem);
        item->setAttribute("name", name);
        item->setAttribute("ParameterEnabled", "TRUE");
        item->setAttribute("relatedParameter", option);
        item->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
        item->setValue(value);
        config->addParaConfigItem(item);
    }
    return config;
}

void builtinFigures(Bramble& runner, const QTemporaryDir& logs, bool shown)
{
    showRunner(runner, shown);
    BuildInFuncFactory::instance()->registerClass("bench do nothing", &doNothing);
    const XPtr<PluginConfig> nothing = configOf("buildin", "Nothing", "bench do nothing");
    const XPtr<PluginConfig> editVariable = editVariableConfig();
    const QString logFile = logs.filePath(QStringLiteral("builtins.log"));
    std::vector<double> nothingRuns, editVariableRuns;
    for (int round = 0; round < Rounds; ++round) {
        nothingRuns.push_back(timeRun(runner, chainOf(BuiltinNodes, nothing), logFile, BuiltinNodes));
        const XPtr<KMultiFlowDoc> doc = chainOf(BuiltinNodes, editVariable);
        editVariableRuns.push_back(timeRun(runner, doc, logFile, BuiltinNodes));
        if (doc->getVariableManager()->getGlobalVariable("COUNTER") != "step done") {
            std::fprintf(stderr, "bench_runner: \"Edit Variable\" did not set its variable\n");
            std::exit(EXIT_FAILURE);
        }
    }
    const double perNode = median(nothingRuns) / BuiltinNodes;
    const double editPerNode = median(editVariableRuns) / BuiltinNodes;
    const double ratio = editPerNode / perNode;
    std::printf("runner: %d built-in nodes, every log written (medians of %d, in turns), %s\n", BuiltinNodes, Rounds,
                modeName(shown));
    std::printf("  doing nothing      %10.1f ms = %.3f ms a node", median(nothingRuns), perNode);
    if (shown)
        std::printf("\n");
    else
        std::printf(" (target under %.1f ms: %s)\n", PerNodeTargetMs, verdict(perNode < PerNodeTargetMs));
    std::printf("  \"Edit Variable\"    %10.1f ms = %.3f ms a node, %.2fx the node doing nothing",
                median(editVariableRuns), editPerNode, ratio);
    if (shown)
        std::printf("\n");
    else
        std::printf(" (target under %.1f ms: %s)\n", PerNodeTargetMs, verdict(editPerNode < PerNodeTargetMs));
    std::fflush(stdout);
}

// ---------------------------------------------------------------- output

constexpr qint64 OutputBytes = 200000000;
constexpr double OutputMemoryTargetMb = 64;
constexpr double ShownRatioTarget = 3;
constexpr double LogToVariableRatioTarget = 1.5;
// The save of a build file holding the output is real work.
constexpr double LogToVariableFileRatioTarget = 2;
constexpr int OutputRounds = 5;

struct OutputShape
{
    const char* name;
    const char* description;
    qint64 bytes;
    int writeSize; // 0: as cat writes (64 kB)
};

const OutputShape OutputShapes[] = {
    {"lines", "80-byte lines", OutputBytes, 0},
    {"long", "one line, no line end", OutputBytes, 0},
    {"short", "2-byte lines", OutputBytes, 0},
    {"binary", "binary bytes", OutputBytes, 0},
    // A program writing little at a time: 20 MB, the time is mostly dd's.
    {"lines", "20 MB, 64-byte writes", OutputBytes / 10, 64},
};

// The bytes of a shape: compiler-like lines, one long line, "y\n" lines, or
// bytes of a pseudo-random sequence (invalid UTF-8, control characters and
// line ends of every kind among them).
QByteArray outputBlock(const QByteArray& shape)
{
    QByteArray block;
    if (shape == "lines") {
        const char* const texts[] = {
            "src/core/module.cpp:120:17: warning: unused variable 'count' [-Wunused-variable]",
            "[ 42%] Building CXX object src/core/CMakeFiles/core.dir/module.cpp.o",
            "src/core/module.cpp:311:5: error: 'widget' was not declared in this scope",
            "ninja: build stopped: subcommand failed.",
        };
        for (int i = 0; i < 4096; ++i) {
            QByteArray line(texts[i % 4]);
            line = line.leftJustified(79, ' ', true) + '\n';
            block += line;
        }
    } else if (shape == "long") {
        for (int i = 0; i < 327680; ++i)
            block += char('a' + i % 26);
    } else if (shape == "short") {
        for (int i = 0; i < 163840; ++i)
            block += "y\n";
    } else {
        std::uint32_t state = 2463534242u;
        block.resize(327680);
        for (char& byte : block) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = char(state >> 24);
        }
    }
    return block;
}

// Writes `bytes` of the shape to `path`; the number of bytes that are not
// line ends (what log-to-variable keeps), or -1 on failure.
qint64 writeOutputFile(const QString& path, const QByteArray& shape, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    const QByteArray block = outputBlock(shape);
    qint64 kept = 0;
    for (qint64 written = 0; written < bytes;) {
        const QByteArray part = block.left(int(qMin<qint64>(block.size(), bytes - written)));
        if (file.write(part) != part.size())
            return -1;
        kept += part.size() - part.count('\r') - part.count('\n');
        written += part.size();
    }
    return kept;
}

// `cat file`, or `dd` writing it `writeSize` bytes at a time.
XPtr<PluginConfig> printingConfig(const QString& file, int writeSize)
{
    XPtr<PluginConfig> config = writeSize > 0 ? configOf("command", "dd", "/bin/dd") : configOf("command", "cat", "/bin/cat");
    QStringList arguments{file};
    if (writeSize > 0)
        arguments = QStringList{QStringLiteral("if=") + file, QStringLiteral("bs=%1").arg(writeSize), QStringLiteral("status=none")};
    for (const QString& argument : arguments) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setType(IConfigItem::NormalItem);
        item->setAttribute("name", "p" + std::to_string(config->getParaConfigItems().size()));
        item->setAttribute("relatedParameter", "");
        item->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
        item->setValue(argument.toStdString());
        config->addParaConfigItem(item);
    }
    return config;
}

// The output as log-to-variable keeps it: without line ends.
QByteArray withoutLineEnds(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = input.readAll();
    bytes.removeIf([](char byte) { return byte == '\r' || byte == '\n'; });
    return bytes;
}

// The flow saved into `path` and loaded again, as a user's build runs: the
// run's end saves the build file.
XPtr<KMultiFlowDoc> loadedFromBuildFile(const XPtr<KMultiFlowDoc>& made, const QString& path)
{
    XPtr<KMultiFlowDoc> loaded(new KMultiFlowDoc);
    std::string error;
    try {
        made->saveXML(path.toStdString());
        error = loaded->loadXML(path.toStdString());
    } catch (const BException& e) {
        error = e.GetErrorString();
    }
    if (!error.empty()) {
        std::fprintf(stderr, "bench_runner: the build file can not be written and read: %s\n", error.c_str());
        std::exit(EXIT_FAILURE);
    }
    return loaded;
}

// One run in this program: a command node printing a file in a hidden or
// shown runner, with or without log-to-variable, with the flow made in code
// or loaded from a build file. Prints "result <ms> <peak kB>".
int outputCase(const QStringList& arguments)
{
    const QString file = arguments.value(arguments.indexOf(QStringLiteral("--output-case")) + 1);
    const bool shown = arguments.contains(QStringLiteral("--shown"));
    const bool fromBuildFile = arguments.contains(QStringLiteral("--build-file"));
    const int varIndex = arguments.indexOf(QStringLiteral("--log-to-variable"));
    const qint64 expectedVariable = varIndex >= 0 ? arguments.value(varIndex + 1).toLongLong() : -1;
    const int writesIndex = arguments.indexOf(QStringLiteral("--writes"));
    const int writeSize = writesIndex >= 0 ? arguments.value(writesIndex + 1).toInt() : 0;

    QTemporaryDir logs;
    Bramble runner;
    runner.setUnattended(true);
    showRunner(runner, shown);
    const XPtr<PluginConfig> config = printingConfig(file, writeSize);
    if (expectedVariable >= 0) {
        config->setLogtoVar(true);
        config->setLogtoVarName("OUT");
    }
    const QString buildFile = logs.filePath(QStringLiteral("build.tvp"));
    const XPtr<KMultiFlowDoc> doc = fromBuildFile ? loadedFromBuildFile(chainOf(1, config), buildFile) : chainOf(1, config);
    const QString logFile = logs.filePath(QStringLiteral("output.log"));
    const double elapsed = timeRun(runner, doc, logFile, 1);
    const qint64 peak = BenchProcess::highWaterMarkKiB(::getpid());

    if (QFileInfo(logFile).size() < QFileInfo(file).size()) {
        std::fprintf(stderr, "bench_runner: the output did not reach the detailed log\n");
        return EXIT_FAILURE;
    }
    if (expectedVariable >= 0
        && qint64(doc->getVariableManager()->getGlobalVariable("OUT").size()) != expectedVariable) {
        std::fprintf(stderr, "bench_runner: the variable does not hold the output\n");
        return EXIT_FAILURE;
    }
    if (fromBuildFile && expectedVariable >= 0) {
        KMultiFlowDoc reopened;
        const std::string error = reopened.loadXML(buildFile.toStdString());
        const std::string saved = reopened.getVariableManager()->getGlobalVariable("OUT");
        const QByteArray expected = withoutLineEnds(file);
        if (!error.empty() || QByteArrayView(saved.data(), qsizetype(saved.size())) != QByteArrayView(expected)) {
            std::fprintf(stderr, "bench_runner: the build file saved does not hold the output %s\n", error.c_str());
            return EXIT_FAILURE;
        }
    }
    std::printf("result %.1f %lld\n", elapsed, static_cast<long long>(peak));
    return EXIT_SUCCESS;
}

struct CaseFigures
{
    double ms = 0;
    double peakMb = 0;
};

struct OutputCase
{
    QString file;
    bool shown = false;
    qint64 expectedVariable = -1; // -1: no log-to-variable
    int writeSize = 0;
    bool buildFile = false; // the flow loaded from a build file
};

// Runs each case in a program of its own, `OutputRounds` times, the cases
// taken in turns (the machine's load changes): the median times and the
// highest peaks.
std::vector<CaseFigures> runOutputCases(const std::vector<OutputCase>& cases)
{
    std::vector<std::vector<double>> times(cases.size());
    std::vector<CaseFigures> figures(cases.size());
    for (int round = 0; round < OutputRounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            QStringList arguments{QStringLiteral("--output-case"), cases[i].file,
                                  cases[i].shown ? QStringLiteral("--shown") : QStringLiteral("--hidden")};
            if (cases[i].expectedVariable >= 0)
                arguments << QStringLiteral("--log-to-variable") << QString::number(cases[i].expectedVariable);
            if (cases[i].writeSize > 0)
                arguments << QStringLiteral("--writes") << QString::number(cases[i].writeSize);
            if (cases[i].buildFile)
                arguments << QStringLiteral("--build-file");
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(), arguments);
            child.waitForFinished(-1);
            const QList<QByteArray> result = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
            if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || result.value(0) != "result") {
                std::fprintf(stderr, "bench_runner: an output run failed:\n%s\n", child.readAllStandardError().constData());
                std::exit(EXIT_FAILURE);
            }
            times[i].push_back(result.value(1).toDouble());
            figures[i].peakMb = std::max(figures[i].peakMb, result.value(2).toDouble() / 1024);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i)
        figures[i].ms = median(times[i]);
    return figures;
}

// `allShapes` false: only the log-to-variable lines.
void outputFigures(bool allShapes)
{
    QTemporaryDir data;
    const QString silent = data.filePath(QStringLiteral("silent"));
    writeOutputFile(silent, "lines", 0);
    const std::vector<CaseFigures> silentRuns = runOutputCases({{silent, false}, {silent, true}});
    const CaseFigures& silentHidden = silentRuns[0];
    const CaseFigures& silentShown = silentRuns[1];

    if (allShapes) {
        std::printf("runner: one command node printing %lld MB (cat of a file, or dd; median times of %d runs, highest "
                    "peak memory over the same run printing nothing)\n",
                    static_cast<long long>(OutputBytes / 1000000), OutputRounds);
        std::printf("  %-24s %12s %10s %12s %10s %14s\n", "output", "hidden", "memory", "shown", "memory",
                    "shown/hidden");
    }
    double worstMemory = 0;
    double worstRatio = 0;
    qint64 linesKept = 0;
    QString linesFile;
    for (const OutputShape& shape : OutputShapes) {
        const bool lines = &shape == &OutputShapes[0];
        if (!allShapes && !lines)
            continue;
        const QString file = data.filePath(QStringLiteral("%1-%2").arg(QLatin1String(shape.name)).arg(shape.bytes));
        const qint64 kept = writeOutputFile(file, shape.name, shape.bytes);
        if (kept < 0) {
            std::fprintf(stderr, "bench_runner: can not write %s\n", qPrintable(file));
            std::exit(EXIT_FAILURE);
        }
        if (allShapes) {
            const std::vector<CaseFigures> runs =
                runOutputCases({{file, false, -1, shape.writeSize}, {file, true, -1, shape.writeSize}});
            const double hiddenMemory = runs[0].peakMb - silentHidden.peakMb;
            const double shownMemory = runs[1].peakMb - silentShown.peakMb;
            const double ratio = runs[1].ms / runs[0].ms;
            worstMemory = std::max({worstMemory, hiddenMemory, shownMemory});
            worstRatio = std::max(worstRatio, ratio);
            std::printf("  %-24s %9.0f ms %+7.1f MB %9.0f ms %+7.1f MB %13.2fx\n", shape.description, runs[0].ms,
                        hiddenMemory, runs[1].ms, shownMemory, ratio);
            std::fflush(stdout);
        }
        if (lines) {
            linesKept = kept;
            linesFile = file;
        } else {
            QFile::remove(file);
        }
    }
    if (allShapes) {
        std::printf("  peak memory over the silent run, at most %.0f MB: %s (worst %+.1f MB)\n", OutputMemoryTargetMb,
                    verdict(worstMemory <= OutputMemoryTargetMb), worstMemory);
        std::printf("  shown runner, at most %.0fx the hidden one: %s (worst %.2fx)\n", ShownRatioTarget,
                    verdict(worstRatio <= ShownRatioTarget), worstRatio);
    }

    // The four runs in turns: without a build file and with one, each
    // without log-to-variable and with it.
    const std::vector<CaseFigures> runs = runOutputCases({{linesFile, false},
                                                          {linesFile, false, linesKept},
                                                          {linesFile, false, -1, 0, true},
                                                          {linesFile, false, linesKept, 0, true}});
    const double ratio = runs[1].ms / runs[0].ms;
    std::printf("runner: the %lld MB of 80-byte lines put into a variable as well (log-to-variable), runner hidden\n",
                static_cast<long long>(OutputBytes / 1000000));
    std::printf("  flow made in code, no build file\n");
    std::printf("  without            %10.0f ms\n", runs[0].ms);
    std::printf("  with               %10.0f ms = %.2fx (target %.1fx: %s), peak memory %+.1f MB over the silent "
                "run (the variable holds the output)\n",
                runs[1].ms, ratio, LogToVariableRatioTarget, verdict(ratio <= LogToVariableRatioTarget),
                runs[1].peakMb - silentHidden.peakMb);

    const double valueMb = double(linesKept) / (1024 * 1024);
    const double fileRatio = runs[3].ms / runs[2].ms;
    const double fileMemory = runs[3].peakMb - runs[2].peakMb;
    std::printf("  flow loaded from a build file, which the run's end saves with the variable (%.1f MB) in it; the "
                "file reopened holds it byte for byte\n",
                valueMb);
    std::printf("  without            %10.0f ms\n", runs[2].ms);
    std::printf("  with               %10.0f ms = %.2fx (target %.1fx: %s)\n", runs[3].ms, fileRatio,
                LogToVariableFileRatioTarget, verdict(fileRatio <= LogToVariableFileRatioTarget));
    std::printf("  peak memory        %+10.1f MB over the run without (target at most the value + %.0f MB = %.1f MB: "
                "%s)\n",
                fileMemory, OutputMemoryTargetMb, valueMb + OutputMemoryTargetMb,
                verdict(fileMemory <= valueMb + OutputMemoryTargetMb));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TOLVANE_APP_DIR"))
        qputenv("TOLVANE_APP_DIR", TOLVANE_BUILT_APP_DIR);
    // Progress traces would measure the terminal.
    if (qEnvironmentVariableIsEmpty("TOLVANE_LOG_LEVEL"))
        qputenv("TOLVANE_LOG_LEVEL", "1");
    QApplication app(argc, argv);
    // A runner runs with the built-in library loaded: its reset and stop
    // hooks are part of every run.
    std::string error;
    if (!loadBuiltinLibrary(&error)) {
        std::fprintf(stderr, "bench_runner: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    const QStringList arguments = app.arguments();
    if (arguments.contains(QStringLiteral("--output-case")))
        return outputCase(arguments);

    // "--commands", "--builtins" or "--output" measures one part alone
    // ("--variable": of the output, only the log-to-variable lines),
    // "--hidden" or "--shown" one kind of runner of the first two (for
    // profiling).
    const bool variableOnly = arguments.contains(QStringLiteral("--variable"));
    const bool outputOnly = arguments.contains(QStringLiteral("--output")) || variableOnly;
    const bool commands = !arguments.contains(QStringLiteral("--builtins")) && !outputOnly;
    const bool builtins = !arguments.contains(QStringLiteral("--commands")) && !outputOnly;
    const bool output = !arguments.contains(QStringLiteral("--commands")) && !arguments.contains(QStringLiteral("--builtins"));
    if (commands || builtins) {
        QTemporaryDir logs;
        Bramble runner;
        runner.setUnattended(true);
        for (const bool shown : {false, true}) {
            if (arguments.contains(shown ? QStringLiteral("--hidden") : QStringLiteral("--shown")))
                continue;
            if (commands)
                commandFigures(runner, logs, shown);
            if (builtins)
                builtinFigures(runner, logs, shown);
        }
    }
    if (output)
        outputFigures(!variableOnly);
    return EXIT_SUCCESS;
}
