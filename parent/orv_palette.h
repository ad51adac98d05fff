// The colour table a parent program plans and loads into the viewer (command 13).
#pragma once
#include "orv_link.h"

// Entries the viewer's colour table holds.
constexpr int ORV_PALETTE_MAX = 64;

// A colour table being built: entries 1 to count, sent whole with orv_palette_send.
struct orv_palette {
    float rgb[ORV_PALETTE_MAX * 3]; // entry k (from 1) at rgb[3 * (k - 1)]
    int count;                      // entries in use
};

void orv_palette_init(orv_palette *palette);
// Appends one colour; its index (1 to 64), or 0 when the table is full.
int orv_palette_add(orv_palette *palette, float red, float green, float blue);
// Loads the table into the viewer (command 13); what orv_colours returns.
int orv_palette_send(orv_link *link, const orv_palette *palette);
// Appends steps colours of the ramp to the palette, band centres from blue to red; the
// index of the first, or 0 when they do not all fit (the palette is then unchanged).
int orv_palette_add_ramp(orv_palette *palette, int steps);
