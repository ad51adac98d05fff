// The heartbeat seen from a parent: what is handled when, what a burst costs, and
// what the viewer does with a parent that misbehaves.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

// One framed message with a chosen sequence number and length field.
std::string frame(int32_t sequence, int32_t length, const std::string &payload) {
    // The header comes first, with the sequence in bytes 0 to 3 and the length in bytes 4 to 7,
    // then the payload as given. The length is not checked against the payload, which lets a test
    // send a frame whose two sizes disagree.
    std::string bytes(8, '\0');
    put_i32((uint8_t *)&bytes[0], sequence);
    put_i32((uint8_t *)&bytes[4], length);
    return bytes + payload;
}

// The code takes the first four bytes and zeros fill the rest, so total must be at least 4. For
// example, code_payload(3, 8) is code 3 followed by four zero bytes of argument.
std::string code_payload(int32_t code, size_t total = 4) {
    std::string payload(total, '\0');
    put_i32((uint8_t *)&payload[0], code);
    return payload;
}

class MainLoop : public x_server_fixture {};

TEST_F(MainLoop, MessagesSentBeforeTheFirstExposureAreHandledAfterIt) {
    viewer_run run = start_viewer({"-v", "-b", "early-messages"});
    // The guard takes a pointer to run, so it is declared after it: locals are destroyed in
    // reverse order, and run still exists when the guard goes.
    viewer_guard guard_run{&run};
    // Written at once, long before the window can have been shown.
    orv_azimuth(run.link, 0.5f);
    orv_redraw(run.link);
    view_frame frame_back;
    ASSERT_EQ(orv_query_view(run.link, &frame_back, 10000), 1);
    EXPECT_NEAR(frame_back.horizontal_axis[0], std::cos(0.5f), 1e-6);
    std::string log = read_file(run.log_path);
    size_t exposed = log.find("Expose : visible = 1 \n");
    size_t first_command = log.find("do_cmd cmd=3: \n");
    // Both lines must be found before their places are compared: npos is the largest size_t, so a
    // missing command line would otherwise pass the less-than check.
    ASSERT_NE(exposed, std::string::npos) << log;
    ASSERT_NE(first_command, std::string::npos) << log;
    EXPECT_LT(exposed, first_command);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, FiftyMessagesInOneBurstCostOneRedisplay) {
    viewer_run run = start_viewer({"-v", "-b", "burst"});
    viewer_guard guard_run{&run};
    view_frame ignored;
    ASSERT_EQ(orv_query_view(run.link, &ignored, 10000), 1);
    pause_ms(300); // let the first exposure's paints pass
    // Counting starts at this offset, so refreshes already logged for the first exposure stay out
    // of the totals.
    size_t before = read_file(run.log_path).size();
    // Fifty frames of 12 bytes, 8 of header and 4 of code, are handed over in one 600-byte call.
    // Sent singly, they could leave the viewer time to redraw between them.
    std::string burst;
    for (int i = 0; i < 50; i++)
        burst += frame(run.link->send_sequence++, 4, code_payload(2));
    ASSERT_EQ(orv_send_raw(run.link, burst.data(), (int)burst.size()), 1);
    ASSERT_TRUE(wait_for_log(run, "do_cmd cmd=2: \n", 50, 5000));
    // The last command line can reach the log before the redisplay it leads to. The pause gives
    // that refresh, and a surplus one if there is any, time to be logged.
    pause_ms(300);
    std::string after = read_file(run.log_path).substr(before);
    EXPECT_EQ(count_of(after, "do_cmd cmd=2: \n"), 50);
    EXPECT_EQ(count_of(after, "cb_refresh : nocb=0 \n"), 1) << after;
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, RepliesCountTheirOwnSequence) {
    viewer_run run = start_viewer({"-b", "reply-sequence"});
    viewer_guard guard_run{&run};
    for (int expected = 0; expected < 2; expected++) {
        ASSERT_EQ(orv_send(run.link, 18, nullptr, 0), 1);
        // Both start at -1, which neither expected value equals, so a receive that fills nothing
        // in cannot pass.
        int32_t sequence = -1, code = -1;
        uint8_t arguments[64];
        EXPECT_EQ(orv_receive(run.link, &sequence, &code, arguments, sizeof arguments, 10000), 48);
        EXPECT_EQ(sequence, expected);
        EXPECT_EQ(code, 9);
    }
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, BadLengthsAndGarbageKeepTheStreamAligned) {
    viewer_run run = start_viewer({"-b", "bad-input"});
    viewer_guard guard_run{&run};
    // Numbered from the link's counter, so the messages after them are not taken as old.
    int32_t n = run.link->send_sequence;
    // The five frames use n to n + 4, so the query below goes out as n + 5.
    run.link->send_sequence += 5;
    std::string bad;
    bad += frame(n, 2000, std::string(2000, 'x'));     // too long: dropped
    bad += frame(n + 1, 3072, std::string(3072, 'y')); // too long: dropped
    bad += frame(n + 2, 0, "");                        // no code: no command
    bad += frame(n + 3, -5, "");                       // negative: header only
    bad += frame(n + 4, 4, code_payload(3, 4));        // azimuth with a zero-filled area
    ASSERT_EQ(orv_send_raw(run.link, bad.data(), (int)bad.size()), 1);
    view_frame back;
    // The answer is the alignment check: the 5116 bytes ahead of the query must be consumed
    // exactly, or its header would be read from the wrong place.
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    EXPECT_FLOAT_EQ(back.horizontal_axis[0], 1.0f); // azimuth 0 from the zero-filled area
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, ACommandSplitAcrossAPauseIsReadWhole) {
    viewer_run run = start_viewer({"-b", "paused-writer"});
    viewer_guard guard_run{&run};
    std::string message = frame(run.link->send_sequence++, 8, code_payload(3, 8));
    // Offset 12 is the 8-byte header plus the 4-byte code, which is where the angle begins.
    put_f32((uint8_t *)&message[12], 1.0f);
    // Six bytes end in the middle of the length field, so the viewer cannot know the message size
    // until the other 10 of the 16 bytes arrive.
    ASSERT_EQ(orv_send_raw(run.link, message.data(), 6), 1);
    pause_ms(200);
    ASSERT_EQ(orv_send_raw(run.link, message.data() + 6, (int)message.size() - 6), 1);
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    EXPECT_NEAR(back.horizontal_axis[0], std::cos(1.0f), 1e-6);
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, AParentThatClosesMidMessageLeavesTheViewerRunning) {
    viewer_run run = start_viewer({"-b", "closed-parent"});
    viewer_guard guard_run{&run};
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    // The header promises 40 bytes and only 12 follow, so the viewer is still 28 short when its
    // input closes.
    std::string half = frame(run.link->send_sequence++, 40, code_payload(7, 12));
    ASSERT_EQ(orv_send_raw(run.link, half.data(), (int)half.size()), 1);
    orv_close_input(run.link);
    int status = 0;
    EXPECT_EQ(orv_wait(run.link, 1000, &status), 0) << "the viewer ended with " << status;
    // With the input closed no quit can be sent, so the viewer is killed and then waited for.
    orv_kill(run.link);
    wait_viewer(&run, 5000);
}

