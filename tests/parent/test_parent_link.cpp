// The parent library over real child processes: /bin/cat echoes every byte sent, so
// the wire bytes of each sender can be read back; other children test the time-outs,
// exit statuses and failures.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "parent/orv_link.h"
#include "tests/support/test_alarm.h"
#include "tests/support/test_files.h"
#include "tests/support/viewer_process.h"

namespace {

// Vector equality compares length and contents together, so a single EXPECT_EQ on two of these
// catches a missing, extra or changed byte.
typedef std::vector<uint8_t> bytes;

// Little-endian layouts built field by field, the way the wire format lists them.
void add_i32(bytes *b, int32_t v) {
    // The value goes through an unsigned type so that shifting a negative number is plain bit
    // work: -2 becomes 0xfffffffe and is appended as fe ff ff ff.
    uint32_t u = (uint32_t)v;
    for (int k = 0; k < 4; k++)
        b->push_back((uint8_t)(u >> (8 * k)));
}
void add_f32(bytes *b, float v) {
    uint32_t u;
    // Copying the bits keeps the float's exact pattern, where a cast would convert the value. 0.5f
    // is 0x3f000000 and so goes out as 00 00 00 3f.
    std::memcpy(&u, &v, 4);
    add_i32(b, (int32_t)u);
}
void add_f64(bytes *b, double v) {
    uint64_t u;
    // The same bit copy as for floats, but over eight bytes, least significant first.
    std::memcpy(&u, &v, 8);
    for (int k = 0; k < 8; k++)
        b->push_back((uint8_t)(u >> (8 * k)));
}
void add_text(bytes *b, const char *text) {
    // Neither a terminator nor padding is added, so a caller laying out an eight-byte name has to
    // spell out its trailing spaces.
    b->insert(b->end(), text, text + std::strlen(text));
}

// Reads exactly n bytes of what the child wrote, or fewer when 5 s pass first.
bytes read_echo(orv_link *link, size_t n) {
    bytes out(n);
    size_t got = 0;
    while (got < n) {
        // A pipe may hand over a message in pieces, so the loop goes on until n bytes are in. The
        // 5 s limit starts afresh with each wait; a time-out or a poll error ends the loop with
        // what has arrived.
        pollfd waiting = {link->from_child, POLLIN, 0};
        if (poll(&waiting, 1, 5000) <= 0) break;
        ssize_t r = read(link->from_child, out.data() + got, n - got);
        // A result of 0 is the end of the pipe: the child has closed its output, and waiting
        // longer would bring nothing.
        if (r <= 0) break;
        got += (size_t)r;
    }
    // The buffer was made n bytes long up front. Cutting it to what arrived lets callers recognise
    // a short read by the size alone.
    out.resize(got);
    return out;
}

// One echoed message: its header fields and payload.
struct echoed {
    int32_t sequence;
    int32_t length;
    bytes payload;
};

echoed read_message(orv_link *link) {
    // The value -99 marks a header that could not be read in full. The split-list test relies on
    // it to recognise the end of the stream, so it must differ from the lengths real messages
    // carry.
    echoed m = {-99, -99, {}};
    bytes header = read_echo(link, 8);
    if (header.size() != 8) return m;
    m.sequence = get_i32(header.data());
    m.length = get_i32(header.data() + 4);
    // A zero or negative length reads no payload, which keeps a bad header from being turned into
    // a huge size_t. The payload can still come back shorter than length, so callers check its
    // size before indexing into it.
    if (m.length > 0) m.payload = read_echo(link, (size_t)m.length);
    return m;
}

orv_link *spawn_cat() {
    // The list holds the arguments after the program name and ends with a null pointer; cat gets
    // none and therefore copies its input to its output.
    const char *args[] = {nullptr};
    return orv_spawn("/bin/cat", args, nullptr);
}

void finish(orv_link *link) {
    // Closing the input gives the child its end of file, on which it exits by itself. Without this
    // step cat would go on reading and the wait below would run into its limit. The link is freed
    // here, so the caller must not use it afterwards.
    orv_close_input(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(status, 0);
    orv_free(link);
}

// A typed sender and the code and argument bytes it must put on the wire.
struct sender_case {
    const char *what;
    // A std::function holds both the plain senders, such as orv_quit, and the lambdas that bind
    // arguments to a sender.
    std::function<int(orv_link *)> send;
    int32_t code;
    // The argument bytes exclude the command code, which the test checks apart from them; the
    // length on the wire is therefore four more than this size.
    bytes args;
};

std::vector<sender_case> sender_cases() {
    std::vector<sender_case> cases;
    // The layout runs at once and the case keeps the finished bytes, so the expected bytes are
    // built by hand and do not pass through the library under test.
    auto add = [&](const char *what, std::function<int(orv_link *)> send, int32_t code,
                   std::function<void(bytes *)> layout) {
        bytes args;
        layout(&args);
        cases.push_back({what, send, code, args});
    };
    auto none = [](bytes *) {};
    add("quit", orv_quit, 0, none);
    add("reset", orv_reset, 1, none);
    add("redraw", orv_redraw, 2, none);
    add(
        "azimuth", [](orv_link *l) { return orv_azimuth(l, 0.5f); }, 3,
        [](bytes *b) { add_f32(b, 0.5f); });
    add(
        "dip", [](orv_link *l) { return orv_dip(l, -0.25f); }, 4,
        [](bytes *b) { add_f32(b, -0.25f); });
    add(
        "fov", [](orv_link *l) { return orv_fov(l, 0.6981317f); }, 5,
        [](bytes *b) { add_f32(b, 0.6981317f); });
    add(
        "depth", [](orv_link *l) { return orv_depth(l, -0.1f, -3.4f); }, 6,
        [](bytes *b) {
            add_f32(b, -0.1f);
            add_f32(b, -3.4f);
        });
    add(
        "target", [](orv_link *l) { return orv_target(l, 1, 2, 3); }, 7,
        [](bytes *b) { add_f32(b, 1), add_f32(b, 2), add_f32(b, 3); });
    add(
        "eye", [](orv_link *l) { return orv_eye(l, 4, -5, 10); }, 8,
        [](bytes *b) { add_f32(b, 4), add_f32(b, -5), add_f32(b, 10); });
    add(
        "fit",
        [](orv_link *l) {
            // The values differ from field to field where they can, so swapped triples show up.
            // The four triples go out in declaration order as twelve floats, 48 bytes of
            // arguments.
            view_frame f = {{100, 200, 50}, {10, 11, 4}, {1, 0, 0}, {0, 0.5f, 0.75f}};
            return orv_fit(l, &f);
        },
        9,
        [](bytes *b) {
            const float v[] = {100, 200, 50, 10, 11, 4, 1, 0, 0, 0, 0.5f, 0.75f};
            for (float x : v)
                add_f32(b, x);
        });
    add(
        "category", [](orv_link *l) { return orv_category(l, "geology"); }, 10,
        [](bytes *b) { add_text(b, "geology "); });
    // Three names of eight bytes, padded with spaces, come before the two integers: 24 + 8 = 32
    // bytes of arguments.
    add(
        "reserved 11", [](orv_link *l) { return orv_reserved_11(l, "a", "bb", "ccc", 7, -8); }, 11,
        [](bytes *b) {
            add_text(b, "a       bb      ccc     ");
            add_i32(b, 7), add_i32(b, -8);
        });
    // This name fills its eight bytes exactly, so no padding and no terminator follows it.
    add(
        "delete", [](orv_link *l) { return orv_delete(l, "$wirefm$"); }, 12,
        [](bytes *b) { add_text(b, "$wirefm$"); });
    add(
        "delete, a long name is cut", [](orv_link *l) { return orv_delete(l, "toolongname"); }, 12,
        [](bytes *b) { add_text(b, "toolongn"); });
    add(
        "colours",
        [](orv_link *l) {
            const float rgb[] = {1, 0, 0, 0, 0.5f, 1};
            return orv_colours(l, rgb, 2);
        },
        13,
        [](bytes *b) {
            add_i32(b, 2);
            add_f32(b, 1), add_f32(b, 0), add_f32(b, 0);
            add_f32(b, 0), add_f32(b, 0.5f), add_f32(b, 1);
        });
    // The count is sent as given, but no colours follow it. The null pointer checks that the
    // sender does not try to read any for a count below zero.
    add(
        "colours, a negative count goes alone",
        [](orv_link *l) { return orv_colours(l, nullptr, -1); }, 13,
        [](bytes *b) { add_i32(b, -1); });
    add(
        "begin object", [](orv_link *l) { return orv_begin_object(l, "AB"); }, 14,
        [](bytes *b) { add_text(b, "AB      "); });
    add(
        "add ops",
        [](orv_link *l) {
            // Two units of 16 bytes, numbered 1 to 32, so that a lost, moved or repeated byte
            // shows. The contents are no real entries, since orv_add_ops is expected to pass them
            // on as they are.
            uint8_t units[32];
            for (int i = 0; i < 32; i++)
                units[i] = (uint8_t)(i + 1);
            return orv_add_ops(l, units, 2);
        },
        15,
        [](bytes *b) {
            add_i32(b, 2);
            for (int i = 0; i < 32; i++)
                b->push_back((uint8_t)(i + 1));
        });
    add(
        "hide", [](orv_link *l) { return orv_hide(l, "$axes$"); }, 16,
        [](bytes *b) { add_text(b, "$axes$  "); });
    // An empty name is still a full field on the wire: eight spaces.
    add(
        "show", [](orv_link *l) { return orv_show(l, ""); }, 17,
        [](bytes *b) { add_text(b, "        "); });
    add(
        "light", [](orv_link *l) { return orv_light(l, 0.1f, 0.2f, 0.9f); }, 19,
        [](bytes *b) { add_f32(b, 0.1f), add_f32(b, 0.2f), add_f32(b, 0.9f); });
    add(
        "background", [](orv_link *l) { return orv_background(l, 4); }, 20,
        [](bytes *b) { add_i32(b, 4); });
    // The count is followed by a zero word, and the doubles begin eight bytes into the arguments.
    // Two planes make 8 + 2 * 32 = 72 bytes.
    add(
        "clip planes",
        [](orv_link *l) {
            const double planes[2][4] = {{0, 0, 1, -5}, {1, 0, 0, 2.5}};
            return orv_clip_planes(l, planes, 2);
        },
        21,
        [](bytes *b) {
            add_i32(b, 2), add_i32(b, 0);
            for (double v : {0.0, 0.0, 1.0, -5.0, 1.0, 0.0, 0.0, 2.5})
                add_f64(b, v);
        });
    // With no planes both leading words are still sent, so the arguments are eight bytes and not
    // empty.
    add(
        "clip planes, none", [](orv_link *l) { return orv_clip_planes(l, nullptr, 0); }, 21,
        [](bytes *b) { add_i32(b, 0), add_i32(b, 0); });
    add("reserved 22", orv_reserved_22, 22, none);
    add(
        "transparency", [](orv_link *l) { return orv_transparency(l, 0.5f); }, 23,
        [](bytes *b) { add_f32(b, 0.5f); });
    add(
        "object mode", [](orv_link *l) { return orv_object_mode(l, "x", 3); }, 24,
        [](bytes *b) {
            add_text(b, "x       ");
            add_i32(b, 3);
        });
    return cases;
}

TEST(ParentLink, TypedSendersPutTheirLayoutsOnTheWire) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    std::vector<sender_case> cases = sender_cases();
    // Sending and reading back go in step: each message is taken off the pipe before the next is
    // sent, so i is also the sequence number expected, counted from 0 on a new link. A sender that
    // sent two messages or none would upset the cases after it.
    for (size_t i = 0; i < cases.size(); i++) {
        const sender_case &c = cases[i];
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.send(link), 1);
        echoed m = read_message(link);
        EXPECT_EQ(m.sequence, (int32_t)i) << "every message takes the next number";
        EXPECT_EQ(m.length, 4 + (int32_t)c.args.size());
        // This has to be an ASSERT, because the lines below read the code from the first four
        // bytes and step past them.
        ASSERT_EQ(m.payload.size(), 4 + c.args.size());
        EXPECT_EQ(get_i32(m.payload.data()), c.code);
        EXPECT_EQ(bytes(m.payload.begin() + 4, m.payload.end()), c.args);
    }
    EXPECT_EQ(link->send_sequence, (int32_t)cases.size());
    finish(link);
}

