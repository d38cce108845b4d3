// Refilling the variable view, printed as figures: UIValueView::update of a
// manager holding 300 environment, 2,000 global and 50 node variables,
// against filling three plain QTreeWidgets with the same five texts per row
// and resizing their columns 0 and 2 (target: at most 1.5x). Both the first
// update, which makes the tabs, and a refresh of existing tabs are timed;
// the best of several rounds counts.

#include "UIValueView.h"

#include "KVariableManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets are built once by makeSet and put into one manager, which both sides then read. fillPlain
// does the same work by hand that the view is compared against. bestMs keeps the lowest time of
// its rounds. The first-update figures build a fresh view or fresh trees in every round. The
// refresh figures reuse one view and one vector of trees that were filled before any timing
// starts.
constexpr int Rounds = 7;
constexpr double RatioTarget = 1.5;

// Every tenth variable is required, starting at index 0, so the 300 environment variables include
// 30 required ones. Each value embeds the name, so no two rows carry the same text.
XPtr<KVariable> makeSet(const std::string& prefix, int count, VariableType type)
{
    XPtr<KVariable> set(new KVariable);
    for (int i = 0; i < count; ++i) {
        const std::string name = prefix + std::to_string(i);
        set->setValue(name, "/opt/tools/" + name + "/bin:/usr/local/bin:/usr/bin", type, i % 10 == 0,
                      "Variable number " + std::to_string(i));
    }
    return set;
}

// Trees are matched to sets by position and only created once the index passes trees.size(). A
// vector passed in again keeps its trees, which are just cleared and refilled; that is what the
// refresh case relies on.
void fillPlain(const KVariableManager& manager, std::vector<std::unique_ptr<QTreeWidget>>& trees)
{
    size_t index = 0;
    for (const KVariableManager::VariableSet& set : manager.sets()) {
        if (trees.size() <= index) {
            trees.push_back(std::make_unique<QTreeWidget>());
            trees.back()->setColumnCount(5);
        }
        QTreeWidget* tree = trees.at(index++).get();
        tree->clear();
        for (const auto& [name, item] : set.variables->snapshot()) {
            auto* row = new QTreeWidgetItem(tree);
            row->setText(0, QString::fromStdString(name));
            row->setText(1, QString::fromStdString(item.value));
            row->setText(2, QString::fromUtf8(VARTypeHelper::getName(item.type)));
            row->setText(3, item.required ? QStringLiteral("Required") : QStringLiteral("Optional"));
            row->setText(4, QString::fromStdString(item.description));
        }
        tree->resizeColumnToContents(0);
        tree->resizeColumnToContents(2);
    }
}

template <class Work>
double bestMs(Work work)
{
    // The start value is larger than any real time, so the first round always replaces it.
    double best = 1e12;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);

    KVariableManager manager;
    manager.pushVariables(KVariableManager::SystemLevel, "System Environment", makeSet("ENV_", 300, VAR_TYPE_ENV));
    manager.setGlobalVarialbes(makeSet("GLOBAL_", 2000, VAR_TYPE_USER));
    manager.pushVariables(KVariableManager::NodeLevel, "Node", makeSet("NODE_", 50, VAR_TYPE_USER));

    // The view lives inside the lambda, so its destruction is included in each round's time, and
    // every round builds the tabs anew.
    const double firstView = bestMs([&manager] {
        UIValueView view;
        view.update(&manager, true);
    });
    const double firstPlain = bestMs([&manager] {
        std::vector<std::unique_ptr<QTreeWidget>> trees;
        fillPlain(manager, trees);
    });

    UIValueView view;
    view.update(&manager, true);
    std::vector<std::unique_ptr<QTreeWidget>> trees;
    fillPlain(manager, trees);
    const double refreshView = bestMs([&] { view.update(&manager, true); });
    const double refreshPlain = bestMs([&] { fillPlain(manager, trees); });

    // The 2,350 here is written by hand as 300 + 2,000 + 50 and does not follow the counts passed
    // to makeSet.
    std::printf("variable view, 2,350 variables in three sets (best of %d)\n", Rounds);
    std::printf("  first update:  view %.1f ms, plain trees %.1f ms, ratio %.2f (target <= %.1f)\n", firstView,
                firstPlain, firstView / firstPlain, RatioTarget);
    std::printf("  refresh:       view %.1f ms, plain trees %.1f ms, ratio %.2f (target <= %.1f)\n", refreshView,
                refreshPlain, refreshView / refreshPlain, RatioTarget);
    return 0;
}
