// The dashboard's tick over many projects, printed as figures: 1,000
// projects, each with its own build file (a chain of five command nodes), a
// daily time trigger, a "FileModified" trigger on a file of its own and a
// history of 1,000 records as the runner writes them, in a list written and
// loaded as the window does. No trigger fires: the time trigger's build time
// is twelve hours away and the watched files do not change.
// The window is shown (offscreen); its timer is stopped and the ticks are
// called by hand.
// Anchor: a plain loop statting every file a tick looks at (each project's
// log folder, history file, build file and watched file), in the same rounds
// as the tick it is set against.
// Timed: a quiet tick, nothing changed (target within 3x the anchor), and a
// tick after every history file got one new record that changes the
// project's state (target within 10x); the layout and painting that tick
// leaves to the event loop are printed beside it.
// Counted: the build files a restart opens (a new window on the same files):
// its first tick opens none, as the list keeps each build file's time; the
// window itself reads the selected project's, to fill its settings. The
// files are watched through inotify, so nothing in the dashboard is changed
// to be counted.

#include "BenchFlows.h"
#include "BuildRecordFile.h"
#include "KDateTimeText.h"
#include "KMultiFlowDoc.h"
#include "KVariableManager.h"
#include "ProjectList.h"
#include "TriggerItemFile.h"
#include "TriggerItemTime.h"
#include "UIMainDashboard.h"
#include "UIProjectListView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int Projects = 1000;
constexpr int Records = 1000;
constexpr int QuietRounds = 21;
constexpr int RecordRounds = 9;
constexpr double QuietTarget = 3;
constexpr double RecordTarget = 10;

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_dashboard: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Work>
double timeMs(Work work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return clock.nsecsElapsed() / 1e6;
}

struct ProjectFiles
{
    QString name;
    QString buildFile;
    QString logDir;
    QString historyFile;
    QString watchedFile;
};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray recordLine(const QString& line)
{
    return line.toUtf8() + "\r\n";
}

// A closed run of the project, as the runner leaves it in the history file.
BuildHistoryRecord runRecord(const ProjectFiles& project, int number, const QString& status, const QDateTime& start,
                             qint64 briefStart, qint64 briefEnd)
{
    BuildHistoryRecord record;
    record.project = project.name;
    record.label = QStringLiteral("Build %1").arg(number);
    record.startTime = KDateTimeText::toText(start);
    record.briefLogFile = project.logDir + QStringLiteral("/build.log.brief");
    record.status = status;
    record.briefStart = briefStart;
    record.briefEnd = briefEnd;
    record.duration = QStringLiteral("00:01:%1").arg(number % 60, 2, 10, QLatin1Char('0'));
    return record;
}

// The build file, the history with one brief-log step per run, and the
// watched file of one project.
void writeProject(const ProjectFiles& project, const XPtr<PluginConfig>& config, const QDateTime& now)
{
    if (!QDir().mkpath(project.logDir) || !QDir().mkpath(QFileInfo(project.watchedFile).absolutePath()))
        fail(QStringLiteral("can not make the folders of %1").arg(project.name));
    const XPtr<KMultiFlowDoc> document = BenchFlows::chainOf(5, config);
    KVariableManager* variables = document->getVariableManager();
    variables->setGlobalVariable("PROJECTNAME", project.name.toStdString());
    variables->setGlobalVariable("BUILDLOGFILENAME", (project.logDir + QStringLiteral("/build.log")).toStdString());
    if (!document->saveXML(project.buildFile.toStdString()))
        fail(QStringLiteral("can not write %1").arg(project.buildFile));

    QByteArray history;
    QByteArray brief;
    for (int number = 1; number <= Records; ++number) {
        const QDateTime start = now.addSecs(-3600LL * (Records + 1 - number));
        BriefLogRecord step;
        step.stepName = QStringLiteral("Node 0");
        step.result = QStringLiteral("Success");
        step.startTime = KDateTimeText::toText(start);
        step.finishTime = KDateTimeText::toText(start.addSecs(83));
        step.detailLogFile = project.logDir + QStringLiteral("/build.log");
        step.startPosition = 0;
        step.endPosition = 0;
        step.duration = QStringLiteral("00:01:23");
        const qint64 briefStart = brief.size();
        brief += recordLine(step.toLine());
        const QString status = number % 10 == 0 ? QStringLiteral("Fail") : QStringLiteral("Success");
        history += recordLine(runRecord(project, number, status, start, briefStart, brief.size()).toLine());
    }
    if (!writeBytes(project.historyFile, history)
        || !writeBytes(project.logDir + QStringLiteral("/build.log.brief"), brief)
        || !writeBytes(project.watchedFile, QByteArrayLiteral("changes\n")))
        fail(QStringLiteral("can not write the files of %1").arg(project.name));
}

