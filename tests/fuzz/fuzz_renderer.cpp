// The renderer on a real Mesa context under Xvfb: the input is the argument areas of
// command-15 messages (split every 1024 bytes) for one object. Its stream is compiled
// and called, then played entry by entry; whatever it held, afterwards no primitive may
// be open and the driver's buffers must hold, which shows as a known square, drawn on a
// cleared frame, covering exactly its pixels.
#include <cstdint>
#include <cstring>

#include "generic/viewer/object_store.h"
#include "tests/fuzz/fuzz_oracle.h"
#include "tests/support/gl_window.h"

namespace {

graphics_context *context = nullptr;
op_stream *probe = nullptr; // a green square from -0.5 to 0.5 each way, compiled

void add_probe_entry(int32_t op, float x, float y, float z) {
    op_word words[3];
    words[0].f = x;
    words[1].f = y;
    words[2].f = z;
    append_op(probe, op, words, nullptr);
}

// Pixels of the probe square that are not lit, and lit pixels outside it.
void probe_pixels(int *dark_inside, int *lit_outside) {
    gl_image image = gl_read_back(context);
    *dark_inside = *lit_outside = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            // NOTE: a pixel on the square's edge may go either way.
            bool inside = x >= 51 && x < 149 && y >= 51 && y < 149;
            bool outside = x < 49 || x >= 151 || y < 49 || y >= 151;
            if (inside && !gl_lit(image, x, y)) (*dark_inside)++;
            if (outside && gl_lit(image, x, y)) (*lit_outside)++;
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    context = gl_window_open();
    if (!context) {
        dprintf(2, "fuzz_renderer: no X server (Xvfb) to draw on\n");
        std::abort();
    }
    probe = new_op_stream();
    op_word index[3] = {};
    index[0].i = 2;
    append_op(probe, OP_COLOUR_INDEX, index, nullptr);
    add_probe_entry(OP_NORMAL, 0, 0, 1);
    add_probe_entry(OP_BEGIN_POLYGON, 0, 0, 0);
    add_probe_entry(OP_VECTOR, -0.5f, -0.5f, 0);
    add_probe_entry(OP_VECTOR, 0.5f, -0.5f, 0);
    add_probe_entry(OP_VECTOR, 0.5f, 0.5f, 0);
    add_probe_entry(OP_VECTOR, -0.5f, 0.5f, 0);
    add_probe_entry(OP_END_POLYGON, 0, 0, 0);
    // NOTE: the list keeps the colour the table gives now; later resets do not change it.
    gl_scene_reset(context);
    const float colours[] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    gxcolour(colours, 3);
    gxcompile(context, probe);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    gl_scene_reset(context);
    scene_object *object = create_object("$wirefm$");
    FUZZ_CHECK(object != nullptr, "a free place in the store");
    current_object = object;
    for (size_t at = 0; at < size; at += ARG_AREA_BYTES) {
        uint8_t area[ARG_AREA_BYTES] = {};
        size_t piece = size - at < (size_t)ARG_AREA_BYTES ? size - at : (size_t)ARG_AREA_BYTES;
        std::memcpy(area, data + at, piece);
        add_ops(area, ARG_AREA_BYTES);
    }
    for (int played = 0; played < 2 && object->ops; played++) {
        // First compiled and called, then played entry by entry.
        if (played == 0) gxcompile(context, object->ops);
        if (played == 1) gxuncompile(object->ops);
        gxclear(context);
        gxdraw(context, object->ops);
        gxclear(context);
        gxdraw(context, probe);
        int dark_inside, lit_outside;
        probe_pixels(&dark_inside, &lit_outside);
        FUZZ_CHECK(dark_inside == 0 && lit_outside == 0,
                   "%s: the square after the stream has %d dark pixels inside, %d lit outside",
                   played == 0 ? "compiled" : "played", dark_inside, lit_outside);
    }
    delete_object("$wirefm$");
    block_state_reset();
    return 0;
}
