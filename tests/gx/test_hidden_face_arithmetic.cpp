// The hidden-face rule's arithmetic without a window: which faces of a run of equal
// boxes are kept, on a solid, a ragged and a turned lattice, off the lattice, and with
// the sorted-key path that wide, sparse runs take.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "openglgx/hidden_faces.h"
#include "openglgx/renderer.h"

namespace {

// Corner offsets of a box of size s turned by angle about z.
void offsets_of(const float s[3], float angle, float out[8][3]) {
    const int codes[3] = {3, 0, 0};
    const float angles[3] = {angle, 0, 0};
    float orientation[3][3];
    block_orientation(codes, angles, orientation);
    const float scale[3] = {1, 1, 1};
    block_box_offsets(s, orientation, scale, out);
}

int faces_of(uint8_t mask) {
    int n = 0;
    for (int f = 0; f < 6; f++)
        n += mask >> f & 1;
    return n;
}

// Centres of an n x n x n cube of boxes of size s at origin o, turned by angle about z.
std::vector<float> cube(int n, const float s[3], float angle, const float o[3]) {
    std::vector<float> c;
    float co = std::cos(angle), si = std::sin(angle);
    for (int k = 0; k < n; k++)
        for (int j = 0; j < n; j++)
            for (int i = 0; i < n; i++) {
                float u = s[0] * i, v = s[1] * j;
                c.insert(c.end(),
                         {o[0] + u * co - v * si, o[1] + u * si + v * co, o[2] + s[2] * k});
            }
    return c;
}

TEST(HiddenFaceRule, KeepsTheOutsideAndTheFacesMeetingItAndDropsTheRest) {
    const float size[3] = {10, 10, 5};
    struct {
        const char *name;
        int n;
        float angle;
        float origin[3];
        long kept; // faces kept in all
    } cases[] = {
        // A 3-cube: the centre box's six faces go, and the six faces across them, whose
        // boxes are exposed only on the side facing away; every other covered face meets
        // an exposed face along an edge and stays.
        {"3 x 3 x 3", 3, 0, {-0.37f, 12.61f, -7.93f}, 27 * 6 - 12},
        // A 5-cube: the 3-cube inside keeps only the faces that meet the outer layer.
        {"5 x 5 x 5", 5, 0, {-0.37f, 12.61f, -7.93f}, 0},
        {"5 x 5 x 5 turned", 5, 0.5f, {101.3f, -7.7f, 3.1f}, 0},
    };
    long aligned_kept = -1;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        float offsets[8][3];
        offsets_of(size, c.angle, offsets);
        std::vector<float> centres = cube(c.n, size, c.angle, c.origin);
        long count = (long)centres.size() / 3;
        std::vector<uint8_t> seen((size_t)count);
        ASSERT_EQ(box_seen_faces(centres.data(), count, offsets, seen.data()), 1);
        long kept = 0;
        for (uint8_t m : seen)
            kept += faces_of(m);
        // Every face on the outside is kept.
        for (long i = 0; i < count; i++) {
            int x = (int)(i % c.n), y = (int)(i / c.n % c.n), z = (int)(i / (c.n * c.n));
            if (x == 0) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_XLOW & 1);
            }
            if (x == c.n - 1) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_XHIGH & 1);
            }
            if (y == 0) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_YLOW & 1);
            }
            if (y == c.n - 1) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_YHIGH & 1);
            }
            if (z == 0) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_ZLOW & 1);
            }
            if (z == c.n - 1) {
                EXPECT_TRUE(seen[(size_t)i] >> BOX_FACE_ZHIGH & 1);
            }
        }
        if (c.n == 3) {
            EXPECT_EQ(kept, c.kept);
            EXPECT_EQ(seen[13], 0) << "the centre box";
        } else {
            // The centre box of a 5-cube touches no exposed face: all its faces go.
            EXPECT_EQ(seen[62], 0);
            EXPECT_LT(kept, 125 * 6);
            // Turning the run turns its lattice: the same faces go.
            if (c.angle == 0)
                aligned_kept = kept;
            else
                EXPECT_EQ(kept, aligned_kept);
            EXPECT_GE(kept, 6 * 25) << "at least the outside";
        }
    }
}

TEST(HiddenFaceRule, BoxesOffTheLatticeOrWithoutVolumeKeepEveryFace) {
    const float size[3] = {10, 10, 5}, origin[3] = {0, 0, 0};
    float offsets[8][3];
    offsets_of(size, 0, offsets);
    std::vector<float> centres = cube(3, size, 0, origin);
    // The centre box moved by a third of an edge: it is off the lattice, covers nothing
    // and keeps all its faces; its neighbours' faces towards it are kept too.
    centres[3 * 13] += 3.3f;
    std::vector<uint8_t> seen(27);
    ASSERT_EQ(box_seen_faces(centres.data(), 27, offsets, seen.data()), 1);
    for (int i = 0; i < 27; i++)
        EXPECT_EQ(seen[(size_t)i], BOX_ALL_FACES) << "box " << i;
    // Flat boxes span no volume: nothing is dropped.
    const float flat[3] = {10, 10, 0};
    offsets_of(flat, 0, offsets);
    centres = cube(3, size, 0, origin);
    ASSERT_EQ(box_seen_faces(centres.data(), 27, offsets, seen.data()), 1);
    for (int i = 0; i < 27; i++)
        EXPECT_EQ(seen[(size_t)i], BOX_ALL_FACES) << "box " << i;
}

TEST(HiddenFaceRule, WideSparseRunGivesWhatACompactOneGives) {
    // Two 4-cubes far apart take the sorted-key path; each must come out as it does alone.
    const float size[3] = {10, 10, 5}, near_origin[3] = {0, 0, 0}, far_origin[3] = {800000, 0, 0};
    float offsets[8][3];
    offsets_of(size, 0, offsets);
    std::vector<float> one = cube(4, size, 0, near_origin), two = one,
                       far = cube(4, size, 0, far_origin);
    two.insert(two.end(), far.begin(), far.end());
    std::vector<uint8_t> alone(64), both(128);
    ASSERT_EQ(box_seen_faces(one.data(), 64, offsets, alone.data()), 1);
    ASSERT_EQ(box_seen_faces(two.data(), 128, offsets, both.data()), 1);
    long dropped = 0;
    for (int i = 0; i < 64; i++) {
        EXPECT_EQ(both[(size_t)i], alone[(size_t)i]) << "box " << i;
        EXPECT_EQ(both[(size_t)(64 + i)], alone[(size_t)i]) << "far box " << i;
        dropped += 6 - faces_of(alone[(size_t)i]);
    }
    EXPECT_GT(dropped, 0);
}

} // namespace
