// The pop-up menus' contents without a window: group submenu labels for every object
// state, the group table and its handlers, the main and options menus as lists, and what
// a group submenu choice does to its object and to the pending flags.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "generic/viewer/shared_state.h"
#include "generic/viewer/menu_model.h"
#include "generic/viewer/object_store.h"
#include "openglgx/context.h"
#include "openglgx/op_stream.h"

namespace {

// Copying the labels into strings makes EXPECT_EQ compare their text rather than pointers, and a
// mismatch prints both whole lists. Trailing blanks are kept, so they count in the comparison.
std::vector<std::string> labels_of(const menu_list &list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count; i++)
        out.push_back(list.items[i].label);
    return out;
}

std::vector<int> values_of(const menu_list &list) {
    std::vector<int> out;
    for (int i = 0; i < list.count; i++)
        out.push_back(list.items[i].value);
    return out;
}

// Every test starts with an empty store and both flags down.
class MenuModel : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // The store and the two flags are globals shared by the whole test program, so they are reset
    // both before and after a test. The flags are lowered last, so that one raised during a
    // deletion does not stay up.
    static void clear() {
        while (nocb > 0) {
            char name[OBJECT_NAME_BYTES + 1];
            // The name is copied out, terminator included, because delete_object may change the
            // table entry while it still needs the name. Working from the last entry down, the
            // loop relies on a deletion lowering nocb; if it did not, the loop would not end.
            std::memcpy(name, object_table[nocb - 1].name, sizeof name);
            delete_object(name);
        }
        redraw_pending = 0;
        menu_rebuild_pending = 0;
    }
    // A store entry that has received op-codes, so it gets a submenu.
    static scene_object *with_ops(const char *name) {
        // Returns null when the store refuses the object, so callers assert on the result before
        // they use the menu.
        scene_object *entry = create_object(name);
        if (entry) entry->ops = new_op_stream();
        return entry;
    }
};

// ---- Group submenu labels by object state ----

struct state_case {
    // This doubles as the test's name suffix, so it must be unique within the suite and hold only
    // letters, digits and underscores.
    const char *what;
    int flags;
    int draw_mode;
    const char *item0, *item1, *item2;
};

// GoogleTest finds this overload through the argument's type and prints the case name on failure,
// where it would otherwise dump the struct's bytes.
void PrintTo(const state_case &c, std::ostream *os) {
    *os << c.what;
}

class GroupLabels : public ::testing::TestWithParam<state_case> {};

