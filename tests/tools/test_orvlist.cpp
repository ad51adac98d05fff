// The listing printer run as a program: a recording made with the record file's own
// writer, files cut short, records whose counts and texts run past their bytes, files
// that are no recording, standard input and --help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/events.h"
#include "generic/protocol/framing.h"
#include "generic/protocol/overlay.h"
#include "generic/viewer/record_file.h"
#include "tests/support/viewer_process.h"

#ifndef ORVLIST_BINARY
// Without a path in the name, the shell looks the program up on PATH.
#define ORVLIST_BINARY "orvlist"
#endif

namespace {

struct run_result {
    // Exit code of the shell's command, or -1 when the shell itself did not exit normally. A
    // program that cannot be found gives the shell's 127, so it fails the status checks as well.
    int status;
    std::string out;
    std::string err;
};

// Runs orvlist with the given argument text (already quoted for the shell).
run_result run_orvlist(const std::string &arguments, const std::string &input_from = "") {
    // Both streams go to files that the shell truncates first. They are read back into strings
    // before returning, so a test may run the program twice and keep the earlier result.
    const std::string out = temp_path("orvlist.out"), err = temp_path("orvlist.err");
    // Paths sit in single quotes to survive spaces, so no path given here may hold a single quote
    // itself.
    std::string command = std::string("'") + ORVLIST_BINARY + "' " + arguments;
    if (!input_from.empty()) command += " < '" + input_from + "'";
    command += " > '" + out + "' 2> '" + err + "'";
    int raw = std::system(command.c_str());
    run_result r = {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
    return r;
}

// A 1024-byte argument area filled field by field.
struct area {
    // Laid out like the argument bytes of a command. The record writer stores only the first
    // RECORD_ARG_BYTES (1020) of it behind the 4-byte code.
    uint8_t bytes[ARG_AREA_BYTES];
    // Offset of the next write. Every helper below writes here and moves it on without a bounds
    // check, so callers must keep their total within ARG_AREA_BYTES.
    int at;
};

// Must come before the first field of each record. It zeroes the whole area, so fields that are
// not written, text padding and string ends all read as zero.
void start(area *a) {
    std::memset(a->bytes, 0, sizeof a->bytes);
    a->at = 0;
}
void i32(area *a, int32_t v) {
    put_i32(a->bytes + a->at, v);
    a->at += 4;
}
void f32(area *a, float v) {
    put_f32(a->bytes + a->at, v);
    a->at += 4;
}
// No alignment padding is added. A caller whose doubles start at byte 8 writes the filler word
// itself, as the clip planes do.
void f64(area *a, double v) {
    put_f64(a->bytes + a->at, v);
    a->at += 8;
}
// Copies exactly n bytes, embedded NULs included, and adds no terminator. Whatever follows is the
// zero that start left there.
void raw(area *a, const char *text, int n) {
    std::memcpy(a->bytes + a->at, text, (size_t)n);
    a->at += n;
}
// One op entry: three words and the op word.
void entry(area *a, uint32_t w0, uint32_t w1, uint32_t w2, int32_t op) {
    // The op word comes last, at byte 12 of the 16-byte entry. The casts keep the bit pattern, so
    // a word may carry an integer or the bits of a float.
    i32(a, (int32_t)w0), i32(a, (int32_t)w1), i32(a, (int32_t)w2), i32(a, op);
}
// Gives a float's bit pattern so that it can travel in an integer word: bits(1) is 0x3f800000,
// where a plain conversion would store the integer 1.
uint32_t bits(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return u;
}

// ASSERT_EQ returns from this helper only. A failed write marks the test as failed, but the caller
// carries on with its next record.
void record(int32_t code, const area &a) {
    ASSERT_EQ(gzwrite(&code, a.bytes), 1);
}

// A recording of one of each kind of argument the listing decodes.
std::string make_recording() {
    const std::string path = temp_path("listing.rec");
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void and this one
    // returns the path.
    EXPECT_NE(record_open(path.c_str(), "wb"), nullptr);
    area a;
    start(&a);
    i32(&a, 2);
    f32(&a, 1), f32(&a, 0), f32(&a, 0);
    f32(&a, 0), f32(&a, 0.5f), f32(&a, 1);
    record(CMD_COLOURS, a);
    start(&a);
    // Eight characters fill the name field completely, so no NUL ends it and a reader must stop at
    // the field's width.
    raw(&a, "$wirefm$", 8);
    record(CMD_BEGIN_OBJECT, a);
    start(&a);
    // The count is in 16-byte units, not in ops: ten entries plus one unit of text bytes make 11.
    i32(&a, 11);
    entry(&a, 3, 0, 0, 10);                         // colour index 3
    entry(&a, 0, 0, 0, 3);                          // begin polygon
    entry(&a, bits(1), bits(2.5f), bits(-3), 8);    // vector
    entry(&a, 11, 0, 0, 12);                        // static text of 11 bytes
    // The 11 text bytes are padded by 5 to fill a 16-byte unit. That unit has index 4, which is
    // why the listing goes from 3 straight to 5.
    raw(&a, "hi \"there\"\n", 11), a.at += 5;       // ... in one unit
    // Bit 0x80 in the op word marks the entry as nulled; the low bits still say which op it was,
    // here 8.
    entry(&a, bits(4), bits(5), bits(6), 8 | 0x80); // nulled vector
    entry(&a, 2, bits(0.5f), 0, 27);                // rendering style
    entry(&a, 0, 0, 0, 45);                         // an op-code without a name
    entry(&a, 2, 0, 0, 14);                         // line width
    entry(&a, 5, 0, 0, 12 | 0x80);                  // nulled text: its units are entries
    entry(&a, 0, 0, 0, 6);                          // end polygon
    record(CMD_ADD_OPS, a);
    start(&a);
    // The zero after the count is filler that puts the first double at byte 8. Each plane is then
    // four doubles, 32 bytes.
    i32(&a, 2), i32(&a, 0);
    f64(&a, 0), f64(&a, 0), f64(&a, 1), f64(&a, -5);
    f64(&a, 1), f64(&a, 0), f64(&a, 0), f64(&a, 2.5);
    record(CMD_CLIP_PLANES, a);
    start(&a);
    // Twelve floats in four triples: centre, size, horizontal axis and vertical axis.
    for (float v : {100.0f, 200.0f, 50.0f, 10.0f, 11.0f, 4.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.75f})
        f32(&a, v);
    record(CMD_FIT, a);
    start(&a);
    f32(&a, 0.5f);
    record(CMD_AZIMUTH, a);
    start(&a);
    f32(&a, 1), f32(&a, 2), f32(&a, 30);
    record(CMD_EYE, a);
    start(&a);
    record(57, a);
    start(&a);
    // The name ends at the NUL, so the listing shows "AB" and drops the stale characters behind
    // it. The mode follows the full 8-byte field, at byte 8.
    raw(&a, "AB\0xyzuv", 8);
    i32(&a, 3);
    record(CMD_OBJECT_MODE, a);
    start(&a);
    record(CMD_REDRAW, a);
    // The recording is closed before its path is handed out, since another process is going to
    // read the file.
    record_close();
    return path;
}

// The number at the start of a line is the record's index. Indented lines carry the unit index
// inside the record, which skips the units taken up by text.
const char expected_listing[] =
    "0: cmd_colours n=2 (1 0 0) (0 0.5 1)\n"
    "1: cmd_begin_object \"$wirefm$\"\n"
    "2: cmd_add_ops n=11\n"
    "    0: colour index 3\n"
    "    1: begin polygon\n"
    "    2: vector 1 2.5 -3\n"
    "    3: static text \"hi \\\"there\\\"\\x0a\"\n"
    "    5: [nulled] vector 4 5 6\n"
    "    6: rendering style 2 0.5\n"
    "    7: op 45\n"
    "    8: line width 2\n"
    "    9: [nulled] static text 5\n"
    "    10: end polygon\n"
    "3: cmd_clip_planes n=2 (0 0 1 -5) (1 0 0 2.5)\n"
    "4: cmd_fit centre=(100 200 50) size=(10 11 4) horizontal=(1 0 0) vertical=(0 0.5 0.75)\n"
    "5: cmd_azimuth 0.5\n"
    "6: cmd_eye pan=(1 2) distance=30\n"
    "7: unknown code=57\n"
    "8: cmd_object_mode \"AB\" mode=3\n"
    "9: cmd_redraw\n";

class Orvlist : public ::testing::Test {
  protected:
    // Closes a recording that a failed ASSERT left open by returning early. After a normal run
    // this is a second close.
    void TearDown() override { record_close(); }
};

TEST_F(Orvlist, ListsEveryRecordWithItsArguments) {
    const std::string path = make_recording();
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_listing);
    EXPECT_EQ(r.err, "");
}

// A parent that wants events asks first of all, and its recording is still one.
TEST_F(Orvlist, ARecordingMayBeginWithTheEventsOptIn) {
    const std::string path = temp_path("events.rec");
    ASSERT_NE(record_open(path.c_str(), "wb"), nullptr);
    area a;
    start(&a);
    i32(&a, EVENTS_ALL);
    record(CMD_EVENTS, a);
    start(&a);
    record(CMD_REDRAW, a);
    record_close();
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0: cmd_events kinds=3\n1: cmd_redraw\n");
}

// The overlay's items each on a line of their own, the listing stopping at the first that
// is not whole (here one of no known kind); the viewer's answer to the opt-in.
TEST_F(Orvlist, ListsTheOverlayItemsAndTheViewersAnswer) {
    const std::string path = temp_path("overlay.rec");
    ASSERT_NE(record_open(path.c_str(), "wb"), nullptr);
    area a;
    start(&a);
    // EVENTS_ALL is listed as 3 in the test before; with the overlay bit, 4, the sum is 7. The
    // overlay is thus not part of EVENTS_ALL.
    i32(&a, EVENTS_ALL | EVENTS_OVERLAY);
    record(CMD_EVENTS, a);
    start(&a);
    i32(&a, OVERLAY_REPLACE);
    // The count promises five items but four are written. The listing never gets that far, because
    // item 3 has kind 9 and ends it.
    i32(&a, 5);
    overlay_item items[4] = {};
    // The text is 10 bytes long counting the newline and both quotes, which the listing prints
    // escaped as \x0a and \".
    items[0] = {OVERLAY_TEXT,   7, 0, 10, -4, OVERLAY_WORLD, {1.5, -2, 300}, {0, 0, 0}, 10,
                "AU=1.2\n\"x\""};
    items[1] = {OVERLAY_MARKER, 7, 9, 0, 0, OVERLAY_WORLD, {1.5, -2, 300}, {0, 0, 0}, 0, ""};
    // A window place is listed with two coordinates only; the third stays 0.
    items[2] = {OVERLAY_LINE, 2, 3, 0, 0, OVERLAY_WINDOW, {8, 16, 0}, {100, 16, 0}, 0, ""};
    items[3] = {9, 2, 0, 0, 0, OVERLAY_WORLD, {0, 0, 0}, {0, 0, 0}, 0, ""};
    // The value returned by put_overlay_item moves the offset on, so the items lie directly behind
    // one another.
    for (const overlay_item &item : items)
        a.at += put_overlay_item(a.bytes + a.at, &item);
    record(CMD_OVERLAY, a);
    record_close();
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0: cmd_events kinds=7\n"
                     "1: cmd_overlay flags=1 (replace) count=5\n"
                     "    0: text colour=7 at=(1.5 -2 300) dx=10 dy=-4 \"AU=1.2\\x0a\\\"x\\\"\"\n"
                     "    1: marker colour=7 at=(1.5 -2 300) size=9\n"
                     "    2: line colour=2 at=window(8 16) to=window(100 16) size=3\n"
                     "    [item 3: no whole item of a known kind and place]\n");

