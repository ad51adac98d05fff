// The scene as glTF 2.0 binary, built with tinygltf: a root node that turns the mine
// grid's z-up into glTF's y-up, under it one node per group (its name the group's, its
// translation the local origin, so true coordinates come back), each with one mesh whose
// primitives are the group's triangles, block boxes, line segments and points in vertex
// colours, and a child node per text label, named by its text.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "export/export_scene.h"
#include "generic/viewer/version.h"

namespace {

using tinygltf::Value;

// Appends the bytes of n floats, one buffer view and one accessor over them; the
// accessor's number. With bounds, its min and max (glTF asks them of positions).
int add_accessor(tinygltf::Model *model, const std::vector<float> &values, int components,
                 bool bounds) {
    tinygltf::Buffer &buffer = model->buffers[0];
    size_t offset = buffer.data.size();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(values.data());
    buffer.data.insert(buffer.data.end(), bytes, bytes + values.size() * sizeof(float));

    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = offset;
    view.byteLength = values.size() * sizeof(float);
    view.target = TINYGLTF_TARGET_ARRAY_BUFFER;
    model->bufferViews.push_back(view);

    tinygltf::Accessor accessor;
    accessor.bufferView = (int)model->bufferViews.size() - 1;
    accessor.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    accessor.count = values.size() / components;
    accessor.type = components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
    if (bounds) {
        accessor.minValues.assign(components, HUGE_VAL);
        accessor.maxValues.assign(components, -HUGE_VAL);
        for (size_t k = 0; k < values.size(); k++) {
            double v = values[k];
            accessor.minValues[k % components] = std::fmin(accessor.minValues[k % components], v);
            accessor.maxValues[k % components] = std::fmax(accessor.maxValues[k % components], v);
        }
    }
    model->accessors.push_back(accessor);
    return (int)model->accessors.size() - 1;
}

// The material of a kind of primitive: lit or not (KHR_materials_unlit), opaque or
// blended; made when first needed (an unused one would be flagged), then shared.
int material_for(tinygltf::Model *model, int slots[2][2], bool lit, bool blended) {
    int &slot = slots[lit][blended];
    if (slot >= 0) return slot;
    tinygltf::Material m;
    m.name = std::string(lit ? "lit" : "unlit") + (blended ? " blended" : "");
    m.pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 1};
    m.pbrMetallicRoughness.metallicFactor = 0;
    m.pbrMetallicRoughness.roughnessFactor = 1;
    m.doubleSided = true;
    m.alphaMode = blended ? "BLEND" : "OPAQUE";
    if (!lit) m.extensions["KHR_materials_unlit"] = Value(Value::Object());
    model->materials.push_back(m);
    slot = (int)model->materials.size() - 1;
    return slot;
}

// One primitive of the group's mesh from its vertices; none when there are none.
void add_primitive(tinygltf::Model *model, tinygltf::Mesh *mesh, int materials[2][2],
                   const std::vector<export_vertex> &vertices, int mode, bool lit, bool blended,
                   const char *kind, float point_size = 0) {
    if (vertices.empty()) return;
    int material = material_for(model, materials, lit, blended);
    std::vector<float> positions, normals, colours;
    positions.reserve(vertices.size() * 3);
    colours.reserve(vertices.size() * 4);
    for (const export_vertex &v : vertices) {
        positions.insert(positions.end(), v.position, v.position + 3);
        if (lit) normals.insert(normals.end(), v.normal, v.normal + 3);
        colours.insert(colours.end(), v.colour, v.colour + 4);
    }
    tinygltf::Primitive p;
    p.mode = mode;
    p.material = material;
    p.attributes["POSITION"] = add_accessor(model, positions, 3, true);
    if (lit) p.attributes["NORMAL"] = add_accessor(model, normals, 3, false);
    p.attributes["COLOR_0"] = add_accessor(model, colours, 4, false);
    Value::Object extras;
    extras["kind"] = Value(std::string(kind));
    if (point_size > 0) extras["point_size"] = Value((double)point_size);
    p.extras = Value(std::move(extras));
    mesh->primitives.push_back(p);
}

Value numbers(const double *v, int n) {
    Value::Array a;
    for (int k = 0; k < n; k++)
        a.push_back(Value(v[k]));
    return Value(std::move(a));
}

Value floats(const float *v, int n) {
    double d[16];
    for (int k = 0; k < n; k++)
        d[k] = v[k];
    return numbers(d, n);
}