TEST_P(GroupLabels, LabelsFollowTheStateWithTheirBlanks) {
    const state_case &c = GetParam();
    // The entry lives on the stack and is zeroed apart from the two fields set below, so the
    // labels are shown to need nothing from the store.
    scene_object entry = {};
    entry.flags = c.flags;
    entry.draw_mode = c.draw_mode;
    menu_list list;
    group_menu_items(&entry, &list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(labels_of(list), (std::vector<std::string>{c.item0, c.item1, c.item2}));
    EXPECT_EQ(values_of(list), (std::vector<int>{0, 1, 2}));
}

// The blanks are part of the expected text. Names ending in _15 belong to the visible and
// transparent state, whose labels are one character shorter: "Make Visible" has 12 characters and
// takes 3 blanks there, but 4 in the other states.
const char *const ARE_VISIBLE = "Are Visible     ";
const char *const MAKE_TRANSPARENT = "Make Transparent";
const char *const MAKE_HIDDEN = "Make Hidden     ";
const char *const MAKE_VISIBLE_15 = "Make Visible   ";
const char *const ARE_TRANSPARENT = "Are Transparent";
const char *const MAKE_HIDDEN_15 = "Make Hidden    ";
const char *const MAKE_VISIBLE = "Make Visible    ";
const char *const ARE_HIDDEN = "Are Hidden      ";

// The cases fix an order of precedence. A hidden object gets the hidden labels whatever its draw
// mode. A visible one counts as opaque if the opaque bit is set, even with the transparent bit
// beside it, and as transparent if only that bit is set. Visible with neither bit falls back to
// the hidden labels. Other bits, such as OBJECT_RECOMPILE or 0x40, make no difference.
INSTANTIATE_TEST_SUITE_P(
    EveryState, GroupLabels,
    ::testing::Values(
        state_case{"visible_opaque", OBJECT_VISIBLE, DRAW_OPAQUE, ARE_VISIBLE, MAKE_TRANSPARENT,
                   MAKE_HIDDEN},
        state_case{"visible_both_bits", OBJECT_VISIBLE, DRAW_OPAQUE | DRAW_TRANSPARENT, ARE_VISIBLE,
                   MAKE_TRANSPARENT, MAKE_HIDDEN},
        state_case{"visible_opaque_recompiling", OBJECT_VISIBLE | OBJECT_RECOMPILE, DRAW_OPAQUE,
                   ARE_VISIBLE, MAKE_TRANSPARENT, MAKE_HIDDEN},
        state_case{"visible_transparent", OBJECT_VISIBLE, DRAW_TRANSPARENT, MAKE_VISIBLE_15,
                   ARE_TRANSPARENT, MAKE_HIDDEN_15},
        state_case{"visible_transparent_high_bits", OBJECT_VISIBLE, DRAW_TRANSPARENT | 0x40,
                   MAKE_VISIBLE_15, ARE_TRANSPARENT, MAKE_HIDDEN_15},
        state_case{"visible_neither_bit", OBJECT_VISIBLE, 0, MAKE_VISIBLE, MAKE_TRANSPARENT,
                   ARE_HIDDEN},
        state_case{"hidden_opaque", 0, DRAW_OPAQUE, MAKE_VISIBLE, MAKE_TRANSPARENT, ARE_HIDDEN},
        state_case{"hidden_transparent", OBJECT_RECOMPILE, DRAW_TRANSPARENT, MAKE_VISIBLE,
                   MAKE_TRANSPARENT, ARE_HIDDEN},
        state_case{"hidden_both_bits", 0, DRAW_OPAQUE | DRAW_TRANSPARENT, MAKE_VISIBLE,
                   MAKE_TRANSPARENT, ARE_HIDDEN}),
    [](const ::testing::TestParamInfo<state_case> &info) { return std::string(info.param.what); });

// The lengths are written here as plain numbers, so a blank lost both from a label constant above
// and from the menu code would still be noticed.
TEST(GroupLabelLengths, SixteenExceptTheTransparentRowsFifteen) {
    struct row {
        int flags, draw_mode;
        size_t length;
    };
    const row rows[] = {{OBJECT_VISIBLE, DRAW_OPAQUE, 16},
                        {OBJECT_VISIBLE, DRAW_TRANSPARENT, 15},
                        {0, DRAW_OPAQUE, 16}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << r.flags << " draw_mode " << r.draw_mode);
        scene_object entry = {};
        entry.flags = r.flags;
        entry.draw_mode = r.draw_mode;
        menu_list list;
        group_menu_items(&entry, &list);
        ASSERT_EQ(list.count, 3);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(std::strlen(list.items[i].label), r.length) << i;
    }
}

// ---- The group table ----

TEST_F(MenuModel, EveryKeyGetsItsLabelAndItsHandlerActsOnItAlone) {
    struct row {
        const char *key, *label;
    };
    // The objects are created in this order in an empty store, so row i is also object_table[i];
    // the second loop depends on that.
    const row rows[] = {{"$axes$", "Axes/Grid"},
                        {"$string$", "Strings"},
                        {"$point$", "Points"},
                        {"$drlhol$", "Drillholes"},
                        {"$wirefm$", "Wireframes"},
                        {"$model1$", "Model Planes"},
                        {"$model2$", "Model Through WF"},
                        {"$model3$", "Model Point Cloud"},
                        {"$mblock$", "Model Cells"}};
    const int n = (int)(sizeof rows / sizeof rows[0]);
    for (const row &r : rows) {
        SCOPED_TRACE(r.key);
        scene_object *entry = create_object(r.key);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(group_of(entry)->label, r.label);
    }
    // Each group's action in turn makes its own object visible and no other.
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(rows[i].key);
        group_action(group_of(&object_table[i])->key, GROUP_ITEM_VISIBLE);
        // Visibility builds up from step to step. After i = 2, entries 0 to 2 must be visible and
        // 3 to 8 still hidden, so an action that reached a wrong object shows up at once.
        for (int j = 0; j < n; j++)
            EXPECT_EQ(object_table[j].flags & OBJECT_VISIBLE, j <= i ? OBJECT_VISIBLE : 0) << j;
    }
}