    const std::string replies = temp_path("ready.out");
    FILE *f = std::fopen(replies.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The channel has no reading side (-1) and writes to the descriptor of f, so f must stay open
    // until the channel is freed.
    channel *ch = channel_open(-1, fileno(f));
    uint8_t kinds[OVERLAY_READY_BYTES];
    put_i32(kinds, EVENTS_CLICKS | EVENTS_OVERLAY);
    ASSERT_EQ(send_command(ch, OVERLAY_READY, kinds, OVERLAY_READY_BYTES), 1);
    // A payload of 2 bytes instead of 4 is still a well-formed message. The listing names the
    // wrong size and goes on, and the exit status stays 0.
    ASSERT_EQ(send_command(ch, OVERLAY_READY, kinds, 2), 1);
    channel_free(ch);
    std::fclose(f);
    r = run_orvlist("--replies '" + replies + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0: #0 overlay_ready kinds=5\n"
                     "1: #1 overlay_ready [2 bytes, not the layout's 4]\n");
}

// What a viewer writes on its standard output, framed as the viewer frames it: each
// message decoded, the odd ones named, a last one cut short reported.
TEST_F(Orvlist, ListsAViewersRepliesAndEvents) {
    const std::string path = temp_path("replies.out");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    channel *ch = channel_open(-1, fileno(f));
    // The sixth field says whether the click hit something: with 1 the listing gives position and
    // object name, with 0, as in the later click, it says "nothing there".
    click_event c = {10, 20, 0, EVENT_CTRL, 0, 1, {1000.5, 2000.25, -3.0}, "face"};
    uint8_t bytes[CLICK_EVENT_BYTES];
    put_click_event(bytes, &c);
    ASSERT_EQ(send_command(ch, EVENT_CLICK, bytes, CLICK_EVENT_BYTES), 1);
    uint8_t frame[48];
    const float fields[12] = {1, 2, 3, 4, 5, 6, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; i++)
        put_f32(frame + 4 * i, fields[i]);
    ASSERT_EQ(send_command(ch, CMD_FIT, frame, 48), 1);
    key_event k = {'a', 5, 6, 0, 4};
    uint8_t key_bytes[KEY_EVENT_BYTES];
    put_key_event(key_bytes, &k);
    ASSERT_EQ(send_command(ch, EVENT_KEY, key_bytes, KEY_EVENT_BYTES), 1);
    click_event none = {1, 2, 1, 0, 0, 0, {0, 0, 0}, ""};
    put_click_event(bytes, &none);
    ASSERT_EQ(send_command(ch, EVENT_CLICK, bytes, CLICK_EVENT_BYTES), 1);
    ASSERT_EQ(send_command(ch, 77, nullptr, 0), 1);
    // Framed correctly but 3 bytes long where a key event has 20, so it is reported rather than
    // decoded, and the next message is still found.
    ASSERT_EQ(send_command(ch, EVENT_KEY, key_bytes, 3), 1);
    ASSERT_EQ(send_command(ch, EVENT_KEY, key_bytes, KEY_EVENT_BYTES), 1);
    channel_free(ch);
    std::fclose(f);
    // The last message loses its last 10 bytes.
    ASSERT_EQ(truncate(path.c_str(), (off_t)read_file(path).size() - 10), 0);

    run_result r = run_orvlist("--replies '" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0: #0 event_click x=10 y=20 button=0 modifiers=2 dropped=0 "
                     "at=(1000.5 2000.25 -3) \"face\"\n"
                     "1: #1 cmd_fit centre=(1 2 3) size=(4 5 6) horizontal=(1 0 0) "
                     "vertical=(0 1 0)\n"
                     "2: #2 event_key key=97 'a' x=5 y=6 modifiers=0 dropped=4\n"
                     "3: #3 event_click x=1 y=2 button=1 modifiers=0 dropped=0 nothing there\n"
                     "4: #4 unknown code=77, 0 bytes\n"
                     "5: #5 event_key [3 bytes, not the layout's 20]\n"
                     "message 6 cut short: 22 of 32 bytes, not listed\n");
    EXPECT_EQ(r.err, "");

    run_result refused = run_orvlist("--replies -", "/dev/null");
    EXPECT_EQ(refused.status, 0) << "an empty output is an empty listing";
    const std::string bad = temp_path("bad.out");
    FILE *g = std::fopen(bad.c_str(), "wb");
    ASSERT_NE(g, nullptr);
    // Sequence number 0, then a length of 2 in little-endian order, which is too short for the
    // 4-byte code every message carries.
    std::fwrite("\0\0\0\0\2\0\0\0\0\0", 1, 10, g);
    std::fclose(g);
    refused = run_orvlist("--replies '" + bad + "'");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is not a viewer's output"), std::string::npos) << refused.err;
}

TEST_F(Orvlist, ReadsStandardInput) {
    const std::string path = make_recording();
    // The same expected text serves for a file and for standard input, so the listing must not
    // mention where it reads from.
    run_result r = run_orvlist("-", path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected_listing);
}

TEST_F(Orvlist, ReportsARecordCutShort) {
    const std::string whole = read_file(make_recording());
    const std::string path = temp_path("cut.rec");
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Two and a half records, 2560 bytes. Records lie end to end without a file header, so the
        // cut falls 512 bytes into record 2.
        std::fwrite(whole.data(), 1, 2 * RECORD_BYTES + RECORD_BYTES / 2, f);
        std::fclose(f);
    }
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string listing = expected_listing;
    // Everything before the line of record 2, that is the complete lines of records 0 and 1.
    const std::string first_two = listing.substr(0, listing.find("2: cmd_add_ops"));
    EXPECT_EQ(r.out, first_two + "record 2 cut short: 512 of 1024 bytes, not listed\n");
}

