// The channel as a reader of it sees it, over real pipes in blocking and non-blocking
// mode: a stream framed the same wherever the writer pauses, a bad length realigning
// the stream, the end of the input at any byte, and the waiting-byte test counting what
// the channel has read ahead; and a full non-blocking output waited on, not failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "generic/protocol/framing.h"
#include "tests/support/pipe_bytes.h"

namespace {

// One command as the reader received it.
struct received {
    int32_t code;
    std::vector<uint8_t> arguments; // the whole 1024-byte area
    bool operator==(const received &o) const { return code == o.code && arguments == o.arguments; }
};

// A stream of messages and the offset each one ends at.
struct test_stream {
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends;
};

void add(test_stream *s, int32_t sequence, int32_t length, int32_t code, int payload_bytes) {
    size_t at = s->bytes.size();
    s->bytes.resize(at + MESSAGE_HEADER_BYTES + (size_t)payload_bytes);
    uint8_t *p = s->bytes.data() + at;
    put_i32(p, sequence);
    put_i32(p + 4, length);
    if (payload_bytes >= 4) put_i32(p + 8, code);
    for (int i = 4; i < payload_bytes; i++)
        p[MESSAGE_HEADER_BYTES + i] = (uint8_t)(code * 13 + i);
    s->ends.push_back(s->bytes.size());
}

// Good messages between the ones the framing must drop: too long, negative length, a
// number below the last accepted, too short to hold a code.
test_stream mixed_stream() {
    test_stream s;
    add(&s, 0, 8, 3, 8);                      // azimuth
    add(&s, 1, 1100, 7, 1100);                // too long: 1028 kept, 72 dropped, no command
    add(&s, 2, -5, 0, 0);                     // negative length: the header alone
    add(&s, 1, 4, 2, 4);                      // number below the last accepted: dropped
    add(&s, 3, 2, 0, 2);                      // too short for a code
    add(&s, 4, 12, 17, 12);                   // show
    add(&s, 5, 8 + 20 * 16, 15, 8 + 20 * 16); // add ops
    add(&s, 6, 4, 18, 4);                     // view query
    return s;
}

const int32_t DELIVERED_CODES[] = {3, 17, 15, 18};

// Every command the channel gives until its input ends.
std::vector<received> receive_all(channel *ch) {
    std::vector<received> got;
    int32_t code;
    uint8_t area[ARG_AREA_BYTES];
    while (channel_wait(ch) == 1 && got.size() < 100)
        if (receive_command(ch, &code, area)) got.push_back({code, {area, area + ARG_AREA_BYTES}});
    return got;
}

struct reader_pipe {
    int fds[2] = {-1, -1};
    channel *ch = nullptr;
};

reader_pipe open_pipe(bool non_blocking) {
    reader_pipe p;
    EXPECT_EQ(pipe(p.fds), 0);
    if (non_blocking) fcntl(p.fds[0], F_SETFL, fcntl(p.fds[0], F_GETFL) | O_NONBLOCK);
    p.ch = channel_open(p.fds[0], -1);
    return p;
}

void close_pipe(reader_pipe *p) {
    channel_free(p->ch);
    for (int fd : p->fds)
        if (fd >= 0) close(fd);
}

// The commands of the stream written in one piece.
std::vector<received> reference(const test_stream &s) {
    reader_pipe p = open_pipe(false);
    write_bytes(p.fds[1], s.bytes);
    close(p.fds[1]);
    p.fds[1] = -1;
    std::vector<received> got = receive_all(p.ch);
    close_pipe(&p);
    return got;
}

class ChannelReader : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { alarm(60); } // a regression that hangs ends the program
    void TearDown() override { alarm(0); }
};

TEST_P(ChannelReader, AStreamSplitAtEveryByteIsFramedTheSame) {
    test_stream s = mixed_stream();
    std::vector<received> want = reference(s);
    ASSERT_EQ(want.size(), std::size(DELIVERED_CODES));
    for (size_t i = 0; i < want.size(); i++)
        EXPECT_EQ(want[i].code, DELIVERED_CODES[i]);
    for (size_t k = 0; k <= s.bytes.size(); k++) {
        reader_pipe p = open_pipe(GetParam());
        write_bytes(p.fds[1], std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + (long)k));
        std::thread writer([&] {
            // NOTE: the rest goes only once the reader has taken the first piece, so the
            // reader meets the pause at exactly this byte.
            while (bytes_waiting(p.fds[0]) > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (k < s.bytes.size())
                write_bytes(p.fds[1],
                            std::vector<uint8_t>(s.bytes.begin() + (long)k, s.bytes.end()));
            close(p.fds[1]);
            p.fds[1] = -1;
        });
        std::vector<received> got = receive_all(p.ch);
        writer.join();
        EXPECT_TRUE(got == want) << "split after byte " << k << ": " << got.size() << " commands";
        close_pipe(&p);
        if (HasFailure()) break;
    }
}

