// The viewer's fit arithmetic mirrored, and the sphere-keeping depth range.
#include "parent/orv_fit_sphere.h"

#include <cmath>

namespace {

// Extent of the box [lo, hi] along a unit direction.
float extent_along(const float lo[3], const float hi[3], const float axis[3]) {
    float e = 0;
    for (int k = 0; k < 3; k++)
        e += std::fabs(axis[k]) * (hi[k] - lo[k]);
    return e;
}

} // namespace

// Centre, the three extents, and the window's axes at the angles.
view_frame orv_fit_frame(const float box_min[3], const float box_max[3], float azimuth, float dip) {
    view_frame frame;
    // NOTE: a flat or point-like box still gets a size on every side, so the fit never
    // divides by a zero extent or puts the eye on the data.
    float largest = 0;
    for (int k = 0; k < 3; k++)
        if (box_max[k] - box_min[k] > largest) largest = box_max[k] - box_min[k];
    float least = largest > 0 ? largest * 0.001f : 1.0f;
    float local_min[3], local_max[3];
    for (int k = 0; k < 3; k++) {
        float pad =
            box_max[k] - box_min[k] < least ? (least - (box_max[k] - box_min[k])) * 0.5f : 0;
        local_min[k] = box_min[k] - pad;
        local_max[k] = box_max[k] + pad;
    }
    float ca = std::cos(azimuth), sa = std::sin(azimuth);
    float cd = std::cos(dip), sd = std::sin(dip);
    const float across[3] = {ca, -sa, 0};
    const float up[3] = {cd * sa, cd * ca, sd};
    const float toward_eye[3] = {-sd * sa, -sd * ca, cd};
    for (int k = 0; k < 3; k++) {
        frame.centre[k] = (local_min[k] + local_max[k]) * 0.5f;
        frame.horizontal_axis[k] = across[k];
        frame.vertical_axis[k] = up[k];
    }
    frame.size[0] = extent_along(local_min, local_max, across);
    frame.size[1] = extent_along(local_min, local_max, up);
    frame.size[2] = extent_along(local_min, local_max, toward_eye);
    return frame;
}

// d1 across, d2 up; the one the window's shape makes binding.
float orv_fit_distance(const view_frame *frame, float fov, int window_width, int window_height) {
    double t = std::tan(fov * 0.5);
    float d1 = (float)(frame->size[0] / (2 * t) + frame->size[2] * 0.5);
    float d2 = (float)(frame->size[1] / (2 * t) + frame->size[2] * 0.5);
    return d2 / window_height >= d1 / window_width ? d2 : d1;
}

// From the nearest the sphere can come to the farthest it can reach.
void orv_sphere_depth(float distance_low, float distance_high, float radius, float *near_z,
                      float *far_z) {
    float far_distance = distance_high + radius;
    float near_distance = distance_low - radius;
    if (near_distance < far_distance * 0.001f) near_distance = far_distance * 0.001f;
    *near_z = -near_distance;
    *far_z = -far_distance;
}

// Commands 9, 3, 4, (8), 6 in that order.
int orv_fit_sphere(orv_link *link, const float local_min[3], const float local_max[3],
                   float azimuth, float dip, float zoom, float fov, int window_width,
                   int window_height) {
    view_frame frame = orv_fit_frame(local_min, local_max, azimuth, dip);
    float low, high;
    if (window_width > 0 && window_height > 0) {
        low = high = orv_fit_distance(&frame, fov, window_width, window_height);
    } else {
        float wide = orv_fit_distance(&frame, fov, 2, 1),
              tall = orv_fit_distance(&frame, fov, 1, 2);
        low = wide < tall ? wide : tall;
        high = wide < tall ? tall : wide;
    }
    float diagonal = 0;
    for (int k = 0; k < 3; k++)
        diagonal += (local_max[k] - local_min[k]) * (local_max[k] - local_min[k]);
    float radius = std::sqrt(diagonal) * 0.5f;
    if (!(radius > 0)) radius = 1;
    int ok = orv_fit(link, &frame) && orv_azimuth(link, azimuth) && orv_dip(link, dip);
    if (ok && zoom > 0 && zoom != 1) {
        // NOTE: command 8 sets one distance, so the depth range follows that one.
        low = high = high / zoom;
        ok = orv_eye(link, 0, 0, high);
    }
    float near_z, far_z;
    orv_sphere_depth(low, high, radius, &near_z, &far_z);
    return ok && orv_depth(link, near_z, far_z);
}
