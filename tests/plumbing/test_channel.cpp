// The channel over real pipes, sockets and files: what waits, what a read takes from the
// pipe and what it leaves, how writes are cut into chunks, and what happens when the other
// side pauses, goes away or a signal arrives. Then the few platform services.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/support/pipe_bytes.h"
#include "plumbing/channel.h"
#include "plumbing/platform.h"

namespace {

std::vector<uint8_t> pattern(int n, int seed = 0) {
    std::vector<uint8_t> bytes((size_t)n);
    for (int i = 0; i < n; i++)
        bytes[(size_t)i] = (uint8_t)(seed + i * 7 + i / 251);
    return bytes;
}

// A temporary file holding bytes, read from its start; nullptr when none can be made.
std::FILE *file_holding(const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::tmpfile();
    if (file == nullptr) return nullptr;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::fclose(file);
        return nullptr;
    }
    std::fflush(file);
    std::rewind(file);
    return file;
}

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void on_signal(int) {}

// Makes SIGUSR1 interrupt blocking calls instead of letting the kernel restart them.
void interrupt_on_usr1() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, nullptr);
}

// Signals the thread a few times, spaced so that most land while it is blocked.
void interrupt_repeatedly(pthread_t target) {
    for (int i = 0; i < 4; i++) {
        pause_ms(40);
        pthread_kill(target, SIGUSR1);
    }
    pause_ms(40);
}

// A pipe with a channel reading from it; the writer side is the test's to use.
class ChannelPipe : public ::testing::Test {
  protected:
    int fds[2] = {-1, -1};
    channel *ch = nullptr;
    void SetUp() override {
        // NOTE: a regression that blocks for ever ends the program instead of the run.
        alarm(20);
        ASSERT_EQ(pipe(fds), 0);
        ch = channel_open(fds[0], -1);
        ASSERT_NE(ch, nullptr);
    }
    void TearDown() override {
        channel_free(ch);
        close_writer();
        if (fds[0] >= 0) close(fds[0]);
        alarm(0);
    }
    void close_writer() {
        if (fds[1] >= 0) close(fds[1]);
        fds[1] = -1;
    }
};

TEST_F(ChannelPipe, NothingWrittenMeansNothingWaitingAndAnEmptyReadReturnsAtOnce) {
    EXPECT_EQ(channel_available(ch), 0);
    uint8_t d[8];
    EXPECT_EQ(channel_read(ch, d, 8), 0);
    EXPECT_EQ(ch->transfer->end_of_pipe, 0);
    int waiting = -1;
    EXPECT_EQ(end_available(ch->input, &waiting), 1);
    EXPECT_EQ(waiting, 0);
}

TEST_F(ChannelPipe, ReadBlocksUntilTheRestOfAPausedHeaderArrives) {
    std::vector<uint8_t> header = pattern(8, 3);
    write_bytes(fds[1], std::vector<uint8_t>(header.begin(), header.begin() + 4));
    ASSERT_EQ(channel_available(ch), 1);
    std::thread writer([&] {
        pause_ms(200);
        write_bytes(fds[1], std::vector<uint8_t>(header.begin() + 4, header.end()));
    });
    uint8_t d[8] = {};
    EXPECT_EQ(channel_read(ch, d, 8), 8);
    writer.join();
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), header);
}

TEST_F(ChannelPipe, WriterClosingInsideATransferDropsItAndEndsTheInput) {
    write_bytes(fds[1], pattern(4));
    close_writer();
    uint8_t d[8];
    EXPECT_EQ(channel_read(ch, d, 8), 0); // the closed pipe reads as its end, not as failure
    EXPECT_EQ(ch->transfer->end_of_pipe, 1);
    EXPECT_EQ(channel_available(ch), 0);
    EXPECT_EQ(channel_wait(ch), -1);
    EXPECT_EQ(channel_read(ch, d, 8), 0);
}

// Reads are cut into transfers of at most 1024 bytes and never deliver a byte beyond n:
// the six bytes written behind are still owed to the next read.
class ReadSizes : public ChannelPipe, public ::testing::WithParamInterface<int> {};

