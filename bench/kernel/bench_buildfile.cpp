// Loads and saves a generated build file of 10 flows x 1,000 nodes (each node
// with 10 parameters, 2 links and 4 properties) and prints the figures: load
// and save time, both also as a ratio to a bare QXmlStreamReader pass over the
// same bytes, and the peak memory of the process.

#include "BException.h"
#include "BuildFileReader.h"
#include "KCounter.h"
#include "KMultiFlowDoc.h"
#include "PluginManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// 10 flows of 1,000 nodes: 10,000 nodes in all, sharing PluginCount plugins in turn.
constexpr int FlowCount = 10;
constexpr int NodesPerFlow = 1000;
constexpr int ParametersPerNode = 10;
constexpr int PluginCount = 20;
constexpr int Repetitions = 5;

// Load and save are measured as multiples of the bare reader pass over the same bytes; the peak is
// in MB of resident memory.
constexpr double LoadTarget = 4.0;
constexpr double SaveTarget = 4.0;
constexpr double PeakTargetMB = 100.0;

XPtr<PluginConfig> makePluginConfig(int index)
{
    XPtr<PluginConfig> config(new PluginConfig);
    const std::string name = "Tool " + std::to_string(index);
    config->setName(name);
    // UUIDs {bench-0} to {bench-19}, one per plugin.
    config->setUUID("{bench-" + std::to_string(index) + "}");
    config->setGroup("Bench");
    config->setVersion("1.0");
    config->setType("command");
    config->setExecutor("tool" + std::to_string(index));
    config->setDescription("Generated plugin " + std::to_string(index));
    config->setRetryTimes(1);
    config->addCondition("Success", "$RETURN==0");
    config->addCondition("Failure", "$RETURN!=0");
    config->getReturnValues()->setFailCondition("$RETURN!=0");
    for (int p = 0; p < ParametersPerNode; ++p) {
        // Parameters 0, 3, 6 and 9 are CheckBoxes set to TRUE; the other six are LineEdits set to
        // value-p, e.g. value-4.
        XPtr<IConfigItem> item = IConfigItem::create(p % 3 == 0 ? "CheckBox" : "LineEdit");
        item->setAttribute("name", "--option-" + std::to_string(p));
        item->setAttribute("display", "Option " + std::to_string(p));
        item->setAttribute("ParameterOrder", std::to_string(p));
        item->setAttribute("ParaSeperator", " ");
        item->setValue(p % 3 == 0 ? "TRUE" : "value-" + std::to_string(p));
        config->addParaConfigItem(item);
    }
    return config;
}

XPtr<KMultiFlowDoc> makeDocument(const std::vector<XPtr<KPlugin>>& plugins)
{
    XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
    for (int f = 0; f < FlowCount; ++f) {
        // The first flow takes the MainFlow name, the others Flow 1 to Flow 9.
        const XPtr<KFlowDoc> flow = doc->addDoc(f == 0 ? std::string(KMultiFlowDoc::MainFlow)
                                                      : "Flow " + std::to_string(f));
        std::vector<XPtr<KBaseNode>> nodes;
        nodes.reserve(NodesPerFlow);
        for (int n = 0; n < NodesPerFlow; ++n) {
            // Node n uses plugin n % 20, so each plugin backs 50 nodes of every flow.
            XPtr<KBaseNode> node(new KBaseNode(plugins[size_t(n % PluginCount)], KCounter::generateID()));
            // Seven columns 320 apart, from x 40 to 1,960; y grows by 120 per node, so node 999
            // stands at y 119,920.
            node->setProperty("x", 40 + (n % 7) * 320);
            node->setProperty("y", 40 + n * 120);
            // Only node 0 starts the flow; nodes 0, 50, 100 and so on carry a breakpoint, 20 per
            // flow.
            node->setStartNode(n == 0);
            node->setBreakpoint(n % 50 == 0);
            // Each node's own parameter values.
            const auto& items = node->getExecutorConfig()->getParaConfigItems();
            // Indexes 1, 4 and 7 get a value naming the node and the index, e.g. node-5-4.
            for (size_t p = 1; p < items.size(); p += 3)
                items[p]->setValue("node-" + std::to_string(n) + "-" + std::to_string(p));
            flow->addNode(node);
            nodes.push_back(node);
        }
        // Two links out of every node, wrapping round at the end of the flow.
        for (int n = 0; n < NodesPerFlow; ++n) {
            // Node n links to n+1 under $RETURN==0 and to n+2 under $RETURN!=0, the modulo
            // wrapping the ends: node 998 links to 999 and 0, and node 999 to 0 and 1, which makes
            // 2,000 links per flow.
            flow->linkNode(nodes[size_t(n)], nodes[size_t((n + 1) % NodesPerFlow)], "$RETURN==0");
            flow->linkNode(nodes[size_t(n)], nodes[size_t((n + 2) % NodesPerFlow)], "$RETURN!=0");
        }
    }
    return doc;
}

