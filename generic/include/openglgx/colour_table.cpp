// The colour table, its transparency alpha and the background colour. The table is a
// fixed array: loading it allocates nothing.
#include "openglgx/colour_table.h"

#include <cmath>

#include "generic/utils/diagnostics.h"

// NOTE: entry 0 is never selected; it keeps the table indexed by the colour numbers.
float palette[PALETTE_SIZE + 1][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.5f}};
int palette_top = 1;
float palette_alpha = 0.5f;
float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {

// Within the tolerance of a stored float that gxbgtoggle allows for the read-back.
bool same_component(float seen, float b) {
    return std::fabs(seen - b) <= (std::fabs(b) + 1.0f) * 0.000001f;
}

} // namespace

// Entry 1 black with alpha 0.5, all other entries zero; top 1, alpha 0.5, black background.
void palette_reset() {
    for (auto &entry : palette)
        for (float &component : entry)
            component = 0.0f;
    palette[1][3] = 0.5f;
    palette_top = 1;
    palette_alpha = 0.5f;
    background[0] = background[1] = background[2] = 0.0f;
    background[3] = 1.0f;
}

// Loads entries 1 to n from n RGB triples with the current alpha; 0 for a count out of range.
int gxcolour(const float *colours, int n) {
    if (n > PALETTE_SIZE || n < 0) {
        NOTE_ERROR(ERR_GX_OVERFLOW, "gxcolour()");
        return 0;
    }
    for (int k = 1; k <= n; k++) {
        const float *rgb = colours + 3 * (k - 1);
        palette[k][0] = rgb[0];
        palette[k][1] = rgb[1];
        palette[k][2] = rgb[2];
        palette[k][3] = palette_alpha;
    }
    palette_top = n;
    return 1;
}

// Alpha clamped to 0..1 (not-a-number as 0), given to palette_alpha and entries 1..top.
int set_transparency(double alpha) {
    // NOTE: written so that a not-a-number, which fails every comparison, lands on 0.
    float a = alpha >= 0.0 ? (alpha > 1.0 ? 1.0f : (float)alpha) : 0.0f;
    palette_alpha = a;
    for (int k = 1; k <= palette_top; k++)
        palette[k][3] = a;
    return 1;
}

// The entry an index selects: 1 to palette_top itself, anything else entry 1.
const float *palette_lookup(int index) {
    return palette[index >= 1 && index <= palette_top ? index : 1];
}

// The table entry (or black) becomes the background; OpenGL is told elsewhere.
void choose_background(int index) {
    bool in_table = index >= 1 && index <= palette_top;
    for (int i = 0; i < 3; i++)
        background[i] = in_table ? palette[index][i] : 0.0f;
    background[3] = 1.0f;
}

// Background shown: white, or black for a white background. Anything else: the background.
void bgtoggle_next(const float clear[4], float out[4]) {
    bool showing_background = same_component(clear[0], background[0]) &&
                              same_component(clear[1], background[1]) &&
                              same_component(clear[2], background[2]);
    if (!showing_background) {
        for (int i = 0; i < 4; i++)
            out[i] = background[i];
        return;
    }
    bool white = std::fabs(clear[0] - 1.0f) <= 0.000002f &&
                 std::fabs(clear[1] - 1.0f) <= 0.000002f && std::fabs(clear[2] - 1.0f) <= 0.000002f;
    float level = white ? 0.0f : 1.0f;
    out[0] = out[1] = out[2] = level;
    out[3] = 1.0f;
}
