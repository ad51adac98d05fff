// The mesh loader over any file: the first byte picks the format (OBJ, PLY, STL, OFF,
// DXF), the rest is written to a file of that extension. A mesh loaded has finite
// coordinates, faces whose corners name its own vertices and whose kinds add up to the
// counts, and a normal and colour (0 to 1) per vertex where it has any; a refusal names a
// place inside the file (or just after its end) on one line, and leaves the mesh empty.
// An OBJ, a PLY, an STL read as text and an OFF, read in several parts, give the record
// (and its counts) or the refusal they give read whole.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "loaders/meshes/mesh_import.h"
#include "loaders/meshes/mesh_read.h"
#include "tests/fuzz/fuzz_oracle.h"

namespace {

const char *const extensions[] = {"obj", "ply", "stl", "off", "dxf"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    static std::string paths[5];
    int kind = data[0] % 5;
    if (paths[kind].empty())
        paths[kind] = "/tmp/orv-fuzz-mesh-" + std::to_string(getpid()) + "." + extensions[kind];
    const char *path = paths[kind].c_str();
    FILE *out = std::fopen(path, "wb");
    FUZZ_CHECK(out != nullptr, "scratch file %s", path);
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);

    if (kind < 4) {
        // NOTE: the text readers read in parts; a binary STL goes to its own reader whole.
        typedef bool (*reader)(const std::string &, std::string_view, size_t, mesh_data *,
                               load_error *);
        const reader readers[] = {mesh_read_obj_parts, mesh_read_ply_parts,
                                  mesh_read_stl_text_parts, mesh_read_off_parts};
        const char *name = extensions[kind];
        const std::string_view text((const char *)data + 1, size - 1);
        mesh_data whole, parted;
        load_error whole_error, parted_error;
        const size_t parts = 2 + size % 5;
        bool a = readers[kind](path, text, 1, &whole, &whole_error);
        bool b = readers[kind](path, text, parts, &parted, &parted_error);
        FUZZ_CHECK(a == b, "%s read whole %d, in %zu parts %d", name, a, parts, b);
        if (a)
            FUZZ_CHECK(whole.xyz == parted.xyz && whole.faces == parted.faces &&
                           whole.normals == parted.normals && whole.colours == parted.colours &&
                           whole.face_count == parted.face_count &&
                           whole.triangle_count == parted.triangle_count &&
                           whole.line_count == parted.line_count &&
                           whole.point_count == parted.point_count,
                       "%s in %zu parts another record", name, parts);
        else
            FUZZ_CHECK(format_load_error(whole_error) == format_load_error(parted_error),
                       "%s in %zu parts \"%s\", whole \"%s\"", name, parts,
                       format_load_error(parted_error).c_str(),
                       format_load_error(whole_error).c_str());
    }
    mesh_data mesh;
    load_error error;
    bool loaded = load_mesh(path, &mesh, &error);
    std::remove(path);
    if (!loaded) {
        long lines = 1;
        for (size_t i = 1; i < size; i++)
            lines += data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
        // NOTE: a file that ends too early is refused at its end, which is on the line
        // after the last line end (counted in lines) or after the last byte of a last
        // line without one.
        FUZZ_CHECK(error.line >= 1 && error.line <= lines && error.column >= 1,
                   "refused at %d:%d of %ld lines", error.line, error.column, lines);
        FUZZ_CHECK(!error.message.empty() &&
                       format_load_error(error).find('\n') == std::string::npos,
                   "a refusal without a one-line message");
        FUZZ_CHECK(mesh.xyz.empty() && mesh.faces.empty(), "a refused mesh left behind");
        return 0;
    }
    size_t vertices = mesh.xyz.size() / 3;
    FUZZ_CHECK(mesh.xyz.size() % 3 == 0 && vertices > 0, "%zu coordinates", mesh.xyz.size());
    for (double v : mesh.xyz)
        FUZZ_CHECK(std::isfinite(v), "a coordinate that is not finite");
    FUZZ_CHECK(mesh.normals.empty() || mesh.normals.size() == mesh.xyz.size(), "%zu normals",
               mesh.normals.size());
    FUZZ_CHECK(mesh.colours.empty() || mesh.colours.size() == mesh.xyz.size(), "%zu colours",
               mesh.colours.size());
    for (float c : mesh.colours)
        FUZZ_CHECK(c >= 0.0f && c <= 1.0f, "a colour component %g", c);
    size_t faces = 0, triangles = 0, lines = 0, points = 0;
    for (size_t at = 0; at < mesh.faces.size();) {
        uint32_t n = mesh.faces[at++];
        FUZZ_CHECK(n >= 1 && at + n <= mesh.faces.size(), "a face of %u corners past the list", n);
        for (uint32_t k = 0; k < n; k++)
            FUZZ_CHECK(mesh.faces[at + k] < vertices, "corner %u of %zu vertices",
                       mesh.faces[at + k], vertices);
        at += n;
        if (n >= 3) faces++;
        if (n == 3) triangles++;
        if (n == 2) lines++;
        if (n == 1) points++;
    }
    FUZZ_CHECK(faces == mesh.face_count && triangles == mesh.triangle_count &&
                   lines == mesh.line_count,
               "faces %zu/%zu, triangles %zu/%zu, lines %zu/%zu", faces, mesh.face_count, triangles,
               mesh.triangle_count, lines, mesh.line_count);
    FUZZ_CHECK(mesh.point_cloud ? mesh.faces.empty() && mesh.point_count == vertices
                                : points == mesh.point_count,
               "points %zu/%zu", points, mesh.point_count);
    return 0;
}
