// The editor's start-up, printed as figures: from starting the program to
// ready (main window shown, the first project window painted, built-ins
// loaded), with an empty plugins folder and with the shipped plugin forms,
// beside a bare QMainWindow shown maximized by the same program. Each start
// is a process of its own (this program, with --case), timed by this one
// from its start to the line "ready" (medians of several, the three taken in
// turns); each reports its peak memory (VmHWM) when it ends. Target: the
// editor under 0.5 s. All run under the offscreen platform.

#include "BenchProcess.h"
#include "CommandLine.h"
#include "EditorStartup.h"
#include "UIMDIWindow.h"
#include "UIMainWindow.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Rounds = 7;
constexpr double TargetMs = 500;
constexpr int StartTimeoutMs = 30000;

[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "bench_editor_startup: %s\n", qPrintable(text));
    std::exit(EXIT_FAILURE);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printPeak()
{
    std::printf("peak %ld\n", BenchProcess::highWaterMarkKiB(::getpid()));
    std::fflush(stdout);
}

// Prints "ready" on the first paint of a widget that `isWatched` accepts,
// and ends the program's event loop (at once when it has not started yet).
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(std::function<bool(QWidget*)> isWatched)
        : m_isWatched(std::move(isWatched))
    {
        qApp->installEventFilter(this);
    }

    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()
            && m_isWatched(static_cast<QWidget*>(watched))) {
            m_seen = true;
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QWidget*)> m_isWatched;
    bool m_seen = false;
};

// ------------------------------------------------------------- the cases

int bareCase(QApplication& app)
{
    QMainWindow window;
    FirstPaint ready([&window](QWidget* widget) { return widget == &window || window.isAncestorOf(widget); });
    window.showMaximized();
    const int code = app.exec();
    printPeak();
    return code;
}

int editorCase(QApplication& app)
{
    // The start-up paints the window already (the splash screen waits for
    // its exposure): a widget of a project window painted is the moment.
    FirstPaint ready([](QWidget* widget) {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (qobject_cast<UIMDIWindow*>(w))
                return true;
        }
        return false;
    });
    EditorStartup startup(readCommandLine(QStringList{app.arguments().value(0)}));
    QPointer<UIMainWindow> window = startup.start();
    if (!window || !window->builtInLibrary())
        fail(QStringLiteral("the editor started without its built-ins"));
    if (!window->findChild<UIMDIWindow*>())
        fail(QStringLiteral("the editor started without a project window"));
    if (!ready.seen())
        app.exec();
    printPeak();
    startup.finish();
    return EXIT_SUCCESS;
}

// ------------------------------------------------------------ the figures

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator files(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target))
            fail(QStringLiteral("cannot copy %1").arg(source));
    }
}

// The built application directory with a plugins folder of its own, empty
// or a copy of the shipped forms: everything else linked.
void mirrorApplication(const QString& from, const QString& to, bool withForms)
{
    if (withForms)
        copyFolder(from + QStringLiteral("/plugins"), to + QStringLiteral("/plugins"));
    else
        QDir().mkpath(to + QStringLiteral("/plugins"));
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() != QLatin1String("plugins"))
            QFile::link(entry.absoluteFilePath(), to + QLatin1Char('/') + entry.fileName());
    }
}

struct Start
{
    double ms = 0;
    double peakMB = 0;
};

Start timeStart(const QString& self, const char* which, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(self, {QStringLiteral("--case"), QLatin1String(which)});
    QByteArray output;
    while (!output.contains("ready\n") && clock.elapsed() < StartTimeoutMs) {
        if (!process.waitForReadyRead(StartTimeoutMs))
            break;
        output += process.readAllStandardOutput();
    }
    const double elapsed = clock.nsecsElapsed() / 1e6;
    if (!output.contains("ready\n")) {
        process.kill();
        process.waitForFinished();
        fail(QStringLiteral("the %1 start did not get ready").arg(QLatin1String(which)));
    }
    if (!process.waitForFinished(StartTimeoutMs) || process.exitCode() != 0)
        fail(QStringLiteral("the %1 start did not end well").arg(QLatin1String(which)));
    output += process.readAllStandardOutput();
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("peak (\\d+)")).match(QString::fromLatin1(output));
    if (!peak.hasMatch())
        fail(QStringLiteral("the %1 start did not report its memory").arg(QLatin1String(which)));
    return Start{elapsed, peak.captured(1).toDouble() / 1024};
}

QProcessEnvironment startEnvironment(const QTemporaryDir& work, const QString& name, bool withForms)
{
    const QString appDir = work.filePath(name + QStringLiteral("/app"));
    mirrorApplication(QStringLiteral(TOLVANE_BUILT_APP_DIR), appDir, withForms);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TOLVANE_APP_DIR"), appDir);
    environment.insert(QStringLiteral("HOME"), work.filePath(name + QStringLiteral("/home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(name + QStringLiteral("/config")));
    QDir().mkpath(work.filePath(name + QStringLiteral("/home")));
    return environment;
}

int figures(const QString& self)
{
    QTemporaryDir work;
    const QProcessEnvironment empty = startEnvironment(work, QStringLiteral("empty"), false);
    const QProcessEnvironment shipped = startEnvironment(work, QStringLiteral("shipped"), true);

    std::vector<double> bare, editor, forms, bareMB, editorMB, formsMB;
    // The first round warms program loading and the file cache, and writes
    // the editor's settings as a user's second start finds them.
    for (int round = 0; round <= Rounds; ++round) {
        const Start bareStart = timeStart(self, "bare", empty);
        const Start editorStart = timeStart(self, "editor", empty);
        const Start formsStart = timeStart(self, "editor", shipped);
        if (round > 0) {
            bare.push_back(bareStart.ms);
            editor.push_back(editorStart.ms);
            forms.push_back(formsStart.ms);
            bareMB.push_back(bareStart.peakMB);
            editorMB.push_back(editorStart.peakMB);
            formsMB.push_back(formsStart.peakMB);
        }
    }
    const double bareMs = median(bare);
    const double editorMs = median(editor);
    const double formsMs = median(forms);
    std::printf("editor: start-up to ready, whole processes under the offscreen platform (medians of %d)\n", Rounds);
    std::printf("  bare QMainWindow shown            %6.0f ms, peak %5.1f MB\n", bareMs, median(bareMB));
    std::printf("  editor ready, empty plugins       %6.0f ms, peak %5.1f MB = %.2fx the bare window (target under "
                "%.0f ms: %s)\n",
                editorMs, median(editorMB), editorMs / bareMs, TargetMs, editorMs < TargetMs ? "met" : "NOT met");
    std::printf("  editor ready, shipped forms       %6.0f ms, peak %5.1f MB = %.2fx the bare window (target under "
                "%.0f ms: %s)\n",
                formsMs, median(formsMB), formsMs / bareMs, TargetMs, formsMs < TargetMs ? "met" : "NOT met");
    std::printf("  the shipped forms add             %6.0f ms, %5.1f MB to every start, \"-m\" included\n",
                formsMs - editorMs, median(formsMB) - median(editorMB));
    std::fflush(stdout);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int which = arguments.indexOf(QStringLiteral("--case"));
    if (which >= 0) {
        const QString name = arguments.value(which + 1);
        if (name == QLatin1String("bare"))
            return bareCase(app);
        if (name == QLatin1String("editor"))
            return editorCase(app);
        fail(QStringLiteral("unknown case %1").arg(name));
    }
    return figures(QCoreApplication::applicationFilePath());
}