double medianMs(std::vector<double> samples)
{
    // Sorts the copy and takes index size/2, with Repetitions = 5 the third of five; the vector
    // must not be empty.
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    // The call through std::function is part of every figure alike.
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

double peakMB()
{
    // ru_maxrss is the process's high-water mark, so it only grows: a peak read later is never
    // below one read earlier.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Heap in use (glibc), to tell the loaded document's own share.
double heapInUseMB()
{
    // uordblks counts the bytes in allocated heap chunks and hblkhd the bytes in blocks mapped
    // with mmap; their sum is the heap in use.
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1048576.0;
}

const char* verdict(bool ok)
{
    return ok ? "ok" : "OVER TARGET";
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // The build file lives in the temporary folder and goes with it when main returns; every save
    // overwrites it.
    const std::string path = folder.filePath("bench.tvp").toStdString();

    std::vector<XPtr<KPlugin>> plugins;
    for (int i = 0; i < PluginCount; ++i)
        plugins.push_back(PluginManager::instance()->loadPlugin(makePluginConfig(i)));

    std::vector<double> saveSamples;
    {
        // The source lives only for the save rounds, though the resident peak read just after
        // still counts it.
        const XPtr<KMultiFlowDoc> source = makeDocument(plugins);
        for (int r = 0; r < Repetitions; ++r)
            saveSamples.push_back(timeMs([&] {
                try {
                    source->saveXML(path);
                } catch (const BException& e) {
                    std::fprintf(stderr, "save failed: %s\n", e.what());
                    // Exits from inside the timed lambda, since a failed save leaves no file to
                    // load.
                    std::exit(1);
                }
            }));
    }
    const double peakAfterSave = peakMB();

    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s back\n", path.c_str());
        return 1;
    }
    // The file is read once, so both the bare pass and the reader work on these bytes in memory
    // and disk reads are in neither figure.
    const QByteArray bytes = file.readAll();
    file.close();

    // Both passes read the same bytes through the same kind of device.
    std::vector<double> bareSamples;
    qint64 tokens = 0;
    for (int r = 0; r < Repetitions; ++r) {
        // A new buffer each repetition, so every pass starts at position 0.
        QBuffer buffer;
        buffer.setData(bytes); // shared, not copied
        buffer.open(QIODevice::ReadOnly);
        bareSamples.push_back(timeMs([&] {
            // Reads every token and builds nothing; the count from the last repetition is printed
            // as the file's tokens.
            QXmlStreamReader reader(&buffer);
            tokens = 0;
            while (!reader.atEnd()) {
                reader.readNext();
                ++tokens;
            }
        }));
    }

    std::vector<double> loadSamples;
    size_t loadedNodes = 0;
    for (int r = 0; r < Repetitions; ++r) {
        // A fresh document each repetition; clearing it inside the lambda puts that call in the
        // load figure.
        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        QBuffer buffer;
        buffer.setData(bytes); // shared, not copied
        buffer.open(QIODevice::ReadOnly);
        std::string error;
        loadSamples.push_back(timeMs([&] {
            doc->clearDocs(true);
            error = BuildFileReader(*doc).read(&buffer);
        }));
        // A non-empty string means the read failed; it is checked after the timing, outside the
        // figure.
        if (!error.empty()) {
            std::fprintf(stderr, "load failed: %s\n", error.c_str());
            return 1;
        }
        // Sums nodeCount over every flow of the last repetition; a complete load gives 10,000.
        loadedNodes = 0;
        for (auto it = doc->begin(); it != doc->end(); ++it)
            loadedNodes += it->second->nodeCount();
    }

    // The whole of loadXML, file reading included.
    std::vector<double> fileLoadSamples;
    double documentMB = 0.0;
    for (int r = 0; r < Repetitions; ++r) {
        XPtr<KMultiFlowDoc> doc(new KMultiFlowDoc);
        // Heap in use just before and just after loadXML; the difference from the last repetition
        // is what gets printed.
        const double before = heapInUseMB();
        fileLoadSamples.push_back(timeMs([&] { doc->loadXML(path); }));
        documentMB = heapInUseMB() - before;
    }

    const double bare = medianMs(bareSamples);
    const double load = medianMs(loadSamples);
    const double save = medianMs(saveSamples);
    const double fileLoad = medianMs(fileLoadSamples);
    const double peak = peakMB();

    std::printf("build file: %d flows x %d nodes, %d parameters, 2 links and 4 properties per node\n", FlowCount,
                NodesPerFlow, ParametersPerNode);
    std::printf("  file size          %10.2f MB (%lld XML tokens), %zu nodes loaded\n",
                double(bytes.size()) / 1048576.0, static_cast<long long>(tokens), loadedNodes);
    std::printf("  bare reader pass   %10.1f ms (median of %d)\n", bare, Repetitions);
    // For example, a bare pass of 50 ms and a load of 180 ms give 3.60x, ok against the 4x target.
    std::printf("  load, same bytes   %10.1f ms  = %.2fx the bare pass (target %.0fx: %s)\n", load, load / bare,
                LoadTarget, verdict(load / bare <= LoadTarget));
    std::printf("  loadXML, the file  %10.1f ms (reading the file included)\n", fileLoad);
    std::printf("  save               %10.1f ms  = %.2fx the bare pass (target %.0fx: %s)\n", save, save / bare,
                SaveTarget, verdict(save / bare <= SaveTarget));
    std::printf("  loaded document    %10.1f MB of heap\n", documentMB);
    std::printf("  peak memory        %10.1f MB (after saving %.1f MB; target %.0f MB: %s)\n", peak, peakAfterSave,
                PeakTargetMB, verdict(peak <= PeakTargetMB));
    return 0;
}
