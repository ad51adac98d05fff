// The soak of orvopen --watch: a point table and a surface rewritten again and again
// (every tenth rewrite broken), each rewrite reloaded and sent, and the resident memory
// of the tool and of its viewer the same at the end as after the first few. Prints the
// figures. 24 rewrites by default; ORV_WATCH_SOAK_REWRITES=1000 runs the long soak
// (about 10 minutes), ORV_WATCH_SOAK_TRACE=1 prints the figures after every rewrite (the
// viewer's split into its malloc heap, other anonymous memory and mapped files),
// ORV_WATCH_SOAK_ONLY=points (or surface) rewrites that file alone, and
// ORV_WATCH_SOAK_ORV=PATH starts that viewer (a script that records it, or runs it under
// a heap profiler).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_files.h"
#include "tests/support/tool_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

using OrvopenWatchSoak = x_server_fixture;

// Resident kibibytes of a process (VmRSS), 0 when it cannot be read.
long resident_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Resident kibibytes of a process's mappings by kind: the malloc heap ([heap]), other
// anonymous mappings (large blocks, other arenas, the driver's compiled code) and files.
struct resident_parts {
    long heap, anonymous, files;
};

resident_parts resident_parts_of(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    resident_parts parts{0, 0, 0};
    std::string line, name;
    while (std::getline(smaps, line)) {
        if (line.compare(0, 4, "Rss:") == 0) {
            long kib = std::atol(line.c_str() + 4);
            if (name == "[heap]")
                parts.heap += kib;
            else if (name.empty() || name[0] == '[')
                parts.anonymous += kib;
            else
                parts.files += kib;
        } else if (!line.empty() && std::isxdigit((unsigned char)line[0]) &&
                   line.find(':') > line.find(' ')) {
            // A mapping's first line: address range, permissions, offset, device, inode,
            // then its name (none for an anonymous mapping).
            std::istringstream fields(line);
            std::string skip;
            for (int k = 0; k < 5; k++)
                fields >> skip;
            name.clear();
            fields >> name;
        }
    }
    return parts;
}

// The first child of pid (the viewer the tool started), 0 while it has none.
pid_t first_child(pid_t pid) {
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                           "/children");
    long child = 0;
    children >> child;
    return (pid_t)child;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// How many times the tool's log says a rewrite could not be read.
int kept_count(const std::string &log) {
    const std::string text = slurp(log);
    int kept = 0;
    for (size_t at = text.find("keeps what it showed before"); at != std::string::npos;
         at = text.find("keeps what it showed before", at + 1))
        kept++;
    return kept;
}

