// orv-xvfb: a private X server for scripts and other languages, started and ended as the
// picture sessions and the window tests do theirs (picture/x_server.h).
//
//   orv-xvfb COMMAND [ARGUMENT...]   runs the command with DISPLAY pointed at the server,
//                                    then ends the server; the command's exit status
//   orv-xvfb                         prints ":N" and a newline once the server accepts
//                                    clients, and ends it when standard input reaches its
//                                    end (the caller closed it, or died) or on SIGTERM,
//                                    SIGINT or SIGHUP
//
// Exit status 1 when no server could be started, with the reason on standard error.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generic/viewer/version.h"
#include "picture/x_server.h"

namespace {

const char usage[] = "Usage: orv-xvfb [COMMAND [ARGUMENT...]]\n"
                     "Starts a private X server (Xvfb, 1280x1024x24) on a free display.\n"
                     "With a command, runs it with DISPLAY set to that server and ends the\n"
                     "server afterwards, exiting with the command's status. Without one,\n"
                     "prints the display name (\":N\") and keeps the server until standard\n"
                     "input ends or a SIGTERM, SIGINT or SIGHUP comes.\n";

volatile sig_atomic_t stop_signal = 0;
volatile pid_t command_pid = -1;

// Notes the signal; a running command is given it too.
void on_signal(int signal_number) {
    stop_signal = signal_number;
    if (command_pid > 0) kill(command_pid, signal_number);
}

// Catches the ending signals without SA_RESTART, so that a wait returns on them.
void catch_signals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaction(s, &action, nullptr);
}

// Keeps the server until standard input ends or a signal comes.
int serve(const std::string &name) {
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    while (stop_signal == 0) {
        pollfd input = {0, POLLIN, 0};
        int ready = poll(&input, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        char buffer[256];
        ssize_t n = read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
    }
    return 0;
}

// Runs argv with the server as its display; its exit status (128 + signal when killed).
int run(char **argv) {
    pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "orv-xvfb: cannot start %s: %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "orv-xvfb: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    command_pid = child;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    command_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("orv-xvfb %s\n", ORV_VERSION);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0) {
        argv++;
        argc--;
    } else if (argc > 1 && argv[1][0] == '-') {
        std::fprintf(stderr, "orv-xvfb: unknown option %s\n%s", argv[1], usage);
        return 2;
    }
    catch_signals();
    char why[1024];
    pid_t server = -1;
    std::string name;
    if (!x_server_start(1280, 1024, nullptr, &server, &name, why, sizeof why)) {
        std::fprintf(stderr, "orv-xvfb: %s\n", why);
        return 1;
    }
    int status = 0;
    if (argc > 1) {
        setenv("DISPLAY", name.c_str(), 1);
        if (stop_signal == 0) status = run(argv + 1);
    } else {
        status = serve(name);
    }
    x_server_stop(server);
    return status;
}
