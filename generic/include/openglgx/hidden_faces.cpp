// The hidden-face rule of box runs: every centre is placed on the lattice of the run's
// edges, the occupied places are marked (in a bit grid when the run is compact, else in
// a sorted list of keys), and a face is seen unless the place across it is occupied.
#include "openglgx/hidden_faces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Lattice steps across each face, in the face order of the header.
const int FACE_STEP[6][3] = {{-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 1, 0}};

// The faces that meet face f along an edge: those of the other two axes.
const uint8_t FACE_EDGES[6] = {0x3a, 0x2d, 0x3a, 0x17, 0x2d, 0x17};

// Places are kept within +-2^18 on each axis so that a place packs into 57 bits, with
// room for six face bits below it.
constexpr long PLACE_LIMIT = 1L << 18;

uint64_t pack(const long p[3]) {
    return ((uint64_t)(p[0] + PLACE_LIMIT) << 38) | ((uint64_t)(p[1] + PLACE_LIMIT) << 19) |
           (uint64_t)(p[2] + PLACE_LIMIT);
}

// The inverse of the 3 x 3 matrix whose columns are a, b and c; 0 when it is singular.
int invert_columns(const double a[3], const double b[3], const double c[3], double inv[3][3]) {
    double m[3][3] = {{a[0], b[0], c[0]}, {a[1], b[1], c[1]}, {a[2], b[2], c[2]}};
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                 m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double scale = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) *
                   std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]) *
                   std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    // NOTE: a run of flat or needle boxes (or of not-a-number sizes) has no lattice.
    if (!(std::fabs(det) > 1e-9 * scale) || !std::isfinite(det)) return 0;
    inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return 1;
}

