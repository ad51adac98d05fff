// X server probing for the window and end-to-end tests.
#include "tests/support/x11_probe.h"

#include "tests/support/private_x_server.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

// Windows of the viewer come and go while a test looks at the tree; a request about
// one that has just gone must not end the test program.
static int ignore_x_error(Display *, XErrorEvent *) {
    // Xlib ignores this value. The failed request shows in its own result instead, such as 0 from
    // XGetWindowAttributes, so callers have to test that.
    return 0;
}

// The server comes first because starting it sets DISPLAY, which x_probe_display reads. The error
// handler is process-wide, so it covers every Xlib connection of the test program.
Display *x_open() {
    if (!ensure_private_x_server()) return nullptr;
    XSetErrorHandler(ignore_x_error);
    return x_probe_display();
}

Display *x_probe_display() {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    // Forty tries with 50 ms between them give a busy server about two seconds before the caller
    // gets nullptr.
    for (int attempt = 0; attempt < 40; attempt++) {
        Display *display = XOpenDisplay(name);
        if (display) {
            XSync(display, False);
            return display;
        }
        // NOTE: Xvfb turns connections away now and then (EAGAIN) when several arrive in
        // quick succession; a short pause lets it catch up.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

// NOTE: an X server resets when its last client leaves and refuses connections while it
// does; a connection held throughout keeps the next test from meeting that moment.
Display *x_program_display() {
    // Opened on the first call only. A failure is kept as well: later calls return the same
    // nullptr without trying again.
    static Display *display = x_open();
    return display;
}

// Title (WM_NAME) of a window, empty when it has none.
static std::string window_title(Display *display, Window window) {
    char *name = nullptr;
    std::string title;
    // Xlib allocates the name, so it is copied into the string and then released with XFree.
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// Fills out from a window's attributes; false when the window has gone.
static bool describe(Display *display, Window window, x_window_info *out) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child;
    int x = 0, y = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame; translating the window's own corner (0, 0) gives its place on the root window. child
    // is required by the call but not used.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    out->id = window;
    out->x = x;
    out->y = y;
    out->width = attributes.width;
    out->height = attributes.height;
    out->title = window_title(display, window);
    return true;
}

// Searches the window tree below root (freeglut windows sit right below it without a
// window manager) for a mapped window whose title matches.
static bool search(Display *display, const std::string &title, bool prefix, x_window_info *out) {
    Window root_return, parent;
    Window *children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are listed, from the bottom of the stacking order up, so of
    // two windows with the same title the lower one is found.
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; i++) {
        std::string name = window_title(display, children[i]);
        // With prefix set, "Cube" matches "Cube 2" but not "Cub", and an empty prefix matches even
        // a window without a title.
        bool match = prefix ? name.compare(0, title.size(), title) == 0 : name == title;
        XWindowAttributes attributes;
        // IsViewable means that the window and all its ancestors are mapped. The window can still
        // vanish before describe asks about it; found then stays false and the loop goes on to the
        // next child.
        if (match && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = describe(display, children[i], out);
    }
    if (children) XFree(children);
    return found;
}

static bool poll_search(Display *display, const std::string &title, bool prefix, int timeout_ms,
                        x_window_info *out) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The tree is searched at least once, whatever the timeout, and out is written only when a
    // window is found.
    do {
        if (search(display, title, prefix, out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

bool x_find_window(Display *display, const std::string &title, int timeout_ms, x_window_info *out) {
    return poll_search(display, title, false, timeout_ms, out);
}

bool x_find_window_prefix(Display *display, const std::string &prefix, int timeout_ms,
                          x_window_info *out) {
    return poll_search(display, prefix, true, timeout_ms, out);
}

int x_count_popups(Display *display) {
    Window root_return, parent;
    Window *children = nullptr;
    unsigned count = 0;
    int popups = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes attributes;
        // Override-redirect windows are those a window manager leaves alone, as menus ask for;
        // hidden ones are not counted.
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable)
            popups++;
    }
    if (children) XFree(children);
    return popups;
}

std::vector<x_window_info> x_list_popups(Display *display) {
    std::vector<x_window_info> popups;
    Window root_return, parent;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count))
        return popups;
    for (unsigned i = 0; i < count; i++) {
        XWindowAttributes attributes;
        x_window_info info;
        // A pop-up that closes between the two requests is left out of the list rather than
        // reported with unset geometry.
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable &&
            describe(display, children[i], &info))
            popups.push_back(info);
    }
    if (children) XFree(children);
    return popups;
}

