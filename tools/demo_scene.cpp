// The demo scene of an open pit: geometry in true mine-grid coordinates (metres east,
// north and reduced level), sent as local floats about a round origin.
#include "tools/demo_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_build_cells.h"
#include "parent/orv_build_labels.h"
#include "parent/orv_build_legends.h"
#include "parent/orv_build_lines.h"
#include "parent/orv_build_mesh.h"
#include "parent/orv_scene.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// The lease: the ground the topography covers, true coordinates.
constexpr double EAST_MIN = 24000, EAST_MAX = 24800;
constexpr double NORTH_MIN = 61000, NORTH_MAX = 61700;

// The pit: crest ellipse about its centre, turned by PIT_TURN from east; benches of
// BENCH_HEIGHT with faces at FACE_ANGLE and berms of BERM_WIDTH down to the floor.
constexpr double PIT_EAST = 24410, PIT_NORTH = 61340;
constexpr double PIT_A = 215, PIT_B = 155, PIT_TURN = 25 * PI / 180;
constexpr double BENCH_HEIGHT = 20, FACE_ANGLE = 72 * PI / 180, BERM_WIDTH = 8;
constexpr double PIT_FLOOR = 1200;

// The lode: a tabular body through LODE_POINT, striking 30 degrees north of east and
// dipping 65 degrees to the north-north-west.
constexpr double LODE_POINT[3] = {24420, 61330, 1260};
constexpr double LODE_STRIKE = 30 * PI / 180, LODE_DIP = 65 * PI / 180;
// Grade of the lode's core and the cut-off below which cells are not shown.
constexpr double GRADE_PEAK = 3.4, CUT_OFF = 0.5, GRADE_TOP = 3.0;
constexpr int GRADE_BANDS = 5;
// Block cells, metres, from the model's floor up, and as far along strike either way as
// the model was estimated (the drilling goes on beyond it).
constexpr double MODEL_FLOOR = 1150, MODEL_REACH = 230;
constexpr double CELL[3] = {20, 20, 10};

// Rays from the pit's centre on which every ring of the pit and the topography has a
// point, so the topography's inner edge is the pit's crest exactly.
constexpr int RAYS = 120;
// Rings of the topography from the crest out to the lease's edge.
constexpr int TOPO_RINGS = 26;

// Colour indices of the demo's table (the ramp follows them).
enum { TEXT = 1, AXES, TOPOGRAPHY, PIT_SHELL, LOW_GRADE, BACKGROUND };

struct point3 {
    double x, y, z;
};

// Reduced level of the natural ground at (east, north): a ridge rising to the north.
double topography_z(double east, double north) {
    double u = east - EAST_MIN, v = north - NORTH_MIN;
    return 1392 + 16 * std::sin(u * 0.009) * std::cos(v * 0.007) + 0.035 * v - 0.015 * u +
           5 * std::sin(u * 0.031 + v * 0.017);
}

// A deterministic value in [-1, 1) from three integers, the noise of the grades.
double hash_noise(int i, int j, int k) {
    uint32_t h = (uint32_t)i * 73856093u ^ (uint32_t)j * 19349663u ^ (uint32_t)k * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (double)(h & 0xffffff) / 8388608.0 - 1.0;
}

// The lode's frame: along strike, down dip, and across (normal to the lode).
void lode_frame(double strike[3], double down_dip[3], double normal[3]) {
    strike[0] = std::cos(LODE_STRIKE);
    strike[1] = std::sin(LODE_STRIKE);
    strike[2] = 0;
    // NOTE: the lode dips to the left of its strike direction.
    double dip_direction[2] = {-std::sin(LODE_STRIKE), std::cos(LODE_STRIKE)};
    down_dip[0] = dip_direction[0] * std::cos(LODE_DIP);
    down_dip[1] = dip_direction[1] * std::cos(LODE_DIP);
    down_dip[2] = -std::sin(LODE_DIP);
    normal[0] = strike[1] * down_dip[2] - strike[2] * down_dip[1];
    normal[1] = strike[2] * down_dip[0] - strike[0] * down_dip[2];
    normal[2] = strike[0] * down_dip[1] - strike[1] * down_dip[0];
}

