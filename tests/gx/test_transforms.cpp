// The projection and the model-view as computed, without a window: the window-shape
// rule, depth mapping in both modes, the camera turn, the refusals that keep every
// element finite, and the bad-descriptor notes of gxview and gxmodel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "generic/math/matrix.h"
#include "generic/utils/diagnostics.h"
#include "openglgx/transforms.h"

namespace {

// 40 degrees in radians: 40 * pi / 180 = 0.6981317, so the half angle's tangent used below is
// tan(20 degrees), about 0.364.
const double FOV_40 = 0.6981317f;
const double PI = 3.14159265358979323846;

struct vec4 {
    double x, y, z, w;
};

// Matrices are stored column by column, as OpenGL takes them: row r of column k is m[k * 4 + r],
// so m[11] is what z adds to w. The sums are in double, so the error left in a result is almost
// wholly that of the float elements.
vec4 apply(const float m[16], vec4 v) {
    const double in[4] = {v.x, v.y, v.z, v.w};
    double out[4];
    for (int row = 0; row < 4; row++) {
        out[row] = 0.0;
        for (int k = 0; k < 4; k++)
            out[row] += (double)m[k * 4 + row] * in[k];
    }
    return {out[0], out[1], out[2], out[3]};
}

// Normalised device coordinates of an eye-space point.
vec4 to_ndc(const float p[16], double x, double y, double z) {
    vec4 c = apply(p, {x, y, z, 1.0});
    // The divide needs w other than 0. In perspective w = -t z, which is 0 at the eye's own plane,
    // so perspective cases keep z below 0; in orthographic mode w is 1 at any z.
    return {c.x / c.w, c.y / c.w, c.z / c.w, 1.0};
}

// Exact equality, not a tolerance. The diagonal of a 4 x 4 array is at 0, 5, 10 and 15, the
// multiples of 5.
void expect_identity(const float m[16]) {
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

// sx and sy are the expected p[0] and p[5]: 1 for the shorter side, shorter / longer for the
// other, so 800 x 600 gives 600 / 800 = 0.75 across and 1 up.
struct shape_case {
    int width, height;
    float sx, sy;
};

class ProjectionShape : public ::testing::TestWithParam<shape_case> {};

TEST_P(ProjectionShape, ShorterSideSpansTheUnitRangeInBothModes) {
    const shape_case c = GetParam();
    // One pair of expected scales serves both modes because the tangent of the half angle goes
    // into w (p[11]) and not into p[0] and p[5].
    for (double fov : {FOV_40, 0.0}) {
        SCOPED_TRACE(fov);
        float p[16];
        ASSERT_TRUE(build_projection(p, c.width, c.height, fov, -0.1, -3.4));
        EXPECT_FLOAT_EQ(p[0], c.sx);
        EXPECT_FLOAT_EQ(p[5], c.sy);
        // Elements 10, 11, 14 and 15 are left out here: they carry depth and w, and differ between
        // the modes.
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
            EXPECT_EQ(p[i], 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, ProjectionShape,
                         ::testing::Values(shape_case{800, 600, 0.75f, 1.0f},
                                           shape_case{600, 800, 1.0f, 0.75f},
                                           shape_case{500, 500, 1.0f, 1.0f},
                                           shape_case{1, 1000, 1.0f, 0.001f}));

TEST(Projection, FieldOfViewSpansTheShorterSide) {
    // A point at the edge of the field of view lands on the edge of the shorter side;
    // along the longer side the window sees 4/3 as far.
    double t = std::tan(FOV_40 / 2.0);
    float p[16];
    ASSERT_TRUE(build_projection(p, 800, 600, FOV_40, -0.1, -3.4));
    // At z = -2 w is 2t, so y = 2t divides to 1. Across the wide window x = 2t * 4/3 is first
    // scaled by 0.75, giving 2t again and so 1.
    EXPECT_NEAR(to_ndc(p, 0.0, 2.0 * t, -2.0).y, 1.0, 1e-6);
    EXPECT_NEAR(to_ndc(p, 2.0 * t * 4.0 / 3.0, 0.0, -2.0).x, 1.0, 1e-6);
    ASSERT_TRUE(build_projection(p, 600, 800, FOV_40, -0.1, -3.4));
    EXPECT_NEAR(to_ndc(p, 2.0 * t, 0.0, -2.0).x, 1.0, 1e-6);
    EXPECT_NEAR(to_ndc(p, 0.0, 2.0 * t * 4.0 / 3.0, -2.0).y, 1.0, 1e-6);
}

TEST(Projection, OrthographicSeesOneOverScaleEyeUnits) {
    float p[16];
    ASSERT_TRUE(build_projection(p, 800, 600, 0.0, -0.1, -3.4));
    // The same point must reach the corner at each depth, since nothing shrinks with distance
    // here: x = 1 / 0.75 scaled by 0.75 is 1, and w stays 1.
    for (double z : {-0.1, -1.0, -3.4}) {
        SCOPED_TRACE(z);
        EXPECT_NEAR(to_ndc(p, 1.0 / 0.75, 1.0, z).x, 1.0, 1e-6);
        EXPECT_NEAR(to_ndc(p, 1.0 / 0.75, 1.0, z).y, 1.0, 1e-6);
    }
}

// near_z and far_z are signed eye coordinates, not distances: the eye looks down -z, so near_z is
// the greater of the two.
struct depth_case {
    double fov, near_z, far_z;
};

class ProjectionDepth : public ::testing::TestWithParam<depth_case> {};

TEST_P(ProjectionDepth, NearAndFarMapToTheEndsOfTheDepthRange) {
    const depth_case c = GetParam();
    float p[16];
    ASSERT_TRUE(build_projection(p, 640, 480, c.fov, c.near_z, c.far_z));
    double tolerance = 1e-4;
    // The point is off the axis so that an x or y leaking into depth would show.
    EXPECT_NEAR(to_ndc(p, 0.1, -0.2, c.near_z).z, -1.0, tolerance);
    EXPECT_NEAR(to_ndc(p, 0.1, -0.2, c.far_z).z, 1.0, tolerance);
    // In between, nearer means smaller depth, so a LESS depth test keeps the nearer.
    double previous = -1.0 - tolerance;
    for (int i = 1; i < 10; i++) {
        // Nine points strictly between the planes: for -0.1 and -3.4, i = 5 gives -0.1 - 3.3 * 0.5
        // = -1.75.
        double z = c.near_z + (c.far_z - c.near_z) * i / 10.0;
        double depth = to_ndc(p, 0.0, 0.0, z).z;
        EXPECT_GT(depth, previous) << "at eye z " << z;
        EXPECT_LT(depth, 1.0);
        previous = depth;
    }
}

// The range from 2 to -2 reaches behind the eye and crosses z = 0 at i = 5. Only orthographic mode
// can take it, as w does not depend on z there.
INSTANTIATE_TEST_SUITE_P(BothModes, ProjectionDepth,
                         ::testing::Values(depth_case{FOV_40, -0.1, -3.4},
                                           depth_case{FOV_40, -13.7374, -17.7374},
                                           depth_case{1.2, -1.0, -100.0},
                                           depth_case{0.0, -0.1, -3.4}, depth_case{0.0, 2.0, -2.0},
                                           depth_case{0.0, -13.7374, -17.7374}));

TEST(Projection, OnlyAZeroFieldOfViewIsOrthographic) {
    float p[16];
    // Half of 1e-6 has a tangent of about 5e-7, which a float still holds, so a builder that took
    // small angles for zero would fail here.
    ASSERT_TRUE(build_projection(p, 800, 600, 1e-6, -0.1, -3.4));
    EXPECT_FLOAT_EQ(p[11], -5e-7f); // w = -t z: perspective, however narrow
    EXPECT_EQ(p[15], 0.0f);
    ASSERT_TRUE(build_projection(p, 800, 600, 0.0, -0.1, -3.4));
    EXPECT_EQ(p[11], 0.0f);
    EXPECT_EQ(p[15], 1.0f);
}

struct refused_case {
    const char *why;
    int width, height;
    double fov, near_z, far_z;
};

class ProjectionRefused : public ::testing::TestWithParam<refused_case> {};

TEST_P(ProjectionRefused, LeavesTheIdentity) {
    const refused_case c = GetParam();
    SCOPED_TRACE(c.why);
    float p[16];
    // NaN equals nothing, itself included, so an element the refusal leaves unwritten cannot pass
    // for part of the identity.
    for (float &x : p)
        x = NAN;
    EXPECT_FALSE(build_projection(p, c.width, c.height, c.fov, c.near_z, c.far_z));
    expect_identity(p);
}

// The last case has planes that differ as doubles, so a test for equality alone lets it through,
// but dividing by 1e-300 gives about 1e300, far past the largest float (about 3.4e38).
INSTANTIATE_TEST_SUITE_P(
    Guards, ProjectionRefused,
    ::testing::Values(refused_case{"zero width", 0, 600, FOV_40, -0.1, -3.4},
                      refused_case{"zero height", 800, 0, FOV_40, -0.1, -3.4},
                      refused_case{"both zero, orthographic", 0, 0, 0.0, -0.1, -3.4},
                      refused_case{"negative width", -800, 600, FOV_40, -0.1, -3.4},
                      refused_case{"negative height", 800, -1, 0.0, -0.1, -3.4},
                      refused_case{"near equals far", 800, 600, FOV_40, -2.0, -2.0},
                      refused_case{"near equals far, orthographic", 800, 600, 0.0, -2.0, -2.0},
                      refused_case{"field of view not a number", 800, 600, NAN, -0.1, -3.4},
                      refused_case{"infinite far plane", 800, 600, FOV_40, -0.1, -INFINITY},
                      refused_case{"depth overflowing a float", 800, 600, 0.0, 1e-300, 0.0}));

struct camera_case {
    eye_vector eye;
    float target[3];
    double scale, azimuth, dip;
};

// The eye point of world point w, from the eye's axes in world directions:
// right (cos a, -sin a, 0), up (cos d sin a, cos d cos a, sin d),
// towards the eye (-sin d sin a, -sin d cos a, cos d).
vec4 eye_point(const camera_case &c, const double w[3]) {
    double a = c.azimuth, d = c.dip;
    const double right[3] = {std::cos(a), -std::sin(a), 0.0};
    const double up[3] = {std::cos(d) * std::sin(a), std::cos(d) * std::cos(a), std::sin(d)};
    const double back[3] = {-std::sin(d) * std::sin(a), -std::sin(d) * std::cos(a), std::cos(d)};
    double v[3];
    // Target and scale come before the turn and the eye offset after it, so pan and distance are
    // in eye units, untouched by scale: at scale 2 a point 2 units from the target is 1 eye unit
    // from it.
    for (int i = 0; i < 3; i++)
        v[i] = (w[i] - c.target[i]) / c.scale;
    auto dot = [&v](const double *axis) {
        return axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    };
    // The target itself has v = 0 and lands at minus the eye offset whatever the angles: (-0.5, 1,
    // -10) for the second camera below.
    return {dot(right) - c.eye.pan_x, dot(up) - c.eye.pan_y, dot(back) - c.eye.distance, 1.0};
}

class Modelview : public ::testing::TestWithParam<camera_case> {};

TEST_P(Modelview, TurnsAboutTheTargetThenShiftsByTheEyeOffset) {
    const camera_case c = GetParam();
    float m[16];
    build_modelview(m, &c.eye, c.target, c.scale, c.azimuth, c.dip);
    // The origin and the three unit points fix an affine map completely; the fifth point checks
    // them in combination.
    const double points[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-3.5, 2.25, 7}};
    for (const auto &w : points) {
        SCOPED_TRACE(::testing::Message() << "(" << w[0] << ", " << w[1] << ", " << w[2] << ")");
        vec4 got = apply(m, {w[0], w[1], w[2], 1.0});
        vec4 want = eye_point(c, w);
        EXPECT_NEAR(got.x, want.x, 1e-4);
        EXPECT_NEAR(got.y, want.y, 1e-4);
        EXPECT_NEAR(got.z, want.z, 1e-4);
        // Exact: the bottom row has to be 0, 0, 0, 1, or the projection would receive a w it does
        // not expect.
        EXPECT_EQ(got.w, 1.0);
    }
}

// The angles include a negative dip and an azimuth of 7.0, more than a full turn (about 6.283);
// the scales include one above and one below 1.
INSTANTIATE_TEST_SUITE_P(
    Cameras, Modelview,
    ::testing::Values(camera_case{{0, 0, 2.5f}, {0, 0, 0}, 1.0, 0.0, 0.0},
                      camera_case{{0.5f, -1, 10}, {100, 200, 50}, 1.0, 0.3, 0.0},
                      camera_case{{0, 0, 4}, {1, 2, 3}, 1.0, 0.0, 0.8},
                      camera_case{{-2, 3, 15.7374f}, {-5, 4, 1}, 1.0, 2.0, -0.4},
                      camera_case{{1, 1, 1}, {2, -2, 6}, 2.0, 5.5, 1.2},
                      camera_case{{0, 0, 2.5f}, {0, 0, 0}, 0.5, 7.0, PI / 2}));

TEST(Modelview, QuarterTurnsPutModelAxesUpTheScreen) {
    const eye_vector eye = {0, 0, 2.5f};
    const float origin[3] = {0, 0, 0};
    float m[16];
    // Azimuth pi/2: model +x points up (eye +y).
    build_modelview(m, &eye, origin, 1.0, PI / 2, 0.0);
    // With w = 0 the vector is a direction: the translation column drops out and only the turn is
    // seen, not the eye's distance of 2.5.
    vec4 x = apply(m, {1, 0, 0, 0});
    EXPECT_NEAR(x.x, 0.0, 1e-7);
    EXPECT_NEAR(x.y, 1.0, 1e-7);
    EXPECT_NEAR(x.z, 0.0, 1e-7);
    // Dip pi/2: model +z points up.
    build_modelview(m, &eye, origin, 1.0, 0.0, PI / 2);
    vec4 z = apply(m, {0, 0, 1, 0});
    EXPECT_NEAR(z.x, 0.0, 1e-7);
    EXPECT_NEAR(z.y, 1.0, 1e-7);
    EXPECT_NEAR(z.z, 0.0, 1e-7);
    // Both 0: a plan view, model z towards the viewer and model y up.
    build_modelview(m, &eye, origin, 1.0, 0.0, 0.0);
    // Exact comparison works here because the cosine of 0 is exactly 1 and its sine exactly 0.
    EXPECT_EQ(apply(m, {0, 0, 1, 0}).z, 1.0);
    EXPECT_EQ(apply(m, {0, 1, 0, 0}).y, 1.0);
}

TEST(Transforms, InitialViewCentresTheOriginAndKeepsHigherZNearer) {
    const eye_vector eye = {0, 0, 2.5f};
    const float origin[3] = {0, 0, 0};
    float m[16], p[16], pm[16];
    build_modelview(m, &eye, origin, 1.0, 0.0, 0.0);
    ASSERT_TRUE(build_projection(p, 800, 600, FOV_40, -0.1f, -3.4f));
    // The projection stands on the left, so a model point goes through the model-view first.
    mat_product(pm, p, m);
    auto ndc = [&pm](double z) {
        vec4 c = apply(pm, {0.0, 0.0, z, 1.0});
        return vec4{c.x / c.w, c.y / c.w, c.z / c.w, 1.0};
    };
    vec4 centre = ndc(0.0);
    EXPECT_NEAR(centre.x, 0.0, 1e-7);
    EXPECT_NEAR(centre.y, 0.0, 1e-7);
    // Model z of 0.5 and -0.5 become eye z of -2 and -3, both between the planes at -0.1 and -3.4,
    // so both depths must be strictly inside the range.
    vec4 high = ndc(0.5), low = ndc(-0.5);
    EXPECT_LT(high.z, low.z);
    EXPECT_GT(high.z, -1.0);
    EXPECT_LT(low.z, 1.0);
}

TEST(Transforms, InvalidContextIsNotedAndLeftAlone) {
    graphics_context closed = {};
    closed.magic = GX_MAGIC_CLOSED;
    closed.width = 800;
    closed.height = 600;
    // This value and the 3.0 below differ both from zero and from what the calls would store, so
    // any write to the context shows.
    closed.fov = 0.25f;
    for (float &x : closed.modelview)
        x = 3.0f;
    const eye_vector eye = {0, 0, 2.5f};
    const float origin[3] = {0, 0, 0};
    clip_set clips = {};
    // The cast gives both entries one type, without which the list's element type could not be
    // deduced.
    for (graphics_context *context : {(graphics_context *)nullptr, &closed}) {
        SCOPED_TRACE(context ? "closed" : "absent");
        clear_error();
        gxview(context, FOV_40, -0.1, -3.4);
        EXPECT_EQ(error_context.code, ERR_GX_BAD_DESCRIPTOR);
        EXPECT_STREQ(error_context.subject, "gxview()");
        // Cleared between the two calls so that the note read next can only be the one gxmodel
        // left.
        clear_error();
        gxmodel(context, &eye, origin, 1.0, 0.5, 0.5, clips);
        EXPECT_EQ(error_context.code, ERR_GX_BAD_DESCRIPTOR);
        EXPECT_STREQ(error_context.subject, "gxmodel()");
    }
    EXPECT_EQ(closed.fov, 0.25f);
    for (float x : closed.modelview)
        EXPECT_EQ(x, 3.0f);
    // The error record is shared beyond this test, so the expected note is not left for a later
    // one to find.
    clear_error();
}

} // namespace
