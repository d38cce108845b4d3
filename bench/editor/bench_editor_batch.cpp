// A batch build through the editor, as the dashboard starts it, printed as
// figures: `Tolvane -r -q -m` on a build file of 1,000 command nodes running
// /bin/true, against this program running the same file through a hidden
// runner (--hidden-run), both timed as whole processes (medians of several
// runs, taken in turns). Target: the editor takes at most 1.3x. The editor
// run without "-m" (its runner shown) is printed for information.
//
// Both run under the offscreen platform, each in a folder of its own with a
// fresh copy of the file (a run saves it), and both must end with the
// success line and one "Build Step:" line per node.

#include "BenchFlows.h"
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
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int CommandNodes = 1000;
constexpr int Rounds = 5;
constexpr double RatioTarget = 1.3;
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

void writeBuildFile(const QString& path)
{
    const XPtr<KMultiFlowDoc> doc =
        BenchFlows::chainOf(CommandNodes, BenchFlows::configOf("command", "true", "/bin/true"));
    if (!doc->saveXML(path.toUtf8().toStdString()))
        fail(QStringLiteral("can not write %1").arg(path));
}

struct Contender
{
    const char* name;
    QString program;
    QStringList arguments; // the build file is appended
    std::vector<double> times;
};

// Runs one contender on a fresh copy of the build file; the whole process's
// milliseconds.
double timeProcess(const Contender& contender, const QString& buildFile, const QString& folder,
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
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !output.endsWith(SuccessLine)
        || output.count("Build Step: ") != CommandNodes)
        fail(QStringLiteral("%1 did not run the build (exit code %2, %3 steps, output ends \"%4\")")
                 .arg(QLatin1String(contender.name))
                 .arg(process.exitCode())
                 .arg(output.count("Build Step: "))
                 .arg(QString::fromUtf8(output.right(40)).trimmed()));
    return elapsed;
}

int figures(const QString& self)
{
    const QString editor = QStringLiteral(TOLVANE_BUILT_APP_DIR "/Tolvane");
    if (!QFileInfo(editor).isExecutable())
        fail(QStringLiteral("%1 is not built").arg(editor));

    QTemporaryDir work;
    const QString buildFile = work.filePath(QStringLiteral("flow.tvp"));
    writeBuildFile(buildFile);

    // Settings and the home folder of their own, the application directory
    // as built.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), work.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("TOLVANE_APP_DIR"), QStringLiteral(TOLVANE_BUILT_APP_DIR));
    QDir().mkpath(work.filePath(QStringLiteral("home")));

    std::vector<Contender> contenders{
        {"hidden runner", self, {QStringLiteral("--hidden-run")}, {}},
        {"Tolvane -r -q -m", editor, {QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m")}, {}},
        {"Tolvane -r -q", editor, {QStringLiteral("-r"), QStringLiteral("-q")}, {}},
    };
    int runs = 0;
    // The first round warms program loading and the file cache.
    for (int round = 0; round <= Rounds; ++round) {
        for (Contender& contender : contenders) {
            const double ms = timeProcess(contender, buildFile, work.filePath(QStringLiteral("run%1").arg(++runs)),
                                          environment);
            if (round > 0)
                contender.times.push_back(ms);
        }
    }

    const double hidden = median(contenders[0].times);
    const double minimized = median(contenders[1].times);
    const double shown = median(contenders[2].times);
    const double ratio = minimized / hidden;
    std::printf("editor: a batch build of %d command nodes (/bin/true), whole processes under the offscreen platform "
                "(medians of %d)\n",
                CommandNodes, Rounds);
    std::printf("  hidden runner (a small program)  %8.0f ms\n", hidden);
    std::printf("  Tolvane -r -q -m                 %8.0f ms = %.2fx (target at most %.1fx: %s)\n", minimized, ratio,
                RatioTarget, ratio <= RatioTarget ? "met" : "NOT met");
    std::printf("  Tolvane -r -q (runner shown)     %8.0f ms = %.2fx (for information)\n", shown, shown / hidden);
    std::fflush(stdout);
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
    // "--write <file>" writes the build file alone (for profiling).
    const int write = arguments.indexOf(QStringLiteral("--write"));
    if (write >= 0) {
        writeBuildFile(arguments.value(write + 1));
        return EXIT_SUCCESS;
    }
    return figures(QCoreApplication::applicationFilePath());
}
