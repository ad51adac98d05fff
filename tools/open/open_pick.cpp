// The pick's lookup over the loaded records, and the lines that tell it.
#include "tools/open/open_pick.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Squared distance from p to the box of a cell (0 inside it).
double box_distance2(const block_cell &c, const double p[3]) {
    // Each axis adds just what sticks out beyond the half size. For a cell 10 wide centred at 0, x
    // = 8 gives 8 - 5 = 3 and adds 9, while x = 4 gives -1 and adds nothing.
    const double centre[3] = {c.x, c.y, c.z}, half[3] = {c.dx / 2, c.dy / 2, c.dz / 2};
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        double out = std::fabs(p[k] - centre[k]) - half[k];
        if (out > 0) d2 += out * out;
    }
    return d2;
}

// Left squared because the searches here compare distances, which needs no root; callers that want
// a length take the root themselves.
double distance2(const double *a, const double *b) {
    double d2 = 0;
    for (int k = 0; k < 3; k++)
        d2 += (a[k] - b[k]) * (a[k] - b[k]);
    return d2;
}

// The cell whose box holds the point; on a face or edge shared by two drawn cells (or
// a point a rounding outside every box), the nearest box, then the nearest centre.
bool find_block(const open_data &data, const double at[3], open_pick *out) {
    // Starting at infinity lets the first cell win whatever its distance. There is no farthest
    // limit, so a point outside every box still gets the nearest cell.
    double best_box = HUGE_VAL, best_centre = HUGE_VAL;
    bool found = false;
    for (size_t m = 0; m < data.blocks.size(); m++)
        for (size_t i = 0; i < data.blocks[m].cells.size(); i++) {
            const block_cell &c = data.blocks[m].cells[i];
            // The root is taken here, unlike in the other searches, because the tolerance is a
            // length and has to be compared with one.
            double d = std::sqrt(box_distance2(c, at));
            // NOTE: a point on a shared face is a rounding away from both boxes; boxes
            // within a thousandth of the cell's size of the best count as holding it.
            double tolerance = 1e-3 * std::fmin(c.dx, std::fmin(c.dy, c.dz));
            const double centre[3] = {c.x, c.y, c.z};
            double dc = distance2(centre, at);
            // A box clearly nearer wins outright; one within the tolerance of the best wins only
            // with a nearer centre. At x = 9.9999999 between equal cells centred at 5 and 15, both
            // boxes count and the centre at 5 decides.
            if (d < best_box - tolerance || (d <= best_box + tolerance && dc < best_centre)) {
                // A cell that won by its centre may have a slightly farther box. Keeping the
                // smaller distance stops a row of such wins from moving the limit outward step by
                // step.
                best_box = std::fmin(best_box, d);
                best_centre = dc;
                out->set = m;
                out->item = i;
                found = true;
            }
        }
    if (found) out->kind = PICK_BLOCK;
    return found;
}

// The nearest place on the path (a polyline) to p: squared distance and the length
// along the path to it.
void nearest_on_path(const std::vector<double> &path, const double p[3], double *best2,
                     double *along) {
    // Length of the segments already passed, up to the start of the current one.
    double walked = 0;
    size_t n = path.size() / 3;
    // A path of one point has no segment to project on, so its distance is set without looking at
    // the old *best2. The caller compares the result itself.
    if (n == 1) {
        *best2 = distance2(&path[0], p);
        *along = 0;
        return;
    }
    for (size_t k = 0; k + 1 < n; k++) {
        const double *a = &path[3 * k], *b = &path[3 * k + 3];
        double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
        double t = 0;
        // Two equal neighbours give a segment without length; t stays 0 and the division by zero
        // is avoided.
        if (len2 > 0)
            t = ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1] + (p[2] - a[2]) * ab[2]) / len2;
        // Keeps the foot of the perpendicular on the segment. From (0,0,0) to (0,0,-10), the point
        // (3,0,-4) gives t = 0.4, a squared distance of 9 and 4 along; a point at z = -15 gives
        // 1.5, cut back to the end.
        t = std::fmax(0, std::fmin(1, t));
        double q[3] = {a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]};
        double d2 = distance2(q, p);
        if (d2 < *best2) {
            *best2 = d2;
            *along = walked + t * std::sqrt(len2);
        }
        // Added only after the segment is measured, since the length above counts from its start.
        walked += std::sqrt(len2);
    }
}

