// What the pixel tests of the renderer's drawing rules share (the hidden faces of box
// runs, the buffers of shared vertices): entries appended to a stream, a grade ramp, the
// views a model is drawn under on a real window, a comparison of two frames, and the heap
// the process holds. Each test file draws its model with its rule on and off.
#pragma once
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <vector>

#include "generic/utils/diagnostics.h"
#include "tests/support/gl_window.h"

#if defined(__SANITIZE_ADDRESS__)
// NOTE: declared here, as GCC ships no header for it; the sanitizer's runtime has it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// An entry of up to three float operands.
inline void add(op_stream *stream, int32_t op, float x = 0, float y = 0, float z = 0) {
    op_word words[3];
    words[0].f = x;
    words[1].f = y;
    words[2].f = z;
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// An entry of one integer operand.
inline void add_int(op_stream *stream, int32_t op, int32_t value) {
    op_word words[3] = {};
    words[0].i = value;
    ASSERT_EQ(append_op(stream, op, words, nullptr), 1);
}

// Eight colours from blue to red, as a grade ramp.
inline void load_ramp() {
    std::vector<float> colours;
    for (int k = 0; k < 8; k++) {
        float t = k / 7.0f;
        colours.insert(colours.end(), {t, 0.3f + 0.5f * std::sin(3.14159265358979f * t), 1 - t});
    }
    ASSERT_EQ(gxcolour(colours.data(), 8), 1);
}

// What the model is drawn under.
struct rule_view {
    const char *name;
    double azimuth, dip, scale;
    bool clip;     // a plane through the model
    bool blend;    // the transparent pass
    bool outlines; // polygons drawn as outlines
};

// A window and a stream; the views' state put in force over a cleared frame and taken
// off again.
class RulePictures : public ::testing::Test {
  protected:
    graphics_context *context = nullptr;
    op_stream *stream = nullptr;
    void SetUp() override {
        context = gl_window_open();
        if (!context) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY to run this test";
        clear_error();
    }
    void TearDown() override {
        free_op_stream(stream);
        if (context) gl_scene_reset(context);
    }
    void enter(const rule_view &v) {
        const float target[3] = {0, 0, 0};
        const eye_vector no_offset = {0.0f, 0.0f, 0.0f};
        clip_set clips = {};
        if (v.clip) {
            clips.clip_count = 1;
            const double plane[4] = {-0.6, 0.8, 0.0, 3.0};
            for (int k = 0; k < 4; k++)
                clips.clip_planes[0][k] = plane[k];
        }
        gxview(context, 0.0, 100.0, -100.0);
        gxmodel(context, &no_offset, target, v.scale, v.azimuth, v.dip, clips);
        if (v.clip)
            gxclipon(1);
        else
            gxclipoff(6);
        glPolygonMode(GL_FRONT_AND_BACK, v.outlines ? GL_LINE : GL_FILL);
        gxclear(context);
    }
    void leave(const rule_view &v) {
        if (v.clip) gxclipoff(1);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
    // The stream drawn as the view's pass draws it.
    void draw(const rule_view &v) {
        if (v.blend) gxblendbegin();
        gxdraw(context, stream);
        if (v.blend) gxblendend();
    }
};

// Pixels that differ between two frames, and the lit ones of the first.
struct comparison {
    int differ, lit;
};

inline comparison compare(const gl_image &a, const gl_image &b) {
    comparison c = {0, 0};
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            const unsigned char *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) c.differ++;
            if (gl_lit(a, x, y)) c.lit++;
        }
    return c;
}

// Bytes the process's allocator holds for it now (the sanitizer's allocator in a
// sanitized build).
inline long heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return (long)__sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return (long)(m.uordblks + m.hblkhd);
#endif
}
