// Writers of the benchmark's mine data. Each file goes to a temporary name beside its
// target and is renamed when complete, so a cut run never leaves half a file.
#include "bench/models/model_files.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Writes synthetic mine data as text and binary files, with coordinates offset from one mine-grid
// origin. Every writer runs open_out, formats its records into the stream and ends in close_out,
// whose result it returns, so single writes go unchecked. Heights come from terrain_z and grades
// from grade, both pure functions of position, so the terrain, the collars and the point cloud
// agree without sharing data. Random parts use locally seeded generators, which makes the order of
// the draws part of the output.
constexpr double EAST0 = 512000.0, NORTH0 = 7000000.0;
constexpr double PI = 3.14159265358979323846;

// A file being written under a temporary name.
struct out_file {
    std::string path, temp;
    FILE *f = nullptr;
    // Serves as the stream's own buffer, so it must stay alive and keep its size until close_out
    // has closed f.
    std::vector<char> buffer;
};

int open_out(out_file *o, const std::string &path) {
    o->path = path;
    o->temp = path + ".part";
    o->f = std::fopen(o->temp.c_str(), "wb");
    if (!o->f) return 0;
    o->buffer.resize(1 << 22);
    // setvbuf has to come before any other operation on the stream.
    std::setvbuf(o->f, o->buffer.data(), _IOFBF, o->buffer.size());
    return 1;
}

int close_out(out_file *o) {
    // The stream's error flag is sticky, so this one test covers every earlier write.
    bool ok = std::ferror(o->f) == 0;
    // fclose stands left of && so that it runs even after a write error; it also flushes the last
    // buffer, which can fail on its own.
    ok = std::fclose(o->f) == 0 && ok;
    o->f = nullptr;
    if (!ok || std::rename(o->temp.c_str(), o->path.c_str()) != 0) {
        std::remove(o->temp.c_str());
        return 0;
    }
    return 1;
}

// Ground level: broad hills and a valley, a few tens of metres of relief.
double terrain_z(double x, double y) {
    double u = x - EAST0, v = y - NORTH0;
    // Heights stay between 282 and 363: 330 plus or minus 25 and 8, less up to 15 in the hollow
    // centred 1400 m east and 900 m north of the origin.
    return 330.0 + 25.0 * std::sin(u / 410.0) * std::cos(v / 530.0) +
           8.0 * std::sin(u / 97.0 + v / 143.0) -
           15.0 * std::exp(-((u - 1400) * (u - 1400) + (v - 900) * (v - 900)) / 3.0e5);
}

// One high-grade lode: an ellipsoid of influence around a centre.
struct lode {
    double x, y, z, rx, ry, rz, peak;
};

// Background grade, smooth over hundreds of metres, plus the lodes, in g/t.
double grade(double x, double y, double z, const std::vector<lode> &lodes) {
    double u = x - EAST0, v = y - NORTH0;
    // The background alone runs from 0.05 to 0.65.
    double g = 0.35 + 0.2 * std::sin(u / 230.0) * std::cos(v / 170.0) +
               0.1 * std::sin(z / 60.0 + u / 400.0);
    for (const lode &l : lodes) {
        double dx = (x - l.x) / l.rx, dy = (y - l.y) / l.ry, dz = (z - l.z) / l.rz;
        // The lode fades without a hard edge: at one radius from the centre about 37 % of the peak
        // is left, at two radii about 2 %. A peak of 6 thus adds 2.2 at one radius.
        g += l.peak * std::exp(-(dx * dx + dy * dy + dz * dz));
    }
    return std::max(0.0, g);
}

// Lodes inside the box, the same every run.
std::vector<lode> make_lodes(double width, double depth, double top, double height) {
    std::mt19937 rng(20261226u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<lode> lodes;
    for (int k = 0; k < 4; k++) {
        lode l;
        l.x = EAST0 + width * (0.15 + 0.7 * unit(rng));
        l.y = NORTH0 + depth * (0.15 + 0.7 * unit(rng));
        l.z = top - height * (0.2 + 0.6 * unit(rng));
        l.rx = width * (0.04 + 0.08 * unit(rng));
        l.ry = depth * (0.04 + 0.08 * unit(rng));
        l.rz = height * (0.1 + 0.2 * unit(rng));
        l.peak = 3.0 + 6.0 * unit(rng);
        lodes.push_back(l);
    }
    return lodes;
}

} // namespace

