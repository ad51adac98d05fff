// The mesh loader on small files written by the tests: what each format gives (faces as
// the file has them, normals, colours, point clouds), coordinates that keep their
// centimetres at mine-grid size, and the refusals with their places.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "loaders/meshes/mesh_import.h"
#include "tests/support/test_files.h"

namespace {

const char SQUARE_AND_TRIANGLE_OBJ[] = "# a square and a triangle, counter-clockwise from above\n"
                                       "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\n"
                                       "f 1 2 3 4\n"
                                       "f 2 5 3\n";

TEST(MeshImport, AnObjKeepsItsQuadAndTriangleAndGetsNormals) {
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(
        load_mesh(write_test_file("shape.obj", SQUARE_AND_TRIANGLE_OBJ).c_str(), &mesh, &error))
        << format_load_error(error);
    EXPECT_EQ(mesh.format, MESH_OBJ);
    EXPECT_EQ(mesh.face_count, 2u);
    EXPECT_EQ(mesh.triangle_count, 1u);
    ASSERT_GE(mesh.faces.size(), 1u);
    EXPECT_EQ(mesh.faces[0], 4u); // the square stays a square
    EXPECT_TRUE(mesh.colours.empty());
    ASSERT_EQ(mesh.normals.size(), mesh.xyz.size());
    for (size_t k = 0; k < mesh.normals.size(); k += 3)
        EXPECT_NEAR(mesh.normals[k + 2], 1, 1e-5) << "vertex " << k / 3;
    EXPECT_FALSE(mesh.point_cloud);
}

// Every format on the same small shape, with what it must give.
struct format_case {
    const char *name;
    std::string bytes;
    size_t faces, triangles;
    bool colours;
    bool cloud;
};

// One facet in z = 0 (its first corner at height z).
std::string binary_stl(float z = 0) {
    std::string b(80, ' ');
    uint32_t n = 1;
    b.append((const char *)&n, 4);
    float values[12] = {0, 0, 1, 0, 0, z, 1, 0, 0, 0, 1, 0};
    b.append((const char *)values, sizeof values);
    b.append(2, '\0');
    return b;
}

TEST(MeshImport, EachFormatGivesItsFacesColoursAndNormals) {
    const format_case cases[] = {
        {"colours.obj", "v 0 0 0 1 0 0\nv 1 0 0 0 1 0\nv 0 1 0 0 0 1\nf 1 2 3\n", 1, 1, true,
         false},
        {"quad.ply",
         "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
         "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
         "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0 255 0 0\n1 0 0 255 0 0\n1 1 0 0 0 255\n0 1 0 0 0 255\n4 0 1 2 3\n",
         1, 0, true, false},
        {"cloud.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n1 0 0\n0 1 5\n",
         0, 0, false, true},
        {"crlf.ply",
         "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y"
         "\r\nproperty float z\r\nend_header\r\n0 0 0\r\n1 0 0\r\n0 1 5\r\n",
         0, 0, false, true},
        {"facet.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
         "endloop\nendfacet\nendsolid t\n",
         1, 1, false, false},
        {"binary.stl", binary_stl(), 1, 1, false, false},
        {"colours.off",
         "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n3 0 1 2\n", 1, 1,
         true, false},
        {"shape.off",
         "OFF\n# comment\n5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n4 0 1 2 3\n3 1 4 2\n", 2, 1,
         false, false},
        {"face.dxf",
         "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n0.0\n"
         "31\n0.0\n12\n1.0\n22\n1.0\n32\n0.0\n13\n0.0\n23\n1.0\n33\n0.0\n0\nENDSEC\n0\nEOF\n",
         1, 0, false, false},
    };
    for (const format_case &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_mesh(write_test_file(c.name, c.bytes).c_str(), &mesh, &error))
            << format_load_error(error);
        EXPECT_EQ(mesh.face_count, c.faces);
        EXPECT_EQ(mesh.triangle_count, c.triangles);
        EXPECT_EQ(!mesh.colours.empty(), c.colours);
        EXPECT_EQ(mesh.point_cloud, c.cloud ? 1 : 0);
        if (c.cloud) {
            EXPECT_EQ(mesh.point_count, 3u);
            EXPECT_DOUBLE_EQ(mesh.xyz[8], 5);
        } else {
            ASSERT_EQ(mesh.normals.size(), mesh.xyz.size());
            // Every face lies in z = 0, wound counter-clockwise from above.
            for (size_t k = 0; k < mesh.normals.size(); k += 3)
                EXPECT_NEAR(std::fabs(mesh.normals[k + 2]), 1, 1e-4);
        }
        if (c.colours) {
            EXPECT_FLOAT_EQ(mesh.colours[0], 1);
        }
    }
}

