// Our own mesh readers: an OBJ read in any number of chunks, and a PLY text and an OFF in
// any number of parts, give the same record and the same refusal as read whole; vertices stay
// shared as the file shares them, a corner that gives a shared vertex another normal gets a vertex
// of its own; PLY's property types, STL's facet colours and OFF's normals and colours; a mesh read
// from a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "loaders/meshes/mesh_import.h"
#include "loaders/meshes/mesh_read.h"
#include "tests/support/test_files.h"

namespace {

// A mesh of vertices (x y z) and faces, loaded from a file written with the bytes.
mesh_data load(const std::string &name, const std::string &bytes) {
    mesh_data mesh;
    load_error error;
    EXPECT_TRUE(load_mesh(write_test_file(name, bytes).c_str(), &mesh, &error))
        << format_load_error(error);
    return mesh;
}

TEST(MeshReaders, AnObjInChunksGivesWhatItGivesWhole) {
    // Negative indices that reach into an earlier chunk, normals counted back, colours
    // on some vertices, lines and points, and faults late in the file.
    std::string grid;
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 6; i++)
            grid += "v " + std::to_string(i) + " " + std::to_string(j) + " " +
                    std::to_string((i * j) % 3) + ((i + j) % 4 ? "\n" : " 0.5 0.25 1\n");
    std::string faces;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 5; i++) {
            int a = j * 6 + i + 1;
            faces += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                     std::to_string(a + 7) + "\nf " + std::to_string(a) + " " +
                     std::to_string(a + 7) + " " + std::to_string(a + 6) + "\n";
        }
    const struct {
        const char *name;
        std::string text;
        const char *refusal; // after "file:", or "" when it loads
    } cases[] = {
        {"grid", grid + faces, ""},
        {"back",
         grid +
             "# tail\nf -1 -2 -3\nvn 0 0 1\nvn 1 0 0\nf -4//-1 -5//-2 -6//-1\n"
             "l 1 2 3 -1\np 4 -2\n" +
             faces,
         ""},
        // The first normal a corner names is counted back to the file's first vn.
        {"normal-back", grid + "vn 0 0 -1\nf 1//-1 2//-1 8//-1\n" + faces, ""},
        {"forward", "f 1 2 3\n" + grid + "f 1 2 40\n",
         "38:7: face corner \"40\" names vertex 40, but the file has 36 vertices"},
        {"word", grid + faces + "v 1 2 north\n",
         "87:7: vertex coordinate \"north\" is not a number"},
        {"reach", grid + "f -1 -2 -37\n",
         "37:9: face corner \"-37\" reaches back past the first vertex (36 defined so far)"},
        {"zero", grid + faces + "f 1 0 2\n",
         "87:5: face corner \"0\" names vertex 0; OBJ counts vertices from 1"},
        {"short", grid + "f 1 2\n" + faces,
         "37:1: a face needs at least 3 corners, this one has 2"},
        {"tiny", "v 1 2 3", ""}, // fewer bytes than chunks
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data whole;
        load_error whole_error;
        bool read = mesh_read_obj_parts("t.obj", c.text, 1, &whole, &whole_error);
        EXPECT_EQ(read, *c.refusal == 0);
        if (!read) {
            EXPECT_EQ(format_load_error(whole_error), std::string("t.obj:") + c.refusal);
        }
        for (size_t parts = 2; parts <= 9; parts++) {
            SCOPED_TRACE(parts);
            mesh_data mesh;
            load_error error;
            EXPECT_EQ(mesh_read_obj_parts("t.obj", c.text, parts, &mesh, &error), read);
            if (!read) {
                EXPECT_EQ(format_load_error(error), format_load_error(whole_error));
                continue;
            }
            EXPECT_EQ(mesh.xyz, whole.xyz);
            EXPECT_EQ(mesh.faces, whole.faces);
            EXPECT_EQ(mesh.normals, whole.normals);
            EXPECT_EQ(mesh.colours, whole.colours);
            EXPECT_EQ(mesh.face_count, whole.face_count);
            EXPECT_EQ(mesh.line_count, whole.line_count);
            EXPECT_EQ(mesh.point_count, whole.point_count);
        }
    }
    load_error error;
    mesh_data normal_back;
    ASSERT_TRUE(mesh_read_obj_parts("t.obj", cases[2].text, 1, &normal_back, &error));
    ASSERT_EQ(normal_back.normals.size(), normal_back.xyz.size());
    EXPECT_EQ(normal_back.normals[3 * normal_back.faces[1] + 2], -1);
    // What the back case gives: the face counted back names the last three vertices, the
    // line through four corners is three pieces, the points two.
    mesh_data back;
    ASSERT_TRUE(mesh_read_obj_parts("t.obj", cases[1].text, 4, &back, &error));
    EXPECT_EQ(back.line_count, 3u);
    EXPECT_EQ(back.point_count, 2u);
    EXPECT_EQ(back.face_count, 52u);
    ASSERT_GE(back.faces.size(), 4u);
    EXPECT_EQ(back.faces[0], 3u);
    EXPECT_EQ(std::vector<uint32_t>(back.faces.begin() + 1, back.faces.begin() + 4),
              (std::vector<uint32_t>{35, 34, 33}));
}