int write_block_model(const std::string &path, int nx, int ny, int nz, double *cutoff_20) {
    out_file o;
    if (!open_out(&o, path)) return 0;
    const double dx = 10, dy = 10, dz = 5, top = 300;
    std::vector<lode> lodes = make_lodes(nx * dx, ny * dy, top, nz * dz);
    std::vector<float> values;
    // The cast on the first factor makes the whole product size_t, so large models do not overflow
    // int.
    values.reserve((size_t)nx * ny * nz);
    std::fputs("XC,YC,ZC,XINC,YINC,ZINC,AU\n", o.f);
    char line[128];
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                // Coordinates are cell centres, hence the halves: the first cell is at 512005.0,
                // 7000005.0, 297.50, and z falls as k grows.
                double x = EAST0 + dx * (i + 0.5), y = NORTH0 + dy * (j + 0.5),
                       z = top - dz * (k + 0.5);
                double g = grade(x, y, z, lodes);
                values.push_back((float)g);
                int n =
                    std::snprintf(line, sizeof line, "%.1f,%.1f,%.2f,10,10,5,%.3f\n", x, y, z, g);
                std::fwrite(line, 1, (size_t)n, o.f);
            }
    // cutoff_20 may be null, and is left untouched when there are no cells. It is set before the
    // file is closed, so it can hold a value even when 0 is returned.
    if (cutoff_20 && !values.empty()) {
        // With 10 cells this is index 8, the ninth smallest grade, which leaves two cells at or
        // above it.
        size_t at = values.size() * 8 / 10;
        // A partial sort is enough to put the right value at this index. It scrambles values,
        // which is harmless because the rows are already written.
        std::nth_element(values.begin(), values.begin() + (long)at, values.end());
        *cutoff_20 = values[at];
    }
    return close_out(&o);
}

int write_terrain_obj(const std::string &path, int side) {
    out_file o;
    if (!open_out(&o, path)) return 0;
    char line[128];
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            double x = EAST0 + 2.0 * i, y = NORTH0 + 2.0 * j;
            int n = std::snprintf(line, sizeof line, "v %.2f %.2f %.3f\n", x, y, terrain_z(x, y));
            std::fwrite(line, 1, (size_t)n, o.f);
        }
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side; i++) {
            // OBJ numbers vertices from 1, in the row order written above. With side 3, square (1,
            // 1) gives a=5, b=6, c=9, d=8: south-west, south-east, north-east, north-west. Both
            // triangles share the diagonal a-c and run counter-clockwise from above.
            long a = (long)j * side + i + 1, b = a + 1, c = a + side + 1, d = a + side;
            int n = std::snprintf(line, sizeof line, "f %ld %ld %ld\nf %ld %ld %ld\n", a, b, c, a,
                                  c, d);
            std::fwrite(line, 1, (size_t)n, o.f);
        }
    return close_out(&o);
}

int write_terrain_ply(const std::string &path, int side) {
    out_file o;
    if (!open_out(&o, path)) return 0;
    // A reader sizes the binary body by these counts, so they must match the loops below: side 3
    // gives 9 vertices and 8 faces.
    long vertices = (long)side * side, faces = 2L * (side - 1) * (side - 1);
    std::fprintf(o.f,
                 "ply\nformat binary_little_endian 1.0\nelement vertex %ld\nproperty double x\n"
                 "property double y\nproperty double z\nelement face %ld\n"
                 "property list uchar int vertex_indices\nend_header\n",
                 vertices, faces);
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            double p[3] = {EAST0 + 2.0 * i, NORTH0 + 2.0 * j, 0};
            p[2] = terrain_z(p[0], p[1]);
            // The doubles go out as they lie in memory, so the header's byte order holds on a
            // little-endian host.
            std::fwrite(p, sizeof p, 1, o.f);
        }
    for (int j = 0; j + 1 < side; j++)
        for (int i = 0; i + 1 < side; i++) {
            // PLY counts vertices from 0, so there is no + 1 as in the OBJ. The indices are
            // 32-bit, which holds up to a side of 46340.
            int32_t a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            int32_t tri[2][3] = {{a, b, c}, {a, c, d}};
            for (auto &t : tri) {
                unsigned char three = 3;
                // The count byte is written apart from the indices, so no padding gets in: each
                // face takes 1 + 12 bytes.
                std::fwrite(&three, 1, 1, o.f);
                std::fwrite(t, sizeof t, 1, o.f);
            }
        }
    return close_out(&o);
}

