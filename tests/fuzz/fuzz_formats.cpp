// The grid, LAS and OMF loaders over any file, through the registry: the first byte picks
// the format (0 ESRI ASCII grid, 1 LAS, 2 OMF), the rest is written to a file of its
// extension. What a file gives is finite: meshes whose faces name their own vertices and
// add up to their counts, with a normal and a colour (0 to 1) per vertex where they have
// any; point sets and block models with one value per column per item and colours in 0
// to 1; cells with sizes above 0. A refusal is one line at a place inside the text (or
// just past its end; 1:1 for the binary formats, whose message names the byte) and gives
// nothing.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "loaders/registry.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

const char *const extensions[] = {"asc", "las", "omf"};

void check_mesh(const mesh_data &mesh) {
    const size_t vertices = mesh.xyz.size() / 3;
    FUZZ_CHECK(mesh.xyz.size() % 3 == 0, "%zu coordinates", mesh.xyz.size());
    for (double v : mesh.xyz)
        FUZZ_CHECK(std::isfinite(v), "a coordinate that is not finite");
    FUZZ_CHECK(mesh.normals.empty() || mesh.normals.size() == mesh.xyz.size(), "%zu normals",
               mesh.normals.size());
    FUZZ_CHECK(mesh.colours.empty() || mesh.colours.size() == mesh.xyz.size(), "%zu colours",
               mesh.colours.size());
    for (float c : mesh.colours)
        FUZZ_CHECK(c >= 0.0f && c <= 1.0f, "a colour component %g", c);
    size_t faces = 0, triangles = 0, lines = 0;
    for (size_t at = 0; at < mesh.faces.size();) {
        uint32_t n = mesh.faces[at++];
        FUZZ_CHECK(n >= 1 && at + n <= mesh.faces.size(), "a face of %u corners past the list", n);
        for (uint32_t k = 0; k < n; k++)
            FUZZ_CHECK(mesh.faces[at + k] < vertices, "corner %u of %zu vertices",
                       mesh.faces[at + k], vertices);
        at += n;
        faces += n >= 3;
        triangles += n == 3;
        lines += n == 2;
    }
    FUZZ_CHECK(faces == mesh.face_count && triangles == mesh.triangle_count &&
                   lines == mesh.line_count,
               "faces %zu/%zu, triangles %zu/%zu, lines %zu/%zu", faces, mesh.face_count, triangles,
               mesh.triangle_count, lines, mesh.line_count);
}

void check_points(const point_set &points) {
    const size_t n = point_count(points);
    FUZZ_CHECK(points.xyz.size() == 3 * n, "%zu coordinates", points.xyz.size());
    for (double v : points.xyz)
        FUZZ_CHECK(std::isfinite(v), "a point coordinate that is not finite");
    FUZZ_CHECK(points.values.size() == n * points.value_names.size(), "%zu values for %zu x %zu",
               points.values.size(), n, points.value_names.size());
    FUZZ_CHECK(points.colours.empty() || points.colours.size() == 3 * n, "%zu colours",
               points.colours.size());
    for (float c : points.colours)
        FUZZ_CHECK(c >= 0.0f && c <= 1.0f, "a point colour component %g", c);
}

void check_blocks(const block_model &model) {
    FUZZ_CHECK(model.values.size() == model.cells.size() * model.value_names.size(),
               "%zu values for %zu cells", model.values.size(), model.cells.size());
    for (const block_cell &c : model.cells)
        FUZZ_CHECK(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z) && c.dx > 0 &&
                       c.dy > 0 && c.dz > 0 && std::isfinite(c.dx + c.dy + c.dz),
                   "a cell at %g %g %g of %g %g %g", c.x, c.y, c.z, c.dx, c.dy, c.dz);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static std::string paths[3];
    const int kind = data[0] % 3;
    if (paths[kind].empty())
        paths[kind] = "/tmp/orv-fuzz-formats-" + std::to_string(getpid()) + "." + extensions[kind];
    const char *path = paths[kind].c_str();
    FILE *out = std::fopen(path, "wb");
    FUZZ_CHECK(out != nullptr, "scratch file %s", path);
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    load_choice choice;
    load_error error;
    load_output loaded;
    bool ok = load_recognise(path, TABLE_UNKNOWN, table_options(), &choice, &error) &&
              load_file(choice, path, table_options(), &loaded, &error);
    std::remove(path);
    if (!ok) {
        long lines = 1;
        for (size_t i = 1; i < size; i++)
            lines += data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
        FUZZ_CHECK(error.line >= 1 && error.line <= lines && error.column >= 1,
                   "refused at %d:%d of %ld lines", error.line, error.column, lines);
        FUZZ_CHECK(kind == 0 || (error.line == 1 && error.column == 1),
                   "a binary file refused at %d:%d", error.line, error.column);
        FUZZ_CHECK(!error.message.empty() &&
                       format_load_error(error).find('\n') == std::string::npos,
                   "a refusal without a one-line message");
        FUZZ_CHECK(loaded.meshes.empty() && loaded.points.empty() && loaded.blocks.empty(),
                   "a refused file gave records");
        return 0;
    }
    for (const mesh_data &mesh : loaded.meshes)
        check_mesh(mesh);
    for (const point_set &points : loaded.points)
        check_points(points);
    for (const block_model &model : loaded.blocks)
        check_blocks(model);
    return 0;
}