// Distance along the lode's strike from its reference point, in plan.
double along_strike(double x, double y) {
    return (x - LODE_POINT[0]) * std::cos(LODE_STRIKE) +
           (y - LODE_POINT[1]) * std::sin(LODE_STRIKE);
}

// Gold grade (g/t) at a true point: a lens across the lode, fading along strike and
// down dip, with a richer shoot plunging through its middle, plus a little noise.
double grade_at(double x, double y, double z, double noise) {
    double s[3], w[3], n[3];
    lode_frame(s, w, n);
    double d[3] = {x - LODE_POINT[0], y - LODE_POINT[1], z - LODE_POINT[2]};
    double along = d[0] * s[0] + d[1] * s[1] + d[2] * s[2];
    double down = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
    double across = d[0] * n[0] + d[1] * n[1] + d[2] * n[2];
    // NOTE: fourth powers give the lode sharp walls, as a mineralised shear has.
    double lens = std::exp(-std::pow(across / 34, 4)) * std::exp(-std::pow(along / 450, 4)) *
                  std::exp(-std::pow((down - 40) / 230, 4));
    double shoot = std::exp(-std::pow((along - 0.5 * down) / 150, 2));
    return GRADE_PEAK * lens * (0.5 + 0.5 * shoot) * (1 + 0.25 * noise);
}

// Distance from the pit's centre along the ray at angle phi to an ellipse of the pit's
// turn with semi-axes a and b.
double ellipse_reach(double phi, double a, double b) {
    double u = std::cos(phi - PIT_TURN), v = std::sin(phi - PIT_TURN);
    return 1 / std::sqrt(u * u / (a * a) + v * v / (b * b));
}

// Distance from the pit's centre along the ray at angle phi to the lease's edge.
double lease_reach(double phi) {
    double u = std::cos(phi), v = std::sin(phi), reach = 1e9;
    if (u > 1e-12) reach = std::min(reach, (EAST_MAX - PIT_EAST) / u);
    if (u < -1e-12) reach = std::min(reach, (EAST_MIN - PIT_EAST) / u);
    if (v > 1e-12) reach = std::min(reach, (NORTH_MAX - PIT_NORTH) / v);
    if (v < -1e-12) reach = std::min(reach, (NORTH_MIN - PIT_NORTH) / v);
    return reach;
}

// The ray angles: evenly spread, plus the four directions of the lease's corners so the
// topography reaches them.
std::vector<double> ray_angles() {
    std::vector<double> angles;
    for (int k = 0; k < RAYS; k++)
        angles.push_back(2 * PI * k / RAYS - PI);
    const double corners[4][2] = {
        {EAST_MIN, NORTH_MIN}, {EAST_MAX, NORTH_MIN}, {EAST_MAX, NORTH_MAX}, {EAST_MIN, NORTH_MAX}};
    for (const auto &c : corners)
        angles.push_back(std::atan2(c[1] - PIT_NORTH, c[0] - PIT_EAST));
    std::sort(angles.begin(), angles.end());
    return angles;
}

// True point of the pit ring at ray phi, inset from the crest by inset metres, at z.
point3 pit_point(double phi, double inset, double z) {
    double r = ellipse_reach(phi, PIT_A - inset, PIT_B - inset);
    return {PIT_EAST + r * std::cos(phi), PIT_NORTH + r * std::sin(phi), z};
}

