// The dispatcher's bookkeeping without a window: what each command stores, which
// flags it raises, the clip-plane bounds, and the view query's reply.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>

#include "generic/viewer/dispatcher.h"
#include "generic/protocol/framing.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/recording/gx_recording.h"
#include "tests/support/capture_stderr.h"

namespace {

// An argument area as the idle pass hands it over: zero beyond what was set.
struct arguments {
    // The initialiser zeroes all bytes, so each helper below sets only the fields it needs.
    uint8_t bytes[ARG_AREA_BYTES] = {};
};

// The name is padded with spaces to its field's width and gets no terminator. It must not be
// longer than OBJECT_NAME_BYTES; the bytes behind the field stay zero.
arguments name_args(const char *name) {
    arguments a;
    std::memset(a.bytes, ' ', OBJECT_NAME_BYTES);
    std::memcpy(a.bytes, name, std::strlen(name));
    return a;
}

arguments floats(std::initializer_list<float> values) {
    arguments a;
    int i = 0;
    for (float v : values)
        put_f32(a.bytes + 4 * i++, v);
    return a;
}

// Calls the dispatcher directly with the full area, so no channel or window is involved and all
// effects are there when it returns.
void run(int32_t code, const arguments &a = arguments()) {
    do_cmd(code, a.bytes, ARG_AREA_BYTES);
}

// One op unit: a vector at (x, y, z).
arguments one_vector() {
    arguments a;
    // The count takes bytes 0 to 3 and the unit starts at 4. Its op word is the fourth word, at 4
    // + 12 = 16; y and z stay 0.
    put_i32(a.bytes, 1);
    put_f32(a.bytes + 4, 1.0f);
    put_i32(a.bytes + 16, OP_VECTOR);
    return a;
}

class Dispatcher : public ::testing::Test {
  protected:
    // The dispatcher works on global state, so each test has to start from a known one. Flags and
    // recorded gx calls are cleared after the resets, so nothing the setup causes is counted in a
    // test.
    void SetUp() override {
        view_state_init();
        reset_scene();
        palette_reset();
        parent_channel = nullptr;
        redraw_pending = menu_rebuild_pending = 0;
        gx_recording_clear();
    }
    void TearDown() override { reset_scene(); }
    // Flags stay raised until someone lowers them; a test calls this to see what the next command
    // alone raises.
    void clear_flags() { redraw_pending = menu_rebuild_pending = 0; }
};

TEST_F(Dispatcher, CameraCommandsStoreValuesUnchangedAndSaveTheView) {
    // 7 is more than a full turn (about 6.283), so a wrapped angle would come out near 0.717
    // instead.
    run(CMD_AZIMUTH, floats({7.0f}));
    EXPECT_EQ(view_state.azimuth, 7.0); // no wrap for commands
    EXPECT_EQ(saved_view.azimuth, 7.0);
    run(CMD_DIP, floats({0.5f}));
    EXPECT_EQ(view_state.dip, (double)0.5f);
    run(CMD_FOV, floats({0.0f}));
    EXPECT_EQ(view_state.fov, 0.0f);
    run(CMD_DEPTH, floats({-1.0f, -9.0f}));
    EXPECT_EQ(view_state.near_z, -1.0f);
    EXPECT_EQ(view_state.far_z, -9.0f);
    run(CMD_TARGET, floats({1, 2, 3}));
    EXPECT_EQ(view_state.target[2], 3.0f);
    EXPECT_EQ(saved_view.target[1], 2.0f);
    EXPECT_EQ(saved_view.fov, 0.0f);
    EXPECT_EQ(redraw_pending, 0); // commands 3 to 7 raise nothing
    EXPECT_EQ(menu_rebuild_pending, 0);
}

TEST_F(Dispatcher, EyeComputesViewHeightAndRaisesRedraw) {
    run(CMD_EYE, floats({0, 0, 10}));
    // The height is 2 x tan(fov / 2) x distance: with fov 0.6981317 and distance 10 that is 2 x
    // 0.36397 x 10 = 7.2794.
    EXPECT_NEAR(view_state.view_height, 7.2794f, 1e-4);
    EXPECT_EQ(saved_view.view_height, view_state.view_height);
    EXPECT_EQ(redraw_pending, 1);
}

TEST_F(Dispatcher, FitDoesNotTouchTheSavedView) {
    run(CMD_AZIMUTH, floats({0.25f}));
    window_width = 400;
    window_height = 300;
    run(CMD_FIT, floats({100, 200, 50, 10, 10, 4, 1, 0, 0, 0, 1, 0}));
    // Fitting a height of 10 needs 10 / (2 x 0.36397) = 13.7374, and half the depth of 4 adds 2.
    // The width of 10 does not decide, as the 400 x 300 window shows more across than down.
    EXPECT_NEAR(view_state.eye_offset.distance, 15.7374f, 1e-3);
    // The fit replaces the azimuth in the live view, while the saved view still holds the 0.25
    // stored by the command before it.
    EXPECT_EQ(view_state.azimuth, 0.0);
    EXPECT_EQ(saved_view.azimuth, (double)0.25f);
    EXPECT_EQ(redraw_pending, 0);
}

// Which pending flags each command raises, on a scene holding the object "A".
struct flag_case {
    int32_t code;
    int menu;
    int redraw;
};

TEST_F(Dispatcher, EachCommandRaisesTheFlagsOfItsRow) {
    // Order does not matter, since the scene is rebuilt for each row. CMD_QUIT is absent because
    // it would end the test process; it has a test of its own.
    const flag_case cases[] = {
        {CMD_RESET, 1, 1},
        {CMD_REDRAW, 0, 1},
        {CMD_AZIMUTH, 0, 0},
        {CMD_DIP, 0, 0},
        {CMD_FOV, 0, 0},
        {CMD_DEPTH, 0, 0},
        {CMD_TARGET, 0, 0},
        {CMD_EYE, 0, 1},
        {CMD_FIT, 0, 0},
        {CMD_CATEGORY, 0, 0},
        {CMD_RESERVED_11, 0, 0},
        {CMD_DELETE, 1, 1},
        {CMD_COLOURS, 0, 0},
        {CMD_BEGIN_OBJECT, 1, 0},
        {CMD_ADD_OPS, 0, 0},
        {CMD_HIDE, 1, 1},
        {CMD_SHOW, 1, 1},
        {CMD_QUERY_VIEW, 0, 0},
        {CMD_LIGHT, 0, 1},
        {CMD_BACKGROUND, 0, 1},
        {CMD_CLIP_PLANES, 1, 0},
        {CMD_RESERVED_22, 0, 0},
        {CMD_TRANSPARENCY, 0, 1},
        {CMD_OBJECT_MODE, 1, 1},
        {25, 0, 0},
        {-1, 0, 0},
    };
    for (const flag_case &c : cases) {
        SCOPED_TRACE(c.code);
        reset_scene();
        run(CMD_BEGIN_OBJECT, name_args("A"));
        // Beginning the object raises the menu flag itself, so the flags are lowered before the
        // command under test.
        clear_flags();
        // Every command gets the same bytes, and those that take no name read them as their own
        // arguments. For the clip planes, "A" and the spaces make a huge positive count, which is
        // cut to six and accepted, so the menu flag is raised.
        run(c.code, name_args("A"));
        EXPECT_EQ(menu_rebuild_pending, c.menu);
        EXPECT_EQ(redraw_pending, c.redraw);
    }
}

TEST_F(Dispatcher, UnknownAndReservedCodesOnlyTrace) {
    const int32_t codes[] = {11, 22, 25, -1};
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        // A copy of the whole record, compared byte by byte afterwards, so a change to any field
        // shows without naming it.
        view_state_record before = view_state;
        // Tracing is on only for this one call, and the captured text must be the trace line and
        // nothing else.
        verbose = 1;
        stderr_capture capture;
        capture_begin(&capture);
        run(code, floats({3, 3, 3}));
        std::string text = capture_end(&capture);
        verbose = 0;
        EXPECT_EQ(text, "do_cmd cmd=" + std::to_string(code) + ": \n");
        EXPECT_EQ(std::memcmp(&before, &view_state, sizeof before), 0);
        EXPECT_EQ(redraw_pending + menu_rebuild_pending, 0);
    }
}

