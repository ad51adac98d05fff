// Events from the viewer, with real pointer and key events through the X server: a
// click's world point on known planes and the name of the object drawn there, a key
// with the pointer's place, a parent that stops reading, and a viewer that was never
// asked, whose standard output stays as it always was.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

constexpr int SIDE = 200; // the window is SIDE x SIDE pixels
constexpr int TIMEOUT_MS = 10000;
const float COLOURS[] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1}; // white, red, green, blue
// Lit faces at any tilt, within the wait's tolerance of 60.
const rgb_pixel RED = {220, 0, 0}, GREEN = {0, 220, 0}, BLUE = {0, 0, 220};

struct vec3 {
    double x, y, z;
};
vec3 operator+(vec3 a, vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
vec3 operator*(double s, vec3 a) {
    return {s * a.x, s * a.y, s * a.z};
}
double dot(vec3 a, vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
vec3 cross(vec3 a, vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double distance(vec3 a, vec3 b) {
    vec3 d = a + (-1.0 * b);
    return std::sqrt(dot(d, d));
}
vec3 of(const float v[3]) {
    return {v[0], v[1], v[2]};
}

// A flat quadrilateral with the four corners given, filled in colour index colour.
void send_quad(orv_link *link, const char *name, int colour, const vec3 corner[4]) {
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_COLOUR_INDEX, colour);
    orv_op(&ops, OP_BEGIN_POLYGON);
    for (int i = 0; i < 4; i++)
        orv_op3(&ops, OP_VECTOR, (float)corner[i].x, (float)corner[i].y, (float)corner[i].z);
    orv_op(&ops, OP_END_POLYGON);
    orv_begin_object(link, name);
    orv_send_ops(link, &ops);
    orv_show(link, name);
    orv_ops_free(&ops);
}

// The square of half-size h about centre in the plane spanned by the unit axes u and v.
void send_square(orv_link *link, const char *name, int colour, vec3 centre, vec3 u, vec3 v,
                 double h) {
    const vec3 corner[4] = {centre + (-h * u) + (-h * v), centre + (h * u) + (-h * v),
                            centre + (h * u) + (h * v), centre + (-h * u) + (h * v)};
    send_quad(link, name, colour, corner);
}

class Events : public x_display_fixture {
  protected:
    void SetUp() override {
        x_display_fixture::SetUp();
        if (HasFatalFailure()) return;
        title = std::string("events-") +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        run = start_viewer({"-v", "-geometry", "200x200+0+0", "-b", title});
        ASSERT_TRUE(x_find_window(display, title, TIMEOUT_MS, &window)) << read_file(run.log_path);
        orv_colours(run.link, COLOURS, 4);
    }
    void TearDown() override {
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0) << read_file(run.log_path);
        }
    }
    // A click of the left button at window pixel (x, y): press and release, no motion.
    void click(int x, int y, int button = 1) {
        x_move(display, window, x, y);
        x_sync(display);
        x_button(display, button, true);
        x_button(display, button, false);
        x_sync(display);
    }
    // The next event, which must be a click.
    click_event next_click() {
        orv_event event{};
        EXPECT_EQ(orv_next_event(run.link, &event, TIMEOUT_MS), 1) << read_file(run.log_path);
        EXPECT_EQ(event.code, EVENT_CLICK);
        return event.click;
    }
    // Waits until the pixel shows the colour, so the paint has compiled what was sent.
    void wait_for(int x, int y, rgb_pixel want) {
        rgb_pixel seen;
        ASSERT_TRUE(x_wait_pixel(display, window.id, x, y, want, 60, TIMEOUT_MS, &seen))
            << seen.r << "," << seen.g << "," << seen.b;
    }
    // No byte arrives on the viewer's standard output within ms.
    bool output_quiet(int ms) {
        pollfd p = {run.link->from_child, POLLIN, 0};
        return poll(&p, 1, ms) == 0;
    }
    std::string title;
    viewer_run run{};
    viewer_guard guard{&run};
    x_window_info window{};
};

// The world point at the centre of pixel (x, y) on the plane through the view's centre
// that faces the eye, from the frame the view query reports.
vec3 frame_point(const view_frame &f, int x, int y) {
    double a = ((x + 0.5) / SIDE - 0.5) * f.size[0];
    double b = (0.5 - (y + 0.5) / SIDE) * f.size[1];
    return of(f.centre) + (a * of(f.horizontal_axis)) + (b * of(f.vertical_axis));
}

