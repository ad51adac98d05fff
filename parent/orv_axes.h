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

// The same axes on the edges of the box's floor toward an eye at the azimuth (radians, as
// the viewer takes them; the fitted view looks down on the box): x along the near y side,
// y along the near x side, z upright at the far end of x's edge; ticks and labels stand out
// of the box on those sides, so that no data lies between them and the eye. Where two axes
// meet, the labels near the corner are x's. An axis much shorter than the largest side has
// fewer ticks, at least 2.5% of that side apart. 1 when every entry was appended.
int orv_axes_facing_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour,
                        double azimuth);
