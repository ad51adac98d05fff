// Reading the viewer's window from the X server as 8-bit RGB (from the off-screen pixmap
// when the window is redirected), until two reads agree.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <thread>

#include "picture/picture_session.h"

namespace picture {

namespace {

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

} // namespace

// NOTE: two reads that agree show that the image of a swap that has just returned has
// reached the X server.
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

} // namespace picture
