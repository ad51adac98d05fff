// Start-up: the command line, the window and its callbacks. The option cells and the
// window geometry it fills are in shared_state.h.
#pragma once
#include "generic/viewer/shared_state.h"

constexpr int TITLE_MAX = 79;
extern const char USAGE_TEXT[];
// Composes "ORV  Version: 2.7 Update 3 " and the suffix (" SAVE to " or " REPLAY ") with
// the path, cut after 79 characters. suffix and path may be absent.
void compose_title(char out[TITLE_MAX + 1], const char *suffix, const char *path);

void open_console();
int open_window();
int run_viewer(int argc, char **argv); // main: never returns in normal operation
