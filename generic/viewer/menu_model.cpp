// The contents of the pop-up menus as plain lists, the data groups that objects fall
// into by name, and what a group submenu does to its object. Nothing here talks to GLUT.
#include "generic/viewer/menu_model.h"

#include <cstdio>
#include <cstring>

#include "generic/viewer/shared_state.h"
#include "openglgx/context.h"

// NOTE: the last row takes every name that matches none of the rows before it.
const group_row group_table[GROUP_COUNT] = {
    {"$axes$", "Axes/Grid"},
    {"$string$", "Strings"},
    {"$point$", "Points"},
    {"$drlhol$", "Drillholes"},
    {"$wirefm$", "Wireframes"},
    {"$model1$", "Model Planes"},
    {"$model2$", "Model Through WF"},
    {"$model3$", "Model Point Cloud"},
    {"$mblock$", "Model Cells"},
    {"$other$", "Other Data"},
};

// The first row whose key is the entry's name, the last row when none is.
const group_row *group_of(const scene_object *entry) {
    for (int i = 0; i < GROUP_COUNT - 1; i++)
        if (std::strncmp(entry->name, group_table[i].key, OBJECT_NAME_BYTES) == 0)
            return &group_table[i];
    return &group_table[GROUP_COUNT - 1];
}

// Changes the named object's visibility and drawing pass for the chosen item.
scene_object *group_action(const char *key, int item) {
    scene_object *object = find_object(key);
    if (!object) return nullptr;
    switch (item) {
    case GROUP_ITEM_VISIBLE:
        object->draw_mode = (object->draw_mode & ~DRAW_TRANSPARENT) | DRAW_OPAQUE;
        object->flags |= OBJECT_VISIBLE;
        break;
    case GROUP_ITEM_TRANSPARENT:
        object->draw_mode = (object->draw_mode & ~DRAW_OPAQUE) | DRAW_TRANSPARENT;
        object->flags |= OBJECT_VISIBLE;
        break;
    case GROUP_ITEM_HIDDEN:
        object->flags &= ~OBJECT_VISIBLE;
        break;
    default:
        break;
    }
    menu_rebuild_pending = 1;
    redraw_pending = 1;
    return object;
}

// Appends one item to a list; the lists are sized for the largest menu.
static void add_item(menu_list *out, const char *label, int value, int object_index = -1) {
    if (out->count >= MENU_ITEMS_MAX) return;
    out->items[out->count++] = menu_item{label, value, object_index};
}

// Visible and opaque, visible and only transparent, or hidden (and every other mix): the
// "Are" label names the present state.
void group_menu_items(const scene_object *entry, menu_list *out) {
    out->count = 0;
    bool visible = (entry->flags & OBJECT_VISIBLE) != 0;
    bool opaque = (entry->draw_mode & DRAW_OPAQUE) != 0;
    bool transparent = (entry->draw_mode & DRAW_TRANSPARENT) != 0;
    if (visible && opaque) {
        add_item(out, "Are Visible     ", GROUP_ITEM_VISIBLE);
        add_item(out, "Make Transparent", GROUP_ITEM_TRANSPARENT);
        add_item(out, "Make Hidden     ", GROUP_ITEM_HIDDEN);
    } else if (visible && transparent) {
        add_item(out, "Make Visible   ", GROUP_ITEM_VISIBLE);
        add_item(out, "Are Transparent", GROUP_ITEM_TRANSPARENT);
        add_item(out, "Make Hidden    ", GROUP_ITEM_HIDDEN);
    } else {
        add_item(out, "Make Visible    ", GROUP_ITEM_VISIBLE);
        add_item(out, "Make Transparent", GROUP_ITEM_TRANSPARENT);
        add_item(out, "Are Hidden      ", GROUP_ITEM_HIDDEN);
    }
}

// Options, Zoom, Pan, then a group submenu for every store entry with op-codes in store
// order, then Exit when a recorded stream is being replayed.
void main_menu_items(bool replaying, menu_list *out) {
    out->count = 0;
    add_item(out, "Options       ", MENU_SUBMENU);
    add_item(out, "Zoom          ", MAIN_ITEM_ZOOM);
    add_item(out, "Pan           ", MAIN_ITEM_PAN);
    for (int i = 0; i < nocb; i++)
        if (object_table[i].ops) add_item(out, group_of(&object_table[i])->label, MENU_SUBMENU, i);
    if (replaying) add_item(out, "Exit          ", MAIN_ITEM_EXIT);
}

// Restore View, Background, the surfaces item naming the mode it switches to (none for
// points), the clipping item when planes are defined, Auto Spin, Auto Roll.
void options_menu_items(int polygon_mode, int clip_count, bool clip_enabled, menu_list *out) {
    out->count = 0;
    add_item(out, "Restore View", OPT_RESTORE);
    add_item(out, "Background  ", OPT_BACKGROUND);
    switch (polygon_mode) {
    case GX_POLY_POINT:
        break;
    case GX_POLY_LINE:
        add_item(out, "Surfaces Filled", OPT_SURFACES);
        break;
    case GX_POLY_FILL:
        add_item(out, "Surfaces as Lines", OPT_SURFACES);
        break;
    default:
        add_item(out, "Surfaces Haywire!", OPT_SURFACES);
        break;
    }
    if (clip_count != 0) add_item(out, clip_enabled ? "Clipping Off" : "Clipping On ", OPT_CLIP);
    add_item(out, "Auto Spin", OPT_SPIN);
    add_item(out, "Auto Roll", OPT_ROLL);
}
