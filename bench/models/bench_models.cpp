// Real model sizes as a new user meets them: orvopen FILE --output, timed on the wall
// clock to the written picture, with the peak memory of the tool and the viewer; then
// the frames per second of the viewer turning the same scene (its op stream recorded
// through -s and replayed with -r, spun with the Left key); and, where Debian's f3d is
// installed, that file viewer's time and memory for the same surface files. With
// --meshes, the loaders' table instead: one terrain in every mesh form at 1 000 000
// triangles (and 4 000 000 with --large) beside the file viewer, then the 1 000 000
// triangle OBJ against the viewer's own ingest of the same scene (orv_bench_open).
// Usage: orv_bench_models [--data DIR] [--large] [--meshes] [--only NAME]...
//        [--frame-seconds S] [--no-fps] [--no-f3d] [--orvopen PATH] [--orv PATH]
//        [--timeout S]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/models/model_files.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

namespace {

const char USAGE[] =
    "Usage: orv_bench_models [OPTION]...\n"
    "Writes mine data at working sizes (once, into the data folder) and prints, for each,\n"
    "orvopen's time to the first picture, the frames per second while turning and the\n"
    "peak memory of the tool and the viewer.\n"
    "\n"
    "  --data DIR          where the data files are kept (default bench-models)\n"
    "  --large             also the 20 000 000-cell block model (with --meshes: the\n"
    "                      4 000 000-triangle meshes)\n"
    "  --meshes            the mesh formats' table instead of the mine data\n"
    "  --only NAME         only the cases whose name holds NAME (repeatable)\n"
    "  --frame-seconds S   seconds of turning counted (default 3; at least 3 frames)\n"
    "  --no-fps            no turning figures\n"
    "  --no-f3d            no file-viewer figures\n"
    "  --orvopen PATH      the tool to measure (default: the one built beside this)\n"
    "  --orv PATH          the viewer it starts (default: the one built beside this)\n"
    "  --bench-open PATH   the ingest benchmark --meshes runs (default: the one built\n"
    "                      beside this)\n"
    "  --timeout S         seconds one run may take (default 180)\n"
    "  --help              this text\n";

// Defaults for one run, overwritten field by field as main reads the options. The three program
// paths come from macros set by the build. USAGE repeats the other defaults as plain text, so a
// value changed here has to be changed there too.
struct settings {
    std::string data = "bench-models";
    bool large = false, meshes = false;
    std::vector<std::string> only;
    double frame_seconds = 3;
    bool fps = true, f3d = true;
    std::string orvopen = ORVOPEN_BINARY, orv = ORV_BINARY, bench_open = BENCH_OPEN_BINARY;
    double timeout = 180;
};

// The steady clock does not jump when the system time is set, so differences stay true. A single
// value means nothing by itself.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool exists(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Counts 1 MB as 1048576 bytes and gives 0 for a file that cannot be examined.
double file_mb(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size / 1048576.0 : 0;
}

// Parent pid and command name from /proc/PID/stat.
bool proc_stat(int pid, int *ppid, std::string *comm) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    std::ifstream in(path);
    std::string text;
    // A process may end between the listing of /proc and this read, so failure here is normal and
    // the caller just leaves that pid out.
    if (!std::getline(in, text)) return false;
    // The command name may itself hold spaces and parentheses, so it runs from the first opening
    // to the last closing one. From "42 (a) b) S 7" comes the name "a) b".
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    *comm = text.substr(open + 1, close - open - 1);
    int p = 0;
    // Skips the closing parenthesis and the space after it, drops the one-letter state and reads
    // the parent pid: 7 in "42 (a) b) S 7".
    if (std::sscanf(text.c_str() + close + 2, "%*c %d", &p) != 1) return false;
    *ppid = p;
    return true;
}

