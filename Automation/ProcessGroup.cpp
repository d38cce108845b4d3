#include "ProcessGroup.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct ProcessStatus
{
    char state = 0;
    long group = 0;
};

// State and group from "/proc/<pid>/stat": "pid (name) state ppid pgrp ...".
// The name may hold blanks and parentheses: the fields are counted from the
// last parenthesis.
bool readStatus(const char* pid, ProcessStatus& status)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int file = ::open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    char line[512];
    const ssize_t size = ::read(file, line, sizeof line - 1);
    ::close(file);
    if (size <= 0)
        return false;
    line[size] = '\0';
    const char* fields = std::strrchr(line, ')');
    long parent = 0;
    return fields && std::sscanf(fields + 1, " %c %ld %ld", &status.state, &parent, &status.group) == 3;
}

} // namespace

void ProcessGroup::leadNewGroup()
{
    ::setpgid(0, 0);
}

void ProcessGroup::adopt(qint64 leader)
{
    m_id = leader > 0 ? pid_t(leader) : 0;
    // Fails harmlessly once the child has got there first and run its
    // program, or has already ended.
    if (m_id > 0)
        ::setpgid(m_id, m_id);
}

bool ProcessGroup::contains(qint64 pid) const
{
    return m_id > 0 && pid > 0 && ::getpgid(pid_t(pid)) == m_id;
}

bool ProcessGroup::signal(int signal) const
{
    return m_id > 0 && ::kill(-m_id, signal) == 0;
}

bool ProcessGroup::hasLiveMembers() const
{
    if (m_id <= 0 || (::kill(-m_id, 0) != 0 && errno == ESRCH))
        return false;
    // The group still has members, but ended ones count as well until their
    // parent (or init, for orphans) collects them, which may take a while.
    const std::unique_ptr<DIR, int (*)(DIR*)> processes(::opendir("/proc"), &::closedir);
    if (!processes)
        return true;
    while (const dirent* entry = ::readdir(processes.get())) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        ProcessStatus status;
        if (readStatus(entry->d_name, status) && status.group == m_id && status.state != 'Z' && status.state != 'X')
            return true;
    }
    return false;
}
