// The STL pre-pass: a binary file passes through; a text file's vertex lines are the
// coordinates.
#include "loaders/meshes/prepass_text.h"

#include <cstdint>
#include <string_view>
#include <vector>

// STL: binary when the size fits the triangle count at byte 80; else "vertex x y z".
bool mesh_prepass_stl(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    const std::string &text = *bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    long *vertices = &found->vertices;
    if (text.size() >= 84) {
        uint32_t n = (uint32_t)(uint8_t)text[80] | (uint32_t)(uint8_t)text[81] << 8 |
                     (uint32_t)(uint8_t)text[82] << 16 | (uint32_t)(uint8_t)text[83] << 24;
        if (84 + 50 * (uint64_t)n == text.size()) {
            *vertices = -1;
            return true;
        }
    }
    line_reader r;
    reader_init(&r, &text);
    long count = 0;
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, false, &s, &e)) continue;
        if (std::string_view(text.data() + s, e - s) != "vertex") continue;
        if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
        count++;
    }
    *vertices = count;
    return true;
}
