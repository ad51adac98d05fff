// Legend columns: their rectangle, the fill that keeps it clear, each legend's anchor.
#include "parent/orv_build_legends.h"

#include <cmath>
#include <vector>

namespace {

// Window rows a legend takes: its title, a row per band, the row that says how the bands
// were made (when it does), and the gap below it.
double legend_rows(const orv_legend_item &legend, const orv_legend_layout *layout) {
    return 1 + legend.ramp.steps + (legend.ramp.made ? 1 : 0) + layout->gap_rows;
}

// The column of each legend, and the number of columns.
int legend_columns(const orv_legend_item *legends, int count, const orv_legend_layout *layout,
                   int height, std::vector<int> *column_of) {
    double room = height * ORV_FILL_SHARE / layout->row_pixels, used = 0;
    int column = 0;
    column_of->clear();
    for (int k = 0; k < count; k++) {
        double rows = legend_rows(legends[k], layout);
        if (used > 0 && used + rows > room) {
            column++;
            used = 0;
        }
        column_of->push_back(column);
        used += rows;
    }
    return count == 0 ? 0 : column + 1;
}

// The window rectangle of the legend columns at the window's top right corner.
void legend_rectangle(const orv_legend_item *legends, int count, const orv_legend_layout *layout,
                      const std::vector<int> &column_of, int columns, const orv_fill_view *view,
                      double *x0, double *y0, double *x1, double *y1) {
    double tallest = 0, used = 0;
    for (int k = 0; k < count; k++) {
        if (k > 0 && column_of[(size_t)k] != column_of[(size_t)k - 1]) used = 0;
        used += legend_rows(legends[k], layout);
        tallest = std::fmax(tallest, used);
    }
    *x1 = view->width * (1 + ORV_FILL_SHARE) / 2;
    *x0 = *x1 - (double)columns * layout->column_pixels;
    *y0 = view->height * (1 - ORV_FILL_SHARE) / 2;
    *y1 = *y0 + tallest * layout->row_pixels;
}

} // namespace

// The fill, a second fill when the corner is taken, then every legend at its place.
int orv_build_legends(const orv_legend_item *legends, int count, const orv_legend_layout *layout,
                      const float local_min[3], const float local_max[3], float azimuth, float dip,
                      float zoom, float fov, int width, int height, orv_fill_view *view) {
    std::vector<int> column_of;
    int columns = legend_columns(legends, count, layout, height, &column_of);
    *view = orv_fill_compute(local_min, local_max, azimuth, dip, zoom, fov, width, height, 0);
    if (columns == 0) return 1;
    double x0, y0, x1, y1;
    legend_rectangle(legends, count, layout, column_of, columns, view, &x0, &y0, &x1, &y1);
    if (!orv_fill_clear(view, local_min, local_max, x0, y0, x1, y1)) {
        *view = orv_fill_compute(local_min, local_max, azimuth, dip, zoom, fov, width, height,
                                 columns * layout->column_pixels);
        legend_rectangle(legends, count, layout, column_of, columns, view, &x0, &y0, &x1, &y1);
    }
    int ok = 1;
    double used = 0;
    for (int k = 0; k < count; k++) {
        const orv_legend_item &l = legends[k];
        if (k > 0 && column_of[(size_t)k] != column_of[(size_t)k - 1]) used = 0;
        double x = x0 + column_of[(size_t)k] * layout->column_pixels + 10;
        double y = y0 + (used + 1.5) * layout->row_pixels;
        float anchor[3], below[3], step[3];
        orv_fill_point(view, x, y, anchor);
        orv_fill_point(view, x, y + layout->row_pixels, below);
        for (int c = 0; c < 3; c++)
            step[c] = below[c] - anchor[c];
        ok &= orv_legend_named_ops(l.ops, &l.ramp, l.names, l.colours, l.title, anchor, step,
                                   layout->text_colour);
        used += legend_rows(l, layout);
    }
    return ok;
}