TEST_P(ReadSizes, DeliversExactlyNAndLeavesTheFollowingBytes) {
    const int n = GetParam();
    std::vector<uint8_t> sent = pattern(n + 6, n);
    write_bytes(fds[1], sent);
    std::vector<uint8_t> got((size_t)n + 6);
    ASSERT_EQ(channel_read(ch, got.data(), n), n);
    EXPECT_EQ(ch->transfer->requested, n - (n - 1) / TRANSFER_BYTES * TRANSFER_BYTES);
    EXPECT_EQ(ch->transfer->count, ch->transfer->requested);
    EXPECT_EQ(channel_waiting(ch), 6);
    EXPECT_EQ(channel_available(ch), 1);
    ASSERT_EQ(channel_read(ch, got.data() + n, 6), 6);
    EXPECT_EQ(got, sent);
}

INSTANTIATE_TEST_SUITE_P(Channel, ReadSizes, ::testing::Values(1, 8, 1024, 1025, 1028, 3000));

// Each write() on a sequenced-packet socket stays one record, so the records the other
// side receives are the chunks the channel wrote.
struct chunk_case {
    int bytes;
    std::vector<int> chunks;
};

void PrintTo(const chunk_case &c, std::ostream *os) {
    *os << c.bytes << " bytes";
}

class WriteChunks : public ::testing::TestWithParam<chunk_case> {};

TEST_P(WriteChunks, GoOutInPiecesOfAtMost1024) {
    const chunk_case &c = GetParam();
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, sv), 0);
    channel *ch = channel_open(-1, sv[0]);
    ASSERT_NE(ch, nullptr);
    std::vector<uint8_t> sent = pattern(c.bytes, 1);
    EXPECT_EQ(channel_write(ch, sent.data(), c.bytes), c.bytes);

    std::vector<int> chunks;
    std::vector<uint8_t> received;
    uint8_t record[4096];
    ssize_t r;
    while ((r = recv(sv[1], record, sizeof record, MSG_DONTWAIT)) > 0) {
        chunks.push_back((int)r);
        received.insert(received.end(), record, record + r);
    }
    EXPECT_EQ(chunks, c.chunks);
    EXPECT_EQ(received, sent);
    channel_free(ch);
    close(sv[0]);
    close(sv[1]);
}

INSTANTIATE_TEST_SUITE_P(Channel, WriteChunks,
                         ::testing::Values(chunk_case{1, {1}}, chunk_case{1024, {1024}},
                                           chunk_case{1025, {1024, 1}},
                                           chunk_case{2 * 1024 + 452, {1024, 1024, 452}}));

TEST(Channel, AbsentChannelOrEndsDoNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    channel *no_ends = channel_open(-1, -1);
    ASSERT_NE(no_ends, nullptr);
    channel *writer = channel_open(-1, fds[1]);
    ASSERT_NE(writer, nullptr);
    uint8_t d[16] = {1, 2, 3};
    for (channel *ch : {(channel *)nullptr, no_ends}) {
        SCOPED_TRACE(ch ? "channel without ends" : "absent channel");
        EXPECT_EQ(channel_available(ch), 0);
        EXPECT_EQ(channel_wait(ch), -1);
        EXPECT_EQ(channel_read(ch, d, 16), 0);
        EXPECT_EQ(channel_write(ch, d, 16), 0);
    }
    EXPECT_EQ(channel_write(writer, d, 0), 0);
    EXPECT_EQ(bytes_waiting(fds[0]), 0); // none of the writes above reached the pipe
    channel_free(no_ends);
    channel_free(writer);
    close(fds[0]);
    close(fds[1]);
}

// Whoever opens the channel survives a parent that closed the reply pipe: the write fails.
class ClosedReplyPipe : public ::testing::TestWithParam<bool> {};

TEST_P(ClosedReplyPipe, WriteFailsAndTheProcessLives) {
    const bool standard = GetParam();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (standard) dup2(fds[1], STDOUT_FILENO);
        channel *ch = standard ? channel_open_std() : channel_open(-1, fds[1]);
        uint8_t d[100] = {};
        int r = ch ? channel_write(ch, d, 100) : 0;
        _exit(r == -1 ? 0 : 3);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Channel, ClosedReplyPipe, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "StandardHandles" : "GivenDescriptor";
                         });

