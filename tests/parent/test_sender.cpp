// The writing thread of orv_sender over real child processes: the bytes it writes are
// those of orv_send_ops for the same lists, and the thread is joined, with the link's
// reason for a failure, on every path: all written, the viewer gone mid-send, a viewer
// that stops reading (time-out), and a signal on an interruptible link.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "parent/orv_sender.h"
#include "tests/support/test_alarm.h"
#include "tests/support/test_files.h"

namespace {

typedef std::vector<uint8_t> bytes;

// Threads of this process now.
// NOTE: a sanitizer may start a thread of its own with the first thread made; one made
// and joined before the first count keeps that out of the comparison.
int thread_count() {
    static const int warmed = [] {
        std::thread([] {}).join();
        return 1;
    }();
    int n = warmed - 1;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    while (dirent *e = readdir(tasks))
        if (e->d_name[0] != '.') n++;
    closedir(tasks);
    return n;
}

// The lists a builder hands on, chunk after chunk.
std::vector<orv_ops> chunks_of(const std::function<void(orv_ops *, int)> &build, int chunks) {
    std::vector<orv_ops> lists((size_t)chunks);
    for (int k = 0; k < chunks; k++) {
        orv_ops_init(&lists[(size_t)k]);
        build(&lists[(size_t)k], k);
    }
    return lists;
}

void free_chunks(std::vector<orv_ops> *lists) {
    for (orv_ops &ops : *lists)
        orv_ops_free(&ops);
}

// The bytes that reach a child writing its input to a file, sent by send, and the link's
// counter after it.
bytes sent_through_a_file(const std::function<int(orv_link *)> &send, const std::string &path,
                          int32_t *counter) {
    const std::string script = "cat > '" + path + "'";
    const char *args[] = {"-c", script.c_str(), nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    if (!link) return {};
    EXPECT_EQ(send(link), 1);
    *counter = link->send_sequence;
    orv_close_input(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 10000, &status), 1);
    orv_free(link);
    bytes out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    int c;
    while (f && (c = std::fgetc(f)) != EOF)
        out.push_back((uint8_t)c);
    if (f) std::fclose(f);
    return out;
}

// Chunks of entries and texts, written behind the builder by the thread and sent one
// list at a time by orv_send_ops, put the same bytes on the wire under the same numbers:
// lists smaller than a write, lists larger than the thread's buffer, and texts.
TEST(Sender, ListsWrittenByTheThreadAreTheBytesOfOrvSendOps) {
    const std::string text(ORV_TEXT_MAX, 'q');
    struct shape {
        const char *what;
        int chunks;
        std::function<void(orv_ops *, int)> build;
    };
    const shape shapes[] = {
        {"many small lists", 400,
         [](orv_ops *ops, int k) {
             for (int i = 0; i < 200 + k; i++)
                 orv_op3(ops, 8, (float)i, (float)k, 0);
         }},
        {"lists past the buffer", 3,
         [](orv_ops *ops, int k) {
             for (int i = 0; i < 150000; i++)
                 orv_op3(ops, 9, (float)i, (float)k, 1);
         }},
        {"texts of every length", 40,
         [&](orv_ops *ops, int k) {
             for (int i = 0; i < 100; i++) {
                 orv_op_int(ops, 17, i);
                 orv_op_text(ops, 12 + i % 2,
                             text.substr(0, 1 + (k * 100 + i) % ORV_TEXT_MAX).c_str());
             }
         }},
    };
    const std::string folder = test_folder();
    for (const shape &s : shapes) {
        SCOPED_TRACE(s.what);
        std::vector<orv_ops> lists = chunks_of(s.build, s.chunks);
        int32_t counter[2] = {0, 0};
        bytes plain = sent_through_a_file(
            [&](orv_link *link) {
                int ok = orv_redraw(link);
                for (const orv_ops &ops : lists)
                    ok &= orv_send_ops(link, &ops);
                return ok & orv_redraw(link);
            },
            folder + "/plain", &counter[0]);
        int threads = thread_count();
        bytes behind = sent_through_a_file(
            [&](orv_link *link) {
                int ok = orv_redraw(link);
                orv_sender *sender = orv_sender_start(link);
                EXPECT_NE(sender, nullptr);
                if (!sender) return 0;
                for (const orv_ops &ops : lists)
                    ok &= orv_sender_ops(sender, &ops);
                ok &= orv_sender_finish(sender);
                return ok & orv_redraw(link);
            },
            folder + "/behind", &counter[1]);
        EXPECT_EQ(thread_count(), threads) << "the thread was joined";
        ASSERT_GT(plain.size(), 100u);
        EXPECT_TRUE(behind == plain)
            << behind.size() << " bytes by the thread, " << plain.size() << " by orv_send_ops";
        EXPECT_EQ(counter[1], counter[0]);
        free_chunks(&lists);
    }
}

// How a send behind the builder ends, and what the link says of it.
struct ending_case {
    const char *name;
    const char *script;  // the child: what it does with its input
    int timeout_ms;      // the link's send time-out (0: none)
    int interruptible;   // orv_set_send_interruptible
    int signal_after_ms; // SIGALRM, caught without SA_RESTART, after this long (0: none)
    int error;           // what orv_send_error says after the finish (0: it succeeded)
    int torn;            // later sends are refused at once with that error
};

void PrintTo(const ending_case &c, std::ostream *out) {
    *out << c.name;
}

class SenderEnding : public ::testing::TestWithParam<ending_case> {};

TEST_P(SenderEnding, TheThreadIsJoinedAndTheLinkSaysWhy) {
    const ending_case &c = GetParam();
    const char *args[] = {"-c", c.script, nullptr};
    orv_link *link = orv_spawn("/bin/sh", args, nullptr);
    ASSERT_NE(link, nullptr);
    orv_set_send_timeout(link, c.timeout_ms);
    orv_set_send_interruptible(link, c.interruptible);
    test_alarm alarm;
    test_alarm_start(&alarm, c.signal_after_ms);
    orv_ops ops;
    orv_ops_init(&ops);
    for (int i = 0; i < 4000; i++)
        orv_op3(&ops, 8, (float)i, 0, 0);
    int threads = thread_count();
    orv_sender *sender = orv_sender_start(link);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(thread_count(), threads + 1);
    // NOTE: about 4 MB in all, past any pipe; the bound keeps a fault from looping on.
    int handed = 0, ok = 1;
    for (; handed < 60 && ok; handed++)
        ok = orv_sender_ops(sender, &ops);
    int finished = orv_sender_finish(sender);
    test_alarm_stop(&alarm);
    EXPECT_EQ(thread_count(), threads) << "the thread was joined";
    EXPECT_EQ(finished, c.error == 0);
    EXPECT_EQ(orv_send_error(link), c.error) << std::strerror(orv_send_error(link));
    EXPECT_EQ(link->send_sequence, handed * orv_ops_messages(&ops))
        << "every list handed on is counted, written or not";
    if (c.torn) {
        EXPECT_EQ(orv_redraw(link), 0);
        EXPECT_EQ(orv_send_error(link), c.error);
    }
    orv_ops_free(&ops);
    orv_kill(link);
    int status = -1;
    EXPECT_EQ(orv_wait(link, 5000, &status), 1);
    orv_free(link);
}

const ending_case ending_cases[] = {
    {"all_written", "cat > /dev/null", 0, 0, 0, 0, 0},
    {"viewer_gone_mid_send", "head -c 300000 > /dev/null", 0, 0, 0, EPIPE, 0},
    {"viewer_stops_reading", "exec sleep 30", 200, 0, 0, ETIMEDOUT, 1},
    {"signal_on_an_interruptible_link", "exec sleep 30", 0, 1, 200, EINTR, 1},
    {"signal_on_a_plain_link", "exec sleep 30", 600, 0, 100, ETIMEDOUT, 1},
};

INSTANTIATE_TEST_SUITE_P(cases, SenderEnding, ::testing::ValuesIn(ending_cases),
                         [](const ::testing::TestParamInfo<ending_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
