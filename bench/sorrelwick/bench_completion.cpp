// Path completion, printed as a figure: one keystroke in the completing line
// edit that lists a folder of 20,000 entries (the separator typed after the
// folder's path, so every entry is listed), against a bare QDir::entryList
// of the folder sorted by name (target: at most 1.5x). Both are medians of
// several rounds taken in turns; the keystroke goes through the window as
// the platform sends it, with the list of the round before still open.

#include "KVariableManager.h"
#include "UIAutoCompleteLineEdit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Entries = 20000;
// One entry in ten is a folder, which the list shows with an icon.
constexpr int FolderEvery = 10;
constexpr int Rounds = 9;
constexpr double RatioTarget = 1.5;

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

bool makeEntries(const QString& folder)
{
    const QDir dir(folder);
    for (int i = 0; i < Entries; ++i) {
        // Not in name order, so that the sort has work to do.
        const QString name = QStringLiteral("entry_%1").arg((i * 7919) % Entries, 5, 10, QLatin1Char('0'));
        if (i % FolderEvery == 0) {
            if (!dir.mkdir(name))
                return false;
        } else {
            QFile file(dir.filePath(name + QStringLiteral(".txt")));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TOLVANE_APP_DIR"))
        qputenv("TOLVANE_APP_DIR", TOLVANE_BUILT_APP_DIR);
    QApplication app(argc, argv);

    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("entries"));
    if (!root.isValid() || !QDir().mkdir(folder) || !makeEntries(folder)) {
        std::fprintf(stderr, "bench_completion: can not make the folder of entries\n");
        return EXIT_FAILURE;
    }

    KVariableManager manager;
    QWidget window;
    window.resize(600, 400);
    auto* field = new UIAutoCompleteLineEdit(&window);
    field->setGeometry(10, 10, 400, 24);
    field->setVarManager(&manager);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "bench_completion: the window does not become active\n");
        return EXIT_FAILURE;
    }
    field->setFocus();

    std::vector<double> listings;
    std::vector<double> keystrokes;
    qsizetype listed = 0;
    int rows = 0;
    for (int round = 0; round < Rounds + 1; ++round) {
        QElapsedTimer timer;
        timer.start();
        listed = QDir(folder).entryList(QDir::NoFilter, QDir::Name).size();
        const double listing = timer.nsecsElapsed() / 1e6;

        field->setText(folder);
        timer.start();
        QTest::keyClick(window.windowHandle(), '/');
        const double keystroke = timer.nsecsElapsed() / 1e6;

        QTreeWidget* list = nullptr;
        for (QTreeWidget* tree : field->findChildren<QTreeWidget*>()) {
            if (tree->window()->isVisible())
                list = tree;
        }
        rows = list ? list->topLevelItemCount() : 0;
        if (round == 0)
            continue; // the first round fills caches and makes the list window
        listings.push_back(listing);
        keystrokes.push_back(keystroke);
    }
    if (rows != Entries || listed != Entries + 2) {
        std::fprintf(stderr, "bench_completion: %d rows listed of %d entries\n", rows, Entries);
        return EXIT_FAILURE;
    }

    const double listing = median(listings);
    const double keystroke = median(keystrokes);
    const double ratio = keystroke / listing;
    std::printf("completing line edit: one keystroke listing a folder of %d entries (medians of %d)\n", Entries,
                Rounds);
    std::printf("  QDir::entryList by name %8.1f ms\n", listing);
    std::printf("  keystroke               %8.1f ms = %.2fx the listing (target %.1fx: %s)\n", keystroke, ratio,
                RatioTarget, verdict(ratio <= RatioTarget));
    return EXIT_SUCCESS;
}
