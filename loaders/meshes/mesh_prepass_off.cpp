// The OFF pre-pass: the header's counts, the vertex lines, and every face's corners
// checked against the vertex count.
#include "loaders/meshes/prepass_text.h"

#include <string_view>
#include <vector>

// OFF: a header word ending in "OFF", the counts (vertices, faces, edges), the vertex
// lines (x y z first), then the face lines (n, then n indices from 0).
bool mesh_prepass_off(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    // Read through a const reference, so the bytes stay as they came; the refs gathered below are
    // offsets into this same text.
    const std::string &text = *bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    // Written only after the last face has passed: a refusal leaves the caller's value as it was,
    // though refs may already hold the coordinates of earlier vertices.
    long *vertices = &found->vertices;
    line_reader r;
    reader_init(&r, &text);
    size_t s, e;
    if (!next_filled_line(&r, &s, &e))
        return fail_load(error, file, 1, 1, "the file holds no OFF header");
    std::string word = text.substr(s, e - s);
    // Prefixed words such as COFF or NOFF pass. The size test comes first because size() - 3 would
    // wrap round on a shorter word.
    if (word.size() < 3 || word.compare(word.size() - 3, 3, "OFF") != 0)
        return fail_at(error, file, &r, s,
                       "\"" + token_text(text, s, e) + "\" is not an OFF header");
    // The test is case-sensitive: 4OFF and nOFF are refused, NOFF is not.
    if (word.find('4') != std::string::npos || word.find('n') != std::string::npos)
        return fail_at(error, file, &r, s, "only three-dimensional OFF files are read");
    long counts[3] = {0, 0, 0};
    int have = 0;
    size_t ts, te;
    // The counts may share the header's line, as in "OFF 8 6 12". This token is only looked at:
    // unless it is BINARY, the cursor goes back so that the loop reads it as the first count.
    if (next_token(&r, true, &ts, &te)) {
        if (std::string_view(text.data() + ts, te - ts) == "BINARY")
            return fail_at(error, file, &r, ts, "binary OFF files are not read");
        r.cursor = ts;
    }
    while (have < 3) {
        if (!next_token(&r, true, &ts, &te)) {
            // A new line is fetched only while no count has been read, so the counts must share
            // one line. "8 6" leaves with have at 2 and is accepted; "8" alone leaves with 1 and
            // is refused below.
            if (have > 0 && have < 3) break; // the edge count may be left out
            if (!next_filled_line(&r, &ts, &te))
                return fail_load(error, file, r.line, 1, "the OFF header has no vertex count");
        }
        if (!parse_integer(text, ts, te, &counts[have]) || counts[have] < 0)
            return fail_at(error, file, &r, ts,
                           "count \"" + token_text(text, ts, te) + "\" is not a whole number");
        have++;
    }
    if (have < 2) return fail_load(error, file, r.line, 1, "the OFF header has no face count");
    for (long v = 0; v < counts[0]; v++) {
        if (!next_filled_line(&r, &s, &e))
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(counts[0]) +
                                   " vertices, the file ends after " + std::to_string(v));
        // Finding the line already consumed its first word, which is x; step back so that all
        // three coordinates are read.
        r.cursor = s;
        if (!read_coordinates(file, &r, "vertex", refs, error)) return false;
    }
    for (long f = 0; f < counts[1]; f++) {
        if (!next_filled_line(&r, &s, &e))
            return fail_at_end(error, file, text,
                               "the header announces " + std::to_string(counts[1]) +
                                   " faces, the file ends after " + std::to_string(f));
        long n;
        if (!parse_integer(text, s, e, &n) || n < 1)
            return fail_at(error, file, &r, s,
                           "face corner count \"" + token_text(text, s, e) + "\" is not above 0");
        // The cursor already stands past n, so no step back is needed here. Corners must all be on
        // this line: "3 0 1" is refused after 2. Words after the last corner, such as colours, are
        // not looked at.
        for (long k = 0; k < n; k++) {
            if (!next_token(&r, true, &ts, &te))
                return fail_at(error, file, &r, r.line_end,
                               "the face announces " + std::to_string(n) +
                                   " corners, the line has " + std::to_string(k));
            long index;
            if (!parse_integer(text, ts, te, &index))
                return fail_at(error, file, &r, ts,
                               "face corner \"" + token_text(text, ts, te) +
                                   "\" is not a vertex number");
            if (!check_index(file, &r, ts, te, (double)index, counts[0], error)) return false;
        }
    }
    *vertices = counts[0];
    return true;
}