// The rings of the pit shell from the crest down: toe and crest of every bench, each
// ring one point per ray.
std::vector<std::vector<point3>> pit_rings(const std::vector<double> &angles) {
    std::vector<std::vector<point3>> rings;
    std::vector<point3> crest;
    double lowest = 1e9;
    for (double phi : angles) {
        point3 p = pit_point(phi, 0, 0);
        p.z = topography_z(p.x, p.y);
        lowest = std::min(lowest, p.z);
        crest.push_back(p);
    }
    rings.push_back(crest);
    const double run = BENCH_HEIGHT / std::tan(FACE_ANGLE);
    // The first face runs from the crest down to the first whole bench level.
    double level = BENCH_HEIGHT * std::floor((lowest - 4) / BENCH_HEIGHT);
    std::vector<double> insets(angles.size());
    std::vector<point3> toe;
    for (size_t k = 0; k < angles.size(); k++) {
        insets[k] = (crest[k].z - level) / std::tan(FACE_ANGLE);
        toe.push_back(pit_point(angles[k], insets[k], level));
    }
    rings.push_back(toe);
    while (level - BENCH_HEIGHT >= PIT_FLOOR - 1e-6) {
        std::vector<point3> berm, face;
        for (size_t k = 0; k < angles.size(); k++) {
            insets[k] += BERM_WIDTH;
            berm.push_back(pit_point(angles[k], insets[k], level));
            insets[k] += run;
            face.push_back(pit_point(angles[k], insets[k], level - BENCH_HEIGHT));
        }
        rings.push_back(berm);
        rings.push_back(face);
        level -= BENCH_HEIGHT;
    }
    return rings;
}

// A surface being gathered: every corner a vertex of its own, with its normal (per
// vertex or per face), three corners to a face.
struct surface {
    std::vector<double> xyz;
    std::vector<float> normals;
    std::vector<uint32_t> faces;
};

// A corner of the surface at a true point.
void add_corner(surface *s, const point3 &p) {
    s->faces.push_back((uint32_t)(s->xyz.size() / 3));
    s->xyz.insert(s->xyz.end(), {p.x, p.y, p.z});
}

// A triangle with its own normal, turned to face upwards (into the pit); a degenerate
// one is left out.
void flat_triangle(surface *s, const point3 &a, const point3 &b, const point3 &c) {
    double u[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, v[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0)) return;
    double sign = n[2] < 0 ? -1 : 1;
    s->normals.insert(s->normals.end(),
                      {(float)(sign * n[0] / length), (float)(sign * n[1] / length),
                       (float)(sign * n[2] / length)});
    s->faces.push_back(3);
    for (const point3 *p : {&a, &b, &c})
        add_corner(s, *p);
}

// The surface as op entries: its style, its colour and its triangles.
void send_surface(orv_ops *ops, const orv_origin *origin, const surface &s, int style, int colour,
                  bool face_normals) {
    orv_mesh mesh = orv_mesh_none();
    mesh.xyz = s.xyz.data();
    mesh.vertex_count = s.xyz.size() / 3;
    mesh.normals = face_normals ? nullptr : s.normals.data();
    mesh.face_normals = face_normals ? s.normals.data() : nullptr;
    mesh.faces = s.faces.data();
    mesh.face_words = s.faces.size();
    mesh.style = style;
    mesh.colour = colour;
    orv_build_mesh(ops, origin, &mesh);
}

// The pit shell: bench faces and berms between the rings, and the floor as a fan.
int build_pit(orv_ops *ops, const orv_origin *origin, const std::vector<double> &angles) {
    std::vector<std::vector<point3>> rings = pit_rings(angles);
    size_t n = angles.size();
    int triangles = 0;
    surface s;
    for (size_t r = 0; r + 1 < rings.size(); r++) {
        for (size_t k = 0; k < n; k++) {
            size_t next = (k + 1) % n;
            flat_triangle(&s, rings[r][k], rings[r][next], rings[r + 1][next]);
            flat_triangle(&s, rings[r][k], rings[r + 1][next], rings[r + 1][k]);
            triangles += 2;
        }
    }
    const std::vector<point3> &floor_ring = rings.back();
    point3 centre = {PIT_EAST, PIT_NORTH, floor_ring[0].z};
    for (size_t k = 0; k < n; k++) {
        flat_triangle(&s, centre, floor_ring[k], floor_ring[(k + 1) % n]);
        triangles++;
    }
    send_surface(ops, origin, s, 1, PIT_SHELL, true);
    return triangles;
}

