// Diagnostics: the last-error record, its one-line report, and the trace lines.
// The three text tables below are indexed by the fields of an error code.
#include "generic/utils/diagnostics.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *const severity_names[] = {"Information", "Error", "Warning", "Fatal error"};

const char *const facility_names[] = {
    "Main application",
    "Database I/O",
    "Directory I/O",
    "3D graphics",
    "Symbol table manager",
    "Text formatter",
    "Regular expression parser",
    "Memory allocator",
    "Environment parser",
    "Soft Machine",
};

// Each text holds exactly one "%s", filled by the subject.
const char *const message_texts[] = {
    "Successful completion of operation %s",
    "Function %s not implemented",
    "System error: %s",
    "%s: out of memory",
    "File \"%s\" not found",
    "File \"%s\" is locked by another user",
    "File \"%s\" already exists",
    "File \"%s\"is read-only",
    "\"%s\": file format error",
    "%s: insufficient privilege",
    "%s: no more descriptors",
    "%s: bad descriptor",
    "%s: bad argument",
    "%s: buffer overflow",
    "Bad syntax: \"%s\"",
    "%s: mismatched ()'s, []'s or {}'s",
    "%s: singular or ill-conditioned matrix",
    "Unrecognised command \"%s\"",
    "Unknown user \"%s\"",
    "%s: initialisation error",
    "%s: illegal option",
    "%s: bad or missing value",
    "Authorisation failure: %s",
    "%s: memory corruption",
};

constexpr uint32_t FACILITY_COUNT = sizeof facility_names / sizeof facility_names[0];
constexpr uint32_t MESSAGE_COUNT = sizeof message_texts / sizeof message_texts[0];

// Low 14 bits of the system-error code: message 2 with severity Error.
constexpr uint32_t SYSTEM_ERROR_BITS = error_code(0, MSG_SYSTEM_ERROR, SEV_ERROR);
constexpr uint32_t LOW_14_BITS = (1u << 14) - 1;

const char UNKNOWN_SOURCE[] = "(unknown)";

// Name of facility 0; the program's own name once set_program_name has run.
std::string main_facility_name = facility_names[0];

// A report under construction: appends stop at ERROR_TEXT_MAX characters.
struct report_text {
    char *buffer;
    int length;
};

// Appends printf-formatted text, cutting whatever does not fit.
void append(report_text *text, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append(report_text *text, const char *format, ...) {
    int room = ERROR_TEXT_MAX - text->length;
    if (room <= 0) return;
    va_list args;
    va_start(args, format);
    int wanted = std::vsnprintf(text->buffer + text->length, (size_t)room + 1, format, args);
    va_end(args);
    if (wanted < 0) {
        // NOTE: an encoding failure leaves the buffer undefined past length; end it there.
        text->buffer[text->length] = '\0';
        return;
    }
    text->length += wanted < room ? wanted : room;
}

// The library's text for a system error number, or null when the library has none.
const char *known_system_error(int number) {
    // NOTE: strerror invents "Unknown error N" for any number; strerrordesc_np tells
    // the numbers the library really knows by returning null for the others.
    if (strerrordesc_np(number) == nullptr) return nullptr;
    return std::strerror(number);
}

// Appends the message of the code with the subject in place of its "%s".
void append_message(report_text *text, uint32_t code, const char *subject, int system_error) {
    uint32_t message = (code >> 2) & 0xFFFFu;
    if ((code & LOW_14_BITS) == SYSTEM_ERROR_BITS) {
        const char *system_text = known_system_error(system_error);
        if (system_text != nullptr) {
            if (subject[0] != '\0')
                append(text, "%s: %s", subject, system_text);
            else
                append(text, "%s", system_text);
            return;
        }
    }
    // NOTE: a code can carry any message number; one beyond the table would index past it.
    if (message >= MESSAGE_COUNT) {
        append(text, "Unknown message %u: %s", message, subject);
        return;
    }
    append(text, message_texts[message], subject);
}

} // namespace

error_record error_context = {0, "", UNKNOWN_SOURCE, 0};
int report_flags = REPORT_NO_LOCATION;

// Overwrites the whole context with this failure; nothing is printed.
void note_error(uint32_t code, const char *subject, const char *source_file, int line) {
    error_context.code = code;
    if (subject == nullptr) subject = "";
    size_t kept = std::strlen(subject);
    if (kept > (size_t)ERROR_SUBJECT_MAX) kept = ERROR_SUBJECT_MAX;
    std::memcpy(error_context.subject, subject, kept);
    error_context.subject[kept] = '\0';
    error_context.source_file = source_file != nullptr ? source_file : UNKNOWN_SOURCE;
    error_context.line = line;
}

// Returns the context to its empty values.
void clear_error() {
    error_context.code = 0;
    error_context.subject[0] = '\0';
    error_context.source_file = UNKNOWN_SOURCE;
    error_context.line = 0;
}

// Writes the report of the noted error (at most ERROR_TEXT_MAX characters) and
// empties the context; returns the report's length.
int format_error(char *buffer, int flags) {
    // NOTE: read errno first, before any library call below can change it.
    int system_error = errno;
    report_text text = {buffer, 0};
    buffer[0] = '\0';
    const error_record &noted = error_context;

    if (!(flags & REPORT_NO_LOCATION))
        append(&text, "\"%s\", line %d:\n", noted.source_file, noted.line);
    if (!(flags & REPORT_NO_SEVERITY)) append(&text, "%s: ", severity_names[noted.code & 3u]);
    append_message(&text, noted.code, noted.subject, system_error);
    if (!(flags & REPORT_NO_FACILITY)) {
        uint32_t facility = noted.code >> 18;
        if (facility == 0)
            append(&text, " (%s)", main_facility_name.c_str());
        else if (facility < FACILITY_COUNT)
            append(&text, " (%s)", facility_names[facility]);
        else
            append(&text, " (Facility %u)", facility);
    }

    clear_error();
    return text.length;
}

// Writes the report and a line feed on the stream; returns the report's length.
int print_error(FILE *stream, int flags) {
    char buffer[ERROR_TEXT_MAX + 1];
    int length = format_error(buffer, flags);
    std::fprintf(stream, "%s\n", buffer);
    return length;
}

// Writes the report on the diagnostics stream; returns its length.
int report_error(int flags) {
    return print_error(diagnostics_stream(), flags);
}

// Ends the process with exit status 1.
void fatal_stop() {
    std::exit(1);
}

// Names facility 0 after the program; an absent name changes nothing.
void set_program_name(const char *name) {
    if (name != nullptr) main_facility_name = name;
}

// Standard error, where every report and trace line goes.
FILE *diagnostics_stream() {
    return stderr;
}

// One formatted write on the diagnostics stream, flushed so the line is out at once.
void trace(const char *format, ...) {
    FILE *stream = diagnostics_stream();
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    std::fflush(stream);
}
