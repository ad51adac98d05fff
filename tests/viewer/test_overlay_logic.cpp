// The overlay's bookkeeping without a window, through the recording gx back end: command
// 1001 read only after the opt-in, malformed items stopping the read, the paint that puts
// the kept frame back instead of playing the scene when only the overlay changed, and
// every other change painting the whole scene again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "generic/protocol/op_codes.h"
#include "generic/protocol/overlay.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/events.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/shared_state.h"
#include "openglgx/recording/gx_recording.h"

namespace {

graphics_context context_record;

void run(int32_t code, const uint8_t *bytes, int n) {
    uint8_t area[ARG_AREA_BYTES] = {};
    std::memcpy(area, bytes, (size_t)n);
    do_cmd(code, area, ARG_AREA_BYTES);
}

void events(int32_t kinds) {
    uint8_t a[4];
    put_i32(a, kinds);
    run(CMD_EVENTS, a, 4);
}

overlay_item marker(double x) {
    overlay_item item{};
    item.kind = OVERLAY_MARKER;
    item.colour = 2;
    item.size = 5;
    item.a[0] = x;
    return item;
}

// Command 1001 with the flags, the items, and the count it says they are.
void overlay_counted(int32_t flags, const std::vector<overlay_item> &items, int count) {
    // NOTE: room for items past the argument area, of which the command gets its bytes.
    static uint8_t a[4 * ARG_AREA_BYTES];
    std::memset(a, 0, sizeof a);
    put_i32(a, flags);
    put_i32(a + 4, count);
    int at = OVERLAY_FIRST_OFFSET;
    for (const overlay_item &item : items)
        at += put_overlay_item(a + at, &item);
    run(CMD_OVERLAY, a, ARG_AREA_BYTES);
}

void overlay(int32_t flags, const std::vector<overlay_item> &items) {
    overlay_counted(flags, items, (int)items.size());
}

void one_object() {
    uint8_t name[ARG_AREA_BYTES] = {};
    std::memset(name, ' ', OBJECT_NAME_BYTES);
    name[0] = 'A';
    run(CMD_BEGIN_OBJECT, name, OBJECT_NAME_BYTES);
    uint8_t ops[ARG_AREA_BYTES] = {};
    put_i32(ops, 1);
    put_i32(ops + 16, OP_VECTOR);
    run(CMD_ADD_OPS, ops, ARG_AREA_BYTES);
    run(CMD_SHOW, name, OBJECT_NAME_BYTES);
}

// The idle pass's part and the paint, as the window does them; the gx calls it made.
std::vector<std::string> frame() {
    if (redraw_pending) overlay_scene_changed();
    redraw_pending = 0;
    // NOTE: the calls are not cleared, which would forget the kept frame too.
    int first = gx_call_count;
    overlay_paint_frame(&context_record);
    std::vector<std::string> out;
    for (int i = first; i < gx_call_count; i++)
        if (std::string(gx_calls[i].name) != "gxoverlay_item") out.push_back(gx_calls[i].name);
    return out;
}

using calls = std::vector<std::string>;

class OverlayLogic : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_scene();
        event_reset();
        overlay_reset();
        redraw_pending = 0;
        gx_recording_clear();
        one_object();
    }
    void TearDown() override {
        reset_scene();
        event_reset();
        overlay_reset();
    }
};

} // namespace

TEST_F(OverlayLogic, WithoutTheOptInItIsIgnoredAndThePaintIsTheScenesAlone) {
    events(EVENTS_ALL);
    overlay(OVERLAY_REPLACE, {marker(1)});
    EXPECT_EQ(overlay_state.count, 0);
    EXPECT_EQ(overlay_paint_pending(), 0);
    EXPECT_EQ(frame(), (calls{"gxclear", "gxcompile", "gxdraw"}));
    EXPECT_EQ(frame(), (calls{"gxclear", "gxdraw"})) << "a repaint plays the scene again";
}

