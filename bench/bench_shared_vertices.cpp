// Welding the corners of a long lit triangle run, as the renderer gathers one at compile
// time: a terrain of side x side squares in rows, two triangles a square, each corner
// with its position and its normal (six floats). Figures only; nothing here judges them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "generic/utils/shared_vertices.h"

namespace {

// The corners of the terrain's triangles in drawing order, six floats each.
std::vector<float> terrain_corners(int side) {
    std::vector<float> corners;
    corners.reserve((size_t)side * side * 6 * 6);
    auto height = [](int i, int j) { return 0.3f * std::sin(0.05f * i) * std::cos(0.07f * j); };
    for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
            const int at[6][2] = {{i, j}, {i + 1, j},     {i + 1, j + 1},
                                  {i, j}, {i + 1, j + 1}, {i, j + 1}};
            for (const auto &c : at) {
                float x = 10.0f * c[0], y = 10.0f * c[1], z = height(c[0], c[1]);
                float nx = height(c[0] + 1, c[1]) - height(c[0] - 1, c[1]);
                float ny = height(c[0], c[1] + 1) - height(c[0], c[1] - 1);
                float n = std::sqrt(nx * nx + ny * ny + 1.0f);
                const float v[6] = {x, y, z, -nx / n, -ny / n, 1.0f / n};
                corners.insert(corners.end(), v, v + 6);
            }
        }
    return corners;
}

// Every corner of a terrain of state.range(0) triangles added to a new set, then freed:
// one by one (group 1), or in groups of state.range(1) as the renderer hands them on.
void BM_WeldTerrainCorners(benchmark::State &state) {
    const long group = state.range(1);
    const int side = (int)std::ceil(std::sqrt(state.range(0) / 2.0));
    const std::vector<float> corners = terrain_corners(side);
    const long count = (long)(corners.size() / 6);
    long distinct = 0;
    for (auto _ : state) {
        shared_vertices set = shared_vertices_start(6);
        for (long k = 0; k < count; k += group)
            if (group == 1 ? !shared_vertices_add(&set, corners.data() + 6 * k)
                           : !shared_vertices_add_many(&set, corners.data() + 6 * k,
                                                       count - k < group ? count - k : group)) {
                state.SkipWithError("shared_vertices_add failed");
                shared_vertices_free(&set);
                return;
            }
        distinct = set.count;
        benchmark::DoNotOptimize(set.indices);
        shared_vertices_free(&set);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["corners"] = (double)count;
    state.counters["distinct"] = (double)distinct;
}
BENCHMARK(BM_WeldTerrainCorners)
    ->ArgsProduct({{1000000, 4000000}, {1, 64}})
    ->Unit(benchmark::kMillisecond);

// 12 000 000 records of six floats in one batch, on state.range(1) threads (0: the
// default, one a processor up to eight), in the default windows: the corners of a
// 4 000 000-triangle terrain (state.range(0) 0: 2 000 000 distinct), or as many records
// all distinct (1).
void BM_SharedVertices12M(benchmark::State &state) {
    const bool distinct_all = state.range(0) == 1;
    const int threads = (int)state.range(1);
    std::vector<float> corners = terrain_corners(1415);
    const long count = 12000000;
    corners.resize(6 * (size_t)count, 0.5f);
    if (distinct_all)
        for (long k = 0; k < count; k++)
            corners[6 * (size_t)k + 2] = (float)k;
    long distinct = 0;
    for (auto _ : state) {
        shared_vertices set = shared_vertices_start(6);
        if (!shared_vertices_add_parallel(&set, corners.data(), count, threads, 0)) {
            state.SkipWithError("shared_vertices_add_parallel failed");
            shared_vertices_free(&set);
            return;
        }
        distinct = set.count;
        benchmark::DoNotOptimize(set.indices);
        shared_vertices_free(&set);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["distinct"] = (double)distinct;
}
BENCHMARK(BM_SharedVertices12M)
    ->ArgNames({"all_distinct", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