TEST(MeshReaders, VerticesStaySharedAndANormalOfTheirOwnSplitsThem) {
    // A square of two triangles: four vertices, not six.
    mesh_data square = load("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n");
    EXPECT_EQ(square.xyz.size(), 12u);
    // Vertex 2 and 3 are named with normal 1 by the first face and normal 2 (or none) by
    // the second: each pairing is a vertex of its own, with its normal.
    mesh_data split = load("split.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvn 0 0 1\n"
                                        "vn 0.6 0 0.8\nf 1//1 2//1 3//1\nf 2//2 4//2 3\n");
    ASSERT_EQ(split.faces.size(), 8u);
    EXPECT_EQ(split.xyz.size() / 3, 6u);
    auto normal_z = [&](size_t corner) { return split.normals[3 * split.faces[corner] + 2]; };
    EXPECT_FLOAT_EQ(normal_z(1), 1);
    EXPECT_FLOAT_EQ(normal_z(2), 1);
    EXPECT_FLOAT_EQ(normal_z(5), 0.8f);
    EXPECT_FLOAT_EQ(normal_z(6), 0.8f);
    EXPECT_NEAR(normal_z(7), 1, 1e-5); // no vn: made from its face (in z = 0)
    EXPECT_NE(split.faces[2], split.faces[5]);
    // A steep fold along a shared edge: the edge's two vertices get one copy each for the
    // other side; a gentle fold keeps four vertices.
    mesh_data steep =
        load("steep.obj", "v 0 0 0\nv 0 1 0\nv -1 0 0\nv 0.2 0 0.98\nf 1 2 3\nf 2 1 4\n");
    EXPECT_EQ(steep.xyz.size() / 3, 6u);
    mesh_data gentle =
        load("gentle.obj", "v 0 0 0\nv 0 1 0\nv -1 0 0\nv 1 0 0.2\nf 1 2 3\nf 2 1 4\n");
    EXPECT_EQ(gentle.xyz.size() / 3, 4u);
    // Vertices no face names are left out of a surface.
    mesh_data stray = load("stray.obj", "v 0 0 0\nv 9 9 9\nv 1 0 0\nv 0 1 0\nf 1 3 4\n");
    EXPECT_EQ(stray.xyz.size(), 9u);
}

// A binary PLY in the byte order given: a header, then the records' bytes.
std::string ply_binary(bool big, const std::string &properties, const std::string &body) {
    return std::string("ply\nformat ") + (big ? "binary_big_endian" : "binary_little_endian") +
           " 1.0\n" + properties + "end_header\n" + body;
}

// The bytes of a value in an order.
template <typename T> std::string bytes_of(T value, bool big) {
    std::string b((const char *)&value, sizeof value);
    if (big) b = std::string(b.rbegin(), b.rend());
    return b;
}

