// The automatic spin and roll: whole degrees per idle pass.
#pragma once
#include "generic/math/angles.h"

extern int autoview_azi_step; // degrees added to the azimuth per pass
extern int autoview_dip_step; // degrees subtracted from the dip per pass

void auto_view_step(); // the angle changes of one step, no reload (tests)
void auto_view();      // one step: trace, pause while a menu is in use, turn, reload, redraw
