// The graphics context on a real freeglut window: the OpenGL state its operations
// leave, read back with glGet*, and the notes for contexts that are not open.
#include <gtest/gtest.h>

#include <cmath>

#include "generic/utils/diagnostics.h"
#include "tests/support/gl_window.h"
#include "tests/support/x11_probe.h"

namespace {

// Drives the graphics context on a live window and checks what it leaves behind: OpenGL state and
// matrices read back, pixels and depths of the drawn frame, and, for swapping, the pixels the X
// server shows. The tests share one OpenGL context whose state outlives them, so the GxContext
// fixture resets the scene before and after each test. GxSwap adds an X connection on top of that
// fixture. Matrices are compared with what build_projection and build_modelview return for the
// same arguments. The last tests pass records that are not open and expect an error note and no
// other effect.
const double pi = 3.14159265358979;

// A tolerance of 0 asks for exact equality.
void expect_floats(const float *seen, const float *want, int n, double tolerance) {
    for (int i = 0; i < n; i++)
        EXPECT_NEAR(seen[i], want[i], tolerance) << "element " << i;
}

class GxContext : public ::testing::Test {
  protected:
    graphics_context *context = nullptr;
    void SetUp() override {
        context = gl_window_open();
        // The skip returns from SetUp and keeps the test body from running, but TearDown still
        // runs, which is why the context is tested for null there.
        if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
        gl_scene_reset(context);
        // Comes after the reset, so that a note left while setting up is not taken for one from
        // the test.
        clear_error();
    }
    void TearDown() override {
        if (context) gl_scene_reset(context);
        clear_error();
    }
};

TEST_F(GxContext, OpeningGivesAnOpenRecordAndTheSharedOpenGLState) {
    EXPECT_TRUE(gx_valid(context));
    EXPECT_EQ(context->magic, GX_MAGIC_OPEN);
    EXPECT_EQ(context->window, gl_window().window);
    EXPECT_EQ(context->width, GL_WINDOW_SIZE);
    EXPECT_EQ(context->height, GL_WINDOW_SIZE);
    EXPECT_EQ(gxgetmode(context), GX_MODE_DOUBLE | GX_MODE_DEPTH);
    EXPECT_EQ(gl_ready, 1);

    // The callbacks handed to gxcallbacks were the ones GLUT called.
    EXPECT_GE(gl_window().visibility_calls, 1);
    EXPECT_TRUE(gl_window().shown);
    EXPECT_GE(gl_window().reshape_calls, 1);
    EXPECT_EQ(gl_window().reshape_width, GL_WINDOW_SIZE);
    // Window 0 is refused with 0, while a real window is returned as the result. Null callbacks do
    // not make the call fail.
    EXPECT_EQ(gxcallbacks(0, 0, gl_window_visibility, gl_window_reshape), 0);
    EXPECT_EQ(gxcallbacks(gl_window().window, 0, nullptr, nullptr), gl_window().window);

    // With this state the current colour drives the ambient and diffuse material of both faces, so
    // lit drawing can take its colours from glColor calls.
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    GLint value = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &value);
    EXPECT_EQ(value, GL_FRONT_AND_BACK);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &value);
    EXPECT_EQ(value, GL_AMBIENT_AND_DIFFUSE);
    // The blend function is set up while blending itself is off, so switching GL_BLEND on is
    // enough to draw transparently.
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));

    // OpenGL starts light 1 with a black diffuse colour, so the white seen here must have been
    // set. Its specular colour stays black, which leaves light 0 as the one that could give
    // highlights.
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    float seen[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, seen);
    expect_floats(seen, white, 4, 1e-6);
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, seen);
    expect_floats(seen, white, 4, 1e-6);
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, seen);
    expect_floats(seen, white, 4, 1e-6);
    glGetLightfv(GL_LIGHT1, GL_SPECULAR, seen);
    expect_floats(seen, black, 4, 1e-6);

    // glGetMaterial takes one face at a time and does not accept GL_FRONT_AND_BACK, hence the
    // loop.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        SCOPED_TRACE(face == GL_FRONT ? "front" : "back");
        glGetMaterialfv(face, GL_SPECULAR, seen);
        expect_floats(seen, black, 4, 1e-6);
        glGetMaterialfv(face, GL_SHININESS, seen);
        EXPECT_EQ(seen[0], 0.0f);
    }
    float range[2];
    glGetFloatv(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.0f);
    EXPECT_EQ(range[1], 1.0f);
}

