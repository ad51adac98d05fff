// Running a built program as a child process of the test: starting it with its
// arguments, and reading how it ended.
#pragma once
#include <string>
#include <vector>

// In a freshly forked child: replaces it with the program at path, given args after its
// own path; a program that cannot be started ends the child with status 127.
[[noreturn]] void exec_tool(const char *path, const std::vector<std::string> &args);
// The status of a child as waitpid reported it: its exit code, or 128 + the signal
// that ended it (as a shell gives it).
int exit_code(int wait_status);
// Everything the descriptor gives until its end; the descriptor is closed.
std::string read_to_end(int fd);
