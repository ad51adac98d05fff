// One frame of the scene: what the window's display callback draws, and what a picture
// made in memory draws, with the same passes in the same order.
#pragma once
#include "openglgx/context.h"

// Clears the frame, compiles every visible object whose list is missing or stale, draws
// the opaque objects and then, blended without depth writes, the transparent ones, in
// store order. Nothing is shown: the caller swaps or reads the frame. Nothing for no
// context or an empty store.
void paint_scene(graphics_context *context);
