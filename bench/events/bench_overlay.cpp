// Prints what a frame that changes only the overlay costs against a full paint, on the
// gx layer in a real 800 x 600 window (Mesa's software renderer on a private X server):
// a 1 000 000-triangle terrain painted from its display list; the frame kept after it
// and put back, as a texture and as pixels in memory (glReadPixels, glDrawPixels); and a
// label of four lines with its marker drawn over it. Each figure is the median of the
// rounds, glFinish included.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "openglgx/kept_frame.h"
#include "openglgx/overlay_draw.h"
#include "tests/support/gl_window.h"

namespace {

constexpr int WIDTH = 800, HEIGHT = 600;
constexpr int SIDE = 708; // cells a side: 1 001 112 triangles in 707 rows and a bit

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void add(op_stream *s, int32_t op, float x = 0, float y = 0, float z = 0) {
    op_word w[3];
    w[0].f = x, w[1].f = y, w[2].f = z;
    append_op(s, op, w, nullptr);
}

// A rolling terrain over -1..1, lit and flat shaded, as a surface is sent.
op_stream *terrain(int *triangles) {
    op_stream *s = new_op_stream();
    op_word colour[3] = {};
    colour[0].i = 1;
    append_op(s, OP_COLOUR_INDEX, colour, nullptr);
    add(s, OP_BEGIN_TRIANGLES);
    *triangles = 0;
    auto at = [](int i) { return -1.0f + 2.0f * (float)i / SIDE; };
    auto z = [](int i, int j) { return (float)(0.05 * std::sin(i * 0.02) * std::cos(j * 0.017)); };
    for (int i = 0; i < SIDE && *triangles < 1000000; i++)
        for (int j = 0; j < SIDE; j++) {
            const int c[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                 {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (int t = 0; t < 2; t++) {
                add(s, OP_NORMAL, 0, 0, 1);
                for (int k = 0; k < 3; k++)
                    add(s, OP_VECTOR, at(c[3 * t + k][0]), at(c[3 * t + k][1]),
                        z(c[3 * t + k][0], c[3 * t + k][1]));
                ++*triangles;
            }
        }
    add(s, OP_END_TRIANGLES);
    return s;
}

} // namespace

int main(int argc, char **argv) {
    int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: orv_bench_overlay [ROUNDS]\n");
        return 2;
    }
    graphics_context *context = gl_window_open();
    if (!context) {
        std::fprintf(stderr, "orv_bench_overlay: no X server (install Xvfb)\n");
        return 1;
    }
    glutReshapeWindow(WIDTH, HEIGHT);
    for (int i = 0; i < 50 && gl_window().reshape_width != WIDTH; i++)
        glutMainLoopEvent();
    if (!gxresize(context, gl_window().window, WIDTH, HEIGHT)) return 1;
    gl_scene_reset(context);
    gl_parallel_view(context, (const float[3]){0, 0, 0}, 1.0, 0.4, 0.5);
    glEnable(GL_LIGHTING);
    int triangles = 0;
    op_stream *scene = terrain(&triangles);
    if (!gxcompile(context, scene)) return 1;

    overlay_item items[2] = {};
    items[0].kind = OVERLAY_MARKER;
    items[0].colour = 2;
    items[0].size = 7;
    items[1].kind = OVERLAY_TEXT;
    items[1].colour = 2;
    items[1].dx = 10;
    items[1].dy = -4;
    const char *label =
        "surface terrain.obj\nelevation 301.250\nat 512345.500 7000123.250\nAU=1.25";
    items[1].length = (int32_t)std::strlen(label);
    std::memcpy(items[1].text, label, (size_t)items[1].length);

    std::vector<double> paint, keep[2], put[2], overlay;
    for (int r = 0; r < rounds; r++) {
        auto t = clock_type::now();
        gxclear(context);
        gxdraw(context, scene);
        glFinish();
        paint.push_back(ms_since(t));
        for (int m = 0; m < 2; m++) {
            gxframemethod(m == 0 ? GX_FRAME_TEXTURE : GX_FRAME_PIXELS);
            t = clock_type::now();
            gxframekeep(context);
            glFinish();
            keep[m].push_back(ms_since(t));
            t = clock_type::now();
            gxframeput(context);
            glFinish();
            put[m].push_back(ms_since(t));
        }
        t = clock_type::now();
        gxoverlay(context, items, 2);
        glFinish();
        overlay.push_back(ms_since(t));
        gxswap(context);
    }
    std::printf("%d x %d window, %d triangles, median of %d rounds:\n", WIDTH, HEIGHT, triangles,
                rounds);
    std::printf("  full paint %.2f ms\n", median(paint));
    std::printf("  kept as a texture: keep %.2f ms, put back %.2f ms\n", median(keep[0]),
                median(put[0]));
    std::printf("  kept as pixels:    keep %.2f ms, put back %.2f ms\n", median(keep[1]),
                median(put[1]));
    std::printf("  a label of four lines and its marker drawn over it %.2f ms\n", median(overlay));
    gxframedrop();
    free_op_stream(scene);
    return 0;
}