int write_drillholes(const std::string &stem, int holes, int intervals) {
    out_file collars, surveys, assays;
    if (!open_out(&collars, stem + "-collars.csv")) return 0;
    if (!open_out(&surveys, stem + "-surveys.csv")) return 0;
    if (!open_out(&assays, stem + "-assays.csv")) return 0;
    std::fputs("HOLEID,EAST,NORTH,RL,DEPTH\n", collars.f);
    std::fputs("HOLEID,DEPTH,AZIMUTH,DIP\n", surveys.f);
    std::fputs("HOLEID,FROM,TO,AU,CU\n", assays.f);
    const double step = 3.0, spacing = 25.0;
    // Rounding up makes room for every hole: 10 holes give 4 per row, in rows of 4, 4 and 2.
    int per_row = (int)std::ceil(std::sqrt((double)holes));
    std::vector<lode> lodes = make_lodes(per_row * spacing, per_row * spacing, 300, 200);
    // One generator serves all the holes, and each interval takes a draw, so a different interval
    // count also moves every collar after the first.
    std::mt19937 rng(7u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int h = 0; h < holes; h++) {
        char id[16];
        std::snprintf(id, sizeof id, "DH%05d", h + 1);
        double x = EAST0 + spacing * (h % per_row) + 3 * unit(rng);
        double y = NORTH0 + spacing * (h / per_row) + 3 * unit(rng);
        double z = terrain_z(x, y);
        double depth = step * intervals;
        std::fprintf(collars.f, "%s,%.2f,%.2f,%.2f,%.1f\n", id, x, y, z, depth);
        // Dips are negative downwards, so holes start between 55 and 75 degrees below horizontal.
        double azimuth = 360.0 * unit(rng), dip = -55.0 - 20.0 * unit(rng);
        double turn = 1.0 + 3.0 * unit(rng), lift = -0.5 - 1.5 * unit(rng);
        // Stations fall on multiples of 30 m only: a 135 m hole has its last one at 120 m.
        for (double d = 0; d <= depth + 1e-9; d += 30.0) {
            double k = d / 30.0;
            // The azimuth wraps at 360. The dip stops at -89 so that the drift cannot carry a hole
            // past vertical: from -75 at -2 a station, the limit is reached at 210 m.
            std::fprintf(surveys.f, "%s,%.1f,%.2f,%.2f\n", id, d,
                         std::fmod(azimuth + turn * k, 360.0), std::max(-89.0, dip + lift * k));
        }
        // Grades along the hole's straight line from its collar: close enough to the
        // curved trace for a believable log.
        double a = azimuth * PI / 180.0, p = dip * PI / 180.0;
        // Azimuth is clockwise from north, so its sine goes to east. Azimuth 90 with dip -60 gives
        // about (0.5, 0, -0.866).
        double ux = std::sin(a) * std::cos(p), uy = std::cos(a) * std::cos(p), uz = std::sin(p);
        for (int k = 0; k < intervals; k++) {
            double mid = step * (k + 0.5);
            // The grade is sampled at the middle of the interval, then scaled by 0.8 to 1.2 as
            // assay scatter.
            double g =
                grade(x + ux * mid, y + uy * mid, z + uz * mid, lodes) * (0.8 + 0.4 * unit(rng));
            std::fprintf(assays.f, "%s,%.1f,%.1f,%.3f,%.3f\n", id, step * k, step * (k + 1), g,
                         0.1 + g * 0.05);
        }
    }
    int ok = close_out(&collars);
    // &= rather than && makes sure the remaining files are closed even when an earlier one failed;
    // those that succeeded keep their final names.
    ok &= close_out(&surveys);
    ok &= close_out(&assays);
    return ok;
}