// The viewer's camera, window and background, for the page and for anyone who wants
// the view the stream set.
Value view_extras(const export_scene &scene) {
    const export_view &v = scene.view;
    Value::Object view;
    view["azimuth"] = Value(v.azimuth);
    view["dip"] = Value(v.dip);
    view["target"] = floats(v.target, 3);
    float eye[3] = {v.pan_x, v.pan_y, v.distance};
    view["eye"] = floats(eye, 3);
    view["fov"] = Value((double)v.fov);
    view["near"] = Value((double)v.near_z);
    view["far"] = Value((double)v.far_z);
    double window[2] = {(double)scene.width, (double)scene.height};
    view["window"] = numbers(window, 2);
    view["background"] = floats(scene.background, 4);
    // NOTE: glTF cannot clip; the planes in force travel here, and the page applies them.
    Value::Array planes;
    for (int i = 0; i < v.clip_count && i < 6; i++)
        planes.push_back(numbers(v.clip_planes[i], 4));
    if (!planes.empty()) view["clip_planes"] = Value(std::move(planes));
    Value::Object extras;
    extras["orv_view"] = Value(std::move(view));
    extras["up"] = Value(std::string("z"));
    if (scene.has_origin) extras["origin"] = numbers(scene.origin, 3);
    return Value(std::move(extras));
}

} // namespace

int export_glb(const export_scene &scene, std::string *bytes, std::string *why) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = std::string("orv ") + ORV_VERSION;
    model.buffers.resize(1);
    int materials[2][2] = {{-1, -1}, {-1, -1}};

    tinygltf::Node root;
    root.name = scene.title.empty() ? "orv scene" : scene.title;
    // NOTE: a quarter turn about x takes the data's z-up to glTF's y-up.
    root.rotation = {-std::sqrt(0.5), 0, 0, std::sqrt(0.5)};
    root.extras = view_extras(scene);
    model.nodes.push_back(root);

    for (const export_group &g : scene.groups) {
        tinygltf::Node node;
        node.name = g.label;
        if (scene.has_origin)
            node.translation = {scene.origin[0], scene.origin[1], scene.origin[2]};
        Value::Object extras;
        extras["object"] = Value(g.object);
        extras["category"] = Value(g.category);
        extras["visible"] = Value(g.visible != 0);
        extras["blended"] = Value(g.blended != 0);
        node.extras = Value(std::move(extras));

        tinygltf::Mesh mesh;
        mesh.name = g.label;
        bool b = g.blended != 0;
        add_primitive(&model, &mesh, materials, g.triangles, TINYGLTF_MODE_TRIANGLES, true, b,
                      "triangles");
        add_primitive(&model, &mesh, materials, g.boxes, TINYGLTF_MODE_TRIANGLES, true, b,
                      "blocks");
        add_primitive(&model, &mesh, materials, g.lines, TINYGLTF_MODE_LINE, false, b, "lines");
        for (const export_points &run : g.points)
            add_primitive(&model, &mesh, materials, run.vertices, TINYGLTF_MODE_POINTS, false, b,
                          "points", run.size);
        if (!mesh.primitives.empty()) {
            model.meshes.push_back(mesh);
            node.mesh = (int)model.meshes.size() - 1;
        }
        int index = (int)model.nodes.size();
        model.nodes.push_back(node);
        model.nodes[0].children.push_back(index);
        for (const export_label &label : g.labels) {
            tinygltf::Node text;
            text.name = label.text;
            text.translation = {label.position[0], label.position[1], label.position[2]};
            Value::Object le;
            le["label"] = Value(label.text);
            le["colour"] = floats(label.colour, 4);
            text.extras = Value(std::move(le));
            model.nodes[index].children.push_back((int)model.nodes.size());
            model.nodes.push_back(text);
        }
    }
    for (const tinygltf::Material &m : model.materials)
        if (!m.extensions.empty()) {
            model.extensionsUsed.push_back("KHR_materials_unlit");
            break;
        }
    if (model.buffers[0].data.empty()) model.buffers.clear();

    tinygltf::Scene s;
    s.name = root.name;
    s.nodes.push_back(0);
    model.scenes.push_back(s);
    model.defaultScene = 0;

    std::ostringstream out;
    tinygltf::TinyGLTF writer;
    if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
        *why = "the glTF writer refused the scene";
        return 0;
    }
    *bytes = out.str();
    return 1;
}
