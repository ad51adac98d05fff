// The pass over a mesh file before the import library reads it: the format's own pass
// (mesh_prepass_dxf.cpp) finds and checks the coordinates, and here they are written
// again relative to an offset.
#include "loaders/meshes/mesh_prepass.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "loaders/meshes/prepass_text.h"

// Finds the coordinates, picks the offset, writes the copy.
bool mesh_prepass(const std::string &file, mesh_format format, std::string bytes,
                  mesh_prepass_result *result, load_error *error) {
    result->offset[0] = result->offset[1] = result->offset[2] = 0;
    result->rewritten = 0;
    result->vertices = -1;
    const mesh_format_row *row = mesh_format_row_of(format);
    mesh_prepass_found found;
    if (row && row->prepass && !row->prepass(file, &bytes, &found, error)) return false;
    result->vertices = found.vertices;
    if (found.rewritten) {
        for (int k = 0; k < 3; k++)
            result->offset[k] = found.offset[k];
        result->rewritten = 1;
        result->text = std::move(bytes);
        return true;
    }
    const std::vector<coordinate_ref> &refs = found.refs;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool seen[3] = {false, false, false};
    for (const coordinate_ref &ref : refs) {
        if (!seen[ref.axis] || ref.value < lo[ref.axis]) lo[ref.axis] = ref.value;
        if (!seen[ref.axis] || ref.value > hi[ref.axis]) hi[ref.axis] = ref.value;
        seen[ref.axis] = true;
    }
    bool large = false;
    for (int k = 0; k < 3; k++) {
        if (std::fabs(lo[k]) > MESH_SMALL_COORDINATE || std::fabs(hi[k]) > MESH_SMALL_COORDINATE)
            large = true;
        // NOTE: a whole-metre offset is exact in a double, and the copy's numbers are
        // then the file's own minus a round number.
        result->offset[k] = std::round((lo[k] + hi[k]) * 0.5);
    }
    if (!large) {
        result->offset[0] = result->offset[1] = result->offset[2] = 0;
        result->text = std::move(bytes);
        return true;
    }
    // NOTE: the local numbers are written over the file's own in place while each fits
    // the room its original leaves (it mostly does: a mine-grid coordinate less its
    // offset is shorter), so the file is not held twice; from the first that does not
    // fit on, the rest goes to a copy.
    std::string out;
    bool in_place = true;
    size_t written = 0, copied = 0;
    char number[64];
    for (const coordinate_ref &ref : refs) {
        // NOTE: the shortest text that reads back as the same float: the library keeps
        // floats, so nothing finer would survive it.
        float local = (float)(ref.value - result->offset[ref.axis]);
        auto end = std::to_chars(number, number + sizeof number, local);
        const size_t length = (size_t)(end.ptr - number);
        if (in_place) {
            const size_t gap = ref.start - copied;
            if (written != copied) std::memmove(&bytes[written], &bytes[copied], gap);
            written += gap;
            if (written + length <= ref.end) {
                std::memcpy(&bytes[written], number, length);
                written += length;
                copied = ref.end;
                continue;
            }
            out.reserve(bytes.size() + bytes.size() / 8);
            out.assign(bytes, 0, written);
            in_place = false;
        } else {
            out.append(bytes, copied, ref.start - copied);
        }
        out.append(number, length);
        copied = ref.end;
    }
    if (in_place) {
        const size_t tail = bytes.size() - copied;
        if (written != copied) std::memmove(&bytes[written], &bytes[copied], tail);
        bytes.resize(written + tail);
        result->text = std::move(bytes);
    } else {
        out.append(bytes, copied, std::string::npos);
        result->text = std::move(out);
    }
    result->rewritten = 1;
    return true;
}
