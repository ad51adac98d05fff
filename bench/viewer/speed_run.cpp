// The viewer's speed against its limits, in one run: ingest through a pipe against a
// reader of exact counts and a 64 KiB block reader, frame rate during the automatic spin
// and the first frame against a bare display-list program, idle CPU and the idle view
// query's round trip, and the memory of the op store. Medians over rounds with min and
// max, printed as one table; --json writes the same figures for tools.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/viewer/scene_stream.h"
#include "generic/protocol/protocol.h"
#include "generic/viewer/version.h" // ORV_VERSION
#include "openglgx/op_stream.h"
#include "tests/support/private_x_server.h"
#include "tests/support/x11_probe.h"

namespace {

// Runs the viewer and its reference programs as child processes, feeds them identical prepared
// streams and times their answers and paint lines. Each round takes every scene size through the
// two plain readers and then the two windowed programs, and files the results by name in one
// shared map of series. Only after the last round are medians, ratios and goals worked out from
// that map, first for the table and then for the JSON file. While a child runs, its output pipes
// have to be pumped, since answers and paint lines are noticed only there.
const char USAGE[] =
    "Usage: orv_speed [OPTION]...\n"
    "Measures the viewer's ingest, frame rate, first frame, idle cost and memory against\n"
    "reference programs and prints medians over rounds with min and max.\n"
    "\n"
    "  --rounds N          rounds of every measurement (default 3)\n"
    "  --frame-seconds S   seconds of spin counted per frame-rate figure (default 2)\n"
    "  --idle-seconds S    seconds the idle viewer's CPU is counted over (default 10)\n"
    "  --json FILE         also write the figures as JSON to FILE\n"
    "  --orv PATH          the viewer to measure (default: the one built beside this)\n"
    "  --quiet             no progress on standard error\n"
    "  --help              this text\n"
    "  --version           the version\n";

const int SIZES[] = {10000, 100000, 1000000};
// This and MEMORY_SIZE must both be among SIZES: main compares them with the size at hand, and
// takes the op count for the store measurement from the scene of MEMORY_SIZE.
const int IDLE_SIZE = 100000;
const int MEMORY_SIZE = 1000000;

struct settings {
    int rounds = 3;
    double frame_seconds = 2.0;
    double idle_seconds = 10.0;
    std::string json_path;
    std::string orv_path = ORV_BINARY;
    bool quiet = false;
};

// The steady clock does not jump when the system time is set, so differences between two calls are
// true durations.
double now_s() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One paint-time line of a child's standard error, and when it arrived.
struct paint_line {
    // Taken once after each read, so lines that arrive in one chunk share the same stamp.
    double at;      // arrival, seconds on the steady clock
    double seconds; // the paint time the line gives
};

// A program under measurement with pipes on its three standard descriptors.
struct child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
    // Both hold only the unfinished tail between reads: part of an answer, or a line still without
    // its newline.
    std::string out_bytes, err_text;
    int replies = 0; // whole answers read from its standard output
    std::vector<paint_line> paints;
};

// Starts path with args, its descriptors 0, 1 and 2 on fresh pipes.
bool spawn(child *c, const std::string &path, const std::vector<std::string> &args) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) return false;
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The copies on 0, 1 and 2 stay open. The child must not keep the write end of its own
        // input, or it would never see the end of input there.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // The pointers borrow the text of path and args, which lives until execv replaces the
        // process; execv needs the closing null pointer.
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only if execv failed. _exit leaves without flushing stdio buffers copied from
        // the parent. The parent's spawn has still returned true, so the failure shows up later as
        // missing answers.
        _exit(127);
    }
    // With the child's ends closed here, the parent gets end of file or a write error once the
    // child is gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    c->pid = pid;
    c->in = in[1];
    c->out = out[0];
    c->err = err[0];
    return true;
}