TEST_F(MenuModel, NamesOutsideTheTableAreOtherDataActingOnOtherObject) {
    // These are near misses: wrong case, a missing closing dollar sign, no dollar signs at all.
    // "$other$" itself is in the list because it carries the same label and is the object that the
    // shared key leads to.
    const char *names[] = {"$AXES$", "$axes", "axes", "$Point$", "surface", "$other$"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        scene_object *entry = create_object(name);
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(group_of(entry)->label, "Other Data");
    }
    // With "$other$" present, the group of "surface" acts on "$other$", not on itself.
    scene_object *surface = find_object("surface");
    scene_object *other = find_object("$other$");
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(other, nullptr);
    // The action is looked up by the group's key and not by the object whose group was asked for,
    // which is why "surface" stays hidden here.
    group_action(group_of(surface)->key, GROUP_ITEM_VISIBLE);
    EXPECT_EQ(surface->flags & OBJECT_VISIBLE, 0);
    EXPECT_NE(other->flags & OBJECT_VISIBLE, 0);
}

TEST_F(MenuModel, OtherDataHandlerWithoutOtherObjectDoesNothing) {
    // Neither object is called "$other$", so the key they share finds nothing to act on. The
    // checks below therefore also fix the state of a new object, which is no flags and
    // DRAW_OPAQUE, and show that creating one raises neither pending flag.
    scene_object *a = create_object("first");
    scene_object *b = create_object("second");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(group_of(a)->label, "Other Data");
    EXPECT_STREQ(group_of(b)->label, "Other Data");
    EXPECT_EQ(group_of(a), group_of(b));
    group_action(group_of(a)->key, GROUP_ITEM_VISIBLE);
    group_action(group_of(b)->key, GROUP_ITEM_TRANSPARENT);
    EXPECT_EQ(a->flags, 0);
    EXPECT_EQ(b->flags, 0);
    EXPECT_EQ(a->draw_mode, DRAW_OPAQUE);
    EXPECT_EQ(redraw_pending, 0);
    EXPECT_EQ(menu_rebuild_pending, 0);
}

TEST_F(MenuModel, GroupOfComparesAtMostEightCharacters) {
    scene_object entry = {};
    // This key is exactly 8 characters long, so it fills the name with no blank to spare; strcpy
    // writes the terminator as a ninth byte.
    std::strcpy(entry.name, "$drlhol$");
    EXPECT_STREQ(group_of(&entry)->label, "Drillholes");
    // The store cuts a longer name to 8 characters before the group is chosen.
    scene_object *long_name = create_object("$wirefm$extra");
    ASSERT_NE(long_name, nullptr);
    EXPECT_STREQ(group_of(long_name)->label, "Wireframes");
    // Six characters and two blanks make up the full 8, and the group is still found, so trailing
    // blanks do not count as part of the key.
    scene_object *padded = create_object("$axes$  ");
    ASSERT_NE(padded, nullptr);
    EXPECT_STREQ(group_of(padded)->label, "Axes/Grid");
}

// ---- Main menu ----

