// Meshes as a hostile user hands them over: normals that are not numbers or beyond a
// float (made again from the faces), a PLY whose vertices have no coordinates, and
// binary STL files whose size does not fit their facet count (each refused by name).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "loaders/meshes/mesh_import.h"
#include "tests/support/test_files.h"

namespace {

// Binary STL of count facets in z = 0, each with the normal given; the count written
// in its header may differ (written), and extra bytes may follow.
std::string binary_stl(uint32_t count, float normal, uint32_t written, size_t extra = 0) {
    std::string b(80, ' ');
    b.append((const char *)&written, 4);
    for (uint32_t k = 0; k < count; k++) {
        float values[12] = {normal, normal, normal, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        b.append((const char *)values, sizeof values);
        b.append(2, '\0');
    }
    b.append(extra, '\0');
    return b;
}

TEST(HostileMeshes, NormalsThatAreNotFiniteAreMadeAgain) {
    struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"nan.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn nan nan nan\nf 1//1 2//1 3//1\n"},
        {"huge.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1e39 0 0\nf 1//1 2//1 3//1\n"},
        {"nan.stl", "solid t\nfacet normal nan nan nan\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                    "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"},
        {"huge.stl", "solid t\nfacet normal 0 1e39 0\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                     "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n"},
        {"nan-binary.stl", binary_stl(1, NAN, 1)},
        {"inf-binary.stl", binary_stl(1, INFINITY, 1)},
        // A normal of no length gives no side: the face's own, as wound.
        {"none.stl", binary_stl(1, 0.0f, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_mesh(write_test_file(c.name, c.bytes).c_str(), &mesh, &error))
            << format_load_error(error);
        ASSERT_EQ(mesh.normals.size(), mesh.xyz.size());
        for (size_t k = 0; k < mesh.normals.size(); k += 3) {
            EXPECT_TRUE(std::isfinite(mesh.normals[k]) && std::isfinite(mesh.normals[k + 1]) &&
                        std::isfinite(mesh.normals[k + 2]))
                << "vertex " << k / 3;
            EXPECT_NEAR(mesh.normals[k + 2], 1, 1e-5) << "vertex " << k / 3;
        }
    }
}

TEST(HostileMeshes, RefusedByName) {
    const std::string ply_head = "ply\nformat ascii 1.0\n";
    struct {
        const char *name;
        std::string bytes;
        std::string expected; // after the folder
    } cases[] = {
        {"noxyz.ply",
         ply_head +
             "element vertex 3\nproperty float u\nproperty float v\nend_header\n0 0\n1 0\n0 1\n",
         "noxyz.ply:3:9: element \"vertex\" has no x, y, z property: its vertices would have no "
         "place"},
        {"noz.ply",
         ply_head + "element vertex 1\nproperty float x\nproperty float y\nend_header\n0 0\n",
         "noz.ply:3:9: element \"vertex\" has no z property: its vertices would have no place"},
        {"short.stl", binary_stl(2, 0, 3),
         "short.stl:1:1: a binary STL whose header counts 3 facets is 234 bytes long, but the "
         "file has 184 (it ends after 2 whole facets)"},
        {"padded.stl", binary_stl(1, 0, 1, 60),
         "padded.stl:1:1: a binary STL whose header counts 1 facets is 134 bytes long, but the "
         "file has 194 (room for 2 facets: the count is wrong, or bytes follow the facets)"},
        {"tiny.stl", std::string("\x01\x02\x03\0", 4),
         "tiny.stl:1:1: a binary STL needs 84 bytes for its header and facet count, but the "
         "file has 4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_test_file(c.name, c.bytes);
        mesh_data mesh;
        load_error error;
        EXPECT_FALSE(load_mesh(path.c_str(), &mesh, &error));
        EXPECT_TRUE(mesh.xyz.empty());
        std::string text = format_load_error(error);
        const size_t slash = text.rfind('/', text.find(':'));
        EXPECT_EQ(slash == std::string::npos ? text : text.substr(slash + 1), c.expected);
    }
}

} // namespace