TEST_F(GxContext, ProjectionLoadedIsTheOneBuiltForTheWindow) {
    struct {
        double fov, near_z, far_z;
    } cases[] = {
        {0.6981317, 1.0, -1.0}, {0.3, -0.5, -250.0}, {0.0, 100.0, -100.0}, {1.2, -2.0, -3.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fov << " " << c.near_z << " " << c.far_z);
        gxview(context, c.fov, c.near_z, c.far_z);
        float built[16], loaded[16];
        ASSERT_TRUE(
            build_projection(built, GL_WINDOW_SIZE, GL_WINDOW_SIZE, c.fov, c.near_z, c.far_z));
        glGetFloatv(GL_PROJECTION_MATRIX, loaded);
        // The tolerance of 0 requires the loaded matrix to equal the built one element for
        // element, with nothing multiplied onto it.
        expect_floats(loaded, built, 16, 0.0);
        // gxview has to leave the model-view stack selected. Otherwise the next matrix call that
        // relies on the current mode would change the projection.
        GLint stack = 0;
        glGetIntegerv(GL_MATRIX_MODE, &stack);
        EXPECT_EQ(stack, GL_MODELVIEW);
    }
}

TEST_F(GxContext, ResizeSetsTheViewportAndRebuildsTheProjection) {
    gxview(context, 0.5, -1.0, -40.0);
    // 12345 is not the window's number, and 0 is passed further down, yet both calls return 1: the
    // size is applied whatever window number comes with it.
    EXPECT_EQ(gxresize(context, 12345, 300, 150), 1);
    EXPECT_EQ(context->width, 300);
    EXPECT_EQ(context->height, 150);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 300);
    EXPECT_EQ(viewport[3], 150);
    float built[16], loaded[16];
    // gxresize is given no view parameters, so the matrix can match only if the context kept those
    // of the last gxview and combined them with the new 300 by 150 shape.
    ASSERT_TRUE(build_projection(built, 300, 150, 0.5f, -1.0f, -40.0f));
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    expect_floats(loaded, built, 16, 1e-7);

    // Puts the size back, as other tests compute pixel positions from GL_WINDOW_SIZE.
    EXPECT_EQ(gxresize(context, 0, GL_WINDOW_SIZE, GL_WINDOW_SIZE), 1);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], GL_WINDOW_SIZE);
}

