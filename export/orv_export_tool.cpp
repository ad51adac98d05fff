// The tools' entry to the exporter: the scene written, then its path or the reason
// printed as every tool prints them.
#include "export/orv_export_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The path, or the reason on one line: as it is when it begins with a file's name,
// else after the tool's name.
int report(const char *tool, int ok, const char *output, const char *recording) {
    if (ok) {
        std::printf("%s\n", output);
        std::fflush(stdout);
        return 0;
    }
    std::string why = orv_export_error();
    bool named = false;
    for (const char *file : {output, recording})
        if (file && why.compare(0, std::strlen(file) + 1, std::string(file) + ":") == 0)
            named = true;
    if (named)
        std::fprintf(stderr, "%s\n", why.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", tool, why.c_str());
    return 1;
}

} // namespace

int orv_export_read_origin(const char *text, orv_export_options *options) {
    double v[3];
    const char *p = text;
    for (int k = 0; k < 3; k++) {
        char *end;
        v[k] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[k])) return 0;
        if (k < 2 && *end != ',') return 0;
        if (k == 2 && *end != 0) return 0;
        p = end + 1;
    }
    for (int k = 0; k < 3; k++)
        options->origin[k] = v[k];
    options->has_origin = 1;
    return 1;
}

int orv_export_tool_recording(const char *tool, const char *recording, const char *output,
                              const orv_export_options *options) {
    return report(tool, orv_export_recording(recording, output, options), output, recording);
}

int orv_export_tool_captured(const char *tool, orv_link *link, const char *output,
                             const orv_export_options *options) {
    return report(tool, orv_export_captured(link, output, options), output, nullptr);
}