// The hole whose path passes nearest, the depth there, and whether an interval holds it.
bool find_hole(const open_data &data, const double at[3], open_pick *out) {
    double best2 = HUGE_VAL;
    bool found = false;
    for (size_t h = 0; h < data.holes.holes.size(); h++) {
        const drill_hole &hole = data.holes.holes[h];
        std::vector<double> path;
        drill_path(hole, 0, hole.length, &path);
        if (path.size() < 3) continue;
        // Seeded with the best so far, so nearest_on_path changes it only for a nearer place. An
        // unchanged value then fails the next test and the hole is passed over.
        double d2 = best2, along = 0;
        nearest_on_path(path, at, &d2, &along);
        if (d2 >= best2) continue;
        // NOTE: the path's chords are a hair shorter than its arcs; the length along
        // the chords is scaled to the hole's length.
        double chords = 0;
        // Steps over the path point by point, three numbers each, adding the distance from the
        // point before.
        for (size_t k = 3; k < path.size(); k += 3)
            chords += std::sqrt(distance2(&path[k - 3], &path[k]));
        best2 = d2;
        out->item = h;
        // With a hole 100 long whose chords add up to 99.8, a place 49.9 along them is at depth
        // 50. A path without length gives depth 0 instead of a division by zero.
        out->depth = chords > 0 ? along * hole.length / chords : 0;
        found = true;
    }
    if (!found) return false;
    out->kind = PICK_HOLE;
    // The intervals are searched for the winning hole only, once its depth is final. Both ends
    // count as inside, so depth 10 lies in 0 to 10 and in 10 to 20.
    for (const drill_interval &interval : data.holes.holes[out->item].intervals)
        if (interval.from <= out->depth && out->depth <= interval.to) out->kind = PICK_INTERVAL;
    return true;
}

// The nearest point of the point tables and of the point clouds.
bool find_point(const open_data &data, const double at[3], open_pick *out) {
    double best2 = HUGE_VAL;
    bool found = false;
    // Both loops below share best2 through this lambda, so tables and clouds compete for one
    // nearest point. On a tie the one looked at first stays, which favours the tables.
    auto look = [&](const std::vector<double> &xyz, size_t set, bool cloud) {
        for (size_t k = 0; k + 2 < xyz.size(); k += 3) {
            double d2 = distance2(&xyz[k], at);
            if (d2 >= best2) continue;
            best2 = d2;
            // The set index counts point tables or meshes depending on cloud, so open_pick_line
            // must read the two together.
            out->set = set;
            out->item = k / 3;
            out->cloud = cloud;
            found = true;
        }
    };
    for (size_t s = 0; s < data.points.size(); s++)
        look(data.points[s].xyz, s, false);
    for (size_t m = 0; m < data.meshes.size(); m++)
        if (data.meshes[m].point_cloud) look(data.meshes[m].xyz, m, true);
    if (found) out->kind = PICK_POINT;
    return found;
}

// The surface (of those with faces) with the vertex nearest the point.
bool find_surface(const open_data &data, const double at[3], open_pick *out) {
    double best2 = HUGE_VAL;
    bool found = false;
    for (size_t m = 0; m < data.meshes.size(); m++) {
        const mesh_data &mesh = data.meshes[m];
        if (mesh.point_cloud) continue;
        // Distance is taken to vertices, not to the faces between them. Only the mesh is
        // remembered, as the elevation told later comes from the picked point and not from a
        // vertex.
        for (size_t k = 0; k + 2 < mesh.xyz.size(); k += 3) {
            double d2 = distance2(&mesh.xyz[k], at);
            if (d2 >= best2) continue;
            best2 = d2;
            out->set = m;
            found = true;
        }
    }
    if (found) out->kind = PICK_SURFACE;
    return found;
}

