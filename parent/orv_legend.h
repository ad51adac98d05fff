// A legend of a colour ramp built as op entries.
#pragma once
#include "orv_link.h"
#include "orv_ramp.h"

// A legend column: one square swatch per band of the ramp (screen-sized points, so they
// face the viewer from any side), from the highest band down, each with its value range
// as text, the title above, and how the bands were made (ramp->made) below them. anchor is the
// local position of the top swatch and step the local offset from one row to the next; the ops are
// appended to ops. 1 when every entry was appended.
int orv_legend_ops(orv_ops *ops, const orv_ramp *ramp, const char *title, const float anchor[3],
                   const float step[3], int text_colour);
// The same with a name for each band in place of its value range (a legend of
// categories: band k is names[k]) and, when colours is given, band k's swatch in colour
// index colours[k]; both nullptr is orv_legend_ops.
int orv_legend_named_ops(orv_ops *ops, const orv_ramp *ramp, const char *const *names,
                         const int *colours, const char *title, const float anchor[3],
                         const float step[3], int text_colour);
