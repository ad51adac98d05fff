// Legends placed for the first view: columns of legends at the window's top right
// corner when the fitted data leaves it free there, else in room of their own beside
// the data, each built into its group's op list in the plane of the window through the
// view's target.
#pragma once
#include "orv_fit_box.h"
#include "orv_legend.h"

// A legend waiting for its place.
struct orv_legend_item {
    orv_ops *ops;                       // the list it is appended to
    orv_ramp ramp;                      // its bands
    const char *title;                  // drawn above the swatches
    const char *const *names = nullptr; // a name per band (categories), or value ranges
    const int *colours = nullptr;       // a colour index per band, or the ramp's
};

// The legends' layout in window pixels.
struct orv_legend_layout {
    int column_pixels; // a column's width, texts and all
    int row_pixels;    // a row's height
    double gap_rows;   // rows left below each legend
    int text_colour;   // colour index of the texts
};

// The camera that orv_fill_compute gives for the local box, with room for the legends:
// their columns (each filled from the top down to the window's bottom margin before the
// next begins) stand at the top right corner when the box leaves that clear, else the
// fill is made again with their width kept free at the right. Every legend is then
// appended to its list at its place. Without legends, the plain fill. 1 when every entry
// was appended.
int orv_build_legends(const orv_legend_item *legends, int count, const orv_legend_layout *layout,
                      const float local_min[3], const float local_max[3], float azimuth, float dip,
                      float zoom, float fov, int width, int height, orv_fill_view *view);
