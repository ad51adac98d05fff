// Scene helpers for parent programs: a colour table plan with a colour ramp, a legend
// and axes built as op entries, the local origin that keeps mine-grid coordinates exact,
// and a camera fit whose depth range holds the scene's bounding sphere so that no turn
// of the view cuts it. Everything but the two senders is pure arithmetic on plain records.
#pragma once
#include "orv_link.h"

// The viewer's field of view until a parent changes it (command 5), in radians.
constexpr float ORV_DEFAULT_FOV = 0.6981317f;
// Entries the viewer's colour table holds.
constexpr int ORV_PALETTE_MAX = 64;

// A colour table being built: entries 1 to count, sent whole with orv_palette_send.
struct orv_palette {
    float rgb[ORV_PALETTE_MAX * 3]; // entry k (from 1) at rgb[3 * (k - 1)]
    int count;                      // entries in use
};

void orv_palette_init(orv_palette *palette);
// Appends one colour; its index (1 to 64), or 0 when the table is full.
int orv_palette_add(orv_palette *palette, float red, float green, float blue);
// Loads the table into the viewer (command 13); what orv_colours returns.
int orv_palette_send(orv_link *link, const orv_palette *palette);

// A colour ramp: values from low to high fall into steps equal bands, drawn with the
// colours first_index to first_index + colours - 1 spread from the first to the last
// (band k with colour index first_index + k when there are as many colours as bands).
// Values below low take band 0, above high the last band.
struct orv_ramp {
    double low, high; // value range the bands cover
    int first_index;  // colour index of band 0
    int steps;        // number of bands, at least 1
    int colours;      // ramp colours in the table from first_index, at least 1
};

// The ramp's colour at fraction t (0 to 1, clamped): blue, cyan, green, yellow, red.
void orv_ramp_rgb(double t, float rgb[3]);
// Appends steps colours of the ramp to the palette, band centres from blue to red; the
// index of the first, or 0 when they do not all fit (the palette is then unchanged).
int orv_palette_add_ramp(orv_palette *palette, int steps);
// A ramp of steps bands over low..high on as many colours already in a palette from
// first_index; a range of zero width (or low above high) is widened so that every value
// falls into band 0 or up.
orv_ramp orv_ramp_make(double low, double high, int first_index, int steps);
// A ramp over low..high with round band edges: the band width is 1, 2, 2.5 or 5 times a
// power of ten, the first edge a multiple of it at or below low, and as few of the at
// most steps bands as reach high, spread over steps colours from first_index.
orv_ramp orv_ramp_round(double low, double high, int first_index, int steps);
// Band of a value, 0 to steps - 1 (a not-a-number value takes band 0).
int orv_ramp_band(const orv_ramp *ramp, double value);
// Colour index of band k.
int orv_ramp_band_colour(const orv_ramp *ramp, int band);
// Colour index of a value: the colour of its band.
int orv_ramp_index(const orv_ramp *ramp, double value);
// Lower and upper value of band k.
void orv_ramp_band_range(const orv_ramp *ramp, int band, double *low, double *high);

// An axis-aligned box in true (double-precision) coordinates; empty until a point is added.
struct orv_box {
    double min[3], max[3];
    int empty; // 1 while no point has been added
};

void orv_box_init(orv_box *box);
void orv_box_add(orv_box *box, double x, double y, double z);

// The local origin: a double-precision offset subtracted from every coordinate before
// it is sent as a float, so that ops carry small numbers and keep their centimetres.
struct orv_origin {
    double offset[3];
};

// An origin near the box's centre, rounded to a round number (a multiple of a power of
// ten no larger than the box) so the offset reads well; all zero for an empty box or a
// box whose coordinates are already small (within 10 000 of zero on every axis).
orv_origin orv_origin_choose(const orv_box *box);
// The point minus the origin, as the floats the ops carry.
void orv_origin_local(const orv_origin *origin, double x, double y, double z, float out[3]);
// The true coordinate (axis 0, 1, 2) of a local float coordinate.
double orv_origin_true(const orv_origin *origin, int axis, float local);

// Text of a value for labels: the fewest decimals (0 to 6) that show step apart values
// apart, without trailing noise ("7000100", "12.5", "0.25"); out holds size bytes.
void orv_format_value(double value, double step, char *out, int size);
// A round tick step (1, 2 or 5 times a power of ten) giving about target ticks over span;
// 1 for a span that is not above zero.
double orv_tick_step(double span, int target);

// A legend column: one square swatch per band of the ramp (screen-sized points, so they
// face the viewer from any side), from the highest band down, each with its value range
// as text, and the title above. anchor is the local position of the top swatch and step
// the local offset from one row to the next; the ops are appended to ops. 1 when every
// entry was appended.
int orv_legend_ops(orv_ops *ops, const orv_ramp *ramp, const char *title, const float anchor[3],
                   const float step[3], int text_colour);

