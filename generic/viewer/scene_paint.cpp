// The paint passes over the object store: an opaque pass that compiles what changed,
// then the blended pass when a visible object asks for it.
#include "generic/viewer/scene_paint.h"

#include "generic/viewer/object_store.h"
#include "openglgx/renderer.h"

// Opaque pass: compiles what changed and draws the opaque objects. Returns whether a
// visible object lacks the opaque bit, which calls for the transparent pass.
static bool paint_opaque(graphics_context *context) {
    bool transparent_pass = false;
    for (int i = 0; i < nocb; i++) {
        scene_object *object = &object_table[i];
        if (!object->ops || !(object->flags & OBJECT_VISIBLE)) continue;
        if ((object->flags & OBJECT_RECOMPILE) || object->ops->display_list == 0) {
            // A failed compile leaves the bit set, so the next paint tries again.
            if (gxcompile(context, object->ops)) object->flags &= ~OBJECT_RECOMPILE;
        }
        if (object->draw_mode & DRAW_OPAQUE)
            gxdraw(context, object->ops);
        else
            transparent_pass = true;
    }
    return transparent_pass;
}

// Transparent pass: blended, without depth writes, in store order.
static void paint_transparent(graphics_context *context) {
    gxblendbegin();
    for (int i = 0; i < nocb; i++) {
        scene_object *object = &object_table[i];
        if (object->ops && (object->flags & OBJECT_VISIBLE) &&
            (object->draw_mode & DRAW_TRANSPARENT))
            gxdraw(context, object->ops);
    }
    gxblendend();
}

void paint_scene(graphics_context *context) {
    if (!context || nocb == 0) return;
    gxclear(context);
    if (paint_opaque(context)) paint_transparent(context);
}