TEST_F(GxContext, BackgroundAndItsToggleSetTheClearColour) {
    // Entry 1 is white and entry 2 blue, so index 3 is the first above the top. White is included
    // because its toggle goes to black where the others go to white.
    const float colours[] = {1, 1, 1, 0, 0, 1};
    ASSERT_EQ(gxcolour(colours, 2), 1);
    struct {
        const char *name;
        int index;
        float chosen[3], toggled[3];
    } cases[] = {
        {"black from index 0", 0, {0, 0, 0}, {1, 1, 1}},
        {"black above the top", 3, {0, 0, 0}, {1, 1, 1}},
        {"white", 1, {1, 1, 1}, {0, 0, 0}},
        {"blue", 2, {0, 0, 1}, {1, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const float chosen[4] = {c.chosen[0], c.chosen[1], c.chosen[2], 1};
        const float toggled[4] = {c.toggled[0], c.toggled[1], c.toggled[2], 1};
        float clear[4];
        gxbackground(c.index);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        expect_floats(clear, chosen, 4, 0.0);
        // The toggle takes the present clear colour from OpenGL, so it is checked in both
        // directions: away from the chosen colour here, and back to it at the end of the pass.
        gxbgtoggle();
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        expect_floats(clear, toggled, 4, 0.0);
        // The cleared frame shows the toggled colour.
        gxclear(context);
        gl_image image = gl_read_back(context);
        const unsigned char *p = image.at(GL_WINDOW_SIZE / 2, GL_WINDOW_SIZE / 2);
        // The components are 0 or 1, so the products are exactly 0 or 255 and need no tolerance.
        EXPECT_EQ(p[0], c.toggled[0] * 255);
        EXPECT_EQ(p[2], c.toggled[2] * 255);
        gxbgtoggle();
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        expect_floats(clear, chosen, 4, 0.0);
    }
}

// Light positions as OpenGL holds them, in eye coordinates.
void light_positions(float zero[4], float one[4]) {
    // OpenGL multiplies a light's position by the model-view matrix in force when it is set and
    // stores the result. What is read back is therefore the position after the view's turn.
    glGetLightfv(GL_LIGHT0, GL_POSITION, zero);
    glGetLightfv(GL_LIGHT1, GL_POSITION, one);
}

TEST_F(GxContext, LightIsGivenInTheModelCoordinatesOfTheCurrentView) {
    struct {
        const char *name;
        double view_azimuth, view_dip;
        double light_azimuth, light_elevation;
        float eye[4]; // where light 0 ends up in eye coordinates
    } cases[] = {
        {"identity view, light on +x", 0, 0, 0, 0, {1, 0, 0, 0}},
        {"identity view, light overhead", 0, 0, 0, pi / 2, {0, 1, 0, 0}},
        {"view turned a quarter about z", pi / 2, 0, 0, 0, {0, 1, 0, 0}},
        {"view dipped a quarter", 0, pi / 2, pi / 2, 0, {0, 1, 0, 0}},
        {"view turned half about z", pi, 0, pi / 2, 0, {0, 0, 1, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A target away from the origin shifts the model, but a light whose last component is 0 is
        // a pure direction and must not move with it.
        const float target[3] = {5, -3, 2};
        gl_parallel_view(context, target, 1.0, c.view_azimuth, c.view_dip);
        // In the dipped case the light's azimuth of pi/2 points along model z, and the dip of a
        // quarter turn carries model z to the top of the screen, so (0, 1, 0, 0) is expected.
        gxlight(context, c.light_azimuth, c.light_elevation, 0.5);
        EXPECT_EQ(error_context.code, 0u);
        float zero[4], one[4];
        light_positions(zero, one);
        expect_floats(zero, c.eye, 4, 1e-6);
        // Light 1 always shines from the side opposite light 0, so setting one direction has to
        // place both.
        const float opposite[4] = {-c.eye[0], -c.eye[1], -c.eye[2], -c.eye[3]};
        expect_floats(one, opposite, 4, 1e-6);

        // A later view change turns the scene, not the light: it stays put in eye space.
        gl_parallel_view(context, target, 1.0, c.view_azimuth + 1.0, c.view_dip + 0.5);
        light_positions(zero, one);
        expect_floats(zero, c.eye, 4, 1e-6);
    }
}

TEST_F(GxContext, LightSetsTheAmbientLevelWithOpaqueAlpha) {
    for (double ambient : {0.5, 0.0, 1.0, 0.125}) {
        SCOPED_TRACE(ambient);
        gxlight(context, 0.3, 0.2, ambient);
        float seen[4];
        glGetFloatv(GL_LIGHT_MODEL_AMBIENT, seen);
        // The level goes into the three colours alone. The alpha stays 1 even when the level is 0.
        const float want[4] = {(float)ambient, (float)ambient, (float)ambient, 1.0f};
        expect_floats(seen, want, 4, 1e-6);
        // Starts at the value that must not be seen, so a query that wrote nothing would fail.
        GLint flag = 1;
        glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &flag);
        EXPECT_EQ(flag, GL_FALSE);
        glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &flag);
        EXPECT_EQ(flag, GL_FALSE);
    }
}

TEST_F(GxContext, FunctionKeysSwitchEachLight) {
    // Checks the other light after the first press as well, so a switch that turned both off would
    // be caught.
    for (int light : {0, 1}) {
        SCOPED_TRACE(light);
        GLenum which = light == 0 ? GL_LIGHT0 : GL_LIGHT1;
        GLenum other = light == 0 ? GL_LIGHT1 : GL_LIGHT0;
        gxtogglelight(light);
        EXPECT_FALSE(glIsEnabled(which));
        EXPECT_TRUE(glIsEnabled(other));
        gxtogglelight(light);
        EXPECT_TRUE(glIsEnabled(which));
    }
    // An index that names neither light must change nothing.
    gxtogglelight(2);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
}

// Which of the six clip planes are enabled, as a bit mask (bit i for plane i).
int enabled_planes() {
    // With planes 0 and 2 on, for example, the mask is 1 + 4 = 5.
    int mask = 0;
    for (int i = 0; i < 6; i++)
        if (glIsEnabled(GL_CLIP_PLANE0 + i)) mask |= 1 << i;
    return mask;
}

TEST_F(GxContext, ClipSwitchesEnableThePlanesCounted) {
    enum action { ON, OFF, TOGGLE };
    // The steps form one sequence, each starting from the planes the last one left, so their order
    // matters. Plane 0 decides the toggle for the whole count: after "on 1", "toggle 4" gives
    // 0x00, where flipping each plane would give 0x0e. Counts of 0 or less do nothing, and 8 is
    // cut to the six planes there are.
    struct {
        action what;
        int count;
        int mask_after;
    } steps[] = {
        {ON, 3, 0x07},  {OFF, 2, 0x04},    {OFF, 3, 0x00},    {TOGGLE, 0, 0x00}, {ON, 0, 0x00},
        {ON, -2, 0x00}, {TOGGLE, 2, 0x03}, {TOGGLE, 2, 0x00}, {ON, 6, 0x3f},     {TOGGLE, 6, 0x00},
        {ON, 1, 0x01},  {TOGGLE, 4, 0x00}, {ON, 8, 0x3f},     {OFF, 6, 0x00},
    };
    const char *names[] = {"on", "off", "toggle"};
    for (const auto &s : steps) {
        SCOPED_TRACE(testing::Message() << names[s.what] << " " << s.count);
        if (s.what == ON) gxclipon(s.count);
        if (s.what == OFF) gxclipoff(s.count);
        if (s.what == TOGGLE) gxcliptoggle(s.count);
        EXPECT_EQ(enabled_planes(), s.mask_after);
        // gxclipenabled looks at plane 0 alone. After "off 2" plane 2 is still on, with a mask of
        // 0x04, and the answer is nevertheless no.
        EXPECT_EQ(gxclipenabled(), (s.mask_after & 1) != 0);
    }
}

// The camera of the model-view and clip-plane tests.
struct model_camera {
    const char *name;
    eye_vector eye;
    float target[3];
    double scale, azimuth, dip;
};

// The plane equation as OpenGL holds it, in eye coordinates.
void eye_plane(int i, double out[4]) {
    // OpenGL stores the equation transformed by the inverse of the model-view matrix at the time
    // it was given, so it is not the one that was passed in unless that matrix was the identity.
    glGetClipPlane((GLenum)(GL_CLIP_PLANE0 + i), out);
}

// Expects the eye-space plane to be the model-space one under the column-major matrix m:
// at the eye point m v of every model point v it takes the value the model plane takes at v.
void expect_plane_under(const double eye[4], const double model[4], const float m[16]) {
    // The origin fixes the constant term and each unit point one coefficient, so the first four
    // points pin down the whole equation. The fifth tests a mixture of them.
    const double points[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-2, 3.5, -1.25}};
    for (const auto &v : points) {
        SCOPED_TRACE(testing::Message() << "at (" << v[0] << ", " << v[1] << ", " << v[2] << ")");
        double at_eye = eye[3];
        for (int row = 0; row < 3; row++) {
            // In a column-major matrix the translation lies in elements 12 to 14, and the element
            // in a given row of column k is at k * 4 + row.
            double coordinate = m[12 + row];
            for (int k = 0; k < 3; k++)
                coordinate += (double)m[k * 4 + row] * v[k];
            at_eye += eye[row] * coordinate;
        }
        double at_model = model[0] * v[0] + model[1] * v[1] + model[2] * v[2] + model[3];
        // The allowance grows with the value, as rounding in the float matrix and in its inverse
        // does.
        EXPECT_NEAR(at_eye, at_model, 1e-4 * (1.0 + std::fabs(at_model)));
    }
}

TEST_F(GxContext, ModelLoadsItsMatrixAndGivesTheCountedPlanesInModelCoordinates) {
    // The normals are not all of unit length, so a plane that was rescaled on the way would give
    // other values at the test points.
    const double equations[CLIP_PLANES_MAX][4] = {{1, 0, 0, -0.25},    {0, 2, -1, 0.5},
                                                  {0, 0, 1, 3},        {-1, 1, 0, 0},
                                                  {0.5, 0.5, 0.5, -1}, {0, -1, 0, 2}};
    clip_set clips = {};
    for (int i = 0; i < CLIP_PLANES_MAX; i++)
        for (int k = 0; k < 4; k++)
            clips.clip_planes[i][k] = equations[i][k];
    // NOTE: a marker in every plane first, under the identity model-view, so that a plane
    // the call should not give shows as still holding it.
    const double marker[4] = {0, 0, 0, 7};
    auto mark_planes = [&marker]() {
        for (int i = 0; i < CLIP_PLANES_MAX; i++)
            glClipPlane((GLenum)(GL_CLIP_PLANE0 + i), marker);
    };
    // The last azimuth, 7.0, is beyond a full turn of about 6.283, and the scale of 2 there checks
    // that the planes follow a scaled model too.
    const model_camera cameras[] = {
        {"plan view", {0, 0, 2.5f}, {0, 0, 0}, 1.0, 0.0, 0.0},
        {"turned and dipped about a target", {0.5f, -1, 4}, {1, 2, 3}, 1.0, 0.7, 1.1},
        {"scaled, pan and a full turn", {-0.25f, 0.75f, 6}, {-3, 0.5, 2}, 2.0, 7.0, -0.4},
    };
    // A negative count gives no plane, and 9 is cut to six, the number of rows in clip_planes.
    struct {
        int count;
        int planes_given; // planes 0 to planes_given - 1 receive their equations
    } counts[] = {{2, 2}, {0, 0}, {-3, 0}, {6, 6}, {9, 6}};
    for (const auto &c : cameras) {
        for (const auto &n : counts) {
            SCOPED_TRACE(testing::Message() << c.name << ", count " << n.count);
            // Both the order and the identity matter: the markers must be given before gxmodel,
            // and under the identity OpenGL stores them unchanged, which allows the exact
            // comparison below.
            gl_parallel_view(context, c.target, 1.0, 0.0, 0.0); // identity model-view
            mark_planes();
            clips.clip_count = n.count;
            gxmodel(context, &c.eye, c.target, c.scale, c.azimuth, c.dip, clips);

            float built[16], loaded[16];
            build_modelview(built, &c.eye, c.target, c.scale, c.azimuth, c.dip);
            glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
            expect_floats(loaded, built, 16, 0.0);
            // The context keeps its own copy of the matrix, which must agree with the one loaded
            // into OpenGL.
            expect_floats(context->modelview, built, 16, 0.0);

            for (int i = 0; i < CLIP_PLANES_MAX; i++) {
                SCOPED_TRACE(testing::Message() << "plane " << i);
                double eye[4];
                eye_plane(i, eye);
                if (i < n.planes_given) {
                    expect_plane_under(eye, equations[i], built);
                } else {
                    for (int k = 0; k < 4; k++)
                        EXPECT_EQ(eye[k], marker[k]) << "element " << k;
                }
            }
            // Giving the equations and enabling the planes are separate steps: gxmodel does the
            // first and gxclipon the second.
            EXPECT_EQ(enabled_planes(), 0) << "gxmodel switches no plane on";
            // A plane number outside the six would leave an error flag here even if the stored
            // planes looked right.
            EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        }
    }
}

TEST_F(GxContext, EnabledPlaneCutsTheModelWhereverTheViewTurns) {
    const float white[3] = {1, 1, 1};
    ASSERT_EQ(gxcolour(white, 1), 1);
    op_stream *square = new_op_stream();
    ASSERT_NE(square, nullptr);
    // Appends an entry with z = 0. The lambda returns nothing because ASSERT_EQ can be used only
    // in a function without a result.
    auto add = [square](int32_t op, float x, float y) {
        op_word words[3];
        words[0].f = x;
        words[1].f = y;
        words[2].f = 0.0f;
        ASSERT_EQ(append_op(square, op, words, nullptr), 1);
    };
    // The colour index is an integer operand, so it goes through the word's integer member and
    // cannot use the lambda for floats.
    op_word colour_one[3] = {};
    colour_one[0].i = 1;
    ASSERT_EQ(append_op(square, OP_COLOUR_INDEX, colour_one, nullptr), 1);
    add(OP_BEGIN_POLYGON, 0, 0);
    add(OP_VECTOR, -0.5f, -0.5f);
    add(OP_VECTOR, 0.5f, -0.5f);
    add(OP_VECTOR, 0.5f, 0.5f);
    add(OP_VECTOR, -0.5f, 0.5f);
    add(OP_END_POLYGON, 0, 0);

    // The plane keeps model x >= 0.25 whichever way the model is turned on the screen.
    clip_set clips = {};
    clips.clip_count = 1;
    // OpenGL keeps points where the equation is not negative: x - 0.25 >= 0. Of a square reaching
    // from -0.5 to 0.5 this leaves the strip from 0.25 to 0.5.
    const double keep_right[4] = {1, 0, 0, -0.25};
    for (int k = 0; k < 4; k++)
        clips.clip_planes[0][k] = keep_right[k];
    const eye_vector no_offset = {0, 0, 0};
    const float origin[3] = {0, 0, 0};
    struct {
        const char *name;
        double azimuth;
        double x0, x1, y0, y1; // eye extent of what stays
    } cases[] = {
        {"plan view: the right quarter stays", 0.0, 0.25, 0.5, -0.5, 0.5},
        {"model x up the screen: the top quarter stays", pi / 2, -0.5, 0.5, 0.25, 0.5},
        {"turned half: the left quarter stays", pi, -0.5, -0.25, -0.5, 0.5},
    };
    // With an azimuth of pi/2 the model's x axis points up the screen, so the strip from 0.25 to
    // 0.5 appears as that range of y while x keeps its full width. A plane fixed to the screen
    // would cut the right side in all three cases.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gxview(context, 0.0, 100.0, -100.0);
        gxmodel(context, &no_offset, origin, 1.0, c.azimuth, 0.0, clips);
        // Comes after gxmodel, which supplies the equation but leaves the plane disabled.
        gxclipon(clips.clip_count);
        gxclear(context);
        gxdraw(context, square);
        gl_extent e = gl_lit_extent(gl_read_back(context));
        gxclipoff(clips.clip_count);
        // If nothing was lit, the extent would describe no pixels and the comparisons below would
        // mean nothing.
        ASSERT_GT(e.count, 0);
        EXPECT_NEAR(e.x0, gl_pixel_of(c.x0, GL_WINDOW_SIZE), 1.0);
        // x1 is the last lit pixel, so one is added to get the outer edge of the strip.
        EXPECT_NEAR(e.x1 + 1, gl_pixel_of(c.x1, GL_WINDOW_SIZE), 1.0);
        EXPECT_NEAR(e.y0, gl_pixel_of(c.y0, GL_WINDOW_SIZE), 1.0);
        EXPECT_NEAR(e.y1 + 1, gl_pixel_of(c.y1, GL_WINDOW_SIZE), 1.0);
    }
    free_op_stream(square);
}

