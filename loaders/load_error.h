// The one error record every file loader fills when it refuses its input: the file, the
// 1-based line and column of the offending text (1:1 for faults of the whole file, such
// as an unreadable or empty one), and what is wrong, printed as compilers print theirs.
#pragma once
#include <string>

struct load_error {
    std::string file;    // the path as the caller named it
    int line = 0;        // 1-based line of the offending text
    int column = 0;      // 1-based byte column within that line
    std::string message; // what is wrong, without the position
};

// Fills *error (when error is not nullptr) and returns false, so a loader can write
// `return fail_load(error, file, line, column, message);`.
bool fail_load(load_error *error, const std::string &file, int line, int column,
               const std::string &message);

// "file:line:column: message", one line without a newline.
std::string format_load_error(const load_error &error);
