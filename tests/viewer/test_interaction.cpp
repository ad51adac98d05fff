// The viewer's window driven by real pointer and key events through the X server: drags
// that turn, zoom and pan, the spin from the arrow keys, and the pop-up menus drawn by
// freeglut, with the view read back by the parent after each.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "generic/protocol/op_codes.h"
#include "tests/support/viewer_process.h"
#include "tests/support/x_display_fixture.h"

namespace {

constexpr int TIMEOUT_MS = 10000;
constexpr double TURN = 6.283185307;
constexpr double PI = 3.14159265358979;
const float COLOURS[] = {1, 1, 1, 1, 0, 0}; // white, red
const rgb_pixel BLACK = {0, 0, 0}, RED = {255, 0, 0};

// The camera the viewer starts with, as the view query reports it.
constexpr float START_FOV = 0.6981317f;
constexpr float START_DISTANCE = 2.5f;
const float START_HEIGHT = (float)(5.0 * std::tan(0.3490658402442932));

// A red square of half-size h around the origin, facing the eye.
void send_square(orv_link *link, const char *name, float h) {
    orv_ops ops;
    orv_ops_init(&ops);
    orv_op_int(&ops, OP_COLOUR_INDEX, 2);
    orv_op(&ops, OP_BEGIN_POLYGON);
    orv_op3(&ops, OP_NORMAL, 0, 0, 1);
    orv_op3(&ops, OP_VECTOR, -h, -h, 0);
    orv_op3(&ops, OP_VECTOR, h, -h, 0);
    orv_op3(&ops, OP_VECTOR, h, h, 0);
    orv_op3(&ops, OP_VECTOR, -h, h, 0);
    orv_op(&ops, OP_END_POLYGON);
    orv_begin_object(link, name);
    orv_send_ops(link, &ops);
    orv_show(link, name);
    orv_ops_free(&ops);
}

// The trace line that starts with a button event of the GLUT button number.
std::string button_line(int glut_button, int state) {
    char line[64];
    std::snprintf(line, sizeof line, "ptrbutton : button=%4d state=%4d", glut_button, state);
    return line;
}

const std::string MENU_OPEN = "Menu Handler : status=   1\n";
const std::string MENU_CLOSED = "Menu Handler : status=   0\n";

// Azimuth and dip read back from the axes of a reported view.
double azimuth_of(const view_frame &f) {
    return std::atan2(-f.horizontal_axis[1], f.horizontal_axis[0]);
}
double dip_of(const view_frame &f) {
    double a = azimuth_of(f);
    double q = f.vertical_axis[0] * std::sin(a) + f.vertical_axis[1] * std::cos(a);
    return std::atan2(f.vertical_axis[2], q);
}
// a - b folded into -pi..pi.
double angle_between(double a, double b) {
    return std::remainder(a - b, 2.0 * PI);
}

// The camera fields a drag changes, and the frame the viewer reports for them in its
// square window.
struct camera {
    double azimuth, dip;
    float pan_x, pan_y, distance;
};
const camera START = {0.0, 0.0, 0.0f, 0.0f, START_DISTANCE};

void expect_frame(const view_frame &f, const camera &c) {
    const double tolerance = 1e-4;
    float size = (float)(2.0 * std::tan(0.5 * (double)START_FOV) * (double)c.distance);
    EXPECT_NEAR(f.centre[0], c.pan_x, tolerance);
    EXPECT_NEAR(f.centre[1], c.pan_y, tolerance);
    EXPECT_NEAR(f.size[0], size, tolerance);
    EXPECT_NEAR(f.size[1], size, tolerance);
    EXPECT_NEAR(f.horizontal_axis[0], std::cos(c.azimuth), tolerance);
    EXPECT_NEAR(f.horizontal_axis[1], -std::sin(c.azimuth), tolerance);
    EXPECT_NEAR(f.vertical_axis[0], std::cos(c.dip) * std::sin(c.azimuth), tolerance);
    EXPECT_NEAR(f.vertical_axis[1], std::cos(c.dip) * std::cos(c.azimuth), tolerance);
    EXPECT_NEAR(f.vertical_axis[2], std::sin(c.dip), tolerance);
}

bool same_frame(const view_frame &a, const view_frame &b) {
    const float *x = &a.centre[0], *y = &b.centre[0];
    for (int i = 0; i < 12; i++)
        if (x[i] != y[i]) return false;
    return true;
}

// How a menu item is chosen. freeglut offers three ways, and each leaves a different
// trace of button events on the window behind it.
enum choice_way {
    HOLD_RIGHT,   // press the right button, move onto the item, release there
    RIGHT_CLICKS, // click the right button (the menu stays open), right-click the item
    LEFT_CLICK,   // click the right button, left-click the item
};

const char *way_name(choice_way way) {
    switch (way) {
    case HOLD_RIGHT:
        return "HoldRight";
    case RIGHT_CLICKS:
        return "RightClicks";
    default:
        return "LeftClick";
    }
}

// Items of the main menu with the fixture's one object: Options, Zoom, Pan, Wireframes.
constexpr int MAIN_ITEMS = 4;
constexpr int ITEM_ZOOM = 1, ITEM_PAN = 2, ITEM_WIREFRAMES = 3;
// Items of a group submenu: visible, transparent, hidden.
constexpr int GROUP_ITEMS = 3;
constexpr int ITEM_VISIBLE = 0, ITEM_HIDDEN = 2;

// One viewer with a red square in a 400 x 400 window at the screen's corner, traced.
class Interaction : public x_display_fixture {
  protected:
    void SetUp() override {
        x_display_fixture::SetUp();
        if (HasFatalFailure()) return;
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        title = "interaction-" + name;
        run = start_viewer({"-v", "-geometry", "400x400+0+0", "-b", title});
        ASSERT_NE(run.link, nullptr);
        ASSERT_TRUE(x_find_window(display, title, TIMEOUT_MS, &window));
        ASSERT_EQ(window.width, 400);
        ASSERT_EQ(window.height, 400);
        orv_colours(run.link, COLOURS, 2);
        send_square(run.link, "$wirefm$", 0.5f);
        orv_redraw(run.link);
        ASSERT_TRUE(x_wait_pixel(display, window.id, 200, 200, RED, 3, TIMEOUT_MS, nullptr));
        // NOTE: keys go to the window under the pointer: there is no window manager.
        x_move(display, window, 200, 200);
    }
    void TearDown() override {
        // NOTE: a test that failed half-way may have left keys or buttons down, and the
        // X server outlives the test; the server drops releases of what is not down.
        if (display) {
            for (const char *key : {"Control_L", "Alt_L", "Shift_L"})
                x_key(display, key, false);
            x_button(display, 1, false);
            x_button(display, 3, false);
        }
        if (run.link) {
            EXPECT_EQ(quit_viewer(&run), 0);
        }
    }

