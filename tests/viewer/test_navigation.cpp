// Navigation and the automatic spin without a window: the 16-bit pointer correction, the
// single angle wrap, how a press picks its operation and stops the spin, what pan,
// rotate and zoom drags do to the camera, the special keys' state changes, the cursor
// table, the spin and roll steps, and the menu items that act on this state.
#include <gtest/gtest.h>

#include <GL/freeglut.h>

#include <iomanip>

#include "generic/viewer/auto_view.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/menu_model.h"
#include "generic/viewer/menu_actions.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/view_state.h"

namespace {

// Every test starts from the process's initial camera and operation state.
class Navigation : public ::testing::Test {
  protected:
    // Puts back the camera, the operation, both counters and the three flags, because they are
    // process-wide and would otherwise carry over from one test to the next. The special key test
    // also calls it between its rows.
    void SetUp() override {
        view_state_init();
        navigation_reset();
        autoview_azi_step = 0;
        autoview_dip_step = 0;
        redraw_pending = 0;
        menu_rebuild_pending = 0;
        menu_in_use = 0;
    }
    // Resets again afterwards, so that tests outside this fixture, which share the process, don't
    // inherit a camera or a running spin.
    void TearDown() override { SetUp(); }
};

// ---- Pointer coordinates and the angle wrap ----

TEST(CorrectCoordinate, SixteenBitValuesWithBit15AreNegative) {
    // Bit 15 acts as the sign: from 0x8000 up, 65536 is taken off, so 0xFFF6 (65526) becomes -10,
    // while 0x7FFF stays 32767. Numbers that are already negative must not be corrected a second
    // time.
    struct row {
        int in, out;
    };
    // The last two are positions the window system already gives as negative numbers.
    const row rows[] = {{0x8000, -32768}, {65535, -1},   {100, 100}, {0, 0},
                        {0x7FFF, 32767},  {0xFFF6, -10}, {-5, -5},   {-32768, -32768}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(correct_coordinate(r.in), r.out);
    }
}

TEST(WrapAngle, OneCorrectionByTheNineDecimalTurn) {
    struct row {
        double in, out;
    };
    // The angle gets at most one turn added or taken off, so an input more than one turn out of
    // range stays out of range: 13.0 gives about 6.717 and -7.0 about -0.717. Callers have to keep
    // each step below a full turn.
    const row rows[] = {
        {6.283185307, 6.283185307},                           // exactly a full turn stays
        {0.0, 0.0},                                           // the lower end stays
        {7.0, 7.0 - 6.283185307},                             // about 0.717
        {6.2831853072, 0.0000000002},                         // just above the turn
        {-0.5, 6.283185307 - 0.5},                            // below 0
        {13.0, 13.0 - 6.283185307},                           // still above after one correction
        {-7.0, -7.0 + 6.283185307},                           // still below after one correction
        {6.283185307179586, 6.283185307179586 - 6.283185307}, // a full 2 pi is above it
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << r.in);
        // The tolerance must stay far below 1.8e-10, the gap between the nine-decimal turn and a
        // full 2 pi; a wider one would accept either constant.
        EXPECT_NEAR(wrap_angle(r.in), r.out, 1e-12);
    }
    // The upper bound belongs to the range, so this value has to come back bit for bit and not as
    // 0.
    EXPECT_EQ(wrap_angle(6.283185307), 6.283185307);
}

// ---- Choosing the operation of a press ----

TEST(ChooseOperation, ChosenModeWinsThenCtrlThenAlt) {
    struct row {
        int next, modifiers, op;
    };
    // A mode chosen beforehand beats the modifiers. Without one, Ctrl is looked at before Alt, so
    // both together zoom, and Shift has no influence on the result.
    const row rows[] = {
        {OPERATION_NONE, 0, OPERATION_ROTATE},
        {OPERATION_NONE, MODIFIER_CTRL, OPERATION_ZOOM},
        {OPERATION_NONE, MODIFIER_ALT, OPERATION_PAN},
        {OPERATION_NONE, MODIFIER_CTRL | MODIFIER_ALT, OPERATION_ZOOM},
        {OPERATION_NONE, MODIFIER_SHIFT, OPERATION_ROTATE},
        {OPERATION_NONE, MODIFIER_SHIFT | MODIFIER_ALT, OPERATION_PAN},
        {OPERATION_NONE, MODIFIER_SHIFT | MODIFIER_CTRL | MODIFIER_ALT, OPERATION_ZOOM},
        {OPERATION_ZOOM, MODIFIER_ALT, OPERATION_ZOOM},
        {OPERATION_ZOOM, 0, OPERATION_ZOOM},
        {OPERATION_PAN, MODIFIER_CTRL, OPERATION_PAN},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "next " << r.next << " modifiers " << r.modifiers);
        EXPECT_EQ(choose_operation(r.next, r.modifiers), r.op);
    }
}

