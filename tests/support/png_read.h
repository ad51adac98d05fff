// Reading a PNG file back for the picture tests: libpng's own decoder, so the test sees
// what any image viewer would.
#pragma once
#include <string>
#include <vector>

// Decodes path into 8-bit RGB rows from the top; false when it is not a readable PNG.
// An alpha channel, a palette or 16-bit samples are converted to 8-bit RGB.
bool png_read_rgb(const std::string &path, int *width, int *height,
                  std::vector<unsigned char> *rgb);
