// Runs a program with its standard input in non-blocking mode, as a parent may hand it
// over: nonblocking_exec program [arguments...].
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: nonblocking_exec program [arguments...]\n");
        return 2;
    }
    int flags = fcntl(STDIN_FILENO, F_GETFL);
    if (flags < 0 || fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK) < 0) return 126;
    execv(argv[1], argv + 1);
    return 127;
}