TEST_F(Navigation, MenuZoomThenAltPressZoomsForOneDragOnly) {
    main_menu_cb(MAIN_ITEM_ZOOM);
    EXPECT_EQ(next_operation, OPERATION_ZOOM);
    EXPECT_EQ(operation, OPERATION_NONE);
    EXPECT_EQ(redraw_pending, 0); // a chosen mode raises nothing
    EXPECT_EQ(menu_rebuild_pending, 0);

    // Alt alone would pan; the zoom chosen from the menu overrides it. The press copies the choice
    // into operation and leaves next_operation set, so it is the release that uses the choice up.
    EXPECT_EQ(apply_button(GLUT_DOWN, MODIFIER_ALT, 10, 20), OPERATION_ZOOM);
    EXPECT_EQ(operation, OPERATION_ZOOM);
    EXPECT_EQ(next_operation, OPERATION_ZOOM);

    // This release ends a drag that is in progress, so it clears both the operation and the chosen
    // mode.
    EXPECT_EQ(apply_button(GLUT_UP, 0, 10, 20), OPERATION_NONE);
    EXPECT_EQ(operation, OPERATION_NONE);
    EXPECT_EQ(next_operation, OPERATION_NONE);

    // The next press decides from its modifiers again.
    EXPECT_EQ(apply_button(GLUT_DOWN, MODIFIER_ALT, 10, 20), OPERATION_PAN);
}

TEST_F(Navigation, AReleaseWithoutItsPressKeepsTheChosenMode) {
    // freeglut reports the release of the click that chose the menu item.
    main_menu_cb(MAIN_ITEM_ZOOM);
    // Here operation is still OPERATION_NONE, unlike at the release that ends a drag. If this
    // release cleared next_operation as well, a mode picked from the menu would be lost before the
    // user could drag with it.
    EXPECT_EQ(apply_button(GLUT_UP, 0, 5, 5), OPERATION_ZOOM); // the cursor shows zoom
    EXPECT_EQ(next_operation, OPERATION_ZOOM);
    EXPECT_EQ(operation, OPERATION_NONE);
    EXPECT_EQ(apply_button(GLUT_DOWN, 0, 5, 5), OPERATION_ZOOM);
}

TEST_F(Navigation, MenuPanChoosesPanAndOtherItemsChangeNothing) {
    main_menu_cb(MAIN_ITEM_PAN);
    EXPECT_EQ(next_operation, OPERATION_PAN);
    // Neither 0 nor 3 chooses a mode, and neither may clear the pan chosen just before.
    main_menu_cb(0);
    main_menu_cb(3);
    EXPECT_EQ(next_operation, OPERATION_PAN);
    EXPECT_EQ(apply_button(GLUT_DOWN, MODIFIER_CTRL, 0, 0), OPERATION_PAN);
}

TEST_F(Navigation, PressStopsSpinAndRollAndKeepsThePosition) {
    autoview_azi_step = 3;
    autoview_dip_step = -2;
    // The caller corrects the coordinate before handing it over: 0xFFFB is 65531, less 65536 gives
    // -5, which is then stored as the start of the drag.
    EXPECT_EQ(apply_button(GLUT_DOWN, 0, correct_coordinate(0xFFFB), 44), OPERATION_ROTATE);
    EXPECT_EQ(autoview_azi_step, 0);
    EXPECT_EQ(autoview_dip_step, 0);
    EXPECT_EQ(last_pointer_x, -5);
    EXPECT_EQ(last_pointer_y, 44);
    // A release or another state leaves the counters and the position alone.
    autoview_azi_step = 1;
    // State 5 is neither GLUT_DOWN nor GLUT_UP, so the call just reports the running operation.
    // The counter set to 1 above has to survive this and the release, since a press is what stops
    // the spin.
    EXPECT_EQ(apply_button(5, 0, 99, 99), OPERATION_ROTATE);
    EXPECT_EQ(operation, OPERATION_ROTATE);
    apply_button(GLUT_UP, 0, 99, 99);
    EXPECT_EQ(autoview_azi_step, 1);
    EXPECT_EQ(last_pointer_x, -5);
}

