// Scene helpers for parent programs, one header per concern: the colour table, ramps,
// the local origin, label texts, legends, axes and the two camera fits.
#pragma once
#include "orv_axes.h"
#include "orv_fit_box.h"
#include "orv_fit_sphere.h"
#include "orv_format.h"
#include "orv_legend.h"
#include "orv_origin.h"
#include "orv_palette.h"
#include "orv_ramp.h"