// The normal at the ridge between two faces folded by angle degrees, for each face.
void ridge_normals(double angle, float first[3], float second[3]) {
    // Two triangles sharing the edge along y at x = 0: one flat, one tilted up by angle.
    double a = angle * M_PI / 180;
    char obj[512];
    std::snprintf(obj, sizeof obj, "v 0 0 0\nv 0 1 0\nv -1 0 0\nv %.6f 0 %.6f\nf 1 2 3\nf 2 1 4\n",
                  std::cos(a), std::sin(a));
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_mesh(write_test_file("ridge.obj", obj).c_str(), &mesh, &error));
    // The first corner of each face lies on the ridge (vertex 1 and vertex 2 of the file).
    uint32_t v1 = mesh.faces[1], v2 = mesh.faces[4 + 1];
    for (int c = 0; c < 3; c++) {
        first[c] = mesh.normals[3 * v1 + c];
        second[c] = mesh.normals[3 * v2 + c];
    }
}

TEST(MeshImport, NormalsAreSmoothAcrossGentleFoldsAndSharpAcrossSteepOnes) {
    float a[3], b[3];
    ASSERT_NO_FATAL_FAILURE(ridge_normals(20, a, b));
    // Within 60 degrees: the ridge corners share the average, tilted by half the fold.
    EXPECT_NEAR(a[0], b[0], 1e-5);
    EXPECT_NEAR(a[2], b[2], 1e-5);
    EXPECT_NEAR(std::atan2(-a[0], a[2]) * 180 / M_PI, 10, 0.5);
    ASSERT_NO_FATAL_FAILURE(ridge_normals(80, a, b));
    // Beyond it: each face keeps its own normal at the ridge.
    EXPECT_NEAR(a[2], 1, 1e-5);
    EXPECT_NEAR(b[2], std::cos(80 * M_PI / 180), 1e-4);
}