// Reads what the child wrote within timeout_ms: answers counted, paint lines stamped.
void pump_once(child *c, int timeout_ms) {
    pollfd p[2] = {{c->out, POLLIN, 0}, {c->err, POLLIN, 0}};
    if (poll(p, 2, timeout_ms) <= 0) return;
    char chunk[65536];
    // POLLHUP counts as well, so that bytes left in the pipe by a child that has ended are still
    // read.
    if (p[0].revents & (POLLIN | POLLHUP)) {
        ssize_t r = read(c->out, chunk, sizeof chunk);
        if (r > 0) c->out_bytes.append(chunk, (size_t)r);
        // Answers are counted by size alone, 8 + 4 + 48 = 60 bytes each. From 100 bytes one answer
        // is counted and 40 bytes wait for the next call.
        const size_t reply_bytes = MESSAGE_HEADER_BYTES + 4 + 48;
        while (c->out_bytes.size() >= reply_bytes) {
            c->out_bytes.erase(0, reply_bytes);
            c->replies++;
        }
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
        ssize_t r = read(c->err, chunk, sizeof chunk);
        double at = now_s();
        if (r > 0) c->err_text.append(chunk, (size_t)r);
        size_t newline;
        // Takes off whole lines one at a time. Lines that do not have the paint-time form are
        // dropped, and a line cut by the read stays for later.
        while ((newline = c->err_text.find('\n')) != std::string::npos) {
            std::string line = c->err_text.substr(0, newline);
            c->err_text.erase(0, newline + 1);
            double seconds;
            if (std::sscanf(line.c_str(), "Rendering Time = %lf", &seconds) == 1)
                c->paints.push_back({at, seconds});
        }
    }
}

// Pumps until the child has given `replies` answers; false on time-out.
bool wait_replies(child *c, int replies, double timeout_s) {
    // The count is the total since the child started, not the number of new answers. The deadline
    // is tested between pumps of up to 50 ms, so a time-out can come that much late.
    double end = now_s() + timeout_s;
    while (c->replies < replies) {
        if (now_s() > end) return false;
        pump_once(c, 50);
    }
    return true;
}

// Pumps until the child has printed more than `count` paint lines; false on time-out.
bool wait_paints(child *c, size_t count, double timeout_s) {
    double end = now_s() + timeout_s;
    // Once this loop ends, paints[count] exists; run_window relies on that to read the first new
    // line.
    while (c->paints.size() <= count) {
        if (now_s() > end) return false;
        pump_once(c, 50);
    }
    return true;
}

void pump_for(child *c, double seconds) {
    double end = now_s() + seconds;
    // Pumping takes the place of sleeping, as a child blocked on a full pipe would spoil the
    // measurement. The wait is at least 1 ms, because a remainder under that would be cut to 0 and
    // make poll spin.
    for (double t = now_s(); t < end; t = now_s())
        pump_once(c, std::max(1, (int)((end - t) * 1000)));
}