TEST_F(Dispatcher, BeginObjectOnAnExistingObjectHidesItAndKeepsItsOps) {
    run(CMD_BEGIN_OBJECT, name_args("A"));
    run(CMD_ADD_OPS, one_vector());
    run(CMD_SHOW, name_args("A"));
    scene_object *a = find_object("A");
    ASSERT_NE(a, nullptr);
    // The bit is cleared by hand so that finding it set again proves the second begin did it.
    a->flags &= ~OBJECT_RECOMPILE;
    run(CMD_BEGIN_OBJECT, name_args("A"));
    EXPECT_EQ(a->flags & OBJECT_VISIBLE, 0);
    EXPECT_NE(a->flags & OBJECT_RECOMPILE, 0);
    run(CMD_ADD_OPS, one_vector());
    ASSERT_NE(a->ops, nullptr);
    // One vector from before and one after: beginning the object again made it current and
    // appended to its ops. The object count stays 1, so no second "A" was made.
    EXPECT_EQ(a->ops->first_block->count, 2);
    EXPECT_EQ(nocb, 1);
}

TEST_F(Dispatcher, NamesThatNoObjectHasChangeNothing) {
    run(CMD_BEGIN_OBJECT, name_args("A"));
    // Copied by value, since a pointer would show the changed object on both sides of the
    // comparison.
    scene_object before = object_table[0];
    run(CMD_SHOW, name_args("B"));
    run(CMD_OBJECT_MODE, name_args("B"));
    run(CMD_DELETE, name_args("B"));
    EXPECT_EQ(nocb, 1);
    EXPECT_EQ(object_table[0].flags, before.flags);
    EXPECT_EQ(object_table[0].draw_mode, before.draw_mode);
}

