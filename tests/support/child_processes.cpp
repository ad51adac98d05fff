// Children by name, from each process's stat line in /proc.
#include "tests/support/child_processes.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Live processes whose parent is parent, and, when name is not nullptr, whose command name
// is name.
std::vector<pid_t> live_processes(pid_t parent_wanted, const char *name) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent *entry = readdir(proc)) {
        char *end;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only all-digit entries are processes: "1234" leaves end on the closing zero, while
        // "self" stops at its first letter.
        if (*end != 0 || pid <= 0) continue;
        // A process may end between readdir and this open; the text is then empty and the
        // parenthesis check skips it.
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
        std::stringstream text;
        text << in.rdbuf();
        std::string stat = text.str();
        // NOTE: the name stands in parentheses and may itself hold blanks or ')'.
        size_t open_paren = stat.find('('), close_paren = stat.rfind(')');
        if (open_paren == std::string::npos || close_paren == std::string::npos) continue;
        // For "42 (a) b) S 7 ..." the first '(' and the last ')' give the name "a) b", and the
        // scan below starts after it and reads state S and parent 7.
        std::string comm = stat.substr(open_paren + 1, close_paren - open_paren - 1);
        char state = 0;
        long parent = 0;
        if (std::sscanf(stat.c_str() + close_paren + 1, " %c %ld", &state, &parent) != 2) continue;
        if ((name == nullptr || comm == name) && state != 'Z' && parent == parent_wanted)
            found.push_back((pid_t)pid);
    }
    closedir(proc);
    return found;
}

} // namespace

std::vector<pid_t> live_children(const char *name) {
    // With WNOHANG the call returns 0 while the remaining children still run and -1 when there are
    // none, so the loop ends without blocking.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return live_processes(getpid(), name);
}

std::vector<pid_t> children_of(pid_t parent) {
    return live_processes(parent, nullptr);
}

std::vector<pid_t> children_left_behind(const char *name, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Listing once before the clock is checked means that even a timeout of 0 gets one real look.
    std::vector<pid_t> found = live_children(name);
    while (!found.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = live_children(name);
    }
    // These are this process's own children, so a pid stays taken until it is waited for, even if
    // the child has just ended. The killed ones are collected by the next live_children call.
    for (pid_t pid : found)
        kill(pid, SIGKILL);
    return found;
}