TriggerList triggersOf(const ProjectFiles& project, const QDateTime& now)
{
    auto* daily = new TimeTriggerItem;
    daily->setBuildTime(now.time().addSecs(12 * 3600));
    auto* watched = new FileTriggerItem;
    watched->setTriggerFileName(project.watchedFile);
    watched->setFileTriggerType(FileTriggerItem::FileModified);
    // Seen before: the file has not changed since.
    watched->takeCurrentTime();
    return {XPtr<TriggerItem>(daily), XPtr<TriggerItem>(watched)};
}

// Counts the openings of ".tvp" files in one folder while it lives.
class BuildFileOpenings
{
public:
    explicit BuildFileOpenings(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0 || inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN) < 0)
            fail(QStringLiteral("can not watch %1").arg(folder));
    }
    ~BuildFileOpenings() { ::close(m_fd); }

    int count()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                return m_count;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && QByteArray(event->name).endsWith(".tvp"))
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
    int m_count = 0;
};

// A window on the list in the application directory, its timer stopped:
// the ticks measured are the only ones.
std::unique_ptr<MainDashboard> openWindow()
{
    auto window = std::make_unique<MainDashboard>();
    window->tickTimer()->stop();
    window->show();
    QCoreApplication::processEvents();
    if (window->findChild<UIProjectListView*>()->projectCount() != Projects)
        fail(QStringLiteral("the window did not load the %1 projects").arg(Projects));
    return window;
}

struct TickTimes
{
    double tick = 0;
    // The layout and painting the tick left to the event loop.
    double after = 0;
};

// A tick of the window, timed; afterwards no build may run (no trigger fired).
TickTimes timeTick(MainDashboard& window)
{
    TickTimes times;
    times.tick = timeMs([&window]() { window.onTimer(); });
    const UIProjectListView* list = window.findChild<UIProjectListView*>();
    for (int row = 0; row < list->projectCount(); ++row) {
        if (list->projectAt(row)->isBuildRunning())
            fail(QStringLiteral("a trigger fired: %1 builds").arg(list->projectAt(row)->project()->projectName()));
    }
    times.after = timeMs([]() { QCoreApplication::processEvents(); });
    return times;
}

