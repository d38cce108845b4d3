// Variable completion beside a very large value, printed as figures: one
// keystroke after "$" in the completing line edit, which lists every
// variable whose name begins with what was typed, while the document holds
// a captured output of 300 MB among 2,000 other variables; against the same
// keystroke with that variable holding a short text (target: at most 1.5x).
// Both are medians of several rounds taken in turns; the keystroke goes
// through the window as the platform sends it.

#include "KVariableManager.h"
#include "UIAutoCompleteLineEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::size_t LargeValueBytes = 300u * 1000 * 1000;
constexpr int OtherVariables = 2000;
constexpr int Rounds = 9;
constexpr double RatioTarget = 1.5;
const char LargeName[] = "BUILD_OUTPUT";

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The rows of the variable list that is shown; -1 when none is.
int shownRows(const UIAutoCompleteLineEdit& field)
{
    for (QTreeWidget* tree : field.findChildren<QTreeWidget*>()) {
        if (tree->window()->isVisible() && tree->headerItem()->text(0) == QLatin1String("Variable"))
            return tree->topLevelItemCount();
    }
    return -1;
}

// "$" is in the field; "B" is typed: every variable named B... is listed.
double keystroke(QWidget& window, UIAutoCompleteLineEdit& field)
{
    field.setText(QStringLiteral("$"));
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(window.windowHandle(), 'B');
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    KVariableManager manager;
    for (int i = 0; i < OtherVariables; ++i) {
        const std::string name = (i % 2 ? "BUILD_STEP_" : "OTHER_") + std::to_string(i);
        manager.setGlobalVariable(name, "/opt/tools/" + name + "/bin:/usr/local/bin:/usr/bin");
    }
    std::string large(LargeValueBytes, 'x');
    for (std::size_t i = 79; i < large.size(); i += 80)
        large[i] = '\n';
    const std::string shortValue = large.substr(0, 200);
    manager.setGlobalVariable(LargeName, shortValue);

    QWidget window;
    window.resize(600, 400);
    auto* field = new UIAutoCompleteLineEdit(&window);
    field->setGeometry(10, 10, 400, 24);
    field->setVarManager(&manager);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "bench_varcompletion: the window does not become active\n");
        return EXIT_FAILURE;
    }
    field->setFocus();

    // The environment may hold names beginning with B as well.
    const int expectedRows = int(manager.getFilteredVarialbes("B").size());
    const XPtr<KVariable> globals = manager.getGlobalVarialbes();
    std::vector<double> withShort;
    std::vector<double> withLarge;
    int rows = 0;
    for (int round = 0; round < Rounds + 1; ++round) {
        // The value is moved in and out, not copied: only the keystroke counts.
        globals->setValue(LargeName, std::string(shortValue), VAR_TYPE_USER, false, {});
        const double shortTime = keystroke(window, *field);
        const int shortRows = shownRows(*field);

        globals->setValue(LargeName, std::move(large), VAR_TYPE_USER, false, {});
        const double largeTime = keystroke(window, *field);
        rows = shownRows(*field);
        VariableItem item;
        globals->getItem(LargeName, item);
        large = std::move(item.value);
        globals->setValue(LargeName, std::string(shortValue), VAR_TYPE_USER, false, {});

        if (rows != expectedRows || shortRows != rows || large.size() != LargeValueBytes) {
            std::fprintf(stderr, "bench_varcompletion: %d and %d rows listed, %d expected\n", shortRows, rows,
                         expectedRows);
            return EXIT_FAILURE;
        }
        if (round == 0)
            continue; // the first round fills caches and makes the list window
        withShort.push_back(shortTime);
        withLarge.push_back(largeTime);
    }

    const double shortMedian = median(withShort);
    const double largeMedian = median(withLarge);
    const double ratio = largeMedian / shortMedian;
    std::printf("variable completion: one keystroke after \"$\" listing %d variables (medians of %d)\n", rows,
                Rounds);
    std::printf("  one value of 200 bytes   %8.1f ms\n", shortMedian);
    std::printf("  one value of 300 MB      %8.1f ms = %.2fx (target %.1fx: %s)\n", largeMedian, ratio, RatioTarget,
                verdict(ratio <= RatioTarget));
    return EXIT_SUCCESS;
}
