// Recording and replay end to end: what a recording holds, what a replay carries out
// and shows, the files cut short, the view query and command 0 inside a replay, and the
// listing printer on a recording the viewer made itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "tests/support/private_x_server.h"
#include "tests/support/test_files.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

#ifndef ORVLIST_BINARY
#define ORVLIST_BINARY "orvlist"
#endif

namespace {

// The window every test here opens; the recorded and the replayed run must agree on it,
// since the view query's extents follow the window's shape.
const char GEOMETRY[] = "240x200+0+0";
const int WIDTH = 240, HEIGHT = 200;

// One command as the parent sends it: its code and its own argument bytes.
struct message {
    int32_t code;
    std::vector<uint8_t> args;
};

void add_i32(std::vector<uint8_t> *bytes, int32_t v) {
    size_t at = bytes->size();
    bytes->resize(at + 4);
    put_i32(bytes->data() + at, v);
}

void add_f32(std::vector<uint8_t> *bytes, float v) {
    size_t at = bytes->size();
    bytes->resize(at + 4);
    put_f32(bytes->data() + at, v);
}

message floats(int32_t code, std::initializer_list<float> values) {
    message m{code, {}};
    for (float v : values)
        add_f32(&m.args, v);
    return m;
}

message integer(int32_t code, int32_t value) {
    message m{code, {}};
    add_i32(&m.args, value);
    return m;
}

// A command on an object name, sent as 8 blank-padded bytes.
message named(int32_t code, const char *name) {
    message m{code, std::vector<uint8_t>(OBJECT_NAME_BYTES, ' ')};
    std::memcpy(m.args.data(), name, std::strlen(name));
    return m;
}

message colours(const std::vector<float> &rgb) {
    message m{CMD_COLOURS, {}};
    add_i32(&m.args, (int32_t)(rgb.size() / 3));
    for (float v : rgb)
        add_f32(&m.args, v);
    return m;
}

// Command-15 messages of at most ORV_OPS_PER_MESSAGE units each, in order.
std::vector<message> add_ops(const orv_ops &ops) {
    std::vector<message> out;
    for (int first = 0; first < ops.count; first += ORV_OPS_PER_MESSAGE) {
        int n = std::min(ORV_OPS_PER_MESSAGE, ops.count - first);
        message m{CMD_ADD_OPS, {}};
        add_i32(&m.args, n);
        m.args.insert(m.args.end(), ops.units + first * OP_UNIT_BYTES,
                      ops.units + (first + n) * OP_UNIT_BYTES);
        out.push_back(m);
    }
    return out;
}

// A square from x-h to x+h and y-h to y+h in the plane z = 0, lit face up.
void square(orv_ops *ops, int colour, float x, float y, float h) {
    orv_op_int(ops, OP_COLOUR_INDEX, colour);
    orv_op(ops, OP_BEGIN_POLYGON);
    orv_op3(ops, OP_NORMAL, 0, 0, 1);
    orv_op3(ops, OP_VECTOR, x - h, y - h, 0);
    orv_op3(ops, OP_VECTOR, x + h, y - h, 0);
    orv_op3(ops, OP_VECTOR, x + h, y + h, 0);
    orv_op3(ops, OP_VECTOR, x - h, y + h, 0);
    orv_op(ops, OP_END_POLYGON);
}

// Colour index 1 white, 2 red, 3 green, 4 blue, 5 yellow, 6 dark slate.
const std::vector<float> PALETTE = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0.2f, 0.2f, 0.3f};
const rgb_pixel RED = {255, 0, 0};

// A scene with every kind of command a parent uses to build one: the colour table and
// background, an object of 16 coloured squares (128 units, three command-15 messages),
// its show, the camera turned, tilted and moved, a redraw, and last the view query.
std::vector<message> make_scene() {
    std::vector<message> scene;
    scene.push_back(colours(PALETTE));
    scene.push_back(integer(CMD_BACKGROUND, 6));
    scene.push_back(named(CMD_BEGIN_OBJECT, "$wirefm$"));
    orv_ops ops;
    orv_ops_init(&ops);
    for (int row = 0; row < 4; row++)
        for (int column = 0; column < 4; column++)
            square(&ops, 1 + (row * 4 + column) % 5, -0.6f + 0.4f * column, -0.6f + 0.4f * row,
                   0.15f);
    for (const message &m : add_ops(ops))
        scene.push_back(m);
    orv_ops_free(&ops);
    scene.push_back(named(CMD_SHOW, "$wirefm$"));
    scene.push_back(floats(CMD_AZIMUTH, {0.4f}));
    scene.push_back(floats(CMD_DIP, {0.5f}));
    scene.push_back(floats(CMD_TARGET, {0.1f, -0.05f, 0}));
    scene.push_back(floats(CMD_EYE, {0.05f, 0.02f, 3.5f}));
    scene.push_back(message{CMD_REDRAW, {}});
    scene.push_back(message{CMD_QUERY_VIEW, {}});
    return scene;
}

