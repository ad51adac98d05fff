// The keys orvopen answers in its window: one table of bindings, what each asks for,
// and the help made from it (drawn in the window and listed by orvopen --help).
#pragma once
#include <string>

enum open_action {
    ACTION_NONE = 0,
    ACTION_CLEAR,           // Escape: the identify and measure labels go
    ACTION_MEASURE_MODE,    // every click is a measure point (Shift-click always is)
    ACTION_SECTION_EAST,    // a slab normal to east (a north-south section)
    ACTION_SECTION_NORTH,   // a slab normal to north (an east-west section)
    ACTION_SECTION_PLAN,    // a horizontal slab (a plan section)
    ACTION_SECTION_VIEW,    // a slab across the view's direction
    ACTION_SECTION_FORWARD, // the slab one step along its normal
    ACTION_SECTION_BACK,    // one step back
    ACTION_SECTION_WIDER,   // the slab one step wider
    ACTION_SECTION_NARROWER,
    ACTION_SECTION_OFF,
    ACTION_CUTOFF_UP, // the block cutoff one step up
    ACTION_CUTOFF_DOWN,
    ACTION_NEXT_COLUMN, // colour by the next value column
    ACTION_CATEGORIES,  // colour by category / by a continuous ramp
    ACTION_HELP,        // the key bindings shown in the window, or hidden
};

// What the ordinary key (a character code) asks for; ACTION_NONE for a key without a
// binding.
open_action open_key_action(int key);
// The bindings as lines "  KEYS  what it does", one per action, each ending in a newline.
std::string open_key_help();
// The bindings one by one, for drawing them in columns: the count, and binding k's keys
// as shown and what it does.
int open_key_count();
const char *open_key_shown(int k);
const char *open_key_what(int k);
