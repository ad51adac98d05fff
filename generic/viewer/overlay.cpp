// The overlay's items and the paint that puts the kept frame back under them.
#include "generic/viewer/overlay.h"

#include <cstdlib>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/scene_paint.h"
#include "generic/viewer/shared_state.h"
#include "openglgx/kept_frame.h"
#include "openglgx/overlay_draw.h"

// Holds the item list and decides whether a frame needs the scene played again or only the items
// redrawn. Commands fill the list and raise changed, scene changes raise scene_changed, and
// overlay_paint_frame clears both. scene_changed is kept up to date with the overlay off too,
// because paint_is_current reads it. It starts at 1, so the first paint is a full one.
overlay_state_record overlay_state = {0, nullptr, 0, 0, 1, 0};

static void drop_items() {
    std::free(overlay_state.items);
    overlay_state.items = nullptr;
    overlay_state.count = 0;
}

void overlay_reset() {
    drop_items();
    gxframedrop();
    int scene_changed = overlay_state.scene_changed;
    overlay_state = overlay_state_record{};
    // NOTE: what the last paint showed is no matter of the overlay's.
    overlay_state.scene_changed = scene_changed;
}

void overlay_select(int on) {
    if (on) {
        if (!overlay_state.on) overlay_state.scene_changed = 1;
        overlay_state.on = 1;
        return;
    }
    // Tested before the reset, which zeroes the count; the repaint takes the items off the screen.
    if (overlay_state.count > 0) redraw_pending = 1;
    overlay_reset();
}

void overlay_command(const uint8_t *arguments, int area_bytes) {
    if (!overlay_state.on || area_bytes < OVERLAY_FIRST_OFFSET) return;
    int32_t flags = get_i32(arguments);
    int32_t count = get_i32(arguments + 4);
    // Only the count is cleared, so the array is reused; a replace with no items empties the
    // overlay.
    if (flags & OVERLAY_REPLACE) overlay_state.count = 0;
    if (!overlay_state.items) {
        overlay_state.items =
            (overlay_item *)std::malloc(sizeof(overlay_item) * (size_t)OVERLAY_ITEMS_MAX);
        if (!overlay_state.items) {
            NOTE_ERROR(ERR_GX_NO_MEMORY, "overlay");
            return;
        }
    }
    int at = OVERLAY_FIRST_OFFSET;
    // With 250 held and 10 more sent, 6 are stored and 4 dropped; a negative count stores none.
    for (int32_t i = 0; i < count && overlay_state.count < OVERLAY_ITEMS_MAX; i++) {
        int n = get_overlay_item(arguments + at, area_bytes - at,
                                 &overlay_state.items[overlay_state.count]);
        if (n == 0) {
            if (verbose) trace("Overlay : item %d of %d malformed\n", (int)i, (int)count);
            break;
        }
        at += n;
        overlay_state.count++;
    }
    // Raised even after a malformed item, since those read before it stay.
    overlay_state.changed = 1;
}

int overlay_paint_pending() {
    // NOTE: a viewer without objects paints nothing, so nothing would take the change.
    return overlay_state.on && overlay_state.changed && nocb > 0;
}

void overlay_scene_changed() {
    overlay_state.scene_changed = 1;
}

int paint_is_current() {
    return !overlay_state.scene_changed && !redraw_pending;
}

void overlay_paint_frame(graphics_context *context) {
    if (!overlay_state.on) {
        paint_scene(context);
        overlay_state.scene_changed = 0;
        return;
    }
    bool put = !overlay_state.scene_changed && overlay_state.frame_kept && gxframeput(context);
    if (!put) {
        paint_scene(context);
        // Kept before the items are drawn, so the frame put back carries none of them; a 0 here
        // makes the next paint a full one.
        overlay_state.frame_kept = gxframekeep(context);
        overlay_state.scene_changed = 0;
    }
    gxoverlay(context, overlay_state.items, overlay_state.count);
    overlay_state.changed = 0;
}
