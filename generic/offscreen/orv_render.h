// Pictures in memory: a command stream played into the viewer's own logic (dispatcher,
// store, view state) and drawn by its own gx renderer on an off-screen OpenGL buffer
// (Mesa, EGL's surfaceless platform), read back and written as PNG. No X server, no
// window, no child process: the picture is the frame the viewer's window would show
// after taking in the same stream.
//
// The stream is played as the viewer plays it, every command in order, then one frame
// is drawn as its display callback draws it. A quit command ends the stream (the
// viewer would end there). The camera fits and the view query use the picture's size
// as the window's. The viewer's state lives in the process: one picture is made at a
// time, and each starts from the viewer's start-up state (scene, camera, colour table,
// transparency, lights, block mode). As the viewer's channel does, the process ignores
// SIGPIPE once a stream has been played (a failed write, not an ended process).
#pragma once

// The largest side accepted, as the picture tools take it.
constexpr int ORV_RENDER_SIDE_MAX = 8192;

// Plays a recording (orv -s; 1024-byte records) and writes the picture of width x height
// pixels to png_path (a temporary file beside it, renamed when whole). 1 on success; 0
// with the reason in orv_render_error(), and nothing left at png_path or beside it.
int orv_render_recording(const char *recording, int width, int height, const char *png_path);
// The same for framed command messages as a parent writes them to orv's standard input,
// n bytes at bytes (a message cut at the end is dropped, as the viewer drops it).
int orv_render_stream(const void *bytes, long n, int width, int height, const char *png_path);
// The same for messages read from a descriptor until its end or a quit command; a view
// query is answered on output_fd as the viewer answers it (-1: not answered).
int orv_render_descriptor(int input_fd, int output_fd, int width, int height, const char *png_path);

// The picture without a file: 8-bit RGB rows from the top into rgb, which holds
// width x height x 3 bytes. 1 on success; 0 with the reason in orv_render_error().
int orv_render_recording_pixels(const char *recording, int width, int height, unsigned char *rgb);
int orv_render_stream_pixels(const void *bytes, long n, int width, int height, unsigned char *rgb);

// Writes rgb (width x height, 8-bit RGB rows from the top) as a PNG file through a
// temporary file beside path, renamed over it only when whole; a path that is a folder,
// a device or a FIFO is refused. 1, or 0 with the reason in orv_render_error().
int orv_render_write_png(const char *path, const unsigned char *rgb, int width, int height);

// Refuses a path the picture could not be written to (a missing folder, no permission,
// a folder, device or FIFO in its place) before any work is done: it makes and removes a
// temporary file beside it. 1 when it can be written, or 0 with the reason.
int orv_render_check_output(const char *path);

// Why the last failing call failed ("" when none has).
const char *orv_render_error();
// The OpenGL renderer the last picture was drawn by (Mesa's name for it), for reports.
const char *orv_render_renderer();
