// The GLUT menus as the viewer builds them, in a real freeglut process: a rebuild changes
// the menus in place, so the main menu keeps its id, its entries follow the store, and
// no menu is created or destroyed when only labels change or groups come and go.
#include <gtest/gtest.h>

#include "generic/viewer/menus.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/shared_state.h"
#include "tests/support/gl_window.h"

namespace {

void no_action(int) {}

// The id the next menu created gets: freeglut numbers menus in creation order.
int next_menu_id() {
    int id = glutCreateMenu(no_action);
    glutDestroyMenu(id);
    return id + 1;
}

// Entries of a menu.
int entries_of(int menu) {
    glutSetMenu(menu);
    return glutGet(GLUT_MENU_NUM_ITEMS);
}

// A store entry with one op-code, so that it has a group submenu.
void add_object(const char *name) {
    current_object = create_object(name);
    ASSERT_NE(current_object, nullptr);
    uint8_t area[ARG_AREA_BYTES] = {};
    area[0] = 1;      // one unit
    area[4 + 12] = 1; // "begin line"
    add_ops(area, ARG_AREA_BYTES);
}

void rebuild() {
    menu_rebuild_pending = 1;
    build_main_menu();
    menu_rebuild_pending = 0;
}

TEST(Menus, RebuildsChangeTheMenusInPlace) {
    if (!gl_window_open()) GTEST_SKIP() << "no X server: install Xvfb or set DISPLAY";
    rebuild();
    int main = main_menu;
    ASSERT_NE(main, 0);
    ASSERT_NE(options_menu, 0);
    EXPECT_EQ(entries_of(main), 3); // Options, Zoom, Pan

    add_object("$wirefm$");
    add_object("$drlhol$");
    add_object("pit");
    rebuild();
    EXPECT_EQ(main_menu, main);
    EXPECT_EQ(entries_of(main), 6);

    // Labels change a hundred times: no menu is made or destroyed.
    int next = next_menu_id();
    for (int round = 0; round < 100; round++) {
        object_table[round % 3].flags ^= OBJECT_VISIBLE;
        rebuild();
    }
    EXPECT_EQ(next_menu_id(), next + 1) << "menus were made while rebuilding";
    EXPECT_EQ(main_menu, main);
    EXPECT_EQ(entries_of(main), 6);

    // A group goes and another comes: the menu of the one that went serves the new one.
    next = next_menu_id();
    for (int round = 0; round < 20; round++) {
        delete_object("pit");
        rebuild();
        EXPECT_EQ(entries_of(main), 5);
        add_object("pit");
        rebuild();
        EXPECT_EQ(entries_of(main), 6);
    }
    EXPECT_EQ(next_menu_id(), next + 1) << "menus were made for groups that came back";

    // An entry without op-codes has no submenu.
    current_object = create_object("empty");
    rebuild();
    EXPECT_EQ(entries_of(main), 6);
    for (const char *name : {"$wirefm$", "$drlhol$", "pit", "empty"})
        delete_object(name);
    rebuild();
    EXPECT_EQ(entries_of(main), 3);
    EXPECT_EQ(main_menu, main);
}

} // namespace
