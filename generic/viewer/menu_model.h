// What the pop-up menus hold, computed without a window: the group table, the labels
// as they depend on the state, and the group actions. menus.cpp hands it to GLUT.
#pragma once
#include "generic/viewer/object_store.h"

struct group_row {
    const char *key;   // object name the group's submenu acts on (group_action)
    const char *label; // label of the submenu in the main menu
};
constexpr int GROUP_COUNT = 10;
extern const group_row group_table[GROUP_COUNT];

// The group of an entry: the first row whose key is its name (case-sensitive, at most 8
// characters), the last row ("Other Data") when none is.
const group_row *group_of(const scene_object *entry);
// The object named key: item 0 shows it opaque, 1 transparent, 2 hides it, and any item
// raises menu_rebuild_pending and redraw_pending. None when no object has that name, and
// then nothing changes.
scene_object *group_action(const char *key, int item);

// Menu contents as plain lists.
constexpr int MENU_ITEMS_MAX = 8 + OBJECT_TABLE_SIZE;
constexpr int MENU_SUBMENU = -1; // the value of a menu_item that opens a submenu
struct menu_item {
    const char *label;
    int value;        // item value, or MENU_SUBMENU
    int object_index; // for a group submenu: the store entry; -1 otherwise
};
struct menu_list {
    int count;
    menu_item items[MENU_ITEMS_MAX];
};

// The three items of an object's group submenu, labelled by its state.
void group_menu_items(const scene_object *entry, menu_list *out);
// Main menu: "Options       " (a submenu), Zoom, Pan, one group submenu per entry with
// ops, and "Exit          " when replaying.
void main_menu_items(bool replaying, menu_list *out);
// Options menu for the polygon mode (gx_polygon_mode), clip count and clip-plane 0 state.
void options_menu_items(int polygon_mode, int clip_count, bool clip_enabled, menu_list *out);

constexpr int GROUP_ITEM_VISIBLE = 0, GROUP_ITEM_TRANSPARENT = 1, GROUP_ITEM_HIDDEN = 2;
constexpr int MAIN_ITEM_ZOOM = 1, MAIN_ITEM_PAN = 2, MAIN_ITEM_EXIT = 999;
constexpr int OPT_RESTORE = 0, OPT_BACKGROUND = 1, OPT_SPIN = 2, OPT_ROLL = 3, OPT_CLIP = 4,
              OPT_SURFACES = 7;
