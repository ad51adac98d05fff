// The viewer driven through its real pipes by a parent that lies: random well-framed
// commands with non-finite floats, counts that run past their message, texts longer
// than the message, every op code and words beyond them, any command code; messages
// too long, with sequence numbers going back, negative or tiny lengths, sent in pieces;
// a message cut short and a huge length at the end of the input; a reply pipe closed.
// After every batch the view query is answered with the next reply number (so no reply
// was lost or invented), the viewer's memory stays flat over the run, and its log holds
// no sanitizer report.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"

namespace {

constexpr int REPLY_TIMEOUT_MS = 20000;

// Resident memory of a process in kilobytes, from /proc; -1 when it cannot be read.
long resident_kb(pid_t pid) {
    std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = status.find("VmRSS:");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + 6, nullptr, 10);
}

// The first line of a sanitizer's report in the log, "" when there is none.
std::string sanitizer_report(const std::string &log) {
    for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                             "WARNING: AddressSanitizer", "AddressSanitizer:DEADLYSIGNAL"}) {
        size_t at = log.find(mark);
        if (at != std::string::npos) return log.substr(at, log.find('\n', at) - at);
    }
    return "";
}

// Random values with the hostile ones over-represented.
struct hostile_random {
    std::mt19937 engine;

    int below(int n) { return (int)(engine() % (uint32_t)n); }
    bool chance(int percent) { return below(100) < percent; }

    float real() {
        switch (below(12)) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return std::numeric_limits<float>::max();
        case 4:
            return -std::numeric_limits<float>::max();
        case 5:
            return std::numeric_limits<float>::denorm_min();
        case 6:
            return -0.0f;
        case 7: {
            uint32_t bits = engine();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default:
            return (float)((int)below(2001) - 1000) / 100.0f;
        }
    }

    int32_t integer() {
        switch (below(8)) {
        case 0:
            return std::numeric_limits<int32_t>::max();
        case 1:
            return std::numeric_limits<int32_t>::min();
        case 2:
            return -1;
        case 3:
            return (int32_t)engine();
        default:
            return below(70);
        }
    }

    // An op word: every op code, nulled ones, and words beyond any code.
    int32_t op_word() {
        switch (below(6)) {
        case 0:
            return below(256);
        case 1:
            return integer();
        default:
            return below(30);
        }
    }

    // A name: one of the group keys, or any 8 bytes (blanks and NULs included).
    void name(uint8_t *p) {
        static const char *const keys[] = {"$axes$",   "$string$", "$point$",  "$drlhol$",
                                           "$wirefm$", "$model1$", "$model2$", "$model3$",
                                           "$mblock$", "$other$",  "other"};
        if (chance(80)) {
            const char *key = keys[below(11)];
            std::memset(p, ' ', OBJECT_NAME_BYTES);
            std::memcpy(p, key, std::strlen(key));
        } else {
            for (int i = 0; i < OBJECT_NAME_BYTES; i++)
                p[i] = (uint8_t)(chance(20) ? below(2) * ' ' : engine());
        }
    }
};

void put_word(std::vector<uint8_t> *bytes, uint32_t word) {
    for (int k = 0; k < 4; k++)
        bytes->push_back((uint8_t)(word >> (8 * k)));
}
void put_real(std::vector<uint8_t> *bytes, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    put_word(bytes, word);
}