int send(orv_link *link, const message &m) {
    return orv_send(link, m.code, m.args.empty() ? nullptr : m.args.data(), (int)m.args.size());
}

// The 1024 bytes the recording keeps of a command: its code and its argument bytes,
// zero-filled up to 1020.
std::string record_of(const message &m) {
    std::string record(RECORD_BYTES, '\0');
    put_i32((uint8_t *)&record[0], m.code);
    std::copy_n(m.args.begin(), std::min<size_t>(m.args.size(), RECORD_ARG_BYTES), &record[4]);
    return record;
}

// A replay file written byte by byte, as the viewer's recording would hold the commands.
std::string replay_file(const std::string &stem, const std::vector<message> &commands,
                        int extra_bytes = 0, const message &cut = message{CMD_REDRAW, {}}) {
    std::string bytes;
    for (const message &m : commands)
        bytes += record_of(m);
    bytes += record_of(cut).substr(0, (size_t)extra_bytes);
    std::string path = temp_path(stem);
    write_whole_file(path, bytes);
    return path;
}

// The codes of the trace lines that begin with prefix (such as "gzread cmd="), in order.
std::vector<int> traced_codes(const std::string &log, const std::string &prefix) {
    std::vector<int> codes;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        codes.push_back(std::atoi(log.c_str() + at + prefix.size()));
    return codes;
}

