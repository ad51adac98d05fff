// The idle pass's wait over real pipes and files, without a window: what ends it, and
// an input that has ended being left out so it cannot make the wait spin.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "generic/viewer/idle_wait.h"
#include "tests/support/pipe_bytes.h"

namespace {

struct pipe_channel {
    int fds[2];
    channel *ch;
};

class IdleWait : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(pipe(p.fds), 0);
        p.ch = channel_open(p.fds[0], -1);
        ASSERT_NE(p.ch, nullptr);
        idle_wait_reset();
    }
    void TearDown() override {
        channel_free(p.ch);
        close(p.fds[0]);
        if (p.fds[1] >= 0) close(p.fds[1]);
        idle_wait_reset();
    }
    void close_writer() {
        close(p.fds[1]);
        p.fds[1] = -1;
    }
    pipe_channel p;
};

TEST_F(IdleWait, AWaitingByteKeepsThePipeInTheWait) {
    write_bytes(p.fds[1], {1, 2, 3});
    idle_wait(p.ch, IDLE_WAIT_PIPE_TOO);
    EXPECT_FALSE(idle_wait_pipe_ended());
    EXPECT_EQ(channel_available(p.ch), 1);
}

TEST_F(IdleWait, AByteWrittenDuringTheWaitIsThereAfterIt) {
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        write_bytes(p.fds[1], {7});
    });
    // NOTE: the wait ends on the byte or at its limit; either way the byte must be
    // there for the next pass and the pipe must still count as open.
    while (!channel_available(p.ch))
        idle_wait(p.ch, IDLE_WAIT_PIPE_TOO);
    writer.join();
    EXPECT_FALSE(idle_wait_pipe_ended());
}

TEST_F(IdleWait, AnEndedPipeIsLeftOutOnlyOnceItsBytesAreTaken) {
    write_bytes(p.fds[1], {1, 2, 3, 4});
    close_writer();
    idle_wait(p.ch, IDLE_WAIT_PIPE_TOO);
    EXPECT_FALSE(idle_wait_pipe_ended()) << "bytes still wait";
    uint8_t got[4];
    ASSERT_EQ(channel_read(p.ch, got, 4), 4);
    idle_wait(p.ch, IDLE_WAIT_PIPE_TOO);
    EXPECT_TRUE(idle_wait_pipe_ended());
    idle_wait(p.ch, IDLE_WAIT_PIPE_TOO); // left out now: this one ends at its limit
    EXPECT_TRUE(idle_wait_pipe_ended());
}

TEST_F(IdleWait, AWaitForWindowEventsOnlyLeavesThePipeAlone) {
    write_bytes(p.fds[1], {9});
    close_writer();
    idle_wait(p.ch, IDLE_WAIT_X_ONLY);
    EXPECT_FALSE(idle_wait_pipe_ended());
    EXPECT_EQ(channel_available(p.ch), 1) << "the byte stays for a later pass";
}

TEST(IdleWaitOnAFile, AFileReadToItsEndIsLeftOut) {
    char path[] = "/tmp/orv-idle-wait-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "abcd", 4), 4);
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    channel *ch = channel_open(fd, -1);
    idle_wait_reset();
    idle_wait(ch, IDLE_WAIT_PIPE_TOO);
    EXPECT_FALSE(idle_wait_pipe_ended());
    uint8_t got[4];
    ASSERT_EQ(channel_read(ch, got, 4), 4);
    idle_wait(ch, IDLE_WAIT_PIPE_TOO);
    EXPECT_TRUE(idle_wait_pipe_ended());
    idle_wait_reset();
    channel_free(ch);
    close(fd);
    unlink(path);
}

TEST(IdleWaitWithoutChannel, ReturnsInReplayMode) {
    idle_wait_reset();
    idle_wait(nullptr, IDLE_WAIT_PIPE_TOO);
    EXPECT_FALSE(idle_wait_pipe_ended());
}

} // namespace