// VmHWM of a process in KiB, 0 when gone.
long proc_hwm_kib(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", pid);
    std::ifstream in(path);
    std::string line;
    // The kernel keeps this mark as the largest resident size so far, so a peak between two
    // samples still shows in the next one. Processes without the line, such as kernel threads,
    // count as 0.
    while (std::getline(in, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The high-water marks of a process tree, X servers left out.
struct tree_memory {
    // Entries stay after their process has ended, so helpers that finish early still count in the
    // totals.
    std::map<int, long> hwm; // pid -> largest VmHWM seen
    // Holds each process seen, not just those of the tree. The name is rewritten at every sample
    // because a forked child carries its parent's name until it calls exec.
    std::map<int, std::string> names;
    void sample(int root) {
        std::map<int, int> parent;
        DIR *dir = opendir("/proc");
        if (!dir) return;
        while (dirent *e = readdir(dir)) {
            // Entries of /proc that are not processes do not begin with a digit, so atoi gives 0
            // and they are passed over.
            int pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            int ppid;
            std::string comm;
            if (proc_stat(pid, &ppid, &comm)) {
                parent[pid] = ppid;
                names[pid] = comm;
            }
        }
        closedir(dir);
        for (auto &pp : parent) {
            int p = pp.first;
            bool inside = false;
            // Climbs from the process towards its ancestors until it meets root, which matches
            // itself at the first step. The entries were read one after another, not at one
            // instant, so the limit of 16 steps makes sure that the climb ends even if the links
            // are inconsistent.
            for (int hop = 0; hop < 16 && p > 1; hop++) {
                if (p == root) {
                    inside = true;
                    break;
                }
                auto it = parent.find(p);
                if (it == parent.end()) break;
                p = it->second;
            }
            if (!inside || names[pp.first].rfind("Xvfb", 0) == 0) continue;
            long kib = proc_hwm_kib(pp.first);
            // The largest value is kept because exec gives a process fresh memory, and its mark
            // then starts again from a lower value.
            if (kib > hwm[pp.first]) hwm[pp.first] = kib;
        }
    }
    // Adds the peak of each process, whether or not the peaks came at the same moment, and counts
    // shared pages once per process. The sum can therefore be above what the tree held at one
    // time.
    double total_mb() const {
        long sum = 0;
        for (auto &h : hwm)
            sum += h.second;
        return sum / 1024.0;
    }
    // The peak of the processes whose name begins with prefix.
    double named_mb(const char *prefix) const {
        long sum = 0;
        for (auto &h : hwm) {
            auto it = names.find(h.first);
            if (it != names.end() && it->second.rfind(prefix, 0) == 0) sum += h.second;
        }
        return sum / 1024.0;
    }
};

// The initial values describe a run that never started: if fork fails, run_measured returns them
// as they are, with status -1 and an empty log.
struct run_result {
    bool ok = false;
    int status = -1;
    double seconds = 0;
    double peak_mb = 0;
    double tool_mb = 0, viewer_mb = 0; // orvopen's and orv's parts of peak_mb
    std::string log;
};

// Runs argv to its end (or the timeout), its output to log_path, timing it and
// following the memory of it and every process it starts.
run_result run_measured(const std::vector<std::string> &argv, const std::string &log_path,
                        double timeout) {
    run_result r;
    double t0 = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        // Makes the child the leader of its own process group, so that a timeout can kill it
        // together with the processes it started and leave the benchmark alive.
        setpgid(0, 0);
        int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        int null = ::open("/dev/null", O_RDONLY);
        // With empty standard input a program that tries to read from the terminal gets end of
        // file instead of waiting.
        if (null >= 0) dup2(null, 0);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // Looks through PATH when the name has no slash, which is how the bare "f3d" is found. The
        // pointers in args point into argv, so those strings must stay alive until this call.
        execvp(args[0], args.data());
        // Reached only if exec failed. _exit leaves the stdio buffers copied from the parent
        // unflushed, so no output appears twice; 127 is the shell's code for a command not found.
        _exit(127);
    }
    if (pid < 0) return r;
    tree_memory memory;
    int status = 0;
    for (;;) {
        // Asks without blocking, so the loop can sample memory while the child runs. Once this
        // returns the pid, the child is reaped and must not be waited for again.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        memory.sample(pid);
        if (now_s() - t0 > timeout) {
            // The negative pid addresses the whole group made by setpgid. The wait after it reaps
            // the child and fills status for the code below.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            // A log that is not empty before the end of the function marks the timeout: it forces
            // ok to false and keeps the output file's text from replacing this message.
            r.log = "timed out";
            break;
        }
        // Sets the grain of the figures: the end of a run is noticed about 20 ms late at worst,
        // plus the time of one sample, and memory growth after the last sample is not seen.
        usleep(20000);
    }
    r.seconds = now_s() - t0;
    r.peak_mb = memory.total_mb();
    r.tool_mb = memory.named_mb("orvopen");
    // The prefix "orv" also matches "orvopen", so the tool's share is taken off again. With 40 MB
    // for orvopen and 300 MB for orv, the prefix gives 340 and the viewer gets 300.
    r.viewer_mb = memory.named_mb("orv") - r.tool_mb;
    // Follows the shell's way of reporting signals: a process ended by SIGKILL, signal 9, gives
    // 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.ok = r.log.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok) {
        std::ifstream in(log_path);
        std::stringstream s;
        s << in.rdbuf();
        std::string text = s.str();
        // Keeps the last 300 bytes, since the reason for a failure usually stands at the end of
        // the output.
        if (text.size() > 300) text = text.substr(text.size() - 300);
        if (r.log.empty()) r.log = text;
    }
    return r;
}

// Frames per second of the viewer turning a recorded scene.
double turning_fps(const settings &opt, const std::string &recording, const std::string &title) {
    // Carries the viewer's standard error back here, where each finished paint shows up as a line
    // beginning "Rendering Time".
    int err[2];
    if (pipe(err) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
        }
        execl(opt.orv.c_str(), opt.orv.c_str(), "-t", "-geometry", "800x600+0+0", "-b",
              title.c_str(), "-r", recording.c_str(), (char *)nullptr);
        _exit(127);
    }
    // The parent has to give up its own write end, or read would never report end of file after
    // the viewer has gone.
    close(err[1]);
    // Arrival times of the paint lines, oldest first. They are taken when a line is read here, not
    // inside the viewer.
    std::vector<double> paints;
    std::string pending;
    // Collects paint lines for the given number of seconds, or less if the pipe ends. The waits
    // below call it in short slices so that they can check their own conditions in between.
    auto pump = [&](double seconds) {
        double end = now_s() + seconds;
        for (;;) {
            double left = end - now_s();
            if (left <= 0) return;
            pollfd p = {err[0], POLLIN, 0};
            // The extra millisecond rounds up: with 0.0004 s left the product truncates to 0, and
            // poll would return at once and spin. A timeout or an interrupted call goes back to
            // the time check.
            if (poll(&p, 1, (int)(left * 1000) + 1) <= 0) continue;
            char buf[4096];
            ssize_t n = read(err[0], buf, sizeof buf);
            if (n <= 0) return;
            pending.append(buf, (size_t)n);
            size_t at;
            // One read can bring several lines or only part of one. Complete lines are used up
            // here, and the rest waits in pending for the next read.
            while ((at = pending.find('\n')) != std::string::npos) {
                if (pending.compare(0, 14, "Rendering Time") == 0) paints.push_back(now_s());
                pending.erase(0, at + 1);
            }
        }
    };
    double fps = -1;
    Display *display = x_open();
    x_window_info window;
    // One deadline for all the waits below. It is set before the window search, so a slow start
    // leaves less time for counting.
    double give_up = now_s() + opt.timeout;
    if (display && x_find_window(display, title, 60000, &window)) {
        // The key is held back until the scene has been painted once, so loading the recording
        // does not enter the figure.
        while (paints.empty() && now_s() < give_up)
            pump(0.2);
        // Under X's pointer-root focus, keys go to the window below the pointer, so the pointer is
        // moved to the middle first: 400, 300 for a window of 800 by 600.
        x_move(display, window, window.width / 2, window.height / 2);
        x_key(display, "Left", true);
        x_key(display, "Left", false);
        x_sync(display);
        size_t before = paints.size();
        // NOTE: the paint under way when the key went down is not counted.
        while (paints.size() < before + 1 && now_s() < give_up)
            pump(0.2);
        // The last paint seen so far, at index k0 - 1, is the start of the timing. Counting from a
        // paint rather than from the clock keeps a part of a frame out of the result.
        size_t k0 = paints.size();
        double t_end = now_s() + opt.frame_seconds;
        // Slow scenes are counted for longer than frame_seconds, until three more paints have
        // come. At 2 s a frame and the default 3 s, counting goes on for about 6 s.
        while ((now_s() < t_end || paints.size() < k0 + 3) && now_s() < give_up)
            pump(0.1);
        // Divides whole intervals by the time they took. With k0 at 5 and 14 paints, 9 intervals
        // lie between indexes 4 and 13; over 3 s that is 3 frames per second. If no paint ever
        // came, k0 is 0 and the deadline has passed, so this test fails before the index k0 - 1 is
        // used.
        if (paints.size() >= k0 + 2)
            fps = (double)(paints.size() - 1 - (k0 - 1)) / (paints.back() - paints[k0 - 1]);
    }
    if (display) XCloseDisplay(display);
    kill(pid, SIGTERM);
    int status;
    // Reaps the viewer, so that no ended process is left behind for each case measured.
    waitpid(pid, &status, 0);
    close(err[0]);
    return fps;
}