// Places every centre on the lattice inv maps to, then the seen faces of those on it;
// 0 when memory is short (place or on_lattice none, or a grid or key list not had).
int mark_seen(const float *centres, long count, const double inv[3][3], long *place,
              uint8_t *on_lattice, uint8_t *seen) {
    if (!place || !on_lattice) return 0;
    long low[3] = {PLACE_LIMIT, PLACE_LIMIT, PLACE_LIMIT},
         high[3] = {-PLACE_LIMIT, -PLACE_LIMIT, -PLACE_LIMIT};
    const float *first = centres;
    for (long i = 0; i < count; i++) {
        const float *c = centres + 3 * i;
        double d[3] = {(double)c[0] - first[0], (double)c[1] - first[1], (double)c[2] - first[2]};
        bool ok = true;
        for (int a = 0; a < 3; a++) {
            double t = inv[a][0] * d[0] + inv[a][1] * d[1] + inv[a][2] * d[2];
            double r = std::nearbyint(t);
            if (!(std::fabs(t - r) <= 1e-3) || !(std::fabs(r) < (double)(PLACE_LIMIT - 2))) {
                ok = false;
                break;
            }
            place[3 * i + a] = (long)r;
        }
        on_lattice[i] = ok;
        if (!ok) continue;
        for (int a = 0; a < 3; a++) {
            low[a] = std::min(low[a], place[3 * i + a]);
            high[a] = std::max(high[a], place[3 * i + a]);
        }
    }
    if (low[0] > high[0]) return 1;

    // NOTE: a grid of one byte a place, one place wider than the occupied box on every
    // side so that the neighbours of the outermost boxes fall inside it, while that is at
    // most 16 bytes a box, which every solid or sparse-but-compact model is; else a
    // sorted list of keys. A place holds 0 when empty, else 1 + its exposed faces.
    long span[3];
    double volume = 1;
    for (int a = 0; a < 3; a++) {
        span[a] = high[a] - low[a] + 3;
        volume *= (double)span[a];
    }
    bool dense = volume <= 16.0 * (double)count + 4096.0;
    uint8_t *grid = nullptr;
    uint64_t *keys = nullptr;
    long key_count = 0;
    if (dense) {
        grid = static_cast<uint8_t *>(std::calloc((size_t)volume, 1));
        if (!grid) return 0;
    } else {
        keys = static_cast<uint64_t *>(std::malloc(8 * (size_t)count));
        if (!keys) return 0;
    }
    // The byte of a place in the grid, or the key of a place in the list.
    auto index = [&](const long p[3]) {
        return (size_t)(((p[2] - low[2] + 1) * span[1] + (p[1] - low[1] + 1)) * span[0] +
                        (p[0] - low[0] + 1));
    };
    auto find = [&](const long p[3]) -> long {
        uint64_t key = pack(p) << 6;
        uint64_t *at = std::lower_bound(keys, keys + key_count, key);
        return at != keys + key_count && (*at >> 6) == (key >> 6) ? at - keys : -1;
    };
    // The byte a place holds: 0 empty, else 1 + its exposed faces (1 before they are known).
    auto held = [&](const long p[3]) -> int {
        if (dense) return grid[index(p)];
        long k = find(p);
        return k < 0 ? 0 : 1 + (int)(keys[k] & 63);
    };
    for (long i = 0; i < count; i++) {
        if (!on_lattice[i]) continue;
        if (dense)
            grid[index(&place[3 * i])] = 1;
        else
            keys[key_count++] = pack(&place[3 * i]) << 6;
    }
    if (!dense) std::sort(keys, keys + key_count);
    // Exposed faces: no box across them.
    for (long i = 0; i < count; i++) {
        if (!on_lattice[i]) continue;
        uint8_t mask = 0;
        for (int f = 0; f < 6; f++) {
            long p[3] = {place[3 * i] + FACE_STEP[f][0], place[3 * i + 1] + FACE_STEP[f][1],
                         place[3 * i + 2] + FACE_STEP[f][2]};
            if (!held(p)) mask |= (uint8_t)(1u << f);
        }
        seen[i] = mask;
    }
    for (long i = 0; i < count; i++) {
        if (!on_lattice[i]) continue;
        if (dense) {
            grid[index(&place[3 * i])] = (uint8_t)(1 + seen[i]);
        } else {
            long k = find(&place[3 * i]);
            keys[k] = (keys[k] & ~(uint64_t)63) | seen[i];
        }
    }
    // NOTE: neighbouring boxes' corners are their centres plus the same offsets, which
    // rounds apart by a last bit, so the outside faces of two boxes side by side may leave
    // a crack narrower than a pixel along their common edge; a pixel centre in it sees the
    // shared face beneath. A covered face is therefore kept when a face of either box
    // that meets it along an edge is exposed, and only faces deeper inside are dropped.
    for (long i = 0; i < count; i++) {
        if (!on_lattice[i]) continue;
        int own = held(&place[3 * i]) - 1;
        uint8_t mask = (uint8_t)own;
        for (int f = 0; f < 6; f++) {
            if (own >> f & 1) continue;
            long p[3] = {place[3 * i] + FACE_STEP[f][0], place[3 * i + 1] + FACE_STEP[f][1],
                         place[3 * i + 2] + FACE_STEP[f][2]};
            int other = held(p) - 1;
            if ((own | other) & FACE_EDGES[f]) mask |= (uint8_t)(1u << f);
        }
        seen[i] = mask;
    }
    std::free(grid);
    std::free(keys);
    return 1;
}

} // namespace

int box_seen_faces(const float *centres, long count, const float offsets[8][3], uint8_t *seen) {
    for (long i = 0; i < count; i++)
        seen[i] = BOX_ALL_FACES;
    if (count < 2) return 1;
    // Edges of the box: corner 0 to corners 4 (x), 1 (y) and 3 (z).
    double edge[3][3];
    for (int k = 0; k < 3; k++) {
        edge[0][k] = (double)offsets[4][k] - offsets[0][k];
        edge[1][k] = (double)offsets[1][k] - offsets[0][k];
        edge[2][k] = (double)offsets[3][k] - offsets[0][k];
    }
    double inv[3][3];
    if (!invert_columns(edge[0], edge[1], edge[2], inv)) return 1;

    long *place = static_cast<long *>(std::malloc(sizeof(long) * 3 * (size_t)count));
    uint8_t *on_lattice = static_cast<uint8_t *>(std::malloc((size_t)count));
    int result = mark_seen(centres, count, inv, place, on_lattice, seen);
    std::free(place);
    std::free(on_lattice);
    return result;
}
