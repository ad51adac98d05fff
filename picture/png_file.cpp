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

} // namespace

// Noted in active_temp while it is written, so that an interrupt removes it.
int write_png_file(const char *path, const unsigned char *rgb, int width, int height) {
    char why[1024];
    std::string temp;
    int fd = orv_open_beside(path, &temp, why, sizeof why);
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

} // namespace picture
