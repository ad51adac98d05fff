// Scene helpers for parent programs, one header per concern: the colour table, ramps,
// the local origin, label texts, legends, axes and the two camera fits.
#pragma once
#include "parent/orv_axes.h"
#include "parent/orv_fit_box.h"
#include "parent/orv_fit_sphere.h"
#include "parent/orv_format.h"
#include "parent/orv_legend.h"
#include "parent/orv_origin.h"
#include "parent/orv_palette.h"
#include "parent/orv_ramp.h"
