// The parent's side of a large surface: building its op entries with orv_build_mesh into
// a streaming list (as orvopen does, each chunk handed to a flush that only counts), and
// sending a list of op entries down a real pipe to a child that reads and drops them
// (/bin/cat into /dev/null), with orv_send_ops and with one orv_add_ops per message: the
// CPU column is the parent's own cost. Figures only; nothing here judges them.
#include <benchmark/benchmark.h>
#include <fcntl.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "parent/orv_build_mesh.h"

namespace {

// A terrain of 2 x side x side triangles on a mine grid with a normal per vertex.
struct terrain {
    std::vector<double> xyz;
    std::vector<float> normals;
    std::vector<uint32_t> faces;
};

terrain make_terrain(int side) {
    terrain t;
    for (int j = 0; j <= side; j++)
        for (int i = 0; i <= side; i++) {
            double z = 300 + 20 * std::sin(i * 0.01) * std::cos(j * 0.013);
            t.xyz.insert(t.xyz.end(), {512000.0 + 1.5 * i, 7000000.0 + 1.5 * j, z});
            t.normals.insert(t.normals.end(), {0.01f, -0.02f, 0.9997f});
        }
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            uint32_t a = (uint32_t)(j * (side + 1) + i), b = a + 1, c = a + side + 2,
                     d = a + side + 1;
            t.faces.insert(t.faces.end(), {3, a, b, c, 3, a, c, d});
        }
    return t;
}

orv_mesh mesh_of(const terrain &t) {
    orv_mesh mesh = orv_mesh_none();
    mesh.xyz = t.xyz.data();
    mesh.vertex_count = t.xyz.size() / 3;
    mesh.normals = t.normals.data();
    mesh.faces = t.faces.data();
    mesh.face_words = t.faces.size();
    mesh.style = 2;
    mesh.colour = 5;
    return mesh;
}

int count_units(void *total, const orv_ops *messages) {
    *(long long *)total += messages->count;
    return 1;
}

// Building: entries a second.
void BM_BuildMeshStreamed(benchmark::State &state) {
    terrain t = make_terrain((int)state.range(0));
    orv_mesh mesh = mesh_of(t);
    const orv_origin origin = {{512000, 7000000, 0}};
    long long units = 0;
    for (auto _ : state) {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_ops_stream(&ops, count_units, &units);
        orv_build_mesh(&ops, &origin, &mesh);
        orv_ops_flush(&ops);
        orv_ops_free(&ops);
    }
    state.SetItemsProcessed(units);
    state.SetLabel("triangles " + std::to_string(2L * state.range(0) * state.range(0)));
}
BENCHMARK(BM_BuildMeshStreamed)->Arg(707)->Unit(benchmark::kMillisecond);

// Sending 1 000 000 vector entries (some 16 MB of messages): bytes a second through the
// pipe, by orv_send_ops (range 1) or one orv_add_ops per message (range 0).
void BM_SendOpsDownAPipe(benchmark::State &state) {
    orv_ops ops;
    orv_ops_init(&ops);
    for (int i = 0; i < 1000000; i++)
        orv_op3(&ops, 8, (float)i, 1, 2);
    const char *args[] = {"-c", "exec cat > /dev/null", nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    if (!link) {
        state.SkipWithError("no child");
        return;
    }
    // NOTE: widened as orvopen widens its pipe.
    fcntl(link->to_child, F_SETPIPE_SZ, 1 << 20);
    for (auto _ : state) {
        int ok = 1;
        if (state.range(0))
            ok = orv_send_ops(link, &ops);
        else
            for (int start = 0; start < ops.count; start += ORV_OPS_PER_MESSAGE) {
                int n = ops.count - start < ORV_OPS_PER_MESSAGE ? ops.count - start
                                                                : ORV_OPS_PER_MESSAGE;
                ok &= orv_add_ops(link, ops.units + (size_t)start * OP_UNIT_BYTES, n);
            }
        if (!ok) state.SkipWithError("a send failed");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * ops.count * OP_UNIT_BYTES);
    state.SetLabel(state.range(0) ? "orv_send_ops" : "one orv_add_ops a message");
    orv_close_input(link);
    int status;
    orv_wait(link, 5000, &status);
    orv_free(link);
    orv_ops_free(&ops);
}
BENCHMARK(BM_SendOpsDownAPipe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
