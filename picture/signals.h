// What a picture session must end or remove when the program is interrupted or exits:
// the private X server, the viewer, a PNG being written and the tool's own temporary
// files (orv_picture_note_temp). One session at a time.
// SIGINT, SIGTERM and SIGHUP end them and then take their ordinary course; at exit a
// session that was never ended still ends its server.
#pragma once
#include <signal.h>
#include <sys/types.h>

namespace picture {

extern volatile pid_t active_server; // the private Xvfb, -1 when none
extern volatile pid_t active_viewer; // the viewer, -1 when none
// Temporary files removed when the program is interrupted: a PNG being written, the
// viewer's log until it is unlinked, the tool's own (an empty slot starts with 0).
constexpr int TEMP_SLOTS = 6;
extern char active_temps[TEMP_SLOTS][4096];
// Notes path in a free slot (and installs the handlers); 0 when every slot is taken.
int note_temp(const char *path);
// Empties the slot of path; the handlers go back when nothing else needs them.
void forget_temp(const char *path);
// The signals that end what a session started.
extern const int handled_signals[3];

// Around the start of a child: a signal that comes while its pid is not yet noted is
// held until end_child_start, so that the child is ended with the rest.
void begin_child_start();
void end_child_start();
// Installs the exit handler once and the signal handlers for the session's life.
void install_handlers();
// Gives the signals back the actions they had before the session, once no child runs
// and no temporary file is noted.
void restore_handlers();

} // namespace picture
