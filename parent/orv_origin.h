// True boxes and the local origin that keeps mine-grid coordinates exact in the floats
// the ops carry.
#pragma once

// An axis-aligned box in true (double-precision) coordinates; empty until a point is added.
struct orv_box {
    double min[3], max[3];
    int empty; // 1 while no point has been added
};

void orv_box_init(orv_box *box);
void orv_box_add(orv_box *box, double x, double y, double z);

// The local origin: a double-precision offset subtracted from every coordinate before
// it is sent as a float, so that ops carry small numbers and keep their centimetres.
struct orv_origin {
    double offset[3];
};

// An origin near the box's centre, rounded to a round number (a multiple of a power of
// ten no larger than the box) so the offset reads well; all zero for an empty box or a
// box whose coordinates are already small (within 10 000 of zero on every axis).
orv_origin orv_origin_choose(const orv_box *box);
// The point minus the origin, as the floats the ops carry.
void orv_origin_local(const orv_origin *origin, double x, double y, double z, float out[3]);
// The true coordinate (axis 0, 1, 2) of a local float coordinate.
double orv_origin_true(const orv_origin *origin, int axis, float local);
