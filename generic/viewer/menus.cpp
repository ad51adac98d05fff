// The pop-up menus on the right button: the lists of menu_model.cpp handed to GLUT,
// the rebuild that brings every menu up to date in place when a label changed, and the
// main and options handlers. This is the one file that creates, fills and destroys GLUT menus.
#include "generic/viewer/menus.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>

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

// The group submenus of the main menu, one per store entry with op-codes, each kept for
// as long as an entry of that name is in the store; the store knows nothing of them.
struct group_submenu {
    char name[OBJECT_NAME_BYTES + 1]; // the entry's name
    int id;                           // its GLUT menu
};
static group_submenu group_submenus[OBJECT_TABLE_SIZE];
static int group_submenu_count = 0;
// Submenus whose entries left the store, in no menu now, for the next new entry to take.
// NOTE: freeglut keeps a resource on the X server for every menu it ever destroyed,
// until the process ends, so a submenu is kept for reuse rather than destroyed: the
// viewer never holds more than one per place in the store.
static int spare_submenus[OBJECT_TABLE_SIZE];
static int spare_submenu_count = 0;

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

// One entry of a menu as GLUT is to show it: an item with its value, or a submenu.
struct glut_entry {
    const char *label;
    int value;   // item value when submenu is 0
    int submenu; // GLUT id of the submenu it opens, 0 for an item
};

// Makes the current menu hold exactly these entries, in order, changing the entries it
// has in place, adding the missing ones and removing those beyond.
// NOTE: menus are changed rather than destroyed and created again: freeglut keeps a
// resource on the X server for every menu it ever destroyed, until the process ends.
static void set_entries(const glut_entry *entries, int count) {
    int have = glutGet(GLUT_MENU_NUM_ITEMS);
    for (int i = 0; i < count; i++) {
        const glut_entry &e = entries[i];
        if (i < have) {
            if (e.submenu)
                glutChangeToSubMenu(i + 1, e.label, e.submenu);
            else
                glutChangeToMenuEntry(i + 1, e.label, e.value);
        } else if (e.submenu) {
            glutAddSubMenu(e.label, e.submenu);
        } else {
            glutAddMenuEntry(e.label, e.value);
        }
    }
    for (int i = have; i > count; i--)
        glutRemoveMenuItem(i);
}

// The kept submenu of the entry with this name; a spare one, or a new one, when it has
// none yet.
static int group_submenu_of(const char *name) {
    for (int i = 0; i < group_submenu_count; i++)
        if (std::strcmp(group_submenus[i].name, name) == 0) return group_submenus[i].id;
    group_submenu &kept = group_submenus[group_submenu_count++];
    std::snprintf(kept.name, sizeof kept.name, "%s", name);
    kept.id = spare_submenu_count > 0 ? spare_submenus[--spare_submenu_count]
                                      : glutCreateMenu(group_menu_cb);
    return kept.id;
}

// Moves the kept submenus of names no entry with op-codes bears any more to the spares.
static void drop_gone_submenus() {
    int kept = 0;
    for (int i = 0; i < group_submenu_count; i++) {
        const scene_object *entry = find_object(group_submenus[i].name);
        if (entry && entry->ops)
            group_submenus[kept++] = group_submenus[i];
        else
            spare_submenus[spare_submenu_count++] = group_submenus[i].id;
    }
    group_submenu_count = kept;
}

// Builds the menus, watches whether one is shown, and puts the main menu on the right
// button.
void attach_menus() {
    build_main_menu();
    glutMenuStatusFunc(menu_status_cb);
    glutSetMenu(main_menu);
    glutAttachMenu(GLUT_RIGHT_BUTTON);
}

// Brings the options submenu, the main menu and the group submenus up to the present
// state; the first call creates them. The main menu keeps its id, so the right button
// keeps it; it is current afterwards.
void build_main_menu() {
    if (!rebuild_allowed()) return;
    build_options_menu();
    if (main_menu == 0) main_menu = glutCreateMenu(main_menu_cb);
    // NOTE: the submenus of entries that left the store become spares first, so that a
    // new entry can take one; the main menu is brought up to date after them.
    drop_gone_submenus();

    menu_list items;
    main_menu_items(replay_path != nullptr, &items);
    glut_entry entries[MENU_ITEMS_MAX];
    for (int i = 0; i < items.count; i++) {
        const menu_item &item = items.items[i];
        entries[i] = {item.label, item.value, 0};
        if (item.value != MENU_SUBMENU) continue;
        if (item.object_index < 0) {
            entries[i].submenu = options_menu;
            continue;
        }
        const scene_object &entry = object_table[item.object_index];
        const group_row *row = group_of(&entry);
        int submenu = group_submenu_of(entry.name);
        glutSetMenu(submenu);
        int base = (int)(row - group_table) * GROUP_VALUE_STRIDE;
        menu_list group;
        group_menu_items(&entry, &group);
        glut_entry group_entries[MENU_ITEMS_MAX];
        for (int g = 0; g < group.count; g++)
            group_entries[g] = {group.items[g].label, base + group.items[g].value, 0};
        set_entries(group_entries, group.count);
        entries[i] = {row->label, 0, submenu};
    }
    glutSetMenu(main_menu);
    set_entries(entries, items.count);
}

// Brings the options submenu up to the polygon mode and the clip state; the first call
// creates it.
void build_options_menu() {
    if (!rebuild_allowed()) return;
    if (options_menu == 0) options_menu = glutCreateMenu(options_menu_cb);
    glutSetMenu(options_menu);
    menu_list items;
    options_menu_items(gxpolygonmode(), view_state.clips.clip_count, gxclipenabled(), &items);
    glut_entry entries[MENU_ITEMS_MAX];
    for (int i = 0; i < items.count; i++)
        entries[i] = {items.items[i].label, items.items[i].value, 0};
    set_entries(entries, items.count);
}

// Destroys the options and main menus before the program ends; group submenus stay.
void destroy_menus() {
    destroy_menu(options_menu);
    options_menu = 0;
    destroy_menu(main_menu);
    main_menu = 0;
}