// A number as short as it reads: up to six significant digits.
std::string value_text(double v) {
    // NaN and infinity print as a dash, the same sign values_text gives an empty text.
    if (!std::isfinite(v)) return "-";
    char text[32];
    // Six digits turn 0.1234567 into 0.123457, and 1234567 into 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string coordinates(const double *p, int count) {
    std::string out;
    char text[40];
    for (int k = 0; k < count; k++) {
        std::snprintf(text, sizeof text, "%s%.3f", k ? " " : "", p[k]);
        out += text;
    }
    return out;
}

// " NAME=VALUE" for a row of numeric values and a row of texts.
std::string values_text(const std::vector<std::string> &names, const std::vector<double> &values,
                        size_t row, const std::vector<std::string> &text_names,
                        const std::vector<std::string> &texts) {
    std::string out;
    // Values lie row by row, one per name: with 3 names, row 2 starts at index 6. The row must
    // exist, as numbers are not checked against the end the way texts are.
    for (size_t k = 0; k < names.size(); k++)
        out += " " + names[k] + "=" + value_text(values[row * names.size() + k]);
    for (size_t k = 0; k < text_names.size(); k++) {
        size_t at = row * text_names.size() + k;
        // A text list shorter than its rows counts as empty beyond its end. The const reference
        // keeps the temporary string alive until the loop body ends.
        const std::string &t = at < texts.size() ? texts[at] : std::string();
        out += " " + text_names[k] + "=" + (t.empty() ? "-" : t);
    }
    return out;
}

// The path of the k-th mesh among the sources.
std::string mesh_path(const open_data &data, size_t k) {
    size_t n = 0;
    // n goes up only at mesh sources, as the kind is tested first. With a mesh, a table and a
    // mesh, k = 1 gives the third path. This relies on data.meshes holding the meshes in the order
    // of the sources.
    for (const open_source &s : data.sources)
        if (s.kind == LOAD_MESH && n++ == k) return s.path;
    return "?";
}

} // namespace

int open_pick_find(const open_data &data, const char *object, const double at[3], open_pick *out) {
    *out = open_pick();
    // Kept for the caller and for surfaces, whose line tells the elevation and place of the picked
    // point itself.
    for (int k = 0; k < 3; k++)
        out->at[k] = at[k];
    // The object name decides which data are searched, and it must match exactly. The finders'
    // true and false become the 1 and 0 of the result, and the kind stays PICK_NOTHING when
    // nothing is found.
    if (std::strcmp(object, "$mblock$") == 0) return find_block(data, at, out);
    if (std::strcmp(object, "$drlhol$") == 0) return find_hole(data, at, out);
    if (std::strcmp(object, "$point$") == 0) return find_point(data, at, out);
    if (std::strcmp(object, "$wirefm$") == 0) return find_surface(data, at, out);
    return 0;
}