// In perspective, a click on a plane facing the eye through the target gives the point
// of the pixel's centre within a pixel's width, and the object's name.
TEST_F(Events, ClickOnAPlaneGivesItsWorldPointAndName) {
    orv_events(run.link, EVENTS_ALL);
    orv_target(run.link, 1000.0f, 2000.0f, 300.0f);
    orv_azimuth(run.link, 0.6f);
    orv_dip(run.link, 0.9f);
    orv_eye(run.link, 0.0f, 0.0f, 50.0f);
    orv_depth(run.link, -20.0f, -80.0f);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    vec3 h = of(f.horizontal_axis), v = of(f.vertical_axis);
    send_square(run.link, "face", 2, of(f.centre), h, v, f.size[0]);
    wait_for(SIDE / 2, SIDE / 2, RED);

    const double pixel = f.size[0] / SIDE;
    const int places[][2] = {{100, 100}, {10, 20}, {190, 150}, {37, 181}};
    for (const auto &p : places) {
        click(p[0], p[1]);
        click_event e = next_click();
        SCOPED_TRACE(testing::Message() << "pixel " << p[0] << "," << p[1]);
        EXPECT_EQ(e.x, p[0]);
        EXPECT_EQ(e.y, p[1]);
        EXPECT_EQ(e.button, 0);
        EXPECT_EQ(e.hit, 1);
        EXPECT_STREQ(e.name, "face");
        vec3 want = frame_point(f, p[0], p[1]);
        EXPECT_LT(distance(vec3{e.world[0], e.world[1], e.world[2]}, want), pixel)
            << e.world[0] << " " << e.world[1] << " " << e.world[2];
    }
}

// In a parallel projection every pixel looks along one direction, so a click on a
// tilted plane lies on that pixel's line through the view and on the plane.
TEST_F(Events, ClickOnATiltedPlaneInAParallelView) {
    orv_events(run.link, EVENTS_CLICKS);
    orv_fov(run.link, 0.0f);
    orv_target(run.link, 5.0f, -3.0f, 2.0f);
    orv_azimuth(run.link, 2.2f);
    orv_dip(run.link, 0.5f);
    orv_eye(run.link, 0.0f, 0.0f, 10.0f);
    orv_depth(run.link, -1.0f, -20.0f);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    vec3 h = of(f.horizontal_axis), v = of(f.vertical_axis), d = cross(h, v);
    // The plane z - 2 = 0.4 (x - 5) - 0.3 (y + 3), wide enough to fill the window.
    vec3 target = {5, -3, 2};
    vec3 n = {-0.4, 0.3, 1.0};
    auto on_plane = [&](double x, double y) {
        return vec3{x, y, 2.0 + 0.4 * (x - 5.0) - 0.3 * (y + 3.0)};
    };
    const vec3 corner[4] = {on_plane(-5, -13), on_plane(15, -13), on_plane(15, 7), on_plane(-5, 7)};
    send_quad(run.link, "tilted", 3, corner);
    wait_for(SIDE / 2, SIDE / 2, GREEN);

    // The window spans eye x and y from -1 to 1 at unit model scale.
    const double pixel = 2.0 / SIDE;
    const int places[][2] = {{100, 100}, {20, 30}, {170, 160}};
    for (const auto &p : places) {
        click(p[0], p[1]);
        click_event e = next_click();
        SCOPED_TRACE(testing::Message() << "pixel " << p[0] << "," << p[1]);
        ASSERT_EQ(e.hit, 1);
        EXPECT_STREQ(e.name, "tilted");
        vec3 line =
            target + (((p[0] + 0.5) / 100.0 - 1.0) * h) + ((1.0 - (p[1] + 0.5) / 100.0) * v);
        double t = dot(n, target + (-1.0 * line)) / dot(n, d);
        vec3 want = line + (t * d);
        EXPECT_LT(distance(vec3{e.world[0], e.world[1], e.world[2]}, want), pixel)
            << e.world[0] << " " << e.world[1] << " " << e.world[2];
    }
}

