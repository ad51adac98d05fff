// Numbers in the text formats: fast_float first, the standard reader for the rare
// values where the two could differ.
#include "loaders/load_number.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>

bool load_parse_double(const char *first, const char *last, double *value) {
    double v = 0;
    auto fast = fast_float::from_chars(first, last, v);
    if (fast.ec == std::errc() && fast.ptr == last && std::isnormal(v)) {
        *value = v;
        return true;
    }
    // NOTE: zeros, subnormals, infinities and NaN, and every refusal, go through the
    // standard reader, which refuses an underflow or an overflow where fast_float
    // rounds it; what it takes is what the loaders always took.
    auto slow = std::from_chars(first, last, v);
    if (slow.ec != std::errc() || slow.ptr != last) return false;
    *value = v;
    return true;
}
