// Diagnostics: the last-error record that failing routines note into and that the
// caller who gives up reports, plus the trace lines of -v. Everything goes to
// standard error, which stays unbuffered so a parent or a log sees each line at once.
#pragma once
#include <cstdint>
#include <cstdio>

// Error code layout: facility << 18 | message << 2 | severity.
enum error_severity { SEV_INFORMATION = 0, SEV_ERROR = 1, SEV_WARNING = 2, SEV_FATAL = 3 };

enum error_facility {
    FAC_MAIN = 0, // named after the program once set_program_name has run
    FAC_DATABASE = 1,
    FAC_DIRECTORY = 2,
    FAC_GRAPHICS = 3,
    FAC_SYMBOLS = 4,
    FAC_FORMATTER = 5,
    FAC_REGEX = 6,
    FAC_MEMORY = 7,
    FAC_ENVIRONMENT = 8,
    FAC_SOFT_MACHINE = 9,
};

enum error_message {
    MSG_SUCCESS = 0,
    MSG_NOT_IMPLEMENTED = 1,
    MSG_SYSTEM_ERROR = 2,
    MSG_OUT_OF_MEMORY = 3,
    MSG_FILE_NOT_FOUND = 4,
    MSG_FILE_LOCKED = 5,
    MSG_FILE_EXISTS = 6,
    MSG_FILE_READ_ONLY = 7,
    MSG_FILE_FORMAT = 8,
    MSG_PRIVILEGE = 9,
    MSG_NO_DESCRIPTORS = 10,
    MSG_BAD_DESCRIPTOR = 11,
    MSG_BAD_ARGUMENT = 12,
    MSG_BUFFER_OVERFLOW = 13,
    MSG_BAD_SYNTAX = 14,
    MSG_MISMATCHED = 15,
    MSG_SINGULAR = 16,
    MSG_UNRECOGNISED = 17,
    MSG_UNKNOWN_USER = 18,
    MSG_INIT_ERROR = 19,
    MSG_ILLEGAL_OPTION = 20,
    MSG_BAD_VALUE = 21,
    MSG_AUTHORISATION = 22,
    MSG_CORRUPTION = 23,
};

constexpr uint32_t error_code(uint32_t facility, uint32_t message, uint32_t severity) {
    return (facility << 18) | (message << 2) | severity;
}

// The codes the viewer notes.
constexpr uint32_t ERR_ILLEGAL_OPTION = error_code(FAC_MAIN, MSG_ILLEGAL_OPTION, SEV_ERROR); // 0x51
constexpr uint32_t ERR_BAD_VALUE = error_code(FAC_MAIN, MSG_BAD_VALUE, SEV_ERROR);           // 0x55
constexpr uint32_t ERR_SYSTEM = error_code(FAC_MAIN, MSG_SYSTEM_ERROR, SEV_ERROR);           // 0x9
constexpr uint32_t ERR_INIT = error_code(FAC_MAIN, MSG_INIT_ERROR, SEV_ERROR);               // 0x4D
constexpr uint32_t ERR_GX_NO_MEMORY =
    error_code(FAC_GRAPHICS, MSG_OUT_OF_MEMORY, SEV_ERROR); // 0xC000D
constexpr uint32_t ERR_GX_BAD_DESCRIPTOR =
    error_code(FAC_GRAPHICS, MSG_BAD_DESCRIPTOR, SEV_ERROR); // 0xC002D
constexpr uint32_t ERR_GX_OVERFLOW =
    error_code(FAC_GRAPHICS, MSG_BUFFER_OVERFLOW, SEV_ERROR); // 0xC0035

constexpr int ERROR_SUBJECT_MAX = 127; // longer subjects are cut
constexpr int ERROR_TEXT_MAX = 255;    // a report is cut to this many characters

struct error_record {
    uint32_t code;                       // facility, message and severity; 0 when empty
    char subject[ERROR_SUBJECT_MAX + 1]; // fills the "%s" of the message text
    const char *source_file;             // noting site; "(unknown)" when empty
    int line;                            // noting site; 0 when empty
};

extern error_record error_context; // the one last-error record of the process
extern int report_flags;           // flags every report of the viewer uses: 1, no location line

// Report flag bits: each suppresses one part of the report.
constexpr int REPORT_NO_LOCATION = 1;
constexpr int REPORT_NO_SEVERITY = 2;
constexpr int REPORT_NO_FACILITY = 4;

// Records code, subject (absent = empty, cut after 127 characters) and site. Prints nothing.
void note_error(uint32_t code, const char *subject, const char *source_file, int line);
#define NOTE_ERROR(code, subject) note_error((code), (subject), __FILE__, __LINE__)

void clear_error();
// Composes the report into buffer (room for ERROR_TEXT_MAX characters and a NUL), clears
// the context, returns the text's length.
int format_error(char *buffer, int flags);
int print_error(FILE *stream, int flags); // format_error then "%s\n"; returns the length
int report_error(int flags);              // print_error on the diagnostics stream
[[noreturn]] void fatal_stop();           // exit status 1
void set_program_name(const char *name);  // names facility 0 when a name is given

// The diagnostics stream (standard error).
FILE *diagnostics_stream();
// One trace line: a single formatted write on the diagnostics stream.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
