// Runner overhead, printed as figures:
//  - a flow of 1,000 command nodes running /bin/true, against starting
//    /bin/true 1,000 times in a plain QProcess loop in the same program
//    (target: the flow takes at most 1.3x the loop);
//  - a flow of 10,000 built-in nodes that do nothing, with the detailed log,
//    brief log, history and report written (target: under 0.2 ms a node).
// The targets are for a runner that is not shown, as in a batch run; the
// same runs in a shown runner (an interactive run, which also shows every
// step's row and output) are printed for information.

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
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int CommandNodes = 1000;
constexpr int BuiltinNodes = 10000;
constexpr double RatioTarget = 1.3;
constexpr double PerNodeTargetMs = 0.2;
constexpr int Rounds = 3;

long doNothing(int, char**, KMultiFlowDoc*, std::string&)
{
    return 0;
}

XPtr<KMultiFlowDoc> chainOf(int count, const XPtr<PluginConfig>& config)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    doc->getVariableManager()->setGlobalVariable("PROJECTNAME", "Bench");
    XPtr<KFlowDoc> flow = doc->getDoc(KMultiFlowDoc::MainFlow);
    XPtr<KPlugin> plugin(new KPlugin(config));
    XPtr<KBaseNode> previous;
    for (int i = 0; i < count; ++i) {
        XPtr<PluginConfig> own = config->clone();
        own->setDisplayName("Node " + std::to_string(i));
        XPtr<KBaseNode> node(new KBaseNode(plugin, own, KCounter::generateID()));
        flow->addNode(node);
        if (previous)
            flow->linkNode(previous, node, "");
        previous = node;
    }
    return doc;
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

XPtr<PluginConfig> configOf(const char* type, const char* name, const char* executor)
{
    XPtr<PluginConfig> config(new PluginConfig);
    config->setType(type);
    config->setName(name);
    config->setExecutor(executor);
    return config;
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

void builtinFigures(Bramble& runner, const QTemporaryDir& logs, bool shown)
{
    showRunner(runner, shown);
    BuildInFuncFactory::instance()->registerClass("bench do nothing", &doNothing);
    const XPtr<PluginConfig> config = configOf("buildin", "Nothing", "bench do nothing");
    const double builtins = timeRun(runner, chainOf(BuiltinNodes, config),
                                    logs.filePath(QStringLiteral("builtins.log")), BuiltinNodes);
    const double perNode = builtins / BuiltinNodes;
    std::printf("runner: %d built-in nodes that do nothing, every log written, %s\n", BuiltinNodes, modeName(shown));
    std::printf("  runner flow        %10.1f ms = %.3f ms a node", builtins, perNode);
    if (shown)
        std::printf("\n");
    else
        std::printf(" (target under %.1f ms: %s)\n", PerNodeTargetMs, verdict(perNode < PerNodeTargetMs));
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
    QTemporaryDir logs;
    Bramble runner;
    runner.setUnattended(true);

    // "--commands" or "--builtins" measures one part alone, "--hidden" or
    // "--shown" one kind of runner (for profiling).
    const QStringList arguments = app.arguments();
    const bool commands = !arguments.contains(QStringLiteral("--builtins"));
    const bool builtins = !arguments.contains(QStringLiteral("--commands"));
    for (const bool shown : {false, true}) {
        if (arguments.contains(shown ? QStringLiteral("--hidden") : QStringLiteral("--shown")))
            continue;
        if (commands)
            commandFigures(runner, logs, shown);
        if (builtins)
            builtinFigures(runner, logs, shown);
    }
    return EXIT_SUCCESS;
}
