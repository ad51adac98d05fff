// The colour table that colour op-codes index, its transparency alpha, and the
// background colour chosen from it.
#pragma once

constexpr int PALETTE_SIZE = 64;

extern float palette[PALETTE_SIZE + 1][4]; // entries 1 to 64 (red, green, blue, alpha); 0 unused
extern int palette_top;                    // highest index drawing and gxbackground accept
extern float palette_alpha;                // alpha of every loaded entry
extern float background[4];                // colour chosen by gxbackground

// Back to the values the process starts with (for tests).
void palette_reset();

// Loads n colours (three floats each) as entries 1 to n with palette_alpha; palette_top = n.
// A count above 64 or below 0 notes ERR_GX_OVERFLOW ("gxcolour()") and returns 0, table unchanged.
int gxcolour(const float *colours, int n);
// Clamps alpha to 0..1 (not-a-number becomes 0), stores it in palette_alpha and entries 1..top.
int set_transparency(double alpha);
// Entry for index: 1 to palette_top selects it, any other index entry 1.
const float *palette_lookup(int index);

// background from an index (1..palette_top; anything else black); no OpenGL.
void choose_background(int index);
// choose_background, then the clear colour (clear_colour.cpp).
void gxbackground(int index);
// What gxbgtoggle sets the clear colour to, given the current clear colour: the
// background and white alternate (or a white background and black).
void bgtoggle_next(const float clear[4], float out[4]);
void gxbgtoggle();
