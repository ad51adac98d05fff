// PNG writing for pictures made in memory (libpng): a temporary file beside the target,
// renamed over it when whole.
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "generic/offscreen/orv_render.h"
#include "generic/offscreen/render_error.h"

namespace {

// Writes the rows to file as 8-bit RGB; false when libpng failed.
bool encode(FILE *file, const unsigned char *rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // NOTE: fast compression: the pictures are mostly flat colour, and the file is made
    // once per picture while the user waits.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(rgb + (size_t)y * width * 3));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int orv_render_check_output(const char *path) {
    render_error_clear();
    struct stat existing;
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode))
        return render_fail("%s: not a regular file (a folder, device or FIFO is left alone)", path);
    std::string temp = std::string(path) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) return render_fail("%s: cannot be written: %s", path, std::strerror(errno));
    close(fd);
    unlink(temp.c_str());
    return 1;
}

int orv_render_write_png(const char *path, const unsigned char *rgb, int width, int height) {
    struct stat existing;
    if (stat(path, &existing) == 0 && !S_ISREG(existing.st_mode))
        return render_fail("%s: not a regular file (a folder, device or FIFO is left alone)", path);
    // NOTE: the picture is an unnamed file of the target's folder until it is whole, so no
    // end of the program (SIGKILL included) leaves a half-written file; where the file
    // system makes no unnamed file, a named one beside the target is used.
    std::string name = path;
    size_t slash = name.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : name.substr(0, slash);
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    bool unnamed = fd >= 0;
    std::string temp = std::string(path) + ".XXXXXX";
    if (!unnamed) {
        fd = mkstemp(&temp[0]);
        if (fd < 0)
            return render_fail("%s: cannot write beside it: %s", path, std::strerror(errno));
    }
    // NOTE: a picture replacing a file keeps its permission bits; a new one is as readable
    // as any new file (mkstemp makes it private).
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, stat(path, &existing) == 0 ? existing.st_mode & 07777 : 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        int e = errno;
        close(fd);
        if (!unnamed) unlink(temp.c_str());
        return render_fail("%s: %s", path, std::strerror(e));
    }
    errno = 0;
    bool ok = encode(file, rgb, width, height);
    ok = std::fflush(file) == 0 && !std::ferror(file) && ok;
    int e = errno;
    if (ok && unnamed) {
        // A fresh name beside the target for the complete file, then the rename.
        int placeholder = mkstemp(&temp[0]);
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = placeholder >= 0 && close(placeholder) == 0 && unlink(temp.c_str()) == 0 &&
             linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!ok) e = errno;
        if (!ok && placeholder >= 0) unlink(temp.c_str());
    }
    bool named = !unnamed || ok;
    if (std::fclose(file) != 0 && ok) {
        e = errno;
        ok = false;
    }
    if (!ok) {
        if (named) unlink(temp.c_str());
        return render_fail("%s: cannot write the picture: %s", path,
                           std::strerror(e != 0 ? e : EIO));
    }
    if (std::rename(temp.c_str(), path) != 0) {
        int r = errno;
        unlink(temp.c_str());
        return render_fail("%s: %s", path, std::strerror(r));
    }
    return 1;
}
