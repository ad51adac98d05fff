// The DXF pre-pass: the points of the entities the library reads, in the ENTITIES and
// BLOCKS sections, checked and found.
#include "loaders/meshes/prepass_text.h"

#include <string_view>
#include <vector>

// DXF (text): group-code and value lines in pairs. Points of the entities the library
// reads (3DFACE corners, VERTEX, LINE ends, INSERT and BLOCK base points) are the
// coordinates, in the ENTITIES and BLOCKS sections only.
bool mesh_prepass_dxf(const std::string &file, std::string *bytes, mesh_prepass_found *found,
                      load_error *error) {
    const std::string &text = *bytes;
    std::vector<coordinate_ref> *refs = &found->refs;
    long *vertices = &found->vertices;
    if (text.compare(0, 18, "AutoCAD Binary DXF") == 0) {
        *vertices = -1;
        return true;
    }
    line_reader r;
    reader_init(&r, text);
    std::string section, entity;
    bool next_is_section_name = false;
    long count = 0;
    // NOTE: an entity's points wait for its end: a VERTEX whose flags (code 70) say it
    // is a face record of a polyface mesh has no position of its own (its 10/20/30 are
    // zeros) and must neither be moved nor widen the box.
    std::vector<coordinate_ref> pending;
    long flags = 0;
    auto flush = [&]() {
        bool face_record = entity == "VERTEX" && (flags & 128) && !(flags & 64);
        if (!face_record)
            for (const coordinate_ref &ref : pending) {
                refs->push_back(ref);
                if (ref.axis == 0) count++;
            }
        pending.clear();
        flags = 0;
    };
    while (next_line(&r)) {
        size_t s, e;
        bool has = next_token(&r, false, &s, &e);
        long code;
        if (!has || !parse_integer(text, s, e, &code))
            return fail_load(error, file, r.line, has ? column_of(&r, s) : 1,
                             "a group code (a whole number) was expected");
        int code_line = r.line;
        if (!next_line(&r))
            return fail_load(error, file, code_line, 1, "group code without a value line");
        size_t vs = r.line_start, ve = r.line_end;
        while (vs < ve && is_blank(text[vs]))
            vs++;
        while (ve > vs && is_blank(text[ve - 1]))
            ve--;
        std::string_view value(text.data() + vs, ve - vs);
        if (code == 0) {
            flush();
            entity = std::string(value);
            if (value == "SECTION") next_is_section_name = true;
            if (value == "ENDSEC") section.clear();
            continue;
        }
        if (code == 2 && next_is_section_name) {
            section = std::string(value);
            next_is_section_name = false;
            continue;
        }
        if (section != "ENTITIES" && section != "BLOCKS") continue;
        if (code == 70) parse_integer(text, vs, ve, &flags);
        if (code < 10 || code > 38 || code % 10 > 8 || code / 10 > 3) continue;
        int point = (int)(code % 10), axis = (int)(code / 10) - 1;
        bool wanted =
            (entity == "3DFACE" && point <= 3) || (entity == "LINE" && point <= 1) ||
            ((entity == "VERTEX" || entity == "INSERT" || entity == "BLOCK") && point == 0);
        if (!wanted) continue;
        double v;
        if (!parse_number(text, vs, ve, &v))
            return fail_load(error, file, r.line, (int)(vs - r.line_start) + 1,
                             "coordinate \"" + token_text(text, vs, ve) + "\" is not a number");
        if (!coordinate_in_range(v))
            return fail_load(error, file, r.line, (int)(vs - r.line_start) + 1,
                             too_large_message("", token_text(text, vs, ve)));
        pending.push_back({vs, ve, axis, v});
    }
    flush();
    *vertices = count;
    return true;
}
