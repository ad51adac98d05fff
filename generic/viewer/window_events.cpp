// The display callback, the only code that draws, and the reshape callback.
#include "generic/viewer/window_events.h"

#include <GL/freeglut.h>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/main_loop.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/overlay.h"
#include "generic/viewer/scene_paint.h"
#include "generic/viewer/startup.h"
#include "generic/viewer/view_state.h"
#include "openglgx/context.h"
#include "openglgx/renderer.h"

// Paints one frame into the window's context and swaps it to the screen, and on a reshape resizes
// that context. Without window_context both callbacks only trace. cb_resize doesn't paint: it sets
// redraw_pending and leaves the picture to cb_refresh.
void cb_refresh() {
    if (verbose) trace("cb_refresh : nocb=%d \n", nocb);
    if (!window_context || nocb == 0) return;
    int start = render_timing ? glutGet(GLUT_ELAPSED_TIME) : 0;
    overlay_paint_frame(window_context);
    gxswap(window_context);
    if (render_timing)
        trace("Rendering Time = %.3f \n", (glutGet(GLUT_ELAPSED_TIME) - start) * 0.001);
}

void cb_resize(int width, int height) {
    if (verbose) trace("cb_resize: w=%d, h=%d \n", width, height);
    if (!window_context) return;
    if (!gxresize(window_context, glutGetWindow(), width, height)) {
        report_error(report_flags);
        fatal_stop();
    }
    model_reload();
    redraw_pending = 1;
    // fit_view and report_view read these two sides, so later fits and reports follow the new
    // window shape.
    window_width = width;
    window_height = height;
}
