// A node plug-in for the tests that edits a file and never looks for a stop:
// it makes the edited copy beside the file that "-f" names, computes for the
// seconds that "-s" gives, then puts the copy in the file's place and
// answers 0.
#include "KAtomicFile.h"

#include <QString>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value after `option`, without the quotes that a node's form puts
// around it.
std::string valueOf(int argc, char** argv, const char* option)
{
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], option) != 0)
            continue;
        std::string value = argv[i + 1];
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

extern "C" int Execute(int argc, char** argv, std::string& log)
{
    KAtomicFile copy(QString::fromStdString(valueOf(argc, argv, "-f")));
    if (!copy.open() || !copy.write("edited by the slow plug-in\n")) {
        log += copy.errorString().toStdString() + "\r\n";
        return -1;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atol(valueOf(argc, argv, "-s").c_str()));
    volatile unsigned long spins = 0;
    while (std::chrono::steady_clock::now() < end)
        spins = spins + 1;
    if (!copy.commit()) {
        log += copy.errorString().toStdString() + "\r\n";
        return -1;
    }
    log += "slow edit done\r\n";
    return 0;
}
