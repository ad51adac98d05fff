// Command messages over real pipes: which messages become commands, what the sequence
// counter accepts, that every message leaves the pipe whole so the next one is read
// correctly, that a writer going away never hangs the reader, and what a reply looks like.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/pipe_bytes.h"
#include "generic/protocol/framing.h"

namespace {

// One message as a writer puts it on the pipe: the header, then a payload of the code
// and a byte pattern. cut limits the bytes written (header included); -1 writes it all.
struct wire_message {
    int32_t sequence;
    int32_t length;
    int32_t code;
    int cut = -1;
};

// Derives each argument byte from the code and its index, so the received bytes can be checked
// without keeping a copy. Code 17 starts 120, 123, 126. Because 7 is odd, two codes less than 256
// apart differ at every index, so bytes left from another command show up.
uint8_t argument_byte(int32_t code, int i) {
    return (uint8_t)(code * 7 + i * 3 + 1);
}

// The length field is written exactly as given, while the payload size treats a negative length as
// 0. A length of -5 thus gives the 8 header bytes alone, still carrying -5.
std::vector<uint8_t> encode(const wire_message &m) {
    int payload = m.length > 0 ? m.length : 0;
    // There is room for the whole code even when the payload is shorter, which keeps the write at
    // offset 8 in bounds. Length 3 allocates 12 bytes and the resize below keeps 11, losing the
    // code's last byte.
    std::vector<uint8_t> bytes((size_t)(MESSAGE_HEADER_BYTES + std::max(payload, 4)));
    put_i32(bytes.data(), m.sequence);
    put_i32(bytes.data() + 4, m.length);
    put_i32(bytes.data() + 8, m.code);
    for (int i = 0; i + 4 < payload; i++)
        bytes[(size_t)(12 + i)] = argument_byte(m.code, i);
    bytes.resize((size_t)(MESSAGE_HEADER_BYTES + payload));
    // The cut leaves the length field alone, so the header promises more than arrives: {3, 20, 91,
    // 18} announces 20 payload bytes and sends 10.
    if (m.cut >= 0) bytes.resize((size_t)m.cut);
    return bytes;
}

// The argument area with guard bytes on both sides, to catch writes outside it.
struct guarded_area {
    uint8_t before[64];
    uint8_t bytes[ARG_AREA_BYTES];
    uint8_t after[64];
};

// Fills the argument area as well as the guards. The first command must then write the zeros after
// its arguments itself; an area that began at zero would hide a missing clear.
void fill_area(guarded_area *a) {
    std::memset(a, 0xAA, sizeof *a);
}

bool guards_intact(const guarded_area &a) {
    for (int i = 0; i < 64; i++)
        if (a.before[i] != 0xAA || a.after[i] != 0xAA) return false;
    return true;
}

// What one receive_command call gave: 1 and the code, or 0.
struct outcome {
    int result;
    int32_t code;
    bool operator==(const outcome &o) const {
        // The code is ignored when the result is 0, because receive_all records whatever its
        // variable held, while NONE holds 0.
        return result == o.result && (result == 0 || code == o.code);
    }
};

std::ostream &operator<<(std::ostream &os, const outcome &o) {
    return o.result ? os << "command " << o.code : os << "none";
}

const outcome NONE = {0, 0};
outcome command(int32_t code) {
    return {1, code};
}

class Framing : public ::testing::Test {
  protected:
    // Both ends belong to the one channel below, so what ch sends comes back to ch. A test that
    // writes everything before it reads, in one thread, relies on the pipe having room for it all.
    int fds[2] = {-1, -1};
    channel *ch = nullptr;
    void SetUp() override {
        // NOTE: a regression that blocks for ever ends the program instead of the run.
        alarm(20);
        ASSERT_EQ(pipe(fds), 0);
        ch = channel_open(fds[0], fds[1]);
        ASSERT_NE(ch, nullptr);
    }
    void TearDown() override {
        channel_free(ch);
        close_writer();
        close(fds[0]);
        alarm(0);
    }
    void close_writer() {
        if (fds[1] >= 0) close(fds[1]);
        // The -1 makes the call in TearDown do nothing after a test has closed the end, rather
        // than close a number the system may have handed out again.
        fds[1] = -1;
    }
    // Receives while bytes are waiting, as the idle pass does, checking each delivered
    // command's arguments against what was sent (its length found from its code).
    std::vector<outcome> receive_all(const std::vector<wire_message> &sent) {
        std::vector<outcome> got;
        // One area serves all the calls, so arguments of a longer command are still there when a
        // shorter one arrives, and a stray write into the guards lasts until the check at the end.
        guarded_area area;
        fill_area(&area);
        // The cap of 100 ends the loop if calls keep returning without taking any bytes.
        while (channel_available(ch) && got.size() < 100) {
            // No message uses this code, so a call that returns 1 without storing one matches
            // nothing expected.
            int32_t code = -12345;
            int r = receive_command(ch, &code, area.bytes);
            got.push_back({r, code});
            if (!r) continue;
            for (const wire_message &m : sent) {
                if (m.code != code) continue;
                SCOPED_TRACE("arguments of command " + std::to_string(code));
                // The length includes the 4 code bytes. For length 8, bytes 0 to 3 must hold the
                // pattern and bytes 4 to 1023 must be 0. Mismatches are counted so that a bad area
                // gives one failure, not hundreds.
                int n = m.length - 4;
                int wrong = 0;
                for (int i = 0; i < ARG_AREA_BYTES; i++)
                    wrong += area.bytes[i] != (i < n ? argument_byte(code, i) : 0);
                EXPECT_EQ(wrong, 0);
            }
        }
        EXPECT_TRUE(guards_intact(area));
        return got;
    }
};

struct receive_case {
    const char *name;
    std::vector<wire_message> messages;
    bool writer_closes; // after the messages
    std::vector<outcome> expected;
    // The channel's last_received_sequence at the end; it stays -1 when the only message was cut
    // short.
    int32_t last_accepted;
};

// GoogleTest finds this function by its name and parameter types, and a failure then shows the
// case name instead of a dump of the struct.
void PrintTo(const receive_case &c, std::ostream *os) {
    *os << c.name;
}

class Receive : public Framing, public ::testing::WithParamInterface<receive_case> {};

// The counter is checked through later messages too. In DiscardsAroundTheScratchSize, payloads of
// 1029, 2052 and 2053 pass the 1028 limit by 1, 1024 and 1025 bytes; they carry number 7 but leave
// the counter at -1, so the last message, number 0, is accepted. In LengthZeroAcceptsTheSequence
// the empty message gives no command yet moves the counter to 8, so number 7 is dropped.
TEST_P(Receive, DeliversWhatTheRulesAllowAndStaysAligned) {
    const receive_case &c = GetParam();
    for (const wire_message &m : c.messages)
        write_bytes(fds[1], encode(m));
    if (c.writer_closes) close_writer();
    EXPECT_EQ(receive_all(c.messages), c.expected);
    EXPECT_EQ(ch->last_received_sequence, c.last_accepted);
    EXPECT_EQ(channel_waiting(ch), 0); // every byte written has been taken
}

// Codes are distinct within a case, so the outcomes show which messages came through.
const receive_case RECEIVE_CASES[] = {
    {"LengthFourIsACommandWithoutArguments", {{0, 4, 17}}, false, {command(17)}, 0},
    {"EqualAndRisingSequenceAcceptedLowerDropped",
     {{5, 8, 10}, {5, 8, 11}, {6, 8, 12}, {4, 8, 13}, {6, 8, 14}, {7, 8, 15}},
     false,
     {command(10), command(11), command(12), NONE, command(14), command(15)},
     7},
    {"MinusOneAcceptedFirstMinusTwoDropped",
     {{-1, 4, 20}, {-2, 4, 21}},
     false,
     {command(20), NONE},
     -1},
    {"Length2000DroppedCounterKept",
     {{2, 4, 30}, {9, 2000, 31}, {3, 4, 32}},
     false,
     {command(30), NONE, command(32)},
     3},
    {"Length3072WithLowerSequenceLeavesThePipeWhole",
     {{5, 4, 40}, {4, 3072, 41}, {5, 12, 42}},
     false,
     {command(40), NONE, command(42)},
     5},
    {"DiscardsAroundTheScratchSize",
     {{7, 1029, 50}, {7, 2052, 51}, {7, 2053, 52}, {0, 8, 53}},
     false,
     {NONE, NONE, NONE, command(53)},
     0},
    {"FullArgumentArea", {{0, 1028, 60}}, false, {command(60)}, 0},
    {"ShorterCommandClearsStaleArguments",
     {{0, 600, 61}, {1, 8, 62}, {2, 4, 63}},
     false,
     {command(61), command(62), command(63)},
     2},
    {"LengthZeroAcceptsTheSequence",
     {{8, 0, 0}, {7, 4, 70}, {8, 4, 71}},
     false,
     {NONE, NONE, command(71)},
     8},
    {"LengthThreeAcceptsTheSequence",
     {{8, 3, 72}, {7, 4, 73}, {9, 4, 74}},
     false,
     {NONE, NONE, command(74)},
     9},
    {"NegativeLengthReadsOnlyTheHeader",
     {{8, -5, 77}, {7, 4, 75}, {8, 4, 76}},
     false,
     {NONE, NONE, command(76)},
     8},
    {"WriterClosesInsideTheHeader", {{0, 8, 90, 4}}, true, {NONE}, -1},
    {"WriterClosesAfterTheHeader", {{3, 20, 95, 8}}, true, {NONE}, -1},
    {"WriterClosesInsideThePayload", {{3, 20, 91, 18}}, true, {NONE}, -1},
    {"WriterClosesBeforeTheDiscardedExcess", {{3, 2000, 96, 8 + 1028}}, true, {NONE}, -1},
    {"WriterClosesInsideTheDiscardedExcess", {{3, 2000, 92, 1500}}, true, {NONE}, -1},
    {"WriterClosesAfterWholeMessages",
     {{0, 4, 93}, {1, 40, 94}},
     true,
     {command(93), command(94)},
     1},
};

INSTANTIATE_TEST_SUITE_P(Framing, Receive, ::testing::ValuesIn(RECEIVE_CASES),
                         [](const ::testing::TestParamInfo<receive_case> &info) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores.
                             return std::string(info.param.name);
                         });