// The nearest drawn object is named: one in front of another, a see-through one, not a
// hidden one; outside everything the click says nothing is there. Only the left and
// middle buttons click, and a press that drags is no click.
TEST_F(Events, NearestDrawnObjectAndNothingThere) {
    orv_events(run.link, EVENTS_CLICKS);
    orv_fov(run.link, 0.0f);
    orv_depth(run.link, -1.0f, -4.0f);
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    send_square(run.link, "back", 2, {0, 0, -0.5}, x, y, 0.5);     // pixels 50 to 150
    send_square(run.link, "front", 3, {0, 0, 0.5}, x, y, 0.2);     // pixels 80 to 120
    send_square(run.link, "hidden", 4, {-0.3, 0, 0.8}, x, y, 0.1); // left of front
    orv_hide(run.link, "hidden");
    send_square(run.link, "glass", 4, {0.35, 0.35, 0.9}, x, y, 0.1); // top right
    orv_object_mode(run.link, "glass", 2);
    wait_for(100, 100, GREEN);
    wait_for(70, 100, RED);

    struct place {
        int x, y;
        const char *name; // "" for nothing there
        double z;
    };
    const place places[] = {
        {100, 100, "front", 0.5}, {60, 140, "back", -0.5}, {70, 100, "back", -0.5},
        {135, 65, "glass", 0.9},  {10, 10, "", 0.0},       {190, 100, "", 0.0},
    };
    for (const place &p : places) {
        click(p.x, p.y);
        click_event e = next_click();
        SCOPED_TRACE(testing::Message() << "pixel " << p.x << "," << p.y);
        EXPECT_STREQ(e.name, p.name);
        EXPECT_EQ(e.hit, p.name[0] ? 1 : 0);
        if (e.hit) {
            EXPECT_NEAR(e.world[2], p.z, 0.01);
        }
    }
    // The middle button clicks too; a drag away and back is no click.
    click(100, 100, 2);
    EXPECT_EQ(next_click().button, 1);
    x_move(display, window, 100, 100);
    x_button(display, 1, true);
    x_move(display, window, 120, 100);
    x_move(display, window, 100, 100);
    x_button(display, 1, false);
    click(60, 140);
    EXPECT_STREQ(next_click().name, "back") << "the drag gave an event of its own";
}

// The pick leaves the largest object out when the paint on the screen is current and
// takes its depth from that paint; on a tie the first object in the store is still named,
// whichever of the two is the larger.
TEST_F(Events, CoplanarObjectsTheFirstInTheStoreIsNamed) {
    orv_events(run.link, EVENTS_CLICKS);
    orv_fov(run.link, 0.0f);
    orv_depth(run.link, -1.0f, -4.0f);
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    // The larger by far: its square and a long line out of sight.
    auto big = [&](const char *name) {
        orv_ops ops;
        orv_ops_init(&ops);
        orv_op_int(&ops, OP_COLOUR_INDEX, 2);
        orv_op(&ops, OP_BEGIN_POLYGON);
        for (const vec3 &c :
             {vec3{-0.5, -0.5, 0}, vec3{0.5, -0.5, 0}, vec3{0.5, 0.5, 0}, vec3{-0.5, 0.5, 0}})
            orv_op3(&ops, OP_VECTOR, (float)c.x, (float)c.y, (float)c.z);
        orv_op(&ops, OP_END_POLYGON);
        orv_op(&ops, OP_BEGIN_LINE);
        for (int i = 0; i < 3000; i++)
            orv_op3(&ops, OP_VECTOR, 50.0f + i, 50.0f, 0.0f);
        orv_op(&ops, OP_END_LINE);
        orv_begin_object(run.link, name);
        orv_send_ops(run.link, &ops);
        orv_show(run.link, name);
        orv_ops_free(&ops);
    };
    big("big1");
    send_square(run.link, "small2", 3, {0, 0, 0}, x, y, 0.3);
    orv_redraw(run.link);
    wait_for(100, 100, RED);
    click(100, 100);
    EXPECT_STREQ(next_click().name, "big1");
    click(100, 60); // the larger alone
    EXPECT_STREQ(next_click().name, "big1");
    orv_delete(run.link, "big1");
    orv_delete(run.link, "small2");
    send_square(run.link, "small1", 3, {0, 0, 0}, x, y, 0.3);
    big("big2");
    orv_redraw(run.link);
    wait_for(100, 100, GREEN);
    click(100, 100);
    EXPECT_STREQ(next_click().name, "small1");
    click(100, 60);
    EXPECT_STREQ(next_click().name, "big2");
}

