// Ending a picture session's children and temporary file on a signal or at exit, with
// async-signal-safe calls only in the handler.
#include "picture/signals.h"

#include "picture/orv_picture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace picture {

volatile pid_t active_server = -1;
volatile pid_t active_viewer = -1;
char active_temps[TEMP_SLOTS][4096];
const int handled_signals[3] = {SIGINT, SIGTERM, SIGHUP};

namespace {

struct sigaction previous_actions[3];
int handlers_installed = 0;
int exit_handler_installed = 0;

// Set while a child is being started and its pid is not yet known.
volatile sig_atomic_t starting_child = 0;
volatile sig_atomic_t held_signal = 0;

// Ends what the session started, with async-signal-safe calls only, then lets the
// signal take its ordinary course.
void on_signal(int signal_number) {
    if (starting_child) {
        held_signal = signal_number;
        return;
    }
    for (int k = 0; k < TEMP_SLOTS; k++)
        if (active_temps[k][0] != 0) unlink(active_temps[k]);
    if (active_viewer > 0) kill(active_viewer, SIGKILL);
    if (active_server > 0) kill(active_server, SIGTERM);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// At the program's exit, a session that was never ended still ends its server.
void end_at_exit() {
    if (active_viewer > 0) kill(active_viewer, SIGKILL);
    if (active_server > 0) {
        kill(active_server, SIGTERM);
        waitpid(active_server, nullptr, 0);
    }
}

} // namespace

// Holds the signals from now until the child's pid is noted.
void begin_child_start() {
    starting_child = 1;
}
// Lets a signal held meanwhile take its course, now that the pid is noted.
void end_child_start() {
    starting_child = 0;
    if (held_signal != 0) on_signal(held_signal);
}

// The exit handler once, the signal handlers until restore_handlers.
void install_handlers() {
    if (!exit_handler_installed) {
        std::atexit(end_at_exit);
        exit_handler_installed = 1;
    }
    if (handlers_installed) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int k = 0; k < 3; k++)
        sigaction(handled_signals[k], &action, &previous_actions[k]);
    handlers_installed = 1;
}

// The actions the signals had before the session.
void restore_handlers() {
    if (!handlers_installed || active_viewer > 0 || active_server > 0) return;
    for (int k = 0; k < TEMP_SLOTS; k++)
        if (active_temps[k][0] != 0) return;
    for (int k = 0; k < 3; k++)
        sigaction(handled_signals[k], &previous_actions[k], nullptr);
    handlers_installed = 0;
}

// NOTE: the name is written before its first byte, so the handler never sees half a name.
int note_temp(const char *path) {
    size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof active_temps[0]) return 0;
    install_handlers();
    for (int k = 0; k < TEMP_SLOTS; k++) {
        if (active_temps[k][0] != 0) continue;
        std::memcpy(active_temps[k] + 1, path + 1, length);
        active_temps[k][0] = path[0];
        return 1;
    }
    return 0;
}

// The slot emptied, then the handlers given back when they are no longer needed.
void forget_temp(const char *path) {
    for (int k = 0; k < TEMP_SLOTS; k++)
        if (active_temps[k][0] != 0 && std::strcmp(active_temps[k], path) == 0)
            active_temps[k][0] = 0;
    restore_handlers();
}

} // namespace picture

// The public face of the temporary-file slots.
int orv_picture_note_temp(const char *path) {
    return path != nullptr && picture::note_temp(path);
}

void orv_picture_forget_temp(const char *path) {
    if (path != nullptr) picture::forget_temp(path);
}
