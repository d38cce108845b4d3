// A node plug-in for the tests: echoes every argument on a line of its own.
#include <string>

extern "C" int Execute(int argc, char** argv, std::string& log)
{
    for (int i = 0; i < argc; ++i) {
        log += argv[i];
        log += '\n';
    }
    return argc;
}
