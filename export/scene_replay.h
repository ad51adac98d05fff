// Command streams played into the viewer's logic (dispatcher, store, camera, colour
// table) with no window; the scene is then read with export_collect.
#pragma once
#include <string>

#include "parent/orv_link.h"

// The logic as a viewer starts it, for a window of width x height pixels.
void replay_begin(int width, int height);
// A recording's whole records, up to the first command 0; 0 with why when the file
// cannot be read or holds no whole record.
int replay_recording(const char *path, std::string *why);
// A file of framed messages, as the viewer takes them from its standard input.
int replay_stream(const char *path, std::string *why);
// Every message read from the descriptor (to its end); 0 when out of memory.
int replay_messages(int fd);
// A link whose messages go to an anonymous file, no child behind it.
orv_link *capture_link();
// What was sent on a capture link so far.
int replay_capture(orv_link *link, std::string *why);
