// Labels built as op entries: a text at a true point, sent relative to a local origin.
#pragma once
#include "orv_link.h"
#include "orv_origin.h"

// Appends [colour] the text's position and the text (cut to ORV_TEXT_MAX bytes; "?" for
// an empty one). colour 0 sends no colour entry. 1 when every entry was appended.
int orv_build_label(orv_ops *ops, const orv_origin *origin, double x, double y, double z,
                    const char *text, int colour);

// Which of count labels to draw so that none covers another: labels are taken in their
// order (the first has the highest priority) and one is left out when its anchor (x, y
// of xyz, three doubles a label) lies closer to a kept one's than the wider of the two
// labels' widths (width[k], in the units of xyz; the distance is taken in plan, so it
// holds at every turn about the vertical). keep[k] is set to 1 or 0; the number kept.
size_t orv_labels_apart(const double *xyz, const double *width, size_t count, char *keep);
