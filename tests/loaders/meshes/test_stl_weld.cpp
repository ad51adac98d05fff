// STL facets welded: corners at the same place become one vertex, the normals are made
// over the faces with the 60 degree limit (smooth across a gentle fold, sharp across a
// steep one, a cube's faces flat), a facet wound against its own normal is turned to face
// it, and facets of other colours keep their corners apart; on two real files (a binary
// sphere, a text part).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loaders/meshes/mesh_import.h"
#include "tests/support/test_files.h"

namespace {

// A facet as STL writes it: its normal and three corners.
struct facet {
    float normal[3];
    double corner[9];
};

// The facets as text STL.
std::string text_stl(const std::vector<facet> &facets) {
    std::string t = "solid t\n";
    char line[160];
    for (const facet &f : facets) {
        std::snprintf(line, sizeof line, "facet normal %g %g %g\nouter loop\n", f.normal[0],
                      f.normal[1], f.normal[2]);
        t += line;
        for (int k = 0; k < 3; k++) {
            std::snprintf(line, sizeof line, "vertex %.17g %.17g %.17g\n", f.corner[3 * k],
                          f.corner[3 * k + 1], f.corner[3 * k + 2]);
            t += line;
        }
        t += "endloop\nendfacet\n";
    }
    return t + "endsolid t\n";
}

// The facets as binary STL, each with its attribute word (0 for none).
std::string binary_stl(const std::vector<facet> &facets, const std::vector<uint16_t> &words = {}) {
    std::string b(80, ' ');
    uint32_t n = (uint32_t)facets.size();
    b.append((const char *)&n, 4);
    for (size_t f = 0; f < facets.size(); f++) {
        float values[12];
        for (int k = 0; k < 3; k++)
            values[k] = facets[f].normal[k];
        for (int k = 0; k < 9; k++)
            values[3 + k] = (float)facets[f].corner[k];
        b.append((const char *)values, sizeof values);
        uint16_t word = f < words.size() ? words[f] : 0;
        b.append((const char *)&word, 2);
    }
    return b;
}

mesh_data load(const std::string &name, const std::string &bytes) {
    mesh_data mesh;
    load_error error;
    EXPECT_TRUE(load_mesh(write_test_file(name, bytes).c_str(), &mesh, &error))
        << format_load_error(error);
    return mesh;
}

// The winding normal (b - a) x (c - a) of face f (a triangle) of the record.
void winding_of(const mesh_data &mesh, size_t f, double out[3]) {
    const uint32_t *v = &mesh.faces[4 * f + 1];
    const double *a = &mesh.xyz[3 * (size_t)v[0]], *b = &mesh.xyz[3 * (size_t)v[1]],
                 *c = &mesh.xyz[3 * (size_t)v[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    out[0] = u[1] * w[2] - u[2] * w[1];
    out[1] = u[2] * w[0] - u[0] * w[2];
    out[2] = u[0] * w[1] - u[1] * w[0];
}

double dot(const double *a, const float *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A unit cube, two facets a side, wound outwards, each with its outward normal.
std::vector<facet> cube() {
    std::vector<facet> facets;
    for (int axis = 0; axis < 3; axis++)
        for (int side = 0; side < 2; side++) {
            // The side's four corners, counter-clockwise seen from outside.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            double quad[4][3];
            const int order[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 4; k++) {
                quad[k][axis] = side;
                quad[k][u] = order[k][side ? 0 : 1];
                quad[k][w] = order[k][side ? 1 : 0];
            }
            float n[3] = {0, 0, 0};
            n[axis] = side ? 1.0f : -1.0f;
            const int tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto &t : tri) {
                facet f;
                std::memcpy(f.normal, n, sizeof n);
                for (int k = 0; k < 3; k++)
                    std::memcpy(&f.corner[3 * k], quad[t[k]], sizeof quad[0]);
                facets.push_back(f);
            }
        }
    return facets;
}

// Two facets on the edge from (0, 0, 0) to (0, 1, 0): one flat in z = 0, one folded up
// by angle degrees.
std::vector<facet> fold(double angle) {
    const double a = angle * M_PI / 180;
    facet flat = {{0, 0, 1}, {0, 0, 0, 0, 1, 0, -1, 0, 0}};
    facet up = {{(float)-std::sin(a), 0, (float)std::cos(a)},
                {0, 0, 0, std::cos(a), 0, std::sin(a), 0, 1, 0}};
    return {flat, up};
}

TEST(StlWeld, SharedCornersAreOneVertexSmoothAcrossGentleFoldsAndSharpAcrossSteepOnes) {
    const struct {
        const char *name;
        std::vector<facet> facets;
        size_t vertices; // 8 corners of the cube, each on three flat sides: 24
    } cases[] = {
        {"cube", cube(), 24},
        {"gentle", fold(20), 4},
        {"steep", fold(80), 6},
    };
    for (const auto &c : cases)
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " text"));
            const mesh_data mesh = load(std::string(c.name) + (binary ? "-b.stl" : "-t.stl"),
                                        binary ? binary_stl(c.facets) : text_stl(c.facets));
            EXPECT_EQ(mesh.xyz.size() / 3, c.vertices);
            ASSERT_EQ(mesh.triangle_count, c.facets.size());
            ASSERT_EQ(mesh.normals.size(), mesh.xyz.size());
            for (size_t f = 0; f < c.facets.size(); f++)
                for (int k = 1; k <= 3; k++) {
                    const float *n = &mesh.normals[3 * (size_t)mesh.faces[4 * f + k]];
                    const float *given = c.facets[f].normal;
                    const double along = n[0] * given[0] + n[1] * given[1] + n[2] * given[2];
                    if (c.vertices == 4) {
                        // Across the gentle fold the edge's corners share the average of
                        // both faces, 10 degrees from each.
                        EXPECT_GT(along, std::cos(10.5 * M_PI / 180)) << "face " << f;
                    } else {
                        // Flat: every corner of a face has the face's own normal.
                        EXPECT_NEAR(along, 1, 1e-6) << "face " << f << " corner " << k;
                    }
                }
        }
}

