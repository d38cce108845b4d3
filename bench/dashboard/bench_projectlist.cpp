// The project list reader on damaged lists, printed as figures. Two shapes,
// each written at 64 KiB, 256 KiB and 1 MiB:
// - deep nesting: one whole project, then a second one holding elements each
//   inside the one before, to the end of the file;
// - leading blanks: blank lines, then a list of one project.
// Timed: ProjectList::loadProjects of each file (median of several rounds;
// the first round fills caches), beside a bare QXmlStreamReader pass over
// the same bytes. Target: time linear in the size, that is the 1 MiB file's
// time per byte within 2x of the 64 KiB file's. Each load must recover the
// whole project before the damage.

#include "ProjectList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rounds = 9;
constexpr double LinearTarget = 2.0;
const qsizetype Sizes[] = {64 * 1024, 256 * 1024, 1024 * 1024};

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_projectlist: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double medianMs(Work work)
{
    std::vector<double> times;
    work(); // fills caches
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        work();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return median(times);
}

const QByteArray WholeProject = QByteArrayLiteral(
    " <project>\n"
    "  <Parameter Name=\"projectName\" Value=\"Nightly\"/>\n"
    "  <Parameter Name=\"buildFile\" Value=\"/srv/builds/nightly.tvp\"/>\n"
    "  <Parameter Name=\"buildFileModifiedDT\" Value=\"2026-12-08T01:39:05.123\"/>\n"
    "  <Parameter Name=\"LogDir\" Value=\"/srv/logs\"/>\n"
    "  <Parameter Name=\"lastBuildDTime\" Value=\"2026-12-08 01:39:05\"/>\n"
    "  <Parameter Name=\"enabled\" Value=\"Enable\"/>\n"
    "  <triggers>\n"
    "   <TimeTriggerItem>\n"
    "    <Parameter Name=\"timeTriggerType\" Value=\"DailyTimeTrigger\"/>\n"
    "    <Parameter Name=\"buildTime\" Value=\"22:30:00\"/>\n"
    "   </TimeTriggerItem>\n"
    "  </triggers>\n"
    " </project>\n");

// A well-formed list of `size` bytes: the whole project, then one nested
// as deep as the size allows.
QByteArray deepNesting(qsizetype size)
{
    const QByteArray head = QByteArray("<projects>\n").append(WholeProject).append(" <project>");
    const QByteArray tail = QByteArrayLiteral("</project>\n</projects>\n");
    const qsizetype depth = (size - head.size() - tail.size()) / 7; // "<a>" and "</a>"
    QByteArray bytes = head;
    bytes.reserve(size);
    bytes += QByteArray("<a>").repeated(depth);
    bytes += QByteArray("</a>").repeated(depth);
    bytes += tail;
    return bytes;
}

// `size` bytes: blank lines, then the list of the whole project.
QByteArray leadingBlanks(qsizetype size)
{
    const QByteArray list = QByteArray("<projects>\n").append(WholeProject).append("</projects>\n");
    return QByteArray(size - list.size(), '\n').append(list);
}

void bareRead(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
}

struct Shape
{
    const char* name;
    QByteArray (*make)(qsizetype);
    bool damaged;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString path = folder.filePath(QStringLiteral("projects.list"));

    const Shape shapes[] = {{"deep nesting in the second project", deepNesting, true},
                            {"blank lines before the list", leadingBlanks, false}};
    std::printf("project list: loading damaged lists of 64 KiB, 256 KiB and 1 MiB (medians of %d rounds)\n",
                Rounds);
    for (const Shape& shape : shapes) {
        std::printf("  %s\n", shape.name);
        std::vector<double> perMiB;
        for (const qsizetype size : Sizes) {
            const QByteArray bytes = shape.make(size);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                fail(QStringLiteral("cannot write %1").arg(path));
            file.close();
            ProjectList list(path);
            const double loadMs = medianMs([&list]() { list.loadProjects(); });
            if (list.count() != 1 || list.at(0)->projectName() != QLatin1String("Nightly")
                || list.isDamaged() != shape.damaged)
                fail(QStringLiteral("%1, %2 bytes: the project before the damage was not recovered")
                         .arg(QLatin1String(shape.name))
                         .arg(size));
            const double bareMs = medianMs([&bytes]() { bareRead(bytes); });
            perMiB.push_back(loadMs * (1024.0 * 1024.0) / double(bytes.size()));
            std::printf("    %5lld KiB  load %8.2f ms (%7.2f ms per MiB), bare reader pass %8.2f ms\n",
                        static_cast<long long>(bytes.size() / 1024), loadMs, perMiB.back(), bareMs);
        }
        const double ratio = perMiB.back() / perMiB.front();
        std::printf("    time per byte at 1 MiB: %.2fx that at 64 KiB (target within %.0fx, linear: %s)\n", ratio,
                    LinearTarget, ratio <= LinearTarget ? "met" : "NOT met");
    }
    return EXIT_SUCCESS;
}
