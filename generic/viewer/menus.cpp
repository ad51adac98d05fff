// The pop-up menus on the right button: the lists of menu_model.cpp handed to GLUT,
// the rebuild that replaces every menu when a label changed, and the main and options
// handlers. This is the one file that creates, fills and destroys GLUT menus.
#include "generic/viewer/menus.h"

#include <GL/freeglut.h>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/main_loop.h"
#include "generic/viewer/menu_model.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/startup.h"
#include "generic/viewer/view_state.h"
#include "openglgx/colour_table.h"
#include "openglgx/context.h"

int main_menu = 0;
int options_menu = 0;

// The group submenus of the main menu now shown, in the order they were built; the store
// knows nothing of them, and every rebuild replaces them all.
static int group_submenus[OBJECT_TABLE_SIZE];
static int group_submenu_count = 0;

// A group submenu entry's GLUT value carries its group row and its item, so that one
// handler serves every group submenu.
constexpr int GROUP_VALUE_STRIDE = 4;

// Handler of every group submenu: the chosen item's action on the object of its group.
static void group_menu_cb(int value) {
    int row = value / GROUP_VALUE_STRIDE;
    if (row >= 0 && row < GROUP_COUNT)
        group_action(group_table[row].key, value % GROUP_VALUE_STRIDE);
}

// A rebuild happens only when asked for and never while a menu is shown, since GLUT
// menus must not change while one is displayed.
static bool rebuild_allowed() {
    return !menu_in_use && menu_rebuild_pending;
}

// Destroys a menu that was built; an id of 0 stands for none.
static void destroy_menu(int id) {
    if (id != 0) glutDestroyMenu(id);
}

// Builds the menus, watches whether one is shown, and puts the main menu on the right
// button.
void attach_menus() {
    build_main_menu();
    glutMenuStatusFunc(menu_status_cb);
    glutSetMenu(main_menu);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
}

// Replaces the options submenu, the main menu and every group submenu with new ones
// labelled by the present state; the new main menu is on the right button and current.
void build_main_menu() {
    if (!rebuild_allowed()) return;
    build_options_menu();
    destroy_menu(main_menu);
    main_menu = glutCreateMenu(main_menu_cb);
    // NOTE: freeglut gives the new menu a fresh id and drops the destroyed one from the
    // button, so the new main menu has to be attached again.
    glutAttachMenu(GLUT_RIGHT_BUTTON);
    // NOTE: every old group submenu goes, also that of an entry which has since lost its
    // op-codes or left the store; the table is emptied so none is destroyed twice.
    for (int i = 0; i < group_submenu_count; i++)
        destroy_menu(group_submenus[i]);
    group_submenu_count = 0;

    menu_list items;
    main_menu_items(replay_path != nullptr, &items);
    for (int i = 0; i < items.count; i++) {
        const menu_item &item = items.items[i];
        if (item.value != MENU_SUBMENU) {
            glutAddMenuEntry(item.label, item.value);
        } else if (item.object_index < 0) {
            glutAddSubMenu(item.label, options_menu);
        } else {
            const scene_object &entry = object_table[item.object_index];
            const group_row *row = group_of(&entry);
            int submenu = glutCreateMenu(group_menu_cb);
            group_submenus[group_submenu_count++] = submenu;
            int base = (int)(row - group_table) * GROUP_VALUE_STRIDE;
            menu_list group;
            group_menu_items(&entry, &group);
            for (int g = 0; g < group.count; g++)
                glutAddMenuEntry(group.items[g].label, base + group.items[g].value);
            glutSetMenu(main_menu);
            glutAddSubMenu(row->label, submenu);
        }
    }
}

// Replaces the options submenu with one labelled by the polygon mode and the clip state.
void build_options_menu() {
    if (!rebuild_allowed()) return;
    destroy_menu(options_menu);
    options_menu = glutCreateMenu(options_menu_cb);
    menu_list items;
    options_menu_items(gxpolygonmode(), view_state.clips.clip_count, gxclipenabled(), &items);
    for (int i = 0; i < items.count; i++)
        glutAddMenuEntry(items.items[i].label, items.items[i].value);
}

// Destroys the options and main menus before the program ends; group submenus stay.
void destroy_menus() {
    destroy_menu(options_menu);
    options_menu = 0;
    destroy_menu(main_menu);
    main_menu = 0;
}