TEST(ParentLink, OneMessageByteForByte) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(orv_azimuth(link, 0.5f), 1);
    // Read in fours: sequence 0, length 8 (the code and one float), code 3, then 0.5f as
    // 0x3f000000. The bytes are written out by hand so that the test does not lean on the add_
    // helpers.
    const bytes expected = {0, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0x3f};
    EXPECT_EQ(read_echo(link, expected.size()), expected);
    finish(link);
}

TEST(ParentLink, ForgedFramesAndRawBytesPassUnchanged) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    const uint8_t payload[] = {2, 0, 0, 0, 9, 9};
    // The header claims sequence -2 and 2000 bytes while six follow. The echo is read by its raw
    // size, since read_message would trust the 2000 and wait for bytes that do not come.
    ASSERT_EQ(orv_send_frame(link, -2, 2000, payload, sizeof payload), 1);
    const bytes forged = {0xfe, 0xff, 0xff, 0xff, 0xd0, 0x07, 0, 0, 2, 0, 0, 0, 9, 9};
    EXPECT_EQ(read_echo(link, forged.size()), forged);
    EXPECT_EQ(link->send_sequence, 0) << "a forged header does not use the counter";
    const uint8_t raw[] = {1, 2, 3};
    ASSERT_EQ(orv_send_raw(link, raw, 3), 1);
    EXPECT_EQ(read_echo(link, 3), bytes(raw, raw + 3));
    ASSERT_EQ(orv_redraw(link), 1);
    // Neither the forged frame nor the raw bytes took a number, so the first ordinary message is
    // still number 0.
    EXPECT_EQ(read_message(link).sequence, 0);
    finish(link);
}

