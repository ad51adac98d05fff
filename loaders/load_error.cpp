// The loaders' error record and its one-line text.
#include "loaders/load_error.h"

#include <cstdio>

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
    std::string line = error.file + ":" + std::to_string(error.line) + ":" +
                       std::to_string(error.column) + ": " + error.message;
    // NOTE: a message may quote a field of the file, and a quoted field can hold line
    // ends and other control bytes; they are shown escaped so the error stays one line.
    std::string shown;
    for (char c : line) {
        unsigned char byte = (unsigned char)c;
        if (c == '\n')
            shown += "\\n";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\t')
            shown += "\\t";
        else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else
            shown += c;
    }
    return shown;
}
