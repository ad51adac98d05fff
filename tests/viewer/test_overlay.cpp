// The overlay in the viewer's window, with real pixels read back from the X server: the
// opt-in answered, a text, a marker and a line drawn at the pixels their anchors project
// to and the scene around them untouched, cleared back to the very frame, following a
// turn, never seen by the pick, and nothing of it without the opt-in.
#include <gtest/gtest.h>

#include <poll.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

constexpr int SIDE = 200; // the window is SIDE x SIDE pixels
constexpr int TIMEOUT_MS = 10000;
// white, red, green, blue, yellow
const float COLOURS[] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0};
const rgb_pixel RED = {220, 0, 0}, BLUE = {0, 0, 255}, YELLOW = {255, 255, 0};
constexpr int C_RED = 2, C_BLUE = 4, C_YELLOW = 5;

overlay_item item_of(overlay_kind kind, int colour, double x, double y, double z) {
    overlay_item item{};
    item.kind = kind;
    item.colour = colour;
    item.a[0] = x, item.a[1] = y, item.a[2] = z;
    return item;
}

overlay_item marker(double x, double y, double z) {
    overlay_item item = item_of(OVERLAY_MARKER, C_YELLOW, x, y, z);
    item.size = 5;
    return item;
}

overlay_item text(double x, double y, int dx, int dy, const char *t) {
    overlay_item item = item_of(OVERLAY_TEXT, C_YELLOW, x, y, 0);
    item.dx = dx, item.dy = dy;
    item.length = (int32_t)std::strlen(t);
    std::memcpy(item.text, t, (size_t)item.length);
    return item;
}

