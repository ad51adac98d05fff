// What the picture library's files share: the session record, the waits' limits, the
// last-error note and the stages' clock. Not for the library's callers.
#pragma once
#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "picture/orv_picture.h"

struct orv_picture_session {
    orv_link *link;           // the viewer
    pid_t server_pid;         // the private Xvfb, -1 when the viewer runs on $DISPLAY
    std::string display_name; // where the viewer runs
    int had_display;          // 1 when DISPLAY was set before the session changed it
    std::string old_display;  // its value then
    std::string log_path;     // the viewer's standard error
    int own_log;              // 1 when log_path is ours (removed as soon as the viewer has it)
    int log_fd;               // the log open for reading, -1 until the viewer is started
    int paint_limit_ms;       // longest wait for a paint (orv_picture_set_paint_limit)
    int replay;               // 1 for orv -r: no channel, the picture follows the first paint
    long replay_records;      // whole records in the recording being replayed
    Display *x;               // our own connection, for finding and reading the window
    Window window;            // the viewer's window, 0 until found
    int redirected;           // 1 when the window's contents are kept off-screen for us
    orv_picture_timing times; // figures of each stage
};

namespace picture {

using clock_type = std::chrono::steady_clock;

// Longest wait for the window, and a paint of a large scene.
constexpr int WINDOW_TIMEOUT_MS = 20000;
constexpr int PAINT_TIMEOUT_MS = 60000;
// How long a replayed recording may take to paint after its last record.
constexpr int REPLAY_GRACE_MS = 3000;
// The marker of the paint line that -t prints after each buffer swap.
constexpr char paint_line[] = "Rendering Time = ";

// The reason of the last failure, for orv_picture_error (last_error.cpp).
extern char last_error[2048];
// Notes the reason of a failure for orv_picture_error.
void note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Milliseconds since start.
inline double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// paint_wait.cpp: size of a file in bytes, 0 when it cannot be seen.
long file_size(const std::string &path);
// paint_wait.cpp: size of the viewer's log in bytes.
long log_size(const orv_picture_session *session);
// paint_wait.cpp: 1 when the viewer has ended; notes its status and the tail of its
// diagnostics.
int viewer_ended(orv_picture_session *session, const char *when);
// paint_wait.cpp: waits for the paint that follows everything sent so far (or, in replay
// mode, the first paint), then reads the pixels.
int wait_and_grab(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                  int *height);

// find_window.cpp: ignores the errors of requests about windows that vanish while they
// are looked at.
int ignore_x_error(Display *, XErrorEvent *);
// find_window.cpp: polls for the viewer's window until it is mapped; 1 with
// session->window set.
int find_viewer_window(orv_picture_session *session);

// grab.cpp: the window's pixels once two reads agree.
int grab_settled(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                 int *height);

// png_file.cpp: writes the picture to a temporary file beside path and renames it over
// path.
int write_png_file(const char *path, const unsigned char *rgb, int width, int height);

} // namespace picture