// One topography corner with the ground's normal there.
void topography_corner(surface *s, const point3 &p) {
    double dx = (topography_z(p.x + 1, p.y) - topography_z(p.x - 1, p.y)) / 2;
    double dy = (topography_z(p.x, p.y + 1) - topography_z(p.x, p.y - 1)) / 2;
    double n = std::sqrt(dx * dx + dy * dy + 1);
    s->normals.insert(s->normals.end(), {(float)(-dx / n), (float)(-dy / n), (float)(1 / n)});
    add_corner(s, p);
}

// The natural ground from the pit's crest out to the lease's edge, denser near the pit.
int build_topography(orv_ops *ops, const orv_origin *origin, const std::vector<double> &angles) {
    size_t n = angles.size();
    std::vector<std::vector<point3>> rings(TOPO_RINGS + 1);
    for (int j = 0; j <= TOPO_RINGS; j++) {
        double t = std::pow((double)j / TOPO_RINGS, 1.5);
        for (double phi : angles) {
            double inner = ellipse_reach(phi, PIT_A, PIT_B), outer = lease_reach(phi);
            double r = inner + t * (outer - inner);
            point3 p = {PIT_EAST + r * std::cos(phi), PIT_NORTH + r * std::sin(phi), 0};
            p.z = topography_z(p.x, p.y);
            rings[j].push_back(p);
        }
    }
    int triangles = 0;
    surface s;
    for (int j = 0; j < TOPO_RINGS; j++) {
        for (size_t k = 0; k < n; k++) {
            size_t next = (k + 1) % n;
            const point3 *corners[6] = {&rings[j][k], &rings[j + 1][k],    &rings[j + 1][next],
                                        &rings[j][k], &rings[j + 1][next], &rings[j][next]};
            for (int c = 0; c < 6; c++) {
                if (c % 3 == 0) s.faces.push_back(3);
                topography_corner(&s, *corners[c]);
            }
            triangles += 2;
        }
    }
    send_surface(ops, origin, s, 2, TOPOGRAPHY, false);
    return triangles;
}

// A block cell of the model: its centre and grade.
struct cell {
    double centre[3];
    double grade;
};

// The cells of the block model at or above the cut-off and below the natural ground.
std::vector<cell> model_cells(orv_box *box) {
    std::vector<cell> cells;
    for (int i = 0; EAST_MIN + (i + 0.5) * CELL[0] < EAST_MAX; i++) {
        for (int j = 0; NORTH_MIN + (j + 0.5) * CELL[1] < NORTH_MAX; j++) {
            double x = EAST_MIN + (i + 0.5) * CELL[0], y = NORTH_MIN + (j + 0.5) * CELL[1];
            double ground = topography_z(x, y);
            for (int k = 0; k < 40; k++) {
                double z = MODEL_FLOOR + (k + 0.5) * CELL[2];
                if (z + CELL[2] / 2 > ground) break;
                double grade = grade_at(x, y, z, hash_noise(i, j, k));
                if (grade < CUT_OFF || std::fabs(along_strike(x, y)) > MODEL_REACH) continue;
                cells.push_back({{x, y, z}, grade});
                orv_box_add(box, x - CELL[0] / 2, y - CELL[1] / 2, z - CELL[2] / 2);
            }
        }
    }
    return cells;
}