TEST(ParentLink, ReceiveKeepsWhatFitsAndStaysOnTheNextMessage) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    bytes hundred;
    for (int i = 0; i < 100; i++)
        hundred.push_back((uint8_t)i);
    ASSERT_EQ(orv_send(link, 9, hundred.data(), (int)hundred.size()), 1);
    ASSERT_EQ(orv_send(link, 18, nullptr, 0), 1);
    int32_t sequence = -1, code = -1;
    uint8_t args[10];
    // Of the 100 argument bytes the buffer takes 10, and the result is the number kept. The other
    // 90 have to be read and dropped, or the next receive would take them for a header.
    EXPECT_EQ(orv_receive(link, &sequence, &code, args, sizeof args, 5000), 10);
    EXPECT_EQ(sequence, 0);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(bytes(args, args + 10), bytes(hundred.begin(), hundred.begin() + 10));
    // A message without arguments gives 0, which is a success; failure is -1, so callers must not
    // test the result as a plain truth value.
    EXPECT_EQ(orv_receive(link, &sequence, &code, args, sizeof args, 5000), 0);
    EXPECT_EQ(sequence, 1);
    EXPECT_EQ(code, 18);
    // A reply whose length cannot hold a code is a failure, not a message.
    ASSERT_EQ(orv_send_frame(link, 2, 3, "abc", 3), 1);
    EXPECT_EQ(orv_receive(link, &sequence, &code, args, sizeof args, 5000), -1);
    finish(link);
}

TEST(ParentLink, QueryViewDecodesTheCodeNineAnswer) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    const float values[12] = {1, 2, 3, 15.25f, 11.5f, 4, 1, -0.0f, 0, 0, 0.5f, 0.866f};
    bytes answer;
    for (float v : values)
        add_f32(&answer, v);
    // NOTE: cat echoes this first, so it stands where the viewer's answer would.
    ASSERT_EQ(orv_send_frame(link, 0, 52, nullptr, 0), 1);
    // The answer is sent in three pieces that the reader sees as one message, because a pipe keeps
    // no borders between writes. The header's 52 is 4 bytes of code plus twelve floats of 4.
    ASSERT_EQ(orv_send_raw(link, "\x09\0\0\0", 4), 1);
    ASSERT_EQ(orv_send_raw(link, answer.data(), (int)answer.size()), 1);
    view_frame frame;
    ASSERT_EQ(orv_query_view(link, &frame, 5000), 1);
    // The frame is walked as one run of twelve floats starting at centre, so the check depends on
    // the struct keeping its fields in wire order without gaps.
    const float *got = &frame.centre[0];
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(got[i], values[i]) << "field " << i;
    // The echo of the query itself is next: code 18, which is not an answer.
    EXPECT_EQ(orv_query_view(link, &frame, 5000), 0);
    finish(link);
}

// Walks one message's units as the viewer does; the number of units the walk covers.
int walk_units(const uint8_t *units, int count) {
    int i = 0;
    while (i < count) {
        // The operation code is the last of a unit's four words, and a text entry keeps its length
        // in the first.
        int32_t op = get_i32(units + 16 * i + 12);
        // Skips the text units; the i++ below then steps over the entry itself. A text of 40 takes
        // (40 + 16) / 16 = 3 units, so i moves by 4. A text that runs past count leaves i above
        // count, which is what the caller compares against.
        if (op == 12 || op == 13) i += (get_i32(units + 16 * i) + 16) / 16;
        i++;
    }
    return i;
}