// A pixel box, right and bottom excluded.
struct box {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

class Overlay : public x_display_fixture {
  protected:
    void SetUp() override {
        x_display_fixture::SetUp();
        if (HasFatalFailure()) return;
        title = std::string("overlay-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = start_viewer({"-v", "-geometry", "200x200+0+0", "-b", title});
        ASSERT_TRUE(x_find_window(display, title, TIMEOUT_MS, &window)) << read_file(run.log_path);
        orv_colours(run.link, COLOURS, 5);
        // A parallel view: world x and y from -1 to 1 fill the window, y up.
        orv_fov(run.link, 0.0f);
        orv_depth(run.link, -1.0f, -4.0f);
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0) << read_file(run.log_path);
        }
    }
    // The opt-in with the overlay, answered before the view answer that follows it.
    void ask(int32_t kinds) {
        orv_events_with_overlay(run.link, kinds);
        view_frame f;
        ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
        ASSERT_EQ(orv_overlay_ready(run.link), 1);
        EXPECT_EQ(orv_ready_kinds(run.link), kinds | EVENTS_OVERLAY);
    }
    // A red rectangle in the plane z = 0.
    void send_rectangle(double x0, double y0, double x1, double y1) {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_op_int(&ops, OP_COLOUR_INDEX, C_RED);
        orv_op(&ops, OP_BEGIN_POLYGON);
        orv_op3(&ops, OP_VECTOR, (float)x0, (float)y0, 0);
        orv_op3(&ops, OP_VECTOR, (float)x1, (float)y0, 0);
        orv_op3(&ops, OP_VECTOR, (float)x1, (float)y1, 0);
        orv_op3(&ops, OP_VECTOR, (float)x0, (float)y1, 0);
        orv_op(&ops, OP_END_POLYGON);
        orv_begin_object(run.link, "sq");
        orv_send_ops(run.link, &ops);
        orv_show(run.link, "sq");
        orv_ops_free(&ops);
        orv_redraw(run.link);
    }
    void wait_for(int x, int y, rgb_pixel want) {
        rgb_pixel seen;
        ASSERT_TRUE(x_wait_pixel(display, window.id, x, y, want, 40, TIMEOUT_MS, &seen))
            << x << "," << y << ": " << seen.r << "," << seen.g << "," << seen.b;
    }
    // The window's pixels once two grabs a moment apart agree.
    std::vector<unsigned char> settled() {
        std::vector<unsigned char> last, now;
        for (int waited = 0; waited < TIMEOUT_MS; waited += 100) {
            int w, h;
            if (!x_grab(display, window.id, &w, &h, &now)) break;
            if (now == last) return now;
            last = now;
            pause_ms(100);
        }
        return now;
    }
    rgb_pixel at(const std::vector<unsigned char> &rgb, int x, int y) {
        size_t k = ((size_t)y * SIDE + (size_t)x) * 3;
        return {rgb[k], rgb[k + 1], rgb[k + 2]};
    }
    bool is(rgb_pixel p, rgb_pixel want) {
        return std::abs(p.r - want.r) + std::abs(p.g - want.g) + std::abs(p.b - want.b) < 60;
    }
    int count_in(const std::vector<unsigned char> &rgb, box b, rgb_pixel want) {
        int n = 0;
        for (int y = b.y0; y < b.y1; y++)
            for (int x = b.x0; x < b.x1; x++)
                n += is(at(rgb, x, y), want);
        return n;
    }
    // Pixels outside every box that differ between the two pictures.
    int changed_outside(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                        const std::vector<box> &boxes) {
        int n = 0;
        for (int y = 0; y < SIDE; y++)
            for (int x = 0; x < SIDE; x++) {
                bool inside = false;
                for (const box &bx : boxes)
                    inside = inside || bx.holds(x, y);
                size_t k = ((size_t)y * SIDE + (size_t)x) * 3;
                if (!inside && (a[k] != b[k] || a[k + 1] != b[k + 1] || a[k + 2] != b[k + 2])) n++;
            }
        return n;
    }
    // No byte arrives on the viewer's standard output within ms.
    bool output_quiet(int ms) {
        pollfd p = {run.link->from_child, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }
    void click(int x, int y) {
        x_move(display, window, x, y);
        x_sync(display);
        x_button(display, 1, true);
        x_button(display, 1, false);
        x_sync(display);
    }
    std::string title;
    viewer_run run{};
    viewer_guard guard{&run};
    x_window_info window{};
};

// World (x, y) of the plane z = 0 in the plan view is pixel ((x + 1) 100, (1 - y) 100).
TEST_F(Overlay, ItemsStandAtTheirProjectedAnchorsAndClearingGivesTheFrameBack) {
    ASSERT_NO_FATAL_FAILURE(ask(EVENTS_ALL));
    send_rectangle(-0.5, -0.5, 0.5, 0.5); // pixels 50 to 150
    wait_for(100, 100, RED);
    std::vector<unsigned char> before = settled();

    overlay_item line = item_of(OVERLAY_LINE, C_BLUE, -0.8, 0.8, 0);
    line.b[0] = 0.8, line.b[1] = 0.8;
    line.size = 3;
    overlay_item corner = text(5, 195, 0, 0, "top");
    corner.place = OVERLAY_WINDOW;
    corner.a[1] = 195;
    const overlay_item items[] = {marker(0.2, 0.3, 0), text(-0.5, -0.2, 4, 0, "AB\nAB"), line,
                                  corner};
    ASSERT_EQ(orv_overlay(run.link, items, 4), 1);
    wait_for(120, 70, YELLOW);
    std::vector<unsigned char> shown = settled();

    const box marker_box = {118, 67, 123, 72}, text_box = {54, 109, 80, 136},
              line_box = {18, 17, 183, 23},
              corner_box = {4, 183, 40, 200}; // "p" descends below the row
    // The anchor falls in pixel (120, 69): gl row 130 from the bottom.
    EXPECT_EQ(count_in(shown, {118, 67, 123, 72}, YELLOW), 25) << "a 5-pixel square";
    // Two rows of two letters, the second a row (14 pixels) below, over the rectangle.
    EXPECT_GT(count_in(shown, {54, 110, 80, 121}, YELLOW), 12);
    EXPECT_GT(count_in(shown, {54, 124, 80, 135}, YELLOW), 12);
    EXPECT_EQ(count_in(shown, {54, 121, 80, 124}, YELLOW), 0) << "rows 14 pixels apart";
    EXPECT_GT(count_in(shown, {20, 19, 181, 22}, BLUE), 160 * 2) << "a 3-pixel line";
    EXPECT_GT(count_in(shown, corner_box, YELLOW), 10) << "text at a window pixel";
    EXPECT_EQ(changed_outside(before, shown, {marker_box, text_box, line_box, corner_box}), 0)
        << "the scene around the items changed";

    ASSERT_EQ(orv_overlay(run.link, nullptr, 0), 1);
    wait_for(120, 70, RED);
    EXPECT_EQ(settled(), before) << "cleared, the window is the frame before the overlay";
}

// The anchor is projected at every paint: a turn moves the marker with the scene, and a
// command that moved the camera without a redraw is painted with the overlay's next change.
TEST_F(Overlay, ItFollowsATurn) {
    ASSERT_NO_FATAL_FAILURE(ask(EVENTS_CLICKS));
    send_rectangle(0.0, -0.2, 0.8, 0.2); // along +x from the middle
    wait_for(170, 100, RED);
    const overlay_item items[] = {marker(0.6, 0, 0)};
    ASSERT_EQ(orv_overlay(run.link, items, 1), 1);
    wait_for(160, 100, YELLOW);

    // A quarter turn: where the marker and the rectangle go, from the view frame (the
    // window spans 2 across and up).
    orv_azimuth(run.link, (float)(M_PI / 2));
    orv_redraw(run.link);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    auto pixel = [&](double x, double y, int *px, int *py) {
        double a = x * f.horizontal_axis[0] + y * f.horizontal_axis[1];
        double b = x * f.vertical_axis[0] + y * f.vertical_axis[1];
        *px = (int)std::floor((a / 2 + 0.5) * SIDE);
        *py = (int)std::floor((0.5 - b / 2) * SIDE);
    };
    int mx, my;
    pixel(0.6, 0, &mx, &my);
    ASSERT_FALSE(mx == 160 && my == 100) << "the turn did not move the point";
    wait_for(mx, my, YELLOW);
    rgb_pixel old_place;
    ASSERT_TRUE(x_pixel(display, window.id, 160, 100, &old_place));
    EXPECT_FALSE(is(old_place, YELLOW));

    // Back without a redraw; only the overlay's change asks for the paint.
    orv_azimuth(run.link, 0.0f);
    ASSERT_EQ(orv_overlay(run.link, items, 1), 1);
    wait_for(160, 100, YELLOW);
    wait_for(170, 100, RED);
    int rx, ry;
    pixel(0.7, 0, &rx, &ry);
    rgb_pixel turned;
    ASSERT_TRUE(x_pixel(display, window.id, rx, ry, &turned));
    EXPECT_FALSE(is(turned, RED)) << "the kept frame of the turned view was put back";
}

// Clicks on the items find what the scene has under them: the label is no object.
TEST_F(Overlay, ThePickNeverSeesIt) {
    ASSERT_NO_FATAL_FAILURE(ask(EVENTS_CLICKS));
    send_rectangle(-0.5, -0.5, 0.5, 0.5);
    wait_for(100, 100, RED);
    overlay_item big = marker(0.0, 0.0, 0.5);
    big.size = 100; // pixels 50 to 150, over the rectangle and the background beside it
    overlay_item off = marker(-0.8, 0.0, 0.0);
    off.size = 20;
    const overlay_item items[] = {big, off};
    ASSERT_EQ(orv_overlay(run.link, items, 2), 1);
    wait_for(100, 100, YELLOW);
    wait_for(20, 100, YELLOW);
    struct {
        int x, y;
        const char *name;
    } places[] = {{100, 100, "sq"}, {60, 140, "sq"}, {20, 100, ""}};
    for (const auto &p : places) {
        click(p.x, p.y);
        orv_event e{};
        ASSERT_EQ(orv_next_event(run.link, &e, TIMEOUT_MS), 1);
        ASSERT_EQ(e.code, EVENT_CLICK);
        EXPECT_STREQ(e.click.name, p.name) << p.x << "," << p.y;
        if (e.click.hit) {
            EXPECT_NEAR(e.click.world[2], 0.0, 1e-4) << "the rectangle's plane";
        }
    }
}

// More items than one message holds go over several, the first replacing what was
// shown and the others adding to it: every row shows.
TEST_F(Overlay, ManyItemsGoOverSeveralMessages) {
    ASSERT_NO_FATAL_FAILURE(ask(EVENTS_KEYS));
    send_rectangle(-0.5, -0.5, 0.5, 0.5);
    wait_for(100, 100, RED);
    std::vector<overlay_item> rows;
    for (int i = 0; i < 14; i++) {
        overlay_item row = text(2, 12 + 14 * i, 0, 0, "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM");
        row.place = OVERLAY_WINDOW;
        row.a[0] = 2, row.a[1] = 12 + 14 * i;
        rows.push_back(row);
    }
    ASSERT_GT((int)rows.size() * overlay_item_bytes(&rows[0]), ARG_AREA_BYTES);
    ASSERT_EQ(orv_overlay(run.link, rows.data(), (int)rows.size()), 1);
    std::vector<unsigned char> shown;
    for (int waited = 0; waited < TIMEOUT_MS; waited += 50) {
        shown = settled();
        if (count_in(shown, {2, 3, 198, 13}, YELLOW) > 0) break;
        pause_ms(50);
    }
    for (int i = 0; i < 14; i++)
        EXPECT_GT(count_in(shown, {2, 3 + 14 * i, 198, 13 + 14 * i}, YELLOW), 100) << "row " << i;
}

// Without the overlay bit the viewer answers nothing and draws nothing of command 1001;
// with events turned off after it, the items go.
TEST_F(Overlay, WithoutTheOptInNothingChanges) {
    orv_events(run.link, EVENTS_ALL);
    send_rectangle(-0.5, -0.5, 0.5, 0.5);
    wait_for(100, 100, RED);
    std::vector<unsigned char> before = settled();
    const overlay_item items[] = {marker(0.0, 0.0, 0.0)};
    ASSERT_EQ(orv_overlay(run.link, items, 1), 1);
    orv_redraw(run.link);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    EXPECT_EQ(orv_overlay_ready(run.link), 0);
    EXPECT_EQ(orv_pending_events(run.link), 0);
    EXPECT_TRUE(output_quiet(300));
    EXPECT_EQ(settled(), before);
    std::string log = read_file(run.log_path);
    EXPECT_EQ(count_of(log, "Overlay"), 0);
    EXPECT_EQ(count_of(log, "do_cmd cmd=1001"), 1) << "taken as any unknown code";

    ASSERT_NO_FATAL_FAILURE(ask(EVENTS_ALL));
    ASSERT_EQ(orv_overlay(run.link, items, 1), 1);
    wait_for(100, 100, YELLOW);
    orv_events(run.link, EVENTS_ALL);
    wait_for(100, 100, RED);
    EXPECT_EQ(settled(), before) << "turned off, the items are gone";
}

} // namespace