TEST(MeshReaders, PlyTypesColoursAndNormalsInEitherOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // ushort colours, short coordinates after a float normal, a ushort list count of
        // uint indices.
        std::string body;
        const int16_t points[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const uint16_t reds[3] = {65535, 0, 32767};
        for (int v = 0; v < 3; v++) {
            body += bytes_of(0.0f, big) + bytes_of(0.0f, big) + bytes_of(-1.0f, big);
            for (int k = 0; k < 3; k++)
                body += bytes_of(points[v][k], big);
            body += bytes_of(reds[v], big);
        }
        body += bytes_of((uint16_t)3, big);
        for (uint32_t i : {0u, 1u, 2u})
            body += bytes_of(i, big);
        mesh_data mesh = load("types.ply", ply_binary(big,
                                                      "element vertex 3\nproperty float nx\n"
                                                      "property float ny\nproperty float nz\n"
                                                      "property short x\nproperty short y\n"
                                                      "property short z\nproperty ushort red\n"
                                                      "element face 1\nproperty list ushort "
                                                      "uint vertex_indices\n",
                                                      body));
        ASSERT_EQ(mesh.xyz.size(), 9u);
        EXPECT_EQ(mesh.xyz[3], 1);
        EXPECT_EQ(mesh.xyz[7], 1);
        EXPECT_EQ(mesh.triangle_count, 1u);
        ASSERT_EQ(mesh.normals.size(), 9u);
        EXPECT_EQ(mesh.normals[2], -1); // the file's own, though the face points up
        ASSERT_EQ(mesh.colours.size(), 9u);
        EXPECT_FLOAT_EQ(mesh.colours[0], 1);
        EXPECT_FLOAT_EQ(mesh.colours[3], 0);
        EXPECT_NEAR(mesh.colours[6], 0.5, 1e-4);
    }
    // Text: r g b names, float colours, the face element before the vertices.
    mesh_data text = load("faces-first.ply",
                          "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int "
                          "vertex_index\nelement vertex 3\nproperty double x\nproperty double y\n"
                          "property double z\nproperty float r\nproperty float g\n"
                          "property float b\nend_header\n3 0 1 2\n512000.01 7000000.02 1 0.5 0 0\n"
                          "512001 7000000 1 0 1 0\n512000 7000001 1 0 0 1\n");
    ASSERT_EQ(text.xyz.size(), 9u);
    EXPECT_EQ(text.xyz[0], 512000.01); // the file's double, not a float's neighbour
    EXPECT_EQ(text.xyz[1], 7000000.02);
    EXPECT_EQ(text.triangle_count, 1u);
    ASSERT_EQ(text.colours.size(), 9u);
    EXPECT_FLOAT_EQ(text.colours[0], 0.5f);
}

// A binary STL of facets with the attribute words given, its header beginning head.
std::string stl_binary(const std::string &head, const std::vector<uint16_t> &attributes) {
    std::string b = head;
    b.resize(80, ' ');
    uint32_t n = (uint32_t)attributes.size();
    b.append((const char *)&n, 4);
    for (size_t k = 0; k < attributes.size(); k++) {
        float values[12] = {0, 0, 1, 0, 0, (float)k, 1, 0, (float)k, 0, 1, (float)k};
        b.append((const char *)values, sizeof values);
        b.append((const char *)&attributes[k], 2);
    }
    return b;
}

TEST(MeshReaders, StlFacetColoursInBothConventions) {
    const uint16_t low = 0x8000 | 31, high = 0x8000 | 31 << 10;
    const struct {
        const char *name;
        std::string bytes;
        bool colours;
        float first[3], second[3], third[3];
    } cases[] = {
        // Blue in the low bits; a facet without a colour is grey.
        {"plain.stl",
         stl_binary("plain", {low, 0, high}),
         true,
         {0, 0, 1},
         {0.6f, 0.6f, 0.6f},
         {1, 0, 0}},
        // After "COLOR=" red is in the low bits and the header's colour is the default.
        {"header.stl",
         stl_binary(std::string("COLOR=\x00\xff\x00\xff", 10), {low, 0, high}),
         true,
         {1, 0, 0},
         {0, 1, 0},
         {0, 0, 1}},
        {"none.stl", stl_binary("COLOR=", {0, 0, 0}), false, {}, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh = load(c.name, c.bytes);
        EXPECT_EQ(mesh.triangle_count, 3u);
        ASSERT_EQ(mesh.colours.size(), c.colours ? mesh.xyz.size() : 0u);
        if (!c.colours) continue;
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(mesh.colours[9 * 0 + k], c.first[k]);
            EXPECT_FLOAT_EQ(mesh.colours[9 * 1 + 3 + k], c.second[k]);
            EXPECT_FLOAT_EQ(mesh.colours[9 * 2 + 6 + k], c.third[k]);
        }
    }
    // Text with two solids: both are read.
    mesh_data two = load("two.stl", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                    "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n"
                                    "solid b\nfacet normal 0 0 1\nouter loop\nvertex 0 0 1\n"
                                    "vertex 1 0 1\nvertex 0 1 1\nendloop\nendfacet\nendsolid b\n");
    EXPECT_EQ(two.triangle_count, 2u);
}