std::string open_pick_line(const open_data &data, const open_pick &pick) {
    char text[160];
    switch (pick.kind) {
    case PICK_BLOCK: {
        // The indices are used unchecked, so the pick must come from open_pick_find on this same
        // data, not reloaded in between.
        const block_model &m = data.blocks[pick.set];
        const block_cell &c = m.cells[pick.item];
        const double centre[3] = {c.x, c.y, c.z}, size[3] = {c.dx, c.dy, c.dz};
        return "block centre " + coordinates(centre, 3) + " size " + value_text(size[0]) + " " +
               value_text(size[1]) + " " + value_text(size[2]) +
               values_text(m.value_names, m.values, pick.item, m.text_names, m.texts);
    }
    case PICK_INTERVAL:
    case PICK_HOLE: {
        const drill_hole &hole = data.holes.holes[pick.item];
        std::snprintf(text, sizeof text, " depth %.2f", pick.depth);
        std::string line = "hole " + hole.id + text;
        bool any = false;
        for (const drill_interval &interval : hole.intervals) {
            // The same test with both ends included as in find_hole, so the "(no interval)" text
            // agrees with PICK_HOLE. Overlapping tables, or a depth on a shared end, add one
            // from-to part for each interval.
            if (!(interval.from <= pick.depth && pick.depth <= interval.to)) continue;
            const interval_table &t = data.holes.tables[(size_t)interval.table];
            line += " from " + value_text(interval.from) + " to " + value_text(interval.to) +
                    values_text(t.value_names, t.values, interval.row, t.text_names, t.texts);
            any = true;
        }
        if (!any) line += " (no interval)";
        double p[3];
        // The place told is the one on the hole at that depth, which can lie a little off the
        // clicked point.
        drill_position(hole, pick.depth, p);
        return line + " at " + coordinates(p, 3);
    }
    case PICK_POINT: {
        if (pick.cloud) {
            const mesh_data &mesh = data.meshes[pick.set];
            return "point " + coordinates(&mesh.xyz[3 * pick.item], 3) + " in " +
                   mesh_path(data, pick.set);
        }
        const point_set &p = data.points[pick.set];
        return "point " + coordinates(&p.xyz[3 * pick.item], 3) +
               values_text(p.value_names, p.values, pick.item, p.text_names, p.texts);
    }
    case PICK_SURFACE:
        std::snprintf(text, sizeof text, " elevation %.3f at ", pick.at[2]);
        return "surface " + mesh_path(data, pick.set) + text + coordinates(pick.at, 2);
    case PICK_NOTHING:
        break;
    }
    return "nothing";
}

std::string open_pick_label(const std::string &line, size_t width) {
    std::string out, row;
    size_t start = 0;
    while (start <= line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        std::string word = line.substr(start, end - start);
        // The 1 stands for the joining space. With width 10, "hole A depth 5.00" breaks before
        // "depth", as 6 + 1 + 5 is 12, and "depth 5.00" just fits. A word longer than the width is
        // kept whole on its own line.
        if (!row.empty() && row.size() + 1 + word.size() > width) {
            out += (out.empty() ? "" : "\n") + row;
            row.clear();
        }
        row += (row.empty() ? "" : " ") + word;
        start = end + 1;
    }
    // The last row is still pending when the words run out.
    if (!row.empty()) out += (out.empty() ? "" : "\n") + row;
    return out;
}

open_measure open_measure_between(const double a[3], const double b[3]) {
    const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    open_measure m;
    m.horizontal = std::hypot(dx, dy);
    m.distance = std::sqrt(m.horizontal * m.horizontal + dz * dz);
    // East goes in first and north second, which turns the usual angle into one clockwise from
    // north: due east gives 90, and due west gives -90, raised to 270 below.
    double bearing = std::atan2(dx, dy) * 180 / M_PI;
    m.bearing = bearing < 0 ? bearing + 360 : bearing;
    // The sign of dz is turned so that down is positive. Steps of 3 east, 4 north and 5 down give
    // a horizontal of 5, a distance of 7.071, a bearing of 36.87 and a plunge of 45. Two equal
    // points get a plunge of 0.
    m.plunge = m.distance > 0 ? std::atan2(-dz, m.horizontal) * 180 / M_PI : 0;
    return m;
}

std::string open_measure_line(const double a[3], const double b[3]) {
    open_measure m = open_measure_between(a, b);
    char text[128];
    std::snprintf(text, sizeof text, " distance %.3f horizontal %.3f bearing %.2f plunge %.2f",
                  m.distance, m.horizontal, m.bearing, m.plunge);
    return "measure from " + coordinates(a, 3) + " to " + coordinates(b, 3) + text;
}
