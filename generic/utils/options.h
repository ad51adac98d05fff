// Single-letter option scanner of the classic kind, and a wrapper that stores each
// option found into a cell supplied by the caller.
#pragma once

// Scanner state. Kept in a namespace so it never meets the C library's getopt globals.
namespace option_scan {
extern int optind;          // index of the argument being scanned; starts at 1
extern int option_position; // next letter within that argument; 1 = just after the "-"
extern int optopt;          // the last option letter examined
extern const char *optarg;  // value of the last option that takes one; "" for a flag
extern int opterr;          // non-zero: scanning errors are noted in the error context
void reset();               // back to the initial values, for a fresh scan
} // namespace option_scan

// Next option letter; -1 when the options are over; '?' for an unknown letter or a
// missing value (noted in the error context when opterr is set).
int scan_option(int argc, char *const argv[], const char *optstring);

// One cell per option letter, in the order the letters stand in the option string:
// a flag letter stores 1 in *flag, a letter with a value stores the argument in *text.
struct option_cell {
    int *flag;
    const char **text;
};
inline option_cell flag_cell(int *flag) {
    return option_cell{flag, nullptr};
}
inline option_cell text_cell(const char **text) {
    return option_cell{nullptr, text};
}

// 1 when every option was read, 0 on the first error. Cells of options that do not
// occur are left unchanged; a later occurrence overwrites an earlier one.
int parse_options(int argc, char *const argv[], const char *optstring, const option_cell *cells,
                  int cell_count);