// Lit block cells, grouped by grade band so that each band sets its colour once.
int build_blocks(orv_ops *ops, const orv_origin *origin, const std::vector<cell> &cells,
                 const orv_ramp *ramp) {
    std::vector<const cell *> order;
    for (const cell &c : cells)
        order.push_back(&c);
    std::stable_sort(order.begin(), order.end(), [ramp](const cell *a, const cell *b) {
        return orv_ramp_band(ramp, a->grade) < orv_ramp_band(ramp, b->grade);
    });
    std::vector<double> centres;
    std::vector<int> colours;
    for (const cell *c : order) {
        centres.insert(centres.end(), {c->centre[0], c->centre[1], c->centre[2]});
        colours.push_back(orv_ramp_index(ramp, c->grade));
    }
    // NOTE: every object sets its own shading: the viewer keeps the last object's
    // shade model from one paint to the next, so an object that leaves it unset would
    // look different in the first paint of a replay and in later paints.
    orv_op_style(ops, 2, 0);
    orv_cells block_cells = orv_cells_none();
    block_cells.centres = centres.data();
    block_cells.count = colours.size();
    block_cells.mode = 2;
    block_cells.frame = 1;
    block_cells.colours = colours.data();
    // NOTE: a little smaller than the cell, so neighbouring cells show their edges.
    for (int k = 0; k < 3; k++)
        block_cells.size[k] = CELL[k] * 0.92;
    orv_build_cells(ops, origin, &block_cells);
    return (int)cells.size();
}

// A drillhole: collar, bearing and dip of its straight trace, and its length.
struct hole {
    char name[12];
    double collar[3];
    double direction[3]; // unit vector down the hole
    double length;
};

// Holes on sections across the lode, collared on the ground outside the pit's crest on
// the side the lode dips towards, drilled back through it.
std::vector<hole> drillholes(orv_box *box) {
    std::vector<hole> holes;
    double s[3], w[3], n[3];
    lode_frame(s, w, n);
    double back[2] = {std::sin(LODE_STRIKE), -std::cos(LODE_STRIKE)}; // against the dip
    const double sections[] = {-330, -270, -210, -100, 0, 100, 210, 270, 330};
    for (int k = 0; k < 9; k++) {
        double along = sections[k];
        double stand_off = 210 + 30 * (k % 2);
        double x = LODE_POINT[0] + along * s[0] - stand_off * back[0];
        double y = LODE_POINT[1] + along * s[1] - stand_off * back[1];
        // NOTE: a collar that would stand in the pit moves out past the crest.
        double phi = std::atan2(y - PIT_NORTH, x - PIT_EAST);
        double r = std::hypot(x - PIT_EAST, y - PIT_NORTH),
               crest = ellipse_reach(phi, PIT_A, PIT_B);
        if (r < crest + 15) {
            x = PIT_EAST + (crest + 15) * std::cos(phi);
            y = PIT_NORTH + (crest + 15) * std::sin(phi);
        }
        x = std::min(std::max(x, EAST_MIN + 10), EAST_MAX - 10);
        y = std::min(std::max(y, NORTH_MIN + 10), NORTH_MAX - 10);
        hole h;
        std::snprintf(h.name, sizeof h.name, "PDD%03d", k + 1);
        h.collar[0] = x;
        h.collar[1] = y;
        h.collar[2] = topography_z(x, y);
        // NOTE: each hole aims at a point of the lode below the pit's reach, and runs on
        // past it into the footwall.
        double down = 40 + 25 * (k % 3);
        double aim[3] = {LODE_POINT[0] + along * s[0] + down * w[0],
                         LODE_POINT[1] + along * s[1] + down * w[1],
                         LODE_POINT[2] + along * s[2] + down * w[2]};
        double reach = 0;
        for (int c = 0; c < 3; c++) {
            h.direction[c] = aim[c] - h.collar[c];
            reach += h.direction[c] * h.direction[c];
        }
        reach = std::sqrt(reach);
        for (int c = 0; c < 3; c++)
            h.direction[c] /= reach;
        h.length = reach + 35;
        holes.push_back(h);
        orv_box_add(box, h.collar[0], h.collar[1], h.collar[2]);
        orv_box_add(box, x + h.length * h.direction[0], y + h.length * h.direction[1],
                    h.collar[2] + h.length * h.direction[2]);
    }
    return holes;
}

// Interval length along the holes, metres.
constexpr double INTERVAL = 6;

