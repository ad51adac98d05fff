// Mesh files: mapped (or read once from a stream) and parsed by our own reader of the
// format, or, for the formats the import library reads better (DXF), checked and moved to
// a local offset by the pre-pass, handed to the library from memory, and its meshes
// gathered into one record in true double-precision coordinates. Either way the record
// is then checked and completed the same way (finish_mesh).
#include "loaders/meshes/mesh_import.h"

#include <sys/stat.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "loaders/load_input.h"
#include "loaders/load_progress.h"
#include "loaders/meshes/mesh_bytes.h"
#include "loaders/meshes/mesh_normals.h"
#include "loaders/meshes/mesh_prepass.h"
#include "loaders/meshes/mesh_read.h"

namespace {

// Every mesh a node and its children show, with the node's accumulated transform.
void gather(const aiScene *scene, const aiNode *node, const aiMatrix4x4 &parent,
            std::vector<std::pair<unsigned, aiMatrix4x4>> *out) {
    aiMatrix4x4 transform = parent * node->mTransformation;
    for (unsigned k = 0; k < node->mNumMeshes; k++)
        if (node->mMeshes[k] < scene->mNumMeshes) out->push_back({node->mMeshes[k], transform});
    for (unsigned c = 0; c < node->mNumChildren; c++)
        gather(scene, node->mChildren[c], transform, out);
}

// Is the transform the identity (nothing to apply)?
bool is_identity(const aiMatrix4x4 &m) {
    return m.IsIdentity();
}

// Appends one library mesh to the record: vertices (transformed, offset added back),
// normals, colours and faces, with the record's vertex numbering.
bool append_mesh(const std::string &file, const aiMesh *part, const aiMatrix4x4 &transform,
                 const double offset[3], bool keep_colours, mesh_data *mesh, load_error *error) {
    size_t base = mesh->xyz.size() / 3;
    mesh->xyz.reserve(mesh->xyz.size() + 3 * (size_t)part->mNumVertices);
    mesh->normals.reserve(mesh->normals.size() + 3 * (size_t)part->mNumVertices);
    mesh->faces.reserve(mesh->faces.size() + 4 * (size_t)part->mNumFaces);
    bool transformed = !is_identity(transform);
    aiMatrix3x3 turn(transform);
    for (unsigned v = 0; v < part->mNumVertices; v++) {
        aiVector3D p = part->mVertices[v];
        if (transformed) p = transform * p;
        mesh->xyz.push_back((double)p.x + offset[0]);
        mesh->xyz.push_back((double)p.y + offset[1]);
        mesh->xyz.push_back((double)p.z + offset[2]);
        aiVector3D n(0, 0, 0);
        // NOTE: a normal that is not finite (NaN, or a 1e39 beyond the library's float)
        // is taken as none, and made again from the faces.
        if (part->mNormals && std::isfinite(part->mNormals[v].x) &&
            std::isfinite(part->mNormals[v].y) && std::isfinite(part->mNormals[v].z)) {
            n = part->mNormals[v];
            if (transformed) n = (turn * n).NormalizeSafe();
        }
        mesh->normals.push_back(n.x);
        mesh->normals.push_back(n.y);
        mesh->normals.push_back(n.z);
        if (keep_colours) {
            // NOTE: a part without colours among parts with them is drawn light grey.
            aiColor4D c = part->mColors[0] ? part->mColors[0][v] : aiColor4D(0.7f, 0.7f, 0.7f, 1);
            mesh->colours.push_back(c.r);
            mesh->colours.push_back(c.g);
            mesh->colours.push_back(c.b);
        }
    }
    for (unsigned f = 0; f < part->mNumFaces; f++) {
        const aiFace &face = part->mFaces[f];
        if (face.mNumIndices == 0) continue;
        for (unsigned k = 0; k < face.mNumIndices; k++)
            if (face.mIndices[k] >= part->mNumVertices)
                return fail_load(error, file, 1, 1,
                                 "a face names vertex " + std::to_string(face.mIndices[k]) +
                                     " of a mesh of " + std::to_string(part->mNumVertices));
        mesh->faces.push_back(face.mNumIndices);
        for (unsigned k = 0; k < face.mNumIndices; k++)
            mesh->faces.push_back((uint32_t)(base + face.mIndices[k]));
        mesh_add_face_count(mesh, face.mNumIndices);
    }
    return true;
}

// Do all the colours of the scene's meshes agree? (Then they carry no information.)
bool colours_all_equal(const aiScene *scene) {
    bool first = true;
    aiColor4D seen;
    for (unsigned m = 0; m < scene->mNumMeshes; m++) {
        const aiMesh *part = scene->mMeshes[m];
        if (!part->mColors[0]) return false;
        for (unsigned v = 0; v < part->mNumVertices; v++) {
            if (first) {
                seen = part->mColors[0][v];
                first = false;
            } else if (!(part->mColors[0][v] == seen)) {
                return false;
            }
        }
    }
    return true;
}

// The record made empty but for its file, and false.
bool refuse(mesh_data *mesh) {
    std::string file = mesh->file;
    *mesh = mesh_data();
    mesh->file = file;
    return false;
}

// The pre-pass, the library, the gathering into the record.
bool import_with_library(const char *path, mesh_format format, std::string_view bytes,
                         mesh_data *mesh, load_error *error) {
    mesh_prepass_result pre;
    if (!mesh_prepass(path, format, std::string(bytes), &pre, error)) return false;
    if (pre.vertices == 0) return fail_load(error, path, 1, 1, "the file holds no vertices");

    Assimp::Importer importer;
    // NOTE: no post-processing: normals are made here (the library's smoothing with an
    // angle limit takes seconds for a million triangles), faces are not re-cut.
    unsigned flags = 0;
    const aiScene *scene = importer.ReadFileFromMemory(pre.text.data(), pre.text.size(), flags,
                                                       load_extension_of(path).c_str());
    // NOTE: the library holds what it read; the text is given back before the scene
    // is gathered, so the file's bytes and the record are never held at once.
    std::string().swap(pre.text);
    if (!scene) {
        std::string why = importer.GetErrorString();
        return fail_load(
            error, path, 1, 1,
            "the " + std::string(mesh_format_name(format)) +
                " reader refuses the file: " + (why.empty() ? "no reason given" : why));
    }
    std::vector<std::pair<unsigned, aiMatrix4x4>> parts;
    if (scene->mRootNode) {
        // NOTE: the DXF reader turns its z-up drawing y-up at the root; the world here
        // is z-up as the drawing is, so the root's turn is left out.
        aiMatrix4x4 undo_root;
        if (format == MESH_DXF)
            undo_root = aiMatrix4x4(scene->mRootNode->mTransformation).Inverse();
        gather(scene, scene->mRootNode, undo_root, &parts);
    }
    if (parts.empty())
        for (unsigned m = 0; m < scene->mNumMeshes; m++)
            parts.push_back({m, aiMatrix4x4()});
    bool any_colours = false;
    for (unsigned m = 0; m < scene->mNumMeshes; m++)
        if (scene->mMeshes[m]->mColors[0]) any_colours = true;
    // NOTE: the DXF reader colours every face from its layer even when the file sets
    // no colour; one colour for all is then no colour of the file's.
    if (format == MESH_DXF && any_colours && colours_all_equal(scene)) any_colours = false;
    for (const auto &part : parts)
        if (!append_mesh(path, scene->mMeshes[part.first], part.second, pre.offset, any_colours,
                         mesh, error))
            return false;
    return true;
}

// What every record gets after its reader: coordinates checked finite, colours on 0 to
// 1, the normals the file does not give, a point cloud told.
bool finish_mesh(const char *path, mesh_format format, mesh_data *mesh, load_error *error) {
    // NOTE: the text formats' coordinates are checked as they are read; a binary
    // file's floats (an STL facet, say) may still hold an infinity.
    for (size_t k = 0; k < mesh->xyz.size(); k++)
        if (!std::isfinite(mesh->xyz[k]))
            return fail_load(error, path, 1, 1,
                             "the " + std::string(mesh_format_name(format)) +
                                 " reader gives vertex " + std::to_string(k / 3) +
                                 " a coordinate that is not finite");
    mesh->format = format;
    if (mesh->xyz.empty()) return fail_load(error, path, 1, 1, "the file holds no vertices");
    // NOTE: the readers hand colours over as the file writes them: OFF (and some OBJ and
    // PLY writers) on 0 to 255; a colour above 1 means the whole mesh is on that scale.
    bool bytes_scale = false;
    for (float c : mesh->colours)
        if (c > 1.0f) bytes_scale = true;
    if (bytes_scale)
        for (float &c : mesh->colours)
            c /= 255.0f;
    // NOTE: a colour still outside 0 to 1 (an OBJ "v x y z r g b" of 421, or -20) is
    // clamped, not refused: it is a matter of shade, the geometry is sound, and a whole
    // surface is worth more than one colour. A colour that is not a number becomes 0.
    for (float &c : mesh->colours)
        c = c >= 0.0f ? std::fmin(c, 1.0f) : 0.0f;
    // NOTE: OBJ faces name shared vertices, but an OBJ corner has always been shaded as a
    // vertex of its own (sharp across a steep fold even where the fold's vertices are
    // shared); so are STL's welded corners, every one of which was a facet's own before;
    // PLY and OFF vertices keep one normal each, as their files share them.
    if (format == MESH_OBJ || format == MESH_STL)
        mesh_fill_corner_normals(mesh, MESH_SMOOTHING_ANGLE_DEGREES);
    else
        mesh_fill_normals(mesh, MESH_SMOOTHING_ANGLE_DEGREES);
    if (mesh->faces.empty()) {
        mesh->point_cloud = 1;
        mesh->point_count = mesh->xyz.size() / 3;
        // A cloud keeps the normals its file gives (a scan's), to be lit by; none
        // else, as there are no faces to make them from.
        bool given = false;
        for (float n : mesh->normals)
            given = given || n != 0.0f;
        if (!given) mesh->normals.clear();
    }
    return true;
}

} // namespace