TEST_F(MenuModel, MainMenuWithoutObjects) {
    for (bool replaying : {false, true}) {
        SCOPED_TRACE(replaying ? "replay" : "live");
        menu_list list;
        main_menu_items(replaying, &list);
        // The three fixed rows come first in both modes, and replay adds only the Exit row at the
        // end. An object_index of -1 marks a row that belongs to no object.
        std::vector<std::string> labels = {"Options       ", "Zoom          ", "Pan           "};
        std::vector<int> values = {MENU_SUBMENU, 1, 2};
        if (replaying) {
            labels.push_back("Exit          ");
            values.push_back(999);
        }
        EXPECT_EQ(labels_of(list), labels);
        EXPECT_EQ(values_of(list), values);
        for (int i = 0; i < list.count; i++) {
            EXPECT_EQ(std::strlen(list.items[i].label), 14u) << i;
            EXPECT_EQ(list.items[i].object_index, -1) << i;
        }
    }
}

TEST_F(MenuModel, OnlyObjectsWithOpsGetSubmenusInStoreOrder) {
    ASSERT_NE(with_ops("$wirefm$"), nullptr);
    // This object takes store index 1 but must not appear in the menu, which is why the expected
    // indices below jump from 0 to 2. An object_index is thus a place in the store and not a count
    // of submenus.
    ASSERT_NE(create_object("$axes$"), nullptr); // no op-codes yet
    ASSERT_NE(with_ops("one"), nullptr);
    ASSERT_NE(with_ops("$drlhol$"), nullptr);
    ASSERT_NE(with_ops("two"), nullptr);
    menu_list list;
    main_menu_items(true, &list);
    // Two rows read "Other Data" because a submenu belongs to one object and not to one group;
    // only object_index tells the two apart.
    EXPECT_EQ(labels_of(list),
              (std::vector<std::string>{"Options       ", "Zoom          ", "Pan           ",
                                        "Wireframes", "Other Data", "Drillholes", "Other Data",
                                        "Exit          "}));
    std::vector<int> indices;
    for (int i = 0; i < list.count; i++)
        indices.push_back(list.items[i].object_index);
    EXPECT_EQ(indices, (std::vector<int>{-1, -1, -1, 0, 2, 3, 4, -1}));
    for (int i = 3; i < 7; i++)
        EXPECT_EQ(list.items[i].value, MENU_SUBMENU) << i;

    // Once the object without ops receives some, it gets its submenu at its store place.
    find_object("$axes$")->ops = new_op_stream();
    // The list is filled a second time without being reset, so main_menu_items has to start its
    // count afresh. Three fixed rows and five objects make 8, with no Exit row outside replay, and
    // store index 1 lands in row 3 + 1 = 4.
    main_menu_items(false, &list);
    ASSERT_EQ(list.count, 8);
    EXPECT_STREQ(list.items[4].label, "Axes/Grid");
    EXPECT_EQ(list.items[4].object_index, 1);
}

TEST_F(MenuModel, FullStoreFitsTheMainMenu) {
    for (int i = 0; i < OBJECT_TABLE_SIZE; i++) {
        // The store keeps 8 characters of a name, so "obj" leaves room for five digits before two
        // of these names could become the same.
        std::string name = "obj" + std::to_string(i);
        ASSERT_NE(with_ops(name.c_str()), nullptr) << i;
    }
    menu_list list;
    main_menu_items(true, &list);
    // This is the longest main menu: three fixed rows, one for each object the store can hold, and
    // Exit. The item array in menu_list must have room for all of them, so a larger
    // OBJECT_TABLE_SIZE needs a matching array.
    ASSERT_EQ(list.count, 3 + OBJECT_TABLE_SIZE + 1);
    EXPECT_EQ(list.items[3 + OBJECT_TABLE_SIZE - 1].object_index, OBJECT_TABLE_SIZE - 1);
    EXPECT_STREQ(list.items[list.count - 1].label, "Exit          ");
}

// ---- Options menu ----

struct options_case {
    const char *what;
    int polygon_mode;
    int clip_count;
    bool clip_enabled;
    std::vector<std::string> labels;
    // Values run in row order and are not sorted: the surfaces row has 7 and the clipping row 4,
    // yet both stand before the spin and roll rows with 2 and 3.
    std::vector<int> values;
};

void PrintTo(const options_case &c, std::ostream *os) {
    *os << c.what;
}

class OptionsMenu : public ::testing::TestWithParam<options_case> {};

