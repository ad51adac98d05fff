// Axes with ticks in true coordinates, built as op entries.
#pragma once
#include "orv_link.h"
#include "orv_origin.h"

// Axes along three edges of the box (true coordinates) from its low corner, with ticks at
// round true values labelled in true coordinates and the names X, Y, Z at the ends; the
// ops carry local coordinates. Ticks of x and z stand out along -y, those of y along -x;
// the x and z ticks within 8% of the largest side from the low corner, where the three
// axes' first labels would pile up, are drawn without a label. 1 when every entry was
// appended.
int orv_axes_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour);
