// Pictures in memory for parent tools that send their scene over a link: orvrender is
// started in the viewer's place (it takes the same messages on its standard input and
// answers the view query the same way), the tool sends its scene as to orv, and the
// picture is written when the input ends. The tool links no GL, EGL or X library for it.
#pragma once
#include "parent/orv_link.h"

// Starts orvrender (the binary's path) to write a width x height picture to png_path;
// its standard error goes to stderr_path (truncated), or is inherited for nullptr. The
// link to send the scene on, or nullptr when it could not be started.
orv_link *orv_render_child_start(const char *orvrender, const char *png_path, int width, int height,
                                 const char *stderr_path);
// Ends the child's input (the scene is complete), waits up to timeout_ms (negative: no
// limit) for it to end and releases the link. 1 when it wrote the picture (status 0); 0
// with what happened in why (its status, or the time-out, after which it is killed).
int orv_render_child_finish(orv_link *link, int timeout_ms, char *why, int why_size);