// The arguments of a command-15 message: units that are op entries with any operands and
// texts whose length may run past the message, behind a count that may lie.
std::vector<uint8_t> hostile_ops(hostile_random *r) {
    std::vector<uint8_t> units;
    if (r->chance(40)) {
        // A shape: a primitive opened, a few vertices of any value, and as often as not
        // no end.
        static const int32_t opens[] = {OP_BEGIN_LINE,      OP_BEGIN_CLOSED_LINE, OP_BEGIN_POLYGON,
                                        OP_BEGIN_TRIANGLES, OP_BEGIN_SEGMENTS,    OP_BLOCK_MODE};
        static const int32_t ends[] = {OP_END_LINE,      OP_END_CLOSED_LINE, OP_END_POLYGON,
                                       OP_END_TRIANGLES, OP_END_SEGMENTS,    OP_END_BLOCK_MODE};
        int kind = r->below(6);
        put_word(&units, (uint32_t)(kind == 5 ? r->below(3) : 0));
        put_word(&units, 0);
        put_word(&units, 0);
        put_word(&units, (uint32_t)opens[kind]);
        for (int v = 1 + r->below(6); v > 0; v--) {
            for (int k = 0; k < 3; k++)
                put_real(&units, r->chance(80) ? (float)r->below(3) - 1.0f : r->real());
            put_word(&units, (uint32_t)(kind == 5 && r->chance(50) ? OP_BLOCK_CENTRE : OP_VECTOR));
        }
        if (r->chance(50)) {
            for (int k = 0; k < 3; k++)
                put_word(&units, 0);
            put_word(&units, (uint32_t)ends[kind]);
        }
    }
    int n = units.empty() || r->chance(30) ? r->below(64) : 0;
    for (int i = 0; i < n && units.size() + 16 <= ARG_AREA_BYTES - 4 && !r->chance(3);) {
        int32_t op = r->op_word();
        if ((op == OP_STATIC_TEXT || op == OP_DYNAMIC_TEXT) && r->chance(70)) {
            int32_t length = r->chance(70) ? 1 + r->below(40) : r->integer();
            put_word(&units, (uint32_t)length);
            put_word(&units, 0);
            put_word(&units, 0);
            put_word(&units, (uint32_t)op);
            int text_units =
                length > 0 ? (int)std::min<int64_t>(((int64_t)length + 16) / 16, 8) : 0;
            for (int b = 0; b < 16 * text_units; b++)
                units.push_back((uint8_t)(r->chance(10) ? 0 : 'A' + r->below(60)));
        } else {
            for (int k = 0; k < 3; k++) {
                if (r->chance(50))
                    put_real(&units, r->real());
                else
                    put_word(&units, (uint32_t)r->integer());
            }
            put_word(&units, (uint32_t)op);
        }
        i++;
    }
    if (units.size() > ARG_AREA_BYTES - 4) units.resize(ARG_AREA_BYTES - 4);
    int32_t count = (int32_t)(units.size() / 16);
    if (r->chance(25)) count = r->integer();
    std::vector<uint8_t> args;
    put_word(&args, (uint32_t)count);
    args.insert(args.end(), units.begin(), units.end());
    return args;
}

// One random command that is not quit: its code and arguments.
void hostile_command(hostile_random *r, int32_t *code, std::vector<uint8_t> *args) {
    static const int32_t weighted[] = {14, 14, 15, 15, 15, 15, 15, 17, 17, 16, 2, 2,
                                       12, 24, 13, 21, 9,  10, 6,  23, 20, 1,  18};
    args->clear();
    int pick = r->below(100);
    if (pick < 70)
        *code = weighted[r->below((int)(sizeof weighted / sizeof weighted[0]))];
    else if (pick < 95)
        *code = 1 + r->below(30); // every code but quit, and codes beyond the last
    else
        *code = r->integer() == 0 ? -1 : r->integer();
    if (*code == CMD_QUIT) *code = -1;

    switch (*code) {
    case CMD_ADD_OPS:
        *args = hostile_ops(r);
        return;
    case CMD_BEGIN_OBJECT:
    case CMD_SHOW:
    case CMD_HIDE:
    case CMD_DELETE:
    case CMD_CATEGORY:
    case CMD_OBJECT_MODE:
        args->resize(OBJECT_NAME_BYTES);
        r->name(args->data());
        put_word(args, (uint32_t)r->integer());
        return;
    default:
        break;
    }
    // Any other command: a count or value first, then words of any kind, of any length
    // the message allows (often shorter than the layout wants).
    int words = r->below(ARG_AREA_BYTES / 4 + 1);
    if (r->chance(60)) words = r->below(16);
    for (int i = 0; i < words; i++) {
        if (i == 0 || r->chance(40))
            put_word(args, (uint32_t)r->integer());
        else
            put_real(args, r->real());
    }
}

