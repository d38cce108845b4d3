// Plays an editor whose end, once it is killed, comes a moment late: its main
// thread is gone from the start (it shows as a zombie), while another thread
// holds a large address space that the kernel takes down before the process
// has ended. Its one argument is a file it creates once that memory is in use.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr size_t HeldBytes = size_t(512) << 20;

void* holdMemory(void* readyFile)
{
    // Written through a volatile pointer, so that no optimiser drops the
    // writes to memory nobody reads: each page is really in use.
    volatile char* memory = static_cast<char*>(std::malloc(HeldBytes));
    if (!memory)
        std::exit(2);
    for (size_t offset = 0; offset < HeldBytes; offset += 4096)
        memory[offset] = 1;
    if (FILE* file = std::fopen(static_cast<const char*>(readyFile), "w"))
        std::fclose(file);
    for (;;)
        ::pause();
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    pthread_t holder;
    if (pthread_create(&holder, nullptr, holdMemory, argv[1]) != 0)
        return 2;
    pthread_exit(nullptr);
}