TEST_F(Dispatcher, ObjectModeStoresTheWholeValue) {
    run(CMD_BEGIN_OBJECT, name_args("A"));
    arguments a = name_args("A");
    // The mode follows the 8-byte name. Its high bits are set on purpose, to catch a store that
    // keeps only the low byte 0x03.
    put_i32(a.bytes + 8, 0x12345603);
    run(CMD_OBJECT_MODE, a);
    EXPECT_EQ(find_object("A")->draw_mode, 0x12345603);
}

TEST_F(Dispatcher, TransparencyMarksEveryObjectWithOpsForRecompiling) {
    run(CMD_BEGIN_OBJECT, name_args("HIDDEN"));
    run(CMD_ADD_OPS, one_vector());
    run(CMD_BEGIN_OBJECT, name_args("EMPTY"));
    find_object("HIDDEN")->flags &= ~OBJECT_RECOMPILE;
    find_object("EMPTY")->flags &= ~OBJECT_RECOMPILE;
    // 1.7 is cut to the upper limit of 1. Objects with ops are marked even while hidden, so
    // showing one later does not bring back the old transparency; an object without ops has
    // nothing to recompile.
    run(CMD_TRANSPARENCY, floats({1.7f}));
    EXPECT_EQ(palette_alpha, 1.0f);
    EXPECT_NE(find_object("HIDDEN")->flags & OBJECT_RECOMPILE, 0);
    EXPECT_EQ(find_object("EMPTY")->flags & OBJECT_RECOMPILE, 0);
}

TEST_F(Dispatcher, ColoursOutsideTheTableLeaveItUnchanged) {
    arguments a;
    // A count of 65 is refused as a whole, and the top stays at the 1 that the reset gave it.
    put_i32(a.bytes, 65);
    run(CMD_COLOURS, a);
    EXPECT_EQ(palette_top, 1);
    put_i32(a.bytes, 2);
    // Entries are numbered from 1 and take 12 bytes each behind the count, so entry 2 starts at
    // byte 16.
    put_f32(a.bytes + 4 + 12, 1.0f); // entry 2 red
    run(CMD_COLOURS, a);
    EXPECT_EQ(palette_top, 2);
    EXPECT_EQ(palette[2][0], 1.0f);
}

// The count and the number of planes filled in are separate, so a test can claim a count it does
// not back. Plane i gets 1 + i as its first coefficient, which shows later which plane landed
// where.
arguments planes(int32_t count, int stored) {
    arguments a;
    put_i32(a.bytes, count);
    for (int i = 0; i < stored; i++)
        put_f64(a.bytes + 8 + 32 * i, 1.0 + i);
    return a;
}