TEST(Channel, RegularFileReadsToItsEndAndReportsTheEnd) {
    std::vector<uint8_t> sent = pattern(10, 5);
    std::FILE *file = file_holding(sent);
    ASSERT_NE(file, nullptr);
    channel *ch = channel_open(fileno(file), -1);
    ASSERT_NE(ch, nullptr);
    uint8_t d[16] = {};
    EXPECT_EQ(channel_available(ch), 1);
    EXPECT_EQ(channel_wait(ch), 1);
    ASSERT_EQ(channel_read(ch, d, 4), 4);
    EXPECT_EQ(channel_read(ch, d + 4, 8), 0); // six left: the end cuts the transfer, it is dropped
    EXPECT_EQ(ch->transfer->end_of_pipe, 1);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), std::vector<uint8_t>(sent.begin(), sent.begin() + 4));
    EXPECT_EQ(channel_available(ch), 0);
    ch->transfer->end_of_pipe = 0;
    EXPECT_EQ(channel_wait(ch), -1); // nothing left to wait for
    EXPECT_EQ(ch->transfer->end_of_pipe, 1);
    channel_free(ch);
    std::fclose(file);
}

// A read that fails after the pipe reported bytes waiting leaves no count behind: the
// next test asks the pipe again, so once the bytes are gone nothing is reported waiting
// (a kept count would keep the idle pass reading for ever). The channel reads from the
// write end of a pipe, which answers the waiting-bytes query but refuses every read.
TEST(Channel, AFailedReadForgetsTheBytesThePipeReported) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    write_bytes(fds[1], pattern(6));
    channel *ch = channel_open(fds[1], -1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(channel_available(ch), 1);
    EXPECT_EQ(channel_waiting(ch), 6);
    uint8_t d[6];
    EXPECT_EQ(channel_read(ch, d, 6), -1); // EBADF
    // The bytes leave the pipe by its read end; the channel must see the pipe empty.
    ASSERT_EQ(read(fds[0], d, sizeof d), 6);
    EXPECT_EQ(channel_available(ch), 0);
    EXPECT_EQ(channel_waiting(ch), 0);
    // Bytes written again are seen again, and the read fails again.
    write_bytes(fds[1], pattern(3));
    EXPECT_EQ(channel_waiting(ch), 3);
    EXPECT_EQ(channel_read(ch, d, 3), -1);
    ASSERT_EQ(read(fds[0], d, 3), 3);
    EXPECT_EQ(channel_available(ch), 0);
    channel_free(ch);
    close(fds[0]);
    close(fds[1]);
}