TEST(MeshReaders, AStlTextInPiecesGivesWhatItGivesWhole) {
    std::string facets;
    for (int k = 0; k < 12; k++)
        facets += "  facet normal 0 0 " + std::to_string(k % 2 ? 1 : -1) + "\n    outer loop\n" +
                  "      vertex " + std::to_string(k) + " 0 0\n      vertex 1 " +
                  std::to_string(k) + " 0\n      vertex 0 1 " + std::to_string(k) +
                  "\n    endloop\n  endfacet\n";
    const std::string solid =
        "solid t\n" + facets + "endsolid t\nsolid u\n" + facets + "endsolid u\n";
    const struct {
        const char *name;
        std::string text;
        const char *refusal; // after "file:", or "" when it reads
    } cases[] = {
        {"two solids", solid, ""},
        {"late word", solid + "solid v\nfacet normal 0 0 1\nvertex 1 2 x\n",
         "175:12: vertex coordinate \"x\" is not a number"},
        {"four vertices",
         solid + "facet normal 0 0 1\nvertex 0 0 0\nvertex 0 0 0\n"
                 "vertex 0 0 0\nvertex 1 1 1\n",
         "1:1: the STL reader refuses the file: STL: Invalid number of vertices"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data whole;
        load_error whole_error;
        bool read = mesh_read_stl_text_parts("t.stl", c.text, 1, &whole, &whole_error);
        EXPECT_EQ(read, *c.refusal == 0);
        if (!read) {
            EXPECT_EQ(format_load_error(whole_error), std::string("t.stl:") + c.refusal);
        } else {
            EXPECT_EQ(whole.triangle_count, 24u);
        }
        for (size_t parts = 2; parts <= 9; parts++) {
            SCOPED_TRACE(parts);
            mesh_data mesh;
            load_error error;
            EXPECT_EQ(mesh_read_stl_text_parts("t.stl", c.text, parts, &mesh, &error), read);
            if (!read) {
                EXPECT_EQ(format_load_error(error), format_load_error(whole_error));
                continue;
            }
            EXPECT_EQ(mesh.xyz, whole.xyz);
            EXPECT_EQ(mesh.normals, whole.normals);
            EXPECT_EQ(mesh.faces, whole.faces);
            EXPECT_EQ(mesh.triangle_count, whole.triangle_count);
        }
    }
}

TEST(MeshReaders, APlyTextAndAnOffInPartsGiveWhatTheyGiveWhole) {
    // A 7 x 7 grid of vertices with colours (and, in PLY, normals), quads and triangles
    // between them, comments and blank lines among the records.
    std::string ply_vertices, off_vertices, ply_faces, off_faces;
    int count = 0;
    for (int j = 0; j < 7; j++)
        for (int i = 0; i < 7; i++, count++) {
            const std::string p = std::to_string(i) + " " + std::to_string(j) + " " +
                                  std::to_string((i * j) % 4) + ".25";
            ply_vertices += p + " 0 0 1 " + std::to_string(i * 30) + " 20 200\n";
            off_vertices += p + " 0.5 0.25 " + std::to_string(j / 7.0) + (j % 3 ? "\n" : "\n\n");
        }
    int faces = 0;
    for (int j = 0; j < 6; j++)
        for (int i = 0; i < 6; i++, faces++) {
            const int v = 7 * j + i;
            const std::string f =
                (i + j) % 2 ? "4 " + std::to_string(v) + " " + std::to_string(v + 1) + " " +
                                  std::to_string(v + 8) + " " + std::to_string(v + 7)
                            : "3 " + std::to_string(v) + " " + std::to_string(v + 1) + " " +
                                  std::to_string(v + 8);
            ply_faces += f + "\n";
            off_faces += f + (i == 3 ? "  # a comment\n# a line of comment\n" : "\n");
        }
    const std::string ply_head =
        "ply\nformat ascii 1.0\nelement vertex " + std::to_string(count) +
        "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\n"
        "property float ny\nproperty float nz\nproperty uchar red\nproperty uchar green\n"
        "property uchar blue\nelement face " +
        std::to_string(faces) +
        "\nproperty list uchar int vertex_indices\nelement edge 1\nproperty int a\n"
        "end_header\n";
    const std::string ply = ply_head + ply_vertices + ply_faces + "7\n";
    const std::string off = "COFF\n" + std::to_string(count) + " " + std::to_string(faces) +
                            " 0\n" + off_vertices + off_faces;
    // The file with its line at 1-based number line replaced.
    auto with_line = [](const std::string &text, int line, const std::string &instead) {
        size_t at = 0;
        for (int k = 1; k < line; k++)
            at = text.find('\n', at) + 1;
        return text.substr(0, at) + instead + text.substr(text.find('\n', at));
    };
    const struct {
        const char *name;
        std::string text;
        const char *refusal; // after "file:", or "" when it reads
    } cases[] = {
        {"ply", ply, ""},
        {"off", off, ""},
        {"ply late word", with_line(ply, 80, "3 1 2 x"), "80:7: \"x\" is not a number"},
        {"ply index", with_line(ply, 90, "3 1 2 49"),
         "90:7: face corner \"49\" names vertex 49, but the file has 49 vertices (counted "
         "from 0)"},
        // The first fault in file order, though a later part ends short.
        {"ply two faults", with_line(ply.substr(0, ply.size() - 30), 20, "1 2"),
         "20:4: vertex record ends before property \"z\""},
        {"ply short", ply.substr(0, ply.size() - 2),
         "103:1: the header announces 1 edge records, the file ends after 0"},
        {"off late word", with_line(off, 80, "3 0 1 y"),
         "80:7: face corner \"y\" is not a vertex number"},
        {"off vertex", with_line(off, 30, "1 2"), "30:4: vertex has 2 coordinates, needs 3"},
        {"off short", off.substr(0, off.size() - 40),
         "112:6: the header announces 36 faces, the file ends after 34"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool is_ply = c.text.compare(0, 3, "ply") == 0;
        auto read = is_ply ? mesh_read_ply_parts : mesh_read_off_parts;
        mesh_data whole;
        load_error whole_error;
        bool ok = read("t", c.text, 1, &whole, &whole_error);
        EXPECT_EQ(ok, *c.refusal == 0) << format_load_error(whole_error);
        if (!ok) {
            EXPECT_EQ(format_load_error(whole_error), std::string("t:") + c.refusal);
        } else {
            EXPECT_EQ(whole.xyz.size(), 3u * count);
            EXPECT_EQ(whole.face_count, (size_t)faces);
            EXPECT_EQ(whole.colours.size(), 3u * count);
        }
        for (size_t parts = 2; parts <= 9; parts++) {
            SCOPED_TRACE(parts);
            mesh_data mesh;
            load_error error;
            EXPECT_EQ(read("t", c.text, parts, &mesh, &error), ok);
            if (!ok) {
                EXPECT_EQ(format_load_error(error), format_load_error(whole_error));
                continue;
            }
            EXPECT_EQ(mesh.xyz, whole.xyz);
            EXPECT_EQ(mesh.normals, whole.normals);
            EXPECT_EQ(mesh.colours, whole.colours);
            EXPECT_EQ(mesh.faces, whole.faces);
            EXPECT_EQ(mesh.face_count, whole.face_count);
            EXPECT_EQ(mesh.triangle_count, whole.triangle_count);
        }
    }
}

TEST(MeshReaders, OffNormalsColoursAndAFileOfVerticesAlone) {
    mesh_data normals = load("normals.off", "NOFF\n3 1 0\n0 0 0 1 0 0\n1 0 0 1 0 0\n"
                                            "0 1 0 1 0 0\n3 0 1 2\n");
    ASSERT_EQ(normals.normals.size(), 9u);
    EXPECT_EQ(normals.normals[0], 1); // the file's, not the face's
    // Colours of three or four parts, on 0 to 255 or 0 to 1.
    const struct {
        const char *name, *text;
        float red;
    } colours[] = {
        {"rgb.off", "COFF\n3 1 0\n0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n", 1},
        {"rgba.off", "COFF\n3 1 0\n0 0 0 0.5 0 0 1\n1 0 0 0 1 0 1\n0 1 0 0 0 1 1\n3 0 1 2\n", 0.5f},
    };
    for (const auto &c : colours) {
        SCOPED_TRACE(c.name);
        mesh_data mesh = load(c.name, c.text);
        ASSERT_EQ(mesh.colours.size(), 9u);
        EXPECT_FLOAT_EQ(mesh.colours[0], c.red);
        EXPECT_FLOAT_EQ(mesh.colours[4], 1);
    }
    mesh_data cloud = load("cloud.off", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n");
    EXPECT_EQ(cloud.point_cloud, 1);
    EXPECT_EQ(cloud.point_count, 3u);
}

TEST(MeshReaders, AMeshComesThroughAFifo) {
    const std::string path = test_folder() + "/through.obj";
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    std::thread writer([&] {
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return;
        std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", f);
        std::fclose(f);
    });
    mesh_data mesh;
    load_error error;
    EXPECT_TRUE(load_mesh(path.c_str(), &mesh, &error)) << format_load_error(error);
    writer.join();
    EXPECT_EQ(mesh.triangle_count, 1u);
    EXPECT_EQ(mesh.xyz.size(), 9u);
    unlink(path.c_str());
}

} // namespace