TEST(MeshImport, MineGridCoordinatesKeepTheirCentimetres) {
    // Two vertices 1 cm apart at northing 7 000 000, where a float steps by 0.5 m.
    const char obj[] = "v 512000.00 7000000.00 310.25\n"
                       "v 512000.00 7000000.01 310.25\n"
                       "v 512010.00 7000005.00 311.00\n"
                       "f 1 2 3\n";
    const char ply[] = "ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\n"
                       "property double y\nproperty double z\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n"
                       "512000.00 7000000.00 310.25\n512000.00 7000000.01 310.25\n"
                       "512010.00 7000005.00 311.00\n3 0 1 2\n";
    const char off[] = "OFF\n3 1 0\n512000.00 7000000.00 310.25\n512000.00 7000000.01 310.25\n"
                       "512010.00 7000005.00 311.00\n3 0 1 2\n";
    const char dxf[] = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n512000.00\n20\n7000000.00\n"
                       "30\n310.25\n11\n512000.00\n21\n7000000.01\n31\n310.25\n12\n512010.00\n"
                       "22\n7000005.00\n32\n311.0\n13\n512010.00\n23\n7000005.00\n33\n311.0\n"
                       "0\nENDSEC\n0\nEOF\n";
    // The same as a polyface mesh: three position records, then a face record whose own
    // position is zeros (which must not pull the offset towards the grid's origin).
    const char polyface[] =
        "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n3\n72\n1\n"
        "10\n0.0\n20\n0.0\n30\n0.0\n"
        "0\nVERTEX\n8\n0\n10\n512000.00\n20\n7000000.00\n30\n310.25\n70\n192\n"
        "0\nVERTEX\n8\n0\n10\n512000.00\n20\n7000000.01\n30\n310.25\n70\n192\n"
        "0\nVERTEX\n8\n0\n10\n512010.00\n20\n7000005.00\n30\n311.0\n70\n192\n"
        "0\nVERTEX\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n70\n128\n71\n1\n72\n2\n73\n3\n"
        "0\nSEQEND\n8\n0\n0\nENDSEC\n0\nEOF\n";
    struct {
        const char *name, *bytes;
    } cases[] = {{"grid.obj", obj},
                 {"grid.ply", ply},
                 {"grid.off", off},
                 {"grid.dxf", dxf},
                 {"polyface.dxf", polyface}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_mesh(write_test_file(c.name, c.bytes).c_str(), &mesh, &error))
            << format_load_error(error);
        // The library may repeat vertices per face; find the two by their northings.
        double lowest = 1e300, highest = -1e300;
        for (size_t k = 0; k < mesh.xyz.size(); k += 3) {
            if (mesh.xyz[k] != 512000.0) continue;
            lowest = std::fmin(lowest, mesh.xyz[k + 1]);
            highest = std::fmax(highest, mesh.xyz[k + 1]);
        }
        EXPECT_NEAR(lowest, 7000000.00, 1e-4);
        EXPECT_NEAR(highest - lowest, 0.01, 1e-4);
        EXPECT_NEAR(mesh.xyz[2], 310.25, 1e-4);
    }
}

// A binary PLY of the three mine-grid vertices as doubles and one face with the given
// corners, in either byte order.
std::string binary_ply(bool big_endian, int corner3, size_t cut = 0) {
    std::string b = std::string("ply\nformat ") +
                    (big_endian ? "binary_big_endian" : "binary_little_endian") +
                    " 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
                    "property double z\nelement face 1\nproperty list uchar int "
                    "vertex_indices\nend_header\n";
    auto put = [&](const void *p, int n) {
        const char *c = (const char *)p;
        for (int k = 0; k < n; k++)
            b += c[big_endian ? n - 1 - k : k];
    };
    const double v[9] = {512000.00, 7000000.00, 310.25,     512000.00, 7000000.01,
                         310.25,    512010.00,  7000005.00, 311.00};
    for (double d : v)
        put(&d, 8);
    b += (char)3;
    for (int32_t i : {0, 1, corner3})
        put(&i, 4);
    if (cut) b.resize(b.size() - cut);
    return b;
}

TEST(MeshImport, BinaryPlyDoublesKeepTheirCentimetresAndItsFacesAreChecked) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_mesh(write_test_file("grid_binary.ply", binary_ply(big, 2)).c_str(), &mesh,
                              &error))
            << format_load_error(error);
        ASSERT_EQ(mesh.face_count, 1u);
        EXPECT_NEAR(mesh.xyz[4] - mesh.xyz[1], 0.01, 1e-4);
        EXPECT_NEAR(mesh.xyz[1], 7000000.00, 1e-4);
        // Places are bytes: after the header, 72 bytes of coordinates, the corner count, and
        // the face's third index 8 bytes further on.
        std::string bytes = binary_ply(big, 3);
        size_t header = bytes.find("end_header\n") + 11;
        std::string bad = write_test_file("range_binary.ply", bytes);
        EXPECT_FALSE(load_mesh(bad.c_str(), &mesh, &error));
        EXPECT_EQ(format_load_error(error),
                  bad +
                      ":1:1: face 0 names vertex 3, but the file has 3 vertices (counted from "
                      "0; byte " +
                      std::to_string(header + 81) + ")");
        std::string cut = write_test_file("cut_binary.ply", binary_ply(big, 2, 6));
        EXPECT_FALSE(load_mesh(cut.c_str(), &mesh, &error));
        EXPECT_EQ(format_load_error(error),
                  cut + ":1:1: the file ends before the records its header announces (byte " +
                      std::to_string(header + 73) + ")");
    }
}