TEST_F(Navigation, OtherButtonStateReturnsTheDragInProgress) {
    next_operation = OPERATION_PAN;
    apply_button(GLUT_DOWN, 0, 1, 2);
    // Ctrl would mean zoom on a fresh press, but modifiers are ignored for a state that is not a
    // press, and the pointer position stays at the 1 of the real press.
    EXPECT_EQ(apply_button(7, MODIFIER_CTRL, 3, 4), OPERATION_PAN);
    EXPECT_EQ(operation, OPERATION_PAN);
    EXPECT_EQ(next_operation, OPERATION_PAN);
    EXPECT_EQ(last_pointer_x, 1);
}

// ---- Drags ----

TEST_F(Navigation, SevenHundredPixelsRightWrapsOnceToAbout0717) {
    // 700 pixels at 0.01 radians each make 7.0, which is above one turn, so 6.283185307 comes off
    // and about 0.7168 is left.
    apply_drag(OPERATION_ROTATE, 700, 0);
    EXPECT_NEAR(view_state.azimuth, 7.0 - 6.283185307, 1e-6);
    EXPECT_NEAR(view_state.azimuth, 0.717, 5e-4);
    EXPECT_EQ(view_state.dip, 0.0);
}

TEST_F(Navigation, RotationPerPixelIsSinglePrecision) {
    apply_drag(OPERATION_ROTATE, 1, 0);
    // The factor is a float widened to double, about 0.0099999998, so the exact comparison fails
    // if the constant becomes a double 0.01.
    EXPECT_EQ(view_state.azimuth, (double)0.01f);
    EXPECT_NE(view_state.azimuth, 0.01);
}

TEST_F(Navigation, PointerDownLowersTheDipAndUpRaisesIt) {
    struct row {
        int dx, dy;
        double dip;
    };
    // Pointer y grows downwards and is subtracted from the dip: 10 pixels down give 0.9 and 10 up
    // give 1.1. 150 pixels down give -0.5, which wraps to about 5.783.
    const row rows[] = {{0, 10, 1.0 - 10 * (double)0.01f},
                        {0, -10, 1.0 + 10 * (double)0.01f},
                        {0, 150, 1.0 - 150 * (double)0.01f + 6.283185307}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.dy);
        view_state.dip = 1.0;
        view_state.azimuth = 2.0;
        apply_drag(OPERATION_ROTATE, r.dx, r.dy);
        EXPECT_NEAR(view_state.dip, r.dip, 1e-6);
        EXPECT_EQ(view_state.azimuth, 2.0);
    }
}

TEST_F(Navigation, PanMovesWithThePointerScaledByViewHeight) {
    struct row {
        float height;
        int dx, dy;
        float pan_x, pan_y;
    };
    // The offset changes by pixels times view height over 300, with x negated: 30 pixels right at
    // height 3.0 give -30 * 3.0 / 300 = -0.3, and 30 down give +0.3. Doubling the height doubles
    // the move.
    const row rows[] = {
        {3.0f, 30, 0, -0.3f, 0.0f},    {3.0f, 0, 30, 0.0f, 0.3f},   {6.0f, 30, 30, -0.6f, 0.6f},
        {3.0f, -60, -90, 0.6f, -0.9f}, {1.5f, 300, 0, -1.5f, 0.0f},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "H " << r.height << " dx " << r.dx << " dy " << r.dy);
        // Each row starts from a zero pan, so that the expected values are the whole move and
        // don't depend on the row before.
        view_state.eye_offset = {0.0f, 0.0f, 2.5f};
        view_state.view_height = r.height;
        apply_drag(OPERATION_PAN, r.dx, r.dy);
        EXPECT_NEAR(view_state.eye_offset.pan_x, r.pan_x, 1e-5);
        EXPECT_NEAR(view_state.eye_offset.pan_y, r.pan_y, 1e-5);
        EXPECT_EQ(view_state.eye_offset.distance, 2.5f);
        EXPECT_EQ(view_state.view_height, r.height);
        EXPECT_EQ(view_state.azimuth, 0.0);
    }
}