void printTick(const char* what, double ms, double anchorMs, double target, int rounds)
{
    std::printf("  %-29s %8.2f ms = %5.2fx the anchor (target %.0fx: %s; median of %d)\n", what, ms, ms / anchorMs,
                target, ms <= target * anchorMs ? "met" : "MISSED", rounds);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    // The window's settings and list stay in the temporary folder.
    const QString appDir = work.filePath(QStringLiteral("app"));
    const QString buildsDir = work.filePath(QStringLiteral("builds"));
    for (const QString& folder : {appDir, buildsDir, work.filePath(QStringLiteral("home")),
                                  work.filePath(QStringLiteral("config"))}) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("can not make %1").arg(folder));
    }
    qputenv("TOLVANE_APP_DIR", QFile::encodeName(appDir));
    qputenv("HOME", QFile::encodeName(work.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // ------------------------------------------------------------ the files
    const QDateTime now = QDateTime::currentDateTime();
    const XPtr<PluginConfig> config = BenchFlows::configOf("command", "true", "/bin/true");
    std::vector<ProjectFiles> projects;
    ProjectList list(appDir + QStringLiteral("/projects.list"));
    for (int i = 0; i < Projects; ++i) {
        ProjectFiles project;
        project.name = QStringLiteral("project-%1").arg(i, 4, 10, QLatin1Char('0'));
        const QString folder = work.filePath(QStringLiteral("projects/") + project.name);
        project.buildFile = buildsDir + QLatin1Char('/') + project.name + QStringLiteral(".tvp");
        project.logDir = folder + QStringLiteral("/logs");
        project.historyFile = BuildRecordFile::historyFileInFolder(project.logDir, project.name);
        project.watchedFile = folder + QStringLiteral("/src/CHANGES");
        writeProject(project, config, now);
        list.addProject(project.buildFile, project.name, project.logDir, triggersOf(project, now), true);
        projects.push_back(project);
    }
    QString error;
    if (!list.saveProjects(&error))
        fail(error);

    // The anchor: every file a tick looks at, statted once each.
    std::vector<QByteArray> paths;
    for (const ProjectFiles& project : projects) {
        for (const QString& path : {project.logDir, project.historyFile, project.buildFile, project.watchedFile})
            paths.push_back(QFile::encodeName(path));
    }
    const auto statAll = [&paths]() {
        struct stat status;
        int found = 0;
        for (const QByteArray& path : paths)
            found += ::stat(path.constData(), &status) == 0 ? 1 : 0;
        if (found != int(paths.size()))
            fail(QStringLiteral("files are missing"));
    };

    // ---------------------------------------------------------- the figures
    double openMs = 0;
    std::unique_ptr<MainDashboard> window;
    {
        openMs = timeMs([&window]() { window = openWindow(); });
    }
    std::vector<double> quietAnchors, quiet;
    for (int round = 0; round <= QuietRounds; ++round) {
        const double anchorMs = timeMs(statAll);
        const double tickMs = timeTick(*window).tick;
        // The first round warms the caches.
        if (round > 0) {
            quietAnchors.push_back(anchorMs);
            quiet.push_back(tickMs);
        }
    }

    // The anchor and the tick take turns at coming first after the writes.
    std::vector<double> recordAnchors, afterRecord, layoutAfterRecord;
    for (int round = 0; round < RecordRounds; ++round) {
        // Every project changes its state: the last records were failures.
        const QString newStatus = round % 2 == 0 ? QStringLiteral("Success") : QStringLiteral("Fail");
        for (const ProjectFiles& project : projects) {
            const qint64 briefSize = BuildRecordFile::fileSize(project.logDir + QStringLiteral("/build.log.brief"));
            const BuildHistoryRecord record = runRecord(project, Records + 1 + round, newStatus,
                                                        QDateTime::currentDateTime(), briefSize, briefSize);
            if (BuildRecordFile::appendRecord(project.historyFile, record.toLine(), &error) < 0)
                fail(error);
        }
        if (round % 2 == 1)
            recordAnchors.push_back(timeMs(statAll));
        const TickTimes times = timeTick(*window);
        afterRecord.push_back(times.tick);
        layoutAfterRecord.push_back(times.after);
        if (round % 2 == 0)
            recordAnchors.push_back(timeMs(statAll));
    }
    window.reset();

    // A restart: a new window on the same files, and its first tick.
    BuildFileOpenings openings(buildsDir);
    double restartOpenMs = timeMs([&window]() { window = openWindow(); });
    const int openedByLoading = openings.count();
    const double restartTickMs = timeTick(*window).tick;
    const int openedByTick = openings.count() - openedByLoading;

    const double quietAnchorMs = median(quietAnchors);
    const double recordAnchorMs = median(recordAnchors);
    const double quietMs = median(quiet);
    const double recordMs = median(afterRecord);
    std::printf("dashboard: %d projects, each a build file, a time and a file trigger and a history of %d records\n",
                Projects, Records);
    std::printf("  anchor: stat of the %d files a tick looks at: %.2f ms while quiet, %.2f ms in the rounds with "
                "new records\n",
                int(paths.size()), quietAnchorMs, recordAnchorMs);
    printTick("quiet tick", quietMs, quietAnchorMs, QuietTarget, QuietRounds);
    printTick("tick after a new record each", recordMs, recordAnchorMs, RecordTarget, RecordRounds);
    std::printf("    that is %.2fx the quiet anchor; the layout and painting it leaves to the event loop: %.2f ms\n",
                recordMs / quietAnchorMs, median(layoutAfterRecord));
    std::printf("  window opened on the list     %8.2f ms (again after the restart: %.2f ms)\n", openMs, restartOpenMs);
    std::printf("  first tick after a restart    %8.2f ms, build files it opened: %d (target 0: %s)\n", restartTickMs,
                openedByTick, openedByTick == 0 ? "met" : "MISSED");
    std::printf("  build files opened by the restarted window before its first tick: %d "
                "(the selected project's, for its settings)\n",
                openedByLoading);
    std::fflush(stdout);
    return EXIT_SUCCESS;
}