std::vector<int> codes_of(const std::vector<message> &commands) {
    std::vector<int> codes;
    for (const message &m : commands)
        codes.push_back(m.code);
    return codes;
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Polls the log until a paint has ended after the last line that holds marker (the
// verbose trace of the command that asked for it). The viewer must run with -t: its
// timing line follows the buffer swap, while the paint's own trace line comes before
// the drawing, which can take longer than a screenshot's settling time.
bool wait_for_paint_after(const viewer_run &run, const std::string &marker, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    do {
        std::string log = read_file(run.log_path);
        size_t last = log.rfind(marker);
        size_t paint = last == std::string::npos ? last : log.find("cb_refresh : ", last);
        if (paint != std::string::npos && log.find("Rendering Time = ", paint) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// A screenshot of the window once two grabs 50 ms apart agree, so that the image of a
// swap that has just returned has reached the X server.
bool grab_settled(Display *display, Window window, std::vector<unsigned char> *rgb) {
    std::vector<unsigned char> previous;
    for (int attempt = 0; attempt < 100; attempt++) {
        int width = 0, height = 0;
        if (!x_grab(display, window, &width, &height, rgb)) return false;
        if (width != WIDTH || height != HEIGHT) return false;
        if (*rgb == previous) return true;
        previous = *rgb;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Number of distinct colours in a screenshot.
int distinct_colours(const std::vector<unsigned char> &rgb) {
    std::vector<uint32_t> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        uint32_t c = (uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2];
        if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
    return (int)seen.size();
}

// Pixels at which two screenshots of the same size differ.
int differing_pixels(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b) {
    int n = 0;
    for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) n++;
    return n;
}

// A title no other test's window has.
std::string banner(const char *role) {
    return std::string("rr-") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           "-" + role;
}

class RecordReplay : public x_display_fixture {
  protected:
    // Starts a viewer and waits for its window.
    viewer_run open(std::vector<std::string> arguments, const char *role, x_window_info *window) {
        std::string title = banner(role);
        arguments.insert(arguments.end(), {"-geometry", GEOMETRY, "-b", title});
        viewer_run run = start_viewer(arguments);
        EXPECT_NE(run.link, nullptr);
        EXPECT_TRUE(x_find_window(display, title, 10000, window)) << title;
        return run;
    }

    // Records the scene with -v, keeps the view query's answer and a screenshot of the
    // finished picture, then quits. Returns the recording's path.
    std::string record_scene(const std::vector<message> &scene, uint8_t answer[48],
                             std::vector<unsigned char> *picture) {
        std::string path = temp_path("scene.rec");
        x_window_info window{};
        viewer_run run = open({"-v", "-t", "-s", path}, "record", &window);
        viewer_guard guard{&run};
        for (const message &m : scene)
            EXPECT_EQ(send(run.link, m), 1);
        int32_t sequence, code = -1;
        EXPECT_EQ(orv_receive(run.link, &sequence, &code, answer, 48, 10000), 48);
        EXPECT_EQ(code, CMD_FIT);
        EXPECT_TRUE(wait_for_paint_after(run, "do_cmd cmd=2: ", 10000));
        EXPECT_TRUE(grab_settled(display, window.id, picture));
        EXPECT_EQ(quit_viewer(&run), 0);
        return path;
    }
};

TEST_F(RecordReplay, ARecordingHoldsEveryCommandBeforeTheQuitAndNothingElse) {
    const std::vector<message> scene = make_scene();
    std::string path = temp_path("plain.rec");
    x_window_info window{};
    viewer_run run = open({"-s", path}, "record", &window); // no -v: gzwrite traces anyway
    viewer_guard guard{&run};
    for (const message &m : scene)
        ASSERT_EQ(send(run.link, m), 1);
    uint8_t answer[48];
    int32_t sequence, code;
    ASSERT_EQ(orv_receive(run.link, &sequence, &code, answer, sizeof answer, 10000), 48);
    EXPECT_EQ(quit_viewer(&run), 0);

    std::string recording = read_file(path);
    ASSERT_EQ(recording.size(), scene.size() * RECORD_BYTES);
    for (size_t i = 0; i < scene.size(); i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        const uint8_t *record = (const uint8_t *)recording.data() + i * RECORD_BYTES;
        EXPECT_EQ(get_i32(record), scene[i].code);
        // Only the command's own bytes are defined; the rest of the area is what it held.
        EXPECT_TRUE(std::equal(scene[i].args.begin(), scene[i].args.end(), record + 4));
    }
    std::string log = read_file(run.log_path);
    EXPECT_EQ(traced_codes(log, "gzwrite cmd="), codes_of(scene)) << log;
    EXPECT_EQ(count_of(log, "gzwrite cmd=0:"), 0);
    EXPECT_EQ(count_of(log, "do_cmd"), 0); // the other traces wait for -v
}

// NOTE: the replayed viewer has no parent channel, so its view cannot be asked for. The
// view is checked in two steps that together cover it: the records of the recording,
// sent back as messages to a live viewer of the same window size, answer the view query
// exactly as the recorded run did (the 1020 bytes a record keeps carry the camera whole);
// and the replay, which hands the same records to the same dispatcher, paints a picture
// identical to the recorded run's, which depends on every camera value of the scene.
// The pictures are compared pixel for pixel: both come from the same program, the same
// X server and renderer, the same window size and the same command sequence, and the
// rasteriser is deterministic, so any difference at all is a difference of state.
TEST_F(RecordReplay, AReplayShowsTheSceneAndViewTheRecordedRunLeft) {
    const std::vector<message> scene = make_scene();
    uint8_t recorded_answer[48];
    std::vector<unsigned char> recorded_picture;
    std::string path = record_scene(scene, recorded_answer, &recorded_picture);
    ASSERT_FALSE(HasFatalFailure());
    // A picture that shows the camera's work: the object in several colours over the
    // background, not an empty or uniform window.
    ASSERT_GE(distinct_colours(recorded_picture), 6);

    x_window_info window{};
    viewer_run replay = open({"-v", "-t", "-r", path}, "replay", &window);
    viewer_guard guard_replay{&replay};
    ASSERT_TRUE(wait_for_paint_after(replay, "gzread cmd=", 10000));
    std::vector<unsigned char> replayed_picture;
    ASSERT_TRUE(grab_settled(display, window.id, &replayed_picture));
    EXPECT_EQ(differing_pixels(recorded_picture, replayed_picture), 0);
    std::string log = read_file(replay.log_path);
    EXPECT_EQ(traced_codes(log, "gzread cmd="), codes_of(scene));
    EXPECT_EQ(traced_codes(log, "do_cmd cmd="), codes_of(scene));
    orv_kill(replay.link);
    wait_viewer(&replay, 5000);

    std::string recording = read_file(path);
    ASSERT_EQ(recording.size(), scene.size() * RECORD_BYTES);
    viewer_run fed = open({}, "fed", &window);
    viewer_guard guard_fed{&fed};
    for (size_t i = 0; i < scene.size(); i++) {
        const uint8_t *record = (const uint8_t *)recording.data() + i * RECORD_BYTES;
        ASSERT_EQ(orv_send(fed.link, get_i32(record), record + 4, RECORD_ARG_BYTES), 1);
    }
    uint8_t fed_answer[48];
    int32_t sequence, code = -1;
    ASSERT_EQ(orv_receive(fed.link, &sequence, &code, fed_answer, sizeof fed_answer, 10000), 48);
    EXPECT_EQ(code, CMD_FIT);
    EXPECT_EQ(std::memcmp(fed_answer, recorded_answer, sizeof fed_answer), 0);
    // The answer is the moved camera's, not the reset one: centre = target + pan.
    EXPECT_FLOAT_EQ(get_f32(recorded_answer), 0.1f + 0.05f);
    EXPECT_EQ(quit_viewer(&fed), 0);
}

TEST_F(RecordReplay, AnEmptyReplayCarriesOutNothingAndShowsTheInitialScene) {
    // What a viewer shows before any command: the reference for the empty replay.
    x_window_info window{};
    viewer_run fresh = open({"-v"}, "fresh", &window);
    viewer_guard guard_fresh{&fresh};
    ASSERT_TRUE(wait_for_log(fresh, "cb_refresh : nocb=0 \n", 1, 10000));
    std::vector<unsigned char> initial;
    ASSERT_TRUE(grab_settled(display, window.id, &initial));
    EXPECT_EQ(quit_viewer(&fresh), 0);

    std::string path = replay_file("empty.rec", {});
    viewer_run replay = open({"-v", "-r", path}, "replay", &window);
    viewer_guard guard_replay{&replay};
    ASSERT_TRUE(wait_for_log(replay, "cb_refresh : nocb=0 \n", 1, 10000));
    std::vector<unsigned char> shown;
    ASSERT_TRUE(grab_settled(display, window.id, &shown));
    EXPECT_EQ(differing_pixels(initial, shown), 0);
    int status = 0;
    EXPECT_EQ(orv_wait(replay.link, 300, &status), 0) << "the viewer ended with " << status;
    std::string log = read_file(replay.log_path);
    EXPECT_EQ(count_of(log, "gzread"), 0) << log;
    EXPECT_EQ(count_of(log, "do_cmd"), 0) << log;
}

TEST_F(RecordReplay, AFileOfTwoAndAHalfRecordsCarriesOutTwo) {
    orv_ops ops;
    orv_ops_init(&ops);
    square(&ops, 2, 0, 0, 0.5f);
    std::vector<message> whole = {named(CMD_BEGIN_OBJECT, "$wirefm$"), add_ops(ops)[0]};
    orv_ops_free(&ops);
    // The half record holds the whole name: carried out, it would show the square.
    std::string path =
        replay_file("half.rec", whole, RECORD_BYTES / 2, named(CMD_SHOW, "$wirefm$"));
    x_window_info window{};
    viewer_run replay = open({"-v", "-t", "-r", path}, "replay", &window);
    viewer_guard guard_replay{&replay};
    ASSERT_TRUE(wait_for_paint_after(replay, "gzread cmd=", 10000));
    std::string log = read_file(replay.log_path);
    EXPECT_EQ(traced_codes(log, "gzread cmd="), codes_of(whole));
    EXPECT_EQ(traced_codes(log, "do_cmd cmd="), codes_of(whole));
    std::vector<unsigned char> shown;
    ASSERT_TRUE(grab_settled(display, window.id, &shown));
    EXPECT_EQ(distinct_colours(shown), 1) << "the hidden square was drawn";
    int status = 0;
    EXPECT_EQ(orv_wait(replay.link, 0, &status), 0) << "the viewer ended with " << status;
}

// Replay traces print without -v, one line per record in file order, and -s beside -r,
// before or after it, creates no file.
struct ignored_save_case {
    const char *what;
    bool save_first;
};

void PrintTo(const ignored_save_case &c, std::ostream *out) {
    *out << c.what;
}

class ReplayIgnoresSave : public RecordReplay,
                          public ::testing::WithParamInterface<ignored_save_case> {};

TEST_P(ReplayIgnoresSave, AndTracesEveryRecordWithoutVerbose) {
    const std::vector<message> commands = {colours(PALETTE), named(CMD_BEGIN_OBJECT, "$wirefm$"),
                                           floats(CMD_AZIMUTH, {0.25f}),
                                           named(CMD_SHOW, "$wirefm$")};
    std::string path = replay_file("traced.rec", commands);
    std::string unused = temp_path("never.rec");
    std::vector<std::string> arguments = {"-r", path, "-s", unused};
    if (GetParam().save_first) arguments = {"-s", unused, "-r", path};
    x_window_info window{};
    viewer_run replay = open(arguments, "replay", &window);
    viewer_guard guard_replay{&replay};
    ASSERT_TRUE(wait_for_log(replay, "gzread cmd=", (int)commands.size(), 10000));
    std::string log = read_file(replay.log_path);
    EXPECT_EQ(traced_codes(log, "gzread cmd="), codes_of(commands)) << log;
    EXPECT_EQ(count_of(log, "do_cmd"), 0) << log;
    EXPECT_FALSE(exists(unused));
    orv_kill(replay.link);
    wait_viewer(&replay, 5000);
    EXPECT_FALSE(exists(unused));
}

INSTANTIATE_TEST_SUITE_P(Orders, ReplayIgnoresSave,
                         ::testing::Values(ignored_save_case{"ReplayFirst", false},
                                           ignored_save_case{"SaveFirst", true}),
                         [](const ::testing::TestParamInfo<ignored_save_case> &info) {
                             return std::string(info.param.what);
                         });

TEST_F(RecordReplay, AViewQueryInAReplaySendsNothingAndTheReplayGoesOn) {
    orv_ops ops;
    orv_ops_init(&ops);
    square(&ops, 2, 0, 0, 0.5f);
    std::vector<message> commands = {colours(PALETTE), named(CMD_BEGIN_OBJECT, "$wirefm$")};
    for (const message &m : add_ops(ops))
        commands.push_back(m);
    orv_ops_free(&ops);
    commands.push_back(message{CMD_QUERY_VIEW, {}});
    commands.push_back(named(CMD_SHOW, "$wirefm$")); // after the query: shows it went on
    std::string path = replay_file("query.rec", commands);
    x_window_info window{};
    viewer_run replay = open({"-r", path}, "replay", &window);
    viewer_guard guard_replay{&replay};
    rgb_pixel seen{};
    EXPECT_TRUE(x_wait_pixel(display, window.id, WIDTH / 2, HEIGHT / 2, RED, 3, 10000, &seen))
        << seen.r << "," << seen.g << "," << seen.b;
    // The whole file was played before that paint; an answer would be in the pipe by now.
    int32_t sequence, code;
    uint8_t args[64];
    EXPECT_EQ(orv_receive(replay.link, &sequence, &code, args, sizeof args, 500), -1);
    int status = 0;
    EXPECT_EQ(orv_wait(replay.link, 0, &status), 0) << "the viewer ended with " << status;
    EXPECT_EQ(traced_codes(read_file(replay.log_path), "gzread cmd="), codes_of(commands));
}

TEST_F(RecordReplay, ARecordWithCodeZeroEndsTheReplayAndTheViewerWithStatusZero) {
    // Written by hand: the viewer never records command 0.
    std::string path =
        replay_file("quit.rec", {colours(PALETTE), named(CMD_BEGIN_OBJECT, "$wirefm$"),
                                 message{CMD_QUIT, {}}, named(CMD_SHOW, "$wirefm$")});
    ASSERT_EQ(std::memcmp(read_file(path).data() + 2 * RECORD_BYTES, "\0\0\0\0", 4), 0);
    viewer_run replay =
        start_viewer({"-v", "-r", path, "-geometry", GEOMETRY, "-b", banner("quit")});
    viewer_guard guard_replay{&replay};
    ASSERT_NE(replay.link, nullptr);
    std::string log_path = replay.log_path;
    EXPECT_EQ(wait_viewer(&replay, 15000), 0);
    std::string log = read_file(log_path);
    EXPECT_EQ(traced_codes(log, "gzread cmd="),
              (std::vector<int>{CMD_COLOURS, CMD_BEGIN_OBJECT, CMD_QUIT}));
    EXPECT_EQ(traced_codes(log, "do_cmd cmd="),
              (std::vector<int>{CMD_COLOURS, CMD_BEGIN_OBJECT, CMD_QUIT}));
}

struct listing {
    int status;
    std::string out;
};

listing run_orvlist(const std::string &path) {
    const std::string out = temp_path("orvlist.out");
    std::string command =
        std::string("'") + ORVLIST_BINARY + "' '" + path + "' > '" + out + "' 2>/dev/null";
    int raw = std::system(command.c_str());
    return listing{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out)};
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The entry lines a command-15 message of the scene's squares lists: number, op name and
// operands, written from the op codes the scene used.
std::vector<std::string> expected_entries(const message &m) {
    std::vector<std::string> lines;
    int n = get_i32(m.args.data());
    for (int i = 0; i < n; i++) {
        const uint8_t *unit = m.args.data() + 4 + OP_UNIT_BYTES * i;
        char line[128];
        int32_t op = get_i32(unit + 12);
        switch (op) {
        case OP_COLOUR_INDEX:
            std::snprintf(line, sizeof line, "    %d: colour index %d", i, (int)get_i32(unit));
            break;
        case OP_NORMAL:
        case OP_VECTOR:
            std::snprintf(line, sizeof line, "    %d: %s %g %g %g", i,
                          op == OP_NORMAL ? "normal" : "vector", get_f32(unit), get_f32(unit + 4),
                          get_f32(unit + 8));
            break;
        case OP_BEGIN_POLYGON:
            std::snprintf(line, sizeof line, "    %d: begin polygon", i);
            break;
        case OP_END_POLYGON:
            std::snprintf(line, sizeof line, "    %d: end polygon", i);
            break;
        default:
            std::snprintf(line, sizeof line, "    %d: unexpected op %d", i, (int)op);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(RecordReplay, TheListingPrinterReadsTheViewersOwnRecording) {
    const std::vector<message> scene = make_scene();
    uint8_t answer[48];
    std::vector<unsigned char> picture;
    std::string path = record_scene(scene, answer, &picture);
    ASSERT_FALSE(HasFatalFailure());

    listing l = run_orvlist(path);
    EXPECT_EQ(l.status, 0);
    std::vector<std::string> lines = lines_of(l.out);
    const char *const names[COMMAND_COUNT] = {
        "cmd_quit",       "cmd_reset",       "cmd_redraw",       "cmd_azimuth",
        "cmd_dip",        "cmd_fov",         "cmd_depth",        "cmd_target",
        "cmd_eye",        "cmd_fit",         "cmd_category",     "cmd_reserved_11",
        "cmd_delete",     "cmd_colours",     "cmd_begin_object", "cmd_add_ops",
        "cmd_hide",       "cmd_show",        "cmd_query_view",   "cmd_light",
        "cmd_background", "cmd_clip_planes", "cmd_reserved_22",  "cmd_transparency",
        "cmd_object_mode"};
    size_t at = 0;
    int ops_messages = 0;
    for (size_t i = 0; i < scene.size(); i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        ASSERT_LT(at, lines.size());
        std::string head = std::to_string(i) + ": " + names[scene[i].code];
        EXPECT_EQ(lines[at].compare(0, head.size(), head), 0) << lines[at];
        at++;
        if (scene[i].code != CMD_ADD_OPS) continue;
        ops_messages++;
        EXPECT_EQ(lines[at - 1], head + " n=" + std::to_string(get_i32(scene[i].args.data())));
        for (const std::string &entry : expected_entries(scene[i])) {
            ASSERT_LT(at, lines.size());
            EXPECT_EQ(lines[at], entry);
            at++;
        }
    }
    EXPECT_EQ(at, lines.size()) << "lines after the last record: " << l.out.substr(0, 200);
    EXPECT_EQ(ops_messages, 3);
    EXPECT_EQ(lines[0], "0: cmd_colours n=6 (1 1 1) (1 0 0) (0 1 0) (0 0 1) (1 1 0) (0.2 0.2 0.3)");
    EXPECT_EQ(lines.back(), std::to_string(scene.size() - 1) + ": cmd_query_view");
}

} // namespace