TEST(MeshImport, ABinaryPlyListCountMustBeAWholeNumberTheFileCanHold) {
    // A face list whose count is a double: three vertices as doubles, then the count and
    // three int corners.
    auto file = [](double count) {
        std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n"
                        "property double x\nproperty double y\nproperty double z\n"
                        "element face 1\nproperty list double int vertex_indices\nend_header\n";
        const double v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        b.append((const char *)v, sizeof v);
        b.append((const char *)&count, 8);
        const int32_t corners[3] = {0, 1, 2};
        b.append((const char *)corners, sizeof corners);
        return b;
    };
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_mesh(write_test_file("count.ply", file(3)).c_str(), &mesh, &error))
        << format_load_error(error);
    EXPECT_EQ(mesh.triangle_count, 1u);
    size_t header = file(3).find("end_header\n") + 11;
    const struct {
        double count;
        std::string expected;
    } cases[] = {
        // Beyond any size: converted unchecked it was undefined behaviour.
        {1e300, "the file ends before the records its header announces (byte " +
                    std::to_string(header + 80) + ")"},
        {-1e300, "face 0 has a list count -1e+300 that is not a whole number (byte " +
                     std::to_string(header + 72) + ")"},
        {2.5, "face 0 has a list count 2.5 that is not a whole number (byte " +
                  std::to_string(header + 72) + ")"},
        {NAN, "face 0 has a list count nan that is not a whole number (byte " +
                  std::to_string(header + 72) + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        std::string path = write_test_file("count.ply", file(c.count));
        EXPECT_FALSE(load_mesh(path.c_str(), &mesh, &error));
        EXPECT_EQ(format_load_error(error), path + ":1:1: " + c.expected);
        EXPECT_TRUE(mesh.xyz.empty());
    }
}

TEST(MeshImport, ColoursOutsideZeroToOneAreClamped) {
    // 421 puts the mesh on the 0 to 255 scale, where it is still above the top; -20 is
    // below the bottom on either scale.
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_mesh(write_test_file("bright.obj", "v 0 0 0 421 0 51\nv 1 0 0 -20 255 0\n"
                                                        "v 0 1 0 0 0 255\nf 1 2 3\n")
                              .c_str(),
                          &mesh, &error))
        << format_load_error(error);
    ASSERT_EQ(mesh.colours.size(), 9u);
    const float expected[9] = {1, 0, 0.2f, 0, 1, 0, 0, 0, 1};
    for (int k = 0; k < 9; k++)
        EXPECT_NEAR(mesh.colours[k], expected[k], 1e-6) << "component " << k;
}

TEST(MeshImport, AYUpMeshIsTurnedZUp) {
    mesh_data mesh;
    load_error error;
    ASSERT_TRUE(load_mesh(write_test_file("up.obj", "v 1 2 3\nv 2 2 3\nv 1 3 3\nf 1 2 3\n").c_str(),
                          &mesh, &error));
    mesh_turn_y_up(&mesh);
    EXPECT_DOUBLE_EQ(mesh.xyz[0], 1);
    EXPECT_DOUBLE_EQ(mesh.xyz[1], -3);
    EXPECT_DOUBLE_EQ(mesh.xyz[2], 2);
    // The face's normal was +z (towards the viewer of a y-up scene): now -y.
    EXPECT_NEAR(mesh.normals[1], -1, 1e-5);
}

