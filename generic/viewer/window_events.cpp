// The display callback, the only code that draws, and the reshape callback.
#include "generic/viewer/window_events.h"

#include <GL/freeglut.h>

#include "generic/utils/diagnostics.h"
#include "generic/viewer/main_loop.h"
#include "generic/viewer/object_store.h"
#include "generic/viewer/startup.h"
#include "generic/viewer/view_state.h"
#include "openglgx/context.h"
#include "openglgx/renderer.h"

// Opaque pass: compiles what changed and draws the opaque objects. Returns whether a
// visible object lacks the opaque bit, which calls for the transparent pass.
static bool paint_opaque() {
    bool transparent_pass = false;
    for (int i = 0; i < nocb; i++) {
        scene_object *object = &object_table[i];
        if (!object->ops || !(object->flags & OBJECT_VISIBLE)) continue;
        if ((object->flags & OBJECT_RECOMPILE) || object->ops->display_list == 0) {
            // A failed compile leaves the bit set, so the next paint tries again.
            if (gxcompile(window_context, object->ops)) object->flags &= ~OBJECT_RECOMPILE;
        }
        if (object->draw_mode & DRAW_OPAQUE)
            gxdraw(window_context, object->ops);
        else
            transparent_pass = true;
    }
    return transparent_pass;
}

// Transparent pass: blended, without depth writes, in store order.
static void paint_transparent() {
    gxblendbegin();
    for (int i = 0; i < nocb; i++) {
        scene_object *object = &object_table[i];
        if (object->ops && (object->flags & OBJECT_VISIBLE) &&
            (object->draw_mode & DRAW_TRANSPARENT))
            gxdraw(window_context, object->ops);
    }
    gxblendend();
}

void cb_refresh() {
    if (verbose) trace("cb_refresh : nocb=%d \n", nocb);
    if (!window_context || nocb == 0) return;
    int start = render_timing ? glutGet(GLUT_ELAPSED_TIME) : 0;
    gxclear(window_context);
    if (paint_opaque()) paint_transparent();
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
    window_width = width;
    window_height = height;
}