TEST_F(MainLoop, AClosedReplyPipeDoesNotEndTheViewer) {
    viewer_run run = start_viewer({"-v", "-b", "closed-reply"});
    viewer_guard guard_run{&run};
    view_frame back;
    ASSERT_EQ(orv_query_view(run.link, &back, 10000), 1);
    orv_close_output(run.link);
    orv_send(run.link, 18, nullptr, 0); // its reply meets a closed pipe
    orv_redraw(run.link);
    // The redraw was sent after the query, so its log line shows that the viewer got past the
    // reply it could not deliver.
    ASSERT_TRUE(wait_for_log(run, "do_cmd cmd=2: \n", 1, 5000));
    EXPECT_EQ(quit_viewer(&run), 0);
}

TEST_F(MainLoop, StandardInputMayBeARegularFile) {
    std::string stream_path = temp_path("stream.bin");
    std::string record_path = temp_path("stream-record.bin");
    // Azimuth, redraw and quit are numbered 0 to 2 by hand, since there is no link here to count
    // them.
    std::string stream = frame(0, 8, code_payload(3, 8)) + frame(1, 4, code_payload(2)) +
                         frame(2, 4, code_payload(0));
    FILE *f = std::fopen(stream_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Failures in the child leave through _exit with 126 or 127, which the status check below
        // tells from a normal end. _exit also keeps the forked copy of the test program from
        // running its exit handlers or flushing inherited buffers.
        if (!std::freopen(stream_path.c_str(), "rb", stdin)) _exit(126);
        if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
        execl(ORV_BINARY, "orv", "-b", "file-input", "-s", record_path.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(record_path).size(), 2u * 1024u); // two commands, the quit unrecorded
}

} // namespace