TEST_F(Dispatcher, ClipPlaneCountsAreKeptInsideTheClipSet) {
    run(CMD_CLIP_PLANES, planes(2, 2));
    EXPECT_EQ(view_state.clips.clip_count, 2);
    EXPECT_EQ(view_state.clips.clip_planes[1][0], 2.0);
    run(CMD_CLIP_PLANES, planes(31, 31)); // more than six: the first six
    EXPECT_EQ(view_state.clips.clip_count, 6);
    EXPECT_EQ(view_state.clips.clip_planes[5][0], 6.0);
    clear_flags();
    // A negative count leaves the old six planes in force and raises no flag. Zero is different:
    // it is accepted and empties the set.
    run(CMD_CLIP_PLANES, planes(-3, 0)); // refused
    EXPECT_EQ(view_state.clips.clip_count, 6);
    EXPECT_EQ(menu_rebuild_pending, 0);
    run(CMD_CLIP_PLANES, planes(0, 0));
    EXPECT_EQ(view_state.clips.clip_count, 0);
}

TEST_F(Dispatcher, ResetDeletesEveryObjectAndResetsTheCamera) {
    run(CMD_BEGIN_OBJECT, name_args("A"));
    run(CMD_BEGIN_OBJECT, name_args("B"));
    run(CMD_AZIMUTH, floats({1.0f}));
    run(CMD_CLIP_PLANES, planes(1, 1));
    run(CMD_RESET);
    EXPECT_EQ(nocb, 0);
    EXPECT_EQ(current_object, nullptr);
    EXPECT_EQ(view_state.azimuth, 0.0);
    EXPECT_EQ(view_state.clips.clip_count, 0);
    EXPECT_NEAR(view_state.view_height, 1.8198512f, 1e-6);
    // Still the 1.0 stored by the azimuth command, so a saved view outlives a reset.
    EXPECT_EQ(saved_view.azimuth, 1.0); // the saved view is left alone
}

TEST_F(Dispatcher, QueryViewCountsOnTheParentChannel) {
    run(CMD_QUERY_VIEW); // no channel (replay): nothing is sent and nothing breaks
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    parent_channel = channel_open(-1, fds[1]);
    ASSERT_NE(parent_channel, nullptr);
    run(CMD_QUERY_VIEW);
    run(CMD_QUERY_VIEW);
    // The query sent without a channel is not counted; only the two after the channel was opened
    // are.
    EXPECT_EQ(parent_channel->send_sequence, 2);
    uint8_t header[8];
    ASSERT_EQ(read(fds[0], header, sizeof header), (ssize_t)sizeof header);
    EXPECT_EQ(get_i32(header), 0) << "the channel's own counter starts at 0";
    // Freed before the descriptors it uses are closed, and the global is set back to null so that
    // no later command writes to a dead channel.
    channel_free(parent_channel);
    parent_channel = nullptr;
    close(fds[0]);
    close(fds[1]);
}

TEST_F(Dispatcher, QueryViewAnswersOnTheParentChannelBeforeReturning) {
    int reply[2];
    ASSERT_EQ(pipe(reply), 0);
    parent_channel = channel_open(-1, reply[1]);
    window_width = 400;
    window_height = 300;
    run(CMD_EYE, floats({0, 0, 2.5f}));
    run(CMD_QUERY_VIEW);
    uint8_t message[60];
    // The test is the only writer, so the whole reply must already be in the pipe. It has 60
    // bytes: sequence number and length, 8 together, then the 52 of code and frame.
    ASSERT_EQ(read(reply[0], message, sizeof message), 60);
    EXPECT_EQ(get_i32(message), 0);      // first reply
    EXPECT_EQ(get_i32(message + 4), 52); // code and 48 bytes
    EXPECT_EQ(get_i32(message + 8), CMD_FIT);
    // Depth: twice the larger of near_z + distance (2.4) and -(far_z + distance) (0.9).
    EXPECT_FLOAT_EQ(get_f32(message + 12 + 20), 4.8f);
    EXPECT_FLOAT_EQ(get_f32(message + 12 + 16), 2 * std::tan(0.5f * 0.6981317f) * 2.5f);
    channel_free(parent_channel);
    parent_channel = nullptr;
    close(reply[0]);
    close(reply[1]);
}

TEST(DispatcherQuit, QuitEndsTheViewerWithStatusZero) {
    uint8_t none[ARG_AREA_BYTES] = {};
    // The command runs in a child process, so its exit does not end the test program. An area of
    // its own is enough, as the fixture's setup is not needed.
    EXPECT_EXIT(do_cmd(CMD_QUIT, none, ARG_AREA_BYTES), ::testing::ExitedWithCode(0), "");
}

