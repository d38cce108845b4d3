// Resolves variables that a hostile or a large build file may hold and prints
// the time and the size of each result: a definition that doubles at every
// level (24 deep: 8 MB, within the bound; 40 deep: past it), the same with a
// cycle that keeps it from being copied, and 5 MB of captured output
// referenced 4 and 1,000 times.

#include "KVariableManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace {

void setDoubling(KVariableManager& manager, int depth, const std::string& first)
{
    manager.setGlobalVariable("V1", first);
    for (int n = 2; n <= depth; ++n) {
        const std::string before = "V" + std::to_string(n - 1);
        manager.setGlobalVariable("V" + std::to_string(n), "$" + before + "$" + before);
    }
}

void measure(const char* label, const KVariableManager& manager, const std::string& text)
{
    QElapsedTimer timer;
    timer.start();
    const std::string result = manager.resolveVarExpression(text);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("  %-44s %8.1f ms  %10zu characters%s\n", label, ms, result.size(),
                result == text ? " (left unexpanded)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::printf("variable expansion (the log lines of the bound go to standard error)\n");

    KVariableManager manager;
    setDoubling(manager, 24, "x");
    measure("doubling, 24 deep", manager, "$V24");
    setDoubling(manager, 40, "x");
    measure("doubling, 40 deep", manager, "$V40");
    setDoubling(manager, 40, "x$V40");
    measure("doubling, 40 deep through a cycle", manager, "$V40");

    std::string output;
    for (int line = 0; output.size() < 5u << 20; ++line)
        output += "compiling unit " + std::to_string(line) + ": 100% done\n";
    manager.setGlobalVariable("OUTPUT", output);
    std::string references;
    for (int n = 1; n <= 1000; ++n) {
        references += "$OUTPUT;";
        if (n == 4)
            measure("5 MB referenced 4 times", manager, references);
    }
    measure("5 MB referenced 1,000 times", manager, references);
    return 0;
}
