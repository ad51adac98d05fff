// The overlay a parent asked for (command 1000's EVENTS_OVERLAY, then command 1001):
// the items it set, and what the next paint must do about them. When only the overlay
// changed, the paint puts back the frame kept after the last full paint and draws the
// items over it, without playing the scene; any other change paints everything and
// draws the items last. A viewer never asked keeps no frame and reads no command 1001.
#pragma once
#include <cstdint>

#include "generic/protocol/overlay.h"
#include "openglgx/context.h"

// Items one viewer holds at most; those sent beyond it are dropped.
constexpr int OVERLAY_ITEMS_MAX = 256;

struct overlay_state_record {
    int on;              // the parent asked for the overlay; 0 until it asks
    overlay_item *items; // the items set, in the order they were sent
    int count;           // items held
    int changed;         // the items changed since the last paint
    int scene_changed;   // the scene changed since the last full paint (1 before the first)
    int frame_kept;      // the gx layer holds the frame of the last full paint
};
extern overlay_state_record overlay_state;

// Back to the start values: not asked, no items, no frame.
void overlay_reset();
// Command 1000 with or without EVENTS_OVERLAY: turning it off drops the items and the
// kept frame (and asks for a paint when items were shown).
void overlay_select(int on);
// Command 1001: the items of its arguments (area_bytes of them) replace or join those
// held. Ignored unless the parent asked; reading stops at the first malformed item.
void overlay_command(const uint8_t *arguments, int area_bytes);
// The idle pass: 1 when the overlay alone wants a paint (it changed, the scene did not).
int overlay_paint_pending();
// The idle pass: the scene changed, so the kept frame no longer shows it.
void overlay_scene_changed();
// The last full paint shows the scene as it is now: nothing changed since, and no
// change waits for the idle pass (the depth buffer then holds that paint's depths).
int paint_is_current();
// One frame with the overlay: the kept frame put back and the items drawn when only they
// changed, else the whole scene painted (paint_scene), kept, and the items drawn last.
// Without the overlay asked for, exactly paint_scene.
void overlay_paint_frame(graphics_context *context);
