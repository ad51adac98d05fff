// The events' logic without a window: clicks told from drags, the opt-in command, the
// wire layouts read back, and event messages over a real pipe that a reader has stopped
// emptying: dropped, counted, and the count carried by the next one written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "generic/protocol/framing.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/events.h"
#include "generic/viewer/shared_state.h"

namespace {

class EventLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        event_reset();
        parent_channel = nullptr;
    }
    void TearDown() override {
        if (parent_channel) channel_free(parent_channel);
        parent_channel = nullptr;
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    // A pipe of one page as the parent's channel; the test holds the read end.
    void open_pipe() {
        ASSERT_EQ(pipe(fds), 0);
        ASSERT_GE(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
        parent_channel = channel_open(-1, fds[1]);
        ASSERT_NE(parent_channel, nullptr);
    }
    int fds[2] = {-1, -1};
};

TEST_F(EventLogic, ClickIsPressAndReleaseOfOneButtonAtOnePlace) {
    struct sequence {
        const char *what;
        int release_button, release_x, release_y;
        int drag_x, drag_y; // -1: no drag
        bool click;
    };
    const sequence cases[] = {
        {"still", 0, 10, 20, -1, -1, true},
        {"motion reported at the press position", 0, 10, 20, 10, 20, true},
        {"released elsewhere", 0, 11, 20, -1, -1, false},
        {"dragged away and back", 0, 10, 20, 30, 20, false},
        {"another button released", 1, 10, 20, -1, -1, false},
    };
    for (const sequence &c : cases) {
        SCOPED_TRACE(c.what);
        event_press(0, 10, 20, EVENT_CTRL | 8); // bit 8 is no modifier of ours
        if (c.drag_x >= 0) {
            event_drag(c.drag_x, c.drag_y);
            event_drag(10, 20);
        }
        click_event e;
        ASSERT_EQ(event_release(c.release_button, c.release_x, c.release_y, &e), c.click ? 1 : 0);
        if (c.click) {
            EXPECT_EQ(e.x, 10);
            EXPECT_EQ(e.y, 20);
            EXPECT_EQ(e.button, 0);
            EXPECT_EQ(e.modifiers, EVENT_CTRL);
        }
        EXPECT_EQ(event_release(0, 10, 20, &e), 0) << "a release without a press";
    }
}

// Command 1000 through the dispatcher: the kinds asked for, bits beyond them ignored, 0
// turning events off; a reset of the scene leaves the choice alone.
TEST_F(EventLogic, OptInCommandSelectsKinds) {
    uint8_t args[ARG_AREA_BYTES] = {};
    EXPECT_FALSE(event_wanted(EVENTS_CLICKS) || event_wanted(EVENTS_KEYS));
    put_i32(args, EVENTS_KEYS | 0x100);
    do_cmd(CMD_EVENTS, args, ARG_AREA_BYTES);
    EXPECT_FALSE(event_wanted(EVENTS_CLICKS));
    EXPECT_TRUE(event_wanted(EVENTS_KEYS));
    EXPECT_EQ(event_state.kinds, EVENTS_KEYS);
    put_i32(args, EVENTS_ALL);
    do_cmd(CMD_EVENTS, args, ARG_AREA_BYTES);
    do_cmd(CMD_RESET, args, ARG_AREA_BYTES);
    EXPECT_TRUE(event_wanted(EVENTS_CLICKS) && event_wanted(EVENTS_KEYS));
    put_i32(args, 0);
    do_cmd(CMD_EVENTS, args, ARG_AREA_BYTES);
    EXPECT_EQ(event_state.kinds, 0);
}

TEST_F(EventLogic, LayoutsReadBackAndRefuseOtherSizes) {
    click_event c = {};
    c.x = -3;
    c.y = 70000;
    c.button = 1;
    c.modifiers = EVENT_SHIFT | EVENT_ALT;
    c.dropped = 12;
    c.hit = 1;
    c.world[0] = 7000000.125;
    c.world[1] = -0.5;
    c.world[2] = 1e-300;
    std::strcpy(c.name, "$wirefm$");
    uint8_t bytes[CLICK_EVENT_BYTES];
    put_click_event(bytes, &c);
    EXPECT_EQ(get_i32(bytes + 16), 12);
    EXPECT_EQ(get_f64(bytes + 24), 7000000.125);
    EXPECT_EQ(std::memcmp(bytes + 48, "$wirefm$", 8), 0);
    click_event back;
    ASSERT_EQ(get_click_event(bytes, CLICK_EVENT_BYTES, &back), 1);
    EXPECT_EQ(std::memcmp(&back.world, &c.world, sizeof c.world), 0);
    EXPECT_STREQ(back.name, "$wirefm$");
    EXPECT_EQ(back.x, -3);
    EXPECT_EQ(back.y, 70000);
    EXPECT_EQ(back.modifiers, EVENT_SHIFT | EVENT_ALT);
    EXPECT_EQ(get_click_event(bytes, CLICK_EVENT_BYTES - 1, &back), 0);

    // A short name is blank-padded on the wire and trimmed when read.
    std::strcpy(c.name, "pit");
    put_click_event(bytes, &c);
    EXPECT_EQ(std::memcmp(bytes + 48, "pit     ", 8), 0);
    ASSERT_EQ(get_click_event(bytes, CLICK_EVENT_BYTES, &back), 1);
    EXPECT_STREQ(back.name, "pit");

    key_event k = {'q', 5, 6, EVENT_CTRL, 3};
    uint8_t key_bytes[KEY_EVENT_BYTES];
    put_key_event(key_bytes, &k);
    key_event kb;
    ASSERT_EQ(get_key_event(key_bytes, KEY_EVENT_BYTES, &kb), 1);
    EXPECT_EQ(std::memcmp(&kb, &k, sizeof k), 0);
    EXPECT_EQ(get_key_event(key_bytes, KEY_EVENT_BYTES + 1, &kb), 0);
}

// A reader that stops emptying the pipe: writes go on without waiting until the pipe
// is short of room, then events are dropped and counted; once the reader catches up
// the next event is written with the count, and a view answer still fits behind them.
TEST_F(EventLogic, FullPipeDropsAndCountsWithoutWaiting) {
    ASSERT_NO_FATAL_FAILURE(open_pipe());
    key_event k = {};
    int written = 0;
    constexpr int SENT = 300; // 300 x 32 bytes: more than the page holds
    for (int i = 0; i < SENT; i++) {
        k.key = i & 0xff;
        written += event_send_key(&k);
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, SENT);
    EXPECT_EQ(event_state.dropped, SENT - written);
    EXPECT_EQ(event_state.dropped_total, SENT - written);
    uint8_t none[ARG_AREA_BYTES] = {};
    do_cmd(CMD_QUERY_VIEW, none, ARG_AREA_BYTES);

    channel *reader = channel_open(fds[0], -1);
    int32_t sequence, code;
    uint8_t args[64];
    for (int i = 0; i < written; i++) {
        ASSERT_EQ(receive_reply(reader, &sequence, &code, args, sizeof args, 1000),
                  KEY_EVENT_BYTES);
        EXPECT_EQ(code, EVENT_KEY);
        EXPECT_EQ(sequence, i);
        EXPECT_EQ(get_i32(args), i) << "written in order, the first ones";
        EXPECT_EQ(get_i32(args + 16), 0);
    }
    ASSERT_EQ(receive_reply(reader, &sequence, &code, args, sizeof args, 1000), 48);
    EXPECT_EQ(code, CMD_FIT);
    EXPECT_EQ(sequence, written) << "dropped events take no number";

    click_event c = {};
    ASSERT_EQ(event_send_click(&c), 1);
    EXPECT_EQ(event_state.dropped, 0);
    ASSERT_EQ(receive_reply(reader, &sequence, &code, args, sizeof args, 1000), CLICK_EVENT_BYTES);
    EXPECT_EQ(code, EVENT_CLICK);
    EXPECT_EQ(get_i32(args + 16), SENT - written);
    channel_free(reader);
}

// Without a channel (replay) or with a reader gone, nothing is written and nothing waits.
TEST_F(EventLogic, NoReaderMeansDroppedNotBlocked) {
    key_event k = {};
    EXPECT_EQ(event_send_key(&k), 0);
    ASSERT_NO_FATAL_FAILURE(open_pipe());
    close(fds[0]);
    fds[0] = -1;
    EXPECT_EQ(event_send_key(&k), 0);
    EXPECT_EQ(event_state.dropped, 2);
}

} // namespace