// What the commands ask of gx, seen through the recording back end.
TEST_F(Dispatcher, ClipPlanesSwitchTheOldSetOffAndTheNewOnAfterTheModelReload) {
    run(CMD_CLIP_PLANES, planes(2, 2));
    // Exactly three calls, in this order. The first switches off the old count, 0 here, so it must
    // be made before the new count is stored.
    ASSERT_EQ(gx_call_count, 3);
    EXPECT_STREQ(gx_calls[0].name, "gxclipoff");
    EXPECT_EQ(gx_calls[0].args[0], 0.0);
    EXPECT_STREQ(gx_calls[1].name, "gxmodel"); // the equations need the new model-view
    EXPECT_EQ(gx_calls[1].args[9], 2.0);       // with the new clip count
    EXPECT_STREQ(gx_calls[2].name, "gxclipon");
    EXPECT_EQ(gx_calls[2].args[0], 2.0);
    // Planes are numbered from 0, so a set of two has 0 and 1 on and 2 off.
    EXPECT_TRUE(gx_recording_clip_on(1));
    EXPECT_FALSE(gx_recording_clip_on(2));
    run(CMD_CLIP_PLANES, planes(-1, 0)); // refused: gx is not asked anything
    EXPECT_EQ(gx_call_count, 3);
    run(CMD_RESET);
    EXPECT_EQ(gx_recording_last("gxclipoff")->args[0], 2.0);
    EXPECT_FALSE(gx_recording_clip_on(0));
}

TEST_F(Dispatcher, CameraCommandsReloadOnlyTheTransformTheyChange) {
    struct row {
        int32_t code;
        arguments args;
        // How many gxview and gxmodel calls the command is expected to make.
        int views, models;
    };
    const row rows[] = {{CMD_REDRAW, arguments(), 0, 0},     {CMD_AZIMUTH, floats({1}), 0, 1},
                        {CMD_DIP, floats({1}), 0, 1},        {CMD_FOV, floats({0.5f}), 1, 0},
                        {CMD_DEPTH, floats({-1, -9}), 1, 0}, {CMD_TARGET, floats({1, 2, 3}), 0, 1},
                        {CMD_EYE, floats({0, 0, 9}), 1, 1}};
    // The view state carries over from row to row; only the recorded calls are cleared. That is
    // why the last gxmodel call, made by the eye command, also holds the target set one row
    // earlier.
    for (const row &r : rows) {
        SCOPED_TRACE(r.code);
        gx_recording_clear();
        run(r.code, r.args);
        EXPECT_EQ(gx_recording_count("gxview"), r.views);
        EXPECT_EQ(gx_recording_count("gxmodel"), r.models);
    }
    ASSERT_NE(gx_recording_last("gxmodel"), nullptr);
    EXPECT_EQ(gx_recording_last("gxmodel")->args[2], 9.0f); // the eye distance of command 8
    EXPECT_EQ(gx_recording_last("gxmodel")->args[5], 3.0f); // the target of command 7 kept
}

TEST_F(Dispatcher, LightAndBackgroundHandTheirArgumentsToGx) {
    run(CMD_LIGHT, floats({0.25f, 0.5f, 0.75f}));
    const gx_call *light = gx_recording_last("gxlight");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->args[0], 0.0); // no window context yet
    EXPECT_EQ(light->args[1], 0.25);
    EXPECT_EQ(light->args[2], 0.5);
    EXPECT_EQ(light->args[3], 0.75);
    arguments colours;
    put_i32(colours.bytes, 2);
    // Entry 1 is black and entry 2 mid grey, so the 0.5 checked below can only come from index 2.
    for (int i = 0; i < 6; i++)
        put_f32(colours.bytes + 4 + 4 * i, i < 3 ? 0.0f : 0.5f);
    run(CMD_COLOURS, colours);
    arguments index;
    put_i32(index.bytes, 2);
    run(CMD_BACKGROUND, index);
    ASSERT_NE(gx_recording_last("gxbackground"), nullptr);
    EXPECT_EQ(gx_recording_last("gxbackground")->args[0], 2.0);
    EXPECT_EQ(background[0], 0.5f);
    // The colours sent have three components; the fourth of the background is filled in as 1.
    EXPECT_EQ(background[3], 1.0f);
}

} // namespace
