// Colour tables: entries appended one by one or as a ramp, sent whole.
#include "parent/orv_palette.h"

#include <cstring>

#include "parent/orv_ramp.h"

// An empty table.
void orv_palette_init(orv_palette *palette) {
    std::memset(palette, 0, sizeof *palette);
}

// Index of the appended colour, 0 when there is no room.
int orv_palette_add(orv_palette *palette, float red, float green, float blue) {
    if (palette->count >= ORV_PALETTE_MAX) return 0;
    float *rgb = palette->rgb + 3 * palette->count;
    rgb[0] = red;
    rgb[1] = green;
    rgb[2] = blue;
    return ++palette->count;
}

// Command 13 with the entries in use.
int orv_palette_send(orv_link *link, const orv_palette *palette) {
    return orv_colours(link, palette->rgb, palette->count);
}

// steps colours at the band centres; 0 and no change when they do not fit.
int orv_palette_add_ramp(orv_palette *palette, int steps) {
    if (steps < 1 || palette->count + steps > ORV_PALETTE_MAX) return 0;
    int first = palette->count + 1;
    for (int k = 0; k < steps; k++) {
        float rgb[3];
        orv_ramp_rgb(steps == 1 ? 0.5 : (double)k / (steps - 1), rgb);
        orv_palette_add(palette, rgb[0], rgb[1], rgb[2]);
    }
    return first;
}
