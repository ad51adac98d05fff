// The loaders' error record and its one-line text.
#include "loaders/load_error.h"

// Stores a failure's position and message as separate fields, which the formatter joins into text
// only when asked.
bool fail_load(load_error *error, const std::string &file, int line, int column,
               const std::string &message) {
    if (error) {
        error->file = file;
        error->line = line;
        error->column = column;
        error->message = message;
    }
    return false;
}

std::string format_load_error(const load_error &error) {
    return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
           ": " + error.message;
}