// Each hole as segments of one interval, coloured by the interval's grade (grey below
// the cut-off), with its name above the collar.
int build_drillholes(orv_ops *ops, const orv_origin *origin, const std::vector<hole> &holes,
                     const orv_ramp *ramp) {
    int intervals = 0;
    orv_op_style(ops, 2, 0);
    orv_op_int(ops, OP_LINE_WIDTH, 5);
    for (size_t h = 0; h < holes.size(); h++) {
        const hole &d = holes[h];
        std::vector<double> xyz;
        std::vector<size_t> starts{0};
        std::vector<int> colours;
        for (double from = 0; from < d.length - 1e-6; from += INTERVAL) {
            double to = std::min(from + INTERVAL, d.length), middle = (from + to) / 2;
            double m[3];
            for (int k = 0; k < 3; k++)
                m[k] = d.collar[k] + middle * d.direction[k];
            double grade = grade_at(m[0], m[1], m[2], hash_noise((int)h, (int)from, 7));
            colours.push_back(grade < CUT_OFF ? LOW_GRADE : orv_ramp_index(ramp, grade));
            xyz.insert(xyz.end(),
                       {d.collar[0] + from * d.direction[0], d.collar[1] + from * d.direction[1],
                        d.collar[2] + from * d.direction[2]});
            xyz.insert(xyz.end(),
                       {d.collar[0] + to * d.direction[0], d.collar[1] + to * d.direction[1],
                        d.collar[2] + to * d.direction[2]});
            starts.push_back(xyz.size() / 3);
            intervals++;
        }
        orv_lines lines{xyz.data(), starts.data(), colours.size(), colours.data(),
                        ORV_LINE_SEGMENTS};
        orv_build_lines(ops, origin, &lines);
        // NOTE: every other name stands higher, so neighbouring names do not run together.
        orv_build_label(ops, origin, d.collar[0], d.collar[1], d.collar[2] + (h % 2 ? 40 : 12),
                        d.name, TEXT);
    }
    return intervals;
}

// The grade legend's layout: pixels across the window, the height of its rows, and
// half a row below it.
constexpr orv_legend_layout LEGEND_LAYOUT = {100, 20, 0.5, TEXT};

// Sends one object: begin, its ops, show; the ops are released.
int send_object(orv_link *link, const char *name, orv_ops *ops) {
    int ok = orv_begin_object(link, name) && orv_send_ops(link, ops) && orv_show(link, name);
    orv_ops_free(ops);
    return ok;
}

} // namespace

// From the south-west, looking along the lode's strike, 45 degrees from plan.
demo_camera demo_default_camera() {
    return demo_camera{(float)(30 * PI / 180), (float)(45 * PI / 180), 1.0f};
}

