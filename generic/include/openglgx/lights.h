// The two opposed directional lights and the light model.
#pragma once
#include "openglgx/context.h"

extern float light_direction[4]; // position of light 0; light 1 takes its negation
extern float light_ambient[4];   // global ambient of the light model

void lights_reset(); // back to the start values (for tests)
// The direction gxlight derives from its angles: (cos e cos a, sin e, cos e sin a, 0).
void light_direction_from(double azimuth, double elevation, float out[4]);
void gxloadlights();
void gxlight(graphics_context *context, double azimuth, double elevation, double ambient);
// F3 and F4: switch light 0 or light 1.
void gxtogglelight(int light);