TEST_F(OverlayLogic, OnlyTheOverlayChangedPutsTheKeptFrameBackUnderIt) {
    events(EVENTS_ALL | EVENTS_OVERLAY);
    overlay(OVERLAY_REPLACE, {marker(1), marker(2)});
    EXPECT_EQ(overlay_state.count, 2);
    EXPECT_EQ(frame(), (calls{"gxclear", "gxcompile", "gxdraw", "gxframekeep", "gxoverlay"}));
    EXPECT_EQ(overlay_paint_pending(), 0);

    overlay(0, {marker(3)}); // added to the two
    EXPECT_EQ(overlay_paint_pending(), 1);
    EXPECT_EQ(frame(), (calls{"gxframeput", "gxoverlay"}));
    EXPECT_EQ(gx_recording_last("gxoverlay")->args[1], 3);
    overlay(OVERLAY_REPLACE, {});
    EXPECT_EQ(frame(), (calls{"gxframeput", "gxoverlay"}));
    EXPECT_EQ(gx_recording_last("gxoverlay")->args[1], 0);

    // A command that changes the scene without a redraw, a redraw, and a view query.
    const float azimuth = 0.5f;
    uint8_t a[4];
    put_f32(a, azimuth);
    run(CMD_AZIMUTH, a, 4);
    overlay(OVERLAY_REPLACE, {marker(4)});
    EXPECT_EQ(frame(), (calls{"gxclear", "gxdraw", "gxframekeep", "gxoverlay"}));
    run(CMD_REDRAW, a, 0);
    EXPECT_EQ(frame(), (calls{"gxclear", "gxdraw", "gxframekeep", "gxoverlay"}));
    run(CMD_QUERY_VIEW, a, 0);
    overlay(OVERLAY_REPLACE, {marker(5)});
    EXPECT_EQ(frame(), (calls{"gxframeput", "gxoverlay"})) << "a view query changes nothing";
}

TEST_F(OverlayLogic, TurningItOffDropsTheItemsAndRepaintsWithoutThem) {
    events(EVENTS_ALL | EVENTS_OVERLAY);
    overlay(OVERLAY_REPLACE, {marker(1)});
    frame();
    events(EVENTS_ALL);
    EXPECT_EQ(overlay_state.on, 0);
    EXPECT_EQ(overlay_state.count, 0);
    EXPECT_EQ(redraw_pending, 1);
    EXPECT_EQ(frame(), (calls{"gxclear", "gxdraw"}));
    overlay(OVERLAY_REPLACE, {marker(2)});
    EXPECT_EQ(overlay_state.count, 0) << "read again after the overlay was turned off";
}

// The items before a malformed one are kept; a count beyond the items or the limit is no
// harm.
TEST_F(OverlayLogic, ReadingStopsAtAMalformedItem) {
    events(EVENTS_OVERLAY);
    overlay_item bad_kind = marker(9), bad_place = marker(9), long_text = marker(9);
    bad_kind.kind = 7;
    bad_place.place = 2;
    long_text.kind = OVERLAY_TEXT;
    long_text.length = 800; // its bytes end past the argument area
    struct {
        std::vector<overlay_item> items;
        int count, kept;
    } cases[] = {
        {{marker(1), bad_kind, marker(3)}, 3, 1}, {{marker(1), marker(2), bad_place}, 3, 2},
        {{marker(1), marker(2)}, 40, 2},          {{marker(1), marker(2)}, -3, 0},
        {{marker(1), marker(2)}, 1, 1},
    };
    for (const auto &c : cases) {
        overlay_counted(OVERLAY_REPLACE, c.items, c.count);
        EXPECT_EQ(overlay_state.count, c.kept) << c.count;
        for (int i = 0; i < overlay_state.count; i++)
            EXPECT_EQ(overlay_state.items[i].a[0], i + 1);
    }
    std::vector<overlay_item> many(12, marker(1));
    many.push_back(long_text);
    overlay(OVERLAY_REPLACE, many);
    EXPECT_EQ(overlay_state.count, 12);
    // Added past the limit, the rest are dropped.
    overlay(OVERLAY_REPLACE, {});
    std::vector<overlay_item> twelve(12, marker(1));
    for (int k = 0; k < OVERLAY_ITEMS_MAX / 12 + 2; k++)
        overlay(0, twelve);
    EXPECT_EQ(overlay_state.count, OVERLAY_ITEMS_MAX);
}
