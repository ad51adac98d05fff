// The command dispatcher. Each command changes the view state, the object store or
// the gx layer, reloads the transforms its camera change needs, and raises the flags
// for the idle pass; nothing here draws.
#include "generic/viewer/dispatcher.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generic/protocol/framing.h"
#include "generic/utils/diagnostics.h"
#include "generic/viewer/events.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/record_file.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/context.h"
#include "openglgx/lights.h"

void reset_scene() {
    gxclipoff(view_state.clips.clip_count);
    reset_camera();
    view_state.clips.clip_count = 0;
    // From the last entry to the first, so that no entry has to move.
    for (int i = nocb - 1; i >= 0; i--) {
        char name[OBJECT_NAME_BYTES + 1];
        std::snprintf(name, sizeof name, "%s", object_table[i].name);
        delete_object(name);
    }
    menu_rebuild_pending = 1;
}

[[noreturn]] static void cmd_quit() {
    if (save_path) record_close();
    if (before_quit) before_quit();
    std::exit(0);
}

static void cmd_eye(const uint8_t *arguments) {
    view_state.eye_offset.pan_x = get_f32(arguments);
    view_state.eye_offset.pan_y = get_f32(arguments + 4);
    view_state.eye_offset.distance = get_f32(arguments + 8);
    view_state.view_height = view_height_of(view_state.fov, view_state.eye_offset.distance);
    save_view();
    model_reload();
    view_reload();
    redraw_pending = 1;
}

static void cmd_fit(const uint8_t *arguments) {
    float fields[12];
    for (int i = 0; i < 12; i++)
        fields[i] = get_f32(arguments + 4 * i);
    view_frame frame;
    std::memcpy(&frame, fields, sizeof frame);
    fit_view(&frame);
}

static void cmd_colours(const uint8_t *arguments) {
    int n = get_i32(arguments);
    float colours[PALETTE_SIZE * 3];
    // Only a count the table can take is read; gxcolour notes any other.
    int readable = n < 0 ? 0 : n > PALETTE_SIZE ? 0 : n;
    for (int i = 0; i < readable * 3; i++)
        colours[i] = get_f32(arguments + COLOURS_FIRST_OFFSET + 4 * i);
    gxcolour(colours, n);
}

static void cmd_begin_object(const uint8_t *arguments) {
    const char *name = (const char *)arguments;
    scene_object *object = find_object(name);
    if (!object) object = create_object(name);
    current_object = object;
    if (object) {
        object->flags |= OBJECT_RECOMPILE;
        object->flags &= ~OBJECT_VISIBLE;
    }
    menu_rebuild_pending = 1;
}

// Commands 16 and 17: the visible bit of the named object.
static void set_visible(const uint8_t *arguments, bool visible) {
    scene_object *object = find_object((const char *)arguments);
    if (object) {
        if (visible)
            object->flags |= OBJECT_VISIBLE;
        else
            object->flags &= ~OBJECT_VISIBLE;
    }
    menu_rebuild_pending = 1;
    redraw_pending = 1;
}

static void cmd_clip_planes(const uint8_t *arguments, int area_bytes) {
    int n = get_i32(arguments);
    // NOTE: clip_set holds six planes while an argument area could carry 31: a larger
    // count takes the first six, and a negative count is refused with nothing changed.
    if (n < 0) return;
    if (n > CLIP_PLANES_MAX) n = CLIP_PLANES_MAX;
    if (CLIP_PLANES_FIRST_OFFSET + CLIP_PLANE_BYTES * n > area_bytes)
        n = (area_bytes - CLIP_PLANES_FIRST_OFFSET) / CLIP_PLANE_BYTES;
    gxclipoff(view_state.clips.clip_count);
    view_state.clips.clip_count = n;
    for (int i = 0; i < n; i++)
        for (int k = 0; k < 4; k++)
            view_state.clips.clip_planes[i][k] =
                get_f64(arguments + CLIP_PLANES_FIRST_OFFSET + CLIP_PLANE_BYTES * i + 8 * k);
    model_reload();
    gxclipon(n);
    menu_rebuild_pending = 1;
}

static void cmd_transparency(const uint8_t *arguments) {
    set_transparency((double)get_f32(arguments));
    // A display list holds the colours it was built with, hidden objects' too.
    for (int i = 0; i < nocb; i++)
        if (object_table[i].ops) object_table[i].flags |= OBJECT_RECOMPILE;
    redraw_pending = 1;
}

