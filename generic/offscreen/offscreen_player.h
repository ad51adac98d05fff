// The viewer without a window: its start-up state, a context on the off-screen surface
// opened as the window's first exposure opens it, commands handed to the dispatcher as
// the idle pass hands them, and one frame drawn as the display callback draws it.
#pragma once
#include <cstdio>

#include "plumbing/channel.h"

// The surface of width x height, the viewer's start-up state, the context, camera and
// model-view as after the first exposure. 1, or 0 with the reason noted (render_error).
int offscreen_begin(int width, int height);
// Every whole record of the recording (orv -s), in order, until its end or a quit command.
void offscreen_play_records(FILE *recording);
// Every message on ch until the end of its input or a quit command; view queries are
// answered on its output end.
void offscreen_play_channel(channel *ch);
// The frame after what was played, read into rgb (width x height x 3, rows from the top).
int offscreen_paint(unsigned char *rgb);
// The scene released, the context and surface closed; the viewer's state back to start-up.
void offscreen_end();