TEST(StlWeld, AFacetWoundAgainstItsNormalIsTurnedToFaceIt) {
    // Wound clockwise seen from above (its winding faces down).
    const double down[9] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
    const struct {
        const char *name;
        float normal[3];
        float lit; // the z of the side lit (the face's winding and its corners' normals)
    } cases[] = {
        {"up", {0, 0, 1}, 1},     // against the winding: turned
        {"down", {0, 0, -1}, -1}, // with it: kept
        {"tilted", {0.5f, 0.5f, 0.1f}, 1},
        // No side given: the winding stands.
        {"none", {0, 0, 0}, -1},
        {"nan", {NAN, NAN, NAN}, -1},
    };
    for (const auto &c : cases)
        for (bool binary : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (binary ? " binary" : " text"));
            facet f;
            std::memcpy(f.normal, c.normal, sizeof f.normal);
            std::memcpy(f.corner, down, sizeof down);
            const mesh_data mesh = load(std::string(c.name) + (binary ? "-b.stl" : "-t.stl"),
                                        binary ? binary_stl({f}) : text_stl({f}));
            ASSERT_EQ(mesh.triangle_count, 1u);
            double w[3];
            winding_of(mesh, 0, w);
            EXPECT_EQ(w[2] > 0, c.lit > 0);
            for (int k = 1; k <= 3; k++)
                EXPECT_NEAR(mesh.normals[3 * (size_t)mesh.faces[k] + 2], c.lit, 1e-6);
            // The first corner stays first: the file's corners, two of them swapped.
            EXPECT_EQ(mesh.xyz[3 * (size_t)mesh.faces[1]], 0);
        }
}

