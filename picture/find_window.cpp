// Finding the viewer's window: the mapped, not override-redirect window whose X client
// runs as the viewer's process id, asked of the server through its X-Resource extension
// (on a private server without it, its one mapped top-level window); once found, its
// contents are kept off-screen (Composite) so that a covering window does not hide them.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xcomposite.h>

#include <thread>

#include "picture/picture_session.h"

namespace picture {

// Ignores the errors of requests about windows that vanish while they are looked at.
int ignore_x_error(Display *, XErrorEvent *) {
    return 0;
}

namespace {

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

} // namespace

// By the viewer's pid where the server can tell it, else the one mapped window.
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

} // namespace picture