// Needs no fixture, as the mapping only computes a number. Simply adding the index to
// GL_CLIP_PLANE0 would fail for 6, -1 and 1 << 30, which must all give plane 0.
TEST(GxClipPlane, IndicesMapToTheirPlanesAndAllOthersToPlaneZero) {
    struct {
        int index;
        int plane;
    } cases[] = {{0, GL_CLIP_PLANE0}, {1, GL_CLIP_PLANE1},  {2, GL_CLIP_PLANE2},
                 {3, GL_CLIP_PLANE3}, {4, GL_CLIP_PLANE4},  {5, GL_CLIP_PLANE5},
                 {6, GL_CLIP_PLANE0}, {-1, GL_CLIP_PLANE0}, {1 << 30, GL_CLIP_PLANE0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(gxclipplane(c.index), c.plane);
    }
}

TEST_F(GxContext, FillToggleAlternatesFilledAndOutlined) {
    // Only a filled start leads to outlines. Outlined and point modes both lead to filled, so the
    // toggle never returns to points.
    struct {
        GLenum start;
        GLenum after;
        gx_polygon_mode reported_before;
    } cases[] = {
        {GL_FILL, GL_LINE, GX_POLY_FILL},
        {GL_LINE, GL_FILL, GX_POLY_LINE},
        {GL_POINT, GL_FILL, GX_POLY_POINT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        glPolygonMode(GL_FRONT_AND_BACK, c.start);
        EXPECT_EQ(gxpolygonmode(), c.reported_before);
        gxfilltoggle();
        // This query writes two values, the front mode and then the back one, so a single GLint
        // would be overrun.
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], (GLint)c.after);
        EXPECT_EQ(modes[1], (GLint)c.after);
    }
    // Twice from filled comes back to filled.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gxfilltoggle();
    gxfilltoggle();
    EXPECT_EQ(gxpolygonmode(), GX_POLY_FILL);
    // The back-face mode decides, and both faces get the result.
    glPolygonMode(GL_FRONT, GL_FILL);
    // The front is filled and the back outlined. Had the front decided, both faces would have
    // become outlined instead of filled.
    glPolygonMode(GL_BACK, GL_LINE);
    gxfilltoggle();
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    EXPECT_EQ(modes[1], GL_FILL);
}