// A broken file, and the whole error line it must give (the folder cut off).
struct broken_case {
    const char *name;
    std::string bytes;
    const char *expected;
};

TEST(MeshImport, BrokenFilesAreRefusedWithTheirPlace) {
    const std::string four = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    const broken_case cases[] = {
        {"missing.obj", four + "f 1 2 3 4\nf 1 2 9\n",
         "missing.obj:6:7: face corner \"9\" names vertex 9, but the file has 4 vertices"},
        {"slashes.obj", four + "f 1/1/1 2/2/2 12/1/1\n",
         "slashes.obj:5:15: face corner \"12/1/1\" names vertex 12, but the file has 4 vertices"},
        {"zero.obj", four + "f 0 1 2\n",
         "zero.obj:5:3: face corner \"0\" names vertex 0; OBJ counts vertices from 1"},
        {"back.obj", four + "f -1 -2 -5\n",
         "back.obj:5:9: face corner \"-5\" reaches back past the first vertex (4 defined so far)"},
        {"word.obj", "v 0 0 0\nv 1 north 0\n",
         "word.obj:2:5: vertex coordinate \"north\" is not a number"},
        {"short.obj", "v 0 0\n", "short.obj:1:6: vertex has 2 coordinates, needs 3"},
        {"edge.obj", four + "f 1 2\n",
         "edge.obj:5:1: a face needs at least 3 corners, this one has 2"},
        {"novertex.obj", "# only a comment\n\n", "novertex.obj:1:1: the file holds no vertices"},
        {"empty.obj", "", "empty.obj:1:1: the file is empty"},
        {"range.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
         "range.off:6:7: face corner \"3\" names vertex 3, but the file has 3 vertices (counted "
         "from 0)"},
        {"cut.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n",
         "cut.off:5:1: the header announces 4 vertices, the file ends after 2"},
        // Without a last line end the end lies after the last byte of the last line.
        {"cutend.off", "OFF\n4 1 0\n0 0 0\n1 0 0",
         "cutend.off:4:6: the header announces 4 vertices, the file ends after 2"},
        {"cutface.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2",
         "cutface.off:6:8: the header announces 2 faces, the file ends after 1"},
        {"range.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
         "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n",
         "range.ply:13:7: face corner \"7\" names vertex 7, but the file has 3 vertices (counted "
         "from 0)"},
        {"cut.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n1 0 0\n",
         "cut.ply:10:1: the header announces 3 vertex records, the file ends after 2"},
        {"cutend.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nend_header\n0 0 0\n1 0 0",
         "cutend.ply:9:6: the header announces 3 vertex records, the file ends after 2"},
        {"word.stl", "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 zero\n",
         "word.stl:4:12: vertex coordinate \"zero\" is not a number"},
        // Finite as doubles, but past the single-precision floats the library keeps.
        {"far.obj", "v 0 0 0\nv 1 0 4e38\nv 0 1 0\nf 1 2 3\n",
         "far.obj:2:7: vertex coordinate \"4e38\" is too large (the reader keeps "
         "single-precision floats, at most 3.4e38)"},
        {"far.dxf",
         "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n1\n21\n0\n"
         "31\n0\n12\n" +
             std::string(70, '5') +
             "\n22\n1\n32\n0\n13\n0\n23\n1\n33\n0\n0\n"
             "ENDSEC\n0\nEOF\n",
         "far.dxf:22:1: coordinate \"5555555555555555555555555555555555555555...\" is too large "
         "(the reader keeps single-precision floats, at most 3.4e38)"},
        {"far.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty double x\nproperty double y\n"
         "property double z\nend_header\n0 0 0\n-1e300 0 0\n0 1 0\n",
         "far.ply:9:1: vertex coordinate \"-1e300\" is too large (the reader keeps "
         "single-precision floats, at most 3.4e38)"},
        {"points.xyz", "1 2 3\n",
         "points.xyz:1:1: unknown extension \".xyz\": surfaces are read from .obj, .ply, .stl, "
         ".off and .dxf files"},
        {"inf.stl", binary_stl(INFINITY),
         "inf.stl:1:1: the STL reader gives vertex 0 a coordinate that is not finite"},
        // The library reads on for ever past an end_header followed by a vertical tab, or
        // one that a form feed, a vertical tab or a carriage return comes before (a CRLF
        // line end is fine); and it wants end_header alone on its line.
        {"tab.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nend_header\v\n0 0 0\n1 0 0\n0 1 0\n",
         "tab.ply:7:11: the header holds a control character (byte 0x0b)"},
        {"feed.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\n\fend_header\n0 0 0\n1 0 0\n0 1 0\n",
         "feed.ply:7:1: the header holds a control character (byte 0x0c)"},
        {"return.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\n\rend_header\n0 0 0\n1 0 0\n0 1 0\n",
         "return.ply:7:1: the header holds a control character (byte 0x0d)"},
        // Records without properties take no bytes: a binary file can announce billions.
        {"empty.ply",
         "ply\nformat binary_little_endian 1.0\nelement vertex 0\nproperty float x\n"
         "element face 5555555555555555\nend_header\n",
         "empty.ply:5:9: element \"face\" announces 5555555555555555 records but has no "
         "properties"},
        {"after.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nend_header x\n0 0 0\n1 0 0\n0 1 0\n",
         "after.ply:7:12: end_header must be alone on its line"},
        // The library takes the digits of such a name for the element's count and asks for
        // memory for that many records.
        {"digits.ply",
         "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement 4000000000face 0\nend_header\n0 0 0\n1 0 0\n0 1 0\n",
         "digits.ply:7:9: element name \"4000000000face\" begins with a digit"},
    };
    for (const broken_case &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_data mesh;
        load_error error;
        std::string path = write_test_file(c.name, c.bytes);
        EXPECT_FALSE(load_mesh(path.c_str(), &mesh, &error));
        EXPECT_EQ(format_load_error(error), test_folder() + "/" + c.expected);
        EXPECT_TRUE(mesh.xyz.empty()) << "nothing half-loaded is handed back";
    }
}

