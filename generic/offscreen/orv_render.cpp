// The public calls of pictures in memory: a source opened, played into the off-screen
// viewer, the frame read back, and the PNG written.
#include "generic/offscreen/orv_render.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generic/offscreen/offscreen_player.h"
#include "generic/offscreen/render_error.h"
#include "openglgx/offscreen/egl_surface.h"

namespace {

char last_error[1024] = "";
std::string last_renderer;

// What a picture is played from.
struct render_source {
    const char *recording; // a recording's path, or none
    int input_fd;          // else messages on this descriptor
    int output_fd;         // where view queries are answered, -1 for nowhere
};

// Refuses a size the tools would refuse.
bool size_ok(int width, int height) {
    if (width >= 1 && height >= 1 && width <= ORV_RENDER_SIDE_MAX && height <= ORV_RENDER_SIDE_MAX)
        return true;
    render_fail("a picture of %dx%d pixels: each side must be 1 to %d", width, height,
                ORV_RENDER_SIDE_MAX);
    return false;
}

// Plays the source on a surface of width x height and reads the frame into rgb.
int render(const render_source &source, int width, int height, unsigned char *rgb) {
    render_error_clear();
    if (!size_ok(width, height)) return 0;
    FILE *recording = nullptr;
    if (source.recording && !(recording = std::fopen(source.recording, "rb")))
        return render_fail("%s: cannot read the recording: %s", source.recording,
                           std::strerror(errno));
    if (!offscreen_begin(width, height)) {
        if (recording) std::fclose(recording);
        return 0;
    }
    last_renderer = offscreen_surface_renderer();
    if (recording) {
        offscreen_play_records(recording);
        std::fclose(recording);
    } else {
        channel *ch = channel_open(source.input_fd, source.output_fd);
        if (!ch) {
            offscreen_end();
            return render_fail("no memory for the input channel");
        }
        offscreen_play_channel(ch);
        channel_free(ch);
    }
    int ok = offscreen_paint(rgb);
    offscreen_end();
    return ok;
}

// render, then the PNG.
int render_to_file(const render_source &source, int width, int height, const char *png_path) {
    if (!size_ok(width, height)) return 0;
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    if (!render(source, width, height, rgb.data())) return 0;
    return orv_render_write_png(png_path, rgb.data(), width, height);
}

// The bytes in an anonymous memory file, read back from its start; -1 on failure.
int memory_file(const void *bytes, long n) {
    int fd = memfd_create("orv-stream", MFD_CLOEXEC);
    if (fd < 0) {
        render_fail("no memory file for the stream: %s", std::strerror(errno));
        return -1;
    }
    const char *at = static_cast<const char *>(bytes);
    long left = n;
    while (left > 0) {
        ssize_t w = write(fd, at, (size_t)left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            render_fail("the stream could not be stored: %s", std::strerror(errno));
            close(fd);
            return -1;
        }
        at += w;
        left -= w;
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Plays n stream bytes into the picture or the file.
int render_bytes(const void *bytes, long n, int width, int height, unsigned char *rgb,
                 const char *png_path) {
    render_error_clear();
    if (n < 0 || (n > 0 && !bytes)) return render_fail("no stream bytes");
    int fd = memory_file(bytes, n);
    if (fd < 0) return 0;
    render_source source = {nullptr, fd, -1};
    int ok = png_path ? render_to_file(source, width, height, png_path)
                      : render(source, width, height, rgb);
    close(fd);
    return ok;
}

} // namespace

int render_fail(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(last_error, sizeof last_error, format, arguments);
    va_end(arguments);
    return 0;
}

void render_error_clear() {
    last_error[0] = 0;
}

int orv_render_recording(const char *recording, int width, int height, const char *png_path) {
    return render_to_file({recording, -1, -1}, width, height, png_path);
}

int orv_render_stream(const void *bytes, long n, int width, int height, const char *png_path) {
    return render_bytes(bytes, n, width, height, nullptr, png_path);
}

int orv_render_descriptor(int input_fd, int output_fd, int width, int height,
                          const char *png_path) {
    return render_to_file({nullptr, input_fd, output_fd}, width, height, png_path);
}

int orv_render_recording_pixels(const char *recording, int width, int height, unsigned char *rgb) {
    return render({recording, -1, -1}, width, height, rgb);
}

int orv_render_stream_pixels(const void *bytes, long n, int width, int height, unsigned char *rgb) {
    return render_bytes(bytes, n, width, height, rgb, nullptr);
}

const char *orv_render_error() {
    return last_error;
}

const char *orv_render_renderer() {
    return last_renderer.c_str();
}
