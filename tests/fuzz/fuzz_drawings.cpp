// The drawing loaders over any file: the first byte picks the format (DXF, Surpac
// string file, Surpac DTM over a fixed string file beside it, GOCAD), the rest is
// written to a file of that extension. A drawing loaded has finite coordinates, strings
// of two or more vertices that tile its vertex list, faces whose corners name its own
// vertices, a group for every string, face and point, one value per column for every
// vertex, colours in 0 to 1; a refusal names a place inside its file (or just after its
// end) on one line, and leaves the drawing empty.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "loaders/drawings/dxf_loader.h"
#include "loaders/drawings/gocad_loader.h"
#include "loaders/drawings/surpac_loader.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

const char *const extensions[] = {"dxf", "str", "dtm", "ts"};

// The string file a DTM seed names: ten points of two strings.
const char STRINGS[] = "pit,26-Dec-26,,\n0, 0, 0, 0, 0, 0, 0\n"
                       "1, 0, 0, 10, crest\n1, 0, 10, 10\n1, 10, 10, 10\n1, 10, 0, 10\n"
                       "1, 0, 0, 10\n0, 0, 0, 0\n2, 2, 2, 0, toe\n2, 2, 8, 0\n2, 8, 8, 0\n"
                       "2, 8, 2, 0\n0, 0, 0, 0, END\n";

void check_loaded(const drawing &d) {
    const size_t vertices = d.xyz.size() / 3, strings = d.string_group.size();
    FUZZ_CHECK(!drawing_empty(d), "an empty drawing loaded");
    FUZZ_CHECK(d.xyz.size() % 3 == 0, "%zu string coordinates", d.xyz.size());
    for (double v : d.xyz)
        FUZZ_CHECK(std::isfinite(v), "a string coordinate that is not finite");
    FUZZ_CHECK(strings == 0 ? d.starts.empty() : d.starts.size() == strings + 1,
               "%zu starts for %zu strings", d.starts.size(), strings);
    FUZZ_CHECK(d.string_rgb.size() == 3 * strings, "%zu string colours", d.string_rgb.size());
    if (strings > 0)
        FUZZ_CHECK(d.starts.front() == 0 && d.starts.back() == vertices, "starts end at %zu of %zu",
                   d.starts.back(), vertices);
    for (size_t k = 0; k < strings; k++) {
        FUZZ_CHECK(d.starts[k + 1] >= d.starts[k] + 2, "string %zu of fewer than two vertices", k);
        FUZZ_CHECK(d.string_group[k] >= 0 && (size_t)d.string_group[k] < d.groups.size(),
                   "string %zu in group %d of %zu", k, d.string_group[k], d.groups.size());
    }
    FUZZ_CHECK(d.values.size() == vertices * d.value_names.size(), "%zu string values",
               d.values.size());
    const mesh_data &m = d.faces;
    const size_t corners = m.xyz.size() / 3;
    for (double v : m.xyz)
        FUZZ_CHECK(std::isfinite(v), "a face coordinate that is not finite");
    size_t faces = 0;
    for (size_t at = 0; at < m.faces.size();) {
        uint32_t n = m.faces[at++];
        FUZZ_CHECK(n >= 3 && at + n <= m.faces.size(), "a face of %u corners", n);
        for (uint32_t k = 0; k < n; k++)
            FUZZ_CHECK(m.faces[at + k] < corners, "corner %u of %zu", m.faces[at + k], corners);
        at += n;
        faces++;
    }
    FUZZ_CHECK(faces == m.face_count && d.face_group.size() == faces &&
                   d.face_rgb.size() == 3 * faces,
               "faces %zu/%zu, %zu groups", faces, m.face_count, d.face_group.size());
    for (int g : d.face_group)
        FUZZ_CHECK(g >= 0 && (size_t)g < d.groups.size(), "a face in group %d", g);
    FUZZ_CHECK(m.normals.size() == (faces ? m.xyz.size() : 0), "%zu normals", m.normals.size());
    FUZZ_CHECK(m.colours.empty() || m.colours.size() == m.xyz.size(), "%zu colours",
               m.colours.size());
    for (float c : m.colours)
        FUZZ_CHECK(c >= 0.0f && c <= 1.0f, "a colour component %g", c);
    FUZZ_CHECK(d.face_values.size() == corners * d.face_value_names.size(), "%zu face values",
               d.face_values.size());
    const size_t points = d.points.xyz.size() / 3;
    for (double v : d.points.xyz)
        FUZZ_CHECK(std::isfinite(v), "a point coordinate that is not finite");
    FUZZ_CHECK(d.point_group.size() == points &&
                   d.points.values.size() == points * d.points.value_names.size(),
               "%zu points, %zu groups, %zu values", points, d.point_group.size(),
               d.points.values.size());
    for (const drawing_group &g : d.groups)
        for (float c : g.rgb)
            FUZZ_CHECK(c >= 0.0f && c <= 1.0f, "a group colour component %g", c);
}

// The scratch folder of this process, taken away when it exits.
std::string scratch;

void remove_scratch() {
    std::remove((scratch + "/pit.str").c_str());
    rmdir(scratch.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    std::string &folder = scratch;
    if (folder.empty()) {
        folder = "/tmp/orv-fuzz-drawings-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0700);
        std::atexit(remove_scratch);
        FILE *s = std::fopen((folder + "/pit.str").c_str(), "wb");
        FUZZ_CHECK(s != nullptr, "scratch file in %s", folder.c_str());
        std::fwrite(STRINGS, 1, sizeof STRINGS - 1, s);
        std::fclose(s);
    }
    int kind = data[0] % 4;
    std::string path = folder + "/input." + extensions[kind];
    FILE *out = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(out != nullptr, "scratch file %s", path.c_str());
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    drawing d;
    load_error error;
    bool loaded = kind == 0   ? load_dxf(path.c_str(), &d, &error)
                  : kind == 1 ? load_surpac_strings(path.c_str(), &d, &error)
                  : kind == 2 ? load_surpac_dtm(path.c_str(), &d, &error)
                              : load_gocad(path.c_str(), &d, &error);
    std::remove(path.c_str());
    if (!loaded) {
        long lines = 1;
        for (size_t i = 1; i < size; i++)
            lines += data[i] == '\n';
        // NOTE: a DTM that names another string file may be refused in that file.
        if (error.file == path)
            FUZZ_CHECK(error.line >= 1 && error.line <= lines && error.column >= 1,
                       "refused at %d:%d of %ld lines", error.line, error.column, lines);
        else
            FUZZ_CHECK(kind == 2 && error.line >= 1 && error.column >= 1, "refused in %s at %d:%d",
                       error.file.c_str(), error.line, error.column);
        FUZZ_CHECK(!error.message.empty() &&
                       format_load_error(error).find('\n') == std::string::npos,
                   "a refusal without a one-line message");
        FUZZ_CHECK(drawing_empty(d) && d.groups.empty(), "a refused drawing left behind");
        return 0;
    }
    check_loaded(d);
    return 0;
}
