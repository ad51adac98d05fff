// The table of mesh formats and the look-ups over it.
#include "loaders/meshes/mesh_formats.h"

#include "loaders/load_input.h"
#include "loaders/meshes/mesh_read.h"
#include "loaders/meshes/prepass_text.h"

namespace {

const mesh_format_row formats[] = {
    {MESH_OBJ, "obj", "OBJ", mesh_read_obj, nullptr},
    {MESH_PLY, "ply", "PLY", mesh_read_ply, nullptr},
    {MESH_STL, "stl", "STL", mesh_read_stl, nullptr},
    {MESH_OFF, "off", "OFF", mesh_read_off, nullptr},
    // NOTE: DXF stays with the import library: its faces come in blocks, inserts and
    // polyface meshes over a loose tagged format, which the library reads well.
    {MESH_DXF, "dxf", "DXF", nullptr, mesh_prepass_dxf},
};

} // namespace

const mesh_format_row *mesh_format_row_of(mesh_format format) {
    for (const mesh_format_row &f : formats)
        if (f.format == format) return &f;
    return nullptr;
}

// By extension, any case.
mesh_format mesh_format_of(const std::string &path) {
    std::string ext = load_extension_of(path);
    for (const mesh_format_row &f : formats)
        if (ext == f.extension) return f.format;
    return MESH_UNKNOWN;
}

const char *mesh_format_name(mesh_format format) {
    const mesh_format_row *row = mesh_format_row_of(format);
    return row ? row->name : "unknown";
}

std::string mesh_extension_list() {
    std::string out;
    const size_t n = sizeof formats / sizeof formats[0];
    for (size_t k = 0; k < n; k++)
        out += std::string(k == 0 ? "" : k + 1 == n ? " and " : ", ") + "." + formats[k].extension;
    return out;
}
