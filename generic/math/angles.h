// The angle constants of the viewer, defined once: pi to the ten places the camera
// arithmetic has always used, the full turn and the degree derived from it, and the
// default field of view.
#pragma once

constexpr double ORV_PI = 3.1415926535;           // half a turn, radians
constexpr double FULL_TURN = 2.0 * ORV_PI;        // a whole turn, radians
constexpr float DEGREE = (float)(ORV_PI / 180.0); // one degree, radians, in float
constexpr float DEFAULT_FOV = 0.6981317f;         // 40 degrees across the shorter side