    std::string log() const { return read_file(run.log_path); }
    int count(const std::string &needle) const { return count_of(log(), needle); }
    // Waits for one more needle in the log than there were before.
    bool wait_another(const std::string &needle, int before) const {
        return wait_for_log(run, needle, before + 1, TIMEOUT_MS);
    }

    view_frame view() {
        view_frame f = {};
        EXPECT_EQ(orv_query_view(run.link, &f, TIMEOUT_MS), 1);
        return f;
    }

    // Press at (x0, y0), move to (x1, y1) in steps motion events, release there; returns
    // once the viewer has traced the release.
    void drag(int x0, int y0, int x1, int y1, int steps = 5) {
        // NOTE: the release is known by its position, so that the stray release of a
        // menu click, which may come late, is not taken for it.
        char release[96];
        std::snprintf(release, sizeof release, "%s operation=%4d x=%5d y=%5d\n",
                      button_line(0, 1).c_str(), 2, x1, y1);
        int releases = count(release);
        x_move(display, window, x0, y0);
        x_button(display, 1, true);
        for (int i = 1; i <= steps; i++)
            x_move(display, window, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        x_button(display, 1, false);
        ASSERT_TRUE(wait_another(release, releases)) << log();
    }

    // Presses and releases a key; returns once the viewer has traced it as a special key.
    void special_key(const char *keysym, int glut_code) {
        char line[32];
        std::snprintf(line, sizeof line, "Special : key=%4d\n", glut_code);
        int before = count(line);
        x_key(display, keysym, true);
        x_key(display, keysym, false);
        ASSERT_TRUE(wait_another(line, before)) << keysym;
    }

    // Moves the pointer to the middle of item of a menu of items equal rows.
    void point_at(const x_window_info &menu, int item, int items) {
        int row = menu.height / items;
        x_move(display, window, menu.x - window.x + menu.width / 2,
               menu.y - window.y + item * row + row / 2);
    }

    // Opens the main menu at (x, y) of the window the way given; the menu goes to out.
    void open_menu(choice_way way, int x, int y, x_window_info *out) {
        ASSERT_EQ(x_count_popups(display), 0);
        int opened = count(MENU_OPEN);
        x_move(display, window, x, y);
        x_button(display, 3, true);
        if (way != HOLD_RIGHT) x_button(display, 3, false);
        ASSERT_TRUE(wait_another(MENU_OPEN, opened));
        // NOTE: the menu opens at the pointer, and the submenu of the item under it may
        // open with it; the main menu is the one holding the pointer.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        do {
            for (const x_window_info &menu : x_list_popups(display))
                if (window.x + x >= menu.x && window.x + x < menu.x + menu.width &&
                    window.y + y >= menu.y && window.y + y < menu.y + menu.height) {
                    *out = menu;
                    return;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        FAIL() << "no menu appeared at the pointer";
    }

    // Points at a submenu entry of the main menu and waits for its submenu of items rows.
    void open_submenu(const x_window_info &main, int item, int items, x_window_info *out) {
        point_at(main, item, MAIN_ITEMS);
        int row = main.height / MAIN_ITEMS;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TIMEOUT_MS);
        do {
            // NOTE: told apart from the options submenu by its number of rows.
            for (const x_window_info &menu : x_list_popups(display))
                if (menu.id != main.id && (menu.height + row / 2) / row == items) {
                    *out = menu;
                    return;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
        FAIL() << "the submenu did not open";
    }

    // Chooses the item under the pointer the way given; returns once every menu is gone.
    void choose(choice_way way) {
        int closed = count(MENU_CLOSED);
        int button = way == LEFT_CLICK ? 1 : 3;
        if (way != HOLD_RIGHT) x_button(display, button, true);
        // NOTE: a click is released after the menu has gone, as a hand does; the release
        // then goes to the window below instead of the menu that took the press.
        if (way != HOLD_RIGHT) {
            ASSERT_TRUE(wait_another(MENU_CLOSED, closed)) << log();
            ASSERT_TRUE(x_wait_popups(display, 0, TIMEOUT_MS, nullptr));
        }
        x_button(display, button, false);
        ASSERT_TRUE(wait_another(MENU_CLOSED, closed)) << log();
        ASSERT_TRUE(x_wait_popups(display, 0, TIMEOUT_MS, nullptr));
    }

    // Main menu item (not a submenu) chosen from a menu opened at (x, y).
    void choose_main_item(choice_way way, int item, int x, int y) {
        x_window_info main{};
        ASSERT_NO_FATAL_FAILURE(open_menu(way, x, y, &main));
        point_at(main, item, MAIN_ITEMS);
        // NOTE: a submenu the opening point showed closes once the pointer is on the item.
        ASSERT_TRUE(x_wait_popups(display, 1, TIMEOUT_MS, nullptr));
        ASSERT_NO_FATAL_FAILURE(choose(way));
    }

    // Item of the Wireframes submenu chosen from a menu opened at (x, y) with a click.
    // NOTE: not with the right button held: freeglut ignores that release over a
    // submenu and leaves the menus open.
    void choose_group_item(choice_way way, int item, int x, int y) {
        x_window_info main{}, group{};
        ASSERT_NO_FATAL_FAILURE(open_menu(way, x, y, &main));
        ASSERT_NO_FATAL_FAILURE(open_submenu(main, ITEM_WIREFRAMES, GROUP_ITEMS, &group));
        point_at(group, item, GROUP_ITEMS);
        ASSERT_NO_FATAL_FAILURE(choose(way));
    }

    std::string title;
    viewer_run run{};
    x_window_info window{};
};

// ---- Drags ----

// A drag of (dx, dy) pixels under the modifiers held or the mode picked by a key, and
// the camera it leaves.
struct drag_case {
    const char *name;
    const char *modifier_keys[2]; // held during the drag (nullptr: none)
    const char *mode_key;         // F1 or F2, pressed before the drag (nullptr: none)
    int x0, y0, x1, y1, steps;
    camera expected;
};

// The starting distance, and pan and zoom per pixel with the starting view height.
const float D = START_DISTANCE;
const float P = START_HEIGHT / 300;
// NOTE: two lines a row, lined up as a table.
// clang-format off
const drag_case DRAGS[] = {
    {"RightTurnsTheAzimuthUp",     {},                     nullptr,
     150, 200, 200, 200, 5, {0.5, 0, 0, 0, D}},
    {"LeftTurnsTheAzimuthDown",    {},                     nullptr,
     200, 200, 170, 200, 3, {TURN - 0.3, 0, 0, 0, D}},
    {"DownLowersTheDip",           {},                     nullptr,
     200, 150, 200, 190, 4, {0, TURN - 0.4, 0, 0, D}},
    {"UpRaisesTheDip",             {},                     nullptr,
     200, 250, 200, 225, 5, {0, 0.25, 0, 0, D}},
    // Beyond the window's right edge the drag goes on; 700 pixels in one event wrap once.
    {"PastTheWindowEdge",          {},                     nullptr,
     300, 200, 480, 200, 6, {1.8, 0, 0, 0, D}},
    {"SevenHundredPixelsWrapOnce", {},                     nullptr,
      10, 200, 710, 200, 1, {7.0 - TURN, 0, 0, 0, D}},
    {"ShiftStillTurns",            {"Shift_L"},            nullptr,
     150, 200, 200, 200, 5, {0.5, 0, 0, 0, D}},
    {"CtrlDownZoomsOut",           {"Control_L"},          nullptr,
     200, 150, 200, 210, 5, {0, 0, 0, 0, D + 60 * P}},
    {"CtrlUpZoomsIn",              {"Control_L"},          nullptr,
     200, 250, 200, 205, 5, {0, 0, 0, 0, D - 45 * P}},
    {"CtrlWinsOverAlt",            {"Control_L", "Alt_L"}, nullptr,
     200, 200, 230, 230, 3, {0, 0, 0, 0, D + 30 * P}},
    {"AltPans",                    {"Alt_L"},              nullptr,
     200, 200, 230, 245, 5, {0, 0, -30 * P, 45 * P, D}},
    {"F1ThenAPlainDragZooms",      {},                     "F1",
     200, 150, 220, 210, 5, {0, 0, 0, 0, D + 60 * P}},
    {"F2ThenAPlainDragPans",       {},                     "F2",
     200, 200, 170, 180, 5, {0, 0, 30 * P, -20 * P, D}},
};
// clang-format on

class DragTable : public Interaction, public ::testing::WithParamInterface<drag_case> {};

TEST_P(DragTable, MovesTheCameraByThePointersStep) {
    const drag_case &c = GetParam();
    view_frame before = view();
    expect_frame(before, START);
    if (c.mode_key) {
        // NOTE: the GLUT code of a function key is its number.
        ASSERT_NO_FATAL_FAILURE(special_key(c.mode_key, c.mode_key[1] - '0'));
    }
    for (const char *key : c.modifier_keys)
        if (key) x_key(display, key, true);
    drag(c.x0, c.y0, c.x1, c.y1, c.steps);
    for (const char *key : c.modifier_keys)
        if (key) x_key(display, key, false);
    expect_frame(view(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pointer, DragTable, ::testing::ValuesIn(DRAGS),
                         [](const ::testing::TestParamInfo<drag_case> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(Interaction, AKeyChosenModeLastsForOneDrag) {
    ASSERT_NO_FATAL_FAILURE(special_key("F1", 1));
    drag(200, 150, 200, 210);
    drag(150, 200, 200, 200); // rotates again
    expect_frame(view(), {0.5, 0, 0, 0, D + 60 * P});
}

// ---- Automatic spin and roll ----

struct spin_case {
    const char *name;
    const char *keysym;
    int glut_code;
    bool turns_azimuth; // otherwise the dip
    int sign;           // of the change between two queries
};

const spin_case SPINS[] = {
    {"RightSpinsTheAzimuthUp", "Right", 102, true, +1},
    {"LeftSpinsTheAzimuthDown", "Left", 100, true, -1},
    {"UpRollsTheDipUp", "Up", 101, false, +1},
    {"DownRollsTheDipDown", "Down", 103, false, -1},
};

class SpinTable : public Interaction, public ::testing::WithParamInterface<spin_case> {};

TEST_P(SpinTable, AnArrowStartsItAndAClickStopsIt) {
    const spin_case &c = GetParam();
    const std::string step_line = "auto_view: ";
    ASSERT_NO_FATAL_FAILURE(special_key(c.keysym, c.glut_code));
    ASSERT_TRUE(wait_for_log(run, step_line, 3, TIMEOUT_MS));

    // NOTE: a query that arrives while the pass answering the one before still reads the
    // pipe is answered in that pass, before its step; so the second waits for a step.
    view_frame first = view();
    ASSERT_TRUE(wait_another(step_line, count(step_line)));
    view_frame second = view();
    double turned = c.turns_azimuth ? angle_between(azimuth_of(second), azimuth_of(first))
                                    : angle_between(dip_of(second), dip_of(first));
    double other = c.turns_azimuth ? angle_between(dip_of(second), dip_of(first))
                                   : angle_between(azimuth_of(second), azimuth_of(first));
    EXPECT_GT(turned * c.sign, 0.5 * 0.017453292) << turned;
    EXPECT_LT(turned * c.sign, PI / 2) << turned;
    EXPECT_NEAR(other, 0.0, 1e-5);

    // A press and release without motion: no drag, but the spin ends.
    std::string release = button_line(0, 1);
    int releases = count(release);
    x_button(display, 1, true);
    x_button(display, 1, false);
    ASSERT_TRUE(wait_another(release, releases));
    view_frame stopped = view();
    int steps = count(step_line);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    view_frame later = view();
    EXPECT_TRUE(same_frame(stopped, later));
    EXPECT_EQ(count(step_line), steps);
    EXPECT_FALSE(same_frame(stopped, first)); // it stays where the spin left it
}

INSTANTIATE_TEST_SUITE_P(Keys, SpinTable, ::testing::ValuesIn(SPINS),
                         [](const ::testing::TestParamInfo<spin_case> &info) {
                             return std::string(info.param.name);
                         });

// ---- Menus ----

TEST_F(Interaction, ARightClickOpensTheMenuAndAGroupItemHidesAndShowsTheObject) {
    int popups_before = x_count_popups(display);
    x_window_info main{};
    ASSERT_NO_FATAL_FAILURE(open_menu(RIGHT_CLICKS, 30, 30, &main));
    EXPECT_GT(x_count_popups(display), popups_before);
    x_window_info group{};
    ASSERT_NO_FATAL_FAILURE(open_submenu(main, ITEM_WIREFRAMES, GROUP_ITEMS, &group));
    point_at(group, ITEM_HIDDEN, GROUP_ITEMS);
    ASSERT_NO_FATAL_FAILURE(choose(LEFT_CLICK));
    rgb_pixel seen;
    EXPECT_TRUE(x_wait_pixel(display, window.id, 200, 200, BLACK, 3, TIMEOUT_MS, &seen))
        << seen.r << "," << seen.g << "," << seen.b;

    // The menus were rebuilt after the choice; the right button opens the new ones.
    view(); // NOTE: answered in the pass that rebuilds, so no event can come before it
    ASSERT_NO_FATAL_FAILURE(choose_group_item(RIGHT_CLICKS, ITEM_VISIBLE, 30, 30));
    EXPECT_TRUE(x_wait_pixel(display, window.id, 200, 200, RED, 3, TIMEOUT_MS, &seen))
        << seen.r << "," << seen.g << "," << seen.b;
}

// The button event freeglut 3.4 hands to the mouse callback after a menu choice made
// over the window, by the way the item was chosen: the release of a press that the
// menu took. The viewer must not take it for the end of a drag.
struct menu_zoom_case {
    choice_way way;
    const char *stray; // the trace line of that event, "" when none comes
};

class MenuZoom : public Interaction, public ::testing::WithParamInterface<menu_zoom_case> {};

TEST_P(MenuZoom, AZoomChosenFromTheMenuSurvivesUntilTheNextDrag) {
    const menu_zoom_case &c = GetParam();
    size_t mark = log().size();
    ASSERT_NO_FATAL_FAILURE(choose_main_item(c.way, ITEM_ZOOM, 30, 30));
    ASSERT_TRUE(wait_for_log(run, "MainMenu : item=   1\n", 1, TIMEOUT_MS));
    drag(200, 150, 200, 210);
    expect_frame(view(), {0, 0, 0, 0, D + 60 * P});
    drag(150, 200, 200, 200); // the mode lasted one drag: this one turns
    expect_frame(view(), {0.5, 0, 0, 0, D + 60 * P});

    // What reached the mouse callback between the choice and the drag's press.
    std::string after = log().substr(mark);
    size_t chosen = after.find("MainMenu : item=   1\n");
    size_t pressed = after.find(button_line(0, 0), chosen);
    ASSERT_NE(pressed, std::string::npos);
    std::string between = after.substr(chosen, pressed - chosen);
    std::string expected_stray = c.stray;
    EXPECT_EQ(count_of(between, "ptrbutton : "), expected_stray.empty() ? 0 : 1) << between;
    if (!expected_stray.empty()) {
        EXPECT_EQ(count_of(between, expected_stray), 1) << between;
    }
}

const menu_zoom_case MENU_ZOOMS[] = {
    {HOLD_RIGHT, ""},
    {RIGHT_CLICKS, "ptrbutton : button=   2 state=   1"},
    {LEFT_CLICK, "ptrbutton : button=   0 state=   1"},
};

INSTANTIATE_TEST_SUITE_P(Ways, MenuZoom, ::testing::ValuesIn(MENU_ZOOMS),
                         [](const ::testing::TestParamInfo<menu_zoom_case> &info) {
                             return std::string(way_name(info.param.way));
                         });

TEST_F(Interaction, AClickBesideAnOpenMenuClosesItAndKeepsAChosenMode) {
    ASSERT_NO_FATAL_FAILURE(special_key("F1", 1));
    x_window_info main{};
    ASSERT_NO_FATAL_FAILURE(open_menu(RIGHT_CLICKS, 30, 30, &main));
    int closed = count(MENU_CLOSED);
    std::string release = button_line(0, 1);
    int releases = count(release);
    x_move(display, window, 300, 300); // on the window, outside the menu
    x_button(display, 1, true);
    x_button(display, 1, false);
    ASSERT_TRUE(wait_another(MENU_CLOSED, closed));
    ASSERT_TRUE(x_wait_popups(display, 0, TIMEOUT_MS, nullptr));
    // The press went to the menu; only its release reached the window.
    ASSERT_TRUE(wait_another(release, releases));
    EXPECT_EQ(count(button_line(0, 0)), 0);
    drag(200, 150, 200, 210);
    expect_frame(view(), {0, 0, 0, 0, D + 60 * P});
}

// freeglut reports the window partly covered when a menu opens and uncovered when it
// closes, as visibility changes. While the menu is shown the viewer does nothing; once
// it is gone the viewer goes on as before: the spin resumes, a waiting query is answered,
// and the window is never taken for hidden.
TEST_F(Interaction, AnOpenMenuHoldsTheViewerAndItsVisibilityChangesLeaveItRunning) {
    const std::string step_line = "auto_view: ";
    ASSERT_NO_FATAL_FAILURE(special_key("Right", 102));
    ASSERT_TRUE(wait_for_log(run, step_line, 3, TIMEOUT_MS));

    size_t mark = log().size();
    x_window_info main{};
    ASSERT_NO_FATAL_FAILURE(open_menu(HOLD_RIGHT, 30, 30, &main));
    int steps = count(step_line);
    ASSERT_EQ(orv_send(run.link, CMD_QUERY_VIEW, nullptr, 0), 1);
    int32_t sequence, code;
    uint8_t reply[64];
    // NOTE: nothing to poll for: the query must stay unanswered while the menu is open.
    EXPECT_EQ(orv_receive(run.link, &sequence, &code, reply, sizeof reply, 300), -1);
    EXPECT_EQ(count(step_line), steps) << "the spin went on under the menu";

    point_at(main, ITEM_PAN, MAIN_ITEMS);
    ASSERT_TRUE(x_wait_popups(display, 1, TIMEOUT_MS, nullptr));
    ASSERT_NO_FATAL_FAILURE(choose(HOLD_RIGHT));
    EXPECT_EQ(orv_receive(run.link, &sequence, &code, reply, sizeof reply, TIMEOUT_MS), 48);
    EXPECT_EQ(code, CMD_FIT);
    ASSERT_TRUE(wait_for_log(run, step_line, steps + 3, TIMEOUT_MS)) << "the spin did not resume";

    std::string after = log().substr(mark);
    size_t opened = after.find(MENU_OPEN), closed = after.find(MENU_CLOSED);
    ASSERT_NE(opened, std::string::npos);
    ASSERT_NE(closed, std::string::npos);
    std::string shown = after.substr(opened, closed - opened);
    std::string gone = after.substr(closed);
    EXPECT_EQ(count_of(shown, "Expose : visible = 1 \n"), 1) << shown;
    EXPECT_EQ(count_of(shown, "Expose : visible = 0 \n"), 0) << shown;
    EXPECT_EQ(count_of(gone, "Expose : visible = 1 \n"), 1) << gone;
    EXPECT_EQ(count_of(gone, "Expose : visible = 0 \n"), 0) << gone;
    EXPECT_EQ(count_of(log(), "Sleep : \n"), 0);

    // No press reached the mouse callback, so the spin is still on; the chosen Pan
    // takes the next press.
    drag(200, 200, 230, 200);
    view_frame stopped = view();
    EXPECT_NEAR(stopped.centre[0], -30 * P, 1e-4);
}

} // namespace