// Axes along three edges of the box (true coordinates) from its low corner, with ticks at
// round true values labelled in true coordinates and the names X, Y, Z at the ends; the
// ops carry local coordinates. Ticks of x and z stand out along -y, those of y along -x;
// the x and z ticks within 8% of the largest side from the low corner, where the three
// axes' first labels would pile up, are drawn without a label. 1 when every entry was
// appended.
int orv_axes_ops(orv_ops *ops, const orv_origin *origin, const orv_box *box, int colour);

// The view frame that fit_view turns into a camera at these angles looking at the local
// box: its centre, and the box's extents across, up and along the line of sight.
view_frame orv_fit_frame(const float local_min[3], const float local_max[3], float azimuth,
                         float dip);
// The distance fit_view gives for the frame with the field of view and the window size
// in pixels (the viewer's own arithmetic).
float orv_fit_distance(const view_frame *frame, float fov, int window_width, int window_height);
// Depth range (near_z, far_z, both negative) holding a sphere of radius around a point
// between distance_low and distance_high in front of the eye; near_z stays in front of
// the eye (at least a thousandth of the far distance).
void orv_sphere_depth(float distance_low, float distance_high, float radius, float *near_z,
                      float *far_z);

// Fits the camera to the local box and keeps it whole under any turn: command 9 with the
// frame at these angles, commands 3 and 4 with the angles themselves (fit_view cannot give
// every azimuth back), command 8 when zoom is not 1 (distance divided by zoom), then
// command 6 with the depth range of the box's bounding sphere. With a window size of 0 the
// range covers both distances the window's shape could give. Command 6 ends the sequence,
// so "Restore View" returns to this camera. 1 when every command was written.
int orv_fit_sphere(orv_link *link, const float local_min[3], const float local_max[3],
                   float azimuth, float dip, float zoom, float fov, int window_width,
                   int window_height);

// Share of the window's half-width and half-height the fitted box may fill, and the
// pixels kept free right of and above it for the texts that bitmap labels (tick labels,
// names) draw right of and above their points.
constexpr double ORV_FILL_SHARE = 0.95;
constexpr int ORV_FILL_TEXT_RIGHT = 36;
constexpr int ORV_FILL_TEXT_UP = 14;
// Window size the fill assumes when the caller does not know it (0 x 0): the viewer's
// own when no -geometry is given.
constexpr int ORV_FILL_WIDTH = 500, ORV_FILL_HEIGHT = 500;

// A camera that makes a box fill the window, as commands 3, 4, 7, 8 and 6 set it.
struct orv_fill_view {
    float azimuth, dip;  // radians, as asked
    float target[3];     // local point the view turns about
    float distance;      // eye to target, the zoom applied
    float near_z, far_z; // depth range that no turn about the target cuts the box in
    float fov;           // the field of view the fill was made for
    int width, height;   // the window's pixels the fill was made for
};

// The camera that shows the local box as large as the window allows at these angles:
// the perspective pictures of its eight corners fill ORV_FILL_SHARE of the window on
// the binding side and are centred in the rest, less ORV_FILL_TEXT_RIGHT (plus
// room_right, for legends) pixels at the right and ORV_FILL_TEXT_UP at the top. The
// eye then moves closer by the factor zoom (1 for the fill itself). The depth range
// holds the sphere about the target through the box's farthest corner, and the plane of
// the window through the target (where orv_fill_point puts legends), so no turn about
// the target cuts either. A flat or point-like box gets a small size on every side; a
// window of 0 x 0 is taken as ORV_FILL_WIDTH x ORV_FILL_HEIGHT. The arithmetic is in
// double precision, rounded to float once at the end.
orv_fill_view orv_fill_compute(const float local_min[3], const float local_max[3], float azimuth,
                               float dip, float zoom, float fov, int window_width,
                               int window_height, int room_right);
// The local point at the target's depth that the camera shows at window pixel (x, y)
// (from the top left corner).
void orv_fill_point(const orv_fill_view *view, double x, double y, float out[3]);
// The window pixel (from the top left corner) where the camera shows a local point; 0
// when the point is not in front of the eye.
int orv_fill_pixel(const orv_fill_view *view, const float point[3], double *x, double *y);
// Is the window rectangle x0..x1, y0..y1 (pixels) clear of the picture of the local
// box, the outline of its eight corners as the camera shows them? For placing legends
// in room the box leaves free, as beside a box that the view tilts.
int orv_fill_clear(const orv_fill_view *view, const float local_min[3], const float local_max[3],
                   double x0, double y0, double x1, double y1);
// Sends the camera: commands 3, 4, 7, 8 (no pan) and 6, in that order; the last of
// them stores the whole camera for "Restore View". 1 when every command was written.
int orv_fill_send(orv_link *link, const orv_fill_view *view);
// The fit every tool uses: orv_fill_compute, then orv_fill_send. 1 when every command
// was written.
int orv_fit_box(orv_link *link, const float local_min[3], const float local_max[3], float azimuth,
                float dip, float zoom, float fov, int window_width, int window_height,
                int room_right);
