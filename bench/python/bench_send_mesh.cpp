// Times the C++ parent library sending a triangle mesh to a running viewer: the op list
// built with orv_op3 (a face normal and three vertices per triangle), sent with
// orv_send_ops, then a view query; the figures run from the first op built (build) and
// from the first message sent (send) to the query's answer. The mesh is the height grid
// the Python benchmark sends, so the two figures compare.
//
// Usage: bench_send_mesh VIEWER [TRIANGLES [RUNS]]   (needs a display)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "parent/orv_link.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A grid of columns x rows cells, two triangles each, heights from a smooth function.
struct mesh {
    std::vector<float> xyz; // vertices, 3 floats each
    std::vector<int> faces; // triangles, 3 vertex indices each
};

// The grid of the Python benchmark: (columns + 1) x (rows + 1) vertices spanning
// -1..1 in x and y, z = 0.2 sin(3x) cos(2y).
mesh make_grid(int columns, int rows) {
    mesh m;
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i <= columns; i++) {
            double x = -1.0 + 2.0 * i / columns, y = -1.0 + 2.0 * j / rows;
            m.xyz.push_back((float)x);
            m.xyz.push_back((float)y);
            m.xyz.push_back((float)(0.2 * std::sin(3 * x) * std::cos(2 * y)));
        }
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < columns; i++) {
            int a = j * (columns + 1) + i, b = a + 1, c = a + columns + 1, d = c + 1;
            int quad[6] = {a, b, d, a, d, c};
            m.faces.insert(m.faces.end(), quad, quad + 6);
        }
    return m;
}

// Appends the mesh as "begin triangles", normal + three vertices per face, "end".
void build_ops(const mesh &m, orv_ops *ops) {
    orv_op_int(ops, OP_COLOUR_INDEX, 2);
    orv_op(ops, OP_BEGIN_TRIANGLES);
    for (size_t t = 0; t < m.faces.size(); t += 3) {
        const float *p[3];
        for (int k = 0; k < 3; k++)
            p[k] = &m.xyz[3 * (size_t)m.faces[t + k]];
        float u[3], w[3];
        for (int k = 0; k < 3; k++)
            u[k] = p[1][k] - p[0][k], w[k] = p[2][k] - p[0][k];
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                      u[0] * w[1] - u[1] * w[0]};
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length == 0) n[0] = 0, n[1] = 0, n[2] = 1, length = 1;
        orv_op3(ops, OP_NORMAL, n[0] / length, n[1] / length, n[2] / length);
        for (int k = 0; k < 3; k++)
            orv_op3(ops, OP_VECTOR, p[k][0], p[k][1], p[k][2]);
    }
    orv_op(ops, OP_END_TRIANGLES);
}

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("Usage: bench_send_mesh VIEWER [TRIANGLES [RUNS]]\n", stderr);
        return 2;
    }
    int triangles = argc > 2 ? std::atoi(argv[2]) : 1000000;
    int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    int columns = 1000, rows = std::max(1, triangles / 2 / columns);
    mesh m = make_grid(columns, rows);
    std::vector<double> build_ms, send_ms;
    for (int run = 0; run < runs; run++) {
        const char *args[] = {"-geometry", "400x400+0+0", nullptr};
        orv_link *link = orv_spawn(argv[1], args, nullptr);
        view_frame frame;
        if (link == nullptr || !orv_query_view(link, &frame, 30000)) {
            std::fputs("bench_send_mesh: the viewer did not start\n", stderr);
            return 1;
        }
        orv_begin_object(link, "$wirefm$");
        auto start = clock_type::now();
        orv_ops ops;
        orv_ops_init(&ops);
        build_ops(m, &ops);
        auto first_message = clock_type::now();
        int ok = orv_send_ops(link, &ops) && orv_query_view(link, &frame, 120000);
        send_ms.push_back(ms_since(first_message));
        build_ms.push_back(ms_since(start));
        orv_ops_free(&ops);
        orv_quit(link);
        int status = -1;
        orv_wait(link, 10000, &status);
        orv_free(link);
        if (!ok || status != 0) {
            std::fputs("bench_send_mesh: the send or the query failed\n", stderr);
            return 1;
        }
    }
    std::sort(build_ms.begin(), build_ms.end());
    std::sort(send_ms.begin(), send_ms.end());
    std::printf("cpp triangles=%zu runs=%d total_ms=%.1f send_ms=%.1f (medians)\n",
                m.faces.size() / 3, runs, build_ms[build_ms.size() / 2],
                send_ms[send_ms.size() / 2]);
    return 0;
}