void mesh_add_face_count(mesh_data *mesh, uint32_t n) {
    if (n == 1)
        mesh->point_count++;
    else if (n == 2)
        mesh->line_count++;
    else if (n >= 3) {
        mesh->face_count++;
        if (n == 3) mesh->triangle_count++;
    }
}

void mesh_take_faces(mesh_data *mesh, mesh_data *part) {
    mesh->faces.insert(mesh->faces.end(), part->faces.begin(), part->faces.end());
    mesh->face_count += part->face_count;
    mesh->triangle_count += part->triangle_count;
    mesh->line_count += part->line_count;
    mesh->point_count += part->point_count;
    std::vector<uint32_t>().swap(part->faces);
}

// The bytes, the format's reader (or the library), the record completed.
bool load_mesh(const char *path, mesh_data *mesh, load_error *error) {
    *mesh = mesh_data();
    mesh->file = path;
    mesh_format format = mesh_format_of(path);
    if (format == MESH_UNKNOWN) {
        std::string ext = load_extension_of(path);
        return fail_load(
            error, path, 1, 1,
            (ext.empty() ? std::string("no extension") : "unknown extension \"." + ext + "\"") +
                ": surfaces are read from " + mesh_extension_list() + " files");
    }
    mesh_bytes file;
    if (!mesh_bytes_open(path, &file, error)) return false;
    if (file.bytes.empty()) {
        mesh_bytes_close(&file);
        return fail_load(error, path, 1, 1, "the file is empty");
    }
    const mesh_format_row *row = mesh_format_row_of(format);
    bool read = row->read ? row->read(path, file.bytes, mesh, error)
                          : import_with_library(path, format, file.bytes, mesh, error);
    // NOTE: a file another program writes or cuts short while it is read gives neither a
    // record nor a refusal of its own: what was read is not the file.
    if (mesh_bytes_changed(&file)) {
        mesh_bytes_close(&file);
        refuse(mesh);
        return fail_load(error, path, 1, 1, "cannot read: the file changed while it was read");
    }
    // NOTE: the file's bytes are given back before the normals are made: the record
    // holds all that is kept of them.
    mesh_bytes_close(&file);
    if (!read || !finish_mesh(path, format, mesh, error)) return refuse(mesh);
    return true;
}
// (x, y, z) -> (x, -z, y) for points and normals.
void mesh_turn_y_up(mesh_data *mesh) {
    for (size_t k = 0; k + 2 < mesh->xyz.size(); k += 3) {
        double y = mesh->xyz[k + 1], z = mesh->xyz[k + 2];
        mesh->xyz[k + 1] = -z;
        mesh->xyz[k + 2] = y;
    }
    for (size_t k = 0; k + 2 < mesh->normals.size(); k += 3) {
        float y = mesh->normals[k + 1], z = mesh->normals[k + 2];
        mesh->normals[k + 1] = -z;
        mesh->normals[k + 2] = y;
    }
}