struct bench_case {
    std::string name, what;
    std::vector<std::string> files; // orvopen arguments
    std::string f3d_file;           // the file f3d reads, or none
};

// The format must hold exactly one conversion for a double. Results longer than 63 characters are
// cut.
std::string fmt(const char *f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The terrain in every mesh form at 1 000 000 triangles (4 000 000 with --large), written
// once, as cases beside the file viewer.
bool mesh_cases(const settings &opt, const std::string &d, std::vector<bench_case> *cases) {
    // The text forms have "ascii." in their extension so that they do not share a file with the
    // binary form of the same format.
    const struct {
        const char *name, *extension, *what;
        terrain_form form;
    } forms[] = {
        {"obj", "obj", "OBJ", TERRAIN_OBJ},
        {"ply-ascii", "ascii.ply", "PLY text", TERRAIN_PLY_ASCII},
        {"ply-binary", "ply", "PLY binary", TERRAIN_PLY_BINARY},
        {"stl-ascii", "ascii.stl", "STL text", TERRAIN_STL_ASCII},
        {"stl-binary", "stl", "STL binary", TERRAIN_STL_BINARY},
        {"off", "off", "OFF", TERRAIN_OFF},
    };
    struct size_row {
        const char *name, *what;
        int side;
    };
    std::vector<size_row> sizes = {{"1m", "1 M", 708}}; // 2 x 707 x 707 = 999 698 triangles
    // Uses the same side as main does for its own terrain, because both name their files
    // terrain-4m.obj and terrain-4m.ply and whichever mode runs first writes them for the other.
    if (opt.large) sizes.push_back({"4m", "4 M", 1415});
    for (const size_row &size : sizes)
        for (const auto &f : forms) {
            std::string path = d + "terrain-" + size.name + "." + f.extension;
            // Only the presence of the file is checked. After a change to the generator or to the
            // sizes the old files must be deleted, or they are measured again.
            if (!exists(path)) {
                std::fprintf(stderr, "writing %s\n", path.c_str());
                if (!write_terrain_mesh(path, size.side, f.form)) return false;
            }
            cases->push_back({std::string("mesh-") + f.name + "-" + size.name,
                              std::string("surface ") + size.what + " triangles, " + f.what,
                              {path},
                              path});
        }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    settings opt;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next argument, whatever it looks like, and moves i past it so that the loop
        // does not read it as an option. A missing value ends the program with 2, as an unknown
        // option does.
        auto value = [&](const char *name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orv_bench_models: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (a == "--data")
            opt.data = value("--data");
        else if (a == "--large")
            opt.large = true;
        else if (a == "--meshes")
            opt.meshes = true;
        else if (a == "--only")
            opt.only.push_back(value("--only"));
        else if (a == "--frame-seconds")
            opt.frame_seconds = std::atof(value("--frame-seconds").c_str());
        else if (a == "--no-fps")
            opt.fps = false;
        else if (a == "--no-f3d")
            opt.f3d = false;
        else if (a == "--orvopen")
            opt.orvopen = value("--orvopen");
        else if (a == "--orv")
            opt.orv = value("--orv");
        else if (a == "--bench-open")
            opt.bench_open = value("--bench-open");
        else if (a == "--timeout")
            opt.timeout = std::atof(value("--timeout").c_str());
        else {
            std::fprintf(stderr, "orv_bench_models: unknown option '%s'\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    // The result is not looked at because the folder normally exists from an earlier run. Only the
    // last part of the path is created.
    mkdir(opt.data.c_str(), 0755);
    const std::string d = opt.data + "/";

    std::vector<bench_case> cases;
    if (opt.meshes && !mesh_cases(opt, d, &cases)) return 1;
    // The data, written once.
    struct model {
        std::string stem;
        int nx, ny, nz;
    };
    std::vector<model> models = {{"blocks-1m", 100, 100, 100}, {"blocks-4m", 200, 200, 100}};
    if (opt.large) models.push_back({"blocks-20m", 400, 250, 200});
    // With no models left, both loops over them do nothing, and the case list holds just the
    // meshes.
    if (opt.meshes) models.clear();
    std::map<std::string, double> cutoffs;
    for (const model &m : models) {
        std::string path = d + m.stem + ".csv", cut = d + m.stem + ".cutoff";
        // The cutoff is worked out while the model is written, so the two files belong together,
        // and if either is missing both are written again.
        if (!exists(path) || !exists(cut)) {
            std::fprintf(stderr, "writing %s\n", path.c_str());
            double c = 0;
            if (!write_block_model(path, m.nx, m.ny, m.nz, &c)) return 1;
            // The temporary stream closes at the end of the statement, so the number is on disk
            // before it is read back. Reading it from the file on first runs too gives the same
            // rounded cutoff every time.
            std::ofstream(cut) << fmt("%.3f", c) << "\n";
        }
        std::ifstream(cut) >> cutoffs[m.stem];
    }
    const int side = 1415; // 2 x 1414 x 1414 = 3 998 792 triangles
    if (opt.meshes) {
    } else if (!exists(d + "terrain-4m.obj")) {
        std::fprintf(stderr, "writing %sterrain-4m.obj\n", d.c_str());
        if (!write_terrain_obj(d + "terrain-4m.obj", side)) return 1;
    }
    if (!opt.meshes && !exists(d + "terrain-4m.ply")) {
        std::fprintf(stderr, "writing %sterrain-4m.ply\n", d.c_str());
        if (!write_terrain_ply(d + "terrain-4m.ply", side)) return 1;
    }
    // The assays file stands for the whole set of three, since one call writes collars, surveys
    // and assays.
    if (!opt.meshes && !exists(d + "holes-10k-assays.csv")) {
        std::fprintf(stderr, "writing %sholes-10k-*.csv\n", d.c_str());
        if (!write_drillholes(d + "holes-10k", 10000, 50)) return 1;
    }
    if (!opt.meshes && !exists(d + "points-10m.xyz")) {
        std::fprintf(stderr, "writing %spoints-10m.xyz\n", d.c_str());
        if (!write_point_cloud(d + "points-10m.xyz", 10000000)) return 1;
    }

    for (const model &m : models) {
        // Drops the seven characters of "blocks-", so "blocks-4m" becomes "4m". Each stem in
        // models has to begin with that prefix.
        std::string n = m.stem.substr(7);
        cases.push_back({m.stem, "block model " + n + " cells", {d + m.stem + ".csv"}, ""});
        cases.push_back({m.stem + "-cut20",
                         "block model " + n + ", cutoff keeps 20 %",
                         {d + m.stem + ".csv", "--cutoff", fmt("%.3f", cutoffs[m.stem])},
                         ""});
    }
    if (!opt.meshes) {
        cases.push_back({"surface-ply",
                         "surface 4 M triangles, PLY",
                         {d + "terrain-4m.ply"},
                         d + "terrain-4m.ply"});
        cases.push_back({"surface-obj",
                         "surface 4 M triangles, OBJ",
                         {d + "terrain-4m.obj"},
                         d + "terrain-4m.obj"});
        cases.push_back(
            {"holes-10k",
             "10 000 holes x 50 intervals",
             {d + "holes-10k-collars.csv", d + "holes-10k-surveys.csv", d + "holes-10k-assays.csv"},
             ""});
        cases.push_back({"points-10m", "10 M points", {d + "points-10m.xyz"}, ""});
    }

    // Has to come before the first run, since the viewer needs a display and turning_fps opens one
    // itself.
    if (!ensure_private_x_server()) {
        std::fprintf(stderr, "orv_bench_models: no X server could be started\n");
        return 1;
    }
    bool have_f3d = opt.f3d && std::system("command -v f3d >/dev/null 2>&1") == 0;
    // The --orv option takes a program and no arguments for it, so this script adds -s and the
    // recording's path. Its exec replaces the shell, which leaves no extra process in the measured
    // tree.
    std::string wrapper = d + "orv-record.sh";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << opt.orv
                           << "' -s \"$ORV_BENCH_RECORD\" \"$@\"\n";
    // The stream above is already closed here, which matters because Linux refuses to execute a
    // file that is still open for writing.
    chmod(wrapper.c_str(), 0755);

    std::printf("%-22s %-34s %9s %9s %10s %9s%s\n", "case", "data", "file MB", "first s",
                "turning/s", "peak MB", have_f3d ? "   f3d s  f3d MB" : "");
    std::fflush(stdout);
    for (const bench_case &c : cases) {
        // A name needs to hold just one of the given texts: "--only 4m" picks both blocks-4m and
        // blocks-4m-cut20. The data of the cases passed over has been written by now all the same.
        bool wanted = opt.only.empty();
        for (const std::string &o : opt.only)
            if (c.name.find(o) != std::string::npos) wanted = true;
        if (!wanted) continue;
        double mb = 0;
        // The list mixes files and options. Options are passed over by their dashes, and a value
        // such as a cutoff adds nothing as long as no file has that name.
        for (const std::string &f : c.files)
            if (f.compare(0, 2, "--") != 0 && exists(f)) mb += file_mb(f);
        // The order matters: the recording run replaces entry 5, the viewer, and entry 7, the
        // picture, by position.
        std::vector<std::string> args = {opt.orvopen, "--quiet", "--size",   "800x600",
                                         "--orv",     opt.orv,   "--output", d + c.name + ".png"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        run_result first = run_measured(args, d + c.name + ".log", opt.timeout);
        std::string fps_text = "-";
        if (opt.fps && first.ok) {
            std::string recording = d + c.name + ".orv";
            // Set in this process and inherited through orvopen by the script, which reads the
            // path from it.
            setenv("ORV_BENCH_RECORD", recording.c_str(), 1);
            std::vector<std::string> rec = args;
            rec[5] = wrapper;
            rec[7] = d + c.name + "-rec.png";
            // Recording is a second run, so the cost of writing the op stream stays out of the
            // first-picture time and memory. Its own picture and log names keep the first run's
            // files intact.
            run_result recorded = run_measured(rec, d + c.name + "-rec.log", opt.timeout);
            double fps = recorded.ok ? turning_fps(opt, recording, "bench " + c.name) : -1;
            fps_text = fps > 0 ? fmt("%.2f", fps) : "failed";
            std::remove(recording.c_str());
        }
        std::string f3d_text;
        if (have_f3d && !c.f3d_file.empty()) {
            run_result f = run_measured(
                {"f3d", "--resolution", "800,600", "--output", d + c.name + "-f3d.png", c.f3d_file},
                d + c.name + "-f3d.log", opt.timeout);
            // The two widths add up to 16 characters, the same as the file viewer's part of the
            // heading.
            f3d_text = f.ok ? fmt("%8.2f", f.seconds) + fmt(" %7.0f", f.peak_mb) : "  failed";
        }
        std::string first_text =
            first.ok ? fmt("%.2f", first.seconds) : "exit " + std::to_string(first.status);
        std::string split = fmt("(%.0f", first.tool_mb) + fmt(" + %.0f)", first.viewer_mb);
        std::printf("%-22s %-34s %8.0f %8s %10s %8.0f %16s%s\n", c.name.c_str(), c.what.c_str(), mb,
                    first_text.c_str(), fps_text.c_str(), first.peak_mb, split.c_str(),
                    f3d_text.c_str());
        if (!first.ok) std::printf("    after %.1f s: %s\n", first.seconds, first.log.c_str());
        std::fflush(stdout);
    }
    // This comparison runs whatever --only has selected, and its result alone decides the exit
    // status from here on.
    if (opt.meshes) {
        // The 1 000 000-triangle OBJ against the viewer's own ingest of its recording.
        std::printf("\n1 000 000-triangle OBJ, orvopen against the viewer's ingest "
                    "(orv_bench_open):\n");
        std::fflush(stdout);
        std::string command =
            "'" + opt.bench_open + "' --orv '" + opt.orv + "' --triangles 1000000 --cells 1000";
        return std::system(command.c_str()) == 0 ? 0 : 1;
    }
    // Failed cases show in their rows and do not change the exit status.
    return 0;
}
