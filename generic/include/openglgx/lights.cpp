// The lights: light 0 along light_direction and light 1 against it, both white and
// directional, so a face is lit the same whichever way its normal points, and the
// materials the lit primitives take.
#include "openglgx/lights.h"

#include <GL/gl.h>

#include <cmath>

#include "generic/utils/diagnostics.h"

float light_direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
float light_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};

namespace {

const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float material_ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
const float material_diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
const float flat_specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float flat_shininess = 0.0f;
const float smooth_specular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr float smooth_shininess = 108.0f;

} // namespace

// Direction and ambient back to the values the process starts with.
void lights_reset() {
    light_direction[0] = 0.0f;
    light_direction[1] = 0.0f;
    light_direction[2] = 1.0f;
    light_direction[3] = 0.0f;
    light_ambient[0] = light_ambient[1] = light_ambient[2] = 0.2f;
    light_ambient[3] = 1.0f;
}

// The directional position for an azimuth and elevation in radians.
void light_direction_from(double azimuth, double elevation, float out[4]) {
    out[0] = (float)(std::cos(elevation) * std::cos(azimuth));
    out[1] = (float)std::sin(elevation);
    out[2] = (float)(std::cos(elevation) * std::sin(azimuth));
    out[3] = 0.0f;
}

// Light model and both lights; OpenGL takes the positions under the current model-view.
void gxloadlights() {
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, light_ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);

    float opposite[4];
    for (int i = 0; i < 4; i++)
        opposite[i] = -light_direction[i];
    glLightfv(GL_LIGHT0, GL_POSITION, light_direction);
    glLightfv(GL_LIGHT1, GL_POSITION, opposite);

    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
}

// New light direction and ambient level, loaded at once under the current model-view.
void gxlight(graphics_context *context, double azimuth, double elevation, double ambient) {
    if (!gx_valid(context)) {
        NOTE_ERROR(ERR_GX_BAD_DESCRIPTOR, "gxlight()");
        return;
    }
    light_direction_from(azimuth, elevation, light_direction);
    light_ambient[0] = light_ambient[1] = light_ambient[2] = (float)ambient;
    gxloadlights();
}

// Switches light 0 or light 1; any other number does nothing.
void gxtogglelight(int light) {
    if (light != 0 && light != 1) return;
    GLenum which = light == 0 ? GL_LIGHT0 : GL_LIGHT1;
    if (glIsEnabled(which))
        glDisable(which);
    else
        glEnable(which);
}

// Ambient and diffuse reflectance of front and back faces.
void gx_base_material() {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material_ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material_diffuse);
}

// No specular highlight on front and back faces.
void gx_flat_material() {
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, flat_specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, flat_shininess);
}

// A soft, tight specular highlight on front and back faces.
void gx_smooth_material() {
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, smooth_specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, smooth_shininess);
}