// Records whose counts or texts run past their 1020 argument bytes, or that the viewer
// stops reading early: what the listing says instead of reading further.
struct overrun_case {
    const char *what;
    int32_t code;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It gets an
    // area that start has already zeroed.
    void (*fill)(area *);
    const char *expected_tail; // the listing's last line
};
// Test names and failure messages show what each case is about.
void PrintTo(const overrun_case &c, std::ostream *out) {
    *out << c.what;
}

// The limits follow from the 1020 stored bytes: (1020 - 4) / 16 gives 63 op units, (1020 - 4) / 12
// gives 84 colours and (1020 - 8) / 32 gives 31 planes, each rounded down.
const overrun_case overrun_cases[] = {
    {"op count above 63", CMD_ADD_OPS,
     [](area *a) {
         i32(a, 70);
         for (int i = 0; i < 63; i++)
             entry(a, 0, 0, 0, 4);
     },
     "    62: end line\n    [count 70 runs past the record: 63 units fit]\n"},
    {"a text running past the record", CMD_ADD_OPS,
     [](area *a) {
         // The 61 entries end at byte 980 and the text's own entry at 996. The 24 letters then
         // fill the area exactly to byte 1020, while 40 bytes of text would need 1036.
         i32(a, 63);
         for (int i = 0; i < 61; i++)
             entry(a, 0, 0, 0, 1);
         entry(a, 40, 0, 0, 13);
         for (int i = 0; i < 24; i++)
             raw(a, "t", 1); // no NUL up to the record's end
     },
     "    61: dynamic text [text of 40 bytes runs past the record]\n"},
    {"a text ended early by a NUL inside the record", CMD_ADD_OPS,
     [](area *a) {
         // Same layout, but the text ends at a NUL inside the record, so it can be shown. Its 40
         // bytes would still take units 62 to 64, past the count of 63, which the note says.
         i32(a, 63);
         for (int i = 0; i < 61; i++)
             entry(a, 0, 0, 0, 1);
         entry(a, 40, 0, 0, 13);
         raw(a, "end", 4);
     },
     "    61: dynamic text \"end\" [text runs past the count]\n"},
    {"a text of length 0", CMD_ADD_OPS,
     [](area *a) {
         // The two entries behind the text are well formed but must not be listed, since a bad
         // length leaves no way to tell where the next entry starts.
         i32(a, 3);
         entry(a, 0, 0, 0, 12);
         entry(a, 0, 0, 0, 1);
         entry(a, 0, 0, 0, 4);
     },
     "    0: static text [text length 0 outside 1 to 4096: the rest is dropped]\n"},
    {"a text longer than any", CMD_ADD_OPS,
     [](area *a) {
         i32(a, 2);
         entry(a, 0, 0, 0, 1);
         entry(a, 4097, 0, 0, 12);
     },
     "    1: static text [text length 4097 outside 1 to 4096: the rest is dropped]\n"},
    {"colour count above what fits", CMD_COLOURS, [](area *a) { i32(a, 100); },
     " [count runs past the record: 84 entries fit]\n"},
    {"clip plane count above what fits", CMD_CLIP_PLANES, [](area *a) { i32(a, 40); },
     " [count runs past the record: 31 planes fit]\n"},
    {"negative op count", CMD_ADD_OPS, [](area *a) { i32(a, -2); }, "0: cmd_add_ops n=-2\n"},
};