// The same for a file cut short between the query and the read: the read meets the end,
// and the count the query gave is not kept.
TEST(Channel, AFileCutShortAfterTheQueryReadsAsItsEnd) {
    std::vector<uint8_t> sent = pattern(10, 5);
    std::FILE *file = file_holding(sent);
    ASSERT_NE(file, nullptr);
    channel *ch = channel_open(fileno(file), -1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(channel_waiting(ch), 10);
    ASSERT_EQ(ftruncate(fileno(file), 0), 0);
    uint8_t d[4];
    EXPECT_EQ(channel_read(ch, d, 4), 0);
    EXPECT_EQ(channel_available(ch), 0);
    EXPECT_EQ(channel_waiting(ch), 0);
    channel_free(ch);
    std::fclose(file);
}

// A wait blocked on an empty pipe, interrupted by signals, then ended by the writer.
struct wait_case {
    const char *name;
    bool writer_closes; // else it sends one byte
    int result;
    int end_of_pipe;
};

void PrintTo(const wait_case &c, std::ostream *os) {
    *os << c.name;
}

class BlockedWait : public ChannelPipe, public ::testing::WithParamInterface<wait_case> {};

TEST_P(BlockedWait, SurvivesSignalsAndEndsWithTheWriter) {
    const wait_case &c = GetParam();
    interrupt_on_usr1();
    pthread_t self = pthread_self();
    std::thread writer([&] {
        interrupt_repeatedly(self);
        if (c.writer_closes)
            close_writer();
        else
            write_bytes(fds[1], pattern(1));
    });
    EXPECT_EQ(channel_wait(ch), c.result);
    writer.join();
    EXPECT_EQ(ch->transfer->end_of_pipe, c.end_of_pipe);
}

INSTANTIATE_TEST_SUITE_P(Channel, BlockedWait,
                         ::testing::Values(wait_case{"ByteArrives", false, 1, 0},
                                           wait_case{"WriterCloses", true, -1, 1}),
                         [](const ::testing::TestParamInfo<wait_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(ChannelPipe, ReadInterruptedBySignalsInsideATransferCarriesOn) {
    interrupt_on_usr1();
    std::vector<uint8_t> sent = pattern(8, 9);
    write_bytes(fds[1], std::vector<uint8_t>(sent.begin(), sent.begin() + 3));
    pthread_t self = pthread_self();
    std::thread writer([&] {
        interrupt_repeatedly(self);
        write_bytes(fds[1], std::vector<uint8_t>(sent.begin() + 3, sent.end()));
    });
    uint8_t d[8] = {};
    EXPECT_EQ(channel_read(ch, d, 8), 8);
    writer.join();
    EXPECT_EQ(std::vector<uint8_t>(d, d + 8), sent);
}

// A chunk that goes out short (here a file size limit stops it) ends the write, and the
// count says how far the stream got instead of claiming every byte.
TEST(Channel, ShortChunkStopsTheWriteAndReportsWhatWentOut) {
    char path[] = "/tmp/orv_channel_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {1500, 1500};
        setrlimit(RLIMIT_FSIZE, &limit);
        channel *ch = channel_open(-1, fd);
        std::vector<uint8_t> d = pattern(3000);
        int results[2] = {channel_write(ch, d.data(), 3000), channel_write(ch, d.data(), 100)};
        _exit(write(report[1], results, sizeof results) == (ssize_t)sizeof results ? 0 : 3);
    }
    close(report[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    int results[2] = {0, 0};
    ASSERT_EQ(read(report[0], results, sizeof results), (ssize_t)sizeof results);
    EXPECT_EQ(results[0], 1500);
    EXPECT_EQ(results[1], -1); // at the limit nothing more goes out: a failed chunk
    EXPECT_EQ(lseek(fd, 0, SEEK_END), 1500);
    close(report[0]);
    close(fd);
    unlink(path);
}

// A child that may be traced by its parent: a break stops it only when it is traced.
class DebugBreak : public ::testing::TestWithParam<bool> {};

TEST_P(DebugBreak, StopsInATracerAndOtherwiseReturns) {
    const bool traced = GetParam();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
        bool attached = platform_debugger_attached();
        platform_debug_break();
        _exit(attached == traced ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    bool stopped = WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP;
    if (stopped) {
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "tracing is not permitted here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "debugger seen as " << !traced;
    EXPECT_EQ(stopped, traced);
}

INSTANTIATE_TEST_SUITE_P(Platform, DebugBreak, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Traced" : "Untraced";
                         });

TEST(Platform, SleepLastsItsFullTimeThroughSignals) {
    interrupt_on_usr1();
    pthread_t self = pthread_self();
    std::thread signaller([&] { interrupt_repeatedly(self); });
    auto start = std::chrono::steady_clock::now();
    platform_sleep_ms(150);
    auto slept = std::chrono::steady_clock::now() - start;
    signaller.join();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(slept).count(), 150);
}

TEST(Platform, OpenConsoleMakesStandardErrorUnbuffered) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(fds[1], STDERR_FILENO);
        static char buffer[4096];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        platform_open_console();
        platform_open_console(); // a second call changes nothing
        std::fputs("abc", stderr);
        int waiting = bytes_waiting(fds[0]); // without a flush
        _exit(waiting == 3 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(fds[0]);
    close(fds[1]);
}

} // namespace