// A viewer under attack, with what the parent expects back from it.
struct attack {
    viewer_run run;
    hostile_random random;
    int32_t replies_due = 0; // view queries sent and not yet answered
    int32_t next_reply = 0;  // number of the viewer's next reply
    int32_t last_sent = -1;  // sequence number of the last message the viewer accepts
    long commands = 0;       // messages sent
};

// What the viewer's log says, for a failure message: the sanitizer's report when there
// is one, else the log's last lines.
std::string viewer_said(const attack *a) {
    std::string log = read_file(a->run.log_path);
    std::string report = sanitizer_report(log);
    if (!report.empty()) return "the viewer's log: " + report;
    return "the viewer's log ends: " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

// Sends one message with the link's counter; a view query among them is due an answer.
void send_counted(attack *a, int32_t code, const std::vector<uint8_t> &args) {
    a->last_sent = a->run.link->send_sequence;
    ASSERT_EQ(orv_send(a->run.link, code, args.data(), (int)args.size()), 1) << viewer_said(a);
    if (code == CMD_QUERY_VIEW) a->replies_due++;
    a->commands++;
}

// Reads every answer due and one more to a fresh query: each must be the next number.
void expect_answered(attack *a) {
    std::vector<uint8_t> none;
    send_counted(a, CMD_QUERY_VIEW, none);
    while (a->replies_due > 0) {
        int32_t sequence = -1, code = -1;
        uint8_t frame[sizeof(view_frame)];
        ASSERT_EQ(orv_receive(a->run.link, &sequence, &code, frame, sizeof frame, REPLY_TIMEOUT_MS),
                  (int)sizeof frame)
            << "no answer after " << a->commands << " messages; " << viewer_said(a);
        EXPECT_EQ(code, CMD_FIT);
        ASSERT_EQ(sequence, a->next_reply) << "a reply was lost or invented";
        a->next_reply++;
        a->replies_due--;
    }
}

// Messages the viewer must read whole and drop: each carries a view query, so an answer
// to any of them shows at the next check.
void send_dropped_frames(attack *a) {
    hostile_random *r = &a->random;
    uint8_t query[4] = {CMD_QUERY_VIEW, 0, 0, 0};
    // A number below the last accepted one.
    int32_t back = a->last_sent - 1 - r->below(5);
    ASSERT_EQ(orv_send_frame(a->run.link, back, 4, query, 4), 1) << viewer_said(a);
    // Payloads too long, from just over the limit to a megabyte.
    for (int length : {PAYLOAD_MAX + 1, PAYLOAD_MAX + 1 + r->below(4000), 1 << 20}) {
        std::vector<uint8_t> payload((size_t)length, 0xee);
        std::memcpy(payload.data(), query, 4);
        ASSERT_EQ(orv_send_frame(a->run.link, a->last_sent, length, payload.data(), length), 1)
            << viewer_said(a);
    }
    // Lengths that hold no code, down to the most negative: the header alone, or a
    // few bytes. Their numbers count as accepted.
    for (int length : {0, 1, 3, -1, std::numeric_limits<int32_t>::min()}) {
        ASSERT_EQ(orv_send_frame(a->run.link, a->last_sent, length, query, length > 0 ? length : 0),
                  1);
    }
    a->commands += 9;
}

// A well-formed message written in two pieces with a pause between them.
void send_in_pieces(attack *a) {
    std::vector<uint8_t> message;
    int32_t sequence = a->run.link->send_sequence++;
    put_word(&message, (uint32_t)sequence);
    put_word(&message, 4 + 12);
    put_word(&message, CMD_TARGET);
    for (int k = 0; k < 3; k++)
        put_real(&message, a->random.real());
    size_t cut = 1 + (size_t)a->random.below((int)message.size() - 1);
    ASSERT_EQ(orv_send_raw(a->run.link, message.data(), (int)cut), 1) << viewer_said(a);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(orv_send_raw(a->run.link, message.data() + cut, (int)(message.size() - cut)), 1)
        << viewer_said(a);
    a->last_sent = sequence;
    a->commands++;
}

// Shows every object a random name may have made, and asks for a paint.
void show_everything(attack *a) {
    static const char *const keys[] = {"$axes$",   "$string$", "$point$",  "$drlhol$",
                                       "$wirefm$", "$model1$", "$model2$", "$model3$",
                                       "$mblock$", "$other$",  "other"};
    for (const char *key : keys) {
        std::vector<uint8_t> name(OBJECT_NAME_BYTES, ' ');
        std::memcpy(name.data(), key, std::strlen(key));
        ASSERT_NO_FATAL_FAILURE(send_counted(a, CMD_SHOW, name));
    }
    ASSERT_NO_FATAL_FAILURE(send_counted(a, CMD_REDRAW, std::vector<uint8_t>()));
}

// Starts the viewer, with ASan's quarantine of freed memory kept small so the resident
// size follows what the viewer really holds.
void start(attack *a, uint32_t seed) {
    setenv("ASAN_OPTIONS", "quarantine_size_mb=16", 1);
    // NOTE: ORV_HOSTILE_SAVE names a file the viewer records what it received to, so a
    // failure can be replayed with orv -r and listed with orvlist.
    const char *save = std::getenv("ORV_HOSTILE_SAVE");
    a->run = save ? start_viewer({"-b", "hostile", "-s", save}) : start_viewer({"-b", "hostile"});
    unsetenv("ASAN_OPTIONS");
    ASSERT_NE(a->run.link, nullptr);
    // NOTE: ORV_HOSTILE_SEED varies the run (the default keeps it the same every time).
    const char *seed_text = std::getenv("ORV_HOSTILE_SEED");
    a->random.engine.seed(seed_text ? (uint32_t)std::strtoul(seed_text, nullptr, 10) : seed);
}

// Batches to run: ORV_HOSTILE_BATCHES for a long soak, else a run of well under a minute.
int batch_count() {
    const char *text = std::getenv("ORV_HOSTILE_BATCHES");
    int n = text ? std::atoi(text) : 0;
    return n >= 3 ? n : 60;
}

TEST(HostileInput, RandomCommandsLeaveTheViewerAnsweringWithFlatMemory) {
    attack a;
    start(&a, 20261222u);
    viewer_guard guard{&a.run};
    const int batches = batch_count(), per_batch = 150;
    std::vector<long> resident; // kB after each batch
    for (int batch = 0; batch < batches; batch++) {
        SCOPED_TRACE(testing::Message() << "batch " << batch);
        std::vector<uint8_t> args;
        send_counted(&a, CMD_RESET, args);
        for (int i = 0; i < per_batch; i++) {
            int32_t code;
            hostile_command(&a.random, &code, &args);
            ASSERT_NO_FATAL_FAILURE(send_counted(&a, code, args));
            if (a.random.chance(5)) {
                ASSERT_NO_FATAL_FAILURE(send_in_pieces(&a));
            }
        }
        if (batch % 3 == 1) {
            ASSERT_NO_FATAL_FAILURE(send_dropped_frames(&a));
        }
        ASSERT_NO_FATAL_FAILURE(show_everything(&a));
        ASSERT_NO_FATAL_FAILURE(expect_answered(&a));
        // NOTE: the viewer paints once no message waits; the pause lets this batch's
        // objects be compiled and drawn before the next batch arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        resident.push_back(resident_kb(a.run.link->pid));
        if (std::getenv("ORV_HOSTILE_TRACE"))
            std::printf("batch %d: resident %ld kB\n", batch, resident.back());
        ASSERT_GT(resident.back(), 0);
        ASSERT_EQ(sanitizer_report(read_file(a.run.log_path)), "");
    }
    // NOTE: the first third of the run fills the allocators' and the driver's pools; after
    // it the mean of the last third may not stand above the mean of the middle one by more
    // than a tenth (at least 8 MB): the largest scene so far sets a high-water mark that a
    // later, larger one raises a little, while memory that grows with the commands rises
    // in step with them.
    auto mean = [&](int from, int to) {
        long sum = 0;
        for (int i = from; i < to; i++)
            sum += resident[i];
        return sum / (to - from);
    };
    long middle_kb = mean(batches / 3, 2 * batches / 3), last_kb = mean(2 * batches / 3, batches);
    std::printf("hostile: %ld messages; resident %ld kB on average in the middle third of the "
                "run, %ld kB in the last\n",
                a.commands, middle_kb, last_kb);
    EXPECT_LE(last_kb, middle_kb + std::max(8 * 1024L, middle_kb / 10))
        << "memory grows with the run";

    // The reply pipe closed: answers fail to go out, everything else goes on.
    orv_close_output(a.run.link);
    for (int i = 0; i < per_batch; i++) {
        std::vector<uint8_t> args;
        int32_t code;
        hostile_command(&a.random, &code, &args);
        send_counted(&a, code, args);
    }
    send_counted(&a, CMD_QUERY_VIEW, std::vector<uint8_t>());
    EXPECT_EQ(quit_viewer(&a.run), 0) << read_file(a.run.log_path);
    EXPECT_EQ(sanitizer_report(read_file(a.run.log_path)), "");
}

TEST(HostileInput, InputEndingInsideAMessageOrAHugeLengthIsSurvived) {
    struct {
        const char *what;
        int32_t length;    // the length field of the last header
        int payload_bytes; // bytes of it sent before the input ends
    } cases[] = {
        {"cut short", 52, 20},
        {"huge length", std::numeric_limits<int32_t>::max(), 64 * 1024},
        {"header cut", 0, -4}, // only 4 bytes of a header
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        attack a;
        start(&a, 7u);
        viewer_guard guard{&a.run};
        for (int i = 0; i < 100; i++) {
            std::vector<uint8_t> args;
            int32_t code;
            hostile_command(&a.random, &code, &args);
            send_counted(&a, code, args);
        }
        ASSERT_NO_FATAL_FAILURE(expect_answered(&a));
        long before_kb = resident_kb(a.run.link->pid);
        if (c.payload_bytes < 0) {
            uint8_t header[4] = {};
            ASSERT_EQ(orv_send_raw(a.run.link, header, 4), 1);
        } else {
            std::vector<uint8_t> payload((size_t)c.payload_bytes, 0);
            payload[0] = CMD_QUERY_VIEW;
            ASSERT_EQ(orv_send_frame(a.run.link, a.run.link->send_sequence, c.length,
                                     payload.data(), c.payload_bytes),
                      1);
        }
        orv_close_input(a.run.link);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        EXPECT_EQ(orv_wait(a.run.link, 0, &status), 0) << "the viewer ended, status " << status;
        long after_kb = resident_kb(a.run.link->pid);
        EXPECT_LE(after_kb, before_kb + 16 * 1024) << "the length was taken as an allocation";
        int32_t sequence, code;
        uint8_t frame[sizeof(view_frame)];
        EXPECT_EQ(orv_receive(a.run.link, &sequence, &code, frame, sizeof frame, 200), -1)
            << "the cut message was answered";
        EXPECT_EQ(sanitizer_report(read_file(a.run.log_path)), "");
    }
}

} // namespace
