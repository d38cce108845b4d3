// A build file holding a large captured value, printed as figures:
// `Tolvane -r -q -m` of the file against the kernel's own load and save of
// the same file (this program with --load-save), both timed as whole
// processes (medians of several rounds, the two taken in turns after a
// warm-up round that is dropped). Each process's peak memory (VmHWM) is its
// own. Target: the batch run at most 2x the load and save.
//
// The value is what a command node with "log to variable" keeps of
// `head -c 150000000 /dev/urandom`: the output decoded as UTF-8 (an invalid
// byte becomes U+FFFD) with its line ends taken out, here cut to 150 MB. It
// holds control characters, so the file holds it encoded. The flow is one
// command node running /bin/true. Each run has a fresh copy of the file (a
// run saves it); the batch run must succeed and leave the value in the file
// byte for byte.

#include "BenchFlows.h"
#include "BenchProcess.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ValueBytes = 150'000'000;
constexpr int Rounds = 3;
constexpr double RatioTarget = 2.0;
const char ValueName[] = "CAPTURED";
const QByteArray SuccessLine = QByteArrayLiteral("build executed successfully.\r\n");

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_bigvalue: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Random bytes as a capture keeps them: decoded, without line ends, `bytes`
// long (cut at the start of a character).
std::string capturedValue(std::size_t bytes)
{
    std::string value;
    value.reserve(bytes + 4);
    quint64 seed = 150;
    QByteArray block(1 << 20, Qt::Uninitialized);
    while (value.size() < bytes) {
        for (char& c : block) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            c = char(seed >> 56);
        }
        const QByteArray text = QString::fromUtf8(block).toUtf8();
        for (const char c : text) {
            if (c != '\n' && c != '\r')
                value += c;
        }
    }
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;
    value.resize(cut);
    return value;
}

void writeBuildFile(const QString& path, std::size_t valueBytes = ValueBytes)
{
    const XPtr<KMultiFlowDoc> doc = BenchFlows::chainOf(1, BenchFlows::configOf("command", "true", "/bin/true"));
    doc->getVariableManager()->setGlobalVariable(ValueName, capturedValue(valueBytes));
    if (!doc->saveXML(path.toUtf8().toStdString()))
        fail(QStringLiteral("can not write %1").arg(path));
}

// What the editor does to the file in a batch run, without the editor and
// without the run: load it and save it.
int loadAndSave(const QString& file)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    const std::string error = doc->loadXML(file.toUtf8().toStdString());
    if (!error.empty())
        fail(QString::fromStdString(error));
    if (!doc->saveXML(file.toUtf8().toStdString()))
        fail(QStringLiteral("can not save %1").arg(file));
    return EXIT_SUCCESS;
}

// Runs a program in `folder` with its output in files there; it must exit with 0.
BenchProcess::Measurement runMeasured(const QStringList& command, const QString& folder)
{
    const BenchProcess::Measurement measurement = BenchProcess::runMeasured(command, folder);
    if (measurement.exitCode != 0)
        fail(QStringLiteral("%1 ended with exit code %2 (standard error in %3/stderr)")
                 .arg(command.join(u' ')).arg(measurement.exitCode).arg(folder));
    return measurement;
}

struct Contender
{
    const char* name;
    QStringList command; // the build file is appended
};

int figures(const QString& self)
{
    const QString editor = QStringLiteral(TOLVANE_BUILT_APP_DIR "/Tolvane");
    if (!QFileInfo(editor).isExecutable())
        fail(QStringLiteral("%1 is not built").arg(editor));

    QTemporaryDir work;
    // Settings and a home folder of their own, the application directory as
    // built; the children inherit them.
    qputenv("HOME", work.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", work.filePath(QStringLiteral("config")).toUtf8());
    QDir().mkpath(work.filePath(QStringLiteral("home")));

    const QString buildFile = work.filePath(QStringLiteral("captured.tvp"));
    writeBuildFile(buildFile);
    std::printf("bigvalue: a build file holding a captured value of %zu bytes (%.1f MB file), Tolvane -r -q -m "
                "of it against the kernel's own load and save of the same file; whole processes under the offscreen "
                "platform (medians of %d rounds, the two in turns), each process's own peak memory (VmHWM)\n",
                ValueBytes, QFileInfo(buildFile).size() / 1e6, Rounds);
    std::fflush(stdout);

    const Contender contenders[] = {
        {"kernel load and save", {self, QStringLiteral("--load-save")}},
        {"Tolvane -r -q -m", {editor, QStringLiteral("-r"), QStringLiteral("-q"), QStringLiteral("-m")}},
    };
    std::vector<std::vector<double>> seconds(std::size(contenders));
    std::vector<long> peaks(std::size(contenders), 0);
    int runs = 0;
    for (int round = 0; round <= Rounds; ++round) {
        for (std::size_t c = 0; c < std::size(contenders); ++c) {
            const QString folder = work.filePath(QStringLiteral("run%1").arg(++runs));
            QDir().mkpath(folder);
            const QString file = folder + QStringLiteral("/captured.tvp");
            if (!QFile::copy(buildFile, file))
                fail(QStringLiteral("can not copy the build file to %1").arg(folder));
            const BenchProcess::Measurement measured = runMeasured(contenders[c].command + QStringList{file}, folder);
            if (c == 1) {
                QFile output(folder + QStringLiteral("/stdout"));
                if (!output.open(QIODevice::ReadOnly) || !output.readAll().endsWith(SuccessLine))
                    fail(QStringLiteral("the batch run did not succeed (output in %1)").arg(folder));
            }
            if (round > 0) {
                seconds[c].push_back(measured.seconds);
                peaks[c] = std::max(peaks[c], measured.peakKiB);
            }
            // The last batch run's file is checked below; the others go.
            if (round < Rounds || c == 0)
                QDir(folder).removeRecursively();
        }
    }

    // The value went through the run whole.
    XPtr<KMultiFlowDoc> saved(new KMultiFlowDoc);
    const QString lastFile = work.filePath(QStringLiteral("run%1/captured.tvp").arg(runs));
    const std::string error = saved->loadXML(lastFile.toUtf8().toStdString());
    if (!error.empty() || saved->getVariableManager()->getGlobalVariable(ValueName) != capturedValue(ValueBytes))
        fail(QStringLiteral("the file after the batch run does not hold the value byte for byte"));

    const double kernel = median(seconds[0]);
    const double batch = median(seconds[1]);
    const double ratio = batch / kernel;
    std::printf("  kernel load and save %.2f s, peak %.1f MB; Tolvane -r -q -m %.2f s, peak %.1f MB; "
                "%.2fx (target at most %.1fx: %s)\n",
                kernel, peaks[0] / 1024.0, batch, peaks[1] / 1024.0, ratio, RatioTarget,
                ratio <= RatioTarget ? "met" : "NOT met");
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
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int loadSave = arguments.indexOf(QStringLiteral("--load-save"));
    if (loadSave >= 0)
        return loadAndSave(arguments.value(loadSave + 1));
    // "--write <file> [bytes]" writes the build file alone (for profiling),
    // with a value of 150 MB or the bytes given.
    const int write = arguments.indexOf(QStringLiteral("--write"));
    if (write >= 0) {
        const qlonglong bytes = arguments.value(write + 2).toLongLong();
        writeBuildFile(arguments.value(write + 1), bytes > 0 ? std::size_t(bytes) : ValueBytes);
        return EXIT_SUCCESS;
    }
    return figures(QCoreApplication::applicationFilePath());
}
