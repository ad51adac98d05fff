// The key table.
#include "tools/open/open_keys.h"

#include <cstdio>

namespace {

// Turns a typed character into an action and lists the bindings as help, all from one constant
// table, so that a key and its description cannot drift apart. open_key_action searches the
// characters; the other functions read the shown text, either as one string or row by row.
struct key_binding {
    const char *keys; // the characters that ask for it
    const char *shown;
    open_action action;
    const char *help;
};

// The order here is the order of the help. A character should stand in one row only, since the
// first match wins.
const key_binding bindings[] = {
    {"\x1b", "Esc", ACTION_CLEAR, "clear the picked labels and the measure"},
    {"m", "m", ACTION_MEASURE_MODE, "measure mode on/off (Shift-click measures too)"},
    {"x", "x", ACTION_SECTION_EAST, "section normal to east, at the last pick or the centre"},
    {"y", "y", ACTION_SECTION_NORTH, "section normal to north"},
    {"z", "z", ACTION_SECTION_PLAN, "plan section (normal vertical)"},
    {"v", "v", ACTION_SECTION_VIEW, "section across the view's direction"},
    {"]", "]", ACTION_SECTION_FORWARD, "section one block size forward"},
    {"[", "[", ACTION_SECTION_BACK, "section one block size back"},
    {"w", "w", ACTION_SECTION_WIDER, "section one block size wider"},
    {"n", "n", ACTION_SECTION_NARROWER, "section one block size narrower"},
    {"o", "o", ACTION_SECTION_OFF, "section off"},
    {"=+", "+ =", ACTION_CUTOFF_UP, "block cutoff one step up"},
    {"-_", "-", ACTION_CUTOFF_DOWN, "block cutoff one step down (to none)"},
    {"c", "c", ACTION_NEXT_COLUMN, "colour by the next value column"},
    {"k", "k", ACTION_CATEGORIES, "category or continuous colouring"},
    {"h?", "h ?", ACTION_HELP, "these keys in the window, or hidden"},
};

} // namespace

open_action open_key_action(int key) {
    for (const key_binding &b : bindings)
        for (const char *k = b.keys; *k; k++)
            if ((unsigned char)*k == key) return b.action;
    return ACTION_NONE;
}

std::string open_key_help() {
    std::string out;
    char line[128];
    for (const key_binding &b : bindings) {
        // Keys are padded to five columns. The buffer holds 127 characters; a longer line would be
        // cut and lose its newline.
        std::snprintf(line, sizeof line, "  %-5s %s\n", b.shown, b.help);
        out += line;
    }
    return out;
}

int open_key_count() {
    return (int)(sizeof bindings / sizeof *bindings);
}

const char *open_key_shown(int k) {
    // k is not checked: it must lie from 0 to open_key_count() - 1.
    return bindings[k].shown;
}

const char *open_key_what(int k) {
    return bindings[k].help;
}