TEST_F(GxContext, ModeSetsTheDrawBufferAndTheDepthTest) {
    // Without the depth flag the test is disabled and its function is set to GL_ALWAYS as well.
    // The last case also sets bit 0, and the mode must come back with that bit in it.
    struct {
        int mode;
        GLint draw_buffer;
        bool depth_test;
        GLint depth_func;
    } cases[] = {
        {GX_MODE_DOUBLE | GX_MODE_DEPTH, GL_BACK, true, GL_LESS},
        {GX_MODE_DEPTH, GL_FRONT, true, GL_LESS},
        {GX_MODE_DOUBLE, GL_BACK, false, GL_ALWAYS},
        {0, GL_FRONT, false, GL_ALWAYS},
        {GX_MODE_DOUBLE | GX_MODE_DEPTH | 1, GL_BACK, true, GL_LESS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        gxsetmode(context, c.mode);
        EXPECT_EQ(gxgetmode(context), c.mode);
        GLint value = 0;
        glGetIntegerv(GL_DRAW_BUFFER, &value);
        EXPECT_EQ(value, c.draw_buffer);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.depth_test);
        glGetIntegerv(GL_DEPTH_FUNC, &value);
        EXPECT_EQ(value, c.depth_func);
    }
}

// Depth of the middle pixel of the back buffer.
float middle_depth() {
    // Depths lie between 0 and 1, so a read that wrote nothing leaves a value no check accepts.
    float depth = -1.0f;
    glFinish();
    glReadBuffer(GL_BACK);
    glReadPixels(GL_WINDOW_SIZE / 2, GL_WINDOW_SIZE / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depth);
    return depth;
}