// Rewrites path as a whole, through a temporary file beside it, as editors save.
void rewrite(const std::string &path, const std::string &bytes) {
    write_whole_file(path + ".tmp", bytes);
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

// A point table of 20 000 points whose values move with round, and a surface of 2 000
// triangles shifted by round.
std::string points_text(int round) {
    std::string text = "x,y,z,grade\n";
    for (int k = 0; k < 20000; k++)
        text += std::to_string(512000 + k % 200) + "," + std::to_string(7000000 + k / 200) + "," +
                std::to_string(k % 17) + "," + std::to_string((k + round) % 101) + ".5\n";
    return text;
}

std::string surface_text(int round) {
    std::string text;
    for (int k = 0; k < 2000; k++) {
        const int x = 512000 + (k % 40) * 5 + round % 3, y = 7000000 + (k / 40) * 2;
        text += "v " + std::to_string(x) + " " + std::to_string(y) + " 30\nv " +
                std::to_string(x + 4) + " " + std::to_string(y) + " 30\nv " + std::to_string(x) +
                " " + std::to_string(y + 2) + " 31\n";
    }
    for (int k = 0; k < 2000; k++)
        text += "f " + std::to_string(3 * k + 1) + " " + std::to_string(3 * k + 2) + " " +
                std::to_string(3 * k + 3) + "\n";
    return text;
}

TEST_F(OrvopenWatchSoak, MemoryStaysFlatOverManyRewrites) {
    const char *env = std::getenv("ORV_WATCH_SOAK_REWRITES");
    const int rewrites = env && std::atoi(env) > 0 ? std::atoi(env) : 24;
    const bool trace = std::getenv("ORV_WATCH_SOAK_TRACE") != nullptr;
    const std::string only =
        std::getenv("ORV_WATCH_SOAK_ONLY") ? std::getenv("ORV_WATCH_SOAK_ONLY") : "";
    const std::string folder = test_folder();
    const std::string points = folder + "/soak.csv", surface = folder + "/soak.obj";
    const std::string log = folder + "/soak.log";
    write_whole_file(points, points_text(0));
    write_whole_file(surface, surface_text(0));
    const char *orv = std::getenv("ORV_WATCH_SOAK_ORV");
    pid_t tool = fork();
    if (tool == 0) {
        FILE *err = std::freopen(log.c_str(), "w", stderr);
        if (!err) _exit(127);
        if (orv && *orv)
            exec_tool(ORVOPEN_BINARY, {"--watch", "--quiet", "--orv", orv, points, surface});
        exec_tool(ORVOPEN_BINARY, {"--watch", "--quiet", points, surface});
    }
    ASSERT_GT(tool, 0);
    pid_t viewer = 0;
    for (int waited = 0; waited < 20000 && !viewer; waited += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        viewer = first_child(tool);
    }
    ASSERT_GT(viewer, 0) << slurp(log);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    // NOTE: a rewrite is read once it has stood still for one look (250 ms apart), so
    // 600 ms between rewrites lets each be reloaded and sent.
    // NOTE: the viewer's heap in use goes up and down by about 25 MiB at each reload's
    // paint (Mesa's buffers for the draw) and does not climb from one reload to the next
    // (a heap profile of 120 reloads: between 35 and 63 MiB throughout), but the
    // allocator keeps what a peak touched resident: the viewer's resident memory climbs in
    // steps of a few MiB until its heap spans the largest of those peaks, and where a step
    // falls depends on how reloads and paints interleave (under load, later). Measured on
    // an idle machine: 119 MiB after the first rewrite, settled at 141 MiB by the 150th,
    // then flat within 16 KiB to the 1000th. A long run is therefore measured from where
    // it has settled; a short one cannot be, and holds the viewer to that climb alone.
    const bool long_run = rewrites >= 200;
    const int warm = long_run ? std::max(150, rewrites / 4) : rewrites < 12 ? 2 : 6;
    long tool_warm = 0, viewer_warm = 0, tool_peak = 0, viewer_peak = 0;
    int broken = 0;
    for (int round = 1; round <= rewrites; round++) {
        if (round % 10 == 0) {
            rewrite(points, "x,y,z,grade\n1,2,oops,3\n");
            broken++;
        } else {
            const bool table = only.empty() ? round % 2 == 1 : only == "points";
            rewrite(table ? points : surface, table ? points_text(round) : surface_text(round));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // A broken rewrite is waited for until the tool has said it keeps what it had,
        // so a slow machine does not let the next rewrite hide it.
        for (int waited = 0; round % 10 == 0 && waited < 10000 && kept_count(log) < broken;
             waited += 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(first_child(tool), viewer) << "the viewer ended\n" << slurp(log);
        const long t = resident_kib(tool), v = resident_kib(viewer);
        if (trace) {
            const resident_parts p = resident_parts_of(viewer);
            std::printf("round %d: orvopen %ld KiB, viewer %ld KiB (heap %ld, other anonymous "
                        "%ld, files %ld)\n",
                        round, t, v, p.heap, p.anonymous, p.files);
            std::fflush(stdout);
        }
        if (round == warm) {
            tool_warm = t;
            viewer_warm = v;
        }
        if (round >= warm) {
            tool_peak = std::max(tool_peak, t);
            viewer_peak = std::max(viewer_peak, v);
        }
    }
    const long tool_end = resident_kib(tool), viewer_end = resident_kib(viewer);
    std::printf("watch soak: %d rewrites; orvopen resident %ld KiB after %d, %ld at the end "
                "(peak %ld); viewer %ld KiB after %d, %ld at the end (peak %ld)\n",
                rewrites, tool_warm, warm, tool_end, tool_peak, viewer_warm, warm, viewer_end,
                viewer_peak);
    std::fflush(stdout);
    kill(tool, SIGTERM);
    int status = 0;
    waitpid(tool, &status, 0);
    EXPECT_EQ(exit_code(status), 0);

    // Every broken rewrite was seen (so the good ones between were too), once each.
    const std::string text = slurp(log);
    if (trace) std::printf("%s", text.c_str());
    EXPECT_EQ(kept_count(log), broken) << text;
    // Flat: what a reload holds is given back, whatever the count. The tool may grow by
    // at most 2 MiB (the allocator's own settling), or 32 KiB a rewrite over a long run:
    // a leak of the table's text alone (about 600 KiB a reload) passes that in a few
    // rewrites. The settled viewer of a long run may grow by 1 MiB and 1 KiB a rewrite: a
    // leak of 4 KiB a reload passes that over the 750 rewrites of the long soak. A short
    // run's viewer may still climb by its warm-up (24 MiB); the renderer's own lists,
    // buffers and pieces are held to their bytes by the gx tests.
    const long after = rewrites - warm;
#if defined(__SANITIZE_ADDRESS__)
    // NOTE: the sanitizer keeps what is freed in its quarantine (a quarter of a gigabyte
    // by default), so resident memory climbs whatever the program does; here the sanitizer
    // itself reports leaks, and the plain build holds memory to the bounds below.
    (void)after;
    return;
#endif
    EXPECT_LE(tool_end - tool_warm, std::max(2048L, 32 * after));
    if (long_run)
        EXPECT_LE(viewer_end - viewer_warm, 1024 + after);
    else
        EXPECT_LE(viewer_end - viewer_warm, 24 * 1024L);
}

} // namespace
