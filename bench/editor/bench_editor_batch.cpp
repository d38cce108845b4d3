// A batch build through the editor, as the dashboard starts it, printed as
// figures: `Tolvane -r -q -m` against this program running the same build
// file through a hidden runner (--hidden-run), both timed as whole processes
// (medians of several rounds, the contenders taken in turns). Four build
// files of 1,000 nodes: command nodes running /bin/true and "Edit Variable"
// nodes, each with the nodes placed on a grid and with no positions at all
// (every node then lies at one spot). Per node = (the run of 1,000 nodes -
// the run of the same file with no node) / 1,000, for each program, so that
// start-up does not count. Target: the editor's cost a node at most 1.15x
// the hidden runner's.
//
// Both run under the offscreen platform, each in a folder of its own with a
// fresh copy of the file (a run saves it), and both must end with the
// success line and one "Build Step:" line per node.

#include "BenchFlows.h"
#include "IConfigItem.h"
#include "Bramble.h"
#include "BuiltinLibrary.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Nodes = 1000;
constexpr int Rounds = 5;
constexpr double RatioTarget = 1.15;
constexpr int RunTimeoutMs = 120000;

const QByteArray SuccessLine = QByteArrayLiteral("build executed successfully.\r\n");
const QByteArray FailLine = QByteArrayLiteral("build executed fail.\r\n");

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_editor_batch: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ------------------------------------------------------- the hidden runner

// What the editor does with "-r -q" on a file, without the editor: load the
// file, save it (the editor saves before a run), run it in a runner that is
// never shown, print the result line.
int hiddenRun(const QString& file)
{
    std::string error;
    if (!loadBuiltinLibrary(&error))
        fail(QString::fromStdString(error));
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    error = doc->loadXML(file.toUtf8().toStdString());
    if (!error.empty())
        fail(QString::fromStdString(error));
    doc->saveXML(file.toUtf8().toStdString());

    Bramble runner;
    runner.setUnattended(true);
    QEventLoop loop;
    QObject::connect(&runner, &Bramble::finished, &loop, &QEventLoop::quit);
    const QString logFile =
        QString::fromStdString(doc->getVariableManager()->getResolvedVariable("BUILDLOGFILENAME"));
    if (!runner.assignTask(doc, logFile, XPtr<KBaseNode>()))
        fail(QStringLiteral("the runner refused the task"));
    runner.start(false);
    if (runner.isRunning())
        loop.exec();
    const bool succeeded = doc->getVariableManager()->getGlobalVariable("BUILDRESULT") == "Success";
    const QByteArray& line = succeeded ? SuccessLine : FailLine;
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return succeeded ? 0 : 255;
}

// ------------------------------------------------------------ the figures

enum class NodeKind { Command, EditVariable };

struct Shape
{
    const char* name;
    NodeKind kind;
    bool positions;
};

const Shape Shapes[] = {
    {"command nodes (/bin/true), with positions", NodeKind::Command, true},
    {"command nodes (/bin/true), no positions", NodeKind::Command, false},
    {"\"Edit Variable\" nodes, with positions", NodeKind::EditVariable, true},
    {"\"Edit Variable\" nodes, no positions", NodeKind::EditVariable, false},
};

XPtr<PluginConfig> nodeConfig(NodeKind kind)
{
    if (kind == NodeKind::Command)
        return BenchFlows::configOf("command", "true", "/bin/true");
    // As the shipped form makes it: "-n NAME -r VALUE".
    XPtr<PluginConfig> config = BenchFlows::configOf("buildin", "Edit Variable", "Edit Variable");
    int order = 0;
    for (const auto& [name, commandSwitch, value] :
         {std::array<const char*, 3>{"VAR_NAME", "-n", "BENCHVALUE"}, {"VALUE_ARG", "-r", "done"}}) {
        XPtr<IConfigItem> item = IConfigItem::create("LineEdit");
        item->setType(IConfigItem::NormalItem);
        item->setAttribute("name", name);
        item->setAttribute("relatedParameter", commandSwitch);
        item->setAttribute("ParaSeperator", PluginConfig::SeparatorSpace);
        item->setAttribute("ParameterOrder", std::to_string(++order));
        item->setValue(value);
        config->addParaConfigItem(item);
    }
    return config;
}

// `count` nodes of the shape's kind in a chain; with positions on a grid of
// 20 columns, as a drawn chart has them.
void writeBuildFile(const QString& path, const Shape& shape, int count)
{
    const XPtr<KMultiFlowDoc> doc = BenchFlows::chainOf(count, nodeConfig(shape.kind));
    if (shape.positions) {
        const XPtr<KFlowDoc> flow = doc->getDoc(KMultiFlowDoc::MainFlow);
        int index = 0;
        for (auto it = flow->beginNode(); it != flow->endNode(); ++it, ++index) {
            it->second->setProperty("x", std::to_string(40 + (index % 20) * 160));
            it->second->setProperty("y", std::to_string(40 + (index / 20) * 140));
        }
    }
    if (!doc->saveXML(path.toUtf8().toStdString()))
        fail(QStringLiteral("can not write %1").arg(path));
}

struct Contender
{
    const char* name;
    QString program;
    QStringList arguments; // the build file is appended
};