TEST_P(ChannelReader, TheInputEndingAtAnyByteDeliversTheWholeMessagesBeforeIt) {
    test_stream s = mixed_stream();
    std::vector<received> all = reference(s);
    const size_t delivering[] = {0, 5, 6, 7}; // messages of the stream that give a command
    for (size_t k = 0; k <= s.bytes.size(); k++) {
        reader_pipe p = open_pipe(GetParam());
        write_bytes(p.fds[1], std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + (long)k));
        close(p.fds[1]);
        p.fds[1] = -1;
        std::vector<received> want;
        for (size_t i = 0; i < all.size(); i++)
            if (s.ends[delivering[i]] <= k) want.push_back(all[i]);
        std::vector<received> got = receive_all(p.ch);
        EXPECT_TRUE(got == want) << "ended after byte " << k << ": " << got.size() << " commands";
        EXPECT_EQ(channel_available(p.ch), 0);
        int32_t code;
        uint8_t area[ARG_AREA_BYTES];
        EXPECT_EQ(receive_command(p.ch, &code, area), 0);
        EXPECT_EQ(channel_wait(p.ch), -1);
        close_pipe(&p);
        if (HasFailure()) break;
    }
}

TEST_P(ChannelReader, BytesReadAheadStillCountAsWaiting) {
    test_stream s;
    add(&s, 0, 8, 3, 8);
    add(&s, 1, 4, 2, 4);
    add(&s, 2, 4, 18, 4);
    reader_pipe p = open_pipe(GetParam());
    write_bytes(p.fds[1], s.bytes);
    int32_t code;
    uint8_t area[ARG_AREA_BYTES];
    ASSERT_EQ(receive_command(p.ch, &code, area), 1);
    EXPECT_EQ(code, 3);
    // Whatever the pipe itself still holds, the reader is owed the other two messages.
    EXPECT_EQ(channel_available(p.ch), 1);
    EXPECT_EQ(channel_waiting(p.ch), (int)(s.bytes.size() - s.ends[0]));
    ASSERT_EQ(receive_command(p.ch, &code, area), 1);
    EXPECT_EQ(code, 2);
    ASSERT_EQ(receive_command(p.ch, &code, area), 1);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(channel_available(p.ch), 0);
    EXPECT_EQ(channel_waiting(p.ch), 0);
    close_pipe(&p);
}

TEST(ChannelWriter, AFullNonBlockingOutputWaitsForRoom) {
    alarm(60);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    std::vector<uint8_t> filler(4096, 1);
    while (write(fds[1], filler.data(), filler.size()) > 0) {
    }
    channel *ch = channel_open(-1, fds[1]);
    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<uint8_t> sink(1 << 16);
        while (read(fds[0], sink.data(), sink.size()) > 0) {
        }
    });
    std::vector<uint8_t> reply(1500, 7);
    EXPECT_EQ(write_all(ch, reply.data(), (int)reply.size()), 1);
    channel_free(ch);
    close(fds[1]);
    drain.join();
    close(fds[0]);
    alarm(0);
}

// A write of more bytes than the pipe has room for takes what fits and says how many;
// with no room left it waits for room, for at most the end's limit.
TEST(ChannelWriter, AWriteStraightFromTheCallerTakesWhatFitsThenWaitsWithinTheLimit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
    int room = fcntl(fds[1], F_GETPIPE_SZ);
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    channel *ch = channel_open(-1, fds[1]);
    ch->output->write_limit_ms = 100;
    std::vector<uint8_t> bytes(3 * room, 5);
    EXPECT_EQ(end_write_bytes(ch->output, bytes.data(), (int)bytes.size()), room);
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(end_write_bytes(ch->output, bytes.data(), (int)bytes.size()), -1);
    EXPECT_EQ(ch->output->write_error, ETIMEDOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(90));
    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<uint8_t> sink(1 << 16);
        while (read(fds[0], sink.data(), sink.size()) > 0) {
        }
    });
    ch->output->write_limit_ms = 0;
    EXPECT_EQ(write_frames(ch, bytes.data(), bytes.size()), 1) << "resent after short writes";
    channel_free(ch);
    close(fds[1]);
    drain.join();
    close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Modes, ChannelReader, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "NonBlocking" : "Blocking";
                         });

} // namespace
