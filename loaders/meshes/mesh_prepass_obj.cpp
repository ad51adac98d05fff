// The OBJ pre-pass: vertex records checked and found, face, line and point corners
// checked against the vertices the file defines.
#include "loaders/meshes/prepass_text.h"

#include <string_view>
#include <vector>

// OBJ: "v x y z ..." records; "f", "l" and "p" corners "v", "v/t", "v//n", "v/t/n"
// counted from 1, or from the end when negative.
bool mesh_prepass_obj(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    const std::string &text = *bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    long *vertices = &found->vertices;
    struct pending {
        long index;
        int line, column;
        std::string token;
    };
    // Each entry keeps its own line, column and token, because the reader has moved on by the time
    // the final vertex count can settle it.
    std::vector<pending> forward; // corners that name a vertex not yet defined
    line_reader r;
    reader_init(&r, &text);
    long count = 0;
    while (next_line(&r)) {
        size_t s, e;
        if (!next_token(&r, true, &s, &e)) continue;
        std::string_view keyword(text.data() + s, e - s);
        // The whole token is compared, so "vt" and "vn" records match no branch and do not raise
        // the count that corners are checked against.
        if (keyword == "v") {
            if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
            count++;
        } else if (keyword == "f" || keyword == "l" || keyword == "p") {
            size_t keyword_at = s;
            int corners = 0;
            size_t cs, ce;
            while (next_token(&r, true, &cs, &ce)) {
                size_t slash = cs;
                // Only the part before the first slash is parsed: "7/2/3" gives 7, and the numbers
                // after it are not checked here.
                while (slash < ce && text[slash] != '/')
                    slash++;
                long index;
                if (!parse_integer(text, cs, slash, &index))
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" is not a vertex number");
                if (index == 0)
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" names vertex 0; OBJ counts vertices from 1");
                // Negative corners count back from the vertices read so far: with 4 defined, -4
                // gives 0, the first vertex, while -5 gives -1 and fails.
                if (index < 0 && count + index < 0)
                    return fail_at(error, file, &r, cs,
                                   "face corner \"" + token_text(text, cs, ce) +
                                       "\" reaches back past the first vertex (" +
                                       std::to_string(count) + " defined so far)");
                // May still be valid, as a face can come before its vertices: after 3 of them,
                // corner 5 waits for the end of the file.
                if (index > count)
                    forward.push_back({index, r.line, column_of(&r, cs), token_text(text, cs, ce)});
                corners++;
            }
            // An "f" with no corners stops here too, so the test below is left for "l" and "p",
            // which need just one.
            if (keyword == "f" && corners < 3)
                return fail_at(error, file, &r, keyword_at,
                               "a face needs at least 3 corners, this one has " +
                                   std::to_string(corners));
            if (corners == 0)
                return fail_at(error, file, &r, keyword_at,
                               std::string(keyword) + " record without vertices");
        }
    }
    // Count is now the file's total. Entries are in reading order, so the earliest unresolved
    // corner is reported, though a fault met in the loop above comes first.
    for (const pending &p : forward)
        if (p.index > count)
            return fail_load(error, file, p.line, p.column,
                             "face corner \"" + p.token + "\" names vertex " +
                                 std::to_string(p.index) + ", but the file has " +
                                 std::to_string(count) + " vertices");
    *vertices = count;
    return true;
}