TEST_F(GxContext, ClearResetsColourAndDepthOnlyWhenDepthBuffered) {
    // The clear depth is left at 0.75 before gxclear, so the 1.0 expected in the first case shows
    // that gxclear sets its own. Without a depth buffer in the mode the earlier 0.25 has to
    // survive.
    struct {
        int mode;
        float depth_after;
    } cases[] = {{GX_MODE_DOUBLE | GX_MODE_DEPTH, 1.0f}, {GX_MODE_DOUBLE, 0.25f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        gxsetmode(context, c.mode);
        glClearDepth(0.25);
        glClear(GL_DEPTH_BUFFER_BIT);
        // Confirms that the starting depth is really in the buffer. If it were not, the second
        // case would say nothing about gxclear.
        ASSERT_NEAR(middle_depth(), 0.25f, 1e-4);
        // NOTE: a clear depth other than the one in the buffer, so a depth clear shows.
        glClearDepth(0.75);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        // A colour unlike the opaque black that gxclear must leave as the current one.
        glColor4f(0.3f, 0.6f, 0.9f, 0.2f);
        gxclear(context);
        EXPECT_NEAR(middle_depth(), c.depth_after, 1e-4);
        float current[4];
        glGetFloatv(GL_CURRENT_COLOR, current);
        const float opaque_black[4] = {0, 0, 0, 1};
        expect_floats(current, opaque_black, 4, 0.0);
        gl_image image = gl_read_back(context);
        // The clear colour is the red set above, so the colour buffer must have been cleared in
        // both modes.
        EXPECT_EQ(image.at(10, 10)[0], 255);
        EXPECT_EQ(image.at(10, 10)[1], 0);
    }
}

// The window as the X server shows it: the frame last swapped to the screen.
class GxSwap : public GxContext {
  protected:
    Display *display = nullptr;
    x_window_info window = {};
    void SetUp() override {
        GxContext::SetUp();
        // A skip in the base SetUp ends just that function, so this one has to notice it before it
        // looks for a window that does not exist.
        if (IsSkipped()) return;
        display = x_open();
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(x_find_window(display, gl_window_title(), 2000, &window));
        // NOTE: a window that another one covers shows the other's pixels; the window is
        // brought to the top before each frame it looks at.
        XRaiseWindow(display, window.id);
        // X requests are queued. This sends the raise and waits until the server has handled it,
        // so no pixel is read before that.
        XSync(display, False);
    }
    void TearDown() override {
        // The connection is still null when the base SetUp skipped or the display could not be
        // opened.
        if (display) XCloseDisplay(display);
        GxContext::TearDown();
    }
    // Whether the screen shows want in the middle of the window within timeout_ms.
    ::testing::AssertionResult shows(rgb_pixel want, int timeout_ms) {
        // Stays at -1 if no pixel could be read, so the failure message tells that apart from a
        // black screen.
        rgb_pixel seen = {-1, -1, -1};
        if (x_wait_pixel(display, window.id, window.width / 2, window.height / 2, want, 8,
                         timeout_ms, &seen))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the screen shows " << seen.r << "," << seen.g << "," << seen.b;
    }
};

const rgb_pixel blue = {0, 0, 255}, red = {255, 0, 0};

TEST_F(GxSwap, SwapShowsTheBackBufferOnlyWhenDoubleBuffered) {
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    gxclear(context);
    gxswap(context);
    // The rest of the test compares against this blue frame, so it stops here if the frame never
    // appears.
    ASSERT_TRUE(shows(blue, 2000));

    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gxclear(context);
    // NOTE: the mode says single-buffered, but drawing still went to the back buffer,
    // so a swap, if one happened, would put the red frame on the screen.
    context->mode = GX_MODE_DEPTH;
    gxswap(context);
    // Waits a while before deciding, as an unwanted swap might take a moment to reach the screen.
    // The blue check after it needs no waiting.
    EXPECT_FALSE(shows(red, 300));
    EXPECT_TRUE(shows(blue, 0));

    // The red frame is still in the back buffer, since the previous call did not swap, so nothing
    // has to be drawn again.
    context->mode = GX_MODE_DOUBLE | GX_MODE_DEPTH;
    gxswap(context);
    EXPECT_TRUE(shows(red, 2000));
}

TEST_F(GxContext, ContextsThatAreNotOpenAreNotedAndLeftAlone) {
    // Both records are copies of the open context, so everything in them but the magic is
    // plausible and the magic alone must get them refused.
    graphics_context closed = *context;
    closed.magic = GX_MAGIC_CLOSED;
    graphics_context garbage = *context;
    garbage.magic = 0;
    op_stream *stream = new_op_stream();
    ASSERT_NE(stream, nullptr);
    const eye_vector eye = {0, 0, 0};
    const float origin[3] = {0, 0, 0};
    clip_set clips = {};

    for (graphics_context *bad : {(graphics_context *)nullptr, &closed, &garbage}) {
        SCOPED_TRACE(!bad ? "absent" : bad == &closed ? "closed" : "garbage magic");
        EXPECT_FALSE(gx_valid(bad));
        // Each call in turn, with its note read before the next.
        auto check = [&](const char *subject) {
            // Checks the note left by the call just made, then clears it. Without the clearing, a
            // call that left no code of its own could pass on the code of the one before.
            EXPECT_EQ(error_context.code, ERR_GX_BAD_DESCRIPTOR) << subject;
            EXPECT_STREQ(error_context.subject, subject);
            clear_error();
        };
        clear_error();
        gxsetmode(bad, 0);
        check("gxsetmode()");
        EXPECT_EQ(gxgetmode(bad), 0);
        check("gxgetmode()");
        EXPECT_EQ(gxresize(bad, 0, 10, 10), 0);
        check("gxresize()");
        gxclear(bad);
        check("gxclear()");
        gxswap(bad);
        check("gxswap()");
        // The stream is a real one, so the note can come only from the context.
        gxdraw(bad, stream);
        check("gxdraw()");
        // gxlight works on globals as well as on the context. A refused call must leave them
        // alone, so the direction is saved here and the ambient level is compared with its start
        // value, 0.2.
        float direction_before[4] = {light_direction[0], light_direction[1], light_direction[2],
                                     light_direction[3]};
        gxlight(bad, 1.0, 1.0, 0.9);
        check("gxlight()");
        expect_floats(light_direction, direction_before, 4, 0.0);
        EXPECT_EQ(light_ambient[0], 0.2f);
        gxview(bad, 0.5, -1, -2);
        check("gxview()");
        gxmodel(bad, &eye, origin, 1.0, 0, 0, clips);
        check("gxmodel()");
        // Two of these records are local variables and not results of gxopen, so gxclose has to
        // turn them away before it releases anything.
        gxclose(bad);
        check("gxclose()");
    }
    // Nothing was written into the records that were turned away.
    EXPECT_EQ(closed.magic, GX_MAGIC_CLOSED);
    // The refused gxresize asked for 10 by 10 and the refused gxsetmode for mode 0. Neither may
    // have reached the record.
    EXPECT_EQ(closed.width, GL_WINDOW_SIZE);
    EXPECT_EQ(closed.mode, GX_MODE_DOUBLE | GX_MODE_DEPTH);
    EXPECT_EQ(garbage.magic, 0u);
    // The real context stays the one in force.
    EXPECT_EQ(gxgetmode(context), GX_MODE_DOUBLE | GX_MODE_DEPTH);
    free_op_stream(stream);
}

TEST_F(GxContext, SecondContextOpensAndClosesWithoutANote) {
    // Opened on the window that already has a context, so two records refer to one window and
    // closing one must not harm the other.
    graphics_context *second = gxopen(gl_window().window, GX_MODE_DOUBLE, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, context);
    EXPECT_TRUE(gx_valid(second));
    EXPECT_EQ(gxgetmode(second), GX_MODE_DOUBLE);
    // Elements 0, 5, 10 and 15 form the diagonal, so a new context starts with the identity.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(second->modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    EXPECT_FLOAT_EQ(second->fov, 0.6981317f);
    EXPECT_EQ(second->near_z, 1.0f);
    EXPECT_EQ(second->far_z, -1.0f);
    gxclose(second);
    EXPECT_EQ(error_context.code, 0u);
    // A copy of a closed record, as gxclose leaves it, no longer passes.
    graphics_context copy = *context;
    copy.magic = GX_MAGIC_CLOSED;
    EXPECT_FALSE(gx_valid(&copy));
    EXPECT_TRUE(gx_valid(context));
}

} // namespace