bool write_all(int fd, const uint8_t *p, size_t n) {
    // A write may take fewer bytes than asked, so the rest is offered again. With SIGPIPE ignored
    // in main, a child that has gone gives an error here and ends the loop.
    while (n > 0) {
        ssize_t r = write(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

void send(child *c, int32_t *sequence, int32_t code) {
    std::vector<uint8_t> message;
    // The counter moves on even if the write fails; callers learn of a dead child when the answer
    // they wait for does not come.
    append_message(&message, (*sequence)++, code, nullptr, 0);
    write_all(c->in, message.data(), message.size());
}

// Sends command 0, waits a little for the end, kills a child that stays.
void finish(child *c, int32_t *sequence) {
    send(c, sequence, CMD_QUIT);
    // Closing the input also gives the child an end of file, a second reason to stop besides the
    // command.
    close(c->in);
    double end = now_s() + 10;
    int status;
    // The child gets 10 seconds to end. Its output is pumped meanwhile so that it cannot hang on a
    // full pipe, and both paths reap it, so c->pid must not be used after this.
    while (waitpid(c->pid, &status, WNOHANG) == 0) {
        if (now_s() > end) {
            kill(c->pid, SIGKILL);
            waitpid(c->pid, &status, 0);
            break;
        }
        pump_once(c, 20);
    }
    close(c->out);
    close(c->err);
}

// CPU time of every thread of a process so far, in seconds (from /proc).
double cpu_seconds(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(dir.c_str());
    if (!tasks) return -1;
    double total = 0;
    while (dirent *e = readdir(tasks)) {
        // Skips "." and ".."; the other entries are thread numbers.
        if (e->d_name[0] == '.') continue;
        FILE *f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
        // A thread may end between the listing and this open; it is then left out of the sum.
        if (!f) continue;
        unsigned long long ns = 0;
        // The first number in schedstat is the time the thread has spent on a CPU, in nanoseconds.
        if (std::fscanf(f, "%llu", &ns) == 1) total += (double)ns * 1e-9;
        std::fclose(f);
    }
    closedir(tasks);
    return total;
}

// Resident set of a process in MiB (VmRSS), -1 when unknown.
double rss_mib(pid_t pid) {
    FILE *f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    // Stays -1 if no line matches. The kernel gives the figure in units of 1024 bytes, so 204800
    // becomes 200 MiB.
    double kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf", &kib) == 1) break;
    std::fclose(f);
    return kib < 0 ? -1 : kib / 1024.0;
}

// A figure's values over the rounds.
struct series {
    std::vector<double> values;
    double median() const {
        if (values.empty()) return 0;
        // Sorts a copy, because values keeps the order of the rounds for the JSON output. The
        // values 3, 1, 2 give 2, and 1, 2, 3, 4 give 2.5; an empty series gives 0.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    }
    double min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    double max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
};

// Keyed by dotted names such as "fps.10k.orv". Looking up a missing name with [] adds an empty
// series, so names that only the table asked for also reach the JSON, with zeros and no values.
std::map<std::string, series> figures;

void note(const std::string &name, double value) {
    figures[name].values.push_back(value);
}

// The stream of one size and the first sequence number after the ready query.
struct scene {
    int triangles;
    long ops;
    std::vector<uint8_t> bytes;
    // The stream itself uses the numbers from 1 up to just before this one; messages sent after it
    // go on from here.
    int32_t next_sequence;
};

// Ingest into a plain reader: from the first byte to the closing query's answer.
bool ingest_reader(const std::string &path, const scene &s, double *seconds) {
    child c;
    if (!spawn(&c, path, {})) return false;
    int32_t sequence = 0;
    // The answer to this first query shows that the program is up, so its start-up time stays out
    // of the figure.
    send(&c, &sequence, CMD_QUERY_VIEW);
    bool ok = wait_replies(&c, 1, 10);
    double t0 = now_s();
    // Writing in a thread leaves this one free to pump, so the closing answer is stamped soon
    // after it arrives.
    std::thread writer([&] { write_all(c.in, s.bytes.data(), s.bytes.size()); });
    ok = ok && wait_replies(&c, 2, 120);
    *seconds = now_s() - t0;
    // The thread uses c and s by reference, so it has to end before the function does, also when
    // ok is already false.
    writer.join();
    sequence = s.next_sequence;
    finish(&c, &sequence);
    return ok;
}

// What a windowed program gave for one size.
struct window_figures {
    double ingest = 0, first_frame = 0, first_paint = 0, steady_paint = 0, fps = 0, rss = 0;
    double cpu_per_frame = 0; // CPU seconds of all the program's threads per frame of the spin
    // -1 means not measured; run_window fills these two only when idle is asked for.
    double idle_cpu = -1, idle_round_trip = -1;
};

// The median of the paint times in lines k0 onward.
double median_paint(const child &c, size_t k0) {
    series s;
    // Starting at k0 leaves out paints from before the spin was counted. With no lines the result
    // is 0.
    for (size_t k = k0; k < c.paints.size(); k++)
        s.values.push_back(c.paints[k].seconds);
    return s.median();
}

// One windowed program through a scene: ingest, first frame, spin, and (idle) the idle
// figures.
bool run_window(const std::string &path, const std::string &title, const scene &s,
                const settings &opt, bool idle, window_figures *f) {
    child c;
    if (!spawn(&c, path, {"-t", "-geometry", "500x500+0+0", "-b", title})) return false;
    int32_t sequence = 0;
    send(&c, &sequence, CMD_QUERY_VIEW);
    // NOTE: the viewer answers only once its window was shown, so this waits for it.
    bool ok = wait_replies(&c, 1, 20);
    pump_for(&c, 0.2);
    double t0 = now_s();
    // The main thread has to pump while the stream is written: a windowed child prints paint lines
    // all along, and if its error pipe filled it could stop reading its input.
    std::thread writer([&] { write_all(c.in, s.bytes.data(), s.bytes.size()); });
    ok = ok && wait_replies(&c, 2, 300);
    double t_reply = now_s();
    writer.join();
    f->ingest = t_reply - t0;
    // NOTE: lines already written when the answer came belong to paints before the scene
    // was complete; the first frame of the scene is the first line after them.
    pump_once(&c, 0);
    // The number of lines so far is also the index of the next one, which is the first frame of
    // the full scene.
    size_t before = c.paints.size();
    ok = ok && wait_paints(&c, before, 300);
    if (ok) {
        // Counted from the first byte sent, so this time includes the ingest as well as the first
        // paint.
        f->first_frame = c.paints[before].at - t0;
        f->first_paint = c.paints[before].seconds;
    }
    f->rss = rss_mib(c.pid);

    sequence = s.next_sequence;
    Display *display = x_open();
    x_window_info window;
    if (ok && display && x_find_window(display, title, 10000, &window)) {
        x_move(display, window, window.width / 2, window.height / 2);
        // One press of Left sets the reference viewer's step to -1 degree a frame, which makes it
        // redraw without pause. Right further down brings the step back to 0.
        x_key(display, "Left", true);
        x_key(display, "Left", false);
        // Half a second lets the spin get going before frames are counted.
        pump_for(&c, 0.5);
        size_t k0 = c.paints.size();
        double ta = now_s(), cpu0 = cpu_seconds(c.pid);
        pump_for(&c, opt.frame_seconds);
        // The rate counts intervals, not paints: 121 paints with 2 seconds between first and last
        // give 120 / 2 = 60 a second. With fewer than two there is no interval, so the count is
        // divided by the time waited.
        size_t frames = c.paints.size() - k0;
        double cpu = cpu_seconds(c.pid) - cpu0;
        // NOTE: timed from the first to the last paint of the window, so that where the
        // window's edges fall between two slow frames does not count.
        if (frames >= 2)
            f->fps = (double)(frames - 1) / (c.paints.back().at - c.paints[k0].at);
        else
            f->fps = (double)frames / (now_s() - ta);
        // Without a frame the figure stays 0 and there is no division by zero.
        if (frames > 0) f->cpu_per_frame = cpu / (double)frames;
        f->steady_paint = median_paint(c, k0);
        // The spin must be stopped before the idle part, which would otherwise count the cost of
        // drawing.
        x_key(display, "Right", true);
        x_key(display, "Right", false);
        pump_for(&c, 0.5);
    } else {
        ok = false;
    }
    if (display) XCloseDisplay(display);

    if (ok && idle) {
        pump_for(&c, 0.5);
        double cpu0 = cpu_seconds(c.pid), w0 = now_s();
        pump_for(&c, opt.idle_seconds);
        // As a percentage of one core: 0.01 seconds of CPU over 10 seconds is 0.1, exactly the
        // goal in the table.
        f->idle_cpu = 100.0 * (cpu_seconds(c.pid) - cpu0) / (now_s() - w0);
        series trips;
        for (int k = 0; k < 15; k++) {
            // Pauses of 50 to 90 ms keep the queries from falling in step with a regular wait in
            // the viewer.
            pump_for(&c, 0.05 + 0.01 * (k % 5));
            // Fixed before sending, since wait_replies compares with the total count.
            int want = c.replies + 1;
            double t = now_s();
            send(&c, &sequence, CMD_QUERY_VIEW);
            if (!wait_replies(&c, want, 5)) break;
            trips.values.push_back((now_s() - t) * 1000.0);
        }
        f->idle_round_trip = trips.median();
    }
    // Reached after a failed step too, so a child that was started is also ended.
    finish(&c, &sequence);
    return ok;
}

// Heap bytes the op store holds per appended entry (the real store code, in process).
double store_bytes_per_op(long ops) {
    op_stream *stream = new_op_stream();
    // Taken after the empty stream exists, so its own fixed cost is not charged to the entries.
    size_t before = mallinfo2().uordblks;
    const op_word words[3] = {{0.5f}, {0.25f}, {0.125f}};
    for (long k = 0; k < ops; k++)
        append_op(stream, OP_VECTOR, words, nullptr);
    size_t after = mallinfo2().uordblks;
    free_op_stream(stream);
    // Needs ops above 0. Room the store holds in reserve counts too, if the allocator reports it
    // as in use.
    return (double)(after - before) / (double)ops;
}

std::string size_name(int triangles) {
    // 10000 gives "10k" and 1000000 gives "1M". The text is part of the figure names, so two sizes
    // must not shorten to the same one; 1000000 and 1500000 would.
    return triangles >= 1000000 ? std::to_string(triangles / 1000000) + "M"
                                : std::to_string(triangles / 1000) + "k";
}

void progress(const settings &opt, const char *format, ...) __attribute__((format(printf, 2, 3)));
void progress(const settings &opt, const char *format, ...) {
    // Silent as well when standard error is not a terminal, so a redirected log holds only error
    // messages.
    if (opt.quiet || !isatty(2)) return;
    va_list a;
    va_start(a, format);
    std::vfprintf(stderr, format, a);
    va_end(a);
}

// One row of the table: the figure, orv's and the reference's values, their ratio and
// the goal with whether it holds.
struct row {
    // An empty string leaves its column blank, as for figures without a goal or a reference.
    std::string label, orv, reference, reference_name, ratio, goal, verdict;
};

std::string spread(const series &s, const char *format) {
    char text[128];
    // Repeats the format three times: "%.1f" becomes "%.1f [%.1f..%.1f]". It must therefore hold
    // exactly one conversion, for a double.
    std::string f = std::string(format) + " [" + format + ".." + format + "]";
    std::snprintf(text, sizeof text, f.c_str(), s.median(), s.min(), s.max());
    return text;
}

std::string verdict(bool holds) {
    return holds ? "holds" : "MISSED";
}

std::vector<row> table_rows() {
    std::vector<row> rows;
    for (int n : SIZES) {
        std::string z = size_name(n);
        for (const char *reader : {"exact", "block"}) {
            // The reference stays valid while the lookups below add names, since inserting into a
            // std::map does not move its elements.
            series &ratio = figures["ingest." + z + ".ratio_" + reader];
            std::string goal, v;
            // Only the exact reader at the largest and smallest size has a goal, 1.5 and 1.0; the
            // other rows leave goal and verdict blank. The std::string makes this a comparison of
            // text, not of pointers.
            if (std::string(reader) == "exact" && (n == 1000000 || n == 10000)) {
                double want = n == 1000000 ? 1.5 : 1.0;
                char g[32];
                std::snprintf(g, sizeof g, ">= %.1f x", want);
                goal = g;
                v = verdict(ratio.median() >= want);
            }
            rows.push_back({"ingest " + z + " ms", spread(figures["ingest." + z + ".orv"], "%.1f"),
                            spread(figures["ingest." + z + "." + reader], "%.1f"), reader,
                            spread(ratio, "%.2f"), goal, v});
        }
    }
    for (int n : SIZES) {
        std::string z = size_name(n);
        series &ratio = figures["fps." + z + ".ratio"];
        rows.push_back({"frame rate " + z + " /s", spread(figures["fps." + z + ".orv"], "%.1f"),
                        spread(figures["fps." + z + ".ref"], "%.1f"), "ref", spread(ratio, "%.2f"),
                        ">= 0.95 x", verdict(ratio.median() >= 0.95)});
        rows.push_back({"  CPU per frame " + z + " ms",
                        spread(figures["cpu_per_frame." + z + ".orv"], "%.2f"),
                        spread(figures["cpu_per_frame." + z + ".ref"], "%.2f"), "ref",
                        spread(figures["cpu_per_frame." + z + ".ratio"], "%.2f"), "", ""});
    }
    std::string z = size_name(MEMORY_SIZE);
    for (const char *part : {"ingest", "compile", "paint"})
        rows.push_back({std::string("  first frame ") + z + ": " + part + " ms",
                        spread(figures["first." + z + "." + part + ".orv"], "%.0f"),
                        spread(figures["first." + z + "." + part + ".ref"], "%.0f"), "ref", "", "",
                        ""});
    // Here the ratio is the viewer's time over the reference's, so smaller is better and the goal
    // is an upper bound, unlike the frame rate above.
    series &first = figures["first." + z + ".total.ratio"];
    rows.push_back({"first frame " + z + " ms",
                    spread(figures["first." + z + ".total.orv"], "%.0f"),
                    spread(figures["first." + z + ".total.ref"], "%.0f"), "ref",
                    spread(first, "%.2f"), "<= 1.0 x", verdict(first.median() <= 1.0)});
    series &cpu = figures["idle.cpu_percent"];
    rows.push_back({"idle CPU % of a core", spread(cpu, "%.3f"), "", "", "", "<= 0.1",
                    verdict(cpu.median() <= 0.1)});
    series &trip = figures["idle.round_trip_ms"];
    rows.push_back({"idle query round trip ms", spread(trip, "%.3f"), "", "", "", "<= 0.5",
                    verdict(trip.median() <= 0.5)});
    series &store = figures["store.bytes_per_op"];
    rows.push_back({"store bytes per op", spread(store, "%.2f"), "", "", "", "<= 17",
                    verdict(store.median() <= 17.0)});
    rows.push_back({"RSS at " + z + " MiB", spread(figures["rss." + z + ".orv"], "%.0f"),
                    spread(figures["rss." + z + ".ref"], "%.0f"), "ref",
                    spread(figures["rss." + z + ".ratio"], "%.2f"), "", ""});
    return rows;
}

void print_table(const settings &opt) {
    std::printf("orv speed, %d round%s, median [min..max]; ratio > 1 means orv is faster "
                "(first frame, CPU per frame and RSS: orv / reference)\n",
                opt.rounds, opt.rounds == 1 ? "" : "s");
    // The widths must match those of the rows below, or the columns no longer line up.
    std::printf("%-30s %-24s %-5s %-24s %-18s %-10s %s\n", "figure", "orv", "vs", "reference",
                "ratio", "goal", "");
    for (const row &r : table_rows())
        std::printf("%-30s %-24s %-5s %-24s %-18s %-10s %s\n", r.label.c_str(), r.orv.c_str(),
                    r.reference_name.c_str(), r.reference.c_str(), r.ratio.c_str(), r.goal.c_str(),
                    r.verdict.c_str());
}

bool write_json(const settings &opt) {
    // Written beside the target and renamed at the end, so an older file stays whole until the new
    // one is complete.
    std::string temp = opt.json_path + ".tmp";
    FILE *f = std::fopen(temp.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "{\n  \"rounds\": %d,\n  \"figures\": {\n", opt.rounds);
    size_t k = 0;
    for (const auto &[name, s] : figures) {
        // Names go out unescaped, which works because the ones made here hold only letters,
        // digits, dots and underscores.
        std::fprintf(f,
                     "    \"%s\": {\"median\": %.6g, \"min\": %.6g, \"max\": %.6g, \"values\": [",
                     name.c_str(), s.median(), s.min(), s.max());
        for (size_t i = 0; i < s.values.size(); i++)
            std::fprintf(f, "%s%.6g", i ? ", " : "", s.values[i]);
        // The comma is left off after the last figure, as JSON does not allow one there.
        std::fprintf(f, "]}%s\n", ++k < figures.size() ? "," : "");
    }
    std::fprintf(f, "  }\n}\n");
    // Buffered bytes may reach the disk only at fclose, so its result decides whether the rename
    // goes ahead.
    bool ok = std::fclose(f) == 0;
    return ok && std::rename(temp.c_str(), opt.json_path.c_str()) == 0;
}

// GNU-style options; returns -1 to go on, else the exit status.
int parse(int argc, char **argv, settings *opt) {
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i], value;
        size_t eq = a.find('=');
        // "--rounds=5" is split at the first '=', so a value may itself contain that sign.
        bool inline_value = a.rfind("--", 0) == 0 && eq != std::string::npos;
        std::string name = inline_value ? a.substr(0, eq) : a;
        // Gives the part after '=' or else the next argument, moving i past it; false when there
        // is none.
        auto take = [&](std::string *out) {
            if (inline_value) {
                *out = a.substr(eq + 1);
                return true;
            }
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        // Help and version act at once, so options after them are not looked at.
        if (name == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (name == "--version") {
            std::puts("orv_speed " ORV_VERSION);
            return 0;
        } else if (name == "--quiet") {
            opt->quiet = true;
        } else if (name == "--rounds" || name == "--frame-seconds" || name == "--idle-seconds" ||
                   name == "--json" || name == "--orv") {
            if (!take(&value)) {
                std::fprintf(stderr, "orv_speed: option '%s' needs a value\n%s", name.c_str(),
                             USAGE);
                return 2;
            }
            char *end = nullptr;
            double number = std::strtod(value.c_str(), &end);
            // The whole text has to be a number above 0: "2x", "0" and an empty value are refused.
            // The test is made for paths too but not used for them.
            bool numeric = end && *end == '\0' && !value.empty() && number > 0;
            if (name == "--json") {
                opt->json_path = value;
            } else if (name == "--orv") {
                if (access(value.c_str(), X_OK) != 0) {
                    std::fprintf(stderr, "orv_speed: %s: not an executable file\n", value.c_str());
                    return 1;
                }
                opt->orv_path = value;
            } else if (!numeric) {
                std::fprintf(stderr, "orv_speed: option '%s' wants a positive number, not '%s'\n",
                             name.c_str(), value.c_str());
                return 2;
            } else if (name == "--rounds") {
                // The fraction is cut off, so 2.5 means 2 rounds, and 0.5 is raised from 0 to 1.
                opt->rounds = std::max(1, (int)number);
            } else if (name == "--frame-seconds") {
                opt->frame_seconds = number;
            } else {
                opt->idle_seconds = number;
            }
        } else {
            std::fprintf(stderr, "orv_speed: unknown option '%s'\n%s", a.c_str(), USAGE);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    settings opt;
    int status = parse(argc, argv, &opt);
    if (status >= 0) return status;
    // Without this, writing to a child that has died would kill the benchmark instead of making
    // write fail. Ignored signals stay ignored across execv, so the children start with it too.
    signal(SIGPIPE, SIG_IGN);
    if (!ensure_private_x_server()) {
        std::fprintf(stderr, "orv_speed: no X server could be started (is Xvfb installed?)\n");
        return 1;
    }
    // Built once before the rounds, so making the streams costs no measured time and each round
    // sends the same bytes.
    std::map<int, scene> scenes;
    for (int n : SIZES) {
        scene s;
        s.triangles = n;
        // Number 0 is taken by the ready query that each run sends first.
        s.next_sequence = 1;
        s.bytes = scene_stream(n, &s.next_sequence, &s.ops);
        scenes[n] = std::move(s);
    }
    bool all_ok = true;
    for (int round = 1; round <= opt.rounds; round++) {
        for (int n : SIZES) {
            const scene &s = scenes[n];
            std::string z = size_name(n);
            progress(opt, "round %d/%d, %s triangles\n", round, opt.rounds, z.c_str());
            double exact = 0, block = 0;
            bool ok = ingest_reader(EXACT_READER_BINARY, s, &exact);
            // The call stands before "&& ok" so that it runs even after an earlier failure.
            ok = ingest_reader(BLOCK_READER_BINARY, s, &block) && ok;
            window_figures orv, ref;
            // NOTE: the two take turns to go first, so a load on the machine that rises or
            // falls during a round does not always favour the same one.
            for (int turn = 0; turn < 2; turn++) {
                // In round 1 turn 0 is the viewer's; in round 2 both sides differ at turn 0, so
                // the reference goes first and the viewer takes turn 1.
                if ((turn == 0) == (round % 2 == 1))
                    ok = run_window(opt.orv_path, "orv-speed", s, opt, n == IDLE_SIZE, &orv) && ok;
                else
                    ok = run_window(REFERENCE_VIEWER_BINARY, "orv-speed-reference", s, opt, false,
                                    &ref) &&
                         ok;
            }
            // One failed run drops all figures of this size for the round, which keeps the series
            // of both programs equally long. The other sizes go on, and the exit status becomes 1.
            if (!ok) {
                std::fprintf(stderr, "orv_speed: a measurement of round %d at %s failed\n", round,
                             z.c_str());
                all_ok = false;
                continue;
            }
            note("ingest." + z + ".orv", orv.ingest * 1000);
            note("ingest." + z + ".exact", exact * 1000);
            note("ingest." + z + ".block", block * 1000);
            // Reader time over viewer time, so above 1 the viewer is faster. The frame-rate ratio
            // is turned the other way to mean the same.
            note("ingest." + z + ".ratio_exact", exact / orv.ingest);
            note("ingest." + z + ".ratio_block", block / orv.ingest);
            note("fps." + z + ".orv", orv.fps);
            note("fps." + z + ".ref", ref.fps);
            note("fps." + z + ".ratio", orv.fps / ref.fps);
            note("cpu_per_frame." + z + ".orv", orv.cpu_per_frame * 1000);
            note("cpu_per_frame." + z + ".ref", ref.cpu_per_frame * 1000);
            // A cost, so here a value below 1 is in the viewer's favour.
            note("cpu_per_frame." + z + ".ratio", orv.cpu_per_frame / ref.cpu_per_frame);
            if (n == MEMORY_SIZE) {
                // Files one program's figures under names ending in who. Times are kept in seconds
                // until here and noted in milliseconds.
                auto first_frame = [&](const std::string &who, const window_figures &w) {
                    std::string p = "first." + z + ".";
                    note(p + "total." + who, w.first_frame * 1000);
                    note(p + "ingest." + who, w.ingest * 1000);
                    // NOTE: the first paint compiles and draws; a paint of the spin only draws.
                    note(p + "compile." + who, (w.first_paint - w.steady_paint) * 1000);
                    note(p + "paint." + who, w.steady_paint * 1000);
                    note("rss." + z + "." + who, w.rss);
                };
                first_frame("orv", orv);
                first_frame("ref", ref);
                note("first." + z + ".total.ratio", orv.first_frame / ref.first_frame);
                note("rss." + z + ".ratio", orv.rss / ref.rss);
            }
            if (n == IDLE_SIZE) {
                note("idle.cpu_percent", orv.idle_cpu);
                note("idle.round_trip_ms", orv.idle_round_trip);
            }
        }
        // Uses the real op count of the largest scene: 4 units for each of 1000000 triangles and 3
        // for each of 1000 runs, 4003000 in all.
        note("store.bytes_per_op", store_bytes_per_op(scenes[MEMORY_SIZE].ops));
    }
    // Printed even after failures, from the rounds that worked. It comes before the JSON, so a
    // file that cannot be written does not lose the results.
    print_table(opt);
    if (!opt.json_path.empty() && !write_json(opt)) {
        std::fprintf(stderr, "orv_speed: cannot write %s\n", opt.json_path.c_str());
        return 1;
    }
    return all_ok ? 0 : 1;
}
