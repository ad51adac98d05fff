// The off-screen player: the same dispatcher, store and renderer the viewer runs, with
// the window's events taken by plain calls in the order the window makes them.
#include "generic/offscreen/offscreen_player.h"

#include <cstring>

#include "generic/offscreen/render_error.h"
#include "generic/protocol/byte_order.h"
#include "generic/protocol/framing.h"
#include "generic/viewer/dispatcher.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/scene_paint.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/context.h"
#include "openglgx/lights.h"
#include "openglgx/offscreen/egl_surface.h"
#include "openglgx/renderer.h"

namespace {

// The display mode the viewer's context is opened with: double and depth buffered.
constexpr int CONTEXT_MODE = GX_MODE_DOUBLE | GX_MODE_DEPTH;

// The state a new viewer process starts with, for what a previous picture changed.
void start_up_state() {
    view_state_init();
    palette_reset();
    lights_reset();
    block_state_reset();
    // NOTE: the fresh context needs the once-per-context OpenGL set-up again.
    gl_ready = 0;
    redraw_pending = menu_rebuild_pending = replay_done = 0;
    parent_channel = nullptr;
    save_path = replay_path = nullptr;
}

} // namespace

int offscreen_begin(int width, int height) {
    if (!offscreen_surface_open(width, height)) {
        render_fail("no off-screen OpenGL surface: %s", offscreen_surface_error());
        return 0;
    }
    start_up_state();
    window_width = width;
    window_height = height;
    // The viewer's start-up (the window's context current), then its first exposure.
    reset_scene();
    window_context = gxopen(OFFSCREEN_SURFACE_ID, CONTEXT_MODE, nullptr);
    if (!window_context) {
        render_fail("no memory for the graphics context");
        offscreen_end();
        return 0;
    }
    view_reload();
    model_reload();
    return 1;
}

void offscreen_play_records(FILE *recording) {
    uint8_t record[RECORD_BYTES];
    uint8_t arguments[ARG_AREA_BYTES];
    // NOTE: read as the viewer's replay reads (a record cut short ends the file, the area's
    // last 4 bytes are zero), without its trace line per record.
    while (std::fread(record, 1, sizeof record, recording) == sizeof record) {
        int32_t code = get_i32(record);
        if (code == CMD_QUIT) break;
        std::memcpy(arguments, record + 4, RECORD_ARG_BYTES);
        std::memset(arguments + RECORD_ARG_BYTES, 0, ARG_AREA_BYTES - RECORD_ARG_BYTES);
        do_cmd(code, arguments, RECORD_ARG_BYTES);
    }
}

void offscreen_play_channel(channel *ch) {
    parent_channel = ch;
    int32_t code;
    uint8_t arguments[ARG_AREA_BYTES];
    while (channel_wait(ch) == 1) {
        if (!receive_command(ch, &code, arguments)) continue;
        if (code == CMD_QUIT) break;
        do_cmd(code, arguments, ARG_AREA_BYTES);
    }
    parent_channel = nullptr;
}

int offscreen_paint(unsigned char *rgb) {
    overlay_paint_frame(window_context);
    gxswap(window_context);
    if (!offscreen_surface_read(rgb)) {
        render_fail("the off-screen surface could not be read");
        return 0;
    }
    return 1;
}

void offscreen_end() {
    // NOTE: while the context is current, so the display lists go with their objects.
    reset_scene();
    if (window_context) gxclose(window_context);
    window_context = nullptr;
    offscreen_surface_close();
    start_up_state();
}
