// What a picture session must end or remove when the program is interrupted or exits:
// the private X server, the viewer and a PNG being written. One session at a time.
// SIGINT, SIGTERM and SIGHUP end them and then take their ordinary course; at exit a
// session that was never ended still ends its server.
#pragma once
#include <signal.h>
#include <sys/types.h>

namespace picture {

extern volatile pid_t active_server; // the private Xvfb, -1 when none
extern volatile pid_t active_viewer; // the viewer, -1 when none
extern char active_temp[4096];       // a PNG being written, removed when the program is interrupted
// The signals that end what a session started.
extern const int handled_signals[3];

// Around the start of a child: a signal that comes while its pid is not yet noted is
// held until end_child_start, so that the child is ended with the rest.
void begin_child_start();
void end_child_start();
// Installs the exit handler once and the signal handlers for the session's life.
void install_handlers();
// Gives the signals back the actions they had before the session.
void restore_handlers();

} // namespace picture
