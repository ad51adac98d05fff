// Pictures of the viewer's window: the private X server, the viewer on it, waiting for
// the paint through the view query and the -t timing line, finding the window through
// the X-Resource extension, reading its pixels and writing them as PNG.
#include "parent/orv_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xcomposite.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

struct orv_picture_session {
    orv_link *link;           // the viewer
    pid_t server_pid;         // the private Xvfb, -1 when the viewer runs on $DISPLAY
    std::string display_name; // where the viewer runs
    int had_display;          // 1 when DISPLAY was set before the session changed it
    std::string old_display;  // its value then
    std::string log_path;     // the viewer's standard error
    int own_log;              // 1 when log_path is ours to remove
    int replay;               // 1 for orv -r: no channel, the picture follows the first paint
    long replay_records;      // whole records in the recording being replayed
    Display *x;               // our own connection, for finding and reading the window
    Window window;            // the viewer's window, 0 until found
    int redirected;           // 1 when the window's contents are kept off-screen for us
    orv_picture_timing times; // figures of each stage
};

namespace {

using clock_type = std::chrono::steady_clock;

// Longest wait for the X server, the window, and a paint of a large scene.
constexpr int SERVER_TIMEOUT_MS = 15000;
constexpr int WINDOW_TIMEOUT_MS = 20000;
constexpr int PAINT_TIMEOUT_MS = 60000;
// How long a replayed recording may take to paint after its last record.
constexpr int REPLAY_GRACE_MS = 3000;
// The marker of the paint line that -t prints after each buffer swap.
const char paint_line[] = "Rendering Time = ";

char last_error[2048];

// Notes the reason of a failure for orv_picture_error.
void note(const char *format, ...) {
    va_list list;
    va_start(list, format);
    std::vsnprintf(last_error, sizeof last_error, format, list);
    va_end(list);
}

// Milliseconds since start.
double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

// What the signal handler and the exit handler must end or remove; one session at a time.
volatile pid_t active_server = -1;
volatile pid_t active_viewer = -1;
char active_temp[4096]; // a PNG being written, removed when the program is interrupted
struct sigaction previous_actions[3];
const int handled_signals[3] = {SIGINT, SIGTERM, SIGHUP};
int handlers_installed = 0;
int exit_handler_installed = 0;

// Set while a child is being started and its pid is not yet known: a signal that comes
// then is held until the pid is noted, so that the child is ended with the rest.
volatile sig_atomic_t starting_child = 0;
volatile sig_atomic_t held_signal = 0;

// Ends what the session started, with async-signal-safe calls only, then lets the
// signal take its ordinary course.
void on_signal(int signal_number) {
    if (starting_child) {
        held_signal = signal_number;
        return;
    }
    if (active_temp[0] != 0) unlink(active_temp);
    if (active_viewer > 0) kill(active_viewer, SIGKILL);
    if (active_server > 0) kill(active_server, SIGTERM);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// At the program's exit, a session that was never ended still ends its server.
void end_at_exit() {
    if (active_viewer > 0) kill(active_viewer, SIGKILL);
    if (active_server > 0) {
        kill(active_server, SIGTERM);
        waitpid(active_server, nullptr, 0);
    }
}

// Around the start of a child: holds the signals until its pid is noted.
void begin_child_start() {
    starting_child = 1;
}
void end_child_start() {
    starting_child = 0;
    if (held_signal != 0) on_signal(held_signal);
}

// Installs the exit handler once and the signal handlers for the session's life.
void install_handlers() {
    if (!exit_handler_installed) {
        std::atexit(end_at_exit);
        exit_handler_installed = 1;
    }
    if (handlers_installed) return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int k = 0; k < 3; k++)
        sigaction(handled_signals[k], &action, &previous_actions[k]);
    handlers_installed = 1;
}

// Gives the signals back the actions they had before the session.
void restore_handlers() {
    if (!handlers_installed) return;
    for (int k = 0; k < 3; k++)
        sigaction(handled_signals[k], &previous_actions[k], nullptr);
    handlers_installed = 0;
}

// Ends a private X server and collects it: SIGTERM, then SIGKILL after two seconds.
void stop_server(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    auto end = clock_type::now() + std::chrono::seconds(2);
    while (clock_type::now() < end) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Starts Xvfb with a screen of width x height on a display number the server picks
// itself among the free ones (-displayfd), so two tools never race for one number.
// The server's pid and ":N" on success; 0 with the reason noted.
int start_server(int width, int height, pid_t *pid_out, std::string *name_out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        note("cannot make a pipe for the X server: %s", std::strerror(errno));
        return 0;
    }
    char screen[64];
    std::snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    pid_t parent = getpid();
    begin_child_start();
    pid_t child = fork();
    if (child < 0) {
        end_child_start();
        note("cannot start the X server: %s", std::strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (child == 0) {
        // NOTE: the server goes with the tool however the tool ends, even by SIGKILL.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        for (int k = 0; k < 3; k++)
            signal(handled_signals[k], SIG_DFL);
        // NOTE: a tool started with descriptor 0, 1 or 2 closed gets those numbers for
        // its pipe, so the end the server writes to is first moved above 3, where setting
        // up the server's descriptors 0 to 3 cannot overwrite it.
        int display_fd = fcntl(fds[1], F_DUPFD_CLOEXEC, 4);
        int null_fd = open("/dev/null", O_RDWR);
        if (display_fd < 0 || null_fd < 0) _exit(1);
        for (int k = 0; k < 3; k++)
            if (null_fd != k && dup2(null_fd, k) < 0) _exit(1);
        // NOTE: dup2 clears close-on-exec on the copy, so descriptor 3 stays open.
        if (dup2(display_fd, 3) < 0) _exit(1);
        close(display_fd);
        if (null_fd > 3) close(null_fd);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", (char *)nullptr);
        _exit(127);
    }
    close(fds[1]);
    active_server = child;
    end_child_start();
    std::string number;
    auto end = clock_type::now() + std::chrono::milliseconds(SERVER_TIMEOUT_MS);
    int complete = 0;
    while (!complete && clock_type::now() < end) {
        pollfd waiting = {fds[0], POLLIN, 0};
        int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // the server ended before it was ready
        if (c == '\n') {
            complete = 1;
        } else {
            number += c;
        }
    }
    close(fds[0]);
    if (complete && !number.empty()) {
        *pid_out = child;
        *name_out = ":" + number;
        return 1;
    }
    // NOTE: the end of the pipe can come a moment before the server's end can be
    // collected, so its status is waited for a little.
    int status = 0;
    pid_t ended = 0;
    for (int k = 0; k < 2000 && ended == 0; k++) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended == child && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        const char *display = std::getenv("DISPLAY");
        std::string which = display != nullptr && display[0] != 0
                                ? std::string("the display ") + display + " cannot be opened"
                                : std::string("no display ($DISPLAY is not set)");
        note("%s and there is no Xvfb to start one: install Xvfb (Debian: apt-get install "
             "xvfb) or run where there is a display",
             which.c_str());
    } else if (ended == child) {
        note("the X server (Xvfb) ended while starting, status %d",
             WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    } else {
        note("the X server (Xvfb) did not become ready within %d s", SERVER_TIMEOUT_MS / 1000);
        stop_server(child);
    }
    active_server = -1;
    return 0;
}

// Size of a file in bytes, 0 when it cannot be seen.
long file_size(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (long)info.st_size : 0;
}

// The file's bytes from offset on.
std::string read_from(const std::string &path, long offset) {
    std::string text;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    if (std::fseek(file, offset, SEEK_SET) == 0) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// The last lines of the viewer's diagnostics, without our own paint lines, each
// indented, for the message that tells why the viewer ended early.
std::string log_tail(const std::string &path, int lines) {
    long size = file_size(path);
    std::string text = read_from(path, size > 16384 ? size - 16384 : 0);
    std::vector<std::string> kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.compare(0, sizeof paint_line - 1, paint_line) != 0)
            kept.push_back(line);
        start = end + 1;
    }
    std::string tail;
    size_t first = kept.size() > (size_t)lines ? kept.size() - lines : 0;
    for (size_t k = first; k < kept.size(); k++)
        tail += "\n  " + kept[k];
    return tail.empty() ? std::string("\n  (it printed nothing)") : tail;
}

// 1 when the viewer has ended; notes its status and the tail of its diagnostics.
int viewer_ended(orv_picture_session *session, const char *when) {
    int status;
    if (!orv_wait(session->link, 0, &status)) return 0;
    active_viewer = -1;
    std::string where = session->own_log ? "" : " (" + session->log_path + ")";
    note("the viewer ended %s with status %d; its last diagnostics%s:%s", when, status,
         where.c_str(), log_tail(session->log_path, 8).c_str());
    return 1;
}

// Process id of the X client that owns window, 0 when the server cannot tell.
pid_t window_pid(Display *x, Window window) {
    XResClientIdSpec wanted;
    wanted.client = window;
    wanted.mask = XRES_CLIENT_ID_PID_MASK;
    long count = 0;
    XResClientIdValue *values = nullptr;
    if (XResQueryClientIds(x, 1, &wanted, &count, &values) != Success) return 0;
    pid_t pid = 0;
    for (long k = 0; k < count; k++) {
        // NOTE: -1 for a value that carries no process id.
        pid_t found = XResGetClientPid(&values[k]);
        if (found > 0) pid = found;
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

// A mapped, managed (not override-redirect) window at or below parent that belongs to
// pid (or, when pid is 0, any such window among the root's children); 0 when none.
// Window manager frames are looked through to the client window inside.
Window find_window_below(Display *x, Window parent, pid_t pid, int depth) {
    Window root_return, parent_return, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, parent, &root_return, &parent_return, &children, &count)) return 0;
    Window found = 0;
    // NOTE: from the top of the stacking order down, where a new window appears.
    for (int k = (int)count - 1; k >= 0 && found == 0; k--) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x, children[k], &attributes)) continue;
        if (attributes.map_state != IsViewable || attributes.override_redirect ||
            attributes.c_class != InputOutput)
            continue;
        if (pid == 0 || window_pid(x, children[k]) == pid) {
            found = children[k];
        } else if (depth > 0) {
            found = find_window_below(x, children[k], pid, depth - 1);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// Ignores the errors of requests about windows that vanish while they are looked at.
int ignore_x_error(Display *, XErrorEvent *) {
    return 0;
}

// Asks the server to keep the window's contents in an off-screen pixmap of its own
// (automatic redirection, which a compositing manager may share), so that the picture is
// what the viewer drew even where another window covers it on a real screen. Without the
// Composite extension the window itself is read.
void keep_contents(orv_picture_session *session) {
    int event_base, error_base, major = 0, minor = 2;
    if (!XCompositeQueryExtension(session->x, &event_base, &error_base) ||
        !XCompositeQueryVersion(session->x, &major, &minor) || (major == 0 && minor < 2))
        return;
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    XCompositeRedirectWindow(session->x, session->window, CompositeRedirectAutomatic);
    XSync(session->x, False);
    XSetErrorHandler(previous);
    session->redirected = 1;
}

// Polls for the viewer's window until it is mapped; 1 with session->window set.
int find_viewer_window(orv_picture_session *session) {
    int event_base, error_base;
    int by_pid = XResQueryExtension(session->x, &event_base, &error_base);
    if (!by_pid && session->server_pid <= 0) {
        note("the display %s cannot tell which window is the viewer's (no X-Resource "
             "extension); unset DISPLAY to use a private Xvfb",
             session->display_name.c_str());
        return 0;
    }
    pid_t pid = by_pid ? session->link->pid : 0;
    auto end = clock_type::now() + std::chrono::milliseconds(WINDOW_TIMEOUT_MS);
    while (clock_type::now() < end) {
        XErrorHandler previous = XSetErrorHandler(ignore_x_error);
        Window found = find_window_below(session->x, DefaultRootWindow(session->x), pid, 3);
        XSync(session->x, False);
        XSetErrorHandler(previous);
        if (found != 0) {
            session->window = found;
            keep_contents(session);
            return 1;
        }
        if (viewer_ended(session, "before its window appeared")) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // NOTE: a display forwarded over ssh sees the forwarding process, not the viewer.
    note("the viewer's window did not appear on %s within %d s%s", session->display_name.c_str(),
         WINDOW_TIMEOUT_MS / 1000,
         session->server_pid > 0 ? ""
                                 : " (where the X server cannot tell the viewer's process, as "
                                   "on a display forwarded over ssh, unset DISPLAY to draw on "
                                   "a private Xvfb)");
    return 0;
}

// Times text holds needle.
long count_of(const std::string &text, const char *needle) {
    long n = 0;
    size_t length = std::strlen(needle);
    for (size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + length))
        n++;
    return n;
}

// Waits for a paint line in the viewer's log after offset; 1 when one is there. A replay
// whose every record has been played (the viewer traces each) and that has not painted
// within a grace period shows nothing: the viewer paints only when it holds objects.
// The log is read on from where the last look ended, whole lines at a time.
int wait_for_paint(orv_picture_session *session, long offset) {
    auto end = clock_type::now() + std::chrono::milliseconds(PAINT_TIMEOUT_MS);
    auto replayed_at = clock_type::time_point::max();
    long scanned = offset, replayed = 0;
    while (clock_type::now() < end) {
        std::string fresh = read_from(session->log_path, scanned);
        size_t whole = fresh.rfind('\n');
        if (whole != std::string::npos) {
            fresh.resize(whole + 1);
            scanned += (long)fresh.size();
            if (fresh.find(paint_line) != std::string::npos) return 1;
            replayed += count_of(fresh, "gzread cmd=");
        }
        if (viewer_ended(session, "before it painted the scene")) return 0;
        if (session->replay && replayed_at == clock_type::time_point::max() &&
            replayed >= session->replay_records)
            replayed_at = clock_type::now();
        if (clock_type::now() - replayed_at > std::chrono::milliseconds(REPLAY_GRACE_MS)) {
            note("the recording shows nothing: its %ld records were replayed and the viewer, "
                 "which paints only when it holds objects, did not paint",
                 session->replay_records);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    note("the viewer painted nothing within %d s (%s)", PAINT_TIMEOUT_MS / 1000,
         session->replay ? "does the recording show any object?" : "is its window hidden?");
    return 0;
}

// One read of the window's pixels as RGB; 1 with its size.
int grab_once(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
              int *height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(session->x, session->window, &attributes)) return 0;
    int w = attributes.width, h = attributes.height;
    XErrorHandler previous = XSetErrorHandler(ignore_x_error);
    // NOTE: the off-screen pixmap is named anew for each read, since a resize replaces it.
    // The pixmap holds the border too; the window's own pixels start inside it.
    Pixmap kept = session->redirected ? XCompositeNameWindowPixmap(session->x, session->window) : 0;
    int inset = kept != 0 ? attributes.border_width : 0;
    XImage *image = XGetImage(session->x, kept != 0 ? kept : session->window, inset, inset,
                              (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    if (image == nullptr && kept != 0) {
        image = XGetImage(session->x, session->window, 0, 0, (unsigned)w, (unsigned)h, AllPlanes,
                          ZPixmap);
    }
    if (kept != 0) XFreePixmap(session->x, kept);
    XSync(session->x, False);
    XSetErrorHandler(previous);
    if (image == nullptr) return 0;
    rgb->resize((size_t)w * h * 3);
    unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                              attributes.visual->blue_mask};
    int shifts[3], bits[3];
    for (int c = 0; c < 3; c++) {
        unsigned long m = masks[c];
        shifts[c] = 0;
        while (m != 0 && (m & 1) == 0) {
            m >>= 1;
            shifts[c]++;
        }
        bits[c] = 0;
        while (m & 1) {
            m >>= 1;
            bits[c]++;
        }
    }
    int fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && bits[0] == 8 &&
               bits[1] == 8 && bits[2] == 8;
    unsigned char *out = rgb->data();
    for (int y = 0; y < h; y++) {
        const unsigned char *row =
            (const unsigned char *)image->data + (size_t)y * image->bytes_per_line;
        for (int x = 0; x < w; x++) {
            unsigned long pixel;
            if (fast) {
                const unsigned char *p = row + 4 * x;
                pixel = (unsigned long)p[0] | (unsigned long)p[1] << 8 | (unsigned long)p[2] << 16 |
                        (unsigned long)p[3] << 24;
            } else {
                pixel = XGetPixel(image, x, y);
            }
            for (int c = 0; c < 3; c++) {
                unsigned long v = (pixel & masks[c]) >> shifts[c];
                int maximum = (1 << bits[c]) - 1;
                *out++ = (unsigned char)(maximum > 0 ? (v * 255 + maximum / 2) / maximum : 0);
            }
        }
    }
    XDestroyImage(image);
    *width = w;
    *height = h;
    return 1;
}

// The window's pixels once two reads agree, so that the image of a swap that has just
// returned has reached the X server.
int grab_settled(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                 int *height) {
    std::vector<unsigned char> previous;
    int previous_width = 0, previous_height = 0;
    for (int attempt = 0; attempt < 50; attempt++) {
        if (!grab_once(session, rgb, width, height)) {
            note("cannot read the viewer's window from the X server %s",
                 session->display_name.c_str());
            return 0;
        }
        if (attempt > 0 && *width == previous_width && *height == previous_height &&
            *rgb == previous)
            return 1;
        previous.swap(*rgb);
        previous_width = *width;
        previous_height = *height;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    note("the viewer's window kept changing; no picture was taken");
    return 0;
}

// Waits for the paint that follows everything sent so far (or, in replay mode, the
// first paint), then reads the pixels.
int wait_and_grab(orv_picture_session *session, std::vector<unsigned char> *rgb, int *width,
                  int *height) {
    if (session->window == 0 && !find_viewer_window(session)) return 0;
    auto start = clock_type::now();
    long offset = 0;
    if (!session->replay) {
        view_frame frame;
        if (!orv_query_view(session->link, &frame, PAINT_TIMEOUT_MS)) {
            if (!viewer_ended(session, "before it answered the view query"))
                note("the viewer did not answer the view query within %d s",
                     PAINT_TIMEOUT_MS / 1000);
            return 0;
        }
        // NOTE: every paint line written after the answer belongs to a paint that began
        // after the query was handled, so after every earlier command.
        offset = file_size(session->log_path);
        session->times.settle_ms = ms_since(start);
        start = clock_type::now();
        if (!orv_redraw(session->link)) {
            viewer_ended(session, "while the redraw was asked for");
            return 0;
        }
    } else {
        session->times.settle_ms = 0;
    }
    if (!wait_for_paint(session, offset)) return 0;
    session->times.paint_ms = ms_since(start);
    start = clock_type::now();
    int ok = grab_settled(session, rgb, width, height);
    session->times.grab_ms = ms_since(start);
    return ok;
}

// libpng's error callback: the message is kept and control returns to the setjmp.
void png_failed(png_structp png, png_const_charp message) {
    note("PNG encoding failed: %s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

// Writes rgb as an 8-bit RGB PNG on file; 1 on success.
int write_png_stream(FILE *file, const unsigned char *rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    if (png == nullptr) {
        note("PNG encoding failed: out of memory");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (info == nullptr) note("PNG encoding failed: out of memory");
        return 0;
    }
    png_init_io(png, file);
    // NOTE: a fast deflate level: window pictures are mostly flat colour, and the size
    // gained by harder compression is small next to the time it costs.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, rgb + (size_t)y * width * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return 1;
}

// The folder part of path ("." when it has none).
std::string folder_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A temporary file beside path, open for writing with the permissions a new file gets;
// -1 with the reason in why.
int open_beside(const std::string &path, std::string *temp, char *why, int why_size) {
    std::string folder = folder_of(path);
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::vector<char> name(folder.size() + base.size() + 16);
    std::snprintf(name.data(), name.size(), "%s/.%s.XXXXXX", folder.c_str(), base.c_str());
    int fd = mkstemp(name.data());
    if (fd < 0) {
        std::snprintf(why, why_size, "%s: cannot write in the folder %s: %s", path.c_str(),
                      folder.c_str(), std::strerror(errno));
        return -1;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    *temp = name.data();
    return fd;
}

// Writes the picture to a temporary file beside path and renames it over path.
int write_png_file(const char *path, const unsigned char *rgb, int width, int height) {
    char why[1024];
    std::string temp;
    int fd = open_beside(path, &temp, why, sizeof why);
    if (fd < 0) {
        note("%s", why);
        return 0;
    }
    std::snprintf(active_temp, sizeof active_temp, "%s", temp.c_str());
    FILE *file = fdopen(fd, "wb");
    int ok = file != nullptr && write_png_stream(file, rgb, width, height);
    if (file != nullptr) {
        if (std::fflush(file) != 0 && ok) {
            note("%s: %s", path, std::strerror(errno));
            ok = 0;
        }
        if (std::fclose(file) != 0 && ok) {
            note("%s: %s", path, std::strerror(errno));
            ok = 0;
        }
    } else {
        close(fd);
        note("%s: %s", path, std::strerror(errno));
    }
    if (ok && std::rename(temp.c_str(), path) != 0) {
        note("%s: cannot rename the finished picture into place: %s", path, std::strerror(errno));
        ok = 0;
    }
    if (!ok) unlink(temp.c_str());
    active_temp[0] = 0;
    return ok;
}

// Starts the viewer with the geometry and -t ahead of extra, on the session's display.
int start_viewer(orv_picture_session *session, const char *binary,
                 const std::vector<const char *> &extra, int width, int height,
                 const char *stderr_path) {
    if (stderr_path != nullptr) {
        session->log_path = stderr_path;
    } else {
        char name[] = "/tmp/orv-picture-log.XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            note("cannot make a log file for the viewer: %s", std::strerror(errno));
            return 0;
        }
        close(fd);
        session->log_path = name;
        session->own_log = 1;
    }
    char geometry[64];
    std::snprintf(geometry, sizeof geometry, "%dx%d+0+0", width, height);
    std::vector<const char *> args = {"-geometry", geometry, "-t"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(nullptr);
    auto start = clock_type::now();
    begin_child_start();
    session->link = orv_spawn(binary, args.data(), session->log_path.c_str());
    if (session->link != nullptr) active_viewer = session->link->pid;
    end_child_start();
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
    if (!start_server(width, height, &session->server_pid, &session->display_name)) return 0;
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
        stop_server(session->server_pid);
        active_server = -1;
        if (session->had_display) {
            setenv("DISPLAY", session->old_display.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
    }
    if (session->own_log) unlink(session->log_path.c_str());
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

// The folder must exist and take a new file; a folder in place of the file is refused.
int orv_picture_check_output(const char *path, char *why, int why_size) {
    if (path == nullptr || path[0] == 0) {
        std::snprintf(why, why_size, "no output file named");
        return 0;
    }
    struct stat info;
    if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::snprintf(why, why_size, "%s: is a folder, not a file", path);
        return 0;
    }
    std::string folder = folder_of(path);
    if (stat(folder.c_str(), &info) != 0) {
        std::snprintf(why, why_size, "%s: the folder %s does not exist", path, folder.c_str());
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::snprintf(why, why_size, "%s: %s is not a folder", path, folder.c_str());
        return 0;
    }
    std::string temp;
    int fd = open_beside(path, &temp, why, why_size);
    if (fd < 0) return 0;
    close(fd);
    unlink(temp.c_str());
    return 1;
}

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
    std::vector<const char *> extra = {"-r", recording};
    orv_picture_session *session = start_session(binary, extra, width, height, stderr_path, 1);
    if (session != nullptr) session->replay_records = file_size(recording) / RECORD_BYTES;
    return session;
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

// The reason of the last failure.
const char *orv_picture_error() {
    return last_error;
}