TEST(MeshImport, UnreadableFilesAndWhatTheLibraryRefusesAreNamed) {
    mesh_data mesh;
    load_error error;
    std::string missing = test_folder() + "/absent.obj";
    EXPECT_FALSE(load_mesh(missing.c_str(), &mesh, &error));
    EXPECT_EQ(format_load_error(error), missing + ":1:1: cannot read: No such file or directory");
    std::string folder = test_folder() + "/folder.obj";
    mkdir(folder.c_str(), 0700);
    EXPECT_FALSE(load_mesh(folder.c_str(), &mesh, &error));
    EXPECT_EQ(format_load_error(error), folder + ":1:1: cannot read: it is a folder");
    if (geteuid() != 0) {
        std::string closed = write_test_file("closed.obj", SQUARE_AND_TRIANGLE_OBJ);
        chmod(closed.c_str(), 0);
        EXPECT_FALSE(load_mesh(closed.c_str(), &mesh, &error));
        EXPECT_EQ(format_load_error(error), closed + ":1:1: cannot read: Permission denied");
    }
    // A facet of two vertices: the library refuses it and does not say where, so 1:1.
    std::string odd = write_test_file("odd.stl", "solid x\nfacet normal 0 0 1\nouter loop\n"
                                                 "vertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n"
                                                 "endsolid x\n");
    EXPECT_FALSE(load_mesh(odd.c_str(), &mesh, &error));
    EXPECT_EQ(format_load_error(error),
              odd + ":1:1: the STL reader refuses the file: STL: Invalid number of vertices");
    EXPECT_NE(error.message.find("STL reader refuses the file"), std::string::npos)
        << error.message;
}

} // namespace
