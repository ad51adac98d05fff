// A picture session: the display (the user's or a private Xvfb), the viewer started on
// it with -t, and its end; the library's public calls.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/protocol.h"
#include "picture/picture_session.h"
#include "picture/signals.h"
#include "picture/x_server.h"

using namespace picture;

namespace {

// Starts the viewer with the geometry and -t ahead of extra, on the session's display.
int start_viewer(orv_picture_session *session, const char *binary,
                 const std::vector<const char *> &extra, int width, int height,
                 const char *stderr_path) {
    if (stderr_path != nullptr) {
        session->log_path = stderr_path;
    } else {
        const char *folder = std::getenv("TMPDIR");
        std::string name = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") +
                           "/orv-picture-log.XXXXXX";
        int fd = mkostemp(&name[0], O_CLOEXEC);
        if (fd < 0) {
            note("cannot make a log file for the viewer: %s", std::strerror(errno));
            return 0;
        }
        // NOTE: the log is read through this descriptor; its name goes as soon as the
        // viewer has it open, so no end of the tool, SIGKILL included, leaves it behind.
        session->log_fd = fd;
        session->log_path = name;
        session->own_log = 1;
        note_temp(name.c_str());
    }
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d+0+0", width, height);
    std::vector<const char *> args = {"-geometry", geometry, "-t"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(nullptr);
    auto start = clock_type::now();
    begin_child_start();
    session->link = orv_spawn_tied(binary, args.data(), session->log_path.c_str());
    if (session->link != nullptr) active_viewer = session->link->pid;
    end_child_start();
    if (session->own_log) {
        unlink(session->log_path.c_str());
        forget_temp(session->log_path.c_str());
    } else if (session->link != nullptr) {
        session->log_fd = open(session->log_path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (session->link == nullptr) {
        // NOTE: the exec fails in the child, so the reason is asked of the file here.
        if (std::strchr(binary, '/') != nullptr && access(binary, X_OK) != 0) {
            note("cannot start the viewer %s: %s", binary, std::strerror(errno));
        } else {
            note("cannot start the viewer %s", binary);
        }
        return 0;
    }
    if (!find_viewer_window(session)) return 0;
    session->times.viewer_ms = ms_since(start);
    return 1;
}

// Opens the display the viewer will use: $DISPLAY when it can be opened (unless
// private is asked), else a private Xvfb. DISPLAY is pointed at it for the viewer.
int open_display(orv_picture_session *session, int width, int height, int force_private) {
    const char *current = std::getenv("DISPLAY");
    session->had_display = current != nullptr;
    if (current != nullptr) session->old_display = current;
    if (!force_private && current != nullptr && current[0] != 0) {
        session->x = XOpenDisplay(current);
        if (session->x != nullptr) {
            session->display_name = current;
            return 1;
        }
    }
    auto start = clock_type::now();
    char why[1024];
    if (!x_server_start(width, height, &active_server, &session->server_pid, &session->display_name,
                        why, sizeof why)) {
        note("%s", why);
        return 0;
    }
    session->times.server_ms = ms_since(start);
    session->x = XOpenDisplay(session->display_name.c_str());
    if (session->x == nullptr) {
        note("cannot open the private X server %s", session->display_name.c_str());
        return 0;
    }
    setenv("DISPLAY", session->display_name.c_str(), 1);
    return 1;
}

// Releases everything the session holds, ending the viewer by kill when it still runs.
void release(orv_picture_session *session) {
    if (session->link != nullptr) {
        int status;
        if (!orv_wait(session->link, 0, &status)) {
            orv_kill(session->link);
            orv_wait(session->link, -1, &status);
        }
        orv_free(session->link);
    }
    active_viewer = -1;
    if (session->x != nullptr) XCloseDisplay(session->x);
    if (session->server_pid > 0) {
        x_server_stop(session->server_pid);
        active_server = -1;
        if (session->had_display) {
            setenv("DISPLAY", session->old_display.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    if (session->log_fd >= 0) close(session->log_fd);
    restore_handlers();
    delete session;
}

// The common start of both kinds of session.
orv_picture_session *start_session(const char *binary, const std::vector<const char *> &extra,
                                   int width, int height, const char *stderr_path, int replay) {
    last_error[0] = 0;
    if (width < 16 || height < 16 || width > 8192 || height > 8192) {
        note("a picture of %dx%d pixels is out of range (16 to 8192 on each side)", width, height);
        return nullptr;
    }
    install_handlers();
    orv_picture_session *session = new orv_picture_session();
    session->link = nullptr;
    session->server_pid = -1;
    session->had_display = 0;
    session->own_log = 0;
    session->log_fd = -1;
    session->paint_limit_ms = PAINT_TIMEOUT_MS;
    session->replay = replay;
    session->replay_records = 0;
    session->x = nullptr;
    session->window = 0;
    session->redirected = 0;
    session->times = orv_picture_timing{0, 0, 0, 0, 0, 0};
    if (!open_display(session, width, height, replay) ||
        !start_viewer(session, binary, extra, width, height, stderr_path)) {
        std::string why = last_error;
        release(session);
        std::snprintf(last_error, sizeof last_error, "%s", why.c_str());
        return nullptr;
    }
    return session;
}

} // namespace

// A session of the viewer with the caller's arguments, on $DISPLAY or a private server.
orv_picture_session *orv_picture_start(const char *binary, const char *const *args, int width,
                                       int height, const char *stderr_path) {
    std::vector<const char *> extra;
    for (int k = 0; args != nullptr && args[k] != nullptr; k++)
        extra.push_back(args[k]);
    return start_session(binary, extra, width, height, stderr_path, 0);
}

// A session of the viewer replaying a recording, always on a private server.
orv_picture_session *orv_picture_replay(const char *binary, const char *recording, int width,
                                        int height, const char *stderr_path) {
    // NOTE: -v traces every record replayed and every refresh, which the wait reads.
    std::vector<const char *> extra = {"-v", "-r", recording};
    orv_picture_session *session = start_session(binary, extra, width, height, stderr_path, 1);
    if (session != nullptr) session->replay_records = file_size(recording) / RECORD_BYTES;
    return session;
}

// The limit of the waits for the view query's answer and for the paint.
void orv_picture_set_paint_limit(orv_picture_session *session, int limit_ms) {
    session->paint_limit_ms = limit_ms > 0 ? limit_ms : PAINT_TIMEOUT_MS;
}

// The link to send the scene on.
orv_link *orv_picture_link(orv_picture_session *session) {
    return session->link;
}

// The display name the viewer runs on.
const char *orv_picture_display(const orv_picture_session *session) {
    return session->display_name.c_str();
}

// 1 when the session runs its own Xvfb.
int orv_picture_private_server(const orv_picture_session *session) {
    return session->server_pid > 0;
}

// The stage figures so far.
orv_picture_timing orv_picture_times(const orv_picture_session *session) {
    return session->times;
}

// The painted window's pixels into the caller's buffer.
int orv_picture_pixels(orv_picture_session *session, unsigned char *rgb, long capacity, int *width,
                       int *height) {
    last_error[0] = 0;
    std::vector<unsigned char> pixels;
    if (!wait_and_grab(session, &pixels, width, height)) return 0;
    if ((long)pixels.size() > capacity) {
        note("the window's %dx%d pixels do not fit the %ld bytes given", *width, *height, capacity);
        return 0;
    }
    std::memcpy(rgb, pixels.data(), pixels.size());
    return 1;
}

// The painted window's pixels as a PNG file, written whole or not at all.
int orv_picture_take(orv_picture_session *session, const char *path) {
    last_error[0] = 0;
    std::vector<unsigned char> pixels;
    int width = 0, height = 0;
    if (!wait_and_grab(session, &pixels, &width, &height)) return 0;
    auto start = clock_type::now();
    int ok = write_png_file(path, pixels.data(), width, height);
    session->times.encode_ms = ms_since(start);
    return ok;
}

// Pixels of the caller's as a PNG file.
int orv_picture_write(const char *path, const unsigned char *rgb, int width, int height) {
    last_error[0] = 0;
    return write_png_file(path, rgb, width, height);
}

// Quits (or, in replay mode, stops) the viewer, then releases the session.
int orv_picture_end(orv_picture_session *session) {
    int status = -1;
    if (session->replay) {
        if (!orv_wait(session->link, 0, &status)) {
            kill(session->link->pid, SIGTERM);
            status = orv_wait(session->link, 5000, &status) ? 0 : -1;
        }
    } else if (!orv_wait(session->link, 0, &status)) {
        orv_quit(session->link);
        if (!orv_wait(session->link, 5000, &status)) status = -1;
    }
    release(session);
    return status;
}
