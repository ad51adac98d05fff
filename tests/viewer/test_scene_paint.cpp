// One frame's passes over the store, without a window: what is compiled, what is drawn
// in the opaque pass and what in the blended one, through the recording gx back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/byte_order.h"
#include "generic/protocol/op_codes.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/scene_paint.h"
#include "generic/viewer/shared_state.h"
#include "openglgx/recording/gx_recording.h"

namespace {

void run(int32_t code, const uint8_t *bytes) {
    uint8_t area[ARG_AREA_BYTES] = {};
    std::memcpy(area, bytes, ARG_AREA_BYTES);
    do_cmd(code, area, ARG_AREA_BYTES);
}

// The argument area of a name-only command.
struct name_area {
    uint8_t bytes[ARG_AREA_BYTES] = {};
    explicit name_area(const char *name) {
        std::memset(bytes, ' ', OBJECT_NAME_BYTES);
        std::memcpy(bytes, name, std::strlen(name));
    }
};

// An object of one vector, shown or hidden, drawn in the passes mode asks for.
void object(const char *name, bool shown, int mode) {
    name_area area(name);
    uint8_t *a = area.bytes;
    run(CMD_BEGIN_OBJECT, a);
    uint8_t ops[ARG_AREA_BYTES] = {};
    put_i32(ops, 1);
    put_i32(ops + 16, OP_VECTOR);
    run(CMD_ADD_OPS, ops);
    run(shown ? CMD_SHOW : CMD_HIDE, a);
    put_i32(a + OBJECT_MODE_VALUE_OFFSET, mode);
    run(CMD_OBJECT_MODE, a);
}

double id_of(const char *name) {
    return gx_recording_stream_id(find_object(name)->ops);
}

// The calls of the last paint as "name" or "name:object".
std::vector<std::string> calls(const std::vector<const char *> &names) {
    std::vector<std::string> out;
    for (int i = 0; i < gx_call_count; i++) {
        const gx_call &c = gx_calls[i];
        std::string entry = c.name;
        if (entry == "gxcompile" || entry == "gxdraw")
            for (const char *n : names)
                if (c.args[1] == id_of(n)) entry += std::string(":") + n;
        out.push_back(entry);
    }
    return out;
}

graphics_context context_record;

class ScenePaint : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_scene();
        gx_recording_clear();
    }
    void TearDown() override { reset_scene(); }
};

} // namespace

TEST_F(ScenePaint, OpaqueThenBlendedPassInStoreOrderHiddenLeftOut) {
    object("A", true, DRAW_OPAQUE);
    object("B", true, DRAW_TRANSPARENT);
    object("C", false, DRAW_OPAQUE);
    object("D", true, DRAW_OPAQUE | DRAW_TRANSPARENT);
    gx_recording_clear();
    paint_scene(&context_record);
    const std::vector<std::string> expected = {
        "gxclear",  "gxcompile:A",  "gxdraw:A", "gxcompile:B", "gxcompile:D",
        "gxdraw:D", "gxblendbegin", "gxdraw:B", "gxdraw:D",    "gxblendend"};
    EXPECT_EQ(calls({"A", "B", "C", "D"}), expected);

    // The next frame compiles nothing again; with no transparent object, no blended pass.
    run(CMD_DELETE, name_area("B").bytes);
    run(CMD_DELETE, name_area("D").bytes);
    gx_recording_clear();
    paint_scene(&context_record);
    EXPECT_EQ(calls({"A"}), (std::vector<std::string>{"gxclear", "gxdraw:A"}));
}

TEST_F(ScenePaint, AFailedCompileIsTriedAgainAtTheNextFrame) {
    object("A", true, DRAW_OPAQUE);
    gx_recording_clear();
    gx_recording_compiles_fail = true;
    paint_scene(&context_record);
    EXPECT_EQ(gx_recording_count("gxcompile"), 1);
    EXPECT_NE(find_object("A")->flags & OBJECT_RECOMPILE, 0);
    gx_recording_clear();
    paint_scene(&context_record);
    EXPECT_EQ(gx_recording_count("gxcompile"), 1);
    EXPECT_EQ(find_object("A")->flags & OBJECT_RECOMPILE, 0);
}

TEST_F(ScenePaint, NothingWithoutAContextOrAnObject) {
    paint_scene(&context_record);
    EXPECT_EQ(gx_call_count, 0);
    object("A", true, DRAW_OPAQUE);
    gx_recording_clear();
    paint_scene(nullptr);
    EXPECT_EQ(gx_call_count, 0);
}