// Arbitrary bytes, then the writer goes away: whatever they say, the reader returns,
// drains the pipe, stays inside its buffers and never lowers the accepted number.
class Garbage : public Framing, public ::testing::WithParamInterface<bool> {};

TEST_P(Garbage, NeverHangsOrStraysAndTheCounterNeverFalls) {
    // When true, each piece gets a length from -8 to 1191, a range that covers negative, too
    // short, deliverable and over the 1028 limit.
    const bool small_lengths = GetParam();
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<uint8_t> bytes;
    while (bytes.size() < 16000) {
        // A piece has 12 to 75 bytes, so the length field at offset 4 always lies inside it.
        std::vector<uint8_t> piece(12 + rng() % 64);
        for (uint8_t &b : piece)
            b = (uint8_t)rng();
        // NOTE: with small lengths the garbage parses as many odd messages; without, a
        // length field is usually huge and the excess runs into the end of the pipe.
        if (small_lengths) put_i32(piece.data() + 4, (int32_t)(rng() % 1200) - 8);
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    write_bytes(fds[1], bytes);
    close_writer();

    guarded_area area;
    fill_area(&area);
    int calls = 0;
    int32_t previous = ch->last_received_sequence;
    // A header takes 8 bytes, so roughly 16000 bytes hold about 2000 messages at most. Reaching
    // 20000 calls means that calls return without taking anything.
    while (channel_available(ch) && calls < 20000) {
        int32_t code;
        receive_command(ch, &code, area.bytes);
        EXPECT_GE(ch->last_received_sequence, previous);
        previous = ch->last_received_sequence;
        calls++;
    }
    // With no call at all, the checks inside the loop would pass without testing anything.
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 20000);
    EXPECT_EQ(channel_waiting(ch), 0);
    EXPECT_TRUE(guards_intact(area));
}