TEST(ParentLink, LongOpListsAreSplitWithoutPartingATextFromItsEntry) {
    orv_ops ops;
    orv_ops_init(&ops);
    const std::string long_text(40, 'w'); // 1 entry + 3 text units
    // Every fifth entry is a text, its length going through 5, 10 and so on up to 40, under codes
    // 12 and 13 in turn. Groups of differing sizes make message borders fall at uneven places.
    for (int i = 0; ops.count < 200; i++) {
        if (i % 5 == 4)
            ASSERT_EQ(orv_op_text(&ops, 12 + i % 2, long_text.substr(0, 1 + i % 40).c_str()), 1);
        else
            ASSERT_EQ(orv_op3(&ops, 8, (float)i, 0, 0), 1);
    }
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(orv_send_ops(link, &ops), 1);
    // With its input closed cat exits after the last byte, so the loop below ends at once on the
    // end of the pipe and not after a 5 s wait.
    orv_close_input(link);
    bytes joined;
    std::vector<int> counts;
    for (;;) {
        echoed m = read_message(link);
        if (m.length == -99) break;
        SCOPED_TRACE("message " + std::to_string(counts.size()));
        ASSERT_GE(m.payload.size(), 8u);
        EXPECT_EQ(get_i32(m.payload.data()), 15);
        int n = get_i32(m.payload.data() + 4);
        EXPECT_LE(n, ORV_OPS_PER_MESSAGE);
        // The length covers the code, the count and the units: for 63 units, 8 + 16 * 63 = 1016.
        EXPECT_EQ(m.length, 8 + 16 * n);
        EXPECT_EQ(walk_units(m.payload.data() + 8, n), n) << "a text runs past its message";
        counts.push_back(n);
        joined.insert(joined.end(), m.payload.begin() + 8, m.payload.end());
    }
    EXPECT_EQ(joined, bytes(ops.units, ops.units + 16 * ops.count)) << "units in order, none lost";
    ASSERT_GE(counts.size(), 4u);
    // Each message but the last is as full as whole groups allow: the next group (at
    // most 4 units here) would not have fitted.
    for (size_t k = 0; k + 1 < counts.size(); k++)
        EXPECT_GT(counts[k] + 4, ORV_OPS_PER_MESSAGE) << k;
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    orv_free(link);
    orv_ops_free(&ops);
}

