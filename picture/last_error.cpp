// The reason of the picture library's last failure.
#include <cstdarg>
#include <cstdio>

#include "picture/picture_session.h"

namespace picture {

char last_error[2048];

// Notes the reason of a failure for orv_picture_error.
void note(const char *format, ...) {
    va_list list;
    va_start(list, format);
    std::vsnprintf(last_error, sizeof last_error, format, list);
    va_end(list);
}

} // namespace picture

// The reason of the last failure.
const char *orv_picture_error() {
    return picture::last_error;
}