class OrvlistOverrun : public ::testing::TestWithParam<overrun_case> {
  protected:
    void TearDown() override { record_close(); }
};

TEST_P(OrvlistOverrun, IsReportedNotReadBeyond) {
    const overrun_case c = GetParam();
    const std::string path = temp_path("overrun.rec");
    ASSERT_NE(record_open(path.c_str(), "wb"), nullptr);
    area a;
    start(&a);
    c.fill(&a);
    // NOTE: bytes past the stored 1020 are marked, so reading them would show.
    std::memset(a.bytes + RECORD_ARG_BYTES, 'Z', ARG_AREA_BYTES - RECORD_ARG_BYTES);
    record(c.code, a);
    record_close();
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string tail = c.expected_tail;
    // Checked first because a shorter output would make the subtraction below wrap around and
    // substr throw.
    ASSERT_GE(r.out.size(), tail.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    // No expected output contains a capital Z, so finding one would mean that the marked bytes
    // were stored and listed.
    EXPECT_EQ(r.out.find('Z'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrvlistOverrun, ::testing::ValuesIn(overrun_cases));

// Inputs that are no recording: exit status 1 and a clear error; a bad command line
// (no input, two, an unknown option): status 2, what is wrong and the usage.
struct refusal_case {
    const char *what;
    std::string content; // written to a file that the arguments name as @
    const char *arguments;
    const char *error_part;
    // Status 1 unless a case gives its own, so only the command line cases have to spell out the
    // 2.
    int status = 1;
};
void PrintTo(const refusal_case &c, std::ostream *out) {
    *out << c.what;
}

class OrvlistRefuses : public ::testing::TestWithParam<refusal_case> {};

TEST_P(OrvlistRefuses, WithItsStatusAndAnError) {
    const refusal_case c = GetParam();
    const std::string path = temp_path("refused.rec");
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(c.content.data(), 1, c.content.size(), f);
        std::fclose(f);
    }
    std::string arguments = c.arguments;
    size_t at = arguments.find('@');
    // Only the first @ becomes the path. In "@ @" the second stays a literal argument, which is
    // enough to count as a second input.
    if (at != std::string::npos) arguments.replace(at, 1, "'" + path + "'");
    run_result r = run_orvlist(arguments);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.error_part), std::string::npos) << r.err;
    if (c.status == 2) {
        EXPECT_NE(r.err.find("Usage: orvlist"), std::string::npos) << r.err;
    }
    // A refusal leaves standard output empty, so nothing reading the listing can take an error for
    // a record.
    EXPECT_EQ(r.out, "");
}

