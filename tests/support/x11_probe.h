// Looking at the viewer's window from the X server: finding it by title, its
// geometry, its pixels, and real pointer and key events through the XTest extension.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

struct x_window_info {
    Window id;
    int x, y;          // position of the window's top-left corner on the root window
    int width, height; // inside size
    std::string title; // WM_NAME
};

// Opens the display named by DISPLAY; nullptr when there is none.
Display *x_open();
// A connection to the X server on DISPLAY, or none when no server answers there; a
// refused connection is tried again for a while (Xvfb turns some away under load).
Display *x_probe_display();
// The test program's one connection to its private X server (x_open once), open until
// the program ends, or none without a server.
Display *x_program_display();
// Polls for a top-level window whose title is exactly title, for up to timeout_ms.
bool x_find_window(Display *display, const std::string &title, int timeout_ms, x_window_info *out);
// Polls for any top-level window whose title begins with prefix.
bool x_find_window_prefix(Display *display, const std::string &prefix, int timeout_ms,
                          x_window_info *out);
// Mapped override-redirect windows (pop-up menus) on the screen now.
int x_count_popups(Display *display);
// The mapped override-redirect windows (pop-up menus) now, with their root geometry.
std::vector<x_window_info> x_list_popups(Display *display);
// Polls until exactly count pop-ups are mapped, for up to timeout_ms; the last list seen
// goes to out (when not nullptr).
bool x_wait_popups(Display *display, int count, int timeout_ms, std::vector<x_window_info> *out);
// RGB of every pixel of the window, row by row from the top.
bool x_grab(Display *display, Window window, int *width, int *height,
            std::vector<unsigned char> *rgb);
// Real events through XTest, at window coordinates.
void x_move(Display *display, const x_window_info &window, int x, int y);
void x_button(Display *display, int button, bool press);
void x_key(Display *display, const char *keysym_name, bool press);
void x_sync(Display *display);

// The colour of one pixel of a window, read from the X server.
struct rgb_pixel {
    int r, g, b;
};
bool x_pixel(Display *display, Window window, int x, int y, rgb_pixel *out);
// Polls one pixel until it is within tolerance of want, for up to timeout_ms; the last
// colour seen goes to seen.
bool x_wait_pixel(Display *display, Window window, int x, int y, rgb_pixel want, int tolerance,
                  int timeout_ms, rgb_pixel *seen);
