// Labels built as op entries: a text at a true point, sent relative to a local origin.
#pragma once
#include "orv_link.h"
#include "orv_origin.h"

// Appends [colour] the text's position and the text (cut to ORV_TEXT_MAX bytes; "?" for
// an empty one). colour 0 sends no colour entry. 1 when every entry was appended.
int orv_build_label(orv_ops *ops, const orv_origin *origin, double x, double y, double z,
                    const char *text, int colour);