std::string repeated(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

// The first text case shows how a code is read: the bytes of "this" are 0x73696874 in
// little-endian order, which is 1936287860. Its 2400 bytes exceed one record, so it is refused for
// its code and not for its length. The folder can be opened but not read, hence the different
// message from the missing file.
INSTANTIATE_TEST_SUITE_P(
    Inputs, OrvlistRefuses,
    ::testing::Values(
        refusal_case{"text", repeated("this is not a recording\n", 100), "@",
                     "is not a recording: its first record begins with 1936287860"},
        refusal_case{"three bytes", "abc", "@", "is not a recording: 3 bytes"},
        refusal_case{"a negative first code",
                     std::string("\xff\xff\xff\xff", 4) + std::string(1020, '\0'), "@",
                     "not a command code (0 to 24)"},
        refusal_case{"missing file", "", "/nonexistent-folder/none.rec", "cannot open"},
        refusal_case{"a folder", "", "/tmp", "cannot read /tmp"},
        refusal_case{"no argument", "", "", "orvlist: a recording (FILE or -) is needed\n", 2},
        refusal_case{"two arguments", "", "@ @", "orvlist: one recording only (", 2},
        refusal_case{"an unknown option", "", "--wide", "orvlist: unknown option '--wide'\n", 2}));

TEST(OrvlistHelp, ExplainsTheListingAndTheRule) {
    run_result r = run_orvlist("--help");
    EXPECT_EQ(r.status, 0);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(r.out.rfind("Usage: orvlist FILE\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("first record begins with one of the command codes 0 to 24"),
              std::string::npos);
    EXPECT_NE(r.out.find("[nulled]"), std::string::npos);
    EXPECT_EQ(r.err, "");
}

// Zero bytes are accepted while three are refused: a recording closed before its first command is
// still a recording.
TEST(OrvlistEmpty, AnEmptyFileIsAnEmptyRecording) {
    const std::string path = temp_path("empty.rec");
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    run_result r = run_orvlist("'" + path + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

} // namespace