TEST_P(OptionsMenu, ItemsFollowPolygonModeAndClipping) {
    const options_case &c = GetParam();
    menu_list list;
    options_menu_items(c.polygon_mode, c.clip_count, c.clip_enabled, &list);
    EXPECT_EQ(labels_of(list), c.labels);
    EXPECT_EQ(values_of(list), c.values);
}

// Two rows come and go. The surfaces row is left out in point mode, and elsewhere it offers the
// opposite of the present mode: filled surfaces get "as Lines". The clipping row needs a clip
// count above 0; line_no_clip has clipping enabled with a count of 0 and gets no row. Its label
// names what the choice will do, so enabled clipping reads "Clipping Off".
INSTANTIATE_TEST_SUITE_P(
    PolygonModeAndClipState, OptionsMenu,
    ::testing::Values(
        options_case{"point_no_clip",
                     GX_POLY_POINT,
                     0,
                     false,
                     {"Restore View", "Background  ", "Auto Spin", "Auto Roll"},
                     {0, 1, 2, 3}},
        options_case{"line_no_clip",
                     GX_POLY_LINE,
                     0,
                     true,
                     {"Restore View", "Background  ", "Surfaces Filled", "Auto Spin", "Auto Roll"},
                     {0, 1, 7, 2, 3}},
        options_case{"fill_clip_off",
                     GX_POLY_FILL,
                     3,
                     false,
                     {"Restore View", "Background  ", "Surfaces as Lines", "Clipping On ",
                      "Auto Spin", "Auto Roll"},
                     {0, 1, 7, 4, 2, 3}},
        options_case{"fill_clip_on",
                     GX_POLY_FILL,
                     1,
                     true,
                     {"Restore View", "Background  ", "Surfaces as Lines", "Clipping Off",
                      "Auto Spin", "Auto Roll"},
                     {0, 1, 7, 4, 2, 3}},
        options_case{"other_mode_clip_on",
                     GX_POLY_OTHER,
                     6,
                     true,
                     {"Restore View", "Background  ", "Surfaces Haywire!", "Clipping Off",
                      "Auto Spin", "Auto Roll"},
                     {0, 1, 7, 4, 2, 3}},
        options_case{"point_clip_off",
                     GX_POLY_POINT,
                     2,
                     false,
                     {"Restore View", "Background  ", "Clipping On ", "Auto Spin", "Auto Roll"},
                     {0, 1, 4, 2, 3}}),
    [](const ::testing::TestParamInfo<options_case> &info) {
        return std::string(info.param.what);
    });

// ---- group_action ----

struct action_case {
    const char *what;
    int flags, draw_mode; // before
    // The cases write the item as a bare number, the same 0, 1 and 2 that group_menu_items puts in
    // its rows; other numbers stand for choices the menu does not offer.
    int item;
    int want_flags, want_draw_mode;
};

void PrintTo(const action_case &c, std::ostream *os) {
    *os << c.what;
}

// MenuModel already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class GroupAction : public MenuModel, public ::testing::WithParamInterface<action_case> {};

TEST_P(GroupAction, ChangesOnlyTheVisibilityAndPassBitsAndRaisesBothFlags) {
    const action_case &c = GetParam();
    scene_object *entry = create_object("$point$");
    ASSERT_NE(entry, nullptr);
    // The state is written straight into the entry, so a case can start from bit combinations that
    // the menu choices alone would not produce, such as 0x10 in the draw mode.
    entry->flags = c.flags;
    entry->draw_mode = c.draw_mode;
    EXPECT_EQ(group_action("$point$", c.item), entry);
    EXPECT_EQ(entry->flags, c.want_flags);
    EXPECT_EQ(entry->draw_mode, c.want_draw_mode);
    // Both flags are expected in every case, including an item number that changes nothing and a
    // choice of the state already present. Finding the object is enough to raise them.
    EXPECT_EQ(redraw_pending, 1);
    EXPECT_EQ(menu_rebuild_pending, 1);
}

