// The overlay drawn over a finished frame in window space: texts, markers and lines, each
// anchored at a world point projected through the camera in force, or at a window pixel.
#pragma once
#include "generic/protocol/overlay.h"
#include "openglgx/context.h"

// Draws the items in order over what the buffer holds: no depth test, no lighting, no
// clip planes, no blending; a world anchor behind the eye draws nothing of its text or
// marker. Every piece of OpenGL state it changes is put back.
void gxoverlay(graphics_context *context, const overlay_item *items, int count);
