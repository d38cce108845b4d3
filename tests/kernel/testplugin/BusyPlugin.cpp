// A node plug-in for the tests that computes and never looks for a stop: it
// spins for the seconds that the digits of its first argument holding any
// give, asking nothing of the system meanwhile, then answers 0.
#include <cctype>
#include <chrono>
#include <string>

extern "C" int Execute(int argc, char** argv, std::string& log)
{
    long seconds = 0;
    for (int i = 0; i < argc && seconds == 0; ++i) {
        for (const char* c = argv[i]; *c; ++c) {
            if (std::isdigit(static_cast<unsigned char>(*c)))
                seconds = seconds * 10 + (*c - '0');
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    volatile unsigned long spins = 0;
    while (std::chrono::steady_clock::now() < end)
        spins = spins + 1;
    log += "busy plug-in done\r\n";
    return 0;
}