bool x_wait_popups(Display *display, int count, int timeout_ms, std::vector<x_window_info> *out) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<x_window_info> popups;
    bool match = false;
    do {
        popups = x_list_popups(display);
        // The number must match exactly: waiting for 1 goes on while 2 are open, and waiting for 0
        // lasts until the last one closes. A failed tree query also gives an empty list and so
        // counts as 0.
        if ((int)popups.size() == count) {
            match = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    if (out) *out = popups;
    return match;
}

bool x_grab(Display *display, Window window, int *width, int *height,
            std::vector<unsigned char> *rgb) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    // The X server refuses this for a window that is not viewable or lies partly off the screen,
    // and also when the window has shrunk since its attributes were read. The result is then null,
    // and the outputs stay untouched.
    XImage *image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) return false;
    *width = attributes.width;
    *height = attributes.height;
    rgb->resize((size_t)attributes.width * attributes.height * 3);
    for (int y = 0; y < attributes.height; y++)
        for (int x = 0; x < attributes.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            // Three bytes per pixel without row padding: in a window 200 wide, the pixel at x 5, y
            // 2 starts at (2 * 200 + 5) * 3 = 1215.
            unsigned char *p = &(*rgb)[((size_t)y * attributes.width + x) * 3];
            // The mask picks out the channel and its count of trailing zero bits moves it down:
            // with mask 0xff0000, pixel 0x336699 gives 0x330000 >> 16 = 0x33. Nothing is scaled,
            // so a 5-bit channel would stay within 0 to 31.
            p[0] = (unsigned char)((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
            p[1] =
                (unsigned char)((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
            p[2] = (unsigned char)((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
        }
    XDestroyImage(image);
    return true;
}

// XTest wants screen coordinates, so the window's root position is added. That position dates from
// when the window was found; after a move it has to be looked up again. The flush sends the event
// but does not wait for the server, which x_sync does.
void x_move(Display *display, const x_window_info &window, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), window.x + x, window.y + y, CurrentTime);
    XFlush(display);
}

// A click takes two calls, since the button stays down until one with press false.
void x_button(Display *display, int button, bool press) {
    XTestFakeButtonEvent(display, (unsigned)button, press ? True : False, CurrentTime);
    XFlush(display);
}

void x_key(Display *display, const char *keysym_name, bool press) {
    // A keysym name is turned into the physical key that carries it. Shift is not added: "a" and
    // "A" press the same key, so a capital needs its own Shift press around it.
    KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym_name));
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
    XFlush(display);
}

void x_sync(Display *display) {
    // Waits until the server has handled every request sent so far; False keeps the events already
    // queued.
    XSync(display, False);
}

bool x_pixel(Display *display, Window window, int x, int y, rgb_pixel *out) {
    // Fetches a single pixel, so polling stays cheap; a point outside the window makes the request
    // fail and gives false.
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    unsigned long pixel = XGetPixel(image, 0, 0);
    out->r = (int)((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask));
    out->g = (int)((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask));
    out->b = (int)((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask));
    XDestroyImage(image);
    return true;
}

bool x_wait_pixel(Display *display, Window window, int x, int y, rgb_pixel want, int tolerance,
                  int timeout_ms, rgb_pixel *seen) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // No real colour is negative, so -1 in seen means that no pixel could be read at all. After a
    // good read, a later failure leaves the last colour in place.
    rgb_pixel last = {-1, -1, -1};
    bool match = false;
    do {
        // Each channel is compared by itself: with want.r 100 and tolerance 3, red may be 97 to
        // 103.
        if (x_pixel(display, window, x, y, &last) && std::abs(last.r - want.r) <= tolerance &&
            std::abs(last.g - want.g) <= tolerance && std::abs(last.b - want.b) <= tolerance) {
            match = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    if (seen) *seen = last;
    return match;
}
