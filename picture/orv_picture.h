// Pictures of the viewer's window for parent tools: starts orv on $DISPLAY or, without
// one, on a private X server (Xvfb) of its own, waits until the window has painted
// everything sent so far, reads the window's pixels from the X server and writes them as
// a PNG file. The private server is always ended: by orv_picture_end, at the program's
// exit, on SIGINT, SIGTERM and SIGHUP, and (through the kernel's parent-death signal)
// when the program dies any other way.
//
// Waiting for the paint: orv started with -t prints one timing line after each buffer
// swap. orv_picture_take sends the view query and waits for its answer (the viewer has
// then taken in every command sent before it), then asks for a redraw and waits for a
// timing line written after the answer: that paint began after the last command.
//
// Finding the window: the mapped, not override-redirect window whose X client runs as
// the viewer's process id, asked of the server through its X-Resource extension; on a
// private server without that extension, its one mapped top-level window. Once found,
// the window is redirected off-screen (Composite, automatic), so a window covering it
// on a real screen neither hides its contents nor stops the viewer from painting.
#pragma once
#include "parent/orv_link.h"

struct orv_picture_session; // the viewer's link, and the private Xvfb when one was started

// Time spent in each stage, in milliseconds, for benchmarks and progress reports.
struct orv_picture_timing {
    double server_ms; // starting the private X server until it accepts clients (0 on $DISPLAY)
    double viewer_ms; // starting the viewer until its window is mapped
    double settle_ms; // last take: the view query's round trip (the viewer taking in the scene)
    double paint_ms;  // last take: from the query's answer to the end of the paint
    double grab_ms;   // last take: reading the window's pixels, until two reads agree
    double encode_ms; // last take: PNG encoding, writing and renaming
};

// Refuses a path that cannot be written (missing folder, not a folder, no permission,
// a folder, device, FIFO or socket in place of the file, a read-only file, a symbolic
// link that leads nowhere) with a clear message in why; call it before anything starts.
// A symbolic link is written through to the file it leads to (parent/orv_output_file.h).
// It tries a temporary file beside the target (then removes it), so what it accepts can
// be written. 1 when the path can be written.
int orv_picture_check_output(const char *path, char *why, int why_size);

// Starts binary with "-geometry WxH+0+0 -t" and then args (nullptr-ended, without
// argv[0]) on $DISPLAY or, when there is none or it cannot be opened, on a private Xvfb
// on a free display number; the window is width x height. Standard error of the viewer
// goes to stderr_path (truncated), or to a private log removed at the end when it is
// nullptr. Waits until the viewer's window is mapped. nullptr on failure, with the
// reason in orv_picture_error() (no display and no Xvfb: what to install).
orv_picture_session *orv_picture_start(const char *binary, const char *const *args, int width,
                                       int height, const char *stderr_path);
// The same for a recording: "orv -r recording", always on a private Xvfb, so the picture
// does not depend on the user's screen. The picture is taken after the first paint,
// which follows the replay of the whole file.
orv_picture_session *orv_picture_replay(const char *binary, const char *recording, int width,
                                        int height, const char *stderr_path);

// Sets the longest wait of orv_picture_take and orv_picture_pixels for the view query's
// answer and for the paint (60 s as a session starts; 0 or negative: back to that). A
// replay waits for the paint that follows its last record up to this limit.
void orv_picture_set_paint_limit(orv_picture_session *session, int limit_ms);

// The viewer's link for sending the scene (in replay mode the viewer does not read it).
orv_link *orv_picture_link(orv_picture_session *session);
// The X display the viewer runs on (":N" of the private server, or $DISPLAY).
const char *orv_picture_display(const orv_picture_session *session);
// 1 when the session started a private X server.
int orv_picture_private_server(const orv_picture_session *session);
// Time spent in each stage so far.
orv_picture_timing orv_picture_times(const orv_picture_session *session);

// Waits for the first paint after everything sent so far, reads the window's pixels,
// writes them as PNG (8-bit RGB) to a temporary file beside path and renames it over
// path. 1 on success; 0 with the reason in orv_picture_error() when the viewer ended
// early (its status and the tail of its diagnostics), the paint did not come, or the
// file could not be written. No file is left at path or beside it on failure.
int orv_picture_take(orv_picture_session *session, const char *path);
// The window's pixels as 8-bit RGB, row by row from the top, after waiting as
// orv_picture_take does; rgb holds at least width x height x 3 bytes of capacity bytes.
// 1 on success, with the window's size in width and height.
int orv_picture_pixels(orv_picture_session *session, unsigned char *rgb, long capacity, int *width,
                       int *height);

// Writes 8-bit RGB pixels (rows from the top) as a PNG file the way orv_picture_take
// does: a temporary file beside path renamed over it, by the output rules. 1 on success;
// 0 with the reason in orv_picture_error(), and then nothing at path has changed.
int orv_picture_write(const char *path, const unsigned char *rgb, int width, int height);

// Quits the viewer (command 0; in replay mode, which has no channel, SIGTERM), ends the
// private X server, releases the session. The viewer's exit status (0 in replay mode
// when it was still running and was stopped as planned), or -1 when it had to be killed.
int orv_picture_end(orv_picture_session *session);

// Notes a temporary file of the caller's (one beside an output, say) to be removed when
// the program is interrupted by SIGINT, SIGTERM or SIGHUP, before and after a session as
// well as during one; at most four at a time. 1 when noted.
int orv_picture_note_temp(const char *path);
// Takes a file noted above off the list (once it is renamed into place or removed).
void orv_picture_forget_temp(const char *path);

// Why the last failing call of this library failed (empty when none has).
const char *orv_picture_error();