// A camera moved by a command with no redraw yet: the picture on the screen is the old
// one, and the click is picked in the camera as it stands now, as it always was.
TEST_F(Events, AClickBeforeTheRepaintIsPickedInTheCameraAsItStands) {
    orv_events(run.link, EVENTS_CLICKS);
    orv_fov(run.link, 0.0f);
    orv_depth(run.link, -1.0f, -4.0f);
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    send_square(run.link, "sq", 2, {0, 0, 0}, x, y, 0.5); // pixels 50 to 150
    wait_for(100, 100, RED);
    orv_target(run.link, 0.6f, 0.0f, 0.3f); // the square now stands at pixels -10 to 90
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    rgb_pixel shown;
    ASSERT_TRUE(x_pixel(display, window.id, 20, 100, &shown));
    ASSERT_LT(shown.r, 60) << "the window was repainted: nothing to test";
    click(20, 100);
    click_event e = next_click();
    EXPECT_STREQ(e.name, "sq");
    EXPECT_NEAR(e.world[0], 20.5 / 100 - 1 + 0.6, 0.011);
    EXPECT_NEAR(e.world[2], 0.0, 1e-4);
    click(120, 100);
    EXPECT_STREQ(next_click().name, "") << "beside the square as the camera stands";
}

// A key gives its code, the pointer's place and the modifiers held.
TEST_F(Events, KeyGivesKeyAndPointer) {
    orv_events(run.link, EVENTS_KEYS);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    x_move(display, window, 50, 60);
    x_sync(display);
    x_key(display, "a", true);
    x_key(display, "a", false);
    x_key(display, "Shift_L", true);
    x_key(display, "b", true);
    x_key(display, "b", false);
    x_key(display, "Shift_L", false);
    x_sync(display);
    const int want[][2] = {{'a', 0}, {'B', EVENT_SHIFT}};
    for (const auto &w : want) {
        orv_event e{};
        ASSERT_EQ(orv_next_event(run.link, &e, TIMEOUT_MS), 1);
        ASSERT_EQ(e.code, EVENT_KEY);
        EXPECT_EQ(e.key.key, w[0]);
        EXPECT_EQ(e.key.x, 50);
        EXPECT_EQ(e.key.y, 60);
        EXPECT_EQ(e.key.modifiers, w[1]);
        EXPECT_EQ(e.key.dropped, 0);
    }
    // Clicks were not asked for: none comes, and turning keys off stops them.
    click(100, 100);
    orv_events(run.link, 0);
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS)); // taken before the next key
    EXPECT_EQ(orv_pending_events(run.link), 0);
    x_key(display, "c", true);
    x_key(display, "c", false);
    x_sync(display);
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    EXPECT_EQ(orv_pending_events(run.link), 0);
    EXPECT_TRUE(output_quiet(300));
}

// Events that come while the parent waits for a view answer are kept for it in order.
TEST_F(Events, ViewAnswerReadWithEventsInterleaved) {
    orv_events(run.link, EVENTS_KEYS);
    view_frame f;
    ASSERT_TRUE(orv_query_view(run.link, &f, TIMEOUT_MS));
    x_move(display, window, 30, 40);
    const char *keys[] = {"x", "y", "z"};
    for (const char *k : keys) {
        x_key(display, k, true);
        x_key(display, k, false);
    }
    x_sync(display);
    ASSERT_TRUE(wait_for_log(run, "Normal : key= 122", 1, TIMEOUT_MS));
    orv_eye(run.link, 0.0f, 0.0f, 7.0f);
    view_frame after;
    ASSERT_TRUE(orv_query_view(run.link, &after, TIMEOUT_MS));
    EXPECT_NEAR(after.size[0], 2.0 * std::tan(0.5 * 0.6981317) * 7.0, 1e-4);
    EXPECT_EQ(orv_pending_events(run.link), 3);
    for (int want : {'x', 'y', 'z'}) {
        orv_event e{};
        ASSERT_EQ(orv_next_event(run.link, &e, 0), 1);
        EXPECT_EQ(e.code, EVENT_KEY);
        EXPECT_EQ(e.key.key, want);
    }
    orv_event none{};
    EXPECT_EQ(orv_next_event(run.link, &none, 200), 0);
}

