// Numbers in the text formats: a whole field read as a double, as std::from_chars reads
// it (no leading '+', infinities and NaN taken as written, a value past a double or
// below its smallest normal refused), at the speed of Debian's fast_float.
#pragma once

// The characters first .. last as one double; false unless all of them are its text.
bool load_parse_double(const char *first, const char *last, double *value);
