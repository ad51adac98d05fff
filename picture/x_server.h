// The one way this tree starts a private X server (Xvfb): on a display number the server
// picks itself among the free ones (-displayfd), so programs started side by side never
// race for one number, and always ended: with the program that started it (the kernel's
// parent-death signal) if not before by x_server_stop. The picture sessions, the window
// tests and the orv-xvfb helper all start theirs here.
#pragma once
#include <sys/types.h>

#include <string>

// Longest wait for a private X server to accept clients.
constexpr int X_SERVER_TIMEOUT_MS = 15000;

// Starts Xvfb with a screen of width x height x 24 bits, without TCP. 1 with its pid and
// ":N"; 0 with the reason in why (no Xvfb to start: what to install). When noted is not
// nullptr the pid is stored there before a signal that came during the start is let
// through (picture/signals.h), so such a signal ends the server too.
int x_server_start(int width, int height, volatile pid_t *noted, pid_t *pid, std::string *name,
                   char *why, int why_size);

// Ends a private X server and collects it: SIGTERM, then SIGKILL after two seconds.
void x_server_stop(pid_t pid);