TEST(StlWeld, FacetsOfOtherColoursKeepTheirCornersApart) {
    const std::vector<facet> two = fold(10);
    const uint16_t red = 0x8000 | 31 << 10, blue = 0x8000 | 31;
    const struct {
        const char *name;
        std::vector<uint16_t> words;
        size_t vertices;
    } cases[] = {
        {"same", {red, red}, 4},
        {"other", {red, blue}, 6},
        {"uncoloured", {0, 0}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const mesh_data mesh = load(std::string(c.name) + ".stl", binary_stl(two, c.words));
        EXPECT_EQ(mesh.xyz.size() / 3, c.vertices);
        if (c.words[0] == 0) {
            EXPECT_TRUE(mesh.colours.empty());
            continue;
        }
        ASSERT_EQ(mesh.colours.size(), mesh.xyz.size());
        for (size_t f = 0; f < 2; f++)
            for (int k = 1; k <= 3; k++) {
                const float *rgb = &mesh.colours[3 * (size_t)mesh.faces[4 * f + k]];
                const bool is_red = c.words[f] == red;
                EXPECT_FLOAT_EQ(rgb[0], is_red ? 1 : 0) << "face " << f;
                EXPECT_FLOAT_EQ(rgb[2], is_red ? 0 : 1) << "face " << f;
            }
    }
}

// The facet normals a real file gives, in file order.
std::vector<float> file_normals(const std::string &path, bool binary) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string bytes = whole.str();
    std::vector<float> normals;
    if (binary) {
        uint32_t n;
        std::memcpy(&n, bytes.data() + 80, 4);
        for (uint32_t f = 0; f < n; f++)
            for (int k = 0; k < 3; k++) {
                float v;
                std::memcpy(&v, bytes.data() + 84 + 50 * (size_t)f + 4 * k, 4);
                normals.push_back(v);
            }
        return normals;
    }
    std::istringstream lines(bytes);
    std::string word;
    while (lines >> word)
        if (word == "normal")
            for (int k = 0; k < 3; k++) {
                float v;
                lines >> v;
                normals.push_back(v);
            }
    return normals;
}

TEST(StlWeld, RealFilesGiveSharedVerticesAndFacesThatFaceTheirNormals) {
    const struct {
        const char *file;
        bool binary;
        size_t facets, vertices; // vertices: as welded, 3 per facet before
        bool convex;
    } cases[] = {
        // CGAL's sphere (tests/loaders/data, see samples/README): 320 facets of 162 corners.
        {"cgal-sphere.stl", true, 320, 162, true},
        // OpenCASCADE's sample part: 494 facets, its sharp edges split.
        {"occt-shape.stl", false, 494, 411, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(ORV_SOURCE_DIR) + "/tests/loaders/data/" + c.file;
        mesh_data mesh;
        load_error error;
        ASSERT_TRUE(load_mesh(path.c_str(), &mesh, &error)) << format_load_error(error);
        ASSERT_EQ(mesh.triangle_count, c.facets);
        EXPECT_EQ(mesh.xyz.size() / 3, c.vertices);
        const std::vector<float> given = file_normals(path, c.binary);
        ASSERT_EQ(given.size(), 3 * c.facets);
        double centre[3] = {0, 0, 0};
        const size_t vertices = mesh.xyz.size() / 3;
        for (size_t v = 0; v < vertices; v++)
            for (int k = 0; k < 3; k++)
                centre[k] += mesh.xyz[3 * v + k] / (double)vertices;
        for (size_t f = 0; f < c.facets; f++) {
            double w[3];
            winding_of(mesh, f, w);
            EXPECT_GT(dot(w, &given[3 * f]), 0) << "face " << f << " faces away from its normal";
            if (!c.convex) continue;
            for (int k = 1; k <= 3; k++) {
                const uint32_t v = mesh.faces[4 * f + k];
                const double out[3] = {mesh.xyz[3 * v] - centre[0], mesh.xyz[3 * v + 1] - centre[1],
                                       mesh.xyz[3 * v + 2] - centre[2]};
                EXPECT_GT(dot(out, &mesh.normals[3 * v]), 0) << "vertex " << v << " lit inside";
            }
        }
    }
}

} // namespace
