// The colour table, the background toggle decision, the light direction and the block
// arithmetic, all without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "generic/utils/diagnostics.h"
#include "openglgx/colour_table.h"
#include "openglgx/lights.h"
#include "openglgx/renderer.h"

namespace {

// Exercises the parts of the renderer that need no OpenGL context: loading and looking up palette
// entries, choosing and toggling the background, turning two angles into a light direction, the
// arithmetic that places the corners of a block, and forgetting a display list. The palette,
// background, light and error values are globals, so the tests that change them reset them around
// their work. Most block tests instead build a local record with block_run and feed it vectors in
// a fixed order: scale, axis codes, angles, then a size. The outcome of a vector depends on those
// that came before it.
const float pi = 3.14159265358979f;
const float nan_value = std::numeric_limits<float>::quiet_NaN();

// n colours with distinct components, colour k being (k / 100, k / 200, 1 - k / 100).
std::vector<float> numbered_colours(int n) {
    std::vector<float> colours;
    // Counting from 1 makes colour k land in palette entry k, as entries are numbered from 1.
    // Entry 64, for example, must hold 0.64, 0.32 and 0.36. Up to n = 70 every component stays
    // between 0 and 1.
    for (int k = 1; k <= n; k++) {
        colours.push_back(k / 100.0f);
        colours.push_back(k / 200.0f);
        colours.push_back(1.0f - k / 100.0f);
    }
    return colours;
}

// Compares within four units in the last place, so a literal such as 0.99f matches the computed
// 1.0f - 0.01f even if the last bit differs.
void expect_entry(const float *entry, float r, float g, float b, float a) {
    EXPECT_FLOAT_EQ(entry[0], r);
    EXPECT_FLOAT_EQ(entry[1], g);
    EXPECT_FLOAT_EQ(entry[2], b);
    EXPECT_FLOAT_EQ(entry[3], a);
}

class ColourTable : public ::testing::Test {
  protected:
    void SetUp() override {
        // The palette and the error note outlive a test, so both are put back before and after.
        // Without this a test would start with the colours or the note of the one before it.
        palette_reset();
        clear_error();
    }
    void TearDown() override {
        palette_reset();
        clear_error();
    }
};

TEST_F(ColourTable, BeforeLoadingEveryIndexDrawsBlackHalfTransparent) {
    for (int index : {-1, 0, 1, 2, 3, 64, 65, 1000}) {
        SCOPED_TRACE(index);
        const float *entry = palette_lookup(index);
        // Compares addresses, not contents: another entry that happened to be black would not
        // pass.
        EXPECT_EQ(entry, palette[1]);
        expect_entry(entry, 0.0f, 0.0f, 0.0f, 0.5f);
    }
    // The start state has a top of 1, so index 1 is in range by itself and the other indices fall
    // back to it.
    EXPECT_EQ(palette_top, 1);
    EXPECT_FLOAT_EQ(palette_alpha, 0.5f);
}

TEST_F(ColourTable, IndicesOutsideTheLoadedRangeSelectEntryOne) {
    std::vector<float> colours = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(gxcolour(colours.data(), 3), 1);
    EXPECT_EQ(palette_top, 3);
    struct {
        int index;
        int entry;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {4, 1}, {-1, 1}, {64, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // The struct pairs an index with the entry it must select. With three colours loaded,
        // index 4 is the first above the top and goes to entry 1, not to the nearest entry, 3.
        EXPECT_EQ(palette_lookup(c.index), palette[c.entry]);
    }
    expect_entry(palette_lookup(2), 0.0f, 1.0f, 0.0f, 0.5f);
    expect_entry(palette_lookup(4), 1.0f, 0.0f, 0.0f, 0.5f);
}

TEST_F(ColourTable, ZeroColoursLeaveEntryOneForEveryIndex) {
    std::vector<float> colours = numbered_colours(3);
    ASSERT_EQ(gxcolour(colours.data(), 3), 1);
    // A null pointer is accepted when the count is 0. The top then drops to 0, so no index is in
    // range, not even 1, yet a lookup must still return a usable entry.
    ASSERT_EQ(gxcolour(nullptr, 0), 1);
    EXPECT_EQ(palette_top, 0);
    for (int index : {-1, 0, 1, 2, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(palette_lookup(index), palette[1]);
    }
    // Entry 1 keeps the colour it had; so do the entries above the new top.
    expect_entry(palette[1], 0.01f, 0.005f, 0.99f, 0.5f);
    expect_entry(palette[3], 0.03f, 0.015f, 0.97f, 0.5f);
}

TEST_F(ColourTable, CountsOutsideZeroToSixtyFourAreRejectedAndChangeNothing) {
    std::vector<float> first = numbered_colours(5);
    ASSERT_EQ(gxcolour(first.data(), 5), 1);
    // One row more than PALETTE_SIZE, because entries are numbered from 1 and row 0 exists as
    // well.
    float before[PALETTE_SIZE + 1][4];
    std::memcpy(before, palette, sizeof before);

    // Seventy colours back the counts 65 and 70 with real data, so those two cases test the limit
    // on the count and not a short array.
    std::vector<float> many = numbered_colours(70);
    for (int n : {65, 70, -1, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(n);
        clear_error();
        EXPECT_EQ(gxcolour(many.data(), n), 0);
        EXPECT_EQ(error_context.code, ERR_GX_OVERFLOW);
        EXPECT_STREQ(error_context.subject, "gxcolour()");
        EXPECT_EQ(palette_top, 5);
        // The byte comparison covers the whole table, so a load that copied some colours before
        // refusing the count would show here.
        EXPECT_EQ(std::memcmp(before, palette, sizeof before), 0);
    }

    // The last rejected count left its note behind. It has to go before the check that the largest
    // accepted count, 64, leaves none.
    clear_error();
    EXPECT_EQ(gxcolour(many.data(), 64), 1);
    EXPECT_EQ(error_context.code, 0u);
    EXPECT_EQ(palette_top, 64);
    expect_entry(palette[64], 0.64f, 0.32f, 0.36f, 0.5f);
    EXPECT_EQ(palette_lookup(64), palette[64]);
}

TEST_F(ColourTable, TransparencyIsClampedAndGivenToLoadedEntriesOnly) {
    // The expected values 0, 0.25 and 1 are exact in float, which allows plain equality below. A
    // NaN must end up as 0, not be passed on into the table.
    struct {
        double alpha;
        float stored;
    } cases[] = {
        {1.7, 1.0f},
        {-0.2, 0.0f},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f},
        {std::numeric_limits<double>::infinity(), 1.0f},
        {-std::numeric_limits<double>::infinity(), 0.0f},
        {0.25, 0.25f},
        {1.0, 1.0f},
        {0.0, 0.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alpha);
        // The transparency set in the previous pass would otherwise be given to the colours loaded
        // next, and entries 4 and 5 would not start from 0.5.
        palette_reset();
        std::vector<float> colours = numbered_colours(5);
        ASSERT_EQ(gxcolour(colours.data(), 5), 1);
        // Loading three colours over five lowers the top to 3 and leaves entries 4 and 5 as they
        // were, which makes them entries above the top that have an alpha of their own.
        ASSERT_EQ(gxcolour(colours.data(), 3), 1);
        EXPECT_EQ(set_transparency(c.alpha), 1);
        EXPECT_EQ(palette_alpha, c.stored);
        for (int k = 1; k <= 3; k++)
            EXPECT_EQ(palette[k][3], c.stored) << "entry " << k;
        // Entries above the top keep the alpha they were loaded with.
        EXPECT_EQ(palette[4][3], 0.5f);
        EXPECT_EQ(palette[5][3], 0.5f);
        // Entry 6 has not been loaded since the reset, so its alpha is still 0 and not the 0.5
        // that loading gives.
        EXPECT_EQ(palette[6][3], 0.0f);
        // Colours loaded later take the new alpha.
        ASSERT_EQ(gxcolour(colours.data(), 5), 1);
        EXPECT_EQ(palette[5][3], c.stored);
    }
}

// Unlike palette_lookup, gxbackground does not fall back to entry 1: with two colours loaded,
// index 3 gives black, not red.
TEST_F(ColourTable, BackgroundComesFromTheTableOrIsBlack) {
    std::vector<float> colours = {1, 0, 0, 0, 0, 1};
    ASSERT_EQ(gxcolour(colours.data(), 2), 1);
    struct {
        int index;
        float r, g, b;
    } cases[] = {{2, 0, 0, 1}, {1, 1, 0, 0}, {0, 0, 0, 0}, {3, 0, 0, 0}, {-4, 0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // Values that no case expects, so a component that gxbackground failed to write would
        // show. The alpha must become 1, not the 0.5 stored with the table's colours.
        background[0] = background[1] = background[2] = 0.7f;
        background[3] = 0.3f;
        gxbackground(c.index);
        expect_entry(background, c.r, c.g, c.b, 1.0f);
    }
}

// One press of the toggle: the chosen background, the clear colour now in force, and the clear
// colour that must follow.
struct toggle_case {
    const char *name;
    float background[3];
    float clear[3];
    float next[3];
};

class BackgroundToggle : public ::testing::TestWithParam<toggle_case> {};

TEST_P(BackgroundToggle, NextClearColour) {
    const toggle_case &c = GetParam();
    // The reset comes before the background is written, so that whatever it does cannot disturb
    // the case's values.
    palette_reset();
    for (int i = 0; i < 3; i++)
        background[i] = c.background[i];
    float clear[4] = {c.clear[0], c.clear[1], c.clear[2], 1.0f};
    // No colour has a component of -1, so one left unwritten fails the comparison.
    float next[4] = {-1, -1, -1, -1};
    bgtoggle_next(clear, next);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(next[i], c.next[i]) << "component " << i;
    EXPECT_EQ(next[3], 1.0f);
    palette_reset();
}

// The tolerance at 0.5 is (0.5 + 1) x 1e-6 = 1.5e-6. The cases below add 1.4e-6, which still
// counts as the background, and 3e-6, which does not.
const float grey = 0.5f;
// These two lie 1.5e-6 and 3e-6 below 1, on either side of the 2e-6 limit for white.
const float near_white = 1.0f - 1.5e-6f;
const float off_white = 1.0f - 3e-6f;

// When the clear colour matches the background the toggle moves to white, or to black if the
// background is itself white. When it does not match, the toggle returns to the background. The
// names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundToggle,
    ::testing::Values(
        toggle_case{"black_shows_white", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        toggle_case{"black_back_from_white", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        toggle_case{"white_shows_black", {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
        toggle_case{"white_back_from_black", {1, 1, 1}, {0, 0, 0}, {1, 1, 1}},
        toggle_case{"blue_shows_white", {0, 0, 1}, {0, 0, 1}, {1, 1, 1}},
        toggle_case{"blue_back_from_white", {0, 0, 1}, {1, 1, 1}, {0, 0, 1}},
        // Read-back within (|b| + 1) x 1e-6 of the background counts as the background.
        toggle_case{
            "grey_within_tolerance", {grey, grey, grey}, {grey + 1.4e-6f, grey, grey}, {1, 1, 1}},
        toggle_case{"grey_beyond_tolerance",
                    {grey, grey, grey},
                    {grey + 3e-6f, grey, grey},
                    {grey, grey, grey}},
        // White within 2e-6 of 1 is white; a little further off it is not.
        toggle_case{"near_white_is_white",
                    {near_white, near_white, near_white},
                    {near_white, near_white, near_white},
                    {0, 0, 0}},
        toggle_case{"off_white_is_not_white",
                    {off_white, off_white, off_white},
                    {off_white, off_white, off_white},
                    {1, 1, 1}}),
    [](const ::testing::TestParamInfo<toggle_case> &info) { return std::string(info.param.name); });

// The cases fit (cos e cos a, sin e, cos e sin a, 0) for azimuth a and elevation e, with y
// pointing up. For a = pi/2 and e = pi/4 this gives (0, 0.7071, 0.7071, 0). The last component of
// 0 is what makes an OpenGL light directional.
TEST(LightDirection, AnglesGiveTheDirectionalPosition) {
    struct {
        double azimuth, elevation;
        float expected[4];
    } cases[] = {
        {0.0, 0.0, {1, 0, 0, 0}},      {pi / 2, 0.0, {0, 0, 1, 0}},
        {pi, 0.0, {-1, 0, 0, 0}},      {0.0, pi / 2, {0, 1, 0, 0}},
        {0.0, -pi / 2, {0, -1, 0, 0}}, {pi / 2, pi / 4, {0, 0.70710678f, 0.70710678f, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.azimuth << ", " << c.elevation);
        float out[4] = {9, 9, 9, 9};
        light_direction_from(c.azimuth, c.elevation, out);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6) << "component " << i;
    }
}

TEST(LightDirection, ResetRestoresTheStartValues) {
    // Writes straight into the global direction so that the reset has something to undo. The reset
    // also serves as the clean-up for later tests.
    light_direction_from(1.0, 0.5, light_direction);
    light_ambient[0] = light_ambient[1] = light_ambient[2] = 0.9f;
    lights_reset();
    expect_entry(light_direction, 0, 0, 1, 0);
    expect_entry(light_ambient, 0.2f, 0.2f, 0.2f, 1.0f);
}

// A block state as "block mode" m leaves it, before any vector.
block_state_record block_run(int mode) {
    // Zeroing leaves scale_set and axes_set false and the offsets at 0. The scale and the
    // orientation cannot stay zero, as they would collapse the block to a point, so they become
    // ones and the identity.
    block_state_record state = {};
    state.in_block = true;
    state.block_mode = mode;
    state.scale[0] = state.scale[1] = state.scale[2] = 1.0f;
    for (int i = 0; i < 3; i++)
        state.orientation[i][i] = 1.0f;
    return state;
}

// Smallest and largest offset component along each axis.
void offset_extent(const float offsets[8][3], float low[3], float high[3]) {
    for (int axis = 0; axis < 3; axis++) {
        // Starts from corner 0 rather than from zero, so the extent is right even if all the
        // corners lie on one side of the origin.
        low[axis] = high[axis] = offsets[0][axis];
        for (int k = 1; k < 8; k++) {
            low[axis] = std::fmin(low[axis], offsets[k][axis]);
            high[axis] = std::fmax(high[axis], offsets[k][axis]);
        }
    }
}

TEST(BlockArithmetic, BoxTurnedAboutZAndScaledInZ) {
    block_state_record state = block_run(2);
    const float scale[3] = {1, 1, 2}, axes[3] = {3, 0, 0}, angles[3] = {pi / 2, 0, 0};
    // The steps carry no label: the first vector is taken as the scale, the second as axis codes
    // and the third as angles. Swapping two of these calls would change what each one means.
    block_vector_step(&state, scale);
    block_vector_step(&state, axes);
    block_vector_step(&state, angles);
    EXPECT_TRUE(state.scale_set);
    EXPECT_TRUE(state.axes_set);
    EXPECT_EQ(state.axis_codes[0], 3);

    // The rotated x axis points along y, the rotated y axis along -x.
    const float rows[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(state.orientation[r][c], rows[r][c], 1e-6) << r << "," << c;

    // The half sizes are 1, 0.5 and 0.5. The turn lays the long half along y and a short one along
    // x, and the scale doubles z from 0.5 to 1. Around the centre (10, 0, 0) this gives x from 9.5
    // to 10.5, and y and z from -1 to 1.
    const float size[3] = {2, 1, 1};
    block_size_step(&state, size);
    float low[3], high[3];
    offset_extent(state.offsets, low, high);
    const float centre[3] = {10, 0, 0};
    const float want_low[3] = {9.5f, -1, -1}, want_high[3] = {10.5f, 1, 1};
    for (int axis = 0; axis < 3; axis++) {
        SCOPED_TRACE(axis);
        EXPECT_NEAR(centre[axis] + low[axis], want_low[axis], 1e-6);
        EXPECT_NEAR(centre[axis] + high[axis], want_high[axis], 1e-6);
    }
    // Corner 6 is the unit cube's (+, +, +) corner: (1, 0.5, 0.5) turned to (-0.5, 1, 0.5),
    // z doubled.
    EXPECT_NEAR(state.offsets[6][0], -0.5f, 1e-6);
    EXPECT_NEAR(state.offsets[6][1], 1.0f, 1e-6);
    EXPECT_NEAR(state.offsets[6][2], 1.0f, 1e-6);
}

TEST(BlockArithmetic, TurnsApplyInOrderAboutFixedAxes) {
    // A quarter turn about x takes y to z and z to -y; the quarter turn about z that
    // follows takes x to y and -y to x.
    const int axes[3] = {1, 3, 0};
    const float angles[3] = {pi / 2, pi / 2, 1.0f};
    float m[3][3];
    block_orientation(axes, angles, m);
    // Row r is where axis r ends up. The order shows in row 0: x is left alone by the turn about x
    // and then goes to y. With the turns swapped it would go to y and then on to z.
    const float rows[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(m[r][c], rows[r][c], 1e-6) << r << "," << c;

    // Code 0 skips its angle; a turn about y takes z to x.
    const int y_only[3] = {0, 2, 0};
    const float y_angles[3] = {1.0f, pi / 2, 2.0f};
    block_orientation(y_only, y_angles, m);
    const float y_rows[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(m[r][c], y_rows[r][c], 1e-6) << r << "," << c;
}

TEST(BlockArithmetic, CrossArmEnds) {
    // Half sizes of 1, 2 and 3 tell the axes apart, and they are exact in float, so the ends are
    // compared for equality. The ends come in pairs, minus before plus.
    const float size[3] = {2, 4, 6};
    float ends[6][3];
    block_cross_offsets(size, ends);
    const float want[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -2, 0}, {0, 2, 0}, {0, 0, -3}, {0, 0, 3}};
    for (int k = 0; k < 6; k++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(ends[k][c], want[k][c]) << k << "," << c;

    // In mode 1 the scale and the orientation do not reach the arms.
    block_state_record state = block_run(1);
    const float scale[3] = {5, 5, 5}, axes[3] = {3, 0, 0}, angles[3] = {pi / 2, 0, 0};
    block_vector_step(&state, scale);
    block_vector_step(&state, axes);
    block_vector_step(&state, angles);
    block_size_step(&state, size);
    // A cross has six arm ends, so just the first six of the eight offsets are compared.
    for (int k = 0; k < 6; k++)
        for (int c = 0; c < 3; c++)
            EXPECT_EQ(state.offsets[k][c], want[k][c]) << k << "," << c;
}

TEST(BlockArithmetic, InvalidAxisCodesAreReadAgainFromTheNextVector) {
    // Valid codes are 0 to 3. 4.5 truncates to 4 and is too large. The NaN and the two huge values
    // have no int equivalent, and converting them would be undefined in C++, so they must be
    // refused too.
    const float rejected[][3] = {
        {4, 0, 0}, {-1, 0, 0}, {0, 0, 4.5f}, {nan_value, 0, 0}, {1e30f, 0, 0}, {0, -3e9f, 0},
    };
    for (const auto &codes : rejected) {
        SCOPED_TRACE(testing::Message() << codes[0] << " " << codes[1] << " " << codes[2]);
        block_state_record state = block_run(2);
        const float scale[3] = {1, 1, 1};
        // Uses up the scale's turn, so that the vector under test is read as axis codes.
        block_vector_step(&state, scale);
        block_vector_step(&state, codes);
        EXPECT_FALSE(state.axes_set);
        // The next vector is taken as axis codes, truncated toward zero.
        const float good[3] = {3.9f, -0.5f, 1.0f};
        // -0.5 becomes 0 and is accepted while -1 is refused, so the lower limit applies to the
        // truncated value.
        block_vector_step(&state, good);
        ASSERT_TRUE(state.axes_set);
        EXPECT_EQ(state.axis_codes[0], 3);
        EXPECT_EQ(state.axis_codes[1], 0);
        EXPECT_EQ(state.axis_codes[2], 1);
    }
}

TEST(BlockArithmetic, EveryFurtherVectorRebuildsTheOrientation) {
    block_state_record state = block_run(2);
    const float scale[3] = {1, 1, 1}, axes[3] = {3, 0, 0};
    const float quarter[3] = {pi / 2, 0, 0}, none[3] = {0, 0, 0};
    block_vector_step(&state, scale);
    block_vector_step(&state, axes);
    block_vector_step(&state, quarter);
    // A half turn would put x on -x and leave 0 in this element, so the 1 expected below shows
    // that the angles replace the earlier ones.
    block_vector_step(&state, quarter);
    // Two quarter turns in a row give one quarter turn, not a half turn.
    EXPECT_NEAR(state.orientation[0][1], 1.0f, 1e-6);
    // Zero angles must bring back the identity, which they could not do if any earlier turn were
    // still in the matrix.
    block_vector_step(&state, none);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(state.orientation[r][c], r == c ? 1.0f : 0.0f, 1e-6);
}

TEST(BlockArithmetic, PointModeKeepsItsOffsetsAndResetClearsTheState) {
    block_state_record state = block_run(0);
    // A marker at corner 3: in mode 0 the size step must neither overwrite it nor fill in the
    // corners that are still 0.
    state.offsets[3][1] = 7.0f;
    const float size[3] = {2, 2, 2};
    block_size_step(&state, size);
    EXPECT_EQ(state.offsets[3][1], 7.0f);
    EXPECT_EQ(state.offsets[0][0], 0.0f);

    // Each field is moved off its start value first. After the reset the scale and the diagonal of
    // the orientation must be 1, not 0, so clearing the record to zeros would not be enough.
    block_state.in_block = true;
    block_state.block_mode = 2;
    block_state.scale[1] = 4.0f;
    block_state.offsets[7][2] = 3.0f;
    block_state.orientation[0][1] = 1.0f;
    block_state_reset();
    EXPECT_FALSE(block_state.in_block);
    EXPECT_EQ(block_state.block_mode, 0);
    EXPECT_EQ(block_state.scale[1], 1.0f);
    EXPECT_EQ(block_state.offsets[7][2], 0.0f);
    EXPECT_EQ(block_state.orientation[0][1], 0.0f);
    EXPECT_EQ(block_state.orientation[1][1], 1.0f);
}

} // namespace

namespace {

TEST(Uncompile, ForgetsTheListWithoutAWindow) {
    op_stream *stream = new_op_stream();
    ASSERT_NE(stream, nullptr);
    // No OpenGL context exists in this program, so no name is a list; the stream must
    // still end up without one, and a second call must be harmless.
    for (unsigned name : {7u, 1u, 0u}) {
        SCOPED_TRACE(name);
        stream->display_list = name;
        gxuncompile(stream);
        EXPECT_EQ(stream->display_list, 0u);
        gxuncompile(stream);
        EXPECT_EQ(stream->display_list, 0u);
    }
    free_op_stream(stream);
}

} // namespace