static void cmd_object_mode(const uint8_t *arguments) {
    scene_object *object = find_object((const char *)arguments);
    if (object) object->draw_mode = get_i32(arguments + OBJECT_MODE_VALUE_OFFSET);
    menu_rebuild_pending = 1;
    redraw_pending = 1;
}

// Command 1000's overlay bit: the overlay on (answered, so the parent knows this viewer
// draws it) or off. A command 1000 without the bit from a parent that never set it
// changes nothing and writes nothing.
static void cmd_overlay_select(int32_t kinds) {
    bool on = (kinds & EVENTS_OVERLAY) != 0;
    if (!on) {
        if (overlay_state.on) overlay_select(0);
        return;
    }
    overlay_select(1);
    uint8_t bytes[OVERLAY_READY_BYTES];
    put_i32(bytes, (event_state.kinds & EVENTS_ALL) | EVENTS_OVERLAY);
    if (parent_channel) send_command(parent_channel, OVERLAY_READY, bytes, (int)sizeof bytes);
}

void do_cmd(int32_t code, const uint8_t *arguments, int area_bytes) {
    if (verbose) trace("do_cmd cmd=%d: \n", code);
    // NOTE: a command may change what the next paint of the scene shows without asking
    // for one (a camera moved before a redraw), so the kept frame is no longer the scene.
    if (code != CMD_OVERLAY && code != CMD_QUERY_VIEW) overlay_scene_changed();
    switch (code) {
    case CMD_QUIT:
        cmd_quit();
    case CMD_RESET:
        reset_scene();
        redraw_pending = 1;
        break;
    case CMD_REDRAW:
        redraw_pending = 1;
        break;
    case CMD_AZIMUTH:
        view_state.azimuth = get_f32(arguments);
        save_view();
        model_reload();
        break;
    case CMD_DIP:
        view_state.dip = get_f32(arguments);
        save_view();
        model_reload();
        break;
    case CMD_FOV:
        view_state.fov = get_f32(arguments);
        save_view();
        view_reload();
        break;
    case CMD_DEPTH:
        view_state.near_z = get_f32(arguments);
        view_state.far_z = get_f32(arguments + 4);
        save_view();
        view_reload();
        break;
    case CMD_TARGET:
        for (int i = 0; i < 3; i++)
            view_state.target[i] = get_f32(arguments + 4 * i);
        save_view();
        model_reload();
        break;
    case CMD_EYE:
        cmd_eye(arguments);
        break;
    case CMD_FIT:
        cmd_fit(arguments);
        break;
    case CMD_CATEGORY:
        set_category((const char *)arguments);
        break;
    case CMD_DELETE:
        delete_object((const char *)arguments);
        menu_rebuild_pending = 1;
        redraw_pending = 1;
        break;
    case CMD_COLOURS:
        cmd_colours(arguments);
        break;
    case CMD_BEGIN_OBJECT:
        cmd_begin_object(arguments);
        break;
    case CMD_ADD_OPS:
        add_ops(arguments, area_bytes);
        break;
    case CMD_HIDE:
        set_visible(arguments, false);
        break;
    case CMD_SHOW:
        set_visible(arguments, true);
        break;
    case CMD_QUERY_VIEW:
        report_view();
        break;
    case CMD_LIGHT:
        gxlight(window_context, get_f32(arguments), get_f32(arguments + 4), get_f32(arguments + 8));
        redraw_pending = 1;
        break;
    case CMD_BACKGROUND:
        gxbackground(get_i32(arguments));
        redraw_pending = 1;
        break;
    case CMD_CLIP_PLANES:
        cmd_clip_planes(arguments, area_bytes);
        break;
    case CMD_TRANSPARENCY:
        cmd_transparency(arguments);
        break;
    case CMD_OBJECT_MODE:
        cmd_object_mode(arguments);
        break;
    case CMD_EVENTS:
        event_select(get_i32(arguments));
        cmd_overlay_select(get_i32(arguments));
        break;
    case CMD_OVERLAY:
        overlay_command(arguments, area_bytes);
        break;
    default: // reserved codes 11 and 22, and anything else outside 0 to 24
        break;
    }
}