int write_point_cloud(const std::string &path, long count) {
    out_file o;
    if (!open_out(&o, path)) return 0;
    std::mt19937 rng(11u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::fputs("# ground survey: east north elevation intensity\n", o.f);
    double side = 2800.0;
    char line[128];
    for (long k = 0; k < count; k++) {
        double x = EAST0 + side * unit(rng), y = NORTH0 + side * unit(rng);
        // The noise moves a point at most 2.5 cm off the ground.
        double z = terrain_z(x, y) + 0.05 * (unit(rng) - 0.5);
        // Intensity stays within 10 to 80.
        double value = 40 + 30 * std::sin((x - EAST0) / 150.0) * std::cos((y - NORTH0) / 210.0) +
                       10 * unit(rng);
        int n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f %.1f\n", x, y, z, value);
        std::fwrite(line, 1, (size_t)n, o.f);
    }
    return close_out(&o);
}

int write_terrain_mesh(const std::string &path, int side, terrain_form form) {
    // These two forms are passed on before anything is opened, because their writers open the same
    // path themselves.
    if (form == TERRAIN_OBJ) return write_terrain_obj(path, side);
    if (form == TERRAIN_PLY_BINARY) return write_terrain_ply(path, side);
    out_file o;
    if (!open_out(&o, path)) return 0;
    const long vertices = (long)side * side, faces = 2L * (side - 1) * (side - 1);
    // Positions are recomputed from the vertex number instead of stored, so memory does not grow
    // with the mesh. With side 3, vertex 5 is column 2, row 1.
    auto at = [&](long v, double p[3]) {
        p[0] = EAST0 + 2.0 * (double)(v % side);
        p[1] = NORTH0 + 2.0 * (double)(v / side);
        p[2] = terrain_z(p[0], p[1]);
    };
    // The two triangles of square (i, j), counter-clockwise from above.
    auto triangle = [&](long f, long t[3]) {
        // Needs side of at least 2; at side 1 there are no faces, so it is not called. With side
        // 3, f=5 is the second half of square 2: i=0, j=1, corners 3, 7, 6.
        long square = f / 2, i = square % (side - 1), j = square / (side - 1);
        long a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
        t[0] = a;
        t[1] = f % 2 ? c : b;
        t[2] = f % 2 ? d : c;
    };
    double p[3];
    if (form == TERRAIN_PLY_ASCII || form == TERRAIN_OFF) {
        if (form == TERRAIN_OFF)
            std::fprintf(o.f, "OFF\n%ld %ld 0\n", vertices, faces);
        else
            std::fprintf(o.f,
                         "ply\nformat ascii 1.0\nelement vertex %ld\nproperty double x\n"
                         "property double y\nproperty double z\nelement face %ld\n"
                         "property list uchar int vertex_indices\nend_header\n",
                         vertices, faces);
        for (long v = 0; v < vertices; v++) {
            at(v, p);
            std::fprintf(o.f, "%.2f %.2f %.3f\n", p[0], p[1], p[2]);
        }
        long t[3];
        for (long f = 0; f < faces; f++) {
            triangle(f, t);
            std::fprintf(o.f, "3 %ld %ld %ld\n", t[0], t[1], t[2]);
        }
        return close_out(&o);
    }
    // STL: every facet with its own three corners and its normal.
    const bool binary = form == TERRAIN_STL_BINARY;
    if (binary) {
        // The rest of the 80 bytes is zero. The text must not begin with "solid", which many
        // readers take as the sign of an ASCII file.
        char head[80] = "terrain";
        std::fwrite(head, 1, 80, o.f);
        // The format's facet count is 32-bit, enough up to a side of 46341.
        uint32_t n = (uint32_t)faces;
        std::fwrite(&n, 4, 1, o.f);
    } else {
        std::fputs("solid terrain\n", o.f);
    }
    for (long f = 0; f < faces; f++) {
        long t[3];
        triangle(f, t);
        double c[3][3];
        for (int k = 0; k < 3; k++)
            at(t[k], c[k]);
        double u[3], w[3], n[3];
        for (int k = 0; k < 3; k++) {
            u[k] = c[1][k] - c[0][k];
            w[k] = c[2][k] - c[0][k];
        }
        // The cross product of two edges points up for this winding. Its z part is 4 on the 2 m
        // grid, so the length is never zero in the division below.
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double &x : n)
            x /= l;
        if (binary) {
            // Normal first, then the three corners: 48 bytes, and 50 with the two attribute bytes.
            // East and north are whole metres that a float holds exactly at this size, so only
            // heights and normals are rounded.
            float values[12];
            for (int k = 0; k < 3; k++) {
                values[k] = (float)n[k];
                for (int a = 0; a < 3; a++)
                    values[3 + 3 * k + a] = (float)c[k][a];
            }
            std::fwrite(values, sizeof values, 1, o.f);
            std::fwrite("\0\0", 1, 2, o.f);
        } else {
            std::fprintf(o.f, "facet normal %.6f %.6f %.6f\nouter loop\n", n[0], n[1], n[2]);
            for (int k = 0; k < 3; k++)
                std::fprintf(o.f, "vertex %.2f %.2f %.3f\n", c[k][0], c[k][1], c[k][2]);
            std::fputs("endloop\nendfacet\n", o.f);
        }
    }
    if (!binary) std::fputs("endsolid terrain\n", o.f);
    return close_out(&o);
}