// Runs one contender on a fresh copy of the build file; the whole process's
// milliseconds. A file of `steps` nodes must succeed with one step line a
// node; the file with no node need only end.
double timeProcess(const Contender& contender, const QString& buildFile, int steps, const QString& folder,
                   const QProcessEnvironment& environment)
{
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/flow.tvp");
    QFile::remove(file);
    if (!QFile::copy(buildFile, file))
        fail(QStringLiteral("can not copy the build file to %1").arg(folder));

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setWorkingDirectory(folder);
    QElapsedTimer clock;
    clock.start();
    process.start(contender.program, contender.arguments + QStringList{file});
    if (!process.waitForFinished(RunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        fail(QStringLiteral("%1 did not end within %2 s").arg(QLatin1String(contender.name)).arg(RunTimeoutMs / 1000));
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;

    const QByteArray output = process.readAllStandardOutput();
    const bool ended = process.exitStatus() == QProcess::NormalExit
        && (output.endsWith(SuccessLine) || (steps == 0 && output.endsWith(FailLine)));
    const bool succeeded = steps == 0 || (process.exitCode() == 0 && output.endsWith(SuccessLine));
    if (!ended || !succeeded || output.count("Build Step: ") != steps)
        fail(QStringLiteral("%1 did not run the build (exit code %2, %3 of %4 steps, output ends \"%5\")")
                 .arg(QLatin1String(contender.name))
                 .arg(process.exitCode())
                 .arg(output.count("Build Step: "))
                 .arg(steps)
                 .arg(QString::fromUtf8(output.right(40)).trimmed()));
    return elapsed;
}

struct Times
{
    std::vector<double> full;
    std::vector<double> empty;
    double perNode() const { return (median(full) - median(empty)) / Nodes; }
};

int figures(const QString& self)
{
    const QString editor = QStringLiteral(TOLVANE_BUILT_APP_DIR "/Tolvane");
    if (!QFileInfo(editor).isExecutable())
        fail(QStringLiteral("%1 is not built").arg(editor));

    QTemporaryDir work;
    // Settings and the home folder of their own, the application directory
    // as built.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TOLVANE_APP_DIR"), QStringLiteral(TOLVANE_BUILT_APP_DIR));
    QDir().mkpath(work.filePath(QStringLiteral("home")));

    const Contender contenders[] = {
        {"hidden runner", self, {QStringLiteral("--hidden-run")}},
        {"Tolvane -r -q -m", editor, {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m")}},
    };
    std::printf("editor: batch builds of %d nodes, Tolvane -r -q -m against a small program running the same build "
                "file in a hidden runner; whole processes under the offscreen platform (medians of %d rounds, the "
                "contenders in turns); a node = (the run of %d nodes - the run of the same file with no node) / %d\n",
                Nodes, Rounds, Nodes, Nodes);
    std::fflush(stdout);

    int runs = 0;
    for (const Shape& shape : Shapes) {
        const QString full = work.filePath(QStringLiteral("full%1.tvp").arg(runs));
        const QString empty = work.filePath(QStringLiteral("empty%1.tvp").arg(runs));
        writeBuildFile(full, shape, Nodes);
        writeBuildFile(empty, shape, 0);
        std::vector<Times> times(std::size(contenders));
        // The first round warms program loading and the file cache.
        for (int round = 0; round <= Rounds; ++round) {
            for (size_t c = 0; c < std::size(contenders); ++c) {
                const QString folder = work.filePath(QStringLiteral("run%1").arg(++runs));
                const double fullMs = timeProcess(contenders[c], full, Nodes, folder, environment);
                const double emptyMs = timeProcess(contenders[c], empty, 0, folder + QStringLiteral("e"), environment);
                if (round > 0) {
                    times[c].full.push_back(fullMs);
                    times[c].empty.push_back(emptyMs);
                }
            }
        }
        const double hidden = times[0].perNode();
        const double batch = times[1].perNode();
        const double ratio = batch / hidden;
        std::printf("  %-44s runner %.3f ms, editor %.3f ms a node = %.2fx (target at most %.2fx: %s); "
                    "whole runs %.0f / %.0f ms, with no node %.0f / %.0f ms\n",
                    shape.name, hidden, batch, ratio, RatioTarget, ratio <= RatioTarget ? "met" : "NOT met",
                    median(times[0].full), median(times[1].full), median(times[0].empty), median(times[1].empty));
        std::fflush(stdout);
    }
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TOLVANE_APP_DIR"))
        qputenv("TOLVANE_APP_DIR", TOLVANE_BUILT_APP_DIR);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int hidden = arguments.indexOf(QStringLiteral("--hidden-run"));
    if (hidden >= 0)
        return hiddenRun(arguments.value(hidden + 1));
    // "--write <file> [shape]" writes a build file alone (for profiling);
    // the shape is an index into the four above, the first by default.
    const int write = arguments.indexOf(QStringLiteral("--write"));
    if (write >= 0) {
        const int shape = std::clamp(arguments.value(write + 2).toInt(), 0, int(std::size(Shapes)) - 1);
        writeBuildFile(arguments.value(write + 1), Shapes[shape], Nodes);
        return EXIT_SUCCESS;
    }
    return figures(QCoreApplication::applicationFilePath());
}