TEST_F(Navigation, ZoomDownMovesAwayAndCanMakeTheDistanceNegative) {
    view_state.view_height = 3.0f;
    view_state.eye_offset.distance = 2.5f;
    // Zoom uses the same scale as pan but reads dy alone: 300 * 3.0 / 300 adds 3.0 to 2.5. The 50
    // pixels sideways must have no effect, which the pan checks at the end confirm.
    apply_drag(OPERATION_ZOOM, 50, 300);
    EXPECT_NEAR(view_state.eye_offset.distance, 5.5f, 1e-5);
    // Drags add up and the distance is not clamped: -1300 pixels take 13.0 off 5.5, which leaves
    // -7.5, behind the point the camera started towards.
    apply_drag(OPERATION_ZOOM, 0, -1300);
    EXPECT_NEAR(view_state.eye_offset.distance, -7.5f, 1e-4);
    EXPECT_LT(view_state.eye_offset.distance, 0.0f);
    EXPECT_EQ(view_state.view_height, 3.0f);
    EXPECT_EQ(view_state.eye_offset.pan_x, 0.0f);
    EXPECT_EQ(view_state.eye_offset.pan_y, 0.0f);
}

TEST_F(Navigation, OtherOperationsLeaveTheCameraAlone) {
    view_state_record before = view_state;
    // The casts give the list a single element type, which the deduction in this loop needs. 5 and
    // -1 stand for numbers outside the known operations.
    for (int op : {(int)OPERATION_BUSY, (int)OPERATION_NONE, 5, -1}) {
        SCOPED_TRACE(op);
        apply_drag(op, 123, -45);
        EXPECT_EQ(view_state.azimuth, before.azimuth);
        EXPECT_EQ(view_state.dip, before.dip);
        EXPECT_EQ(view_state.eye_offset.pan_x, before.eye_offset.pan_x);
        EXPECT_EQ(view_state.eye_offset.pan_y, before.eye_offset.pan_y);
        EXPECT_EQ(view_state.eye_offset.distance, before.eye_offset.distance);
    }
}

// ---- Special keys and the cursor table ----

