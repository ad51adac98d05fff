// Writing the picture as an 8-bit RGB PNG with libpng, to a temporary file beside the
// target renamed over it when complete.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "parent/orv_output_file.h"
#include "picture/picture_session.h"
#include "picture/signals.h"

namespace picture {

namespace {

// Where libpng's output goes: the descriptor, and the first failure of a write.
struct png_sink {
    int fd;
    int error;        // errno of the failed write, 0 while all went well
    const char *path; // the picture's name, for messages
};

// libpng's error callback: the message is kept and control returns to the setjmp. A
// write that failed is said as the system said it (a full disk, a file too large),
// not as libpng's own words for it.
void png_failed(png_structp png, png_const_charp message) {
    png_sink *sink = (png_sink *)png_get_io_ptr(png);
    if (sink != nullptr && sink->error != 0) {
        note("%s: cannot write the picture: %s", sink->path, std::strerror(sink->error));
    } else {
        note("PNG encoding failed: %s", message);
    }
    std::longjmp(png_jmpbuf(png), 1);
}

// libpng's write callback: every byte to the descriptor, or the failure noted.
void png_write_bytes(png_structp png, png_bytep data, png_size_t length) {
    png_sink *sink = (png_sink *)png_get_io_ptr(png);
    while (length > 0) {
        ssize_t n = write(sink->fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sink->error = n < 0 ? errno : ENOSPC;
            png_error(png, "write failed");
        }
        data += n;
        length -= (size_t)n;
    }
}

// Nothing is buffered on our side.
void png_flush_nothing(png_structp) {}

// Writes rgb as an 8-bit RGB PNG through sink; 1 on success.
int write_png_stream(png_sink *sink, const unsigned char *rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, nullptr);
    if (png == nullptr) {
        note("PNG encoding failed: out of memory");
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        note("PNG encoding failed: out of memory");
        return 0;
    }
    // NOTE: png_destroy_write_struct clears info, so it is not asked afterwards: the note
    // of the failure stays as png_failed made it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, sink, png_write_bytes, png_flush_nothing);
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

} // namespace

// Noted among the temporary files while it is written, so that an interrupt removes it.
int write_png_file(const char *path, const unsigned char *rgb, int width, int height) {
    char why[1024];
    std::string target, temp;
    if (!orv_output_target(path, &target, why, sizeof why)) {
        note("%s", why);
        return 0;
    }
    int fd = orv_open_beside(target, &temp, why, sizeof why);
    if (fd < 0) {
        note("%s", why);
        return 0;
    }
    note_temp(temp.c_str());
    png_sink sink = {fd, 0, path};
    int ok = write_png_stream(&sink, rgb, width, height);
    if (close(fd) != 0 && ok) {
        note("%s: cannot write the picture: %s", path, std::strerror(errno));
        ok = 0;
    }
    if (ok && !orv_output_commit(temp, target, why, sizeof why)) {
        note("%s", why);
        ok = 0;
    }
    if (!ok) unlink(temp.c_str());
    forget_temp(temp.c_str());
    return ok;
}

} // namespace picture
