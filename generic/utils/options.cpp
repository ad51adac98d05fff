// Single-letter option scanner of the classic kind and the wrapper that stores each
// option into its caller's cell. Scanning errors are noted, never printed.
#include "generic/utils/options.h"

#include <cstring>

#include "generic/utils/diagnostics.h"

namespace option_scan {
int optind = 1;
int option_position = 1;
int optopt = 0;
const char *optarg = "";
int opterr = 1;

// Back to the initial values, so a new argument vector can be scanned.
void reset() {
    optind = 1;
    option_position = 1;
    optopt = 0;
    optarg = "";
    opterr = 1;
}
} // namespace option_scan

// NOTE: every use of the scanner state is qualified, so it can never resolve to the
// C library's getopt globals of the same names.
namespace scan = option_scan;

namespace {

constexpr int CELL_TABLE_SIZE = 128;

// Notes a scanning error whose subject is a dash and the offending letter.
void note_scan_error(uint32_t code, int letter) {
    if (!scan::opterr) return;
    const char subject[3] = {'-', (char)letter, '\0'};
    NOTE_ERROR(code, subject);
}

// Moves past the letter just examined, and past its argument when that was the last.
void step_past_letter(char *const argv[]) {
    scan::option_position++;
    if (argv[scan::optind][scan::option_position] == '\0') {
        scan::optind++;
        scan::option_position = 1;
    }
}

} // namespace

// Returns the next option letter, -1 when the options are over, '?' for an unknown
// letter or a missing value.
int scan_option(int argc, char *const argv[], const char *optstring) {
    if (scan::option_position == 1) {
        if (scan::optind >= argc) return -1;
        const char *argument = argv[scan::optind];
        if (argument[0] != '-' || argument[1] == '\0') return -1;
        if (std::strcmp(argument, "--") == 0) {
            scan::optind++;
            return -1;
        }
    }

    const char *argument = argv[scan::optind];
    // NOTE: as unsigned char, so a byte above 127 can never read as -1, the end mark.
    int letter = (unsigned char)argument[scan::option_position];
    scan::optopt = letter;
    const char *letter_entry = letter == ':' ? nullptr : std::strchr(optstring, letter);
    if (letter_entry == nullptr) {
        note_scan_error(ERR_ILLEGAL_OPTION, letter);
        step_past_letter(argv);
        return '?';
    }

    if (letter_entry[1] == ':') {
        if (argument[scan::option_position + 1] != '\0') {
            scan::optarg = argument + scan::option_position + 1;
            scan::optind++;
        } else if (++scan::optind >= argc) {
            note_scan_error(ERR_BAD_VALUE, letter);
            scan::option_position = 1;
            return '?';
        } else {
            // NOTE: the next argument is the value whatever it looks like, even "-v".
            scan::optarg = argv[scan::optind++];
        }
        scan::option_position = 1;
        return letter;
    }

    step_past_letter(argv);
    scan::optarg = "";
    return letter;
}

// Scans every option into the cell of its letter; 1 when all were read, 0 on the
// first error.
int parse_options(int argc, char *const argv[], const char *optstring, const option_cell *cells,
                  int cell_count) {
    const option_cell *cell_of[CELL_TABLE_SIZE] = {};
    int next_cell = 0;
    for (const char *p = optstring; *p != '\0'; p++) {
        if (*p == ':') continue;
        int letter = (unsigned char)*p;
        // NOTE: a letter beyond the table, or beyond the cells given, is accepted but
        // stored nowhere rather than indexing past either array.
        if (next_cell < cell_count && letter < CELL_TABLE_SIZE) cell_of[letter] = &cells[next_cell];
        next_cell++;
    }

    for (;;) {
        int r = scan_option(argc, argv, optstring);
        if (r == -1) return 1;
        if (r == '?' || r == 0) return 0;
        const option_cell *cell = r < CELL_TABLE_SIZE ? cell_of[r] : nullptr;
        if (cell == nullptr) continue;
        const char *letter_entry = std::strchr(optstring, r);
        if (letter_entry[1] == ':') {
            if (cell->text != nullptr) *cell->text = scan::optarg;
        } else if (cell->flag != nullptr) {
            *cell->flag = 1;
        }
    }
}