// Showing sets the visible bit and swaps the transparent bit for the opaque one: DRAW_TRANSPARENT
// | 0x10 becomes DRAW_OPAQUE | 0x10. Choosing transparent also makes a hidden object visible.
// Hiding clears only the visible bit and leaves the draw mode as it was.
INSTANTIATE_TEST_SUITE_P(
    Items, GroupAction,
    ::testing::Values(
        action_case{"show_hidden_transparent", 0, DRAW_TRANSPARENT, 0, OBJECT_VISIBLE, DRAW_OPAQUE},
        action_case{"show_keeps_other_bits", OBJECT_RECOMPILE, DRAW_TRANSPARENT | 0x10, 0,
                    OBJECT_RECOMPILE | OBJECT_VISIBLE, DRAW_OPAQUE | 0x10},
        action_case{"transparent_from_opaque", 0, DRAW_OPAQUE, 1, OBJECT_VISIBLE, DRAW_TRANSPARENT},
        action_case{"transparent_from_both", OBJECT_VISIBLE, DRAW_OPAQUE | DRAW_TRANSPARENT, 1,
                    OBJECT_VISIBLE, DRAW_TRANSPARENT},
        action_case{"hide_keeps_draw_mode", OBJECT_VISIBLE | OBJECT_RECOMPILE, DRAW_TRANSPARENT, 2,
                    OBJECT_RECOMPILE, DRAW_TRANSPARENT},
        action_case{"present_state_again", OBJECT_VISIBLE, DRAW_OPAQUE, 0, OBJECT_VISIBLE,
                    DRAW_OPAQUE},
        action_case{"unknown_item_changes_nothing", OBJECT_VISIBLE, DRAW_TRANSPARENT, 5,
                    OBJECT_VISIBLE, DRAW_TRANSPARENT},
        action_case{"negative_item_changes_nothing", 0, DRAW_OPAQUE, -1, 0, DRAW_OPAQUE}),
    [](const ::testing::TestParamInfo<action_case> &info) { return std::string(info.param.what); });

TEST_F(MenuModel, HiddenTransparentGroupComesBackOpaque) {
    scene_object *entry = create_object("$wirefm$");
    ASSERT_NE(entry, nullptr);
    group_action(group_of(entry)->key, GROUP_ITEM_TRANSPARENT);
    group_action(group_of(entry)->key, GROUP_ITEM_HIDDEN);
    ASSERT_EQ(entry->flags & OBJECT_VISIBLE, 0);
    // Hiding has kept the transparent mode, so the opaque result further down must come from the
    // show action and not from the hiding.
    ASSERT_EQ(entry->draw_mode, DRAW_TRANSPARENT);
    menu_list list;
    group_menu_items(entry, &list);
    ASSERT_STREQ(list.items[0].label, "Make Visible    ");
    // The value is taken from the menu row itself, so the test follows the path of a real choice,
    // from the built list to the action.
    group_action(group_of(entry)->key, list.items[0].value);
    EXPECT_NE(entry->flags & OBJECT_VISIBLE, 0);
    EXPECT_EQ(entry->draw_mode, DRAW_OPAQUE);
    group_menu_items(entry, &list);
    EXPECT_STREQ(list.items[0].label, "Are Visible     ");
}

TEST_F(MenuModel, UnknownObjectDoesNothingAndRaisesNothing) {
    scene_object *entry = create_object("$axes$");
    ASSERT_NE(entry, nullptr);
    for (int item : {0, 1, 2, 9}) {
        SCOPED_TRACE(item);
        // With no object of that name the result is null and both flags stay down, unlike an
        // unknown item on an object that exists. "$AXES$" shows that the lookup minds case
        // although "$axes$" is in the store.
        EXPECT_EQ(group_action("$mblock$", item), nullptr);
        EXPECT_EQ(group_action("$AXES$", item), nullptr);
        EXPECT_EQ(entry->flags, 0);
        EXPECT_EQ(entry->draw_mode, DRAW_OPAQUE);
        EXPECT_EQ(redraw_pending, 0);
        EXPECT_EQ(menu_rebuild_pending, 0);
    }
}

} // namespace