TEST_F(Navigation, SpecialKeysChangeModeAndCounters) {
    struct row {
        int key;
        special_key_effect_kind effect;
        int next, azi, dip;
    };
    // Left and up count down, right and down count up, each on its own counter. F3 and F4 touch
    // neither mode nor counters; they tell the caller through the returned effect which light to
    // toggle.
    const row rows[] = {
        {GLUT_KEY_F1, KEY_CHOSE_MODE, OPERATION_ZOOM, 0, 0},
        {GLUT_KEY_F2, KEY_CHOSE_MODE, OPERATION_PAN, 0, 0},
        {GLUT_KEY_F3, KEY_TOGGLE_LIGHT0, OPERATION_NONE, 0, 0},
        {GLUT_KEY_F4, KEY_TOGGLE_LIGHT1, OPERATION_NONE, 0, 0},
        {GLUT_KEY_LEFT, KEY_OTHER, OPERATION_NONE, -1, 0},
        {GLUT_KEY_UP, KEY_OTHER, OPERATION_NONE, 0, -1},
        {GLUT_KEY_RIGHT, KEY_OTHER, OPERATION_NONE, 1, 0},
        {GLUT_KEY_DOWN, KEY_OTHER, OPERATION_NONE, 0, 1},
        {GLUT_KEY_F5, KEY_OTHER, OPERATION_NONE, 0, 0},
        {GLUT_KEY_HOME, KEY_OTHER, OPERATION_NONE, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        // The state outlives a key press, so without this reset the zoom chosen by F1 would still
        // be set in the F3 row, and the arrow counts would add up.
        SetUp();
        EXPECT_EQ(special_key_effect(r.key), r.effect);
        EXPECT_EQ(next_operation, r.next);
        EXPECT_EQ(operation, OPERATION_NONE);
        EXPECT_EQ(autoview_azi_step, r.azi);
        EXPECT_EQ(autoview_dip_step, r.dip);
    }
}

TEST_F(Navigation, ArrowsCanSlowDownAndReverseWithoutBound) {
    for (int i = 0; i < 3; i++)
        special_key_effect(GLUT_KEY_RIGHT);
    // Three steps right and five left end at 3 - 5 = -2: the counter passes through 0 and the spin
    // turns the other way.
    for (int i = 0; i < 5; i++)
        special_key_effect(GLUT_KEY_LEFT);
    EXPECT_EQ(autoview_azi_step, -2);
    for (int i = 0; i < 1000; i++)
        special_key_effect(GLUT_KEY_DOWN);
    EXPECT_EQ(autoview_dip_step, 1000);
}

TEST_F(Navigation, F1DuringADragLastsOnlyUntilTheRelease) {
    apply_button(GLUT_DOWN, 0, 0, 0);
    ASSERT_EQ(operation, OPERATION_ROTATE);
    // The key changes the mode for a later press, not the running drag. As the release then ends a
    // real drag, it clears that mode too, so the zoom chosen here is never used.
    special_key_effect(GLUT_KEY_F1);
    EXPECT_EQ(operation, OPERATION_ROTATE);
    EXPECT_EQ(next_operation, OPERATION_ZOOM);
    apply_button(GLUT_UP, 0, 0, 0);
    EXPECT_EQ(next_operation, OPERATION_NONE);
}

TEST(CursorFor, EveryOperationHasItsCursorOthersNone) {
    struct row {
        int op, cursor;
    };
    // Numbers on either side of the known operations must give -1, meaning no cursor, rather than
    // an entry read from outside the table.
    const row rows[] = {{OPERATION_BUSY, GLUT_CURSOR_WAIT},
                        {OPERATION_PAN, GLUT_CURSOR_CROSSHAIR},
                        {OPERATION_NONE, GLUT_CURSOR_LEFT_ARROW},
                        {OPERATION_ROTATE, GLUT_CURSOR_INFO},
                        {OPERATION_ZOOM, GLUT_CURSOR_UP_DOWN},
                        {5, -1},
                        {-1, -1},
                        {100, -1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.op);
        EXPECT_EQ(cursor_for(r.op), r.cursor);
    }
    // The values the window system expects.
    EXPECT_EQ(cursor_for(OPERATION_BUSY), 7);
    EXPECT_EQ(cursor_for(OPERATION_PAN), 9);
    EXPECT_EQ(cursor_for(OPERATION_NONE), 1);
    EXPECT_EQ(cursor_for(OPERATION_ROTATE), 2);
    EXPECT_EQ(cursor_for(OPERATION_ZOOM), 10);
}

// ---- Restore View ----

TEST_F(Navigation, RestoreViewBringsBackTheSavedCameraButNotTheClipsOrTheSpin) {
    // The reset makes the view height differ from the saved 1.0; without it, the height check
    // below would pass even if the restore skipped that field.
    reset_camera(); // view_height about 1.8198, as after the start-up reset
    view_state.clips.clip_count = 2;
    view_state.azimuth = 1.25;
    view_state.eye_offset = {0.5f, -0.5f, 9.0f};
    autoview_azi_step = 2;
    options_menu_cb(OPT_RESTORE);
    EXPECT_EQ(view_state.azimuth, saved_view.azimuth);
    EXPECT_EQ(view_state.dip, saved_view.dip);
    EXPECT_EQ(view_state.eye_offset.pan_x, saved_view.eye_offset.pan_x);
    EXPECT_EQ(view_state.eye_offset.distance, saved_view.eye_offset.distance);
    EXPECT_EQ(view_state.fov, saved_view.fov);
    EXPECT_EQ(view_state.view_height, 1.0f); // the initial saved view's, not the reset's
    EXPECT_EQ(view_state.clips.clip_count, 2);
    EXPECT_EQ(autoview_azi_step, 2);
    EXPECT_EQ(redraw_pending, 1);
    EXPECT_EQ(menu_rebuild_pending, 0);
}

TEST_F(Navigation, SpinAndRollItemsAddOneEachAndRaiseNothing) {
    for (int i = 0; i < 3; i++)
        options_menu_cb(OPT_SPIN);
    options_menu_cb(OPT_ROLL);
    // These three numbers must leave both counters and both flags as they are.
    options_menu_cb(5);
    options_menu_cb(6);
    options_menu_cb(42);
    EXPECT_EQ(autoview_azi_step, 3);
    EXPECT_EQ(autoview_dip_step, 1);
    EXPECT_EQ(redraw_pending, 0);
    EXPECT_EQ(menu_rebuild_pending, 0);
    // Three Auto Spin choices turn the scene by three degrees per pass.
    auto_view_step();
    EXPECT_NEAR(view_state.azimuth, 3.0 * (double)DEGREE, 1e-7);
    // A positive roll count lowers the dip, so one step from 0 goes to -0.01745 and wraps to about
    // 6.2657.
    EXPECT_NEAR(view_state.dip, 6.283185307 - (double)DEGREE, 1e-7);
}

// ---- Automatic spin and roll ----

TEST_F(Navigation, SpinOneAndRollMinusOneMoveBothByADegree) {
    autoview_azi_step = 1;
    autoview_dip_step = -1;
    view_state.azimuth = 1.0;
    view_state.dip = 0.5;
    auto_view_step();
    // The azimuth adds its count and the dip subtracts its own, so a count of -1 raises the dip.
    // The comparison is exact because the step is the float degree widened to double.
    EXPECT_EQ(view_state.azimuth, 1.0 + (double)0.017453292f);
    EXPECT_EQ(view_state.dip, 0.5 + (double)0.017453292f);
}

TEST_F(Navigation, SpinFallsBackNearZeroAfterAFullTurn) {
    autoview_azi_step = 1;
    int passes = 0;
    double previous = view_state.azimuth;
    // The limit ends the loop if the angle never falls back; the pass that wraps is counted before
    // the break.
    while (passes < 1000) {
        auto_view_step();
        passes++;
        if (view_state.azimuth < previous) break;
        previous = view_state.azimuth;
    }
    // The float degree is slightly short of a true one, so 360 steps reach about 6.28318526, still
    // under the turn of 6.283185307. Step 361 crosses it and leaves about 0.01745.
    EXPECT_EQ(passes, 361);
    EXPECT_GT(view_state.azimuth, 0.0);
    EXPECT_LT(view_state.azimuth, 0.02);
    EXPECT_EQ(view_state.dip, 0.0);
}

TEST_F(Navigation, AutoViewPausesWhileAMenuIsShown) {
    autoview_azi_step = 4;
    autoview_dip_step = 2;
    view_state.azimuth = 1.0;
    view_state.dip = 1.0;
    menu_in_use = 1;
    // An open menu holds back both the movement and the redraw request, but keeps the counters, so
    // the spin goes on at the same speed once the menu closes.
    auto_view();
    EXPECT_EQ(view_state.azimuth, 1.0);
    EXPECT_EQ(view_state.dip, 1.0);
    EXPECT_EQ(redraw_pending, 0);

    menu_status_cb(0, 0, 0); // the menu closes
    EXPECT_EQ(menu_in_use, 0);
    auto_view();
    EXPECT_NEAR(view_state.azimuth, 1.0 + 4 * (double)DEGREE, 1e-9);
    EXPECT_NEAR(view_state.dip, 1.0 - 2 * (double)DEGREE, 1e-9);
    EXPECT_EQ(redraw_pending, 1);
    EXPECT_EQ(autoview_azi_step, 4);
}

TEST(MenuStatus, InUseOnlyForStatusOne) {
    // The third row sets the flag again, so that the row with status 2 shows it being cleared and
    // not merely left at 0.
    const struct { int status, in_use; } rows[] = {{1, 1}, {0, 0}, {1, 1}, {2, 0}, {-1, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.status);
        menu_status_cb(r.status, 5, 5);
        EXPECT_EQ(menu_in_use, r.in_use);
    }
    // This test has no fixture to clean up after it, and a flag left set would pause the automatic
    // view elsewhere.
    menu_in_use = 0;
}

} // namespace
