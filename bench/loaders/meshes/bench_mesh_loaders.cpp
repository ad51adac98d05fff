// Loading speed of the mesh loader on files given: each file loaded by load_mesh a few
// times, the median and best wall times printed with the record's vertices and faces.
// With --digest, a hash of each of the record's arrays (coordinates, normals, colours,
// faces) as well, so that two builds' records can be told equal bit for bit. Figures only;
// nothing is asserted. A file refused is said with its refusal.
//   orv_bench_mesh_loaders [--repeat N] [--digest] FILE...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "loaders/meshes/mesh_import.h"

namespace {

// FNV-1a over the bytes of an array.
template <typename T> uint64_t digest(const std::vector<T> &v) {
    uint64_t h = 1469598103934665603ull;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(v.data());
    for (size_t k = 0; k < v.size() * sizeof(T); k++)
        h = (h ^ p[k]) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char **argv) {
    int repeat = 3;
    bool digests = false;
    std::vector<const char *> files;
    for (int k = 1; k < argc; k++) {
        if (std::strcmp(argv[k], "--repeat") == 0 && k + 1 < argc)
            repeat = std::atoi(argv[++k]);
        else if (std::strcmp(argv[k], "--digest") == 0)
            digests = true;
        else
            files.push_back(argv[k]);
    }
    if (files.empty() || repeat < 1) {
        std::fprintf(stderr, "usage: orv_bench_mesh_loaders [--repeat N] [--digest] FILE...\n");
        return 2;
    }
    for (const char *file : files) {
        std::vector<double> ms;
        mesh_data mesh;
        std::string refusal;
        for (int r = 0; r < repeat; r++) {
            mesh = mesh_data();
            load_error error;
            const auto start = std::chrono::steady_clock::now();
            const bool loaded = load_mesh(file, &mesh, &error);
            const double took =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count();
            if (!loaded) {
                refusal = format_load_error(error);
                break;
            }
            ms.push_back(took);
        }
        if (!refusal.empty()) {
            std::printf("%-44s refused: %s\n", file, refusal.c_str());
            continue;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%-44s median %8.1f ms  best %8.1f ms  %9zu vertices %9zu faces\n", file,
                    ms[ms.size() / 2], ms[0], mesh.xyz.size() / 3, mesh.face_count);
        if (digests)
            std::printf(
                "  digest xyz %016llx normals %016llx colours %016llx faces %016llx\n",
                (unsigned long long)digest(mesh.xyz), (unsigned long long)digest(mesh.normals),
                (unsigned long long)digest(mesh.colours), (unsigned long long)digest(mesh.faces));
        std::fflush(stdout);
    }
    return 0;
}