// The bytes that reach a child writing its input to a file, sent by send.
bytes sent_through_a_file(const std::function<int(orv_link *)> &send, const std::string &path) {
    // A file takes the output because the parent does not read while it sends. With an echoing
    // child a list of megabytes would fill the return pipe, and both sides would then wait for
    // each other. The quotes keep spaces in the path together; a path holding a single quote would
    // break the command.
    const std::string script = "cat > '" + path + "'";
    const char *args[] = {"-c", script.c_str(), nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    if (!link) return {};
    EXPECT_EQ(send(link), 1);
    // Waiting for the child's exit comes before opening the file, so the file is complete when it
    // is read.
    finish(link);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    bytes out;
    int c;
    // A file that cannot be opened gives an empty result, which the callers catch by asserting a
    // size above zero.
    while (f && (c = std::fgetc(f)) != EOF)
        out.push_back((uint8_t)c);
    if (f) std::fclose(f);
    return out;
}

// A streaming list's flush: its messages sent on the link.
int send_messages(void *link, const orv_ops *messages) {
    // The context pointer given to orv_ops_stream is the link itself, and the send's result goes
    // back so that the list can learn of a failure.
    return orv_send_ops((orv_link *)link, messages);
}

// A list built in one go and sent, and the same list streamed to the viewer as it is
// built, put the same bytes on the wire (the same command-15 messages), and the
// streaming list never grows past its bound, whatever the texts across the chunks.
TEST(ParentLink, AStreamingListSendsTheBytesOfTheWholeListInBoundedMemory) {
    const std::string longest(ORV_TEXT_MAX, 't');
    struct shape {
        const char *what;
        std::function<void(orv_ops *)> build;
    };
    const shape shapes[] = {
        {"entries alone, five chunks",
         [](orv_ops *ops) {
             for (int i = 0; i < 20000; i++)
                 orv_op3(ops, 8, (float)i, 1, 2);
         }},
        {"texts of every length among entries",
         [&](orv_ops *ops) {
             for (int i = 0; i < 3000; i++) {
                 // An ordinary entry before each text, with text lengths running from 1 up to the
                 // longest, shifts the point at which a chunk fills so that it meets groups in
                 // many positions.
                 orv_op_int(ops, 17, i);
                 orv_op_text(ops, 12 + i % 2, longest.substr(0, 1 + i % ORV_TEXT_MAX).c_str());
             }
         }},
        {"the longest text again and again",
         [&](orv_ops *ops) {
             for (int i = 0; i < 400; i++) {
                 orv_op(ops, 9);
                 orv_op_text(ops, 13, longest.c_str());
             }
         }},
        {"fewer units than a chunk", [](orv_ops *ops) { orv_op3(ops, 8, 1, 2, 3); }},
    };
    const std::string folder = test_folder();
    for (const shape &s : shapes) {
        SCOPED_TRACE(s.what);
        bytes whole = sent_through_a_file(
            [&](orv_link *link) {
                orv_ops ops;
                orv_ops_init(&ops);
                s.build(&ops);
                int ok = orv_send_ops(link, &ops);
                orv_ops_free(&ops);
                return ok;
            },
            folder + "/whole");
        int capacity = 0;
        bytes streamed = sent_through_a_file(
            [&](orv_link *link) {
                orv_ops ops;
                orv_ops_init(&ops);
                // Streaming has to be switched on before the first entry is added, so that full
                // chunks leave while the list is being built.
                orv_ops_stream(&ops, send_messages, link);
                s.build(&ops);
                // The capacity is taken after building but before the list is freed. Even the
                // shape with a single entry must show the full bound, so the test expects an exact
                // size and not merely an upper limit.
                capacity = ops.capacity;
                // This sends the units left over from the last chunk; without it the tail of the
                // list would be missing from the file.
                int ok = orv_ops_flush(&ops);
                EXPECT_EQ(ops.count, 0);
                orv_ops_free(&ops);
                return ok;
            },
            folder + "/streamed");
        ASSERT_GT(whole.size(), 0u);
        EXPECT_TRUE(streamed == whole)
            << streamed.size() << " bytes streamed, " << whole.size() << " sent whole";
        EXPECT_EQ(capacity, ORV_OPS_STREAM_UNITS);
    }
}

// The list as one orv_add_ops per message, the messages parted as the viewer walks
// them: as many whole groups (an entry and its text units) as 63 units hold.
int send_one_message_at_a_time(orv_link *link, const orv_ops *ops) {
    int ok = 1;
    for (int start = 0; start < ops->count;) {
        int end = start;
        while (end < ops->count) {
            int units = 1;
            int32_t op = get_i32(ops->units + 16 * end + 12);
            // A text entry counts together with its units, read from its length word: length 16
            // gives 1 + (16 + 16) / 16 = 3 units.
            if (op == 12 || op == 13) units = 1 + (get_i32(ops->units + 16 * end) + 16) / 16;
            // The test for end > start lets a group open a message whatever its size, so the outer
            // loop moves forward on each pass. With 100 plain entries the messages hold 63 and 37
            // units.
            if (end > start && end - start + units > ORV_OPS_PER_MESSAGE) break;
            end += units;
        }
        // A length word that points past the list would carry end beyond the last unit; this keeps
        // the send within the list's own units.
        end = std::min(end, ops->count);
        ok &= orv_add_ops(link, ops->units + 16 * start, end - start);
        start = end;
    }
    return ok;
}

// orv_send_ops writes many messages at a time; the wire carries exactly the messages,
// numbers and order of one orv_add_ops per message, for lists of one message, of
// texts, of groups that fill a message alone, and of more messages than one write takes,
// from a counter that does not start at 0.
TEST(ParentLink, ManyMessagesToAWritePutTheBytesOfOneMessageAtATime) {
    const std::string longest(ORV_TEXT_MAX, 'L');
    struct shape {
        const char *what;
        std::function<void(orv_ops *)> build;
    };
    const shape shapes[] = {
        {"one entry", [](orv_ops *ops) { orv_op3(ops, 8, 1, 2, 3); }},
        {"exactly one full message",
         [](orv_ops *ops) {
             // A list that fills a message exactly must not be followed by an empty second one.
             for (int i = 0; i < ORV_OPS_PER_MESSAGE; i++)
                 orv_op3(ops, 8, (float)i, 0, 0);
         }},
        {"texts of every length among entries",
         [&](orv_ops *ops) {
             for (int i = 0; i < 2000; i++) {
                 orv_op_int(ops, 17, i);
                 orv_op_text(ops, 12 + i % 2,
                             longest.substr(0, 1 + (i * 7) % ORV_TEXT_MAX).c_str());
             }
         }},
        {"groups that are a message of their own",
         [&](orv_ops *ops) {
             for (int i = 0; i < 300; i++) {
                 orv_op_text(ops, 13, longest.c_str());
                 if (i % 3 == 0) orv_op(ops, 9);
             }
         }},
        {"many messages, several writes",
         [](orv_ops *ops) {
             // 150000 entries make 2381 messages of up to 63 units, about 2.4 MB.
             for (int i = 0; i < 150000; i++)
                 orv_op3(ops, 8, (float)i, (float)-i, 0.5f);
         }},
    };
    const std::string folder = test_folder();
    for (const shape &s : shapes) {
        SCOPED_TRACE(s.what);
        orv_ops ops;
        orv_ops_init(&ops);
        s.build(&ops);
        int32_t after[2] = {0, 0};
        bytes sent[2];
        for (int way = 0; way < 2; way++)
            sent[way] = sent_through_a_file(
                [&](orv_link *link) {
                    // The redraw takes number 0 in both ways of sending, so a batch writer that
                    // numbered its messages from 0 would give different bytes.
                    orv_redraw(link); // the list's numbers start at 1
                    int ok = way == 0 ? send_one_message_at_a_time(link, &ops)
                                      : orv_send_ops(link, &ops);
                    after[way] = link->send_sequence;
                    return ok;
                },
                folder + "/way" + std::to_string(way));
        // The redraw alone is 12 bytes, 8 of header and 4 of code; more than that proves that the
        // list reached the file too.
        ASSERT_GT(sent[0].size(), 12u);
        EXPECT_TRUE(sent[1] == sent[0])
            << sent[1].size() << " bytes many to a write, " << sent[0].size() << " one at a time";
        EXPECT_EQ(after[1], after[0]);
        // One number went to the redraw and the rest to the list, which ties orv_ops_messages to
        // the messages really sent.
        EXPECT_EQ(after[1], 1 + orv_ops_messages(&ops));
        orv_ops_free(&ops);
    }
}

// A flush that fails is remembered: the list's flush says so at the end.
TEST(ParentLink, AStreamingListTellsOfAFailedFlush) {
    orv_ops ops;
    orv_ops_init(&ops);
    int calls = 0;
    orv_ops_stream(
        &ops,
        [](void *count, const orv_ops *) {
            // The lambda captures nothing so that it can serve as a plain function pointer; the
            // counter reaches it through the context pointer. Returning 0 reports a failed flush.
            ++*(int *)count;
            return 0;
        },
        &calls);
    for (int i = 0; i < 10000; i++)
        orv_op3(&ops, 8, 0, 0, 0);
    // Two calls or more show that the list goes on flushing after a failure and does not stop at
    // the first.
    EXPECT_GE(calls, 2);
    EXPECT_EQ(orv_ops_flush(&ops), 0);
    orv_ops_free(&ops);
}

TEST(ParentLink, AnEmptyListSendsNothing) {
    orv_ops ops;
    orv_ops_init(&ops);
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    // Nothing to send counts as success, and no number is used up.
    EXPECT_EQ(orv_send_ops(link, &ops), 1);
    EXPECT_EQ(link->send_sequence, 0);
    finish(link);
}

// Texts take (length + 16) / 16 units after their entry, zero-padded.
class OpText : public ::testing::TestWithParam<int> {};

TEST_P(OpText, TakesItsUnitsAfterTheEntry) {
    const int length = GetParam();
    std::string text;
    for (int i = 0; i < length; i++)
        text += (char)('a' + i % 26);
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_EQ(orv_op3(&ops, 7, 0, 0, 1), 1);
    ASSERT_EQ(orv_op_text(&ops, 13, text.c_str()), 1);
    // The division leaves room for at least one zero byte after the text: length 15 takes one
    // unit, while 16 takes two, the second all zeros.
    const int text_units = (length + 16) / 16;
    ASSERT_EQ(ops.count, 2 + text_units);
    // The text entry is the second in the list, one unit of 16 bytes in. The entry ahead of it
    // checks that the offset is counted from the end of the list and not from its start.
    const uint8_t *entry = ops.units + 16;
    EXPECT_EQ(get_i32(entry), length);
    EXPECT_EQ(get_i32(entry + 4), 0);
    EXPECT_EQ(get_i32(entry + 8), 0);
    EXPECT_EQ(get_i32(entry + 12), 13);
    const uint8_t *stored = entry + 16;
    EXPECT_EQ(std::string((const char *)stored, length), text);
    for (int i = length; i < 16 * text_units; i++)
        EXPECT_EQ(stored[i], 0) << i;
    orv_ops_free(&ops);
    EXPECT_EQ(ops.count, 0);
}

// The lengths stand on both sides of the unit borders: 15 takes one unit, 16 and 31 take two, 32
// takes three.
INSTANTIATE_TEST_SUITE_P(Lengths, OpText, ::testing::Values(1, 15, 16, 31, 32, ORV_TEXT_MAX));

TEST(ParentLink, OpListEntriesCarryTheirOperandWords) {
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_EQ(orv_op(&ops, 3), 1);
    // The bit 0x80 is kept in the code word: 8 | 0x80 is 136. The text codes refuse the same bit,
    // as the test of refused entries shows.
    ASSERT_EQ(orv_op3(&ops, 8 | 0x80, 1.5f, -2, 3), 1);
    ASSERT_EQ(orv_op_int(&ops, 10, 5), 1);
    // The style entry takes no code argument; it writes 27 itself, with an integer in the first
    // word and a float in the second.
    ASSERT_EQ(orv_op_style(&ops, 2, 0.25f), 1);
    bytes expected;
    add_i32(&expected, 0), add_i32(&expected, 0), add_i32(&expected, 0), add_i32(&expected, 3);
    add_f32(&expected, 1.5f), add_f32(&expected, -2), add_f32(&expected, 3);
    add_i32(&expected, 136);
    add_i32(&expected, 5), add_i32(&expected, 0), add_i32(&expected, 0), add_i32(&expected, 10);
    add_i32(&expected, 2), add_f32(&expected, 0.25f), add_i32(&expected, 0);
    add_i32(&expected, 27);
    EXPECT_EQ(bytes(ops.units, ops.units + 16 * ops.count), expected);
    orv_ops_free(&ops);
}

TEST(ParentLink, RefusedEntriesLeaveTheListAsItWas) {
    orv_ops ops;
    orv_ops_init(&ops);
    const std::string too_long(ORV_TEXT_MAX + 1, 'x');
    EXPECT_EQ(orv_op_text(&ops, 12, ""), 0) << "a text of length 0 ends the viewer's reading";
    EXPECT_EQ(orv_op_text(&ops, 12, too_long.c_str()), 0) << "it would not fit one message";
    EXPECT_EQ(orv_op_text(&ops, 8, "x"), 0);
    EXPECT_EQ(orv_op_text(&ops, 12 | 0x80, "x"), 0);
    EXPECT_EQ(orv_op(&ops, 12), 0) << "a text entry without its text";
    EXPECT_EQ(orv_op3(&ops, 13, 1, 2, 3), 0);
    // Under a text code the 4 would be read as a length, and the walk would skip (4 + 16) / 16 = 1
    // unit, swallowing the entry that came next. That is why the numeric adders refuse 12 and 13.
    EXPECT_EQ(orv_op_int(&ops, 12, 4), 0);
    EXPECT_EQ(ops.count, 0);
    orv_ops_free(&ops);
}

TEST(ParentLink, ALongestTextTravelsWholeInAMessageOfItsOwn) {
    orv_ops ops;
    orv_ops_init(&ops);
    ASSERT_EQ(orv_op3(&ops, 8, 1, 2, 3), 1);
    ASSERT_EQ(orv_op_text(&ops, 12, std::string(ORV_TEXT_MAX, 't').c_str()), 1);
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    ASSERT_EQ(orv_send_ops(link, &ops), 1);
    // The two reads run in the order written, since declarators in one statement are evaluated
    // from left to right; the first takes the lone entry, the second the text.
    echoed first = read_message(link), second = read_message(link);
    EXPECT_EQ(get_i32(first.payload.data() + 4), 1);
    EXPECT_EQ(get_i32(second.payload.data() + 4), ORV_OPS_PER_MESSAGE);
    EXPECT_LE(second.length, 4 + RECORD_ARG_BYTES) << "a recording keeps the whole message";
    finish(link);
    orv_ops_free(&ops);
}

TEST(ParentLink, ReceiveTimesOutOnASilentChild) {
    const char *args[] = {"5", nullptr};
    orv_link *link = orv_spawn("/bin/sleep", args, nullptr);
    ASSERT_NE(link, nullptr);
    int32_t sequence, code;
    uint8_t bytes_in[8];
    EXPECT_EQ(orv_receive(link, &sequence, &code, bytes_in, sizeof bytes_in, 200), -1);
    int status = -1;
    // A receive gives -1 for a time-out and for an ended child alike. Waiting 0 ms just asks
    // whether the child has ended, and 0 means that it is still running.
    EXPECT_EQ(orv_wait(link, 0, &status), 0) << "the child is still running: it was a time-out";
    orv_kill(link);
    ASSERT_EQ(orv_wait(link, 5000, &status), 1);
    // A child ended by a signal is reported as 128 plus the signal's number, as shells do; SIGKILL
    // is 9, which gives 137.
    EXPECT_EQ(status, 128 + 9);
    orv_free(link);
}

// Children that end by themselves, and the status each one gives.
struct exit_case {
    const char *binary;
    const char *script; // for /bin/sh -c, or nullptr
    int status;
};

class ChildStatus : public ::testing::TestWithParam<exit_case> {};

TEST_P(ChildStatus, WaitGivesTheExitCodeOrTheSignal) {
    const exit_case c = GetParam();
    const char *shell_args[] = {"-c", c.script, nullptr};
    const char *no_args[] = {nullptr};
    // The null script picks the empty argument list; a shell case gets its script after -c.
    orv_link *link = orv_spawn(c.binary, c.script ? shell_args : no_args, nullptr);
    ASSERT_NE(link, nullptr);
    int status = -1;
    ASSERT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(status, c.status);
    // The system hands over a child's status once, so the second answer has to come from what the
    // link remembers.
    int again = -1;
    EXPECT_EQ(orv_wait(link, 0, &again), 1) << "asking again gives the same answer";
    EXPECT_EQ(again, c.status);
    orv_free(link);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ChildStatus,
                         ::testing::Values(exit_case{"/bin/true", nullptr, 0},
                                           exit_case{"/bin/false", nullptr, 1},
                                           exit_case{"/bin/sh", "exit 7", 7},
                                           exit_case{"/bin/sh", "kill -TERM $$", 128 + 15}));

TEST(ParentLink, AMissingBinaryGivesNoLink) {
    const char *args[] = {nullptr};
    // Both failures show as a null link in the parent: a program that cannot be started, and a log
    // file whose folder does not exist.
    EXPECT_EQ(orv_spawn("/nonexistent/orv", args, nullptr), nullptr);
    EXPECT_EQ(orv_spawn("/bin/cat", args, "/nonexistent-folder/log"), nullptr);
}

TEST(ParentLink, StandardErrorGoesToTheLogFile) {
    const std::string log = temp_path("child.log");
    const char *args[] = {"-c", "echo to-the-log >&2; echo to-the-pipe", nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, log.c_str());
    ASSERT_NE(link, nullptr);
    int status = -1;
    ASSERT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(read_file(log), "to-the-log\n");
    // The child has already ended, but what it wrote stays in the pipe until it is read. Twelve
    // bytes are the text and its newline, with nothing from standard error among them.
    EXPECT_EQ(read_echo(link, 12),
              bytes({'t', 'o', '-', 't', 'h', 'e', '-', 'p', 'i', 'p', 'e', '\n'}));
    orv_free(link);
}

// A parent started with some of its standard descriptors closed: its pipes and its log
// take those numbers, and the child must still get them as 0, 1 and 2. Each case runs
// in a process of its own, whose exit status says whether the round trip held.
TEST(ParentLink, TheChildGetsItsPipesWhenTheParentHasStandardDescriptorsClosed) {
    const std::string log = temp_path("closed.log");
    const std::vector<int> cases[] = {{0}, {1}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int> &closed : cases) {
        SCOPED_TRACE("closed: " + ::testing::PrintToString(closed));
        // The descriptors are closed in a forked copy, so the test runner keeps its own input and
        // output.
        pid_t tester = fork();
        ASSERT_GE(tester, 0);
        if (tester == 0) {
            for (int fd : closed)
                close(fd);
            const char *args[] = {"-c", "cat; echo to-the-log >&2", nullptr};
            orv_link *link = orv_spawn("/bin/sh", args, log.c_str());
            // The copy reports through _exit codes, because a failed assertion here would be
            // recorded in the copy and lost. _exit also skips the exit handlers and buffered
            // output inherited from the runner.
            if (link == nullptr) _exit(10);
            if (orv_send_raw(link, "ping", 4) != 1) _exit(11);
            orv_close_input(link);
            // Five bytes are asked for although four were sent: the read then ends at the end of
            // the pipe, which shows that nothing else, such as the log line, came through it.
            if (read_echo(link, 5) != bytes({'p', 'i', 'n', 'g'})) _exit(12);
            int status = -1;
            if (orv_wait(link, 5000, &status) != 1 || status != 0) _exit(13);
            if (read_file(log) != "to-the-log\n") _exit(14);
            _exit(0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(tester, &status, 0), tester);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no link, 11 send, 12 echo, 13 status, 14 log";
    }
}

TEST(ParentLink, WritingToAnEndedChildFailsWithoutEndingTheParent) {
    const char *args[] = {nullptr};
    orv_link *link = orv_spawn("/bin/true", args, nullptr);
    ASSERT_NE(link, nullptr);
    int status = -1;
    // Waiting first makes sure that the pipe has no reader left, so the writes below meet a broken
    // pipe. Such a write raises SIGPIPE, which by default would end this process.
    ASSERT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(orv_redraw(link), 0);
    EXPECT_EQ(orv_redraw(link), 0);
    EXPECT_EQ(link->send_sequence, 2) << "the counter rises with every attempt";
    int32_t sequence, code;
    EXPECT_EQ(orv_receive(link, &sequence, &code, nullptr, 0, 5000), -1) << "end of pipe";
    orv_free(link);
}

TEST(ParentLink, ClosingTheInputEndsCat) {
    orv_link *link = spawn_cat();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(orv_close_input(link), 1);
    // Closing twice is allowed: 1 says that this call closed the pipe, 0 that it was closed
    // before. The output side below follows the same rule.
    EXPECT_EQ(orv_close_input(link), 0);
    EXPECT_EQ(orv_redraw(link), 0) << "no pipe to write to";
    int status = -1;
    ASSERT_EQ(orv_wait(link, 5000, &status), 1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(orv_close_output(link), 1);
    EXPECT_EQ(orv_close_output(link), 0);
    orv_free(link);
}

// A child that never reads: sends fill its pipe, then wait for room. A wait ends by the
// link's time-out or, when the link is interruptible, by a signal the program catches;
// a signal does not end the wait otherwise. After either, the link takes no more sends.
struct stuck_case {
    const char *name;
    int timeout_ms;      // the link's send time-out (0: none)
    int interruptible;   // orv_set_send_interruptible
    int signal_after_ms; // SIGALRM, caught without SA_RESTART, after this long (0: none)
    int error;           // what orv_send_error says then
    int ops;             // 1: the sends are op lists, many messages to a write
};

// GoogleTest finds this function through the argument's type, so it has to stay in the struct's
// namespace; without it a failing case would be printed as raw bytes.
void PrintTo(const stuck_case &c, std::ostream *out) {
    *out << c.name;
}

class StuckChild : public ::testing::TestWithParam<stuck_case> {};

TEST_P(StuckChild, ASendThatWaitsForRoomEndsWithItsReason) {
    const stuck_case &c = GetParam();
    const char *args[] = {"30", nullptr};
    orv_link *link = orv_spawn("sleep", args, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(orv_send_timeout(link), ORV_SEND_TIMEOUT_MS) << "a link starts with a limit";
    orv_set_send_timeout(link, c.timeout_ms);
    EXPECT_EQ(orv_send_timeout(link), c.timeout_ms);
    orv_set_send_interruptible(link, c.interruptible);
    EXPECT_EQ(orv_send_error(link), 0);

    test_alarm alarm;
    // The alarm starts before the first send, so its delay has to be long enough for the pipe to
    // be full by then; the signal is meant to arrive during a wait.
    test_alarm_start(&alarm, c.signal_after_ms);
    std::vector<uint8_t> block(1000, 7);
    orv_ops list;
    orv_ops_init(&list);
    // 1000 entries make 16 messages for each call, which takes the path that puts many messages
    // into one write.
    for (int i = 0; i < 1000; i++)
        orv_op3(&list, 8, (float)i, 0, 0);
    auto send = [&] {
        return c.ops ? orv_send_ops(link, &list)
                     : orv_send(link, CMD_COLOURS, block.data(), (int)block.size());
    };
    int sent = 0;
    // NOTE: the pipe holds some hundreds of these; the bound only keeps a fault from
    // looping for ever.
    while (sent < 100000 && send())
        sent++;
    orv_ops_free(&list);
    test_alarm_stop(&alarm);
    EXPECT_LT(sent, 100000);
    EXPECT_GT(sent, 0) << "the pipe took nothing";
    EXPECT_EQ(orv_send_error(link), c.error) << std::strerror(orv_send_error(link));
    // Part of a message may be in the pipe: later sends fail at once with the same error.
    EXPECT_EQ(orv_redraw(link), 0);
    // errno is read directly after the refused redraw; a library call put in between could
    // overwrite it.
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(orv_send_error(link), c.error);
    // The child sleeps for 30 s and ignores its input, so closing the pipe as finish does would
    // not end it in time.
    orv_kill(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    orv_free(link);
}

// Cases without a time-out depend on the signal to end the wait. In the plain-wait cases the
// signal comes at 100 ms and the limit at 600 ms, so ETIMEDOUT shows that the wait outlived the
// signal.
const stuck_case stuck_cases[] = {
    {"time_out", 200, 0, 0, ETIMEDOUT, 0},
    {"signal_ends_an_interruptible_wait", 0, 1, 200, EINTR, 0},
    {"signal_does_not_end_a_plain_wait", 600, 0, 100, ETIMEDOUT, 0},
    {"op_lists_time_out", 200, 0, 0, ETIMEDOUT, 1},
    {"signal_ends_an_interruptible_wait_of_op_lists", 0, 1, 200, EINTR, 1},
    {"signal_does_not_end_a_plain_wait_of_op_lists", 600, 0, 100, ETIMEDOUT, 1},
};

// A viewer that has closed its input: an op list of many writes fails at its first with
// EPIPE, the parent lives on, and the counter has counted every message of the list.
TEST(ParentLink, AnOpListToAClosedInputFailsWithEpipeAndCountsItsMessages) {
    // The shell closes its standard input before it starts sleep, so neither process holds the
    // reading end. The child stays alive all the while, which sets this case apart from writing to
    // an ended one.
    const char *args[] = {"-c", "exec 0<&-; sleep 30", nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    ASSERT_NE(link, nullptr);
    orv_ops list;
    orv_ops_init(&list);
    for (int i = 0; i < 100000; i++)
        orv_op3(&list, 8, (float)i, 0, 0);
    // NOTE: the shell closes its input soon after it starts; a write before that may go
    // into the pipe.
    int ok = 1;
    // Up to 200 tries 10 ms apart give the shell about 2 s to close its input; the loop stops at
    // the first send that fails.
    for (int k = 0; k < 200 && ok; k++) {
        ok = orv_send_ops(link, &list);
        if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(orv_send_error(link), EPIPE) << std::strerror(orv_send_error(link));
    // Each try raises the counter by the whole list, 1588 messages for 100000 entries, even when
    // the write fails at its start. The remainder is 0 however many tries were needed.
    EXPECT_EQ(link->send_sequence % orv_ops_messages(&list), 0);
    EXPECT_EQ(orv_redraw(link), 0) << "the viewer has gone";
    orv_ops_free(&list);
    orv_kill(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    orv_free(link);
}

INSTANTIATE_TEST_SUITE_P(cases, StuckChild, ::testing::ValuesIn(stuck_cases),
                         [](const ::testing::TestParamInfo<stuck_case> &info) {
                             // GoogleTest takes letters, digits and underscores in these names and
                             // wants them unique, which the name fields in the table have to
                             // respect.
                             return std::string(info.param.name);
                         });

// A tied child ends when the parent that started it is killed outright (SIGKILL); a
// child of orv_spawn stays. The middle process is the parent; this test is the
// subreaper that collects the orphan.
TEST(ParentLink, ATiedChildEndsWithItsParentAndAPlainOneStays) {
    // As subreaper this process becomes the parent of the orphaned grandchild, so waitpid can be
    // asked about it. Otherwise the orphan would normally pass to init and the call would fail.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (int tied : {1, 0}) {
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t middle = fork();
        if (middle == 0) {
            const char *args[] = {"30", nullptr};
            orv_link *link =
                tied ? orv_spawn_tied("sleep", args, nullptr) : orv_spawn("sleep", args, nullptr);
            pid_t child = link != nullptr ? link->pid : -1;
            // The grandchild's number travels through the pipe, since only the middle process
            // knows it. A failed start sends -1, which the check for a number above 0 turns into a
            // test failure.
            if (write(report[1], &child, sizeof child) != sizeof child) _exit(1);
            // The middle process has to live until it is killed below; if it ended sooner, the
            // tied child could end before the test looks.
            pause();
            _exit(0);
        }
        // With this copy of the writing end closed, the read below returns 0 if the middle process
        // dies without reporting, and does not block.
        close(report[1]);
        pid_t child = -1;
        ASSERT_EQ(read(report[0], &child, sizeof child), (ssize_t)sizeof child);
        close(report[0]);
        ASSERT_GT(child, 0);
        // SIGKILL cannot be caught, so the middle process has no chance to end its child itself.
        kill(middle, SIGKILL);
        waitpid(middle, nullptr, 0);
        int status = 0;
        pid_t ended = 0;
        // The tied child gets up to 5 s, but the loop leaves as soon as it ends. The plain child
        // is watched for a full second, because its staying alive can be shown just by time
        // passing.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(tied ? 5 : 1);
        while (ended == 0 && std::chrono::steady_clock::now() < end) {
            // WNOHANG gives 0 while the child runs, its number once it has ended, and -1 on an
            // error; the last also leaves the loop and then fails either check.
            ended = waitpid(child, &status, WNOHANG);
            if (ended == 0) usleep(2000);
        }
        if (tied) {
            EXPECT_EQ(ended, child) << "the tied child outlived its parent";
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        } else {
            EXPECT_EQ(ended, 0) << "the plain child ended with its parent";
            // The plain child would sleep on for the rest of its 30 s, so it is killed and
            // collected here.
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    }
    // The setting belongs to the whole process, so it is put back for the tests that run after
    // this one.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

} // namespace
