// Scenes anyone can open: a command stream (a recording made with orv -s, or the framed
// messages a parent sends) played into the viewer's own dispatcher and object store, no
// window, and written as a glTF 2.0 binary (.glb) or as one self-contained web page
// (.html) with a small WebGL viewer that turns, zooms and shows or hides each group.
// What the file holds is what the viewer would hold after the same stream: its objects,
// their groups, colours, visibility and transparency, its colour table and camera.
#pragma once
#include "../parent/orv_link.h"

// How a scene is written.
struct orv_export_options {
    // The local origin the stream's coordinates are relative to (true = local + origin).
    // A stream does not carry it: the tool that chose it says it here.
    double origin[3];
    int has_origin;    // 0: the coordinates are taken as they are
    int width, height; // the window the camera was set for (command 9 fits to it)
    const char *title; // the page's title; none: the output's file name
};

// Origin 0 0 0 (unset), an 800 x 600 window, no title.
orv_export_options orv_export_defaults();

// Is this a path the exporter writes (ends in .glb or .html, any case)?
int orv_export_wants(const char *path);
// Can the scene be written there: 1, or 0 with the reason in why (a folder, device or
// FIFO at the path, a folder that is missing or not writable, a name the exporter does
// not write).
int orv_export_check_output(const char *path, char *why, int why_bytes);

// Plays the recording into the viewer's logic and writes the scene to path (a temporary
// file beside it, renamed when whole). 1, or 0 with orv_export_error() saying why.
int orv_export_recording(const char *recording, const char *path,
                         const orv_export_options *options);
// The same for a file of framed messages, as a parent writes them to the viewer's
// standard input (orv < stream).
int orv_export_stream(const char *stream, const char *path, const orv_export_options *options);

// A link for a parent that writes a scene instead of showing it: every message sent on
// it is kept (in an anonymous file), no viewer is started, and nothing ever answers a
// view query. none when no file can be made.
orv_link *orv_export_capture();
// Plays what was sent on a capture link so far and writes the scene to path; 1, or 0
// with orv_export_error(). The link stays usable and must still be freed (orv_free).
int orv_export_captured(orv_link *link, const char *path, const orv_export_options *options);

// Why the last call that failed did; "" when none has.
const char *orv_export_error();
