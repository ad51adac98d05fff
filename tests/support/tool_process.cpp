// Child processes for the tests that run the built tools.
#include "tests/support/tool_process.h"

#include <sys/wait.h>
#include <unistd.h>

// Serves both sides of a run: the forked child becomes the tool here, and the parent drains its
// pipe and decodes its wait status below.
void exec_tool(const char *path, const std::vector<std::string> &args) {
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path, argv.data());
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the test program.
    _exit(127);
}

int exit_code(int wait_status) {
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

std::string read_to_end(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    close(fd);
    return text;
}
