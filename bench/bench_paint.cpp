// Paint cost of the renderer against a bare display-list renderer on the same geometry,
// and the cost of compiling op streams. Runs only when DISPLAY is set (the window then
// goes on a private Xvfb where one can be started); otherwise every benchmark here is
// skipped with a message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/gl_window.h"

namespace {

// One quad of the test scene: a small square facing +z somewhere in the view.
struct quad {
    float x, y, z;
    int colour;
};

// The scene: objects of quads spread over the window in a fixed pseudo-random pattern.
std::vector<std::vector<quad>> make_scene(int objects, int quads_per_object) {
    std::vector<std::vector<quad>> scene((size_t)objects);
    unsigned seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / (float)(1u << 24);
    };
    for (auto &object : scene) {
        object.resize((size_t)quads_per_object);
        for (quad &q : object) {
            q.x = next() * 1.8f - 0.9f;
            q.y = next() * 1.8f - 0.9f;
            q.z = next() * 1.8f - 0.9f;
            q.colour = 1 + (int)(next() * 8.0f);
        }
    }
    return scene;
}

constexpr float quad_side = 0.01f;

// Appends an op entry with up to three float operands (or one integer in words[0]).
void append(op_stream *stream, int32_t op, op_word a = {}, op_word b = {}, op_word c = {}) {
    const op_word words[3] = {a, b, c};
    append_op(stream, op, words, nullptr);
}

op_word f(float x) {
    op_word w;
    w.f = x;
    return w;
}

op_word n(int32_t i) {
    op_word w;
    w.i = i;
    return w;
}

// The op stream of one object: colour, normal and a lit polygon per quad.
op_stream *stream_of(const std::vector<quad> &object) {
    op_stream *stream = new_op_stream();
    for (const quad &q : object) {
        append(stream, OP_COLOUR_INDEX, n(q.colour));
        append(stream, OP_NORMAL, f(0), f(0), f(1));
        append(stream, OP_BEGIN_POLYGON);
        append(stream, OP_VECTOR, f(q.x), f(q.y), f(q.z));
        append(stream, OP_VECTOR, f(q.x + quad_side), f(q.y), f(q.z));
        append(stream, OP_VECTOR, f(q.x + quad_side), f(q.y + quad_side), f(q.z));
        append(stream, OP_VECTOR, f(q.x), f(q.y + quad_side), f(q.z));
        append(stream, OP_END_POLYGON);
    }
    return stream;
}

// The window with a parallel camera on the scene and an eight-colour table, or none.
graphics_context *paint_context(benchmark::State &state) {
    static bool told = false;
    const char *display = std::getenv("DISPLAY");
    graphics_context *context = display && *display ? gl_window_open() : nullptr;
    if (!context) {
        if (!told) std::fprintf(stderr, "bench_paint: no X display (set DISPLAY); skipped\n");
        told = true;
        state.SkipWithError("no X display");
        return nullptr;
    }
    gl_scene_reset(context);
    const float colours[24] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1,    1,    0,
                               1, 0, 1, 0, 1, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
    gxcolour(colours, 8);
    return context;
}

// A frame of compiled op streams: one gxdraw per object, finished before the clock stops.
void BM_PaintCompiledStreams(benchmark::State &state) {
    graphics_context *context = paint_context(state);
    if (!context) return;
    int objects = (int)state.range(0), quads = (int)state.range(1);
    auto scene = make_scene(objects, quads);
    std::vector<op_stream *> streams;
    for (const auto &object : scene) {
        streams.push_back(stream_of(object));
        gxcompile(context, streams.back());
    }
    auto frame = [&] {
        gxclear(context);
        for (op_stream *stream : streams)
            gxdraw(context, stream);
        glFinish();
    };
    frame(); // NOTE: the first frame builds the renderer's shader variants; not timed
    for (auto _ : state)
        frame();
    state.counters["primitives"] = (double)objects * quads;
    state.counters["primitives/s"] =
        benchmark::Counter((double)objects * quads, benchmark::Counter::kIsIterationInvariantRate);
    for (op_stream *stream : streams)
        free_op_stream(stream);
}

// The same frame from lists recorded directly with glBegin/glEnd, one glCallList each.
void BM_PaintBareLists(benchmark::State &state) {
    graphics_context *context = paint_context(state);
    if (!context) return;
    int objects = (int)state.range(0), quads = (int)state.range(1);
    auto scene = make_scene(objects, quads);
    std::vector<GLuint> lists;
    for (const auto &object : scene) {
        GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        for (const quad &q : object) {
            glColor4fv(palette_lookup(q.colour));
            glNormal3f(0, 0, 1);
            glEnable(GL_LIGHTING);
            glBegin(GL_POLYGON);
            glVertex3f(q.x, q.y, q.z);
            glVertex3f(q.x + quad_side, q.y, q.z);
            glVertex3f(q.x + quad_side, q.y + quad_side, q.z);
            glVertex3f(q.x, q.y + quad_side, q.z);
            glEnd();
            glDisable(GL_LIGHTING);
        }
        glEndList();
        lists.push_back(list);
    }
    auto frame = [&] {
        gxclear(context);
        for (GLuint list : lists)
            glCallList(list);
        glFinish();
    };
    frame(); // NOTE: as above, warm-up outside the clock
    for (auto _ : state)
        frame();
    state.counters["primitives"] = (double)objects * quads;
    state.counters["primitives/s"] =
        benchmark::Counter((double)objects * quads, benchmark::Counter::kIsIterationInvariantRate);
    for (GLuint list : lists)
        glDeleteLists(list, 1);
}

// Compiling one stream of many polygons; the figure to read is seconds per million.
void BM_CompileStream(benchmark::State &state) {
    graphics_context *context = paint_context(state);
    if (!context) return;
    int quads = (int)state.range(0);
    auto scene = make_scene(1, quads);
    op_stream *stream = stream_of(scene[0]);
    for (auto _ : state) {
        gxcompile(context, stream);
        glFinish();
    }
    state.counters["primitives"] = quads;
    state.counters["s_per_million_primitives"] =
        benchmark::Counter((double)quads / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    free_op_stream(stream);
}

// Objects x quads per object: a few large objects, and many small ones.
void scene_sizes(benchmark::internal::Benchmark *b) {
    b->Args({1, 100000})->Args({32, 3000})->Args({32, 300})->Args({256, 100});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_PaintCompiledStreams)->Apply(scene_sizes);
BENCHMARK(BM_PaintBareLists)->Apply(scene_sizes);
BENCHMARK(BM_CompileStream)->Arg(100000)->Arg(250000)->Unit(benchmark::kMillisecond);

} // namespace