// The whole scene in the order the viewer draws best: opaque groups, then the
// see-through topography, then the camera.
int demo_send_scene(orv_link *link, const demo_camera *camera, int width, int height,
                    demo_summary *summary) {
    orv_palette palette;
    orv_palette_init(&palette);
    orv_palette_add(&palette, 1.0f, 1.0f, 1.0f);    // text
    orv_palette_add(&palette, 0.80f, 0.82f, 0.86f); // axes
    orv_palette_add(&palette, 0.46f, 0.62f, 0.36f); // topography, grassland green
    orv_palette_add(&palette, 0.74f, 0.68f, 0.58f); // pit shell, weathered rock
    orv_palette_add(&palette, 0.42f, 0.42f, 0.45f); // drill intervals below cut-off
    orv_palette_add(&palette, 0.17f, 0.19f, 0.23f); // background, slate
    int first = orv_palette_add_ramp(&palette, GRADE_BANDS);
    orv_ramp ramp = orv_ramp_make(CUT_OFF, GRADE_TOP, first, GRADE_BANDS);

    // The data's box in true coordinates, then the origin the ops are sent about.
    orv_box box;
    orv_box_init(&box);
    orv_box_add(&box, EAST_MIN, NORTH_MIN, PIT_FLOOR);
    orv_box_add(&box, EAST_MAX, NORTH_MAX, PIT_FLOOR);
    std::vector<double> angles = ray_angles();
    for (double phi : angles) {
        double r = lease_reach(phi);
        double x = PIT_EAST + r * std::cos(phi), y = PIT_NORTH + r * std::sin(phi);
        orv_box_add(&box, x, y, topography_z(x, y));
    }
    std::vector<cell> cells = model_cells(&box);
    std::vector<hole> holes = drillholes(&box);
    // NOTE: the axes stand on whole tens of metres just outside the data.
    for (int k = 0; k < 3; k++) {
        box.min[k] = 10 * std::floor(box.min[k] / 10);
        box.max[k] = 10 * std::ceil(box.max[k] / 10);
    }
    orv_origin origin = orv_origin_choose(&box);

    orv_ops topography, pit, blocks, holes_ops, axes;
    orv_ops_init(&topography);
    orv_ops_init(&pit);
    orv_ops_init(&blocks);
    orv_ops_init(&holes_ops);
    orv_ops_init(&axes);
    int topography_triangles = build_topography(&topography, &origin, angles);
    int pit_triangles = build_pit(&pit, &origin, angles);
    int cell_count = build_blocks(&blocks, &origin, cells, &ramp);
    int intervals = build_drillholes(&holes_ops, &origin, holes, &ramp);
    orv_op_style(&axes, 2, 0);
    orv_axes_ops(&axes, &origin, &box, AXES);

    float local_min[3], local_max[3];
    orv_origin_local(&origin, box.min[0], box.min[1], box.min[2], local_min);
    orv_origin_local(&origin, box.max[0], box.max[1], box.max[2], local_max);
    // What is drawn lies within the box, but for the axes' tick labels, which stand off
    // the low x and y sides by twice the tick length (the axes helper's 2% of the largest
    // span each): the fitted box holds them too.
    float fit_min[3] = {local_min[0], local_min[1], local_min[2]};
    float span = 0;
    for (int k = 0; k < 3; k++)
        span = std::max(span, local_max[k] - local_min[k]);
    fit_min[0] -= 0.04f * span;
    fit_min[1] -= 0.04f * span;
    // NOTE: the legend takes the window's top right corner when the fitted scene
    // leaves it free there, and a column of its own beside the scene when not; it
    // stands in the plane of the window through the target, so it reads the same at
    // any window size, turn or zoom of the first view.
    orv_fill_view view;
    orv_legend_item legend = {&blocks, ramp, "Au g/t"};
    orv_build_legends(&legend, 1, &LEGEND_LAYOUT, fit_min, local_max, camera->azimuth, camera->dip,
                      camera->zoom, ORV_DEFAULT_FOV, width, height, &view);

    int ok = orv_palette_send(link, &palette) && orv_background(link, BACKGROUND) &&
             send_object(link, "$axes$", &axes) && send_object(link, "$drlhol$", &holes_ops) &&
             send_object(link, "$mblock$", &blocks) &&
             // NOTE: the pit shell is named outside the group keys, so its menu is
             // "Other Data"; the topography is the see-through wireframe.
             send_object(link, "$other$", &pit) && send_object(link, "$wirefm$", &topography) &&
             orv_transparency(link, 0.45f) && orv_object_mode(link, "$wirefm$", 2) &&
             orv_fill_send(link, &view) && orv_redraw(link);
    orv_ops_free(&topography);
    orv_ops_free(&pit);
    orv_ops_free(&blocks);
    orv_ops_free(&holes_ops);
    orv_ops_free(&axes);
    if (summary != nullptr) {
        summary->topography_triangles = topography_triangles;
        summary->pit_triangles = pit_triangles;
        summary->block_cells = cell_count;
        summary->drillholes = (int)holes.size();
        summary->intervals = intervals;
        summary->grade_low = CUT_OFF;
        summary->grade_high = GRADE_TOP;
        summary->grade_bands = GRADE_BANDS;
        for (int k = 0; k < 3; k++) {
            summary->local_min[k] = local_min[k];
            summary->local_max[k] = local_max[k];
            summary->origin[k] = origin.offset[k];
        }
    }
    return ok;
}
