// Replaces a word in a large text file with the file-editor plug-in and with
// GNU sed -i, on copies of the same file in one run, and prints the time and
// peak memory of each.
//
//     bench_quillmere [size in MB ...]        (default: 10 100)
//
// Both run as child processes, measured alike from start to exit; the plug-in
// runs in this program started again with "--execute", which loads the
// library by file name as the runner does.

#include "BenchProcess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using PluginEntry = int (*)(int argc, char** argv, std::string& log);

const char* const FindWord = "needle";
const char* const ReplacementWord = "thread";
// Each size is run three times; times are medians and peaks are the highest value seen.
constexpr int Repetitions = 3;

using BenchProcess::Measurement;
using BenchProcess::runMeasured;

// Text of ordinary words in lines of 6 to 17 words; about one word in 40 is
// the word to replace.
bool writeSampleText(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    static const char* const words[] = {"build", "step", "node", "flow", "value", "result", "the",
                                        "a", "of", "config", "target", "release", "debug", "path",
                                        "file", "log", "error", "warning", "ok", "variable"};
    // A linear congruential generator with a fixed seed, so every run writes the same text for a
    // given size.
    quint32 seed = 2024;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    QByteArray block;
    qint64 written = 0;
    while (written < bytes) {
        // Words per line are 6 plus the top four bits of the next value.
        const int wordCount = 6 + int(next() >> 28);
        for (int i = 0; i < wordCount; ++i) {
            if (i > 0)
                block += ' ';
            const quint32 pick = next() >> 16;
            // The word to replace is chosen when pick % 40 is 0; otherwise pick % 20 selects one
            // of the twenty words.
            block += (pick % 40 == 0) ? FindWord : words[pick % std::size(words)];
        }
        block += '\n';
        // The block is written in pieces of at least 1 MiB. The loop ends once the flushed bytes
        // reach the request, and the rest of the block is added after it, so the file is at least
        // the requested size.
        if (block.size() >= (1 << 20)) {
            written += file.write(block);
            block.clear();
        }
    }
    return file.write(block) == block.size();
}

bool sameContent(const QString& first, const QString& second)
{
    QFile a(first);
    QFile b(second);
    // Files of different sizes are rejected before any read; equal sizes are compared in 1 MiB
    // chunks.
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        if (a.read(1 << 20) != b.read(1 << 20))
            return false;
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs in the child started with --execute. It loads the library named by QUILLMERE_LIBRARY and
// calls its Execute with the arguments after the flag. It returns 2 if Execute cannot be resolved,
// 1 if it reports failure (the log is printed first) and 0 on success.
int executePlugin(int argc, char** argv)
{
    QLibrary library(QStringLiteral(QUILLMERE_LIBRARY));
    const auto execute = reinterpret_cast<PluginEntry>(library.resolve("Execute"));
    if (!execute) {
        std::fprintf(stderr, "%s\n", qPrintable(library.errorString()));
        return 2;
    }
    std::string log;
    const int result = execute(argc, argv, log);
    if (result != 0)
        std::fprintf(stderr, "%s", log.c_str());
    return result == 0 ? 0 : 1;
}

bool benchmarkSize(const QString& program, const QString& sed, const QDir& folder, int megabytes)
{
    const QString source = folder.filePath(QStringLiteral("source.txt"));
    const QString byPlugin = folder.filePath(QStringLiteral("plugin.txt"));
    const QString bySed = folder.filePath(QStringLiteral("sed.txt"));
    // The size in MB is shifted by 20 bits, so 10 means 10 MiB.
    if (!writeSampleText(source, qint64(megabytes) << 20))
        return false;

    std::vector<double> pluginSeconds, sedSeconds;
    long pluginPeak = 0, sedPeak = 0;
    for (int round = 0; round < Repetitions; ++round) {
        // Fresh copies of the source each round, so neither tool works on text it already changed.
        QFile::remove(byPlugin);
        QFile::remove(bySed);
        if (!QFile::copy(source, byPlugin) || !QFile::copy(source, bySed))
            return false;
        const Measurement plugin = runMeasured({program, "--execute", "-f", byPlugin, "-i", FindWord, "-o",
                                                ReplacementWord, "-c"});
        const Measurement gnuSed = runMeasured({sed, "-i",
                                                QStringLiteral("s/%1/%2/g").arg(QLatin1String(FindWord), QLatin1String(ReplacementWord)), bySed});
        if (plugin.exitCode != 0 || gnuSed.exitCode != 0) {
            std::fprintf(stderr, "a run failed (plug-in %d, sed %d)\n", plugin.exitCode, gnuSed.exitCode);
            return false;
        }
        pluginSeconds.push_back(plugin.seconds);
        sedSeconds.push_back(gnuSed.seconds);
        pluginPeak = std::max(pluginPeak, plugin.peakKiB);
        sedPeak = std::max(sedPeak, gnuSed.peakKiB);
    }
    // Only the outputs of the last round are compared.
    if (!sameContent(byPlugin, bySed)) {
        std::fprintf(stderr, "the plug-in and sed wrote different files\n");
        return false;
    }
    const double pluginTime = median(pluginSeconds);
    const double sedTime = median(sedSeconds);
    std::printf("%4d MB  plug-in %6.3f s  %6ld KiB peak | sed -i %6.3f s  %6ld KiB peak | time ratio %.2f\n",
                megabytes, pluginTime, pluginPeak, sedTime, sedPeak, pluginTime / sedTime);
    std::fflush(stdout);
    // The source is removed only after a run that succeeds, leaving room for the next size.
    QFile::remove(source);
    return true;
}

// What the plug-in's process needs for a one-line file: Qt and the program.
void printBaseline(const QString& program, const QDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("one-line.txt"));
    QFile file(path);
    // If the one-line file cannot be written, no baseline is printed and the run goes on.
    if (!file.open(QIODevice::WriteOnly) || file.write("a needle\n") < 0)
        return;
    file.close();
    const Measurement baseline = runMeasured({program, "--execute", "-f", path, "-i", FindWord, "-o", ReplacementWord, "-c"});
    std::printf("   1 line plug-in %6.3f s  %6ld KiB peak (process start, Qt, library)\n",
                baseline.seconds, baseline.peakKiB);
}

} // namespace

int main(int argc, char** argv)
{
    // The child path returns before QCoreApplication is built. argc - 2 and argv + 2 drop the
    // program name and the flag.
    if (argc > 1 && std::string(argv[1]) == "--execute")
        return executePlugin(argc - 2, argv + 2);

    QCoreApplication app(argc, argv);
    // Without sed on PATH there is nothing to compare with, so the run stops.
    const QString sed = QStandardPaths::findExecutable(QStringLiteral("sed"));
    if (sed.isEmpty()) {
        std::fprintf(stderr, "bench_quillmere: GNU sed is needed for the comparison\n");
        return 1;
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/bench-quillmere-XXXXXX"));
    if (!folder.isValid())
        return 1;

    std::vector<int> sizes{10, 100};
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::max(1, std::atoi(argv[i])));
    }

    std::printf("File editor: replace \"%s\" with \"%s\" in a text file (median of %d runs)\n",
                FindWord, ReplacementWord, Repetitions);
    printBaseline(QCoreApplication::applicationFilePath(), QDir(folder.path()));
    for (int megabytes : sizes) {
        if (!benchmarkSize(QCoreApplication::applicationFilePath(), sed, QDir(folder.path()), megabytes))
            return 1;
    }
    return 0;
}