INSTANTIATE_TEST_SUITE_P(Framing, Garbage, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "SmallLengths" : "AnyBytes";
                         });

TEST_F(Framing, MessageWrittenInPiecesByAnotherProcessIsReceivedWhole) {
    const wire_message m = {4, 200, 15};
    std::vector<uint8_t> bytes = encode(m);
    // One byte must be waiting before receive_all starts, or its loop would end at once, before
    // the child has written.
    write_bytes(fds[1], std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1));
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The remaining 207 bytes go as four pieces of 50 and one of 7, each after a 30 ms pause,
        // so the reader has to wait inside the message.
        for (size_t at = 1; at < bytes.size(); at += 50) {
            usleep(30000);
            size_t n = std::min<size_t>(50, bytes.size() - at);
            if (write(fds[1], bytes.data() + at, n) != (ssize_t)n) _exit(3);
        }
        // _exit skips the exit handlers and stdio buffers the child inherited from the test
        // program.
        _exit(0);
    }
    EXPECT_EQ(receive_all({m}), std::vector<outcome>{command(15)});
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(Framing, RegularFileAsInputDeliversItsMessagesAndStopsAtItsEnd) {
    std::FILE *file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The last message is cut to 15 of its 28 bytes, so the file ends after 3 argument bytes and
    // the outcome is NONE.
    const std::vector<wire_message> messages = {{0, 4, 1}, {1, 56, 17}, {2, 20, 3, 15}};
    for (const wire_message &m : messages) {
        std::vector<uint8_t> bytes = encode(m);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    // The channel reads the descriptor, not the FILE, so the buffered bytes must reach the file
    // and the offset must return to the start first.
    std::fflush(file);
    std::rewind(file);
    // Replacing ch lets receive_all and TearDown work on the file's channel.
    channel_free(ch);
    ch = channel_open(fileno(file), -1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(receive_all(messages), (std::vector<outcome>{command(1), command(17), NONE}));
    // poll and select call a regular file readable even at its end, so readiness alone would not
    // give 0 here.
    EXPECT_EQ(channel_available(ch), 0);
    std::fclose(file);
}

TEST_F(Framing, ReplyOnAFreshCounterIsSequenceZeroLength52Code9) {
    uint8_t frame[48];
    for (int i = 0; i < 48; i++)
        frame[i] = (uint8_t)(200 - i);
    ASSERT_EQ(send_command(ch, CMD_FIT, frame, 48), 1);
    ASSERT_EQ(send_command(ch, CMD_FIT, frame, 48), 1);
    EXPECT_EQ(ch->send_sequence, 2);
    // Each message is 8 header bytes, 4 code bytes and 48 arguments. The length field leaves out
    // the header, hence 52.
    ASSERT_EQ(bytes_waiting(fds[0]), 2 * 60);
    for (int32_t sequence = 0; sequence < 2; sequence++) {
        SCOPED_TRACE(sequence);
        uint8_t reply[60];
        ASSERT_EQ(read(fds[0], reply, sizeof reply), (ssize_t)sizeof reply);
        EXPECT_EQ(get_i32(reply), sequence);
        EXPECT_EQ(get_i32(reply + 4), 52);
        EXPECT_EQ(get_i32(reply + 8), 9);
        EXPECT_EQ(std::memcmp(reply + 12, frame, 48), 0);
    }
}

// What one side sends, the other receives: short commands with their arguments, too
// long ones not at all, and the marker behind each shows the stream kept in step.
class RoundTrip : public Framing, public ::testing::WithParamInterface<int> {};

TEST_P(RoundTrip, SentCommandIsReceivedOrDroppedWhole) {
    const int length = GetParam();
    std::vector<uint8_t> sent((size_t)length);
    for (int i = 0; i < length; i++)
        sent[(size_t)i] = (uint8_t)(i * 13 + 5);
    const uint8_t marker[4] = {1, 2, 3, 4};
    ASSERT_EQ(send_command(ch, 21, sent.data(), length), 1);
    ASSERT_EQ(send_command(ch, 22, marker, 4), 1);

    guarded_area area;
    fill_area(&area);
    int32_t code = -1;
    // With the code, 1024 argument bytes make the largest payload accepted, 1028; 1025 make 1029,
    // which is dropped though the send succeeded.
    if (length <= ARG_AREA_BYTES) {
        ASSERT_EQ(receive_command(ch, &code, area.bytes), 1);
        EXPECT_EQ(code, 21);
        EXPECT_EQ(std::vector<uint8_t>(area.bytes, area.bytes + length), sent);
    } else {
        EXPECT_EQ(receive_command(ch, &code, area.bytes), 0);
    }
    ASSERT_EQ(receive_command(ch, &code, area.bytes), 1);
    EXPECT_EQ(code, 22);
    EXPECT_EQ(std::memcmp(area.bytes, marker, 4), 0);
    // After the 48-byte command this byte held 4 * 13 + 5 = 57, so 0 shows that the shorter marker
    // cleared it.
    EXPECT_EQ(area.bytes[4], 0);
    EXPECT_TRUE(guards_intact(area));
    // The messages are numbered 0 and 1, so the marker sets the counter whether or not the first
    // was dropped.
    EXPECT_EQ(ch->last_received_sequence, 1);
    EXPECT_EQ(channel_available(ch), 0);
}

INSTANTIATE_TEST_SUITE_P(Framing, RoundTrip,
                         ::testing::Values(0, 48, 1020, 1024, 1025, 2000, 5000));

TEST_F(Framing, SendingWithoutAnOutputEndSendsNothingButCounts) {
    uint8_t frame[48] = {};
    EXPECT_EQ(send_command(nullptr, CMD_FIT, frame, 48), 0);
    channel *input_only = channel_open(fds[0], -1);
    ASSERT_NE(input_only, nullptr);
    EXPECT_EQ(send_command(input_only, CMD_FIT, frame, 48), 0);
    EXPECT_EQ(send_command(input_only, CMD_FIT, frame, 48), 0);
    EXPECT_EQ(input_only->send_sequence, 2);
    EXPECT_EQ(ch->send_sequence, 0) << "each channel counts its own messages";
    channel_free(input_only);
}

TEST_F(Framing, NegativeArgumentLengthSendsNothingButCounts) {
    uint8_t frame[48] = {};
    // With the 4 code bytes added these give 3, 0, -1 and -96, so the first two would still look
    // like possible payload lengths.
    for (int length : {-1, -4, -5, -100}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(send_command(ch, CMD_FIT, frame, length), 0);
    }
    EXPECT_EQ(ch->send_sequence, 4);
    EXPECT_EQ(bytes_waiting(fds[0]), 0);
}

TEST_F(Framing, ClosedReplyPipeFailsTheSendAndWeCarryOn) {
    int reply[2];
    ASSERT_EQ(pipe(reply), 0);
    channel *out = channel_open(-1, reply[1]);
    ASSERT_NE(out, nullptr);
    // Writing to a pipe with no reader raises SIGPIPE, whose default action ends the process, so
    // getting past the sends is part of the test.
    close(reply[0]);
    uint8_t frame[48] = {};
    EXPECT_EQ(send_command(out, CMD_FIT, frame, 48), 0);
    EXPECT_EQ(send_command(out, CMD_FIT, frame, 48), 0);
    EXPECT_EQ(out->send_sequence, 2);
    channel_free(out);
    close(reply[1]);
}

// ---- Replies read against a deadline ----

TEST_F(Framing, AReplyCutShortTimesOutWithinItsLimitAndAWholeOneArrives) {
    struct row {
        std::vector<uint8_t> bytes; // what the writer sent before stopping
        // On success this is the number of argument bytes, 8 - 4 = 4.
        int result;                 // of receive_reply with a 100 ms limit
    };
    std::vector<uint8_t> whole(8 + 8);
    put_i32(whole.data(), 5);
    put_i32(whole.data() + 4, 8);
    put_i32(whole.data() + 8, CMD_FIT);
    put_i32(whole.data() + 12, 77);
    const row rows[] = {
        {{}, -1},                                                     // nothing at all
        {std::vector<uint8_t>(whole.begin(), whole.begin() + 6), -1}, // inside the header
        {std::vector<uint8_t>(whole.begin(), whole.end() - 2), -1},   // inside the arguments
        {whole, 4},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.bytes.size());
        channel *fresh = nullptr;
        int p[2];
        // Each row has its own pipe, so the partial bytes of one row cannot run into the next. The
        // writing end stays open until the checks are done, which leaves the limit as the only way
        // out of a short message.
        ASSERT_EQ(pipe(p), 0);
        fresh = channel_open(p[0], -1);
        ASSERT_NE(fresh, nullptr);
        if (!r.bytes.empty()) write_bytes(p[1], r.bytes);
        int32_t sequence = -1, code = -1;
        uint8_t args[4] = {};
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(receive_reply(fresh, &sequence, &code, args, sizeof args, 100), r.result);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
        // The bound is far above the 100 ms limit so that a busy machine does not fail the test.
        EXPECT_LT(took, 5000) << "the limit holds though the writer never ends the message";
        if (r.result == 4) {
            EXPECT_EQ(sequence, 5);
            EXPECT_EQ(code, CMD_FIT);
            EXPECT_EQ(get_i32(args), 77);
        }
        channel_free(fresh);
        close(p[0]);
        close(p[1]);
    }
}

TEST_F(Framing, TimedWaitTellsTimeOutFromEndOfInput) {
    EXPECT_EQ(channel_wait_for(ch, 20), 0); // open writer, nothing sent
    write_bytes(fds[1], {1});
    EXPECT_EQ(channel_wait_for(ch, 20), 1);
    uint8_t byte;
    // The byte has to be taken before the writer closes, since a byte still waiting would make the
    // next wait return 1 instead of -1.
    ASSERT_EQ(read_exact_for(ch, &byte, 1, 20), 1);
    close_writer();
    EXPECT_EQ(channel_wait_for(ch, 20), -1);
    EXPECT_EQ(ch->transfer->end_of_pipe, 1);
}

} // namespace
