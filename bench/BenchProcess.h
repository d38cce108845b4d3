#pragma once

// Whole programs measured by the benchmarks: time and peak memory of one run.

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace BenchProcess {

struct Measurement
{
    double seconds = 0;
    long peakKiB = 0;
    int exitCode = -1; // -1 when it did not start or did not exit normally
};

// The peak resident memory of a running process, in KiB. The kernel's own
// counter for a child (wait4) would also count this program's memory, which
// the child shares until it starts the other program; the high-water mark in
// /proc belongs to the started program alone.
inline long highWaterMarkKiB(pid_t process)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs `command` and waits for it, looking at its memory every millisecond.
// With an `outputFolder`, its standard output and error go to the files
// "stdout" and "stderr" there.
inline Measurement runMeasured(const QStringList& command, const QString& outputFolder = QString())
{
    std::vector<std::string> parts;
    for (const QString& part : command)
        parts.push_back(part.toStdString());
    std::vector<char*> argv;
    for (std::string& part : parts)
        argv.push_back(part.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outputFolder.isEmpty()) {
        const std::string out = (outputFolder + QStringLiteral("/stdout")).toStdString();
        const std::string err = (outputFolder + QStringLiteral("/stderr")).toStdString();
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    Measurement measurement;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return measurement;
    int status = 0;
    for (;;) {
        measurement.peakKiB = std::max(measurement.peakKiB, highWaterMarkKiB(child));
        if (waitpid(child, &status, WNOHANG) == child)
            break;
        usleep(1000);
    }
    measurement.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measurement.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return measurement;
}

} // namespace BenchProcess