// A parent that asked and stopped reading loses events, never the window: the viewer
// goes on drawing, and the next event written says how many were lost.
TEST_F(Events, ParentThatStopsReadingLosesEventsNotTheWindow) {
    // NOTE: the smallest pipe the kernel gives (one page) fills with a few events.
    ASSERT_GE(fcntl(run.link->from_child, F_SETPIPE_SZ, 4096), 4096);
    orv_events(run.link, EVENTS_ALL);
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    send_square(run.link, "sq", 2, {0, 0, 0}, x, y, 0.5);
    wait_for(100, 100, RED);
    constexpr int SENT = 150;          // 150 x 32 bytes: more than the pipe holds
    x_move(display, window, 100, 100); // keys go to the window under the pointer
    for (int i = 0; i < SENT; i++) {
        x_key(display, "k", true);
        x_key(display, "k", false);
    }
    x_sync(display);
    ASSERT_TRUE(wait_for_log(run, "Normal : key= 107", SENT, 30000))
        << "the viewer stalled after " << count_of(read_file(run.log_path), "Normal : key= 107")
        << " keys";
    // Still drawing: a new background shows while nothing has been read.
    orv_background(run.link, 4);
    orv_redraw(run.link);
    wait_for(5, 5, BLUE);
    std::string log = read_file(run.log_path);
    int dropped = count_of(log, "Event dropped : code=1101");
    EXPECT_GT(dropped, 0);

    int delivered = 0, counted = 0;
    orv_event e{};
    while (orv_next_event(run.link, &e, 300) == 1) {
        delivered++;
        counted += e.key.dropped;
    }
    EXPECT_EQ(delivered + dropped, SENT);
    // The first event written after the reader caught up carries the count.
    click(100, 100);
    click_event c = next_click();
    EXPECT_STREQ(c.name, "sq");
    EXPECT_EQ(counted + c.dropped, dropped);
    EXPECT_GT(c.dropped, 0);
}

// A parent that asked and then closed its end of the viewer's output: every event is
// dropped, and the window goes on serving commands until command 0 ends it cleanly.
TEST_F(Events, ParentThatClosedItsEndLosesEventsNotTheWindow) {
    orv_events(run.link, EVENTS_ALL);
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    send_square(run.link, "sq", 2, {0, 0, 0}, x, y, 0.5);
    wait_for(100, 100, RED);
    ASSERT_EQ(orv_close_output(run.link), 1);
    for (int i = 0; i < 5; i++)
        click(100, 100);
    x_key(display, "k", true);
    x_key(display, "k", false);
    x_sync(display);
    ASSERT_TRUE(wait_for_log(run, "Event dropped : code=1101 dropped=6", 1, TIMEOUT_MS))
        << read_file(run.log_path);
    orv_background(run.link, 4);
    orv_redraw(run.link);
    wait_for(5, 5, BLUE);
}

// Without the opt-in a click and a key write nothing on standard output; the first
// message after them is the view answer, and the traces are the plain ones.
TEST_F(Events, WithoutOptInNothingIsWritten) {
    const vec3 x = {1, 0, 0}, y = {0, 1, 0};
    send_square(run.link, "sq", 2, {0, 0, 0}, x, y, 0.5);
    wait_for(100, 100, RED);
    click(100, 100);
    x_key(display, "a", true);
    x_key(display, "a", false);
    x_sync(display);
    ASSERT_TRUE(wait_for_log(run, "Normal : key=  97", 1, TIMEOUT_MS));
    EXPECT_TRUE(output_quiet(300));
    int32_t sequence = -1, code = -1;
    uint8_t args[64];
    ASSERT_TRUE(orv_send(run.link, CMD_QUERY_VIEW, nullptr, 0));
    EXPECT_EQ(orv_receive(run.link, &sequence, &code, args, sizeof args, TIMEOUT_MS), 48);
    EXPECT_EQ(code, CMD_FIT);
    EXPECT_EQ(sequence, 0);
    EXPECT_TRUE(output_quiet(300));
    std::string log = read_file(run.log_path);
    EXPECT_EQ(count_of(log, "Event"), 0);
    EXPECT_EQ(count_of(log, "ptrbutton : button=   0 state=   0 operation=   3 x=  100 y=  100"),
              1);
    EXPECT_EQ(count_of(log, "ptrbutton : button=   0 state=   1 operation=   2 x=  100 y=  100"),
              1);
}

} // namespace
