// libpng's simplified reading interface, asked for 8-bit RGB.
#include "tests/support/png_read.h"

#include <png.h>

#include <cstring>

// Reads in the two steps of libpng's simplified interface: the header first, which gives the size
// of the buffer, then the pixels. width and height are set only when both succeed; rgb may already
// be resized on failure.
bool png_read_rgb(const std::string &path, int *width, int *height,
                  std::vector<unsigned char> *rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    rgb->assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    *width = (int)image.width;
    *height = (int)image.height;
    return true;
}
