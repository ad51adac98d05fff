// The STL pre-pass: a binary file passes through; a text file's vertex lines are the
// coordinates.
#include "loaders/meshes/prepass_text.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Is the file STL text: "solid" first (after blanks), and no NUL byte in its head? A
// binary file's 80-byte header may begin with "solid" too, but its floats hold NULs.
bool looks_like_text(const std::string &text) {
    size_t k = 0;
    while (k < text.size() &&
           (text[k] == ' ' || text[k] == '\t' || text[k] == '\r' || text[k] == '\n'))
        k++;
    if (text.compare(k, 5, "solid") != 0) return false;
    const size_t head = text.size() < 1024 ? text.size() : 1024;
    return std::memchr(text.data(), 0, head) == nullptr;
}

} // namespace

// STL: binary when the size fits the triangle count at byte 80; else "vertex x y z". A
// binary file whose size does not fit its count is refused with both.
bool mesh_prepass_stl(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    const std::string &text = *bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    long *vertices = &found->vertices;
    if (text.size() >= 84) {
        uint32_t n = (uint32_t)(uint8_t)text[80] | (uint32_t)(uint8_t)text[81] << 8 |
                     (uint32_t)(uint8_t)text[82] << 16 | (uint32_t)(uint8_t)text[83] << 24;
        const uint64_t expected = 84 + 50 * (uint64_t)n;
        if (expected == text.size()) {
            *vertices = -1;
            return true;
        }
        if (!looks_like_text(text)) {
            const uint64_t whole = (text.size() - 84) / 50;
            return fail_load(
                error, file, 1, 1,
                "a binary STL whose header counts " + std::to_string(n) + " facets is " +
                    std::to_string(expected) + " bytes long, but the file has " +
                    std::to_string(text.size()) +
                    (text.size() < expected
                         ? " (it ends after " + std::to_string(whole) + " whole facets)"
                         : " (room for " + std::to_string(whole) +
                               " facets: the count is wrong, or bytes follow the facets)"));
        }
    } else if (!text.empty() && !looks_like_text(text)) {
        return fail_load(error, file, 1, 1,
                         "a binary STL needs 84 bytes for its header and facet count, but the "
                         "file has " +
                             std::to_string(text.size()));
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
