// The two opposed directional lights, the light model and the materials lit faces use.
#pragma once
#include "openglgx/context.h"

extern float light_direction[4]; // position of light 0; light 1 takes its negation
extern float light_ambient[4];   // global ambient of the light model

void lights_reset(); // back to the start values (for tests)
// The direction gxlight derives from its angles: (cos e cos a, sin e, cos e sin a, 0).
void light_direction_from(double azimuth, double elevation, float out[4]);
// Hands light_ambient and both light positions to OpenGL, under the current model-view.
void gxloadlights();
// New direction and ambient level, given in the model coordinates of the current view.
void gxlight(graphics_context *context, double azimuth, double elevation, double ambient);
// F3 and F4: switch light 0 or light 1 (0 or 1) on when it is off and off when on.
void gxtogglelight(int light);

// Material ambient and diffuse of front and back faces (the colour material overrides them).
void gx_base_material();
// Flat material: no specular highlight.
void gx_flat_material();
// Smooth material: a soft specular highlight.
void gx_smooth_material();
