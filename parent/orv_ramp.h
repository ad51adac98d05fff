// Colour ramps: values in bands, each band on a colour of the table, and the ramp's
// own colours, five stops from blue to red.
#pragma once

// A colour ramp: values from low to high fall into steps equal bands, drawn with the
// colours first_index to first_index + colours - 1 spread from the first to the last
// (band k with colour index first_index + k when there are as many colours as bands).
// Values below low take band 0, above high the last band.
enum { ORV_RAMP_MAX_EDGES = 33 }; // at most 32 bands of edges of their own

struct orv_ramp {
    double low, high; // value range the bands cover
    int first_index;  // colour index of band 0
    int steps;        // number of bands, at least 1
    int colours;      // ramp colours in the table from first_index, at least 1
    // Bands of their own widths (orv_bands.h): when edged, band k spans edges[k] to
    // edges[k + 1], edges[0] == low and edges[steps] == high; else the bands are equal.
    int edged;
    double edges[ORV_RAMP_MAX_EDGES];
    const char *made; // how the bands were made, said in the legend ("quantile bands"); or null
};

// The ramp's colour at fraction t (0 to 1, clamped): blue, cyan, green, yellow, red.
void orv_ramp_rgb(double t, float rgb[3]);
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
