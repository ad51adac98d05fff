// The automatic spin and roll: the idle pass turns the camera by whole degrees while
// either step counter is non-zero.
#include "generic/viewer/auto_view.h"

#include "generic/utils/diagnostics.h"
#include "generic/viewer/shared_state.h"
#include "generic/viewer/navigation.h"
#include "generic/viewer/view_state.h"

int autoview_azi_step = 0;
int autoview_dip_step = 0;

// Azimuth up by the spin counter, dip down by the roll counter, in degrees, each wrapped.
void auto_view_step() {
    // NOTE: the degree is single precision; each product is rounded to float before the
    // double angle takes it.
    view_state.azimuth = wrap_angle(view_state.azimuth + (float)autoview_azi_step * DEGREE);
    view_state.dip = wrap_angle(view_state.dip - (float)autoview_dip_step * DEGREE);
}

// One idle-pass step: traced (verbose) on every call, held while a pop-up menu is shown,
// else turned, reloaded and marked for a redraw.
void auto_view() {
    if (verbose)
        trace("auto_view: autoview_azi_step=%d, autoview_dip_step=%d \n", autoview_azi_step,
              autoview_dip_step);
    if (menu_in_use) return;
    auto_view_step();
    model_reload();
    redraw_pending = 1;
}
